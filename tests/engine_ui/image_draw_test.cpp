// Filled image geometry, and what canvases hand to their draw target: order,
// colours, sprites, masks, and which elements are left out.
#include <algorithm>
#include <memory>

#include "engine/ui/layout_group.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/sprite.h"
#include <ostream>

#include "engine_ui/ui_test_support.h"

namespace kvx::test {
namespace {

// Tests run at two levels. The fill tests call BuildFillGeometry directly and check the polygon it
// leaves in a FillGeometry, first through a table of cases and then for the zero and growth
// behaviour. The canvas tests build a small element tree, let UiSystem draw the overlays into a
// RecordingTarget, and read back the recorded primitives. Expected canvas numbers rest on an 800 x
// 600 target, where a centred element sits around pixel (400, 300) and y runs down.
struct FillCase {
    const char* what;
    Rect rect;
    FillMethod method;
    int origin;
    bool clockwise;
    float amount;
    float expectedAreaFraction;
    Rect mustLieIn;   // every point of the polygon, rect space
};
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.what; }

class FillGeometryTable : public ::testing::TestWithParam<FillCase> {};

// Area alone can't tell a fill from the left from one from the right, since both cover 0.3 of the
// square, so every point must also lie in the region named by the case. The area is divided by the
// rect's own area, which lets the square and the wide rect share one tolerance.
TEST_P(FillGeometryTable, CoversTheExpectedPartOfTheRect) {
    const FillCase& c = GetParam();
    FillGeometry g;
    BuildFillGeometry(c.rect, {0, 0}, {1, 1}, c.method, c.origin, c.clockwise, c.amount, &g);
    const float area = c.rect.width * c.rect.height;
    EXPECT_NEAR(FillGeometryArea(g) / area, c.expectedAreaFraction, 1e-4f) << c.what;
    for (int i = 0; i < g.count; ++i) {
        const glm::vec2 p = g.points[i];
        EXPECT_GE(p.x, c.mustLieIn.x - 1e-3f) << c.what << " point " << i;
        EXPECT_LE(p.x, c.mustLieIn.x + c.mustLieIn.width + 1e-3f) << c.what << " point " << i;
        EXPECT_GE(p.y, c.mustLieIn.y - 1e-3f) << c.what << " point " << i;
        EXPECT_LE(p.y, c.mustLieIn.y + c.mustLieIn.height + 1e-3f) << c.what << " point " << i;
        // Texture coordinates follow the position inside the rect.
        EXPECT_NEAR(g.uvs[i].x, (p.x - c.rect.x) / c.rect.width, 1e-4f) << c.what;
        // BuildFillGeometry was given texture corners (0, 0) and (1, 1), so a correct coordinate
        // equals the point's fraction of the rect: x 30 in a 100 wide rect must give 0.3.
        EXPECT_NEAR(g.uvs[i].y, (p.y - c.rect.y) / c.rect.height, 1e-4f) << c.what;
    }
}

constexpr Rect kSquare{0, 0, 100, 100};
// Twice as wide as high, so an angle from the centre no longer matches a share of the area by
// itself. A quarter must still cover exactly one quadrant, 100 x 50 of the 200 x 100.
constexpr Rect kWide{0, 0, 200, 100};

INSTANTIATE_TEST_SUITE_P(
    Table, FillGeometryTable,
    ::testing::Values(
        FillCase{"horizontal from the left", kSquare, FillMethod::Horizontal, 0, true, 0.3f, 0.3f, {0, 0, 30, 100}},
        FillCase{"horizontal from the right", kSquare, FillMethod::Horizontal, 1, true, 0.3f, 0.3f, {70, 0, 30, 100}},
        FillCase{"vertical from the bottom", kSquare, FillMethod::Vertical, 0, true, 0.5f, 0.5f, {0, 0, 100, 50}},
        FillCase{"vertical from the top", kSquare, FillMethod::Vertical, 1, true, 0.25f, 0.25f, {0, 75, 100, 25}},
        FillCase{"radial: a quarter from the top, clockwise", kSquare, FillMethod::Radial360, 2, true, 0.25f, 0.25f, {50, 50, 50, 50}},
        FillCase{"radial: an eighth from the top, clockwise", kSquare, FillMethod::Radial360, 2, true, 0.125f, 0.125f, {50, 50, 50, 50}},
        FillCase{"radial: half from the bottom, clockwise", kSquare, FillMethod::Radial360, 0, true, 0.5f, 0.5f, {0, 0, 50, 100}},
        FillCase{"radial: half from the bottom, anticlockwise", kSquare, FillMethod::Radial360, 0, false, 0.5f, 0.5f, {50, 0, 50, 100}},
        FillCase{"radial: three quarters from the right", kSquare, FillMethod::Radial360, 1, true, 0.75f, 0.75f, {0, 0, 100, 100}},
        FillCase{"radial: full", kSquare, FillMethod::Radial360, 3, false, 1.0f, 1.0f, {0, 0, 100, 100}},
        FillCase{"radial on a wide rect: a quarter is a quadrant", kWide, FillMethod::Radial360, 2, true, 0.25f, 0.25f, {100, 50, 100, 50}},
        FillCase{"amount above one is full", kSquare, FillMethod::Horizontal, 0, true, 1.5f, 1.0f, {0, 0, 100, 100}}));

// Zero and negative amounts must both give an empty polygon. The same g is used for both calls, so
// a call also has to leave a count of zero in a struct that was used before.
TEST(FillGeometry, NothingIsDrawnAtZero) {
    FillGeometry g;
    BuildFillGeometry(kSquare, {0, 0}, {1, 1}, FillMethod::Radial360, 0, true, 0.0f, &g);
    EXPECT_EQ(g.count, 0);
    BuildFillGeometry(kSquare, {0, 0}, {1, 1}, FillMethod::Horizontal, 0, true, -1.0f, &g);
    EXPECT_EQ(g.count, 0);
}

// The origin cycles through all four sides and the direction flips on every step, while the amount
// climbs by 1/40. The area must still rise each time, so it may depend on the amount but not on
// where the sweep starts or which way it turns.
TEST(FillGeometry, RadialAreaGrowsWithTheAmount) {
    float last = 0.0f;
    for (int i = 1; i <= 40; ++i) {
        FillGeometry g;
        BuildFillGeometry(kWide, {0, 0}, {1, 1}, FillMethod::Radial360, i % 4, i % 2 == 0, i / 40.0f, &g);
        const float a = FillGeometryArea(g);
        EXPECT_GT(a, last) << "amount " << i / 40.0f;
        last = a;
    }
    // The last step is 40/40, a full fill, so the area must reach 200 x 100 = 20000.
    EXPECT_NEAR(last, kWide.width * kWide.height, 1e-2f);
}

class CanvasDraw : public UiTest {
protected:
    // Each call draws into a fresh target, so a test can change an element and draw again without
    // counting primitives from the earlier pass.
    RecordingTarget Draw() {
        RecordingTarget t;
        UiSystem::Get().DrawOverlays(t, {800, 600});
        return t;
    }
};

// Five images are made but only three may be recorded. Their distinct colours are what identifies
// each primitive in the list.
TEST_F(CanvasDraw, DrawsInHierarchyOrderAndLeavesOutWhatIsHidden) {
    Canvas* canvas = MakeCanvas("Canvas");
    Image* back = MakeImage(canvas->Owner(), "Back", {0, 0}, {200, 200});
    back->color = {1, 0, 0, 1};
    Image* child = MakeImage(back->Owner(), "Child", {0, 0}, {50, 50});
    child->color = {0, 1, 0, 1};
    Image* front = MakeImage(canvas->Owner(), "Front", {0, 0}, {100, 100});
    front->color = {0, 0, 1, 1};
    Image* hidden = MakeImage(canvas->Owner(), "Hidden", {0, 0}, {10, 10});
    // Two separate ways to hide are covered: here the whole object is inactive, while Off below
    // keeps its object active and disables only the Image component.
    hidden->Owner()->SetActive(false);
    Image* off = MakeImage(canvas->Owner(), "Off", {0, 0}, {10, 10});
    off->SetEnabled(false);

    RecordingTarget t = Draw();
    ASSERT_EQ(t.prims.size(), 3u);
    EXPECT_EQ(t.prims[0].color, (Color{1, 0, 0, 1}));   // parent first,
    EXPECT_EQ(t.prims[1].color, (Color{0, 1, 0, 1}));   // then its children,
    EXPECT_EQ(t.prims[2].color, (Color{0, 0, 1, 1}));   // then the next sibling
    // The back quad in screen pixels: top-left first, y down.
    EXPECT_EQ(t.prims[0].p[0], glm::vec2(300, 200));
    // Back is 200 x 200 around the screen centre (400, 300), so it spans 300 to 500 across and 200
    // to 400 down. Index 2 is the corner opposite index 0.
    EXPECT_EQ(t.prims[0].p[2], glm::vec2(500, 400));
}

// Top is created first but has order 10, and Bottom has order -1, so drawing in creation order
// would fail. Gone would fall between them at 5 if it were drawn.
TEST_F(CanvasDraw, CanvasesDrawBySortingOrderAndDisabledOnesNotAtAll) {
    Canvas* top = MakeCanvas("Top", 10);
    MakeImage(top->Owner(), "A", {0, 0}, {10, 10})->color = {1, 0, 0, 1};
    Canvas* bottom = MakeCanvas("Bottom", -1);
    MakeImage(bottom->Owner(), "B", {0, 0}, {10, 10})->color = {0, 1, 0, 1};
    Canvas* gone = MakeCanvas("Gone", 5);
    MakeImage(gone->Owner(), "C", {0, 0}, {10, 10});
    gone->SetEnabled(false);

    RecordingTarget t = Draw();
    ASSERT_EQ(t.prims.size(), 2u);
    EXPECT_EQ(t.prims[0].color, (Color{0, 1, 0, 1}));
    EXPECT_EQ(t.prims[1].color, (Color{1, 0, 0, 1}));

    // A disabled canvas inside another hides its subtree only.
    SceneObject* inner = MakeElement(top->Owner(), "Inner", {0, 0}, {10, 10});
    // The nested canvas starts disabled, so image D adds nothing and the count stays at 2.
    // Enabling it again must bring back D alone.
    inner->AddComponent<Canvas>()->SetEnabled(false);
    MakeImage(inner, "D", {0, 0}, {10, 10});
    EXPECT_EQ(Draw().prims.size(), 2u);
    inner->GetComponent<Canvas>()->SetEnabled(true);
    EXPECT_EQ(Draw().prims.size(), 3u);
}

TEST_F(CanvasDraw, TintMultipliesTheColourAndSpritesGiveTextureAndUvs) {
    Canvas* canvas = MakeCanvas("Canvas");
    Image* img = MakeImage(canvas->Owner(), "Img", {0, 0}, {100, 50});
    img->color = {0.5f, 1.0f, 1.0f, 1.0f};
    // The tint is kept apart from color and multiplied in per channel when drawing: 0.5 x 1, 1 x
    // 0.5, 1 x 1 and 1 x 0.5 give the colour expected below.
    img->SetTint({1.0f, 0.5f, 1.0f, 0.5f});
    auto sprite = std::make_shared<Sprite>();
    sprite->name = "diamond";
    sprite->uvMin = {0.25f, 0.5f};
    sprite->uvMax = {0.5f, 1.0f};
    sprite->size = {32, 64};
    SpriteAtlas::Get().Add(sprite);
    // The image refers to its sprite by name, which is looked up in the atlas, so the name must
    // match the one the sprite was added under.
    img->sprite = "diamond";

    RecordingTarget t = Draw();
    ASSERT_EQ(t.prims.size(), 1u);
    EXPECT_EQ(t.prims[0].color, (Color{0.5f, 0.5f, 1.0f, 0.5f}));
    EXPECT_EQ(t.prims[0].uv[0], glm::vec2(0.25f, 1.0f));   // top-left corner: uvMin.x, uvMax.y
    EXPECT_EQ(t.prims[0].uv[2], glm::vec2(0.5f, 0.5f));    // bottom-right
    // The preferred size comes from the sprite, 32 x 64, and not from the element's own 100 x 50
    // rect.
    EXPECT_EQ(img->PreferredSize(), glm::vec2(32, 64));

    // An override sprite wins while set.
    auto flag = std::make_shared<Sprite>();
    flag->uvMin = {0, 0};
    flag->uvMax = {0.1f, 0.1f};
    // The override is passed as a pointer and was never added to the atlas, so it works without a
    // name. Its bottom-right corner uses uvMax.x and uvMin.y, hence (0.1, 0).
    img->SetOverrideSprite(flag);
    EXPECT_EQ(Draw().prims[0].uv[2], glm::vec2(0.1f, 0.0f));
    img->SetOverrideSprite(nullptr);
    EXPECT_EQ(Draw().prims[0].uv[2], glm::vec2(0.5f, 0.5f));

    // A sprite the atlas learns later is picked up.
    img->sprite = "crown";
    // Asking before the sprite exists gives null. That failed lookup must not stick, or the crown
    // added to the atlas below would go unseen.
    EXPECT_EQ(img->ActiveSprite(), nullptr);
    auto crown = std::make_shared<Sprite>(*sprite);
    crown->name = "crown";
    crown->size = {8, 8};
    SpriteAtlas::Get().Add(crown);
    EXPECT_EQ(img->PreferredSize(), glm::vec2(8, 8));
}

TEST_F(CanvasDraw, FilledImagesDrawOnlyTheirFill) {
    Canvas* canvas = MakeCanvas("Canvas");
    Image* img = MakeImage(canvas->Owner(), "Img", {0, 0}, {100, 100});
    img->type = ImageType::Filled;
    img->fillMethod = FillMethod::Horizontal;
    // The 100 wide image spans x 350 to 450, so a quarter fill must end at 350 + 25 = 375.
    img->fillAmount = 0.25f;
    RecordingTarget t = Draw();
    ASSERT_EQ(t.prims.size(), 1u);
    EXPECT_EQ(t.prims[0].p[0], glm::vec2(350, 250));   // left edge
    EXPECT_EQ(t.prims[0].p[1], glm::vec2(375, 250));   // a quarter across

    img->fillMethod = FillMethod::Radial360;
    img->fillOrigin = 2;
    img->fillAmount = 0.25f;
    t = Draw();
    // Centre, top middle, the top-right corner, right middle: two triangles, all in the top-right quadrant.
    ASSERT_EQ(t.prims.size(), 2u);
    // Each primitive here is a triangle, so three points are checked. Top-right of the centre
    // (400, 300) means x of at least 400 and y of at most 300, as pixels run down.
    for (const auto& p : t.prims)
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(p.p[i].x, 400.0f - 1e-3f);
            EXPECT_LE(p.p[i].y, 300.0f + 1e-3f);
        }
    img->fillAmount = 0.0f;
    // The image is still active and enabled, but an empty fill must not hand over even a
    // degenerate primitive.
    EXPECT_TRUE(Draw().prims.empty());
}

