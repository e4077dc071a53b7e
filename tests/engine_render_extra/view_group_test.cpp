// View groups: cameras that differ only in position and projection drawn in
// one pass give each camera's texture the same image as one pass per camera,
// by either route to the layers; a camera that differs in anything else is
// drawn on its own while the rest still go together.
#include <algorithm>

#include "engine/animation/particle_system.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_renderer.h"
#include "engine/render/scene_render_settings.h"
#include "extra_test_support.h"
#include "view_rig.h"

namespace kvx::test {
namespace {

// Compares cameras drawn together in one pass with the same cameras drawn one by one. BuildScene
// and BuildRigs set up the world and two rigs that share textures, Frame draws them grouped, Read
// copies the textures out, and OnePassPerCamera draws the unchanged world again into those same
// textures. The grouped images and stats therefore have to be taken before the second drawing.
// Differing then counts the pixels that do not agree, and a small share of them is allowed.
constexpr int kBackgroundLayer = 12;

using Images = std::vector<std::vector<uint8_t>>;

// Pixels whose largest channel difference is above `tolerance`.
int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance = 2) {
    // Alpha is left out of the comparison. Both images must have the same size, since b is read at
    // a's offsets, and an empty a counts as no difference.
    int n = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4) {
        int d = 0;
        for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
        n += d > tolerance;
    }
    return n;
}

class ViewGroupTest : public ExtraRenderTest {
protected:
    void SetUp() override {
        ExtraRenderTest::SetUp();
        // A fatal failure here also skips the test body, so no test goes on to compare ungrouped
        // drawing with itself.
        ASSERT_TRUE(renderer->ViewGroupsSupported()) << "this context draws view groups one camera at a time";
        renderer->lighting.fogMode = FogMode::ExponentialSquared;
        renderer->lighting.fogDensity = 0.02f;
    }
    void TearDown() override {
        // Tests change both switches, so they go back to their defaults while the base fixture's
        // renderer can still be used.
        renderer->SetViewGroupsEnabled(true);
        renderer->SetViewGroupRoute(0);
        ExtraRenderTest::TearDown();
    }

    MeshRenderer* Draw(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& m, const glm::vec3& at,
                       const glm::vec3& scale = glm::vec3(1.0f), int layer = 0) {
        SceneObject* o = Object("Thing", at);
        o->GetTransform()->SetLocalScale(scale);
        o->SetLayer(layer);
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetMesh(mesh);
        r->SetSharedMaterial(m);
        return r;
    }
    static std::shared_ptr<Material> Lit(const Color& c, const char* shader = "Kovalux/World") {
        // Each call makes a new material, so a colour set on one object never reaches another,
        // even when they share a shader.
        auto m = Material::Make(shader);
        m->SetColor("_Color", c);
        return m;
    }

    // Opaque lit shapes at several depths (one turning), a see-through pane, additive particles,
    // and a sun on the background layer.
    void BuildScene() {
        Draw(Mesh::Box(), Lit(Color(0.9f, 0.3f, 0.2f)), {-1.2f, 0.5f, 4.0f});
        Draw(Mesh::Sphere(), Lit(Color(0.2f, 0.8f, 0.4f)), {1.0f, 1.2f, 7.0f}, glm::vec3(1.5f));
        Draw(Mesh::Plane(20, 40), Lit(Color(0.5f, 0.5f, 0.6f), "Kovalux/Grid"), {0, -0.5f, 15});
        MeshRenderer* turning = Draw(Mesh::Torus(), Lit(Color(0.9f, 0.8f, 0.2f)), {0.3f, 0.8f, 12.0f}, glm::vec3(2.0f));
        turning->Owner()->AddComponent<Spin>()->degreesPerSecond = {30, 70, 0};
        auto pane = Lit(Color(0.3f, 0.5f, 1.0f, 0.5f), "Kovalux/Transparent");
        // The pane stands at z 2.5, nearer than the box at 4, so see-through drawing over opaque
        // shapes is part of the comparison.
        Draw(Mesh::Quad(3, 2), pane, {0.6f, 1.0f, 2.5f});
        Draw(Mesh::Sphere(), Lit(Color(1.0f, 0.7f, 0.3f), "Kovalux/Unlit"), {0, 8, 120}, glm::vec3(25), kBackgroundLayer);

        SceneObject* p = Object("Sparks", {-0.4f, 1.2f, 5.0f});
        auto* ps = p->AddComponent<ParticleSystem>();
        ps->emissionEnabled = false;
        ps->gravityModifier = 0.0f;
        ps->Play();
        p->AddComponent<ParticleRenderer>();
        std::vector<Particle> sparks;
        for (int i = 0; i < 6; ++i) {
            Particle q;
            // The six sparks climb in steps of three and recede: number 0 is at (-0.4, 1.0, 5.0),
            // number 5 at (1.1, 1.3, 7.0).
            q.position = {-0.4f + 0.3f * float(i), 1.0f + 0.15f * float(i % 3), 5.0f + 0.4f * float(i)};
            q.startColor = Color(1.0f, 0.4f + 0.1f * float(i), 0.2f);
            q.startSize = 0.5f;
            q.startLifetime = q.remainingLifetime = 100.0f;
            q.randomSeed = uint32_t(i + 1);
            sparks.push_back(q);
        }
        ps->SetParticles(sparks);
    }

