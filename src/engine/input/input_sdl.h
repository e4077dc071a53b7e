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

union SDL_Event;
struct SDL_Window;
struct _SDL_GameController;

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

} // namespace kvx
