// Grid, horizontal and vertical layout groups: where children go, and that a
// group rearranges only when something it depends on changed.
#include <vector>

#include "engine/ui/layout_group.h"
#include <ostream>

#include "engine_ui/ui_test_support.h"

namespace kvx::test {
namespace {

// A child's top-left corner relative to the group's top-left, y down, and its size.
struct Placed {
    glm::vec2 offset, size;
};

// Canvas corners have y up, so the vertical offset is group minus child, which turns it into a
// distance down from the top. Size is measured from the corners as well, so it is the size as
// placed and not a stored field. Both objects need a RectTransform, and corners are only current
// after a layout pass.
Placed PlacedIn(SceneObject* group, SceneObject* child) {
    glm::vec2 g[4], c[4];
    group->GetComponent<RectTransform>()->GetCanvasCorners(g);
    child->GetComponent<RectTransform>()->GetCanvasCorners(c);
    return {{c[kCornerTopLeft].x - g[kCornerTopLeft].x, g[kCornerTopLeft].y - c[kCornerTopLeft].y},
            {c[kCornerTopRight].x - c[kCornerTopLeft].x, c[kCornerTopLeft].y - c[kCornerBottomLeft].y}};
}

class LayoutTest : public UiTest {
protected:
    // Also creates the canvas the group sits on and stores it in the fixture, so a second call in
    // one test would replace that pointer with a new canvas.
    SceneObject* MakeGroup(glm::vec2 size) {
        canvas = MakeCanvas("Canvas");
        return MakeElement(canvas->Owner(), "Group", {0, 0}, size);
    }
    // The default 40 x 30 differs from the 100 x 50 cells used by the grid tests, so a grid that
    // failed to resize its children would be caught.
    std::vector<SceneObject*> MakeChildren(SceneObject* group, int n, glm::vec2 size = {40, 30}) {
        std::vector<SceneObject*> out;
        for (int i = 0; i < n; ++i) out.push_back(MakeElement(group, "Child" + std::to_string(i), {0, 0}, size));
        return out;
    }
    Canvas* canvas = nullptr;
};

struct GridCase {
    const char* what;
    GridConstraint constraint;
    int count;
    GridCorner corner;
    GridAxis axis;
    glm::vec2 spacing;
    // The padding case {7, 0, 3, 0} puts the first cell at (7, 3), so the first value is the left
    // side and the third is the top.
    RectOffset padding;
    TextAnchor alignment;
    std::vector<glm::vec2> expected;   // top-left offsets of 5 children
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.what; }

// WithParamInterface adds the parameter without a second test base class, which TestWithParam
// would bring in beside the one LayoutTest already has.
class GridLayout : public LayoutTest, public ::testing::WithParamInterface<GridCase> {};

// The grid is 300 x 200 with 100 x 50 cells. With spacing {10, 5} and padding 7 and 3, the second
// column starts at 7 + 100 + 10 = 117 and the third row at 3 + 2 x 55 = 113. The centred block is
// 200 x 150, leaving margins of 50 and 25. A start corner other than the upper left mirrors the
// order inside the block, not inside the group: from the upper right the first child goes to x
// 100, not 200.
TEST_P(GridLayout, PlacesCellsFromTheStartCornerAlongTheStartAxis) {
    const GridCase& c = GetParam();
    SceneObject* group = MakeGroup({300, 200});
    auto* grid = group->AddComponent<GridLayoutGroup>();
    grid->cellSize = {100, 50};
    grid->constraint = c.constraint;
    grid->constraintCount = c.count;
    grid->startCorner = c.corner;
    grid->startAxis = c.axis;
    grid->spacing = c.spacing;
    grid->padding = c.padding;
    grid->childAlignment = c.alignment;
    auto kids = MakeChildren(group, 5);
    // Positions are worked out in the layout pass, so it must run after the last field is set and
    // before any corner is read.
    UiSystem::Get().UpdateLayout();
    for (size_t i = 0; i < kids.size(); ++i) {
        const Placed p = PlacedIn(group, kids[i]);
        EXPECT_NEAR(p.offset.x, c.expected[i].x, 1e-3f) << c.what << " child " << i;
        EXPECT_NEAR(p.offset.y, c.expected[i].y, 1e-3f) << c.what << " child " << i;
        EXPECT_NEAR(p.size.x, 100.0f, 1e-3f) << c.what;
        EXPECT_NEAR(p.size.y, 50.0f, 1e-3f) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GridLayout,
    ::testing::Values(
        GridCase{"flexible: as many columns as fit", GridConstraint::Flexible, 0, GridCorner::UpperLeft, GridAxis::Horizontal,
                 {0, 0}, {}, TextAnchor::UpperLeft, {{0, 0}, {100, 0}, {200, 0}, {0, 50}, {100, 50}}},
        GridCase{"two columns", GridConstraint::FixedColumnCount, 2, GridCorner::UpperLeft, GridAxis::Horizontal,
                 {0, 0}, {}, TextAnchor::UpperLeft, {{0, 0}, {100, 0}, {0, 50}, {100, 50}, {0, 100}}},
        GridCase{"two columns from the upper right", GridConstraint::FixedColumnCount, 2, GridCorner::UpperRight,
                 GridAxis::Horizontal, {0, 0}, {}, TextAnchor::UpperLeft, {{100, 0}, {0, 0}, {100, 50}, {0, 50}, {100, 100}}},
        GridCase{"two columns from the lower left", GridConstraint::FixedColumnCount, 2, GridCorner::LowerLeft,
                 GridAxis::Horizontal, {0, 0}, {}, TextAnchor::UpperLeft, {{0, 100}, {100, 100}, {0, 50}, {100, 50}, {0, 0}}},
        GridCase{"two rows filled down first", GridConstraint::FixedRowCount, 2, GridCorner::UpperLeft, GridAxis::Vertical,
                 {0, 0}, {}, TextAnchor::UpperLeft, {{0, 0}, {0, 50}, {100, 0}, {100, 50}, {200, 0}}},
        GridCase{"spacing and padding", GridConstraint::FixedColumnCount, 2, GridCorner::UpperLeft, GridAxis::Horizontal,
                 {10, 5}, {7, 0, 3, 0}, TextAnchor::UpperLeft, {{7, 3}, {117, 3}, {7, 58}, {117, 58}, {7, 113}}},
        GridCase{"centred block", GridConstraint::FixedColumnCount, 2, GridCorner::UpperLeft, GridAxis::Horizontal,
                 {0, 0}, {}, TextAnchor::MiddleCenter, {{50, 25}, {150, 25}, {50, 75}, {150, 75}, {50, 125}}}));

// ArrangeCount is the probe here: it must rise when something the group depends on changes, and
// stay put over passes where nothing did.
TEST_F(LayoutTest, GridSkipsInactiveAndIgnoredChildrenAndRearrangesOnlyWhenTheyChange) {
    SceneObject* group = MakeGroup({300, 200});
    auto* grid = group->AddComponent<GridLayoutGroup>();
    grid->cellSize = {100, 50};
    auto kids = MakeChildren(group, 4);
    UiSystem::Get().UpdateLayout();
    const int first = grid->ArrangeCount();
    // Setting the cell size and adding four children all happened before the first pass, and
    // together they cost one arrangement.
    EXPECT_EQ(first, 1);
    UiSystem::Get().UpdateLayout();
    UiSystem::Get().UpdateLayout();
    EXPECT_EQ(grid->ArrangeCount(), first);   // nothing changed, nothing done

    kids[1]->SetActive(false);
    UiSystem::Get().UpdateLayout();
    EXPECT_EQ(grid->ArrangeCount(), first + 1);
    EXPECT_NEAR(PlacedIn(group, kids[2]).offset.x, 100.0f, 1e-3f);   // moved into the gap

    // An ignored child keeps whatever position it is given. The odd value -999 would be
    // overwritten if the group still placed this child.
    kids[3]->AddComponent<LayoutElement>()->ignoreLayout = true;
    kids[3]->GetComponent<RectTransform>()->anchoredPosition = {-999, 0};
    UiSystem::Get().UpdateLayout();
    EXPECT_NEAR(kids[3]->GetComponent<RectTransform>()->anchoredPosition.x, -999.0f, 1e-3f);

    // The field is written directly with no call to tell the group, so the pass itself has to
    // notice the new value. Child 2 is now the second one placed and moves from x 100 to x 50.
    grid->cellSize = {50, 50};   // a designer field
    UiSystem::Get().UpdateLayout();
    EXPECT_NEAR(PlacedIn(group, kids[2]).offset.x, 50.0f, 1e-3f);

    // Deactivating and reactivating the row rebuilds it.
    const int before = grid->ArrangeCount();
    group->SetActive(false);
    // Switching off and on before a single pass must lead to exactly one new arrangement, even
    // though the set of active children ends up the same as before.
    group->SetActive(true);
    UiSystem::Get().UpdateLayout();
    EXPECT_EQ(grid->ArrangeCount(), before + 1);
}

// One flag pair drives both axes: controlWidth and forceExpandWidth are also used for the height.
// That is why the controlled but not expanded rows expect a height of 0, as no preferred height is
// set on their children.
struct RowCase {
    const char* what;
    bool controlWidth, forceExpandWidth;
    TextAnchor alignment;
    RectOffset padding;
    std::vector<float> preferredWidths;   // LayoutElement preferred widths; empty: none
    std::vector<float> expectedX, expectedWidth;
    float expectedY, expectedHeight;
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.what; }

class RowLayout : public LayoutTest, public ::testing::WithParamInterface<RowCase> {};

// Three children with spacing 10 lose 20 of the 300 width. Equal shares are 280 / 3 = 93.333, so
// the second child starts at 103.333. Preferred widths 50, 60 and 70 plus spacing make 200, so
// packing right starts at 100. Kept sizes take 140, so centring starts at 80, and at (100 - 30) /
// 2 = 35 down. With padding 10 on both sides the shares are 260 / 3 = 86.667.
TEST_P(RowLayout, PlacesChildrenInARow) {
    const RowCase& c = GetParam();
    SceneObject* group = MakeGroup({300, 100});
    auto* row = group->AddComponent<HorizontalLayoutGroup>();
    row->spacing = 10;
    row->childControlWidth = c.controlWidth;
    row->childForceExpandWidth = c.forceExpandWidth;
    row->childControlHeight = c.controlWidth;
    row->childForceExpandHeight = c.forceExpandWidth;
    row->childAlignment = c.alignment;
    row->padding = c.padding;
    auto kids = MakeChildren(group, 3);
    // A case with an empty list adds no LayoutElement at all. A list may hold at most three
    // widths, one for each child made above.
    for (size_t i = 0; i < c.preferredWidths.size(); ++i)
        kids[i]->AddComponent<LayoutElement>()->preferredWidth = c.preferredWidths[i];
    UiSystem::Get().UpdateLayout();
    for (size_t i = 0; i < kids.size(); ++i) {
        const Placed p = PlacedIn(group, kids[i]);
        EXPECT_NEAR(p.offset.x, c.expectedX[i], 0.01f) << c.what << " child " << i;
        EXPECT_NEAR(p.size.x, c.expectedWidth[i], 0.01f) << c.what << " child " << i;
        EXPECT_NEAR(p.offset.y, c.expectedY, 0.01f) << c.what;
        EXPECT_NEAR(p.size.y, c.expectedHeight, 0.01f) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RowLayout,
    ::testing::Values(
        RowCase{"controlled and expanded: equal shares", true, true, TextAnchor::UpperLeft, {}, {},
                {0, 103.333f, 206.667f}, {93.333f, 93.333f, 93.333f}, 0, 100},
        RowCase{"controlled, preferred widths, packed left", true, false, TextAnchor::UpperLeft, {}, {50, 60, 70},
                {0, 60, 130}, {50, 60, 70}, 0, 0},
        RowCase{"controlled, preferred widths, packed right", true, false, TextAnchor::UpperRight, {}, {50, 60, 70},
                {100, 160, 230}, {50, 60, 70}, 0, 0},
        RowCase{"sizes kept, centred both ways", false, false, TextAnchor::MiddleCenter, {}, {},
                {80, 130, 180}, {40, 40, 40}, 35, 30},
        RowCase{"padding inside an expanded row", true, true, TextAnchor::UpperLeft, {10, 10, 5, 5}, {},
                {10, 106.667f, 203.333f}, {86.667f, 86.667f, 86.667f}, 5, 90}));

TEST_F(LayoutTest, VerticalGroupStacksChildrenFromTheTop) {
    SceneObject* group = MakeGroup({100, 300});
    auto* column = group->AddComponent<VerticalLayoutGroup>();
    column->spacing = 5;
    // With expansion off, the 170 units left over in the 300 high group stay below the last child
    // instead of being shared out.
    column->childForceExpandHeight = false;
    auto kids = MakeChildren(group, 3);
    // The preferred height of 40 differs from the children's own 30, so a second child at 40 + 5 =
    // 45 shows that the preferred height was used; the kept size would give 35.
    for (auto* k : kids) k->AddComponent<LayoutElement>()->preferredHeight = 40;
    UiSystem::Get().UpdateLayout();
    EXPECT_NEAR(PlacedIn(group, kids[0]).offset.y, 0.0f, 1e-3f);
    EXPECT_NEAR(PlacedIn(group, kids[1]).offset.y, 45.0f, 1e-3f);
    EXPECT_NEAR(PlacedIn(group, kids[2]).offset.y, 90.0f, 1e-3f);
    EXPECT_NEAR(PlacedIn(group, kids[2]).size.x, 100.0f, 1e-3f);   // width controlled and expanded
}

} // namespace
} // namespace kvx::test