    // The background rig (sky, background layer) and the level rig over it into the same textures.
    void BuildRigs(int views) {
        ViewRigDesc back;
        back.views = views;
        back.clearFlags = CameraClearFlags::Skybox;
        // The lower depth makes this rig draw first. The level rig then clears depth only, so the
        // sky and sun stay in the shared textures behind it.
        back.depth = -1;
        back.cullingMask = 1 << kBackgroundLayer;
        back.viewGroup = renderer->CreateViewGroup();
        background = MakeViewRig(*scene, "BackgroundRig", back);
        ViewRigDesc front = back;
        front.clearFlags = CameraClearFlags::Depth;
        front.depth = 0;
        // The mask is the exact complement of the background's, so an object is drawn by one of
        // the two rigs and not by both.
        front.cullingMask = ~(1 << kBackgroundLayer);
        front.viewGroup = renderer->CreateViewGroup();
        // The level rig takes over the textures made for the background, so the background rig has
        // to be built first.
        front.textures = &background.textures;
        level = MakeViewRig(*scene, "LevelRig", front);
        MakeCamera({0, 0, -50})->cullingMask = 0;   // something on the screen; the rigs draw into textures
    }

    Images Read(const ViewRig& rig) {
        Images out;
        for (const auto& t : rig.textures) {
            out.emplace_back();
            // A fatal assertion cannot be used in a function that returns a value. A failed read
            // still leaves an entry, so image k keeps belonging to camera k.
            EXPECT_TRUE(t->ReadPixels(&out.back()));
        }
        return out;
    }

    // The same world state drawn again with every camera on its own.
    Images OnePassPerCamera(const ViewRig& rig, RenderStats* stats) {
        renderer->SetViewGroupsEnabled(false);
        // RenderFrame draws without stepping the world. With Frame the torus would turn further
        // and the images would differ for that reason alone.
        renderer->RenderFrame();
        *stats = renderer->Stats();
        Images out = Read(rig);
        renderer->SetViewGroupsEnabled(true);
        return out;
    }

    ViewRig background, level;
};

class ViewGroupRouteTest : public ViewGroupTest, public ::testing::WithParamInterface<int> {};

TEST_P(ViewGroupRouteTest, one_pass_for_all_views_gives_every_camera_the_image_of_its_own_pass) {
    constexpr int kViews = 8;
    renderer->SetViewGroupRoute(GetParam());
    BuildScene();
    BuildRigs(kViews);
    Frame();
    Frame();   // the particles have their quads, the torus has turned
    const RenderStats grouped = renderer->Stats();
    // Read now, because the one-by-one drawing below overwrites these textures.
    const Images together = Read(level);
    RenderStats single;
    const Images alone = OnePassPerCamera(level, &single);

    EXPECT_EQ(grouped.viewGroups, 2);
    // Eight background cameras, eight level cameras and the one for the screen make 17, whether
    // grouped or not.
    EXPECT_EQ(grouped.cameras, 2 * kViews + 1);
    EXPECT_EQ(single.viewGroups, 0);
    EXPECT_EQ(single.cameras, 2 * kViews + 1);
    // With eight views the saving could approach eightfold. Asking for more than fourfold leaves
    // room for draws that do not multiply with the views.
    EXPECT_LT(grouped.drawCalls * 4, single.drawCalls) << "one draw per object, not one per object and view";
    // Of 4800 pixels, 4800 / 500 = 9 may differ between the two ways of drawing, while the first
    // and last view must differ in more than 96.
    const int pixels = 80 * 60;
    for (int k = 0; k < kViews; ++k)
        EXPECT_LE(Differing(together[size_t(k)], alone[size_t(k)]), pixels / 500) << "view " << k;
    // Not a trivial match: the views see the scene from different places, and see it at all.
    EXPECT_GT(Differing(together.front(), together.back(), 8), pixels / 50);
    const Rgb sky = {together[0][0], together[0][1], together[0][2]};
    EXPECT_GT(sky.Sum(), 30) << "the sky is drawn into the views";
    int lit = 0;
    // Each comparison adds 0 or 1, so this counts strongly red pixels with little blue in the
    // fourth view.
    for (size_t i = 0; i < together[3].size(); i += 4) lit += together[3][i] > 150 && together[3][i + 2] < 120;
    EXPECT_GT(lit, 20) << "the red box is there";
}

