/*
 * Translates SDL events into calls on Input, and can put a virtual gamepad into SDL whose presses
 * travel the same way. InputSdl maps SDL's codes to the engine's and keeps two small tables that
 * turn SDL's pad and finger ids into stable slot numbers. VirtualPadSdl queues presses, sets one
 * state change per frame on its virtual joystick, then pumps SDL and hands the events to an
 * InputSdl of its own. Attach must succeed before queued presses are played.
 */
#include "engine/input/input_sdl.h"

#include <SDL.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"

namespace kvx {

namespace {

Key KeyFromScancode(SDL_Scancode sc) {
    // The three ranges are mapped by offset, so Key must list A to Z, Num1 to Num9 and F1 to F12
    // without gaps: D is A + 3. SDL places the 0 key after 9, so it has its own case below.
    // Scancodes name positions on the keyboard, so the result does not follow the user's layout.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Num1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_0: return Key::Num0;
        case SDL_SCANCODE_UP: return Key::Up;
        case SDL_SCANCODE_DOWN: return Key::Down;
        case SDL_SCANCODE_LEFT: return Key::Left;
        case SDL_SCANCODE_RIGHT: return Key::Right;
        case SDL_SCANCODE_SPACE: return Key::Space;
        case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return Key::Enter;
        case SDL_SCANCODE_TAB: return Key::Tab;
        case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
        case SDL_SCANCODE_ESCAPE: case SDL_SCANCODE_AC_BACK: return Key::Back;
        case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT: return Key::RightShift;
        case SDL_SCANCODE_LCTRL: return Key::LeftCtrl;
        case SDL_SCANCODE_RCTRL: return Key::RightCtrl;
        case SDL_SCANCODE_LALT: return Key::LeftAlt;
        case SDL_SCANCODE_RALT: return Key::RightAlt;
        case SDL_SCANCODE_INSERT: return Key::Insert;
        case SDL_SCANCODE_DELETE: return Key::Delete;
        case SDL_SCANCODE_HOME: return Key::Home;
        case SDL_SCANCODE_END: return Key::End;
        case SDL_SCANCODE_PAGEUP: return Key::PageUp;
        case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
        case SDL_SCANCODE_MINUS: return Key::Minus;
        case SDL_SCANCODE_EQUALS: return Key::Equals;
        case SDL_SCANCODE_LEFTBRACKET: return Key::LeftBracket;
        case SDL_SCANCODE_RIGHTBRACKET: return Key::RightBracket;
        case SDL_SCANCODE_SEMICOLON: return Key::Semicolon;
        case SDL_SCANCODE_APOSTROPHE: return Key::Apostrophe;
        case SDL_SCANCODE_COMMA: return Key::Comma;
        case SDL_SCANCODE_PERIOD: return Key::Period;
        case SDL_SCANCODE_SLASH: return Key::Slash;
        case SDL_SCANCODE_BACKSLASH: return Key::Backslash;
        case SDL_SCANCODE_GRAVE: return Key::Grave;
        default: return Key::None;
    }
}

bool ButtonFromSdl(uint8_t b, GamepadButton* out) {
    // *out is written just when the result is true; callers pass an uninitialised variable and
    // must test the result first.
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: *out = GamepadButton::A; return true;
        case SDL_CONTROLLER_BUTTON_B: *out = GamepadButton::B; return true;
        case SDL_CONTROLLER_BUTTON_X: *out = GamepadButton::X; return true;
        case SDL_CONTROLLER_BUTTON_Y: *out = GamepadButton::Y; return true;
        case SDL_CONTROLLER_BUTTON_BACK: *out = GamepadButton::Select; return true;
        case SDL_CONTROLLER_BUTTON_GUIDE: *out = GamepadButton::Guide; return true;
        case SDL_CONTROLLER_BUTTON_START: *out = GamepadButton::Start; return true;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: *out = GamepadButton::LeftStick; return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: *out = GamepadButton::RightStick; return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: *out = GamepadButton::LeftShoulder; return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: *out = GamepadButton::RightShoulder; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: *out = GamepadButton::DPadUp; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: *out = GamepadButton::DPadDown; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: *out = GamepadButton::DPadLeft; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: *out = GamepadButton::DPadRight; return true;
        default: return false;
    }
}

