// What happens around a camera's frame: post-render callbacks, the
// image-effect chain, full-screen quads, screenshots at a multiple of the
// screen size, render statistics, Draw2D batches and the steady-state frame
// allocating nothing.
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/draw2d.h"
#include "engine/render/texture.h"
#include "render_test_support.h"
#include "support/counting_new.h"

namespace kvx::test {
namespace {

// Records the cameras it is told about and paints the camera's target with a material.
class PostRenderProbe : public Component {
public:
    // Nothing is registered, so neither field can be set from a scene file; the tests assign them
    // on the pointer that AddComponent returns.
    static void RegisterType(TypeBuilder<PostRenderProbe>&) {}
    std::vector<std::string>* log = nullptr;
    std::shared_ptr<Material> overlay;
    void OnPostRender(Camera* camera) override {
        if (log) log->push_back("post:" + camera->Owner()->Name());
        // The quad names no camera and no target, so it lands in whatever is bound at this moment.
        // That is how a test can tell if the camera's target outlived its scene pass.
        if (overlay) World::Get().Module<Renderer>().DrawFullscreenQuad(*overlay);
    }
};

// An image effect that copies through a material and logs its turn.
class TintEffect : public Component, public IImageEffect {
public:
    static void RegisterType(TypeBuilder<TintEffect>&) {}
    std::vector<std::string>* log = nullptr;
    std::string name;
    std::shared_ptr<Material> material;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override {
        // A null destination stands for the screen. The suffix therefore records which link of the
        // chain this effect was: an intermediate texture or the final output.
        if (log) log->push_back(name + (destination ? ":texture" : ":screen"));
        World::Get().Module<Renderer>().Blit(source, destination, material.get());
    }
};

// The blit material multiplies the source by _Color, so a white source comes out as c itself and
// chained tints multiply.
std::shared_ptr<Material> Tint(const Color& c) {
    auto m = Material::Make("Hidden/Blit");
    m->SetColor("_Color", c);
    return m;
}

// The opacity is the alpha of c. The tests here pass 1, so their quads replace what lies below
// instead of mixing with it.
std::shared_ptr<Material> HalfTransparentUi(const Color& c) {
    auto m = Material::Make("Kovalux/UI");
    m->SetColor("_Color", c);
    return m;
}

TEST_F(RenderTest, post_render_reaches_the_cameras_components_with_its_target_still_bound) {
    std::vector<std::string> log;
    auto target = RenderTexture::Make(32, 32, 24);
    Camera* screen = MakeCamera({0, 0, 0}, Color(0, 0, 1));
    screen->depth = -1;
    Camera* cam = MakeCamera({0, 0, 0}, Color(0, 0, 0));
    cam->Owner()->SetName("Controller");
    // With an empty mask the target can hold only the black clear and the quad, so green pixels
    // must come from the callback.
    cam->cullingMask = 0;
    cam->SetTargetTexture(target);
    auto* probe = cam->Owner()->AddComponent<PostRenderProbe>();
    probe->log = &log;
    probe->overlay = HalfTransparentUi(Color(0, 1, 0, 1));
    // Subscribed after the component was added; the expected log fixes that the camera's
    // components hear of the frame before the event's listeners do.
    cam->onPostRender.Add([&](Camera* c) { log.push_back("event:" + c->Owner()->Name()); });
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"post:Controller", "event:Controller"}));
    std::vector<uint8_t> px;
    target->ReadPixels(&px);
    // Opposite corners of the 32 x 32 target: the quad has to fill all of it, not an area sized by
    // the screen.
    EXPECT_TRUE(Near(PixelAt(px, 32, 0, 0), 0, 255, 0));
    EXPECT_TRUE(Near(PixelAt(px, 32, 31, 31), 0, 255, 0));
    EXPECT_TRUE(Near(ScreenPixel(5, 5), 0, 0, 255));   // the screen shows only the other camera
}

TEST_F(RenderTest, a_full_screen_quad_covers_only_the_cameras_viewport) {
    Camera* cam = MakeCamera({0, 0, 0}, Color(0, 0, 1));
    Camera* half = MakeCamera({0, 0, 0}, Color(0, 0, 0));
    // The higher depth draws later; drawn first, this camera's red would be wiped by the other
    // one's blue clear.
    half->depth = 1;
    // Keeps the blue that is already there, so pixels outside the quad show what the quad left
    // alone.
    half->clearFlags = CameraClearFlags::Nothing;
    half->viewportRect = {0.0f, 0.0f, 0.5f, 0.5f};   // the bottom-left quarter
    (void)cam;
    auto red = HalfTransparentUi(Color(1, 0, 0, 1));
    half->onPostRender.Add([&](Camera*) { renderer->DrawFullscreenQuad(*red); });
    Frame();
    // The viewport is 80 x 60 pixels, rows 60 to 119 from the top. (10, 110) is inside it, (150,
    // 10) is in the opposite quarter, and (82, 110) is just past its right edge, which would catch
    // a quad that is slightly too wide.
    EXPECT_TRUE(Near(ScreenPixel(10, kHeight - 10), 255, 0, 0));   // bottom-left
    EXPECT_TRUE(Near(ScreenPixel(kWidth - 10, 10), 0, 0, 255));
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2 + 2, kHeight - 10), 0, 0, 255));
}

