// Canvas groups: alpha over a subtree, interactability and raycast blocking,
// nested and restarted by ignoreParentGroups.
#include "engine/ui/canvas_group.h"
#include "engine_ui/ui_test_support.h"

namespace kvx::test {
namespace {

// Checks how a group on a parent element changes what lies below it, both in drawing and in input.
// The fixture builds an event system and one canvas before each test, and the tests hang their
// elements under that canvas. Alpha is read from the primitives a recording target collects, while
// the input flags are judged by which button a tap in the middle reaches.
class Groups : public UiTest {
protected:
    Groups() {
        es = MakeEventSystem();
        canvas = MakeCanvas("Canvas");
    }
    EventSystem* es = nullptr;
    Canvas* canvas = nullptr;
};

TEST_F(Groups, AlphasOfNestedGroupsMultiplyIntoEveryGraphicBelow) {
    SceneObject* outer = MakeElement(canvas->Owner(), "Outer", {0, 0}, {200, 200});
    outer->AddComponent<CanvasGroup>()->alpha = 0.5f;
    SceneObject* inner = MakeElement(outer, "Inner", {0, 0}, {100, 100});
    auto* innerGroup = inner->AddComponent<CanvasGroup>();
    innerGroup->alpha = 0.5f;
    MakeImage(outer, "A", {0, 0}, {10, 10})->color = {1, 1, 1, 0.8f};
    MakeImage(inner, "B", {0, 0}, {10, 10});
    MakeImage(canvas->Owner(), "C", {0, 0}, {10, 10});
    RecordingTarget t;
    UiSystem::Get().DrawOverlays(t, {800, 600});
    ASSERT_EQ(t.prims.size(), 3u);
    EXPECT_FLOAT_EQ(t.prims[0].color.a, 0.25f);   // B: inside both (Inner comes before A among Outer's children)
    EXPECT_FLOAT_EQ(t.prims[1].color.a, 0.4f);    // A: its own alpha times the outer group's
    EXPECT_FLOAT_EQ(t.prims[2].color.a, 1.0f);   // outside the groups

    // The inner group now starts afresh: B gets 1 * 0.5 = 0.5 instead of 0.5 * 0.5 = 0.25.
    innerGroup->ignoreParentGroups = true;
    // Without this, index 0 would still hold B from the first draw.
    t.prims.clear();
    UiSystem::Get().DrawOverlays(t, {800, 600});
    EXPECT_FLOAT_EQ(t.prims[0].color.a, 0.5f);
}

TEST_F(Groups, ANonInteractableGroupDisablesTheSelectablesBelow) {
    SceneObject* panel = MakeElement(canvas->Owner(), "Panel", {0, 0}, {200, 200});
    auto* group = panel->AddComponent<CanvasGroup>();
    Button* b = MakeButton(panel, "Ok", {0, 0}, {100, 50});
    group->interactable = false;
    Tap(Screen({0, 0}));
    EXPECT_EQ(b->ClickCount(), 0);
    EXPECT_EQ(b->CurrentState(), SelectionState::Disabled);
    std::string reason;
    EXPECT_FALSE(es->ClickPath("Canvas/Panel/Ok", &reason));
    group->interactable = true;
    Tap(Screen({0, 0}));
    EXPECT_EQ(b->ClickCount(), 1);
}

// Above is the topmost button at the tapped point, so it would take the tap if its group blocked
// raycasts. The flag sits on Panel, yet it has to reach the button beneath it.
TEST_F(Groups, AGroupThatDoesNotBlockRaycastsLetsPointersThrough) {
    Button* below = MakeButton(canvas->Owner(), "Below", {0, 0}, {200, 200});
    SceneObject* panel = MakeElement(canvas->Owner(), "Panel", {0, 0}, {200, 200});
    panel->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    Button* above = MakeButton(panel, "Above", {0, 0}, {100, 100});
    Tap(Screen({0, 0}));
    EXPECT_EQ(above->ClickCount(), 0);
    EXPECT_EQ(below->ClickCount(), 1);
}

} // namespace
} // namespace kvx::test