bool AxisFromSdl(uint8_t a, GamepadAxis* out) {
    switch (a) {
        case SDL_CONTROLLER_AXIS_LEFTX: *out = GamepadAxis::LeftX; return true;
        case SDL_CONTROLLER_AXIS_LEFTY: *out = GamepadAxis::LeftY; return true;
        case SDL_CONTROLLER_AXIS_RIGHTX: *out = GamepadAxis::RightX; return true;
        case SDL_CONTROLLER_AXIS_RIGHTY: *out = GamepadAxis::RightY; return true;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: *out = GamepadAxis::LeftTrigger; return true;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: *out = GamepadAxis::RightTrigger; return true;
        default: return false;
    }
}

} // namespace

InputSdl::InputSdl(Input& in) : input(in) {
    // -1 marks a free entry in both tables. Zero would not do, as SDL numbers joystick instances
    // from 0.
    padInstance.fill(-1);
    fingers.fill(-1);
}

InputSdl::~InputSdl() {
    for (_SDL_GameController*& c : padHandle) {
        if (c) SDL_GameControllerClose(c);
        c = nullptr;
    }
}

double InputSdl::Now() const {
    // Pointer strokes are stamped with the world's real time; with no world every stamp is 0.
    World* w = World::TryGet();
    return w ? w->time.realtimeSinceStartup : 0.0;
}

void InputSdl::SetWindow(SDL_Window* w) {
    window = w;
    // A null window is remembered as such, while the screen size and dpi already given to Input
    // stay.
    if (!w) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(w, &width, &height);
    input.SetScreenSize(width, height);
    float ddpi = 0.0f;
    int display = SDL_GetWindowDisplayIndex(w);
    // The display index is negative on error and must not reach the dpi query. A failed query may
    // leave anything in ddpi, so it is set back to 0.
    if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) ddpi = 0.0f;
    input.SetDpi(ddpi);   // 0: unknown, the default applies
}

int InputSdl::PadSlot(int32_t instanceId, bool create) {
    // The whole table is searched for the id before a free slot is taken. With [-1, 7], pad 7 must
    // get slot 1 again and not be entered a second time in slot 0.
    for (size_t i = 0; i < padInstance.size(); ++i)
        if (padInstance[i] == instanceId) return static_cast<int>(i);
    if (!create) return -1;
    for (size_t i = 0; i < padInstance.size(); ++i)
        if (padInstance[i] < 0) {
            // Input hears of the pad here, once, when the slot is claimed, whichever event brought
            // the pad to light.
            padInstance[i] = instanceId;
            input.GamepadConnected(static_cast<int>(i));
            return static_cast<int>(i);
        }
    return -1;
}

int InputSdl::TouchId(int64_t fingerId, bool create) {
    // The pointer id is the table index plus 1, so the first finger is 1; the finger-up case
    // subtracts 1 to find the entry again. A full table gives -1 and the extra finger is ignored.
    for (size_t i = 0; i < fingers.size(); ++i)
        if (fingers[i] == fingerId) return static_cast<int>(i) + 1;
    if (!create) return -1;
    for (size_t i = 0; i < fingers.size(); ++i)
        if (fingers[i] < 0) {
            fingers[i] = fingerId;
            return static_cast<int>(i) + 1;
        }
    return -1;
}

