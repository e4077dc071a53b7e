// Input: the state of keys, pointers (mouse and touches), gamepads and the
// screen for the current frame, and the gestures recognised in it.
//
// Index
//   Frame model ....... how events become this frame's state
//   Keys .............. held / pressed this frame / released this frame
//   Pointers .......... mouse (id 0) and touches
//   Screen ............ size in pixels, dpi
//   Gamepads .......... SDL game controllers, up to kMaxGamepads
//   Gestures .......... flicks and swipes, as events and as this frame's array
//   Bindings .......... keys and pads that give gestures and the back key
//
// Frame model. Events are fed between frames, by the SDL backend
// (InputSdl::ProcessEvent) or directly (tests, the harness's InputScript)
// through PressKey, PointerDown and the rest. They are queued in order and
// applied at the start of the next frame, in the world's preUpdate hook:
// that frame sees the presses and releases as edges, even a key pressed and
// released between two frames (down and up both true, held false). Gesture
// events are raised in the same hook, after the frame's state is complete,
// so handlers and every component's Update see one consistent frame.
// Event and pointer times are seconds on the world's real-time clock
// (World::Get().time.realtimeSinceStartup), which does not stop when the game
// is paused.
//
// Cost: applying events and raising gestures allocates nothing in the steady
// state (queues and arrays keep their capacity); queries are O(1) except
// FindPointer, which scans at most kMaxPointers.
#pragma once

#include <array>
#include <bitset>
#include <span>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/event.h"
#include "engine/core/world.h"
#include "engine/input/gamepad.h"
#include "engine/input/gesture.h"
#include "engine/input/input_bindings.h"
#include "engine/input/key.h"

namespace kvx {

enum class PointerKind : uint8_t { Mouse = 0, Touch };

struct Pointer {
    int id = 0;                        // 0 is the mouse; touches have their own ids
    PointerKind kind = PointerKind::Mouse;
    glm::vec2 position{0.0f};          // pixels, y down
    glm::vec2 delta{0.0f};             // pixels moved this frame
    glm::vec2 downPosition{0.0f};
    double downTime = 0.0;             // seconds, real-time clock
    bool pressed = false;              // went down this frame
    bool held = false;                 // down at the end of this frame
    bool released = false;             // went up this frame (it leaves the list next frame)
};

// One press of this frame: a key, a pointer going down, a gamepad button or a stick flick. The
// calibration screen takes taps from them, the controls screen the input to bind.
enum class PressSource : uint8_t { Key = 0, Pointer, Gamepad };
struct InputPress {
    PressSource source = PressSource::Key;
    Key key = Key::None;               // Key: the key, with the modifiers held when it went down
    uint8_t modifiers = kModNone;
    PadInput pad = PadInput::Count;    // Gamepad: the button, or StickUp .. StickRight
    int slot = 0;                      // Gamepad: the pad; Pointer: the pointer id
    glm::vec2 position{0.0f};          // Pointer: where it went down
    double time = 0.0;                 // seconds, real-time clock
};

struct GamepadState {
    bool connected = false;
    std::bitset<kGamepadButtonCount> held, pressed, released;
    std::array<float, kGamepadAxisCount> axes{};   // raw, sticks -1..1 (y down), triggers 0..1
    glm::vec2 leftStick{0.0f};                     // after the radial dead zone, rescaled to 0..1, y down
    bool stickLatched = false;                     // a stick flick was given; waits for the stick to come back

    bool Held(GamepadButton b) const { return held[static_cast<size_t>(b)]; }
    bool Pressed(GamepadButton b) const { return pressed[static_cast<size_t>(b)]; }
    bool Released(GamepadButton b) const { return released[static_cast<size_t>(b)]; }
};

class Input : public WorldModule {
public:
    static constexpr int kMaxPointers = 10;
    static constexpr int kMaxGamepads = 4;
    static constexpr int kMousePointer = 0;
    static constexpr float kDefaultDpi = 96.0f;   // when the platform cannot tell

    Input();             // attaches to the current world's preUpdate; made by World::Module
    ~Input() override;

    static Input& Get();                          // World::Get().Module<Input>()

    // Frame --------------------------------------------------------------------
    // Applies the queued events and recognises gestures; the preUpdate hook calls it.
    void BeginFrame(double now);
    // Raised at the start of BeginFrame, before the queue is applied: drivers that
    // inject events per frame (InputScript, replays) feed the frame here.
    Event<double> beforeFrame;

    // Keys ---------------------------------------------------------------------
    void PressKey(Key key);                       // queued; a press of a held key is ignored
    void ReleaseKey(Key key);
    bool GetKey(Key key) const { return keyHeld[Idx(key)]; }            // held at the end of this frame
    bool GetKeyDown(Key key) const { return keyDown[Idx(key)]; }        // went down this frame
    bool GetKeyUp(Key key) const { return keyUp[Idx(key)]; }            // went up this frame
    uint8_t Modifiers() const;                    // KeyModifier bits of the held keys
    bool AnyKeyDown() const { return keyDown.any(); }

    // Pointers -----------------------------------------------------------------
    // A pointer stroke; id 0 is the mouse (its left button), other ids are touches.
    void PointerDown(int id, float x, float y, double time);
    void PointerMove(int id, float x, float y, double time);   // a move of the mouse with no button only moves MousePosition
    void PointerUp(int id, float x, float y, double time);
    void PointerCancel(int id);                   // ends the stroke with no gesture
    int PointerCount() const { return pointerCount; }          // down, or released this frame
    const Pointer& GetPointer(int index) const { return pointers[static_cast<size_t>(index)]; }   // 0 .. PointerCount()-1, in order of going down
    const Pointer* FindPointer(int id) const;     // null when not in this frame's list
    bool AnyPointerPressed() const;               // some pointer went down this frame
    glm::vec2 MousePosition() const { return mousePosition; }

