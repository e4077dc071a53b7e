// Whole scenes against reference images (lit and fogged, transparency, a
// render texture through a material, the curved world) and the draw order
// rules: opaque front to back, transparent back to front, sorting order.
#include <algorithm>

#include "engine/render/curved_world.h"
#include "engine/render/texture.h"
#include "render_test_support.h"

namespace kvx::test {
namespace {

// Adds one larger scene to the fixture; the tests that need particular lighting set it themselves.
class SceneRenderTest : public RenderTest {
protected:
    // Ground, a row of lit shapes of every primitive and a far wall lost in fog.
    void BuildLitScene() {
        renderer->lighting.lightDirection = {-0.4f, -1.0f, 0.6f};
        renderer->lighting.lightColor = Color(1.0f, 0.95f, 0.85f);
        renderer->lighting.ambientColor = Color(0.25f, 0.25f, 0.32f);
        renderer->lighting.fogMode = FogMode::Linear;
        renderer->lighting.fogColor = Color(0.55f, 0.6f, 0.75f);
        renderer->lighting.fogStart = 6.0f;
        renderer->lighting.fogEnd = 30.0f;
        // Clearing to the fog colour makes distant geometry fade into the background without a
        // visible border.
        Camera* cam = MakeCamera({0, 2.2f, -4}, renderer->lighting.fogColor);
        cam->GetTransform()->SetLocalEulerAngles({15, 0, 0});
        auto world = [](const Color& c) {
            auto m = Material::Make("Kovalux/World");
            m->SetColor("_Color", c);
            return m;
        };
        // Sixty deep and centred at z = 20, the ground runs from z = -10, behind the camera, to z
        // = 50, beyond the wall.
        MakeRenderer(Mesh::Plane(20, 60, 4), world(Color(0.5f, 0.5f, 0.5f)), {0, 0, 20});
        const std::shared_ptr<Mesh> shapes[] = {Mesh::Box(), Mesh::BevelledBox(glm::vec3(1.0f), 0.2f, 3), Mesh::Sphere(),
                                                Mesh::Cylinder(), Mesh::HexPrism(), Mesh::Capsule(0.4f, 1.2f), Mesh::Cone(),
                                                Mesh::Torus()};
        const Color colors[] = {{0.9f, 0.2f, 0.2f}, {0.2f, 0.8f, 0.3f}, {0.2f, 0.4f, 0.9f}, {0.9f, 0.8f, 0.2f},
                                {0.8f, 0.3f, 0.8f}, {0.2f, 0.8f, 0.8f}, {0.9f, 0.5f, 0.2f}, {0.9f, 0.9f, 0.9f}};
        for (int i = 0; i < 8; ++i) {
            // Four columns, centred on the camera: x is -2.4, -0.8, 0.8 and 2.4.
            float x = (i % 4 - 1.5f) * 1.6f;
            // The integer division splits the eight shapes into two rows, at z = 2 and z = 6.
            float z = 2.0f + float(i / 4) * 4.0f;
            MakeRenderer(shapes[i], world(colors[i]), {x, 0.6f, z});
        }
        MakeRenderer(Mesh::Box({20, 6, 1}), world(Color(0.9f, 0.1f, 0.1f)), {0, 3, 40});   // fully fogged
    }
};

TEST_F(SceneRenderTest, a_lit_and_fogged_scene_matches_its_reference) {
    BuildLitScene();
    Frame();
    auto img = Screen();
    EXPECT_TRUE(MatchesReference("lit_fogged_scene", img, kWidth, kHeight));
    // The far wall is past the fog's end: it shows the fog colour exactly.
    EXPECT_TRUE(Near(PixelAt(img, kWidth, 5, 20), 140, 153, 191, 4));
}

TEST_F(SceneRenderTest, fog_brings_far_objects_to_the_fog_colour_and_leaves_near_ones) {
    // With squared exponential fog the share of the object's own colour is exp(-(density *
    // distance)²). At a distance of 1 that is exp(-0.01), about 0.99, so red stays above 240; at
    // 40 it is exp(-16), practically nothing.
    renderer->lighting.fogMode = FogMode::ExponentialSquared;
    renderer->lighting.fogDensity = 0.1f;
    renderer->lighting.fogColor = Color(0, 0, 1);
    // White ambient and a black light show the material's colour unshaded, so any change in the
    // pixel comes from the fog.
    renderer->lighting.ambientColor = Color(1, 1, 1);
    renderer->lighting.lightColor = Color(0, 0, 0);
    MakeCamera();
    auto m = Material::Make("Kovalux/World");
    m->SetColor("_Color", Color(1, 0, 0));
    MeshRenderer* r = MakeRenderer(Mesh::Box({1, 1, 0.1f}), m, {0, 0, 1});
    Frame();
    Rgba nearPx = ScreenPixel(kWidth / 2, kHeight / 2);
    EXPECT_GT(nearPx.r, 240);
    EXPECT_LT(nearPx.b, 15);
    // Enlarged along with the distance, so the box still fills the centre at z = 40 and the pixel
    // is fog on the object, not background.
    r->GetTransform()->SetLocalScale({40, 40, 1});
    r->GetTransform()->SetLocalPosition({0, 0, 40});
    Frame();
    Rgba farPx = ScreenPixel(kWidth / 2, kHeight / 2);
    EXPECT_LT(farPx.r, 5);
    EXPECT_GT(farPx.b, 250);
}

TEST_F(SceneRenderTest, the_world_shader_applies_tint_invert_override_and_beat) {
    renderer->lighting.ambientColor = Color(1, 1, 1);
    renderer->lighting.lightColor = Color(0, 0, 0);
    renderer->lighting.fogColor = Color(0, 0, 0);
    MakeCamera();
    auto m = Material::Make("Kovalux/World");
    m->SetColor("_Color", Color(0.5f, 0.5f, 0.5f));
    MakeRenderer(Mesh::Box({4, 4, 0.1f}), m, {0, 0, 3});
    // Each call renders a new frame first, so the property set just before it is in the pixel that
    // comes back.
    auto centre = [&] {
        Frame();
        return ScreenPixel(kWidth / 2, kHeight / 2);
    };
    EXPECT_TRUE(Near(centre(), 128, 128, 128));
    m->SetColor("_Tint", Color(1, 0, 0));
    // The tint multiplies the colour: (0.5, 0.5, 0.5) times (1, 0, 0) leaves half red.
    EXPECT_TRUE(Near(centre(), 128, 0, 0));
    m->SetFloat("_Invert", 1.0f);
    // Inversion comes after the tint: 1 - (0.5, 0, 0) is (0.5, 1, 1). The other way round, the
    // tint would have kept green and blue at zero.
    EXPECT_TRUE(Near(centre(), 127, 255, 255));
    // Reset before the next property is tried, so the beat is measured on the tinted colour alone.
    m->SetFloat("_Invert", 0.0f);
    m->SetFloat("_BeatStrength", 1.0f);   // +50 %
    // 0.5 * 1.5 = 0.75, or 191 of 255.
    EXPECT_TRUE(Near(centre(), 191, 0, 0));
    m->SetFloat("_BeatStrength", 0.0f);
    m->SetFloat("_Override", 0.0f);       // faded into the (black) fog colour
    EXPECT_TRUE(Near(centre(), 0, 0, 0));
}

TEST_F(SceneRenderTest, the_cheap_world_shader_lights_like_the_full_one_on_flat_faces) {
    renderer->lighting.lightDirection = {0, 0, 1};   // straight at the faces the camera sees
    renderer->lighting.lightColor = Color(0.5f, 0.5f, 0.5f);
    renderer->lighting.ambientColor = Color(0.25f, 0.25f, 0.25f);
    MakeCamera();
    auto full = Material::Make("Kovalux/World");
    auto cheap = Material::Make("Kovalux/World_Cheap");
    // The loop goes over copies of the two pointers, which still refer to the same two materials.
    for (auto& m : {full, cheap}) m->SetColor("_Color", Color(1, 0.5f, 0));
    MakeRenderer(Mesh::Box({2, 2, 0.1f}), full, {-1.2f, 0, 4});
    MakeRenderer(Mesh::Box({2, 2, 0.1f}), cheap, {1.2f, 0, 4});
    Frame();
    auto img = Screen();
    // 0.25 ambient + 0.5 light = 0.75 of the colour.
    EXPECT_TRUE(Near(PixelAt(img, kWidth, kWidth / 2 - 30, kHeight / 2), 191, 96, 0));
    // The second shader must give the same figures: 0.75 * 255 is 191, half of that for green is
    // 96, and blue stays 0.
    EXPECT_TRUE(Near(PixelAt(img, kWidth, kWidth / 2 + 30, kHeight / 2), 191, 96, 0));
}

TEST_F(SceneRenderTest, offset_scrolls_the_texture_and_opacity_fades_a_transparent_material) {
    renderer->lighting.ambientColor = Color(1, 1, 1);
    renderer->lighting.lightColor = Color(0, 0, 0);
    MakeCamera();
    const uint8_t px[8] = {255, 0, 0, 255, 0, 0, 255, 255};   // top red, bottom blue (a 1 x 2 image)
    auto tex = Texture::FromPixels(1, 2, px);
    // No blending between the two texels, so each half of the quad is one pure colour.
    tex->SetFilter(FilterMode::Point);
    // The offset pushes half of the quad's coordinates out of the 0 to 1 range. They have to wrap
    // round to the other texel; clamped, they would repeat the border one and the halves would not
    // swap.
    tex->SetWrap(WrapMode::Repeat);
    auto m = Material::Make("Kovalux/Transparent");
    m->SetTexture("_MainTex", tex);
    MakeRenderer(Mesh::Quad(4, 4), m, {0, 0, 2});
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2 - 20), 255, 0, 0));
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2 + 20), 0, 0, 255));
    m->SetFloat("_Offset", 0.5f);   // half a turn: the halves swap
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2 - 20), 0, 0, 255));
    m->SetFloat("_Opacity", 0.25f);
    Frame();
    // A quarter of full blue over the black background is 64; the offset is still in force, so the
    // upper half is the blue one.
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2 - 20), 0, 0, 64));
}

