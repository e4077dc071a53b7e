// Rect transform placement math and canvas scaling to a reference resolution.
#include <cmath>

#include <ostream>

#include "engine_ui/ui_test_support.h"

namespace kvx::test {
namespace {

// Rect placement is checked by building a canvas with nested elements, running a layout pass and
// comparing the resulting corners with numbers worked out by hand. Canvas corners are in canvas
// units with the origin at the centre and y up, while world corners are screen pixels with y down.
// The table fixes the parent and varies anchors, pivot, size, scale and rotation. The remaining
// tests cover how a canvas turns the screen size into a scale, and how that scale affects its size
// in units. Corners and canvas sizes are read only after a pass has run.
struct PlaceCase {
    const char* what;
    glm::vec2 anchorMin, anchorMax, pivot, position, size;
    glm::vec3 scaleAndSpin{1.0f, 1.0f, 0.0f};   // x/y scale, z rotation degrees
    glm::vec2 bottomLeft, topRight;              // expected canvas corners
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }

class RectPlacement : public UiTest, public ::testing::WithParamInterface<PlaceCase> {};

// The parent spans -100 to 100 and -50 to 50. The size is added to the span between the anchors:
// stretched over 200 with a size of -20 gives 180, so -90 to 90. The position moves the pivot from
// the anchor: from the bottom-left anchor, (10, 5) puts the corner at (-90, -45).
TEST_P(RectPlacement, CornersFollowAnchorsPivotAndSize) {
    const PlaceCase& c = GetParam();
    Canvas* canvas = MakeCanvas("Canvas");
    // The parent: 200 x 100 around the canvas centre.
    SceneObject* parent = MakeElement(canvas->Owner(), "Parent", {0, 0}, {200, 100});
    SceneObject* o = MakeElement(parent, "Child", c.position, c.size);
    auto* rt = o->GetComponent<RectTransform>();
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    // Scale acts about the pivot, so a 10 x 10 rect with its pivot at the bottom left keeps that
    // corner at (0, 0) and reaches (20, 20) when doubled.
    o->GetTransform()->SetLocalScale({c.scaleAndSpin.x, c.scaleAndSpin.y, 1.0f});
    // Corners keep their identity when turned. After a half turn the top-right corner lies at
    // (-10, -20), below and left of the bottom-left one, so the corners are not a sorted bounding
    // box.
    o->GetTransform()->SetLocalEulerAngles({0.0f, 0.0f, c.scaleAndSpin.z});
    UiSystem::Get().UpdateLayout();

    glm::vec2 corners[4];
    rt->GetCanvasCorners(corners);
    EXPECT_NEAR(corners[kCornerBottomLeft].x, c.bottomLeft.x, 1e-3f) << c.what;
    EXPECT_NEAR(corners[kCornerBottomLeft].y, c.bottomLeft.y, 1e-3f) << c.what;
    EXPECT_NEAR(corners[kCornerTopRight].x, c.topRight.x, 1e-3f) << c.what;
    EXPECT_NEAR(corners[kCornerTopRight].y, c.topRight.y, 1e-3f) << c.what;

    // Screen corners are the same points in pixels, y down; Recalculate agrees with the pass.
    glm::vec2 screen[4];
    rt->GetWorldCorners(screen);
    EXPECT_NEAR(screen[kCornerTopRight].x, Screen(c.topRight).x, 1e-3f) << c.what;
    EXPECT_NEAR(screen[kCornerTopRight].y, Screen(c.topRight).y, 1e-3f) << c.what;
    const Rect before = rt->GetRect();
    // Recalculating an element that is already placed must give the same result, without applying
    // the offset or stretch a second time.
    rt->Recalculate();
    EXPECT_FLOAT_EQ(rt->GetRect().width, before.width) << c.what;
    glm::vec2 again[4];
    rt->GetCanvasCorners(again);
    EXPECT_NEAR(again[kCornerBottomLeft].x, c.bottomLeft.x, 1e-3f) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RectPlacement,
    ::testing::Values(
        PlaceCase{"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 20}, {1, 1, 0}, {-20, -10}, {20, 10}},
        PlaceCase{"bottom-left anchor and pivot", {0, 0}, {0, 0}, {0, 0}, {10, 5}, {40, 20}, {1, 1, 0}, {-90, -45}, {-50, -25}},
        PlaceCase{"stretched with an inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {1, 1, 0}, {-90, -45}, {90, 45}},
        PlaceCase{"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-5, -5}, {30, 30}, {1, 1, 0}, {65, 15}, {95, 45}},
        PlaceCase{"top edge stretched", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 20}, {1, 1, 0}, {-100, 30}, {100, 50}},
        PlaceCase{"stretched, off-centre pivot and offset", {0, 0}, {1, 1}, {0, 0}, {10, 0}, {0, 0}, {1, 1, 0}, {-90, -50}, {110, 50}},
        PlaceCase{"scaled around its pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {10, 10}, {2, 2, 0}, {0, 0}, {20, 20}},
        PlaceCase{"turned a half turn about its pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {10, 20}, {1, 1, 180}, {0, 0}, {-10, -20}}));

// The panel spans x 0 to 200 and y -50 to 50. The leaf is anchored to the bottom left of the plain
// group between them, and lands at the panel's corner only if that group passes the panel's rect
// through unchanged. The further 5 units are half the leaf's size of 10.
TEST_F(UiTest, ObjectsWithoutARectTransformFillTheirParent) {
    Canvas* canvas = MakeCanvas("Canvas");
    SceneObject* panel = MakeElement(canvas->Owner(), "Panel", {100, 0}, {200, 100});
    SceneObject* group = panel->CreateChild("Group");   // no RectTransform
    SceneObject* leaf = MakeElement(group, "Leaf", {0, 0}, {10, 10});
    leaf->GetComponent<RectTransform>()->anchorMin = {0, 0};
    leaf->GetComponent<RectTransform>()->anchorMax = {0, 0};
    UiSystem::Get().UpdateLayout();
    glm::vec2 c[4];
    leaf->GetComponent<RectTransform>()->GetCanvasCorners(c);
    EXPECT_NEAR(c[kCornerBottomLeft].x, 0.0f - 5.0f, 1e-3f);   // the panel's left edge is at x 0
    EXPECT_NEAR(c[kCornerBottomLeft].y, -50.0f - 5.0f, 1e-3f);
}

// A match of 0 takes the width ratio alone and 1 takes the height ratio alone; values between
// blend the two.
struct ScaleCase {
    glm::vec2 screen, reference;
    float match, expected;
};

// For 1600 x 600 against 800 x 600 the ratios are 2 and 1. Blending their logarithms half and half
// gives the square root of 2, about 1.414, where a plain average would give 1.5. A zero screen has
// no usable logarithm, so it must yield 1 instead.
TEST(CanvasScale, ScaleForScreenBlendsWidthAndHeightLogarithmically) {
    const ScaleCase cases[] = {
        {{1600, 1200}, {800, 600}, 0.0f, 2.0f},
        {{1600, 600}, {800, 600}, 0.0f, 2.0f},        // match width
        {{1600, 600}, {800, 600}, 1.0f, 1.0f},        // match height
        {{1600, 600}, {800, 600}, 0.5f, std::sqrt(2.0f)},
        {{400, 300}, {800, 600}, 0.5f, 0.5f},
        {{1080, 1920}, {1080, 1920}, 0.3f, 1.0f},
        {{0, 0}, {800, 600}, 0.5f, 1.0f},             // no screen yet: 1
    };
    for (const ScaleCase& c : cases)
        EXPECT_NEAR(Canvas::ScaleForScreen(c.screen, c.reference, c.match), c.expected, 1e-5f)
            << c.screen.x << "x" << c.screen.y << " match " << c.match;
}

TEST_F(UiTest, CanvasScalesToItsReferenceResolutionAndShowsTheScaleOnItsTransform) {
    input->SetScreenSize(1600, 1200);
    Canvas* canvas = MakeCanvas("Canvas");
    canvas->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    canvas->referenceResolution = {800, 600};
    SceneObject* corner = MakeElement(canvas->Owner(), "Corner", {0, 0}, {100, 100});
    auto* rt = corner->GetComponent<RectTransform>();
    // Anchors and pivot all sit at the top right, so the element's corner must land exactly on the
    // screen corner, pixel (1600, 0).
    rt->anchorMin = rt->anchorMax = rt->pivot = {1, 1};
    Frame();
    UiSystem::Get().UpdateLayout();

    EXPECT_FLOAT_EQ(canvas->GetTransform()->LocalScale().x, 2.0f);   // what code reads as the canvas scale
    EXPECT_FLOAT_EQ(canvas->Size().x, 800.0f);
    EXPECT_FLOAT_EQ(canvas->Size().y, 600.0f);
    glm::vec2 s[4];
    rt->GetWorldCorners(s);
    EXPECT_NEAR(s[kCornerTopRight].x, 1600.0f, 1e-3f);
    EXPECT_NEAR(s[kCornerTopRight].y, 0.0f, 1e-3f);
    EXPECT_NEAR(s[kCornerBottomLeft].x, 1400.0f, 1e-3f);   // 100 units are 200 pixels
    EXPECT_NEAR(s[kCornerBottomLeft].y, 200.0f, 1e-3f);

    // A screen of another shape gives another scale on the next pass.
    input->SetScreenSize(800, 1200);
    // Matching the height gives 1200 / 600 = 2, and the width is then 800 / 2 = 400 units.
    // Matching the width would have given a scale of 1.
    canvas->matchWidthOrHeight = 1.0f;
    UiSystem::Get().UpdateLayout();
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 2.0f);
    EXPECT_FLOAT_EQ(canvas->Size().x, 400.0f);
}

// Here the scale is the designer's field and not derived from the screen. Half scale makes the
// canvas larger in its own units: 800 pixels / 0.5 = 1600.
TEST_F(UiTest, ConstantPixelSizeCanvasUsesItsScaleFactor) {
    Canvas* canvas = MakeCanvas("Canvas");
    canvas->scaleFactor = 0.5f;
    UiSystem::Get().UpdateLayout();
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 0.5f);
    EXPECT_FLOAT_EQ(canvas->Size().x, 1600.0f);
    EXPECT_FLOAT_EQ(canvas->GetTransform()->LocalScale().x, 0.5f);
}

} // namespace
} // namespace kvx::test