TEST_F(RenderTest, draw_mesh_now_in_post_render_uses_the_cameras_view) {
    Camera* cam = MakeCamera({0, 0, 0}, Color(0, 0, 0));
    auto box = Mesh::Box();
    auto red = Solid(Color(1, 0, 0));
    // The lambda holds box and red by reference, and the camera that keeps it outlives them, so no
    // frame may run once the test body has returned.
    cam->onPostRender.Add([&](Camera*) {
        renderer->DrawMeshNow(*box, glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 5)), *red);
    });
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 255, 0, 0));
    EXPECT_TRUE(Near(ScreenPixel(5, 5), 0, 0, 0));
    // The scene has no renderers, so the immediate draw is the whole count: one call and the 12
    // triangles of a box.
    EXPECT_EQ(renderer->Stats().drawCalls, 1);
    EXPECT_EQ(renderer->Stats().triangles, 12);
}

TEST_F(RenderTest, image_effects_run_in_component_order_and_the_last_writes_the_cameras_target) {
    std::vector<std::string> log;
    Camera* cam = MakeCamera({0, 0, 0}, Color(1, 1, 1));
    auto* a = cam->Owner()->AddComponent<TintEffect>();
    a->name = "a";
    a->log = &log;
    a->material = Tint(Color(1, 0.5f, 1));
    auto* b = cam->Owner()->AddComponent<TintEffect>();
    b->name = "b";
    b->log = &log;
    b->material = Tint(Color(0.5f, 1, 1));
    Frame();
    // Two effects need one intermediate texture: a writes into it and b, being last, gets the null
    // destination because the camera has no target texture.
    EXPECT_EQ(log, (std::vector<std::string>{"a:texture", "b:screen"}));
    // White times (1, 0.5, 1) times (0.5, 1, 1) is (0.5, 0.5, 1), or 128, 128, 255. The product is
    // the same in either order, so only the log proves the order.
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 128, 128, 255));
    log.clear();
    // With b out of the chain, a becomes the last effect and must be handed the screen; only its
    // own tint remains, 255, 128, 255.
    b->SetEnabled(false);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a:screen"}));
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 255, 128, 255));
}

TEST_F(RenderTest, an_image_effect_on_a_viewport_camera_writes_back_into_its_viewport_only) {
    MakeCamera({0, 0, 0}, Color(0, 0, 1));
    Camera* right = MakeCamera({0, 0, 0}, Color(1, 1, 1));
    right->depth = 1;
    // The right half, from column 80 on. The effect works on this camera's image, and writing it
    // back must not spill over the blue left half.
    right->viewportRect = {0.5f, 0, 0.5f, 1};
    auto* fx = right->Owner()->AddComponent<TintEffect>();
    fx->material = Tint(Color(1, 0, 0));
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(10, 10), 0, 0, 255));
    EXPECT_TRUE(Near(ScreenPixel(kWidth - 10, 10), 255, 0, 0));
}

