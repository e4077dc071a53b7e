// The off-screen context and what a camera does with it: clearing, viewport
// rectangles, depth order, custom projections, culling masks and the frustum.
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.h"
#include "render_test_support.h"

namespace kvx::test {
namespace {

// Mean x of the pixels that are mostly red, or -1 when there are none.
double RedCentroidX(const std::vector<uint8_t>& img, int w, int h) {
    // A double keeps the sum and the final division fractional, so the mean can fall between two
    // pixel columns.
    double sum = 0;
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba p = PixelAt(img, w, x, y);
            // Green and blue must be low as well, so a white or yellow pixel does not count as
            // red.
            if (p.r > 200 && p.g < 60 && p.b < 60) {
                sum += x;
                ++n;
            }
        }
    // Without a red pixel the division would be by zero; -1 cannot be mistaken for a mean, since
    // columns start at 0.
    return n ? sum / n : -1.0;
}

TEST(OffscreenContext, runs_headless_on_an_egl_display_and_reads_back_its_screen) {
    std::string error;
    RenderContext* ctx = SharedContext(&error);
    ASSERT_NE(ctx, nullptr) << "no off-screen GL context: " << error;
    EXPECT_TRUE(ctx->IsOffscreen());
    EXPECT_FALSE(ctx->RendererName().empty());
    std::vector<uint8_t> px;
    ASSERT_TRUE(ctx->ReadScreenPixels(&px));
    // Four bytes per pixel, so a 160 by 120 screen gives 76800 bytes.
    EXPECT_EQ(px.size(), size_t(ctx->Width()) * size_t(ctx->Height()) * 4);
}

TEST(OffscreenContext, refuses_a_size_that_is_not_positive) {
    std::string error;
    // One bad dimension is enough for a refusal: the height of 10 is valid here.
    EXPECT_EQ(CreateOffscreenContext(0, 10, &error), nullptr);
    EXPECT_NE(error.find("positive"), std::string::npos);
    std::string e2;
    // Ends with the run's shared context current, whatever the refused creation did to that state.
    SharedContext(&e2)->MakeCurrent();
}

TEST(WindowContext, needs_a_window) {
    std::string error;
    EXPECT_EQ(CreateWindowContext(nullptr, {}, &error), nullptr);
    EXPECT_EQ(error, "no window");
}

TEST_F(RenderTest, a_solid_colour_camera_clears_the_whole_screen_to_its_background) {
    MakeCamera({0, 0, 0}, Color(0.2f, 0.4f, 0.6f));
    Frame();
    auto img = Screen();
    // Two opposite corners and the centre are sampled. The expected bytes are the background times
    // 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153, with Near allowing 3 either way.
    for (auto [x, y] : {std::pair{0, 0}, {kWidth - 1, kHeight - 1}, {kWidth / 2, kHeight / 2}})
        EXPECT_TRUE(Near(PixelAt(img, kWidth, x, y), 51, 102, 153)) << x << "," << y;
}

TEST_F(RenderTest, a_viewport_rect_limits_clearing_and_drawing_to_its_part_of_the_screen) {
    Camera* full = MakeCamera({0, 0, 0}, Color(0, 0, 1));
    full->depth = 0;
    Camera* right = MakeCamera({0, 0, 0}, Color(0, 1, 0));
    // The higher depth makes this camera draw second, so its green clear replaces whatever the
    // full view left in the right half.
    right->depth = 1;
    right->viewportRect = {0.5f, 0.0f, 0.5f, 1.0f};
    MakeRenderer(Mesh::Box(), Solid(Color(1, 0, 0)), {0, 0, 5});
    right->cullingMask = 0;   // the box only in the full view
    Frame();
    auto img = Screen();
    EXPECT_TRUE(Near(PixelAt(img, kWidth, 5, 5), 0, 0, 255));
    EXPECT_TRUE(Near(PixelAt(img, kWidth, kWidth - 5, 5), 0, 255, 0));
    // In pixels, x and width are each half of 160, and the height is the full 120.
    EXPECT_EQ(right->PixelRect(), glm::ivec4(80, 0, 80, 120));
    // The left half still shows the box's left part, cut at the middle.
    EXPECT_TRUE(Near(PixelAt(img, kWidth, kWidth / 2 - 3, kHeight / 2), 255, 0, 0));
    // Column 83 lies inside the box as the full camera drew it, yet shows green because the second
    // camera cleared it and draws no object.
    EXPECT_TRUE(Near(PixelAt(img, kWidth, kWidth / 2 + 3, kHeight / 2), 0, 255, 0));
}

TEST_F(RenderTest, cameras_draw_in_increasing_depth_whatever_order_they_were_made_in) {
    Camera* late = MakeCamera({0, 0, 0}, Color(1, 0, 0));
    // The camera made first gets the higher depth, so drawing in creation order would leave green
    // on the screen and fail.
    late->depth = 5;
    Camera* early = MakeCamera({0, 0, 0}, Color(0, 1, 0));
    early->depth = -1;
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(10, 10), 255, 0, 0));   // the depth-5 camera cleared last
    // Now -2 is below the other camera's -1, so the order flips and green is cleared last.
    late->depth = -2;
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(10, 10), 0, 255, 0));
}