TEST_F(SceneRenderTest, the_rim_colour_lights_the_silhouette_more_than_the_centre) {
    // With neither ambient nor direct light, green can only come from the rim colour.
    renderer->lighting.ambientColor = Color(0, 0, 0);
    renderer->lighting.lightColor = Color(0, 0, 0);
    MakeCamera();
    auto m = Material::Make("Kovalux/World");
    m->SetColor("_RimColor", Color(0, 1, 0, 1));
    MakeRenderer(Mesh::Sphere(1.0f, 48, 32), m, {0, 0, 4});
    Frame();
    auto img = Screen();
    int centre = PixelAt(img, kWidth, kWidth / 2, kHeight / 2).g;
    int edge = 0;
    // Searches from the centre to the right border for the brightest green, so the test need not
    // know in which column the silhouette falls.
    for (int x = kWidth / 2; x < kWidth; ++x) edge = std::max(edge, PixelAt(img, kWidth, x, kHeight / 2).g);
    EXPECT_LT(centre, 10);
    EXPECT_GT(edge, 100);
}

TEST_F(SceneRenderTest, transparent_objects_blend_back_to_front_and_match_their_reference) {
    MakeCamera({0, 0, 0}, Color(0, 0, 0));
    auto glass = [](const Color& c) {
        auto m = Material::Make("Kovalux/Transparent");
        m->SetColor("_Color", c);
        return m;
    };
    renderer->lighting.ambientColor = Color(1, 1, 1);
    renderer->lighting.lightColor = Color(0, 0, 0);
    // Made near first, so only sorting puts the far one first.
    MakeRenderer(Mesh::Box({2, 2, 0.1f}), glass(Color(1, 0, 0, 0.5f)), {-0.5f, 0, 4});
    // This box spans x from -0.5 to 1.5 and the nearer one from -1.5 to 0.5, so the centre of the
    // picture looks through both.
    MakeRenderer(Mesh::Box({2, 2, 0.1f}), glass(Color(0, 0, 1, 0.5f)), {0.5f, 0, 6});
    Frame();
    auto img = Screen();
    EXPECT_TRUE(MatchesReference("transparency_order", img, kWidth, kHeight));
    // Where both overlap: blue first (0, 0, 128), then red over it (128, 0, 64).
    EXPECT_TRUE(Near(PixelAt(img, kWidth, kWidth / 2, kHeight / 2), 128, 0, 64, 4));
}

