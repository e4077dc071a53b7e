// Buttons, toggles and sliders: handlers bound by name, interactable, colour
// states, values; and ClickPath, the harness's way to click.
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "engine_ui/ui_test_support.h"

namespace kvx::test {
namespace {

// Pointer input is driven through buttons, toggles and sliders, and the tests check what their
// bound handlers and code listeners receive. The fixture gives each test an event system, a canvas
// and a Handler object whose UiTestRecorder logs every call as text, so order and arguments can be
// compared as a list of strings. Tests aim with canvas coordinates, which Screen turns into
// pixels. Several effects, such as colour fades and clicks requested by path, only show after
// Frame has run.
class Selectables : public UiTest {
protected:
    // The base fixture is constructed first, so scene already exists here, and the objects are
    // ready before a test body starts.
    Selectables() {
        es = MakeEventSystem();
        canvas = MakeCanvas("Canvas");
        handler = scene->CreateObject("Handler");
        rec = handler->AddComponent<UiTestRecorder>();
    }
    EventSystem* es = nullptr;
    Canvas* canvas = nullptr;
    SceneObject* handler = nullptr;
    UiTestRecorder* rec = nullptr;
};

TEST_F(Selectables, ButtonRunsItsBoundHandlersInOrderWithTheirArguments) {
    Button* b = MakeButton(canvas->Owner(), "Play", {0, 0}, {100, 50});
    // The trailing values are one slot per argument kind, in the order int, float, bool, string,
    // so a later kind needs fillers for the earlier ones. The CallArgument says which slot is
    // passed on.
    b->onClickCalls = {
        {handler, "UiTestRecorder", "Ping"},
        {handler, "UiTestRecorder", "Count", CallArgument::Int, 7},
        {handler, "UiTestRecorder", "Scale", CallArgument::Float, 0, 0.5f},
        {handler, "UiTestRecorder", "Flag", CallArgument::Bool, 0, 0, true},
        {handler, "", "Say", CallArgument::String, 0, 0, false, "hello"},   // no component type: the first with the method
    };
    int code = 0;
    // Listeners added in code are a separate list from the bound calls, and one tap must run both,
    // each once.
    b->onClick.Add([&] { ++code; });
    Tap(Screen({0, 0}));
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"Ping", "Count 7", "Scale 0.500000", "Flag true", "Say hello"}));
    EXPECT_EQ(code, 1);
}

// Three ways for a binding to fail are put ahead of one good entry. Each must cost one warning and
// be skipped, so that the last entry still runs.
TEST_F(Selectables, ABadHandlerIsReportedAndTheOthersStillRun) {
    Button* b = MakeButton(canvas->Owner(), "Play", {0, 0}, {100, 50});
    SceneObject* doomed = scene->CreateObject("Doomed");
    b->onClickCalls = {
        {handler, "UiTestRecorder", "NoSuchMethod"},
        {handler, "NoSuchType", "Ping"},
        {doomed, "UiTestRecorder", "Ping"},   // the object has no recorder
        {handler, "UiTestRecorder", "Count", CallArgument::Int, 1},
    };
    // The capture has to exist before the press, as it is what counts the warnings logged during
    // it.
    Log::Capture capture;
    // Pressing directly leaves the pointer out, so only the binding lookup is tested.
    b->Press();
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"Count 1"}));
    EXPECT_EQ(capture.Count(LogLevel::Warning), 3u);
    EXPECT_EQ(capture.Count(LogLevel::Warning, "NoSuchMethod"), 1u);
    EXPECT_EQ(capture.Count(LogLevel::Warning, "NoSuchType"), 1u);
}