TEST_F(CanvasDraw, RectMasksClipTheirSubtreeToTheirBounds) {
    Canvas* canvas = MakeCanvas("Canvas");
    SceneObject* mask = MakeElement(canvas->Owner(), "Mask", {0, 0}, {100, 100});
    // The mask object has no Image, so it adds no primitive of its own and the expected count is
    // the two images.
    mask->AddComponent<RectMask2D>();
    MakeImage(mask, "Inside", {0, 0}, {300, 300});
    MakeImage(canvas->Owner(), "Outside", {0, 0}, {300, 300});
    RecordingTarget t = Draw();
    ASSERT_EQ(t.prims.size(), 2u);
    ASSERT_TRUE(t.prims[0].clipped);
    // The 100 x 100 mask is centred at (400, 300), so its clip rect starts at (350, 250) in
    // pixels. The 300 x 300 image inside it reaches past that on every side.
    EXPECT_FLOAT_EQ(t.prims[0].clip.x, 350.0f);
    EXPECT_FLOAT_EQ(t.prims[0].clip.y, 250.0f);
    EXPECT_FLOAT_EQ(t.prims[0].clip.width, 100.0f);
    // Outside is drawn after the masked subtree, so this also shows that the clip is dropped once
    // that subtree is done.
    EXPECT_FALSE(t.prims[1].clipped);
}

} // namespace
} // namespace kvx::test