TEST_F(SceneRenderTest, sorting_order_outranks_distance_among_transparent_objects) {
    MakeCamera({0, 0, 0}, Color(0, 0, 0));
    auto glass = [](const Color& c) {
        auto m = Material::Make("Kovalux/Unlit");
        m->SetColor("_Color", c);
        // The material starts out with another shader and is switched afterwards; _Color must
        // survive the switch, and the object must be sorted as transparent from then on.
        m->SetShader(Shader::Find("Kovalux/Transparent"));
        return m;
    };
    renderer->lighting.ambientColor = Color(1, 1, 1);
    renderer->lighting.lightColor = Color(0, 0, 0);
    MeshRenderer* nearRed = MakeRenderer(Mesh::Box({2, 2, 0.1f}), glass(Color(1, 0, 0, 0.5f)), {0, 0, 4});
    MeshRenderer* farBlue = MakeRenderer(Mesh::Box({2, 2, 0.1f}), glass(Color(0, 0, 1, 0.5f)), {0, 0, 6});
    nearRed->sortingOrder = -1;   // drawn first although nearer
    (void)farBlue;
    Frame();
    // Red over black gives (128, 0, 0), then half blue over that gives (64, 0, 128). The farther
    // box shows through only because the nearer one, drawn first, leaves no depth behind to reject
    // it.
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 64, 0, 128, 4));
}