// Long on purpose: one case per kind of SDL event, each a few lines.
void InputSdl::ProcessEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeat sends more key-downs for a held key; without this test, holding a key
            // would press it over and over.
            if (e.key.repeat) break;
            Key k = KeyFromScancode(e.key.keysym.scancode);
            if (k == Key::None) break;
            if (e.type == SDL_KEYDOWN) input.PressKey(k);
            else input.ReleaseKey(k);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL also makes mouse events out of touches. Those are dropped because the finger
            // cases below deliver the same touch, which would otherwise count twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (e.type == SDL_MOUSEBUTTONDOWN)
                input.PointerDown(Input::kMousePointer, static_cast<float>(e.button.x), static_cast<float>(e.button.y), Now());
            else
                input.PointerUp(Input::kMousePointer, static_cast<float>(e.button.x), static_cast<float>(e.button.y), Now());
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            input.PointerMove(Input::kMousePointer, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), Now());
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // The reverse of the test for mouse events: touches that SDL made from the mouse are
            // already delivered as the mouse pointer.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            // Just a finger-down may claim an entry. Motion or release of an unlisted finger, such
            // as one forgotten when focus was lost, gives -1 and is skipped.
            int id = TouchId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (id < 0) break;
            // SDL gives finger positions as fractions of the window, so 0.5 on a width of 1080
            // becomes 540. The screen size must have been set before, by SetWindow or a size
            // event.
            const float x = e.tfinger.x * static_cast<float>(input.ScreenWidth());
            const float y = e.tfinger.y * static_cast<float>(input.ScreenHeight());
            if (e.type == SDL_FINGERDOWN) input.PointerDown(id, x, y, Now());
            else if (e.type == SDL_FINGERMOTION) input.PointerMove(id, x, y, Now());
            else {
                input.PointerUp(id, x, y, Now());
                fingers[static_cast<size_t>(id - 1)] = -1;
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);   // a device index here
            if (!c) {
                Log::Warning(Str("gamepad ", e.cdevice.which, " could not be opened: ", SDL_GetError()));
                break;
            }
            // Device indices shift as pads come and go, so the pad is filed under its instance id,
            // which the button, axis and removal events carry.
            SDL_JoystickID instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            int slot = PadSlot(instance, true);
            if (slot < 0) {
                // The name is read before the close, as it belongs to the controller. Without the
                // close, nothing would hold this handle any more.
                Log::Warning(Str("more than ", Input::kMaxGamepads, " gamepads; '", SDL_GameControllerName(c), "' is ignored"));
                SDL_GameControllerClose(c);
                break;
            }
            // SDL counts the opens of a controller. If this pad is announced twice, the second
            // open adds a count and this close takes the earlier one back, so one stays for the
            // slot.
            if (padHandle[static_cast<size_t>(slot)]) SDL_GameControllerClose(padHandle[static_cast<size_t>(slot)]);
            padHandle[static_cast<size_t>(slot)] = c;
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            // An unknown pad must not claim a slot here just to be removed from it.
            int slot = PadSlot(e.cdevice.which, false);   // an instance id here
            if (slot < 0) break;
            if (padHandle[static_cast<size_t>(slot)]) SDL_GameControllerClose(padHandle[static_cast<size_t>(slot)]);
            padHandle[static_cast<size_t>(slot)] = nullptr;
            padInstance[static_cast<size_t>(slot)] = -1;
            input.GamepadDisconnected(slot);
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            GamepadButton b;
            // A pad may claim its slot through a button or axis event before its arrival is
            // handled; it then has no handle yet, and the arrival finds the same slot and fills it
            // in.
            int slot = PadSlot(e.cbutton.which, true);
            if (slot >= 0 && ButtonFromSdl(e.cbutton.button, &b))
                input.SetGamepadButton(slot, b, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            GamepadAxis a;
            int slot = PadSlot(e.caxis.which, true);
            if (slot < 0 || !AxisFromSdl(e.caxis.axis, &a)) break;
            // Sticks are -32768..32767; triggers 0..32767.
            float v = e.caxis.value < 0 ? e.caxis.value / 32768.0f : e.caxis.value / 32767.0f;
            // The two divisors make both ends exact: -32768 gives -1 and 32767 gives 1. SDL's sign
            // is passed on, with up on a stick negative.
            input.SetGamepadAxis(slot, a, v);
            break;
        }
        case SDL_WINDOWEVENT:
            // With a known window, size and dpi are both read afresh, since another display may
            // have another density. Without one, the event's own size is all there is to go by.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
                if (window) SetWindow(window);
                else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) input.SetScreenSize(e.window.data1, e.window.data2);
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Releases that happen while another window has the focus may never arrive, so
                // held input is let go now. Clearing the fingers makes later events of an old
                // touch count as unknown until a new finger-down.
                input.ReleaseAll();
                fingers.fill(-1);
            }
            break;
        default: break;
    }
}