    // Screen -------------------------------------------------------------------
    void SetScreenSize(int width, int height);    // pixels
    void SetDpi(float dpi);                       // <= 0: unknown, kDefaultDpi
    int ScreenWidth() const { return screenWidth; }
    int ScreenHeight() const { return screenHeight; }
    float Dpi() const { return dpi; }

    // Gamepads -----------------------------------------------------------------
    void GamepadConnected(int slot);              // 0 .. kMaxGamepads-1; out-of-range slots are ignored
    void GamepadDisconnected(int slot);           // releases its buttons (edges this frame)
    void SetGamepadButton(int slot, GamepadButton button, bool down);
    void SetGamepadAxis(int slot, GamepadAxis axis, float value);   // sticks -1..1, triggers 0..1
    const GamepadState& Gamepad(int slot) const { return pads[static_cast<size_t>(slot)]; }
    int GamepadCount() const;                     // connected pads

    // Releases every key, pointer and pad button (window lost focus); no gestures.
    void ReleaseAll();

    // Gestures -----------------------------------------------------------------
    std::span<const Gesture> Gestures() const { return gestures; }   // this frame's, valid until the next
    Event<SwipeDirection> flicked;                // every flick of this frame, in order
    Event<SwipeDirection> swiped;                 // every swipe (Left or Right) of this frame
    Event<const Gesture&> gestured;               // every gesture with its details, before flicked/swiped
    // A gesture given directly (scripts): delivered next frame like a recognised one.
    void InjectGesture(GestureKind kind, SwipeDirection direction, GestureSource source = GestureSource::Script);
    GestureRecognizer& Recognizer() { return recognizer; }   // thresholds live here

    // Presses -------------------------------------------------------------------
    std::span<const InputPress> Presses() const { return presses; }   // this frame's, in order; valid until the next
    // While suspended, keys and pads give no gestures and no back key (Escape still is one): a
    // screen that takes the next press for itself (binding a key, tapping along) sets it.
    void SuspendBindings(bool suspended) { bindingsSuspended = suspended; }
    bool BindingsSuspended() const { return bindingsSuspended; }

    // Bindings -----------------------------------------------------------------
    const InputBindings& Bindings() const { return bindings; }
    void SetBindings(const InputBindings& b) { bindings = b; bindingsLoaded = true; }
    // The player's bindings file, "<dataDir>/InputBindings.json" of the last LoadBindings (empty
    // without a data dir). SaveBindings writes the present bindings there (a whole file, replaced
    // at once); ResetBindings removes it and goes back to the shipped ones. Both log and return
    // false when the file cannot be written or removed; the bindings in use change anyway.
    std::string PlayerBindingsFile() const;
    bool SaveBindings();
    bool ResetBindings();
    // The shipped "Settings/InputBindings" over the built-in defaults, then
    // "<dataDir>/InputBindings.json" when dataDir is given and the file exists.
    // Problems are logged as warnings; what could not be read keeps its default.
    // The app calls it at start-up with its data dir; when nothing has set the
    // bindings by the first frame, that frame loads the shipped file alone.
    void LoadBindings(const std::string& dataDir = "");

private:
    enum class EventType : uint8_t { KeyDown, KeyUp, PointerDown, PointerMove, PointerUp, PointerCancel,
                                     PadConnect, PadDisconnect, PadButton, PadAxis, Gesture, ReleaseAll };
    struct QueuedEvent {
        EventType type;
        uint8_t code = 0;        // key, button, axis, gesture kind
        uint8_t code2 = 0;       // gesture direction, button state
        uint8_t code3 = 0;       // gesture source
        int id = 0;              // pointer id or pad slot
        float x = 0.0f, y = 0.0f;
        double time = 0.0;
    };

    static size_t Idx(Key k) { return static_cast<size_t>(k); }
    void Queue(const QueuedEvent& e) { queue.push_back(e); }
    void Apply(const QueuedEvent& e, double now);
    void ApplyKey(Key key, bool down, double now);
    void ApplyPadButton(int slot, GamepadButton button, bool down, double now);
    void ApplyStick(GamepadState& pad, double now);
    void FireAction(InputAction action, GestureSource source, bool down, double now);
    void AddGesture(GestureKind kind, SwipeDirection dir, GestureSource source, double now);
    void DrainRecognizer();
    Pointer* FindPointerMutable(int id);

    World* world = nullptr;
    EventHandle hook = 0;

    std::vector<QueuedEvent> queue, applying;     // swapped each frame; both keep their capacity
    std::bitset<kKeyCount> keyHeld, keyDown, keyUp;
    std::array<int8_t, kKeyCount> keyAction{};    // the action a held key's press gave, -1 none

    std::array<Pointer, kMaxPointers> pointers{};
    int pointerCount = 0;
    glm::vec2 mousePosition{0.0f};

    std::array<GamepadState, kMaxGamepads> pads{};

    int screenWidth = 0, screenHeight = 0;
    float dpi = kDefaultDpi;

    GestureRecognizer recognizer;
    std::vector<Gesture> gestures;
    std::vector<InputPress> presses;
    InputBindings bindings = InputBindings::Defaults();
    bool bindingsLoaded = false;
    bool bindingsSuspended = false;
    std::string bindingsDir;      // the data dir the player's file lives in
};

} // namespace kvx
