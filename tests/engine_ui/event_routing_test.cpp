// Pointer routing: which element a pointer reaches, what blocks it, and the
// order of the events a press gives.
#include <string>
#include <vector>

#include "engine/ui/event_trigger.h"
#include "engine/ui/rect_mask.h"
#include "engine_ui/ui_test_support.h"

namespace kvx::test {
namespace {

// Records every pointer event it gets, as "Name:event".
class EventLog : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
public:
    // Has to be set before the first event arrives, because Add uses it without a check;
    // Routing::Logged does that.
    std::vector<std::string>* log = nullptr;
    void Add(const char* what) { log->push_back(Owner()->Name() + ":" + what); }
    void OnPointerDown(PointerEventData&) override { Add("down"); }
    void OnPointerUp(PointerEventData&) override { Add("up"); }
    void OnPointerClick(PointerEventData&) override { Add("click"); }
    void OnPointerEnter(PointerEventData&) override { Add("enter"); }
    void OnPointerExit(PointerEventData&) override { Add("exit"); }
    void OnBeginDrag(PointerEventData&) override { Add("beginDrag"); }
    void OnDrag(PointerEventData&) override { Add("drag"); }
    void OnEndDrag(PointerEventData&) override { Add("endDrag"); }
};

class Routing : public UiTest {
protected:
    Routing() {
        es = MakeEventSystem();
        canvas = MakeCanvas("Canvas");
    }
    // Every logger made here writes to the fixture's one list, so a test can compare the order of
    // events across several objects, not just within one.
    EventLog* Logged(SceneObject* o) {
        auto* l = o->AddComponent<EventLog>();
        l->log = &log;
        return l;
    }
    EventSystem* es = nullptr;
    Canvas* canvas = nullptr;
    std::vector<std::string> log;
};

// A covers x from -50 to 50 and B from -25 to 75, so x = 10 lies on both and x = -45 on A alone.
TEST_F(Routing, TheTopmostGraphicWinsAndNonTargetsLetPointersThrough) {
    Button* a = MakeButton(canvas->Owner(), "A", {0, 0}, {100, 100});
    Button* b = MakeButton(canvas->Owner(), "B", {25, 0}, {100, 100});   // later sibling, drawn over A
    Tap(Screen({10, 0}));
    EXPECT_EQ(a->ClickCount(), 0);
    EXPECT_EQ(b->ClickCount(), 1);

    // Only the image stops being a target; the button on it stays enabled, but the pointer no
    // longer finds it and goes on to A.
    b->GetComponent<Image>()->raycastTarget = false;
    Tap(Screen({10, 0}));
    EXPECT_EQ(a->ClickCount(), 1);
    EXPECT_EQ(b->ClickCount(), 1);

    Tap(Screen({-45, 0}));   // only A is there
    EXPECT_EQ(a->ClickCount(), 2);
    Tap(Screen({300, 200}));  // nothing there
    // A's 2 and B's 1 from before: the tap on empty space added nothing.
    EXPECT_EQ(a->ClickCount() + b->ClickCount(), 3);
}

// The canvases are made in an order that differs from their sorting order, so neither "first made"
// nor "last made" would pick Top. All three buttons cover the tapped point, which leaves the
// sorting order to decide.
TEST_F(Routing, AHigherSortingOrderCanvasIsHitFirstWhateverItsPlaceInTheScene) {
    Canvas* over = MakeCanvas("Over", 5);
    Button* under = MakeButton(canvas->Owner(), "Under", {0, 0}, {100, 100});
    Button* top = MakeButton(over->Owner(), "Top", {0, 0}, {100, 100});
    // Made after, but drawn below: a lower order.
    Canvas* low = MakeCanvas("Low", -5);
    Button* lowest = MakeButton(low->Owner(), "Lowest", {0, 0}, {100, 100});
    Tap(Screen({0, 0}));
    EXPECT_EQ(top->ClickCount(), 1);
    EXPECT_EQ(under->ClickCount(), 0);
    EXPECT_EQ(lowest->ClickCount(), 0);

    over->SetEnabled(false);   // a disabled canvas is not hit
    Tap(Screen({0, 0}));
    EXPECT_EQ(top->ClickCount(), 1);
    EXPECT_EQ(under->ClickCount(), 1);
}

// The click count carries on through the test: it stays put after a tap with either part switched
// off and goes up by one once that part is on again, so blocking leaves no lasting effect.
TEST_F(Routing, ADisabledEventSystemOrInputModuleBlocksAllUiInput) {
    Button* button = MakeButton(canvas->Owner(), "Button", {0, 0}, {100, 100});
    es->SetEnabled(false);
    Tap(Screen({0, 0}));
    EXPECT_EQ(button->ClickCount(), 0);
    es->SetEnabled(true);
    Tap(Screen({0, 0}));
    EXPECT_EQ(button->ClickCount(), 1);

    es->GetComponent<PointerInputModule>()->SetEnabled(false);
    Tap(Screen({0, 0}));
    EXPECT_EQ(button->ClickCount(), 1);
    es->GetComponent<PointerInputModule>()->SetEnabled(true);
    Tap(Screen({0, 0}));
    EXPECT_EQ(button->ClickCount(), 2);
}

TEST_F(Routing, BlockingWhilePressedReleasesWithoutAClick) {
    Button* button = MakeButton(canvas->Owner(), "Button", {0, 0}, {100, 100});
    Down(Screen({0, 0}));
    EXPECT_EQ(button->CurrentState(), SelectionState::Pressed);
    es->SetEnabled(false);
    // Checked straight after SetEnabled with no frame in between, so switching the system off must
    // itself let go of the pressed button.
    EXPECT_EQ(button->CurrentState(), SelectionState::Normal);   // not stuck pressed
    Up(Screen({0, 0}));
    es->SetEnabled(true);
    // Gives a press left over from before the switch-off a chance to show up as a late click.
    Frame();
    EXPECT_EQ(button->ClickCount(), 0);
}

TEST_F(Routing, InactiveObjectsAndDisabledComponentsReceiveNothing) {
    Button* behind = MakeButton(canvas->Owner(), "Behind", {0, 0}, {200, 200});
    Button* front = MakeButton(canvas->Owner(), "Front", {0, 0}, {100, 100});
    front->Owner()->SetActive(false);
    Tap(Screen({0, 0}));
    EXPECT_EQ(front->ClickCount(), 0);
    EXPECT_EQ(behind->ClickCount(), 1);

    front->Owner()->SetActive(true);
    front->colors.pressedColor = {0.5f, 0.5f, 0.5f, 1};
    // Without a fade the tint takes the pressed colour at once, so it can be read right after
    // Down.
    front->colors.fadeDuration = 0.0f;
    Down(Screen({0, 0}));
    EXPECT_FLOAT_EQ(front->GetComponent<Image>()->Tint().r, 0.5f);
    front->SetEnabled(false);   // its image is still hit, but nothing on it takes the click
    EXPECT_EQ(front->GetComponent<Image>()->Tint(), front->colors.normalColor);   // its state is cleared
    Up(Screen({0, 0}));
    Tap(Screen({0, 0}));
    EXPECT_EQ(front->ClickCount(), 0);
    // Still 1: Front's image keeps catching the pointer, and a hit that finds no handler there is
    // not passed on to the sibling behind it.
    EXPECT_EQ(behind->ClickCount(), 1);
}

// The icon covers x from 30 to 70 inside the button and has no click handler of its own, so the
// tap has to climb to its parent.
TEST_F(Routing, HandlersAreFoundUpwardFromTheHitGraphic) {
    Button* button = MakeButton(canvas->Owner(), "Button", {0, 0}, {200, 100});
    Image* icon = MakeImage(button->Owner(), "Icon", {50, 0}, {40, 40});
    Tap(Screen({50, 0}));   // on the icon
    EXPECT_EQ(button->ClickCount(), 1);
    (void)icon;
}

TEST_F(Routing, APressGivesEnterDownUpClickThenExitForATouch) {
    SceneObject* o = MakeImage(canvas->Owner(), "Target", {0, 0}, {100, 100})->Owner();
    Logged(o);
    Tap(Screen({0, 0}));
    EXPECT_EQ(log, (std::vector<std::string>{"Target:enter", "Target:down", "Target:up", "Target:click", "Target:exit"}));
}

// Enter and exit follow the pointer, while drag and up stay with A, which took the press. The move
// of 200 pixels is past the drag threshold, so a drag begins on A. B sees only the pointer coming
// and going, and neither gets a click because press and release were on different elements.
TEST_F(Routing, ReleasingOverAnotherElementGivesUpButNoClick) {
    SceneObject* a = MakeImage(canvas->Owner(), "A", {-100, 0}, {100, 100})->Owner();
    SceneObject* b = MakeImage(canvas->Owner(), "B", {100, 0}, {100, 100})->Owner();
    Logged(a);
    Logged(b);
    Down(Screen({-100, 0}));
    Move(Screen({100, 0}));
    Up(Screen({100, 0}));
    EXPECT_EQ(log, (std::vector<std::string>{"A:enter", "A:down", "A:exit", "B:enter", "A:beginDrag", "A:drag", "A:up",
                                             "A:endDrag", "B:exit"}));
}

TEST_F(Routing, SmallMovesStayBelowTheDragThresholdAndStillClick) {
    SceneObject* o = MakeImage(canvas->Owner(), "Target", {0, 0}, {100, 100})->Owner();
    Logged(o);
    Down(Screen({0, 0}));
    Move(Screen({4, 3}));   // 5 pixels, threshold 10
    Up(Screen({4, 3}));
    EXPECT_EQ(log, (std::vector<std::string>{"Target:enter", "Target:down", "Target:up", "Target:click", "Target:exit"}));
}

// The mask covers x from -50 to 50 and its child button from -200 to 200. x = 150 is on the button
// but cut off by the mask, while x = 40 is inside both.
TEST_F(Routing, MasksStopHitsOutsideThem) {
    SceneObject* mask = MakeElement(canvas->Owner(), "Mask", {0, 0}, {100, 100});
    mask->AddComponent<RectMask2D>();
    Button* wide = MakeButton(mask, "Wide", {0, 0}, {400, 100});
    Tap(Screen({150, 0}));   // on the button, outside the mask
    EXPECT_EQ(wide->ClickCount(), 0);
    Tap(Screen({40, 0}));
    EXPECT_EQ(wide->ClickCount(), 1);
}

TEST_F(Routing, EventTriggersForwardDownUpAndClickToPersistentHandlers) {
    SceneObject* handler = scene->CreateObject("Handler");
    auto* rec = handler->AddComponent<UiTestRecorder>();
    SceneObject* o = MakeImage(canvas->Owner(), "Trigger", {0, 0}, {100, 100})->Owner();
    auto* trigger = o->AddComponent<EventTrigger>();
    // Down and up call the same method with different numbers, so the recorder's list shows which
    // event made each call and in what order.
    trigger->pointerDown.push_back({handler, "UiTestRecorder", "Count", CallArgument::Int, 1});
    trigger->pointerUp.push_back({handler, "UiTestRecorder", "Count", CallArgument::Int, 2});
    trigger->pointerClick.push_back({handler, "", "Say", CallArgument::String, 0, 0, false, "click"});
    int codeDowns = 0;
    // A callback added in code must run alongside the persistent call for the same event, not
    // replace it.
    trigger->onPointerDown.Add([&](const PointerEventData&) { ++codeDowns; });
    Tap(Screen({0, 0}));
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"Count 1", "Count 2", "Say click"}));
    EXPECT_EQ(codeDowns, 1);
}

TEST_F(Routing, TheMouseHighlightsWhatItHoversWithoutAButton) {
    Button* button = MakeButton(canvas->Owner(), "Button", {0, 0}, {100, 100});
    button->colors.fadeDuration = 0.0f;
    Frame();
    EXPECT_EQ(button->CurrentState(), SelectionState::Normal);
    // These are raw screen pixels, not passed through Screen(): (400, 300) is the middle of an 800
    // by 600 screen, inside the button's 350 to 450 by 250 to 350, and (10, 10) is well outside
    // it. The Frame after each move lets the event system act on it.
    input->PointerMove(Input::kMousePointer, 400, 300, 0.0);
    Frame();
    EXPECT_EQ(button->CurrentState(), SelectionState::Highlighted);
    EXPECT_TRUE(es->IsPointerOverUi());
    input->PointerMove(Input::kMousePointer, 10, 10, 0.0);
    Frame();
    EXPECT_EQ(button->CurrentState(), SelectionState::Normal);
    EXPECT_FALSE(es->IsPointerOverUi());
}

} // namespace
} // namespace kvx::test