// Covers the whole path from text to call: enum names and nested colours are read into fields, the
// target is found by name, and the method is called with the stored argument.
TEST_F(Selectables, HandlersBoundInASceneFileAreCalledByName) {
    const char* text = R"({"name": "Menu", "objects": [
      {"name": "Target", "components": [{"type": "UiTestRecorder"}]},
      {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas", "scaleMode": "scaleWithScreenSize",
                                          "referenceResolution": [400, 300]}],
       "children": [{"name": "Play", "components": [
          {"type": "RectTransform", "anchoredPosition": [0, 0], "sizeDelta": [100, 40]},
          {"type": "Image", "color": [1, 0, 0, 1], "imageType": "filled", "fillMethod": "horizontal", "fillAmount": 0.5},
          {"type": "Button", "colors": {"pressedColor": [0.5, 0.5, 0.5, 1]},
           "onClick": [{"target": "Target", "component": "UiTestRecorder", "method": "Count",
                        "argument": "int", "intArgument": 42}]}]}]}]})";
    Scene* menu = world.CreateScene("Menu");
    std::string error;
    Log::Capture capture;
    // A failed load must stop the test here, since the lookups below use their results without
    // checking for null.
    ASSERT_TRUE(SceneFile::LoadInto(*menu, text, "menu.json", &error)) << error;
    EXPECT_EQ(capture.Count(LogLevel::Error), 0u) << (capture.Lines().empty() ? "" : capture.Lines()[0]);
    // The fixture's own canvas is also named Canvas but has no child Play, so this path can only
    // match the scene just loaded.
    auto* image = world.Find("Canvas/Play")->GetComponent<Image>();
    EXPECT_EQ(image->type, ImageType::Filled);
    EXPECT_EQ(image->fillMethod, FillMethod::Horizontal);
    EXPECT_FLOAT_EQ(image->fillAmount, 0.5f);
    EXPECT_FLOAT_EQ(world.Find("Canvas/Play")->GetComponent<Button>()->colors.pressedColor.r, 0.5f);
    auto* target = world.Find("Target")->GetComponent<UiTestRecorder>();
    ASSERT_NE(target, nullptr);
    std::string reason;
    // A successful return only means that the click was accepted. The handler must stay silent
    // until the next frame delivers it.
    ASSERT_TRUE(EventSystem::Click("Canvas/Play", &reason)) << reason;
    EXPECT_TRUE(target->calls.empty());   // the click arrives with the next frame
    Frame();
    EXPECT_EQ(target->calls, (std::vector<std::string>{"Count 42"}));
}

TEST_F(Selectables, ACloneCallsItsOwnHandlersAndTheOriginalKeepsItsOwn) {
    SceneObject* panel = MakeElement(canvas->Owner(), "Panel", {-200, 0}, {150, 150});
    auto* panelRec = panel->AddComponent<UiTestRecorder>();
    Button* b = MakeButton(panel, "Ok", {0, 0}, {100, 50});
    // One call points at the panel that is about to be copied and one at an object outside it, so
    // both kinds of reference go through the clone.
    b->onClickCalls = {{panel, "UiTestRecorder", "Ping"}, {handler, "UiTestRecorder", "Count", CallArgument::Int, 2}};
    SceneObject* copy = SceneFile::Clone(panel, canvas->GetTransform());
    ASSERT_NE(copy, nullptr);
    // The copy has to be moved off the original's place, so that each tap reaches just one of the
    // two buttons.
    copy->GetComponent<RectTransform>()->anchoredPosition = {200, 0};
    Tap(Screen({200, 0}));
    // The reference inside the copied subtree points to the copy; the one outside stays.
    EXPECT_TRUE(panelRec->calls.empty());
    EXPECT_EQ(copy->GetComponent<UiTestRecorder>()->calls, (std::vector<std::string>{"Ping"}));
    // The copy's click reached the shared handler once. Panel's own button has not been tapped yet
    // at this point.
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"Count 2"}));
    Tap(Screen({-200, 0}));
    EXPECT_EQ(panelRec->calls, (std::vector<std::string>{"Ping"}));
}

// Play is made after Behind and lies on top of it. While not interactable it must still take the
// tap, or the click would fall through to the larger button underneath.
TEST_F(Selectables, NonInteractableButtonsCatchThePointerButDoNothing) {
    Button* behind = MakeButton(canvas->Owner(), "Behind", {0, 0}, {200, 200});
    Button* b = MakeButton(canvas->Owner(), "Play", {0, 0}, {100, 50});
    b->onClickCalls = {{handler, "UiTestRecorder", "Ping"}};
    b->interactable = false;
    Tap(Screen({0, 0}));
    EXPECT_EQ(b->ClickCount(), 0);
    EXPECT_EQ(behind->ClickCount(), 0);
    EXPECT_TRUE(rec->calls.empty());
    // The flag is a plain field, and the very next tap must respect it.
    b->interactable = true;
    Tap(Screen({0, 0}));
    EXPECT_EQ(rec->calls.size(), 1u);
}