TEST_F(RenderTest, a_custom_projection_replaces_the_computed_one_until_reset) {
    Camera* cam = MakeCamera();
    MakeRenderer(Mesh::Box(), Solid(Color(1, 0, 0)), {0, 0, 5});
    Frame();
    const double centred = RedCentroidX(Screen(), kWidth, kHeight);
    // Column indices run from 0 to 159, so an image symmetric about the middle has its mean at
    // 79.5, not 80.
    EXPECT_NEAR(centred, kWidth / 2.0 - 0.5, 1.0);

    // An off-axis projection: the same frustum shifted by half the view to the right.
    glm::mat4 shifted = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0, 0)) * cam->ProjectionMatrix();
    // Multiplying on the left adds 0.5 times w to clip x, which after the divide by w moves
    // everything by 0.5 whatever its distance.
    cam->SetProjectionMatrix(shifted);
    EXPECT_TRUE(cam->HasCustomProjection());
    Frame();
    // The normalised range of 2 units spans 160 pixels, so a shift of 0.5 is 40 pixels, a quarter
    // of the width.
    EXPECT_NEAR(RedCentroidX(Screen(), kWidth, kHeight), centred + kWidth / 4.0, 1.5);

    cam->ResetProjectionMatrix();
    Frame();
    EXPECT_NEAR(RedCentroidX(Screen(), kWidth, kHeight), centred, 1.0);
}

TEST_F(RenderTest, world_to_screen_and_back_agree_with_what_is_drawn) {
    Camera* cam = MakeCamera({0, 1, -2});
    // The point shares the camera's x and y and lies 10 units ahead of it (8 minus -2), so it
    // lands at (80, 60) with z holding the distance.
    glm::vec3 p = cam->WorldToScreenPoint({0, 1, 8});
    EXPECT_NEAR(p.x, kWidth / 2.0f, 0.01f);
    EXPECT_NEAR(p.y, kHeight / 2.0f, 0.01f);
    EXPECT_NEAR(p.z, 10.0f, 1e-3f);
    glm::vec3 q = cam->WorldToScreenPoint({2, 0, 10});
    Ray ray = cam->ScreenPointToRay({q.x, q.y});
    glm::vec3 dir = glm::normalize(glm::vec3(2, 0, 10) - glm::vec3(0, 1, -2));
    // The dot product is 1 only when two unit vectors agree, so this checks that the ray through
    // the projected pixel heads back to the original point.
    EXPECT_NEAR(glm::dot(ray.direction, dir), 1.0f, 1e-4f);
}

TEST_F(RenderTest, an_orthographic_camera_shows_orthographic_size_units_above_and_below_the_centre) {
    Camera* cam = MakeCamera();
    cam->orthographic = true;
    cam->orthographicSize = 2.0f;
    // A box 2 units tall fills half the view height at any distance.
    MakeRenderer(Mesh::Box({2, 2, 2}), Solid(Color(1, 0, 0)), {0, 0, 50});
    Frame();
    auto img = Screen();
    int rows = 0;
    // Each comparison adds 0 or 1, counting the red rows of the middle column.
    for (int y = 0; y < kHeight; ++y) rows += PixelAt(img, kWidth, kWidth / 2, y).r > 200;
    // Size 2 makes the view 4 units high, or 30 pixels per unit, so the 2-unit box covers 60 rows;
    // one row of slack allows for edge rounding.
    EXPECT_NEAR(rows, kHeight / 2, 1);
}

TEST_F(RenderTest, the_culling_mask_skips_objects_on_other_layers) {
    Camera* cam = MakeCamera();
    MeshRenderer* r = MakeRenderer(Mesh::Box(), Solid(Color(1, 0, 0)), {0, 0, 5});
    r->Owner()->SetLayer(3);
    // Every bit but the third is set, so only layer 3 is hidden from this camera.
    cam->cullingMask = ~(1 << 3);
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 0, 0, 0));
    // Zero draw calls shows the object was skipped, not merely drawn out of sight.
    EXPECT_EQ(renderer->Stats().drawCalls, 0);
    cam->cullingMask = 1 << 3;
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 255, 0, 0));
    EXPECT_EQ(renderer->Stats().drawCalls, 1);
}

TEST_F(RenderTest, renderers_outside_the_frustum_are_culled_by_their_bounds) {
    MakeCamera();
    auto box = Mesh::Box();
    auto red = Solid(Color(1, 0, 0));
    MakeRenderer(box, red, {0, 0, 5});       // in view
    MakeRenderer(box, red, {0, 0, -5});      // behind
    MakeRenderer(box, red, {40, 0, 5});      // far right
    MakeRenderer(box, red, {0, 0, 500});     // beyond the far plane
    MeshRenderer* edge = MakeRenderer(box, red, {4.6f, 0, 5});   // only its left edge is in view
    (void)edge;
    Frame();
    // The centred box and the edge box count as visible. Testing centres instead of bounds would
    // drop the edge box and give 1 and 4.
    EXPECT_EQ(renderer->Stats().visibleRenderers, 2);
    EXPECT_EQ(renderer->Stats().culledRenderers, 3);
    // The two visible boxes share a mesh and a material but still take one draw call each.
    EXPECT_EQ(renderer->Stats().drawCalls, 2);
}

TEST_F(RenderTest, disabled_renderers_and_cameras_draw_nothing) {
    Camera* cam = MakeCamera({0, 0, 0}, Color(0, 0, 1));
    MeshRenderer* r = MakeRenderer(Mesh::Box(), Solid(Color(1, 0, 0)), {0, 0, 5});
    r->SetEnabled(false);
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 0, 0, 255));
    r->SetEnabled(true);
    // The component is enabled again here, so only its inactive owner can keep the box off the
    // screen.
    r->Owner()->SetActive(false);
    Frame();
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2, kHeight / 2), 0, 0, 255));
    r->Owner()->SetActive(true);
    cam->SetEnabled(false);
    Frame();
    // With no camera enabled nothing clears the screen, so the camera count is checked instead of
    // a pixel.
    EXPECT_EQ(renderer->Stats().cameras, 0);
}

} // namespace
} // namespace kvx::test