TEST_F(RenderTest, a_screenshot_at_twice_the_size_shows_the_same_frame_at_twice_the_pixels) {
    MakeCamera({0, 0, 0}, Color(0.2f, 0.2f, 0.2f));
    MakeRenderer(Mesh::Box(), Solid(Color(1, 0, 0)), {-1, 0, 5});
    MakeRenderer(Mesh::Sphere(), Solid(Color(0, 1, 0)), {1, 0.5f, 5});
    Frame();
    auto screen = Screen();
    const std::string file = std::string(KVX_TEST_BIN_DIR) + "/render_screenshot_2x.png";
    // A picture left by an earlier run would let ReadPng succeed even if this capture wrote
    // nothing.
    std::filesystem::remove(file);
    ASSERT_TRUE(renderer->CaptureScreenshot(file, 2));
    int w = 0, h = 0;
    std::vector<uint8_t> shot;
    ASSERT_TRUE(ReadPng(file, &w, &h, &shot));
    EXPECT_EQ(w, kWidth * 2);
    EXPECT_EQ(h, kHeight * 2);
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgba s = PixelAt(screen, kWidth, x, y);
            // Pixel (x, y) is compared with the top-left pixel of its 2 x 2 block in the larger
            // picture.
            const Rgba big = PixelAt(shot, w, 2 * x, 2 * y);
            // The comparison binds looser than the sums, so this adds 1 for each pixel whose three
            // channel differences total more than 60, not the difference itself.
            differing += std::abs(s.r - big.r) + std::abs(s.g - big.g) + std::abs(s.b - big.b) > 60;
        }
    EXPECT_LT(differing, kWidth * kHeight / 50);   // edges only
    // The overlay is part of the capture, scaled with it.
    Draw2D d;
    renderer->onOverlay.Add([&] {
        // The batch is laid out in screen units even while a 320 x 240 capture is drawn. The
        // 10-unit quad then ends at pixel 20, so 18 is yellow and 22 is not.
        d.Begin(kWidth, kHeight);
        d.AddQuad({0, 0}, {10, 10}, {0, 1}, {1, 0}, Color(1, 1, 0));
        d.End();
    });
    std::vector<uint8_t> withOverlay;
    int ow = 0, oh = 0;
    ASSERT_TRUE(renderer->CaptureScreen(&withOverlay, &ow, &oh, 2));
    EXPECT_TRUE(Near(PixelAt(withOverlay, ow, 18, 18), 255, 255, 0));
    EXPECT_FALSE(Near(PixelAt(withOverlay, ow, 22, 22), 255, 255, 0));
    renderer->onOverlay.Clear();
    // The capture leaves the screen and the last frame's figures as they were.
    EXPECT_EQ(Screen(), screen);
    // Two renderers under one camera make two calls. The draws of both captures, and of the
    // overlay in the second, must not show up here.
    EXPECT_EQ(renderer->Stats().drawCalls, 2);
}

TEST_F(RenderTest, render_stats_count_draw_calls_triangles_and_cameras_of_the_last_frame) {
    MakeCamera();
    Camera* second = MakeCamera();
    // Clearing depth alone lets the second camera draw both objects again over the first one's
    // picture, which doubles every per-camera figure.
    second->clearFlags = CameraClearFlags::Depth;
    auto box = Mesh::Box();          // 12 triangles
    auto sphere = Mesh::Sphere();    // 24 x 16 rings
    MakeRenderer(box, Solid(Color(1, 0, 0)), {-1, 0, 5});
    MakeRenderer(sphere, Solid(Color(0, 1, 0)), {1, 0, 5});
    Frame();
    const RenderStats& s = renderer->Stats();
    EXPECT_EQ(s.cameras, 2);
    EXPECT_EQ(s.drawCalls, 4);
    EXPECT_EQ(s.triangles, 2 * int64_t(box->TriangleCount() + sphere->TriangleCount()));
    EXPECT_EQ(box->TriangleCount(), 12u);
    // Counted once per camera that sees the object: two objects under two cameras give 4.
    EXPECT_EQ(s.visibleRenderers, 4);
    EXPECT_GE(s.cpuMs, 0.0);
    second->SetEnabled(false);
    Frame();
    // The figures start afresh with each frame; had they added up, this would read 6.
    EXPECT_EQ(renderer->Stats().drawCalls, 2);
}

