// InputSdl: the SDL2 backend of Input. The app's loop hands it every SDL
// event; it translates keys (by scancode, so WASD stays under the left hand
// on any layout), the mouse (pointer 0, left button), touches (pointer ids
// from 1, positions scaled to the window), game controllers (opened when SDL
// reports them; needs SDL_INIT_GAMECONTROLLER), window size, dpi and focus.
//
// Only this backend's .cpp includes SDL; this header forward-declares its types.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/input/gamepad.h"

union SDL_Event;
struct SDL_Window;
struct _SDL_GameController;
struct _SDL_Joystick;

namespace kvx {

class Input;

class InputSdl {
public:
    explicit InputSdl(Input& input);
    ~InputSdl();                                   // closes the controllers it opened
    InputSdl(const InputSdl&) = delete;
    InputSdl& operator=(const InputSdl&) = delete;

    // Reads the window's size and its display's dpi (96 when SDL cannot tell).
    void SetWindow(SDL_Window* window);
    // Translates one event; events Input does not use are ignored. Key repeats are dropped.
    void ProcessEvent(const SDL_Event& event);

private:
    int PadSlot(int32_t instanceId, bool create);
    int TouchId(int64_t fingerId, bool create);
    double Now() const;

    Input& input;
    SDL_Window* window = nullptr;
    std::array<int32_t, 4> padInstance;            // SDL joystick instance id per pad slot, -1 free
    std::array<_SDL_GameController*, 4> padHandle{};
    std::array<int64_t, 9> fingers;                // SDL finger id per touch pointer id 1..9, -1 free
};

// VirtualPadSdl: a game controller made by SDL itself (SDL's virtual
// joystick of the game-controller type), for the automation harness and
// tests: no device is needed, and its presses come the whole way a real
// pad's do, from SDL's joystick state through SDL's event queue and InputSdl
// into Input. It drives itself from Input::beforeFrame: Press(input) holds
// the button (or pushes the left stick all the way) in the next frame and
// lets go in the one after, like a scripted key.
class VirtualPadSdl {
public:
    explicit VirtualPadSdl(Input& input);
    ~VirtualPadSdl();                      // detaches the pad and leaves SDL's controller subsystem
    VirtualPadSdl(const VirtualPadSdl&) = delete;
    VirtualPadSdl& operator=(const VirtualPadSdl&) = delete;

    bool Attach(std::string* error);       // starts SDL's controller subsystem and plugs the pad in
    bool Attached() const { return joystick != nullptr; }
    void Press(PadInput input);            // queued; pressed in the next frame, released in the one after
    bool Busy() const { return !pending.empty(); }

private:
    void Frame();                          // Input::beforeFrame
    void Set(PadInput input, bool down);
    void Pump();

    Input& input;
    InputSdl backend;
    _SDL_Joystick* joystick = nullptr;
    int deviceIndex = -1;
    bool subsystem = false;
    struct Pending {
        PadInput input;
        bool down;
    };
    std::vector<Pending> pending;          // one change per frame, in order
    EventHandle hook = 0;
};

} // namespace kvx
