// Rebinding keys and gamepad inputs as the controls screen does: slots,
// refused conflicts, reserved keys, the player's file written and reset, the
// presses a frame reports and bindings held off while a screen takes the
// next press; gamepads through SDL's own virtual joystick.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/resources.h"
#include "engine/input/input_sdl.h"
#include "engine_input/input_test_support.h"
#include "support/temp_dir.h"

namespace kvx {
namespace {

using Names = std::vector<std::string>;

// Names come out in stored order, so an entry's position in the result is its slot. The action's
// numeric value indexes the array of lists.
Names KeyNames(const InputBindings& b, InputAction a) {
    Names out;
    for (const KeyChord& c : b.keys[static_cast<size_t>(a)]) out.push_back(KeyChordName(c));
    return out;
}
Names PadNames(const InputBindings& b, InputAction a) {
    Names out;
    for (PadInput p : b.pad[static_cast<size_t>(a)]) out.push_back(PadInputName(p));
    return out;
}

TEST(Rebinding, a_key_goes_into_its_slot_and_a_key_another_action_has_is_refused) {
    struct Case {
        InputAction action;
        int slot;
        const char* chord;
        BindResult result;
        Names keys;            // the action's keys afterwards
        InputAction owner;     // for inUse
    };
    using A = InputAction;
    // Up starts as Up, W, Space. A bind to slot 0 swaps only that entry, so J gives J, W, Space,
    // while a bind to slot 1 drops everything from there on, so K gives Up, K. Space in slot 0
    // replaces Up and also leaves its old place, which ends as Space, W with no duplicate. Refused
    // rows list the default keys again.
    const Case cases[] = {
        {A::Up, 0, "J", BindResult::bound, {"J", "W", "Space"}, A::Up},           // the first key replaced
        {A::Up, 1, "K", BindResult::bound, {"Up", "K"}, A::Up},                   // the rest replaced by one
        {A::Up, 0, "Space", BindResult::bound, {"Space", "W"}, A::Up},            // its own key moves to the front
        {A::Up, 0, "Up", BindResult::unchanged, {"Up", "W", "Space"}, A::Up},
        {A::Up, 0, "Left", BindResult::inUse, {"Up", "W", "Space"}, A::Left},
        {A::Left, 1, "Shift+D", BindResult::inUse, {"Left", "A"}, A::SwipeRight},
        {A::Left, 1, "Ctrl+D", BindResult::bound, {"Left", "Ctrl+D"}, A::Left},  // a chord is its own binding
        {A::Down, 0, "Escape", BindResult::reserved, {"Down", "S"}, A::Down},
        {A::Down, 0, "F11", BindResult::reserved, {"Down", "S"}, A::Down},
        {A::Down, 0, "LeftShift", BindResult::reserved, {"Down", "S"}, A::Down},
        {A::Back, 1, "Backspace", BindResult::bound, {"Backspace"}, A::Back},     // an empty list takes it first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(InputActionName(c.action)) + " <- " + c.chord);
        // Fresh defaults for every row keep the rows independent, so they can be reordered or
        // added to freely.
        InputBindings b = InputBindings::Defaults();
        // Seeded with the action itself. The inUse rows expect a different action, so they pass
        // only if BindKey wrote the owner.
        InputAction owner = c.action;
        // The parsed chord is dereferenced unchecked, so every chord text in the table has to be
        // one ParseKeyChord accepts.
        EXPECT_EQ(b.BindKey(c.action, c.slot, *ParseKeyChord(c.chord), &owner), c.result);
        EXPECT_EQ(KeyNames(b, c.action), c.keys);
        if (c.result == BindResult::inUse) {
            EXPECT_EQ(owner, c.owner);
            EXPECT_EQ(b, InputBindings::Defaults());   // nothing changed
        }
    }
}

// The steps share one set of bindings and depend on their order: X has to push A out of Up's slot
// 1 before Down can take A, or that bind would be refused as in use.
TEST(Rebinding, a_gamepad_input_goes_into_its_slot_and_one_in_use_is_refused) {
    InputBindings b = InputBindings::Defaults();
    InputAction owner = InputAction::Up;
    EXPECT_EQ(b.BindPad(InputAction::Up, 1, *ParsePadInput("X")), BindResult::bound);
    EXPECT_EQ(PadNames(b, InputAction::Up), (Names{"DPadUp", "X"}));
    // B belongs to Back, so the bind is refused. owner was set to Up beforehand, which makes Back
    // proof that the call filled it in.
    EXPECT_EQ(b.BindPad(InputAction::Up, 0, *ParsePadInput("B"), &owner), BindResult::inUse);
    EXPECT_EQ(owner, InputAction::Back);
    EXPECT_EQ(b.BindPad(InputAction::Down, 1, *ParsePadInput("A")), BindResult::bound);   // A was let go by Up
    EXPECT_EQ(PadNames(b, InputAction::Down), (Names{"DPadDown", "A"}));
}

// Changes a key with a modifier, two gamepad inputs and a stick setting, so that each kind of
// value passes through the JSON.
TEST(Rebinding, the_written_file_reads_back_as_the_same_bindings) {
    InputBindings b = InputBindings::Defaults();
    ASSERT_EQ(b.BindKey(InputAction::Up, 0, *ParseKeyChord("Alt+J")), BindResult::bound);
    ASSERT_EQ(b.BindPad(InputAction::SwipeLeft, 1, *ParsePadInput("Y")), BindResult::bound);
    ASSERT_EQ(b.BindPad(InputAction::Back, 1, *ParsePadInput("Start")), BindResult::bound);
    b.stick.flick = 0.7f;
    // Reading starts from the defaults, so a change that ToJson left out would stay at its default
    // and fail the comparison.
    InputBindings read = InputBindings::Defaults();
    ASSERT_TRUE(read.Apply(b.ToJson(), "InputBindings.json"));
    EXPECT_EQ(read, b);
}

class PlayerFileTest : public test::InputWorld {
protected:
    // The base fixture has already set the default bindings, and dir exists before this body runs.
    // The old roots are kept before they are replaced, and the test content is in place before
    // LoadBindings runs.
    PlayerFileTest() {
        saved = Resources::Roots();
        Resources::SetRoots({KVX_TEST_CONTENT_DIR});
        input.LoadBindings(dir.path);
    }
    // The roots are static state that outlives the fixture, so without this later tests in the
    // same process would look in the test content folder.
    ~PlayerFileTest() override { Resources::SetRoots(saved); }
    test::TempDir dir{"kvx-bindings"};
    std::vector<std::string> saved;
};

TEST_F(PlayerFileTest, saved_bindings_are_there_at_the_next_start_and_a_reset_brings_back_the_shipped_ones) {
    InputBindings b = input.Bindings();
    ASSERT_EQ(b.BindKey(InputAction::Up, 0, *ParseKeyChord("J")), BindResult::bound);
    // Bindings were edited in a local copy; they take effect, and can be saved, only once they are
    // set back.
    input.SetBindings(b);
    ASSERT_TRUE(input.SaveBindings());
    EXPECT_TRUE(std::filesystem::exists(dir.File("InputBindings.json")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("InputBindings.json.new")));

    // Nothing sets J on this second input module, so it can only come from the file in the shared
    // folder.
    World later;   // the next start
    Input& next = later.Module<Input>();
    next.LoadBindings(dir.path);
    EXPECT_EQ(KeyNames(next.Bindings(), InputAction::Up), (Names{"J", "W", "Space"}));

    ASSERT_TRUE(next.ResetBindings());
    EXPECT_FALSE(std::filesystem::exists(dir.File("InputBindings.json")));
    EXPECT_EQ(next.Bindings(), InputBindings::Defaults());
}

TEST_F(PlayerFileTest, without_a_data_dir_saving_says_so_and_keeps_the_bindings_in_use) {
    // Replaces the folder the fixture loaded from, so the save below has nowhere to write.
    input.LoadBindings("");
    InputBindings b = input.Bindings();
    b.BindKey(InputAction::Up, 0, *ParseKeyChord("J"));
    input.SetBindings(b);
    EXPECT_FALSE(input.SaveBindings());
    EXPECT_EQ(KeyNames(input.Bindings(), InputAction::Up), (Names{"J", "W", "Space"}));
}

class PressTest : public test::InputWorld {};

// Presses are listed in the order they were made: LeftShift 0, Left 1, pointer 2, A 3. Shift
// counts as a press of its own and also shows up as the modifier on Left. Shift+Left gives the
// swipe and A the flick; the pointer going down gives no gesture yet.
TEST_F(PressTest, a_frame_reports_its_presses_and_suspended_bindings_give_no_gestures) {
    input.PressKey(Key::LeftShift);
    input.PressKey(Key::Left);
    input.PointerDown(Input::kMousePointer, 10.0f, 20.0f, NextFrameTime());
    input.SetGamepadButton(0, GamepadButton::A, true);
    Frame();
    ASSERT_EQ(input.Presses().size(), 4u);
    EXPECT_EQ(input.Presses()[1].key, Key::Left);
    EXPECT_EQ(input.Presses()[1].modifiers, kModShift);
    EXPECT_EQ(input.Presses()[2].source, PressSource::Pointer);
    EXPECT_EQ(input.Presses()[3].pad, ToPadInput(GamepadButton::A));
    EXPECT_EQ(events, (std::vector<std::string>{"swipe left", "flick up"}));
    // Everything is still held here, so the empty list shows that holding is not reported as a new
    // press.
    Frame();
    EXPECT_TRUE(input.Presses().empty());

    // Lets go of everything and steps a frame first, so the two presses counted under suspension
    // are new ones.
    input.ReleaseKey(Key::Left);
    input.ReleaseKey(Key::LeftShift);
    input.SetGamepadButton(0, GamepadButton::A, false);
    input.PointerUp(Input::kMousePointer, 10.0f, 20.0f, NextFrameTime());
    Frame();
    input.SuspendBindings(true);
    // Space is one of Up's keys, yet no gesture may come of it while the press itself is still
    // listed.
    input.PressKey(Key::Space);
    input.SetGamepadButton(0, GamepadButton::B, true);   // B is back: not while suspended
    Frame();
    EXPECT_EQ(input.Presses().size(), 2u);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(input.GetKeyDown(Key::Back));
    input.PressKey(Key::Back);   // Escape always is
    Frame();
    EXPECT_TRUE(input.GetKeyDown(Key::Back));
}

// A pad made by SDL itself (VirtualPadSdl: SDL's virtual game controller), its events coming
// through SDL's queue and the backend as the game's window loop brings them.
class VirtualPadTest : public test::InputWorld {
protected:
    // The result is stored because a gtest ASSERT cannot end a test from a constructor; each test
    // asserts attached first and prints error. Both members are initialised before this body, so
    // their initialisers do not overwrite it.
    VirtualPadTest() { attached = pad.Attach(&error); }
    void Press(GamepadButton b) {
        pad.Press(ToPadInput(b));
        Frame();   // pressed
    }
    // Sends nothing to the pad itself; it steps one more frame, which also empties events before
    // the next press.
    void Release() { Frame(); }
    VirtualPadSdl pad{input};
    bool attached = false;
    std::string error;
};

TEST_F(VirtualPadTest, a_rebound_button_acts_and_the_one_it_replaced_no_longer_does) {
    ASSERT_TRUE(attached) << error;
    Frame();
    EXPECT_EQ(input.GamepadCount(), 1);
    Press(GamepadButton::A);
    EXPECT_EQ(events, (std::vector<std::string>{"flick up"}));
    ASSERT_EQ(input.Presses().size(), 1u);
    EXPECT_EQ(input.Presses()[0].pad, ToPadInput(GamepadButton::A));
    Release();

    InputBindings b = input.Bindings();
    // A sits in Up's slot 1 by default, so X takes its place and slot 0 keeps its input.
    ASSERT_EQ(b.BindPad(InputAction::Up, 1, ToPadInput(GamepadButton::X)), BindResult::bound);
    input.SetBindings(b);
    Press(GamepadButton::X);
    EXPECT_EQ(events, (std::vector<std::string>{"flick up"}));
    Release();
    Press(GamepadButton::A);
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(input.Presses().size(), 1u);   // still a press the controls screen can take
    Release();
}

TEST_F(VirtualPadTest, the_stick_pushed_all_the_way_is_a_stick_flick) {
    ASSERT_TRUE(attached) << error;
    Frame();
    // Goes to the pad directly, as the Press helper takes only buttons. One full push must give
    // exactly one gesture and one press.
    pad.Press(PadInput::StickDown);
    Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"flick down"}));
    ASSERT_EQ(input.Presses().size(), 1u);
    EXPECT_EQ(input.Presses()[0].pad, PadInput::StickDown);
}

} // namespace
} // namespace kvx