TEST_F(SceneRenderTest, opaque_objects_are_drawn_front_to_back) {
    // A shader that does not write depth shows the draw order: the last drawn wins.
    ShaderState st;
    // With depth written, the nearer box would win in either order and the picture would say
    // nothing about sorting.
    st.zwrite = false;
    auto noDepth = Shader::FromSource("Test/NoDepthWrite",
                                      "in vec3 a_Position;\nuniform mat4 kvx_ObjectToWorld;\nuniform mat4 kvx_MatrixVP;\n"
                                      "void main() { gl_Position = kvx_MatrixVP * (kvx_ObjectToWorld * vec4(a_Position, 1.0)); }\n",
                                      "out vec4 o_Color;\nuniform vec4 _Color;\nvoid main() { o_Color = _Color; }\n", st);
    ASSERT_TRUE(noDepth->IsSupported());
    MakeCamera();
    auto far = Material::Make(noDepth);
    far->SetColor("_Color", Color(0, 0, 1));
    auto near = Material::Make(noDepth);
    near->SetColor("_Color", Color(1, 0, 0));
    // The far box is made first, so drawing in order of creation would end with red and fail the
    // first check.
    MakeRenderer(Mesh::Box(), far, {0, 0, 8});
    MakeRenderer(Mesh::Box({3, 3, 1}), near, {0, 0, 4});
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 0, 0, 255));   // the far one came last
    // A lower render queue goes first whatever the distance.
    far->SetRenderQueue(RenderQueue::Geometry - 100);
    Frame();
    // The far box now goes first by its queue, and the nearer, larger red one is painted over it.
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 255, 0, 0));
}

TEST_F(SceneRenderTest, a_camera_renders_into_a_texture_that_a_material_copies_to_the_screen) {
    // 64 x 48 has the same 4:3 shape as the screen, so the copy stretches the picture evenly.
    auto target = RenderTexture::Make(64, 48, 24);
    Camera* offscreen = MakeCamera({0, 0, 0}, Color(0.1f, 0.1f, 0.3f));
    offscreen->SetTargetTexture(target);
    // Puts this camera ahead of the screen camera, which copies the texture in the same frame and
    // would otherwise find it not yet drawn.
    offscreen->depth = -1;
    MakeRenderer(Mesh::Sphere(1.0f), Material::Make("Kovalux/World"), {0, 0, 4});
    // The screen camera sees nothing itself; after it renders, a tinting copy of the texture fills it.
    Camera* screen = MakeCamera({0, 0, 0}, Color(0, 0, 0));
    screen->cullingMask = 0;
    auto tint = Material::Make("Hidden/Blit");
    // Multiplies the copy: the texture's corner (26, 26, 77) becomes (26, 16, 15) on the screen.
    tint->SetColor("_Color", Color(1.0f, 0.6f, 0.2f));
    // The null destination is the screen. The copy runs after the camera's own clear, which would
    // erase it if it came earlier.
    screen->onPostRender.Add([&](Camera*) { renderer->Blit(target.get(), nullptr, tint.get()); });
    Frame();
    auto img = Screen();
    EXPECT_TRUE(MatchesReference("render_texture_through_material", img, kWidth, kHeight));
    std::vector<uint8_t> rt;
    ASSERT_TRUE(target->ReadPixels(&rt));
    const Rgba corner = PixelAt(rt, 64, 1, 1);
    // The corner is past the sphere's outline and shows the clear colour: 0.1 is 26 and 0.3 is 77
    // in 8 bits.
    EXPECT_TRUE(Near(corner, 26, 26, 77));
    // The corner on the screen is the texture's corner times the tint.
    EXPECT_TRUE(Near(PixelAt(img, kWidth, 1, 1), 26, 16, 15, 3));
}

