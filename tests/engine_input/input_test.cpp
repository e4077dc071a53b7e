/*
 * Checks the input module frame by frame, without a backend: tests queue raw key, pointer and
 * gamepad events, call Frame(), and read back what that frame shows. Applying the queue sets the
 * key, button and pointer edges, and the bindings, the recogniser and the stick turn input into
 * gestures, which appear both in the per-frame array and through the events. Edges and gestures
 * last one frame, so expectations must follow directly on the Frame() they belong to. The fixture
 * starts every test with a new world and the default bindings, but the cases of a table share one
 * world and have to let go of what they pressed.
 */
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include "engine_input/input_test_support.h"

namespace kvx {
namespace {

using Strings = std::vector<std::string>;

class InputTest : public test::InputWorld {};

TEST_F(InputTest, KeyEdgesLastOneFrameAndHeldLastsUntilRelease) {
    input.PressKey(Key::W);
    EXPECT_FALSE(input.GetKey(Key::W)) << "events apply at the start of the next frame";
    Frame();
    EXPECT_TRUE(input.GetKeyDown(Key::W));
    EXPECT_TRUE(input.GetKey(Key::W));
    EXPECT_FALSE(input.GetKeyUp(Key::W));
    Frame();
    EXPECT_FALSE(input.GetKeyDown(Key::W));
    EXPECT_TRUE(input.GetKey(Key::W));
    // The key is still down from the first press, so only a release in between could make this an
    // edge.
    input.PressKey(Key::W);   // a second press of a held key is not a new edge
    Frame();
    EXPECT_FALSE(input.GetKeyDown(Key::W));
    input.ReleaseKey(Key::W);
    Frame();
    EXPECT_TRUE(input.GetKeyUp(Key::W));
    EXPECT_FALSE(input.GetKey(Key::W));
    Frame();
    EXPECT_FALSE(input.GetKeyUp(Key::W));
    EXPECT_FALSE(input.AnyKeyDown());
}

TEST_F(InputTest, AKeyPressedAndReleasedBetweenFramesShowsBothEdges) {
    // Both events wait in the queue for one frame. The edges are reported separately from the held
    // state, so a press shorter than a frame is not lost even though the key ends up released.
    input.PressKey(Key::Space);
    input.ReleaseKey(Key::Space);
    Frame();
    EXPECT_TRUE(input.GetKeyDown(Key::Space));
    EXPECT_TRUE(input.GetKeyUp(Key::Space));
    EXPECT_FALSE(input.GetKey(Key::Space));
}

TEST_F(InputTest, EscapeAndThePhoneBackButtonAreOneBackKey) {
    EXPECT_EQ(ParseKey("Escape"), Key::Back);
    EXPECT_EQ(ParseKey("back"), Key::Back);
    input.PressKey(Key::Back);
    Frame();
    EXPECT_TRUE(input.GetKeyDown(Key::Back));
    EXPECT_TRUE(FrameGestures().empty()) << "back is not a gesture";
    input.ReleaseKey(Key::Back);
    Frame();
    EXPECT_TRUE(input.GetKeyUp(Key::Back));
}

TEST_F(InputTest, APointerIsPressedHeldAndReleasedAcrossFrames) {
    // NextFrameTime() stamps the event with the time the coming Frame() steps to, which keeps
    // stroke durations in line with the world's clock.
    input.PointerDown(4, 100, 200, NextFrameTime());
    Frame();
    ASSERT_EQ(input.PointerCount(), 1);
    const Pointer& p = input.GetPointer(0);
    EXPECT_EQ(p.id, 4);
    EXPECT_EQ(p.kind, PointerKind::Touch);
    EXPECT_TRUE(p.pressed && p.held && !p.released);
    EXPECT_EQ(p.position, glm::vec2(100, 200));
    EXPECT_TRUE(input.AnyPointerPressed());

    // Two moves in one frame add up: delta runs from the last frame's position, (105, 210) - (100,
    // 200) = (5, 10), not from the previous move, which would give (2, 6).
    input.PointerMove(4, 103, 204, NextFrameTime());
    input.PointerMove(4, 105, 210, NextFrameTime());
    Frame();
    ASSERT_NE(input.FindPointer(4), nullptr);
    EXPECT_FALSE(input.FindPointer(4)->pressed);
    EXPECT_TRUE(input.FindPointer(4)->held);
    EXPECT_EQ(input.FindPointer(4)->delta, glm::vec2(5, 10));
    EXPECT_EQ(input.FindPointer(4)->downPosition, glm::vec2(100, 200));
    EXPECT_FALSE(input.AnyPointerPressed());

    input.PointerUp(4, 105, 211, NextFrameTime());
    Frame();
    ASSERT_EQ(input.PointerCount(), 1) << "a released pointer stays for its release frame";
    EXPECT_TRUE(input.GetPointer(0).released);
    EXPECT_FALSE(input.GetPointer(0).held);
    Frame();
    EXPECT_EQ(input.PointerCount(), 0);
    EXPECT_EQ(input.FindPointer(4), nullptr);
}

TEST_F(InputTest, TheMouseIsPointerZeroAndTouchesKeepTheirOrder) {
    input.PointerMove(Input::kMousePointer, 50, 60, NextFrameTime());   // hover: no pointer
    Frame();
    EXPECT_EQ(input.PointerCount(), 0);
    EXPECT_EQ(input.MousePosition(), glm::vec2(50, 60));

    // The list keeps the order of arrival, 7, mouse, 2; it is neither sorted by id nor does the
    // mouse get a fixed place.
    input.PointerDown(7, 10, 10, NextFrameTime());
    input.PointerDown(Input::kMousePointer, 50, 60, NextFrameTime());
    input.PointerDown(2, 30, 30, NextFrameTime());
    Frame();
    ASSERT_EQ(input.PointerCount(), 3);
    EXPECT_EQ(input.GetPointer(0).id, 7);
    EXPECT_EQ(input.GetPointer(1).id, Input::kMousePointer);
    EXPECT_EQ(input.GetPointer(1).kind, PointerKind::Mouse);
    EXPECT_EQ(input.GetPointer(2).id, 2);

    input.PointerUp(7, 10, 10, NextFrameTime());
    Frame();
    // Pointer 7 is still listed in its release frame and drops out in this one. The others then
    // move down an index, so an index does not identify a pointer across frames; the id does.
    Frame();
    ASSERT_EQ(input.PointerCount(), 2);
    EXPECT_EQ(input.GetPointer(0).id, Input::kMousePointer);
    EXPECT_EQ(input.GetPointer(1).id, 2);
}

TEST_F(InputTest, ATapPressedAndReleasedBetweenFramesShowsBothEdges) {
    // Down and up carry the same time and place, so the stroke has no length and no duration, yet
    // both edges must show.
    input.PointerDown(1, 10, 10, NextFrameTime());
    input.PointerUp(1, 10, 10, NextFrameTime());
    Frame();
    ASSERT_EQ(input.PointerCount(), 1);
    EXPECT_TRUE(input.GetPointer(0).pressed);
    EXPECT_TRUE(input.GetPointer(0).released);
    EXPECT_FALSE(input.GetPointer(0).held);
    EXPECT_TRUE(FrameGestures().empty());
}

TEST_F(InputTest, ScreenDpiDefaultsTo96WhenUnknown) {
    EXPECT_EQ(input.Dpi(), 96.0f);
    input.SetDpi(326);
    EXPECT_EQ(input.Dpi(), 326.0f);
    EXPECT_EQ(input.Recognizer().Dpi(), 326.0f) << "the recogniser judges lengths at the screen's dpi";
    // Zero and negative values both mean an unknown dpi, and the fallback has to reach the
    // recogniser as well, not just Dpi().
    input.SetDpi(0);
    EXPECT_EQ(input.Dpi(), 96.0f);
    input.SetDpi(-3);
    EXPECT_EQ(input.Recognizer().Dpi(), 96.0f);
    input.SetScreenSize(1080, 2340);
    EXPECT_EQ(input.ScreenWidth(), 1080);
    EXPECT_EQ(input.ScreenHeight(), 2340);
}

TEST_F(InputTest, AStrokeGivesAFlickEventAndAnArrayEntryForOneFrame) {
    std::vector<SwipeDirection> flicks;
    input.flicked.Add([&](SwipeDirection d) { flicks.push_back(d); });
    input.PointerDown(1, 500, 500, NextFrameTime());
    Frame();
    input.PointerMove(1, 500, 485, NextFrameTime());
    Frame();
    EXPECT_TRUE(flicks.empty()) << "15 px is not yet 0.2 in at 96 dpi";
    // 40 px is 0.42 in at 96 dpi, past the 0.2 in a flick needs. An upward stroke need not wait
    // for the release, since only sideways strokes can still grow into a swipe.
    input.PointerMove(1, 500, 460, NextFrameTime());
    Frame();
    ASSERT_EQ(flicks.size(), 1u) << "recognised while the finger is still down";
    EXPECT_EQ(flicks[0], SwipeDirection::Up);
    EXPECT_EQ(FrameGestures(), Strings{"flick up"});
    ASSERT_EQ(input.Gestures().size(), 1u);
    EXPECT_EQ(input.Gestures()[0].pointerId, 1);
    Frame();
    EXPECT_TRUE(input.Gestures().empty());
    // The stroke has already given its gesture, so moving on and lifting the finger must not raise
    // a second one.
    input.PointerUp(1, 500, 440, NextFrameTime());
    Frame();
    EXPECT_EQ(flicks.size(), 1u);
}

TEST_F(InputTest, SwipesRaiseTheSwipeEventNotTheFlickEvent) {
    std::vector<SwipeDirection> flicks, swipes;
    input.flicked.Add([&](SwipeDirection d) { flicks.push_back(d); });
    input.swiped.Add([&](SwipeDirection d) { swipes.push_back(d); });
    input.PointerDown(1, 100, 300, NextFrameTime());
    Frame();
    // The moves reach 30, 70 and 110 px, or 0.31, 0.73 and 1.15 in at 96 dpi. The first two are
    // already long enough for a flick, but it is held back because the stroke may still pass 1 in
    // and become a swipe.
    for (float x : {130.0f, 170.0f, 210.0f}) {
        input.PointerMove(1, x, 300, NextFrameTime());
        Frame();
    }
    input.PointerUp(1, 210, 300, NextFrameTime());
    Frame();
    EXPECT_TRUE(flicks.empty());
    EXPECT_EQ(swipes, std::vector<SwipeDirection>{SwipeDirection::Right});
}

// keys must not be empty, because the trace message reads keys.back(). A modifier has to stand
// before the key it modifies.
struct KeyCase {
    std::vector<Key> keys;   // pressed in this order, released after
    Strings expected;
};

TEST_F(InputTest, BoundKeysGiveFlicksAndShiftedArrowsGiveSwipes) {
    const KeyCase cases[] = {
        {{Key::Up}, {"flick up"}},
        {{Key::W}, {"flick up"}},
        {{Key::Space}, {"flick up"}},
        {{Key::Down}, {"flick down"}},
        {{Key::S}, {"flick down"}},
        {{Key::Left}, {"flick left"}},
        {{Key::A}, {"flick left"}},
        {{Key::Right}, {"flick right"}},
        {{Key::D}, {"flick right"}},
        {{Key::LeftShift, Key::Left}, {"swipe left"}},
        {{Key::RightShift, Key::Right}, {"swipe right"}},
        {{Key::LeftShift, Key::D}, {"swipe right"}},
        {{Key::Q}, {"swipe left"}},
        {{Key::E}, {"swipe right"}},
        {{Key::LeftCtrl, Key::Left}, {}},   // a chord matches only its own modifiers
        {{Key::X}, {}},
        {{Key::LeftShift}, {}},
        {{Key::Up, Key::Left}, {"flick up", "flick left"}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(KeyName(c.keys.back()) + std::string(" after ") + std::to_string(c.keys.size() - 1) + " more");
        for (Key k : c.keys) input.PressKey(k);
        Frame();
        // Gestures come in the order of the presses, so Up then Left gives "flick up" before
        // "flick left".
        EXPECT_EQ(FrameGestures(), c.expected);
        EXPECT_EQ(events, c.expected) << "the events carry the same gestures as the array";
        for (const Gesture& g : input.Gestures()) EXPECT_EQ(g.source, GestureSource::Key);
        Frame();
        EXPECT_TRUE(FrameGestures().empty()) << "a held key gives one gesture, not one per frame";
        // Without this release a held Shift would carry over and turn the next case's arrow from a
        // flick into a swipe.
        for (Key k : c.keys) input.ReleaseKey(k);
        Frame();
        EXPECT_TRUE(FrameGestures().empty());
    }
}

TEST_F(InputTest, RebindingTakesEffectForTheNextPress) {
    InputBindings b = InputBindings::Defaults();
    // Assigning the list replaces the whole row for Up, so the Up arrow, W and Space no longer
    // flick. Of the two presses below only K raises a gesture.
    b.keys[static_cast<size_t>(InputAction::Up)] = {KeyChord{Key::K}};
    input.SetBindings(b);
    input.PressKey(Key::Up);
    input.PressKey(Key::K);
    Frame();
    EXPECT_EQ(FrameGestures(), Strings{"flick up"});
    EXPECT_TRUE(input.GetKeyDown(Key::Up)) << "an unbound key is still a key";
}

TEST_F(InputTest, AKeyBoundToBackPressesAndReleasesTheBackKey) {
    InputBindings b = InputBindings::Defaults();
    // Backspace now drives Key::Back through its whole life: pressed, held and released together
    // with it, while still being reported as itself.
    b.keys[static_cast<size_t>(InputAction::Back)] = {KeyChord{Key::Backspace}};
    input.SetBindings(b);
    input.PressKey(Key::Backspace);
    Frame();
    EXPECT_TRUE(input.GetKeyDown(Key::Backspace));
    EXPECT_TRUE(input.GetKeyDown(Key::Back));
    EXPECT_TRUE(input.GetKey(Key::Back));
    Frame();
    EXPECT_TRUE(input.GetKey(Key::Back));
    input.ReleaseKey(Key::Backspace);
    Frame();
    EXPECT_TRUE(input.GetKeyUp(Key::Back));
    EXPECT_FALSE(input.GetKey(Key::Back));
    EXPECT_TRUE(FrameGestures().empty());
}

struct PadCase {
    GamepadButton button;
    Strings expected;
};

TEST_F(InputTest, GamepadButtonsGiveFlicksSwipesAndBack) {
    // Pad 1 is used while pad 0 is absent: the count is of connected pads, not of the highest
    // index.
    input.GamepadConnected(1);
    Frame();
    EXPECT_EQ(input.GamepadCount(), 1);
    EXPECT_TRUE(input.Gamepad(1).connected);
    const PadCase cases[] = {
        {GamepadButton::DPadUp, {"flick up"}},       {GamepadButton::DPadDown, {"flick down"}},
        {GamepadButton::DPadLeft, {"flick left"}},   {GamepadButton::DPadRight, {"flick right"}},
        {GamepadButton::A, {"flick up"}},            {GamepadButton::LeftShoulder, {"swipe left"}},
        {GamepadButton::RightShoulder, {"swipe right"}}, {GamepadButton::Start, {}},
    };
    for (const PadCase& c : cases) {
        SCOPED_TRACE(GamepadButtonName(c.button));
        input.SetGamepadButton(1, c.button, true);
        Frame();
        EXPECT_EQ(FrameGestures(), c.expected);
        EXPECT_TRUE(input.Gamepad(1).Pressed(c.button));
        EXPECT_TRUE(input.Gamepad(1).Held(c.button));
        // With the button still down, a second frame shows that both the edge and the gesture
        // belong to the first frame only.
        Frame();
        EXPECT_FALSE(input.Gamepad(1).Pressed(c.button));
        EXPECT_TRUE(FrameGestures().empty());
        input.SetGamepadButton(1, c.button, false);
        Frame();
        EXPECT_TRUE(input.Gamepad(1).Released(c.button));
        EXPECT_FALSE(input.Gamepad(1).Held(c.button));
    }

    input.SetGamepadButton(1, GamepadButton::B, true);
    Frame();
    EXPECT_TRUE(input.GetKeyDown(Key::Back)) << "B is the back key";
    EXPECT_TRUE(input.GetKey(Key::Back));
    input.SetGamepadButton(1, GamepadButton::B, false);
    Frame();
    EXPECT_TRUE(input.GetKeyUp(Key::Back));
}

TEST_F(InputTest, TheStickFlicksOncePerExcursionPastTheThreshold) {
    // Each step sets the stick for one frame, and whether the stick is armed carries over from the
    // step before, so the order of the steps matters. For example, raw 0.9 is 0.875 after the dead
    // zone and past the threshold, but gives nothing because 0.375 before it never fell below 0.3.
    struct Step {
        float x, y;
        Strings expected;
    };
    // Thresholds after the 0.2 dead zone: flick at 0.6 (raw 0.68), re-armed below 0.3 (raw 0.44).
    const Step steps[] = {
        {0.5f, 0.0f, {}},              // 0.375: not far enough
        {1.0f, 0.0f, {"flick right"}},
        {1.0f, 0.0f, {}},              // held out: once
        {0.5f, 0.0f, {}},              // 0.375: not back far enough to re-arm
        {0.9f, 0.0f, {}},
        {0.3f, 0.0f, {}},              // back: re-armed
        {0.95f, 0.1f, {"flick right"}},
        {0.0f, 0.0f, {}},
        {-0.2f, -0.9f, {"flick up"}},  // y grows downwards
        {0.0f, 0.0f, {}},
        {0.0f, 0.8f, {"flick down"}},
        {0.0f, 0.0f, {}},
        {-0.8f, 0.3f, {"flick left"}},
        {0.0f, 0.0f, {}},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(i++));
        // Both axes are set before the frame so that the stick is judged as one vector. The larger
        // axis picks the direction: (-0.2, -0.9) is up and (-0.8, 0.3) is left.
        input.SetGamepadAxis(0, GamepadAxis::LeftX, s.x);
        input.SetGamepadAxis(0, GamepadAxis::LeftY, s.y);
        Frame();
        EXPECT_EQ(FrameGestures(), s.expected);
        for (const Gesture& g : input.Gestures()) EXPECT_EQ(g.source, GestureSource::Gamepad);
    }
}

TEST_F(InputTest, TheLeftStickHasARadialDeadZone) {
    // The dead zone works on the length of the vector: sqrt(0.15² + 0.1²) is about 0.18, below
    // 0.2, so both components become zero.
    input.SetGamepadAxis(0, GamepadAxis::LeftX, 0.15f);
    input.SetGamepadAxis(0, GamepadAxis::LeftY, -0.1f);
    Frame();
    EXPECT_EQ(input.Gamepad(0).leftStick, glm::vec2(0.0f));
    EXPECT_FLOAT_EQ(input.Gamepad(0).axes[static_cast<size_t>(GamepadAxis::LeftX)], 0.15f) << "raw axes stay raw";
    input.SetGamepadAxis(0, GamepadAxis::LeftX, 0.6f);
    input.SetGamepadAxis(0, GamepadAxis::LeftY, 0.0f);
    Frame();
    EXPECT_NEAR(input.Gamepad(0).leftStick.x, 0.5f, 1e-5f);   // (0.6 - 0.2) / 0.8
    // The range beyond the dead zone is stretched so that full deflection still reaches 1: (1.0 -
    // 0.2) / 0.8.
    input.SetGamepadAxis(0, GamepadAxis::LeftX, 1.0f);
    Frame();
    EXPECT_NEAR(input.Gamepad(0).leftStick.x, 1.0f, 1e-5f);
}

TEST_F(InputTest, ADisconnectedGamepadReleasesItsButtons) {
    input.SetGamepadButton(2, GamepadButton::X, true);
    input.SetGamepadButton(2, GamepadButton::B, true);
    Frame();
    EXPECT_TRUE(input.Gamepad(2).connected) << "buttons of a pad the backend never announced still arrive";
    // The pad goes away with X and B still down. Their release edges must remain readable on the
    // disconnected pad for that frame, and the Back key held by B must come up too, or it would
    // stay down for good.
    input.GamepadDisconnected(2);
    Frame();
    EXPECT_FALSE(input.Gamepad(2).connected);
    EXPECT_TRUE(input.Gamepad(2).Released(GamepadButton::X));
    EXPECT_FALSE(input.Gamepad(2).Held(GamepadButton::X));
    EXPECT_TRUE(input.GetKeyUp(Key::Back));
    EXPECT_EQ(input.GamepadCount(), 0);
}

TEST_F(InputTest, LosingFocusReleasesEverythingWithoutAGesture) {
    input.PressKey(Key::LeftShift);
    input.PointerDown(1, 500, 300, NextFrameTime());
    Frame();
    // 40 px is 0.42 in, enough for a flick left that is waiting to see whether it becomes a swipe.
    // ReleaseAll has to drop it, where an ordinary release would raise it.
    input.PointerMove(1, 460, 300, NextFrameTime());   // an armed horizontal flick
    input.ReleaseAll();
    Frame();
    EXPECT_TRUE(input.GetKeyUp(Key::LeftShift));
    ASSERT_EQ(input.PointerCount(), 1);
    EXPECT_TRUE(input.GetPointer(0).released);
    // A held sideways flick can also settle by itself without a release, so half a second of
    // frames gives a leftover one time to appear.
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(FrameGestures().empty());
        Frame();
    }
    // The real release may arrive after the pointer has already been let go; it must not bring the
    // old stroke back.
    input.PointerUp(1, 460, 300, NextFrameTime());
    Frame();
    EXPECT_TRUE(FrameGestures().empty());
}

TEST_F(InputTest, GestureHandlersSeeTheWholeFrameAndTheirInputWaitsForTheNext) {
    bool keySeen = false;
    // Num1 is queued after Up, so seeing it here shows that the whole queue is applied before any
    // handler runs.
    input.flicked.Add([&](SwipeDirection) {
        keySeen = input.GetKeyDown(Key::Num1);
        input.PressKey(Key::Down);   // from a handler: applied next frame
    });
    input.PressKey(Key::Up);
    input.PressKey(Key::Num1);   // after the flick's key, same frame
    Frame();
    // This has to be read before the next Frame(): the second flick runs the handler again and
    // overwrites keySeen when Num1 is no longer newly pressed.
    EXPECT_TRUE(keySeen);
    EXPECT_EQ(events, Strings{"flick up"});
    Frame();
    EXPECT_EQ(events, Strings{"flick down"});
}

} // namespace
} // namespace kvx
