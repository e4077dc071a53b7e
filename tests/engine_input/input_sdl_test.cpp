// The SDL backend's translation of events, fed with hand-made SDL_Events
// (no SDL_Init: the translation needs no video or controller subsystem).
#include "engine/input/input_sdl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine_input/input_test_support.h"

namespace kvx {
namespace {

using Strings = std::vector<std::string>;

// Each helper builds one SDL_Event and hands it straight to ProcessEvent; the result is read from
// input after the next Frame().
class InputSdlTest : public test::InputWorld {
protected:
    InputSdl sdl{input};

    // Only the scancode is filled in, so the translation has to work from the physical key and not
    // from the layout's symbol.
    void KeyEvent(SDL_Scancode sc, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = sc;
        e.key.repeat = repeat ? 1 : 0;
        sdl.ProcessEvent(e);
    }
    void MouseButton(bool down, int x, int y, uint8_t button = SDL_BUTTON_LEFT, uint32_t which = 0) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.which = which;
        e.button.x = x;
        e.button.y = y;
        sdl.ProcessEvent(e);
    }
    // x and y are fractions of the window from 0 to 1, as SDL reports touches, not pixels.
    void Finger(uint32_t type, int64_t finger, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        sdl.ProcessEvent(e);
    }
    // instance is SDL's joystick instance id, not the pad index that input.Gamepad() takes.
    void PadButton(int32_t instance, uint8_t button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.which = instance;
        e.cbutton.button = button;
        sdl.ProcessEvent(e);
    }
    void PadAxis(int32_t instance, uint8_t axis, int16_t value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.which = instance;
        e.caxis.axis = axis;
        e.caxis.value = value;
        sdl.ProcessEvent(e);
    }
};

TEST_F(InputSdlTest, EscapeAndAndroidBackBothPressTheBackKey) {
    for (SDL_Scancode sc : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_AC_BACK}) {
        SCOPED_TRACE(sc);
        KeyEvent(sc, true);
        Frame();
        EXPECT_TRUE(input.GetKeyDown(Key::Back));
        KeyEvent(sc, false);
        Frame();
        EXPECT_TRUE(input.GetKeyUp(Key::Back));
    }
}

TEST_F(InputSdlTest, KeysArePhysicalAndRepeatsAreDropped) {
    KeyEvent(SDL_SCANCODE_W, true);
    Frame();
    EXPECT_TRUE(input.GetKeyDown(Key::W));
    EXPECT_EQ(events, Strings{"flick up"});
    KeyEvent(SDL_SCANCODE_W, true, true);   // auto-repeat
    KeyEvent(SDL_SCANCODE_W, true, true);
    Frame();
    EXPECT_TRUE(events.empty());
    KeyEvent(SDL_SCANCODE_W, false);
    // Shift is queued ahead of Right in the same frame and already counts when Right is matched,
    // so the result is a swipe and not a flick; 9 and F11 raise no gesture.
    KeyEvent(SDL_SCANCODE_LSHIFT, true);
    KeyEvent(SDL_SCANCODE_RIGHT, true);
    KeyEvent(SDL_SCANCODE_9, true);
    KeyEvent(SDL_SCANCODE_F11, true);
    Frame();
    EXPECT_EQ(events, Strings{"swipe right"});
    EXPECT_TRUE(input.GetKeyDown(Key::Num9));
    EXPECT_TRUE(input.GetKeyDown(Key::F11));
}