TEST_F(SceneRenderTest, the_curved_world_bends_geometry_ahead_of_its_pivot_and_matches_its_reference) {
    renderer->lighting.ambientColor = Color(0.4f, 0.4f, 0.45f);
    Camera* cam = MakeCamera({0, 1.5f, -2}, Color(0.05f, 0.05f, 0.1f));
    cam->GetTransform()->SetLocalEulerAngles({8, 0, 0});
    auto tile = Material::Make("Kovalux/World");
    for (int i = 0; i < 24; ++i) {
        // Each row gets a copy of the material; setting the colour on the shared one would repaint
        // the rows already made.
        auto m = tile->Clone();
        m->SetColor("_Color", i % 2 ? Color(0.9f, 0.9f, 0.9f) : Color(0.3f, 0.5f, 0.9f));
        // Tiles 1.4 wide at a spacing of 1.5 leave narrow gaps, which make the bend easy to see in
        // the picture.
        MakeRenderer(Mesh::Box({1.4f, 0.2f, 1.4f}), m, {0, 0, float(i) * 1.5f});
        MakeRenderer(Mesh::Box({1.4f, 0.2f, 1.4f}), m, {1.5f, 0, float(i) * 1.5f});
        MakeRenderer(Mesh::Box({1.4f, 0.2f, 1.4f}), m, {-1.5f, 0, float(i) * 1.5f});
    }
    SceneObject* controller = Object("CurvedWorld");
    auto* curved = controller->AddComponent<CurvedWorld>();
    curved->SetPivot(cam->GetTransform());
    curved->curvature = {0.004f, 0.006f};
    Frame();
    auto img = Screen();
    EXPECT_TRUE(MatchesReference("curved_world", img, kWidth, kHeight));

    // The formula the shader uses, as the controller reports it.
    glm::vec3 bent = curved->Bend({0, 0, 18});
    EXPECT_NEAR(bent.y, -0.006f * 20 * 20, 1e-4f);
    EXPECT_NEAR(bent.x, 0.004f * 20 * 20, 1e-4f);
    EXPECT_EQ(curved->Bend({1, 2, -5}), glm::vec3(1, 2, -5));   // behind the pivot: untouched

    // Without the controller the track is straight, and the picture differs.
    controller->SetActive(false);
    Frame();
    auto flat = Screen();
    size_t differing = 0;
    // Steps from pixel to pixel and compares only the red channel, adding 1 where it moved by more
    // than 30.
    for (size_t i = 0; i < img.size(); i += 4) differing += std::abs(int(img[i]) - int(flat[i])) > 30;
    // More than 384 of the 19200 pixels, 2 %, so a few changed edge pixels are not enough to pass.
    EXPECT_GT(differing, size_t(kWidth * kHeight / 50));
}

TEST_F(SceneRenderTest, the_skybox_clear_draws_a_gradient_from_horizon_to_sky) {
    Camera* cam = MakeCamera();
    cam->clearFlags = CameraClearFlags::Skybox;
    // A negative pitch turns the camera up; the positive angles in the scenes above turn it down.
    cam->GetTransform()->SetLocalEulerAngles({-30, 0, 0});   // looking up a little
    Frame();
    auto img = Screen();
    // Row 0 is the top of the picture, so the first pixel looks highest into the sky and the
    // second is nearest the horizon.
    Rgba top = PixelAt(img, kWidth, kWidth / 2, 0), bottom = PixelAt(img, kWidth, kWidth / 2, kHeight - 1);
    // Horizon pink at the bottom, deep violet higher up.
    EXPECT_GT(bottom.r, top.r + 40);
    // The upper sky has to lean to blue over green, so a plain grey gradient would not pass.
    EXPECT_GT(top.b, top.g);
}

} // namespace
} // namespace kvx::test