TEST_F(Selectables, ColourStatesTintTheTargetGraphicAndFadeOnUnscaledTime) {
    Button* b = MakeButton(canvas->Owner(), "Play", {0, 0}, {100, 50});
    Image* img = b->GetComponent<Image>();
    b->colors.normalColor = {1, 1, 1, 1};
    b->colors.highlightedColor = {0.9f, 0.9f, 0.9f, 1};
    b->colors.pressedColor = {0.5f, 0.5f, 0.5f, 1};
    b->colors.disabledColor = {0.2f, 0.2f, 0.2f, 0.5f};
    b->colors.fadeDuration = 0.1f;
    // With the time scale at 0 any fade that ran on game time would never move, so the tint checks
    // below would fail.
    world.time.timeScale = 0.0f;   // a paused game still fades its buttons
    Frame();
    EXPECT_EQ(img->Tint(), (Color{1, 1, 1, 1}));

    Down(Screen({0, 0}));
    EXPECT_EQ(b->CurrentState(), SelectionState::Pressed);
    // Half of the 0.1 second fade has passed. The tint only has to be strictly between 1 and 0.5,
    // so the test does not fix the shape of the curve.
    Frame(0.05f);
    EXPECT_GT(img->Tint().r, 0.5f);   // half-way through the fade
    EXPECT_LT(img->Tint().r, 1.0f);
    // This step runs past the end of the fade, and the tint must stop at the pressed colour
    // instead of overshooting it.
    Frame(0.1f);
    EXPECT_NEAR(img->Tint().r, 0.5f, 1e-5f);
    Up(Screen({0, 0}));
    Frame(0.2f);
    EXPECT_NEAR(img->Tint().r, 1.0f, 1e-5f);   // a touch lifted: normal, not highlighted

    // Nothing but the field is changed, so the button has to notice it by itself during the frame
    // that follows.
    b->interactable = false;
    Frame(0.2f);
    EXPECT_EQ(b->CurrentState(), SelectionState::Disabled);
    EXPECT_NEAR(img->Tint().r, 0.2f, 1e-5f);
    EXPECT_NEAR(img->Tint().a, 0.5f, 1e-5f);
    EXPECT_EQ(img->color, (Color{1, 1, 1, 1}));   // the designer colour is left alone
}

// The toggle starts on, as the first check of the graphic's alpha shows, so the first tap reports
// false and the second true.
TEST_F(Selectables, ToggleFlipsOnClickShowsItsGraphicAndReportsTheValue) {
    SceneObject* o = MakeElement(canvas->Owner(), "Sound", {0, 0}, {60, 60});
    o->AddComponent<Image>();
    Image* check = MakeImage(o, "Check", {0, 0}, {40, 40});
    auto* t = o->AddComponent<Toggle>();
    t->graphic = check;
    // Dynamic passes on the new value of the toggle instead of an argument stored with the
    // binding, which is why the recorder sees false and then true.
    t->onValueChangedCalls = {{handler, "UiTestRecorder", "Flag", CallArgument::Dynamic}};
    std::vector<bool> values;
    t->onValueChanged.Add([&](bool v) { values.push_back(v); });
    Frame();
    EXPECT_FLOAT_EQ(check->Tint().a, 1.0f);

    Tap(Screen({0, 0}));
    EXPECT_FALSE(t->IsOn());
    EXPECT_FLOAT_EQ(check->Tint().a, 0.0f);
    Tap(Screen({0, 0}));
    EXPECT_TRUE(t->IsOn());
    EXPECT_EQ(values, (std::vector<bool>{false, true}));
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"Flag false", "Flag true"}));

    // This changes the state but must reach neither kind of listener, so the list of values keeps
    // its two entries.
    t->SetIsOnWithoutNotify(false);
    EXPECT_EQ(values.size(), 2u);
    t->interactable = false;
    Tap(Screen({0, 0}));
    EXPECT_FALSE(t->IsOn());
}

TEST_F(Selectables, AToggleGroupKeepsOneOn) {
    // The group lives on an object outside the canvas. Membership comes from each toggle's group
    // field, not from the place in the hierarchy.
    auto* group = scene->CreateObject("Group")->AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    for (int i = 0; i < 3; ++i) {
        SceneObject* o = MakeElement(canvas->Owner(), "T" + std::to_string(i), {-100.0f + 100.0f * i, 0}, {50, 50});
        o->AddComponent<Image>();
        auto* t = o->AddComponent<Toggle>();
        t->isOn = i == 0;
        t->group = group;
        toggles.push_back(o->GetComponent<Toggle>());
    }
    // Re-enable so that each joins the group that was set after it was made.
    for (auto* t : toggles) {
        t->SetEnabled(false);
        t->SetEnabled(true);
    }
    // The toggles sit at x -100, 0 and 100, so this taps the third. Turning it on must turn the
    // first one off.
    Tap(Screen({100, 0}));
    EXPECT_FALSE(toggles[0]->IsOn());
    EXPECT_TRUE(toggles[2]->IsOn());
    Tap(Screen({100, 0}));   // the only one on cannot be clicked off
    EXPECT_TRUE(toggles[2]->IsOn());
    // With this set, the group may end up with no toggle on, so the same tap that was refused
    // above now works.
    group->allowSwitchOff = true;
    Tap(Screen({100, 0}));
    EXPECT_FALSE(toggles[2]->IsOn());
    EXPECT_FALSE(group->AnyTogglesOn());
}