INSTANTIATE_TEST_SUITE_P(BothRoutes, ViewGroupRouteTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "vertex_layer" : "geometry_layer"; });

struct Odd {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*apply)(Camera& c);
};

TEST_F(ViewGroupTest, a_camera_that_differs_in_more_than_position_and_projection_is_drawn_on_its_own) {
    const Odd cases[] = {
        {"culling mask", [](Camera& c) { c.cullingMask = ~(1 << 5); }},
        {"clear flags", [](Camera& c) { c.clearFlags = CameraClearFlags::Depth; }},
        {"background colour", [](Camera& c) { c.backgroundColor = Color(0.5f, 0, 0); }},
        {"depth", [](Camera& c) { c.depth = 1; }},
        {"another view group", [](Camera& c) { c.viewGroup += 100; }},
        {"a target of another size", [](Camera& c) { c.SetTargetTexture(RenderTexture::Make(40, 30, 24)); }},
        {"a multisampled target", [](Camera& c) { c.SetTargetTexture(RenderTexture::Make(80, 60, 24, 4)); }},
        {"a depth texture", [](Camera& c) { c.depthTextureMode = DepthTextureMode::Depth; }},
    };
    Draw(Mesh::Box(), Lit(Color(0.9f, 0.3f, 0.2f)), {-0.5f, 1.0f, 4.0f});
    // The sphere is on layer 5, the layer the culling mask case removes, so that case changes the
    // picture as well as the setting.
    Draw(Mesh::Sphere(), Lit(Color(0.2f, 0.3f, 0.9f)), {0.5f, 1.0f, 5.0f}, glm::vec3(1.0f), 5);
    MakeCamera({0, 0, -50})->cullingMask = 0;
    for (const Odd& odd : cases) {
        ViewRigDesc d;
        d.views = 4;
        d.viewGroup = renderer->CreateViewGroup();
        ViewRig rig = MakeViewRig(*scene, odd.name, d);
        odd.apply(*rig.cameras[2]);
        // Two of the cases give the camera a new target, so the list is refreshed; otherwise Read
        // would copy a texture that is no longer drawn into.
        for (size_t k = 0; k < rig.cameras.size(); ++k) rig.textures[k] = rig.cameras[k]->TargetTexture();
        Frame();
        const RenderStats grouped = renderer->Stats();
        // This also holds for the camera moved to another group: alone there, it does not count as
        // a second view group.
        EXPECT_EQ(grouped.viewGroups, 1) << odd.name << ": the other three still go together";
        EXPECT_EQ(grouped.cameras, 5) << odd.name;
        const Images together = Read(rig);
        RenderStats single;
        const Images alone = OnePassPerCamera(rig, &single);
        for (size_t k = 0; k < together.size(); ++k)
            EXPECT_LE(Differing(together[k], alone[k]), int(together[k].size() / 4) / 500) << odd.name << ", view " << k;
        // Switching off the rig's parent object keeps its four cameras out of the next case, where
        // they would spoil the camera count.
        rig.cameras[0]->Owner()->Parent()->SetActive(false);
    }
}

TEST_F(ViewGroupTest, textures_of_a_group_stay_readable_and_drawable_by_one_camera_after_the_group_is_gone) {
    ViewRigDesc d;
    d.views = 3;
    d.viewGroup = renderer->CreateViewGroup();
    // Nothing else is drawn into these textures, so the first pixel shows the clear colour: green
    // at first, red once the second camera has changed.
    d.background = Color(0, 1, 0);
    ViewRig rig = MakeViewRig(*scene, "Rig", d);
    MakeCamera({0, 0, -50})->cullingMask = 0;
    Frame();
    ASSERT_EQ(renderer->Stats().viewGroups, 1);
    EXPECT_TRUE(rig.textures[1]->IsAttachedToLayer());
    // Leaving the group: the camera goes on drawing into its (still attached) texture alone.
    rig.cameras[1]->viewGroup = 0;
    rig.cameras[1]->backgroundColor = Color(1, 0, 0);
    Frame();
    std::vector<uint8_t> px;
    ASSERT_TRUE(rig.textures[1]->ReadPixels(&px));
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    ASSERT_TRUE(rig.textures[0]->ReadPixels(&px));
    EXPECT_EQ(px[1], 255) << "the others keep their own layers";
    // Released, a texture has storage of its own again.
    rig.textures[1]->Release();
    EXPECT_FALSE(rig.textures[1]->IsAttachedToLayer());
    Frame();
    ASSERT_TRUE(rig.textures[1]->ReadPixels(&px));
    EXPECT_EQ(px[0], 255);
}

} // namespace
} // namespace kvx::test
