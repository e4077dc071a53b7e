// The game's look in the world shaders: emission, the warning stripes of the
// kill materials, the world-space floor grid, scenery that keeps out of the
// curved-world bend, the beat pulse of unlit glows and the decoration fade of
// see-through materials.
#include <algorithm>

#include "engine/render/curved_world.h"
#include "render_test_support.h"

namespace kvx::test {
namespace {

class ArtShaderTest : public RenderTest {
protected:
    // No light, no ambient, black fog colour: only what a material shines by itself shows.
    void Dark() {
        renderer->lighting.ambientColor = Color(0, 0, 0);
        renderer->lighting.lightColor = Color(0, 0, 0);
        renderer->lighting.fogColor = Color(0, 0, 0);
        renderer->lighting.fogMode = FogMode::Off;
    }
    Rgba Centre() {
        Frame();
        return ScreenPixel(kWidth / 2, kHeight / 2);
    }
};

TEST_F(ArtShaderTest, emission_makes_an_unlit_surface_shine_in_its_own_colour) {
    Dark();
    MakeCamera();
    auto m = Material::Make("Kovalux/World");
    m->SetColor("_Color", Color(0.2f, 0.8f, 1.0f));
    MakeRenderer(Mesh::Box({4, 4, 0.1f}), m, {0, 0, 3});
    EXPECT_TRUE(Near(Centre(), 0, 0, 0));
    m->SetFloat("_Emission", 1.0f);
    EXPECT_TRUE(Near(Centre(), 51, 204, 255));
    m->SetFloat("_Emission", 0.5f);
    EXPECT_TRUE(Near(Centre(), 26, 102, 128));
    // The cheap variant shines the same on a flat face.
    m->SetShader(Shader::Find("Kovalux/World_Cheap"));
    EXPECT_TRUE(Near(Centre(), 26, 102, 128));
}

TEST_F(ArtShaderTest, warning_stripes_show_both_colours_and_travel_with_the_offset) {
    Dark();
    MakeCamera();
    auto m = Material::Make("Kovalux/Kill");
    m->SetColor("_Color", Color(1, 0, 0));
    m->SetColor("_StripeColor", Color(1, 1, 1));
    m->SetFloat("_Emission", 1.0f);
    m->SetFloat("_StripeScale", 2.0f);
    MakeRenderer(Mesh::Quad(6, 6), m, {0, 0, 3});
    Frame();
    auto img = Screen();
    int red = 0, white = 0;
    for (int x = 0; x < kWidth; x += 2) {
        Rgba p = PixelAt(img, kWidth, x, kHeight / 2);
        if (Near(p, 255, 0, 0, 8)) ++red;
        if (Near(p, 255, 255, 255, 8)) ++white;
    }
    EXPECT_GT(red, 10);
    EXPECT_GT(white, 10);
    // Half a period later the stripes have swapped places.
    Rgba before = ScreenPixel(kWidth / 2, kHeight / 2);
    m->SetFloat("_Offset", 0.5f);
    Rgba after = Centre();
    const bool wasWhite = Near(before, 255, 255, 255, 40);
    const bool wasRed = Near(before, 255, 0, 0, 40);
    ASSERT_TRUE(wasWhite || wasRed);
    EXPECT_TRUE(wasWhite ? Near(after, 255, 0, 0, 40) : Near(after, 255, 255, 255, 40));
    m->SetFloat("_Offset", 1.0f);   // a whole period: back where they were
    EXPECT_TRUE(Near(Centre(), before.r, before.g, before.b, 8));
}

TEST_F(ArtShaderTest, the_floor_grid_draws_lines_fixed_in_the_world) {
    Dark();
    Camera* cam = MakeCamera({0, 10, 0});
    cam->GetTransform()->SetLocalEulerAngles({90, 0, 0});   // straight down
    cam->orthographic = true;
    cam->orthographicSize = 4.0f;                           // 8 units tall, 10.7 wide
    auto m = Material::Make("Kovalux/Grid");
    m->SetColor("_Color", Color(0, 0, 0.2f));
    m->SetColor("_GridColor", Color(0, 1, 0, 1));
    m->SetFloat("_GridSize", 2.0f);
    m->SetFloat("_Emission", 1.0f);
    MeshRenderer* floor = MakeRenderer(Mesh::Plane(40, 40, 1), m, {0, 0, 0});
    auto count = [&] {
        Frame();
        auto img = Screen();
        int line = 0, base = 0;
        for (int x = 0; x < kWidth; ++x) {
            Rgba p = PixelAt(img, kWidth, x, kHeight / 2 + 7);
            if (p.g > 120) ++line;
            if (p.g < 10 && p.b > 40) ++base;
        }
        return std::pair(line, base);
    };
    auto [lines, base] = count();
    EXPECT_GE(lines, 5);      // 10.7 units across: 5 or 6 lines
    EXPECT_GT(base, 100);     // mostly the base colour between them
    // Moving the floor by half a cell does not move the lines: they belong to the world.
    auto img = Screen();
    floor->GetTransform()->SetLocalPosition({1.0f, 0, 1.0f});
    Frame();
    auto moved = Screen();
    int differ = 0;
    for (size_t i = 0; i < img.size(); ++i) differ += std::abs(int(img[i]) - int(moved[i])) > 8;
    EXPECT_EQ(differ, 0);
}

TEST_F(ArtShaderTest, bend_zero_keeps_far_scenery_out_of_the_curved_world) {
    Dark();
    Camera* cam = MakeCamera();
    SceneObject* controller = Object("CurvedWorld");
    auto* curved = controller->AddComponent<CurvedWorld>();
    curved->SetPivot(cam->GetTransform());
    curved->curvature = {0.0f, 0.02f};   // 40 units ahead: 32 units down
    auto m = Material::Make("Kovalux/World");
    m->SetColor("_Color", Color(1, 1, 1));
    m->SetFloat("_Emission", 1.0f);
    MakeRenderer(Mesh::Box({6, 6, 0.1f}), m, {0, 0, 40});
    EXPECT_TRUE(Near(Centre(), 0, 0, 0));   // bent far below the view
    m->SetFloat("_Bend", 0.0f);
    EXPECT_TRUE(Near(Centre(), 255, 255, 255));
}

TEST_F(ArtShaderTest, unlit_and_additive_glows_brighten_on_the_beat) {
    Dark();
    MakeCamera();
    auto m = Material::Make("Kovalux/Unlit");
    m->SetColor("_Color", Color(0.4f, 0.2f, 0.0f));
    MakeRenderer(Mesh::Quad(4, 4), m, {0, 0, 3});
    EXPECT_TRUE(Near(Centre(), 102, 51, 0));
    m->SetFloat("_BeatStrength", 2.0f);   // twice as bright at the peak of a pulse
    EXPECT_TRUE(Near(Centre(), 204, 102, 0));
    m->SetShader(Shader::Find("Kovalux/Additive"));
    m->SetFloat("_BeatStrength", 0.0f);
    EXPECT_TRUE(Near(Centre(), 102, 51, 0));
    m->SetFloat("_BeatStrength", 1.0f);
    EXPECT_TRUE(Near(Centre(), 153, 77, 0));
}

TEST_F(ArtShaderTest, a_see_through_decoration_fades_out_with_its_override) {
    Dark();
    MakeCamera({0, 0, 0}, Color(0, 0, 1));
    auto m = Material::Make("Kovalux/Transparent");
    m->SetColor("_Color", Color(1, 0, 0));
    m->SetFloat("_Emission", 1.0f);
    m->SetFloat("_Opacity", 0.5f);
    MakeRenderer(Mesh::Quad(4, 4), m, {0, 0, 3});
    EXPECT_TRUE(Near(Centre(), 128, 0, 128, 4));
    m->SetFloat("_Override", 0.0f);   // gone: only the background is left
    EXPECT_TRUE(Near(Centre(), 0, 0, 255));
}

TEST_F(ArtShaderTest, edge_glow_lights_the_rim_of_a_box_face_and_leaves_its_middle) {
    Dark();
    MakeCamera();
    auto m = Material::Make("Kovalux/World");
    m->SetColor("_Color", Color(0, 0, 0));
    m->SetColor("_EdgeColor", Color(0, 1, 1, 1));
    m->SetFloat("_EdgeWidth", 0.1f);
    MakeRenderer(Mesh::Box(), m, {0, 0, 3}, glm::vec3(2.0f));   // the front face spans the middle half of the view
    Frame();
    auto img = Screen();
    // The face is 2 wide at a distance of 2: about 104 of the 160 pixels across.
    const int cx = kWidth / 2, cy = kHeight / 2;
    EXPECT_TRUE(Near(PixelAt(img, kWidth, cx, cy), 0, 0, 0));
    int lit = 0;
    for (int x = cx; x < cx + 70; ++x)
        if (PixelAt(img, kWidth, x, cy).g > 120) ++lit;
    EXPECT_GT(lit, 1);    // a band at the face's right edge
    EXPECT_LT(lit, 12);   // and only there
    m->SetColor("_EdgeColor", Color(0, 1, 1, 0));   // strength 0: no glow
    Frame();
    img = Screen();
    for (int x = cx; x < cx + 70; ++x) EXPECT_LT(PixelAt(img, kWidth, x, cy).g, 8);
}

} // namespace
} // namespace kvx::test