// The normalized value is the result's position in the range: 3.4 in 0 to 10 rounds to 3 and gives
// 0.3, and 0 in -5 to 5 gives 0.5.
struct SliderCase {
    float min, max;
    bool whole;
    float set, expected, normalized;
};

// One slider goes through all the cases, so range and rounding are set before each SetValue, which
// clamps and rounds by the fields as they stand at that moment.
TEST_F(Selectables, SliderValuesAreClampedAndRounded) {
    Slider* s = MakeElement(canvas->Owner(), "S", {0, 0}, {200, 20})->AddComponent<Slider>();
    const SliderCase cases[] = {
        {0, 1, false, 0.25f, 0.25f, 0.25f}, {0, 1, false, 2.0f, 1.0f, 1.0f},   {0, 1, false, -1.0f, 0.0f, 0.0f},
        {0, 10, true, 3.4f, 3.0f, 0.3f},    {0, 10, true, 3.6f, 4.0f, 0.4f},   {-5, 5, false, 0.0f, 0.0f, 0.5f},
    };
    for (const SliderCase& c : cases) {
        s->minValue = c.min;
        s->maxValue = c.max;
        s->wholeNumbers = c.whole;
        s->SetValue(c.set);
        EXPECT_FLOAT_EQ(s->Value(), c.expected) << c.min << ".." << c.max << " set " << c.set;
        EXPECT_FLOAT_EQ(s->NormalizedValue(), c.normalized) << c.min << ".." << c.max << " set " << c.set;
    }
}

TEST_F(Selectables, SliderShowsItsValueWithFillAndHandleAndFollowsThePointer) {
    SceneObject* o = MakeElement(canvas->Owner(), "Slider", {0, 0}, {200, 20});
    o->AddComponent<Image>();
    SceneObject* fillArea = MakeElement(o, "FillArea", {0, 0}, {0, 0});
    // Anchors 0 to 1 with a zero size stretch the area over the whole slider, so an anchor set on
    // the fill or handle inside it reads directly as a fraction of the slider's length.
    fillArea->GetComponent<RectTransform>()->anchorMin = {0, 0};
    fillArea->GetComponent<RectTransform>()->anchorMax = {1, 1};
    SceneObject* fill = MakeElement(fillArea, "Fill", {0, 0}, {0, 0});
    SceneObject* handleArea = MakeElement(o, "HandleArea", {0, 0}, {0, 0});
    handleArea->GetComponent<RectTransform>()->anchorMin = {0, 0};
    handleArea->GetComponent<RectTransform>()->anchorMax = {1, 1};
    SceneObject* handle = MakeElement(handleArea, "Handle", {0, 0}, {10, 0});
    auto* s = o->AddComponent<Slider>();
    s->fillRect = fill->GetComponent<RectTransform>();
    s->handleRect = handle->GetComponent<RectTransform>();
    std::vector<float> changes;
    s->onValueChanged.Add([&](float v) { changes.push_back(v); });

    s->SetValue(0.3f);
    // Fill and handle are moved through their anchors: the fill ends at the value, and the handle
    // is pinned to it.
    EXPECT_FLOAT_EQ(fill->GetComponent<RectTransform>()->anchorMax.x, 0.3f);
    EXPECT_FLOAT_EQ(handle->GetComponent<RectTransform>()->anchorMin.x, 0.3f);

    Down(Screen({50, 0}));   // three quarters along
    // The slider is 200 wide around x 0, so pointer x 50 is (50 + 100) / 200 = 0.75 of the way,
    // and -50 is 0.25.
    EXPECT_NEAR(s->Value(), 0.75f, 1e-4f);
    Move(Screen({-50, 0}));   // dragged at once, no threshold
    EXPECT_NEAR(s->Value(), 0.25f, 1e-4f);
    Move(Screen({-500, 0}));
    // Dragging far beyond the left end must hold the value at the minimum, not carry it below.
    EXPECT_FLOAT_EQ(s->Value(), 0.0f);
    Up(Screen({-500, 0}));
    // The four changes are 0.3 from code, then 0.75, 0.25 and 0 from the pointer. Lifting the
    // pointer must not report a fifth.
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_FLOAT_EQ(changes.back(), 0.0f);

    s->direction = SliderDirection::RightToLeft;
    // In the reversed direction the fill grows from the right end, so 0.25 covers the part from 1
    // - 0.25 = 0.75 up to 1.
    s->SetValue(0.25f);
    EXPECT_FLOAT_EQ(fill->GetComponent<RectTransform>()->anchorMin.x, 0.75f);
    EXPECT_FLOAT_EQ(fill->GetComponent<RectTransform>()->anchorMax.x, 1.0f);

    // A filled image as the fill shows the value by its fill amount over the whole area.
    auto* fillImage = fill->AddComponent<Image>();
    fillImage->type = ImageType::Filled;
    s->direction = SliderDirection::LeftToRight;
    s->SetValue(0.6f);
    EXPECT_FLOAT_EQ(fillImage->fillAmount, 0.6f);
    // The rect must go back to full width here. If it shrank to the value as well, the fill would
    // be cut twice.
    EXPECT_FLOAT_EQ(fill->GetComponent<RectTransform>()->anchorMax.x, 1.0f);
    s->SetValue(0.25f);

    s->interactable = false;
    Down(Screen({-50, 0}));
    Up(Screen({-50, 0}));
    EXPECT_FLOAT_EQ(s->Value(), 0.25f);
}

