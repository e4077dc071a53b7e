// The desktop window: SDL2 with an OpenGL 3.3 core context. This file and
// window.cpp are the only app code that talks to SDL and GL.
#pragma once

#include <string>

namespace kvx {

class World;
class RenderContext;

class GameWindow {
public:
    GameWindow() = default;
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // A resizable window titled "Kovalux" with vsync where the driver has it.
    // False with error set when there is no display or no GL 3.3 core context.
    bool Open(std::string* error);
    void Close();

    // Hands the queued window events to the world: close -> RequestQuit,
    // focus -> SetFocus, minimise or background -> SetPaused. F11 toggles
    // fullscreen. Never blocks.
    void PumpEvents(World& world);
    // Blocks up to the given time for the next event (a minimised window
    // has no frames to show).
    void WaitForEvent(int milliseconds);

    // Shows the frame the renderer drew.
    void Present();
    // The window's GL context; null until Open succeeds.
    RenderContext* Context() const;

private:
    struct State;
    State* state = nullptr;
};

} // namespace kvx
