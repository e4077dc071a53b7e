// The desktop window: SDL2 with an OpenGL 3.3 core context, and the events
// the app gets through it. window.cpp is the only code outside render/ and
// input/ that talks to SDL.
//
//   Open(options)       a resizable window with vsync where the driver has it
//   PumpEvents(world)   the queued events to the world and the input; never blocks
//   WaitForEvent(ms)    blocks up to ms for the next event
//   Present()           shows the frame the renderer drew
//   Context()           the window's GL context; null until Open succeeds
#pragma once

#include <memory>
#include <string>

namespace kvx {

class RenderContext;
class World;

class Window {
public:
    struct Options {
        std::string title;
        int width = 1280, height = 720;   // in screen points; high-dpi drawables are larger
    };

    Window();
    ~Window();   // closes it
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // False with error set when there is no display or no GL 3.3 core context.
    bool Open(const Options& options, std::string* error);
    void Close();   // the context goes first, then the window; nothing when not open

    // Close -> RequestQuit, focus -> SetFocus, minimise or background ->
    // SetPaused; F11 toggles fullscreen; the rest goes to the input.
    void PumpEvents(World& world);
    // A minimised window has no frames to show: the loop waits here instead.
    void WaitForEvent(int milliseconds);

    void Present();
    RenderContext* Context() const;

private:
    struct State;
    std::unique_ptr<State> state;   // null while closed
};

} // namespace kvx