// Each refusal must return false and give a reason that a test author can act on. Only a part of
// each message is compared, so the rest of the wording may change.
TEST_F(Selectables, ClickPathSaysWhyItCannotClick) {
    Button* b = MakeButton(canvas->Owner(), "Play", {0, 0}, {100, 50});
    Button* hiddenButton = MakeButton(canvas->Owner(), "Hidden", {200, 0}, {100, 50});
    hiddenButton->Owner()->SetActive(false);
    Button* covered = MakeButton(canvas->Owner(), "Covered", {-200, 0}, {100, 50});
    // The cover is made after the button and is larger, so it is the topmost element at the
    // button's centre and takes the pointer there.
    MakeImage(canvas->Owner(), "Cover", {-200, 0}, {120, 70});
    struct Case {
        const char* path;
        const char* reasonHas;
    };
    const Case cases[] = {
        {"Canvas/Nope", "no object"},
        {"Canvas/Hidden", "not active"},
        {"Canvas/Covered", "covered by 'Canvas/Cover'"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_FALSE(es->ClickPath(c.path, &reason)) << c.path;
        EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << c.path << ": " << reason;
    }
    std::string reason;
    // The interactable and event system cases are kept out of the table because each needs a
    // change of state first, which is undone again for the successful click at the end.
    b->interactable = false;
    EXPECT_FALSE(es->ClickPath("Canvas/Play", &reason));
    EXPECT_NE(reason.find("not interactable"), std::string::npos) << reason;
    b->interactable = true;
    es->SetEnabled(false);
    // The static Click is used here, so the request goes through the lookup of an event system and
    // not straight to es, and a disabled one must be reported as the cause.
    EXPECT_FALSE(EventSystem::Click("Canvas/Play", &reason));
    EXPECT_NE(reason.find("blocked"), std::string::npos) << reason;
    es->SetEnabled(true);

    ASSERT_TRUE(EventSystem::Click("Canvas/Play", &reason)) << reason;
    // An accepted click is only queued, so the count stays at 0 until the frame has run.
    EXPECT_EQ(b->ClickCount(), 0);
    Frame();
    EXPECT_EQ(b->ClickCount(), 1);
    EXPECT_EQ(covered->ClickCount(), 0);
}

// This uses the plain UiTest fixture because the constructor of Selectables would create an event
// system.
TEST_F(UiTest, ClickPathWithoutAnEventSystemFails) {
    Canvas* canvas = MakeCanvas("Canvas");
    MakeButton(canvas->Owner(), "Play", {0, 0}, {100, 50});
    std::string reason;
    EXPECT_FALSE(EventSystem::Click("Canvas/Play", &reason));
    EXPECT_NE(reason.find("no event system"), std::string::npos) << reason;
}

} // namespace
} // namespace kvx::test