// VirtualPadSdl -------------------------------------------------------------------------

VirtualPadSdl::VirtualPadSdl(Input& in) : input(in), backend(in) {
    // The callback captures this, so the object must stay at its address while hooked.
    hook = input.beforeFrame.Add([this](double) { Frame(); });
}

VirtualPadSdl::~VirtualPadSdl() {
    // Unhooked first, so that Frame cannot run on an object being torn down.
    input.beforeFrame.Remove(hook);
    if (joystick) SDL_JoystickClose(joystick);
    if (deviceIndex >= 0) SDL_JoystickDetachVirtual(deviceIndex);
    if (subsystem) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool VirtualPadSdl::Attach(std::string* error) {
    // A second call after success does nothing and returns true. On failure the reason goes into
    // *error, so the pointer must be valid.
    if (joystick) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        *error = SDL_GetError();
        return false;
    }
    // Recorded at once, so that the destructor gives back this SDL_InitSubSystem even when a later
    // step fails.
    subsystem = true;
    SDL_VirtualJoystickDesc desc{};
    // SDL refuses a description whose version does not match its own. The rest is zeroed by the
    // braces, which leaves the optional callbacks unset.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // The counts come from SDL's controller enums because Set passes those enum values directly as
    // axis and button indices.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Kovalux virtual pad";
    deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    if (deviceIndex < 0) {
        *error = SDL_GetError();
        return false;
    }
    joystick = SDL_JoystickOpen(deviceIndex);
    if (!joystick) {
        *error = SDL_GetError();
        return false;
    }
    Pump();   // the controller's arrival
    return true;
}

void VirtualPadSdl::Press(PadInput which) {
    // Two queue entries, played one per frame, so the input is seen held for a frame before it is
    // let go. Two presses in a row take four frames.
    pending.push_back({which, true});
    pending.push_back({which, false});
}

void VirtualPadSdl::Set(PadInput which, bool down) {
    if (!joystick) return;
    // Letting go returns the axis to 0, the centre. A press goes to the end stop, which
    // ProcessEvent turns into -1 or 1.
    auto axis = [&](SDL_GameControllerAxis a, int16_t v) { SDL_JoystickSetVirtualAxis(joystick, a, down ? v : 0); };
    switch (which) {
        case PadInput::StickUp: axis(SDL_CONTROLLER_AXIS_LEFTY, -32768); return;
        case PadInput::StickDown: axis(SDL_CONTROLLER_AXIS_LEFTY, 32767); return;
        case PadInput::StickLeft: axis(SDL_CONTROLLER_AXIS_LEFTX, -32768); return;
        case PadInput::StickRight: axis(SDL_CONTROLLER_AXIS_LEFTX, 32767); return;
        default: break;
    }
    // Indexed by the PadInput value, so the order must match the button values; the stick
    // directions have returned above.
    static constexpr SDL_GameControllerButton kButtons[kGamepadButtonCount] = {
        SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
        SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_START,
        SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
        SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
        SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
    const auto index = static_cast<size_t>(which);
    // A value outside the table is ignored.
    if (index < std::size(kButtons)) SDL_JoystickSetVirtualButton(joystick, kButtons[index], down ? 1 : 0);
}

void VirtualPadSdl::Pump() {
    // The update turns the state set on the virtual joystick into queued events, so it has to come
    // before the polling. SDL has one queue for everything: the loop empties it, and events of
    // real devices go to this backend as well.
    SDL_JoystickUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) backend.ProcessEvent(e);
}

void VirtualPadSdl::Frame() {
    // Until Attach has succeeded the queue is left alone, so presses made earlier wait for the
    // pad.
    if (!joystick) return;
    if (!pending.empty()) {
        // One change per frame: a press and its release set before the same update would cancel
        // out and give no event. Pump follows at once, so Input has the change before the frame
        // begins.
        Set(pending.front().input, pending.front().down);
        pending.erase(pending.begin());
    }
    Pump();
}

} // namespace kvx
