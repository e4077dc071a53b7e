// Scene-level render components: the lighting, fog and sky a scene sets, a
// camera that draws into a texture shown on a screen, and steady spinning.
#include <glm/gtc/quaternion.hpp>

#include "engine/animation/particle_system.h"
#include "engine/core/log.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_renderer.h"
#include "engine/render/render_texture.h"
#include "engine/render/scene_render_settings.h"
#include "extra_test_support.h"

namespace kvx::test {
namespace {

using SceneSettingsTest = ExtraRenderTest;

// Off and (0.1, 0.2, 0.3) are written first because they are the baseline that has to return at
// the end. The fog mode then goes Off, Linear, ExponentialSquared, Linear, Off, and the unusual
// ambient colour shows that the renderer's own values came back rather than some fixed default.
TEST_F(SceneSettingsTest, render_settings_light_and_fog_the_scene_while_enabled_and_give_it_back_after) {
    renderer->lighting.ambientColor = Color(0.1f, 0.2f, 0.3f);
    renderer->lighting.fogMode = FogMode::Off;
    auto* first = Object("Day")->AddComponent<RenderSettings>();
    first->fogMode = FogMode::Linear;
    first->fogStart = 3.0f;
    first->ambientColor = Color(0.5f, 0.5f, 0.5f);
    first->skyColor = Color(0.0f, 0.0f, 1.0f);
    first->Apply();
    Frame();
    EXPECT_EQ(renderer->lighting.fogMode, FogMode::Linear);
    EXPECT_FLOAT_EQ(renderer->lighting.fogStart, 3.0f);
    ASSERT_NE(renderer->skyboxMaterial, nullptr);
    EXPECT_EQ(renderer->skyboxMaterial->GetColor("_SkyColor"), Color(0.0f, 0.0f, 1.0f));

    // A second one takes over while it is on; the first comes back when it goes.
    auto* second = Object("Night")->AddComponent<RenderSettings>();
    second->fogMode = FogMode::ExponentialSquared;
    second->Apply();
    Frame();
    EXPECT_EQ(renderer->lighting.fogMode, FogMode::ExponentialSquared);
    second->SetEnabled(false);
    Frame();
    EXPECT_EQ(renderer->lighting.fogMode, FogMode::Linear);
    // The last one going gives the renderer back what it had before any.
    first->SetEnabled(false);
    // No Frame runs between SetEnabled and these checks, so the old values have to be back as soon
    // as the call returns.
    EXPECT_EQ(renderer->lighting.fogMode, FogMode::Off);
    EXPECT_EQ(renderer->lighting.ambientColor, Color(0.1f, 0.2f, 0.3f));
}

// Both boxes share one red material, so a difference in colour between them comes from their place
// in the fog. It runs from 5 to 20: the near box's face at 4 - 0.5 = 3.5 lies before it and stays
// red, the far one's at 40 - 3 = 37 lies beyond it and turns green.
TEST_F(SceneSettingsTest, fog_from_render_settings_fades_far_geometry_into_the_fog_colour) {
    Camera* cam = MakeCamera({0, 0, 0});
    auto* settings = Object("Fog")->AddComponent<RenderSettings>();
    settings->fogMode = FogMode::Linear;
    settings->fogStart = 5.0f;
    settings->fogEnd = 20.0f;
    settings->fogColor = Color(0.0f, 1.0f, 0.0f);
    // White ambient with black direct light keeps the material's red at full strength, so shading
    // cannot push the samples past the limits below.
    settings->ambientColor = Color(1, 1, 1);
    settings->lightColor = Color(0, 0, 0);
    auto red = Material::Make("Kovalux/World");
    red->SetColor("_Color", Color(1, 0, 0));
    // z picks the whole layout: 4 gives a unit box at x = -1, and 40 gives one six times as large
    // at x = 6, clear of the near box and still big enough to sample.
    for (float z : {4.0f, 40.0f}) {
        SceneObject* o = Object("Box", {z < 10 ? -1.0f : 6.0f, 0, z});
        o->GetTransform()->SetLocalScale(glm::vec3(z < 10 ? 1.0f : 6.0f));
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetMesh(Mesh::Box());
        r->SetSharedMaterial(red);
    }
    Frame();
    const auto img = Screen();
    const glm::ivec2 near = PixelOf(*cam, {-1, 0, 3.5f}), far = PixelOf(*cam, {6, 0, 37});
    EXPECT_GT(Pixel(img, near.x, near.y).r, 240) << "before the fog starts: the box's own red";
    EXPECT_LT(Pixel(img, far.x, far.y).r, 10) << "past the fog's end: all fog";
    EXPECT_GT(Pixel(img, far.x, far.y).g, 240);
}

// The picture takes two steps: the camera on Eye draws the box into its texture, then the main
// camera draws the quad that shows it. The main camera is 100 units away from the box and clears
// to black, so yellow or blue on the final screen must have come through the texture.
TEST_F(SceneSettingsTest, a_render_texture_camera_shows_what_it_sees_on_its_display) {
    Camera* main = MakeCamera({0, 0, 0});
    main->backgroundColor = Color(0, 0, 0);
    // The screen in front of the main camera, through a shared material that must stay untouched.
    auto screenMat = Material::Make("Kovalux/Unlit");
    SceneObject* screen = Object("Screen", {0, 0, 3});
    screen->GetTransform()->SetLocalScale({2, 2, 1});
    auto* display = screen->AddComponent<MeshRenderer>();
    display->SetMesh(Mesh::Quad());
    display->SetSharedMaterial(screenMat);
    // Far away, a second camera looks at a yellow box the main camera cannot see.
    SceneObject* eye = Object("Eye", {100, 0, 0});
    Camera* cam = eye->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(0, 0, 1);
    cam->depth = -1;
    auto* rtc = eye->AddComponent<RenderTextureCamera>();
    rtc->width = 64;
    rtc->height = 64;
    rtc->display = display;
    rtc->Awake();   // the fields came after it woke
    auto yellow = Material::Make("Kovalux/Unlit");
    yellow->SetColor("_Color", Color(1, 1, 0));
    SceneObject* box = Object("Box", {100, 0, 4});
    auto* br = box->AddComponent<MeshRenderer>();
    br->SetMesh(Mesh::Box());
    br->SetSharedMaterial(yellow);
    // Two frames, so the checks don't depend on the texture being filled and shown within the same
    // one.
    Frame();
    Frame();
    ASSERT_NE(rtc->Texture(), nullptr);
    EXPECT_EQ(cam->TargetTexture(), rtc->Texture());
    EXPECT_EQ(rtc->Texture()->Width(), 64);
    const auto img = Screen();
    const glm::ivec2 c = PixelOf(*main, {0, 0, 3});
    const Rgb mid = Pixel(img, c.x, c.y);
    EXPECT_GT(mid.r, 240);
    EXPECT_GT(mid.g, 240);
    EXPECT_LT(mid.b, 10) << "the yellow box in the middle of the camera's picture";
    // The quad is scaled to 2, so it reaches 1 from its middle; 0.9 is near its corner, outside
    // the box's outline.
    const glm::ivec2 edge = PixelOf(*main, {0.9f, 0.9f, 3});
    EXPECT_GT(Pixel(img, edge.x, edge.y).b, 240) << "its blue background around it";
    EXPECT_EQ(screenMat->GetTexture("_MainTex"), nullptr) << "the shared material keeps no texture";
    EXPECT_NE(display->SharedMaterial(), screenMat);
}

TEST_F(SceneSettingsTest, a_render_texture_camera_without_a_camera_warns_and_makes_nothing) {
    // Capturing starts before AddComponent, or a warning given while the component is being added
    // would be missed.
    Log::Capture log;
    SceneObject* o = Object("Lonely");
    auto* rtc = o->AddComponent<RenderTextureCamera>();
    EXPECT_EQ(rtc->Texture(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Lonely"), 1u);
}

TEST_F(SceneSettingsTest, spin_turns_its_object_by_its_rate_times_the_frame_time) {
    SceneObject* o = Object("Top");
    auto* spin = o->AddComponent<Spin>();
    spin->degreesPerSecond = {0, 90, 0};
    for (int i = 0; i < 30; ++i) Frame(1.0f / 60.0f);
    const glm::vec3 fwd = o->GetTransform()->Forward();
    // Half a second at 90 degrees per second: forward turned 45 degrees about y.
    EXPECT_NEAR(fwd.x, std::sin(glm::radians(45.0f)), 1e-3f);
    EXPECT_NEAR(fwd.z, std::cos(glm::radians(45.0f)), 1e-3f);
    // With a time scale of 0 the step is 90 * 0 = 0 degrees, so forward must match the value saved
    // above.
    world.time.timeScale = 0.0f;
    Frame();
    EXPECT_NEAR(o->GetTransform()->Forward().x, fwd.x, 1e-6f) << "a paused game stops it";
}

TEST_F(SceneSettingsTest, a_particle_renderer_without_a_system_warns_once_and_draws_nothing) {
    MakeCamera({0, 0, -5});
    Log::Capture log;
    auto* pr = Object("Orphan")->AddComponent<ParticleRenderer>();
    // Two frames, since a warning repeated per frame would be counted twice.
    Frame();
    Frame();
    EXPECT_EQ(log.Count(LogLevel::Warning, "Orphan"), 1u);
    EXPECT_EQ(pr->QuadCount(), 0u);
}

} // namespace
} // namespace kvx::test