TEST_F(RenderTest, draw2d_batches_by_texture_and_clip_and_draws_in_pixels_from_the_top_left) {
    MakeCamera({0, 0, 0}, Color(0, 0, 0));
    const uint8_t atlas[4] = {255, 255, 0, 0};   // alpha: top row opaque, bottom row clear
    auto glyphs = Texture::FromPixels(2, 2, atlas, TextureFormat::Alpha8);
    // Point sampling keeps a hard border between the opaque and the clear row; a smooth filter
    // would blend them around the middle of the quad.
    glyphs->SetFilter(FilterMode::Point);
    Draw2D d;
    renderer->onOverlay.Add([&] {
        d.Begin(kWidth, kHeight);
        // The two UV pairs belong to the top-left and bottom-right corners. V grows upwards, so v
        // = 1 at the top shows the image's first row there.
        d.AddQuad({0, 0}, {20, 10}, {0, 1}, {1, 0}, Color(1, 0, 0));       // top-left, red
        d.AddQuad({140, 0}, {160, 10}, {0, 1}, {1, 0}, Color(0, 1, 0));    // same batch
        d.SetTexture(glyphs.get());
        d.AddQuad({0, 100}, {40, 120}, {0, 1}, {1, 0}, Color(1, 1, 1));    // top half white only
        // Texture and clip both change here with no quad in between, which must cost one new batch
        // and not two.
        d.SetTexture(nullptr);
        // Given as x, y, width, height: pixels 60 to 69 across and 50 to 59 down, well inside the
        // quad that follows.
        d.SetClipRect({60, 50, 10, 10});
        d.AddQuad({40, 40}, {120, 80}, {0, 1}, {1, 0}, Color(0, 0, 1, 0.5f));
        d.End();
    });
    Frame();
    auto img = Screen();
    // The two untextured quads share a batch, the glyph quad is the second and the clipped quad
    // the third.
    EXPECT_EQ(d.LastBatchCount(), 3);
    EXPECT_TRUE(Near(PixelAt(img, kWidth, 5, 5), 255, 0, 0));
    EXPECT_TRUE(Near(PixelAt(img, kWidth, 150, 5), 0, 255, 0));
    EXPECT_TRUE(Near(PixelAt(img, kWidth, 5, 12), 0, 0, 0));
    // The quad spans rows 100 to 119, so row 104 samples the opaque upper texel row and row 116
    // the clear lower one.
    EXPECT_TRUE(Near(PixelAt(img, kWidth, 10, 104), 255, 255, 255));
    EXPECT_TRUE(Near(PixelAt(img, kWidth, 10, 116), 0, 0, 0));
    EXPECT_TRUE(Near(PixelAt(img, kWidth, 65, 55), 0, 0, 128));    // inside the clip, half blue
    EXPECT_TRUE(Near(PixelAt(img, kWidth, 45, 45), 0, 0, 0));      // clipped away
    // A sub-rectangle update of the atlas shows at the next frame.
    const uint8_t opaque[2] = {255, 255};
    // The rectangle is x 0, y 1, two wide and one high, with y counted from the top: the clear row
    // turns opaque, and (10, 116) goes from black to white.
    ASSERT_TRUE(glyphs->Update(0, 1, 2, 1, opaque));
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(10, 116), 255, 255, 255));
}

TEST_F(RenderTest, a_steady_state_frame_allocates_nothing) {
    Camera* cam = MakeCamera({0, 2, -5}, Color(0.1f, 0.1f, 0.1f));
    cam->clearFlags = CameraClearFlags::Skybox;
    auto lit = Material::Make("Kovalux/World");
    auto glass = Material::Make("Kovalux/Transparent");
    glass->SetColor("_Color", Color(1, 1, 1, 0.5f));
    auto box = Mesh::Box();
    // Every third box is glass, 17 of the 50, so the opaque and the transparent lists are both
    // filled and sorted in the measured frames.
    for (int i = 0; i < 50; ++i) MakeRenderer(box, i % 3 ? lit : glass, {float(i % 10) - 5.0f, 0, float(i / 10) * 2.0f});
    auto* fx = cam->Owner()->AddComponent<TintEffect>();
    fx->material = Tint(Color(1, 0.9f, 0.9f));
    Draw2D d;
    renderer->onOverlay.Add([&] {
        d.Begin(kWidth, kHeight);
        d.AddQuad({0, 0}, {20, 20}, {0, 1}, {1, 0}, Color(1, 0, 0));
        d.End();
    });
    lit->SetFloat("_BeatStrength", 0.0f);                 // a new property may allocate; changing it may not
    for (int i = 0; i < 3; ++i) renderer->RenderFrame();   // caches, pools and lists grow here
    // The warm-up is over; the counter is zeroed before counting starts, so nothing from the setup
    // leaks in.
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 10; ++i) {
        // The value differs from frame to frame, so changing a material property is measured
        // together with drawing.
        lit->SetFloat("_BeatStrength", float(i) * 0.1f);
        renderer->RenderFrame();
    }
    // Counting has to stop before the checks, since the test framework may allocate on its own
    // account.
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0u);
    // Guards against an empty success: a frame that drew nothing would allocate nothing either.
    EXPECT_GT(renderer->Stats().drawCalls, 40);
}

} // namespace
} // namespace kvx::test

namespace kvx::test {
namespace {

TEST_F(RenderTest, a_frame_without_a_camera_shows_the_night_colour_not_the_old_buffer) {
    // Paint the screen with a camera first, then take the camera away.
    Camera* cam = MakeCamera({0, 0, 0}, Color(1, 0, 0, 1));
    Frame();
    ASSERT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 255, 0, 0));
    cam->SetEnabled(false);
    // No enabled camera is left to clear the screen, so the renderer has to do it, or the red
    // would still be there.
    Frame();
    // 0.06, 0.04, 0.12 in 8 bits.
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 15, 10, 31, 2));
    // The corner as well as the centre, so the clear covers the whole screen.
    EXPECT_TRUE(Near(ScreenPixel(0, 0), 15, 10, 31, 2));
}

} // namespace
} // namespace kvx::test