TEST_F(InputSdlTest, TheLeftMouseButtonIsPointerZero) {
    MouseButton(true, 40, 50);
    // The right button at the same spot must not add a pointer, hence the count of 1 below.
    MouseButton(true, 40, 50, SDL_BUTTON_RIGHT);
    Frame();
    ASSERT_EQ(input.PointerCount(), 1);
    EXPECT_EQ(input.GetPointer(0).id, Input::kMousePointer);
    EXPECT_EQ(input.GetPointer(0).position, glm::vec2(40, 50));
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 45;
    move.motion.y = 20;
    sdl.ProcessEvent(move);
    MouseButton(false, 45, 20);
    Frame();
    EXPECT_TRUE(input.GetPointer(0).released);
    EXPECT_EQ(input.MousePosition(), glm::vec2(45, 20));
    // Mouse events SDL makes up from touches are dropped: the touch itself is the pointer.
    MouseButton(true, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
    // The released pointer leaves the list in the first frame. A pointer from the touch-made press
    // would still be held after the second, as no button-up is sent.
    Frame();
    Frame();
    EXPECT_EQ(input.PointerCount(), 0);
}

TEST_F(InputSdlTest, TouchesArePlacedOnTheScreenAndGetSmallIds) {
    // Unequal sides expose swapped axes: (0.1, 0.9) becomes 0.1 * 1000 = 100 and 0.9 * 2000 =
    // 1800.
    input.SetScreenSize(1000, 2000);
    Finger(SDL_FINGERDOWN, 123456789, 0.5f, 0.5f);
    Finger(SDL_FINGERDOWN, 42, 0.1f, 0.9f);
    Frame();
    ASSERT_EQ(input.PointerCount(), 2);
    EXPECT_EQ(input.GetPointer(0).id, 1);
    EXPECT_EQ(input.GetPointer(0).kind, PointerKind::Touch);
    EXPECT_EQ(input.GetPointer(0).position, glm::vec2(500, 1000));
    EXPECT_EQ(input.GetPointer(1).id, 2);
    EXPECT_EQ(input.GetPointer(1).position, glm::vec2(100, 1800));
    Finger(SDL_FINGERMOTION, 123456789, 0.5f, 0.45f);   // 100 px up at 96 dpi: a flick
    Finger(SDL_FINGERUP, 123456789, 0.5f, 0.45f);
    Frame();
    EXPECT_EQ(events, Strings{"flick up"});
    Finger(SDL_FINGERDOWN, 777, 0.2f, 0.2f);   // reuses the freed id
    Frame();
    // The old pointer 1 had its release frame above and is gone by now, so this can only be the
    // new finger; finger 42 still holds id 2.
    EXPECT_NE(input.FindPointer(1), nullptr);
}

TEST_F(InputSdlTest, ControllerButtonsAndTheStickReachTheirPad) {
    // No device-added event is sent: the first button from instance 9 is enough to bring up pad 0.
    // Instance 4 later becomes pad 1, by order of arrival and not by number.
    PadButton(9, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    Frame();
    EXPECT_EQ(input.GamepadCount(), 1);
    EXPECT_TRUE(input.Gamepad(0).Held(GamepadButton::DPadLeft));
    EXPECT_EQ(events, Strings{"flick left"});
    PadButton(9, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    PadButton(4, SDL_CONTROLLER_BUTTON_B, true);   // a second pad
    Frame();
    EXPECT_EQ(input.GamepadCount(), 2);
    EXPECT_TRUE(input.Gamepad(1).Pressed(GamepadButton::B));
    EXPECT_TRUE(input.GetKeyDown(Key::Back));
    // The lowest raw value must give -1.0: dividing by 32767 alone would give about -1.00003,
    // which EXPECT_FLOAT_EQ rejects. Negative y is up.
    PadAxis(9, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    Frame();
    EXPECT_FLOAT_EQ(input.Gamepad(0).axes[static_cast<size_t>(GamepadAxis::LeftY)], -1.0f);
    EXPECT_EQ(events, Strings{"flick up"});
    // B on instance 4 is still down, so removing the pad has to release it, which lifts the Back
    // key it was holding.
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 4;
    sdl.ProcessEvent(removed);
    Frame();
    EXPECT_EQ(input.GamepadCount(), 1);
    EXPECT_TRUE(input.GetKeyUp(Key::Back));
}

TEST_F(InputSdlTest, LosingFocusReleasesHeldKeys) {
    KeyEvent(SDL_SCANCODE_A, true);
    Frame();
    // No key-up is sent for A, so its release can only come from the focus event.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    sdl.ProcessEvent(e);
    Frame();
    EXPECT_TRUE(input.GetKeyUp(Key::A));
    EXPECT_FALSE(input.GetKey(Key::A));
}

} // namespace
} // namespace kvx
