/*
 * Opens the SDL window with its GL context and turns SDL's event queue into calls on the world,
 * the context and the input. Everything sits in one State, which Open stores only when the window
 * and context both exist, so a set state means both are usable and a null one means closed. The
 * input joins later, on the first PumpEvents after Open.
 */
#include "engine/platform/window.h"

#include <SDL.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/input_sdl.h"
#include "engine/render/render_context.h"

namespace kvx {

struct Window::State {
    // Ends the video subsystem it started; members go first, the context before the window.
    struct Video {
        ~Video() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    } video;
    struct SdlWindowDeleter {
        void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    };
    std::unique_ptr<SDL_Window, SdlWindowDeleter> window;
    std::unique_ptr<RenderContext> context;
    std::unique_ptr<InputSdl> input;   // made with the first events, once a world exists
    bool fullscreen = false;
    bool controllers = false;          // the game-controller subsystem was started

    // The input is released while the controller subsystem still runs. That subsystem is ended
    // only if Open started it, because SDL counts starts and stops.
    ~State() {
        input.reset();
        if (controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        context.reset();
        window.reset();
    }
};

// Defined here, like the destructor, because unique_ptr needs the complete State, which the header
// only declares.
Window::Window() = default;

Window::~Window() { Close(); }

bool Window::Open(const Options& options, std::string* error) {
    // A second Open keeps the current window and ignores the new options.
    if (state) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = Str("cannot start SDL video: ", SDL_GetError());
        return false;
    }
    auto s = std::make_unique<State>();   // from here on it ends the video subsystem again
    const WindowContextOptions contextOptions{};
    SetWindowContextAttributes(contextOptions);   // GL 3.3 core, depth: must precede the window
    s->window.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     options.width, options.height,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!s->window) {
        *error = Str("cannot open a window: ", SDL_GetError());
        return false;
    }
    std::string why;
    s->context = CreateWindowContext(s->window.get(), contextOptions, &why);
    if (!s->context) {
        *error = Str("cannot make an OpenGL 3.3 core context: ", why);
        return false;
    }
    // Controllers are optional: a failure is logged and Open still succeeds.
    s->controllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!s->controllers) Log::Warning(Str("window: no game controllers: ", SDL_GetError()));
    state = std::move(s);
    Log::Info(Str("window: OpenGL ", state->context->VersionName(), " on ", state->context->RendererName()));
    return true;
}

void Window::Close() { state.reset(); }

void Window::PumpEvents(World& world) {
    if (state && !state->input) {
        state->input = std::make_unique<InputSdl>(Input::Get());
        state->input->SetWindow(state->window.get());
    }
    SDL_Event e;
    // Empties the whole queue, even after a quit request or with no window. The input sees each
    // event before the switch, F11 included.
    while (SDL_PollEvent(&e)) {
        if (state && state->input) state->input->ProcessEvent(e);
        switch (e.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING: world.RequestQuit(); break;
        case SDL_APP_WILLENTERBACKGROUND: world.SetPaused(true); break;
        case SDL_APP_DIDENTERFOREGROUND: world.SetPaused(false); break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            // SDL sends this for size changes made by the user and by code alike, so the
            // fullscreen switch reaches the context too.
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                if (state) state->context->Resize(e.window.data1, e.window.data2);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: world.SetFocus(true); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: world.SetFocus(false); break;
            case SDL_WINDOWEVENT_MINIMIZED: world.SetPaused(true); break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED: world.SetPaused(false); break;
            default: break;
            }
            break;
        case SDL_KEYDOWN:
            // Holding the key sends repeats; skipping them gives one toggle per press.
            if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat && state) {
                state->fullscreen = !state->fullscreen;
                SDL_SetWindowFullscreen(state->window.get(), state->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            }
            break;
        default: break;
        }
    }
}

// With a null event pointer SDL leaves the event in the queue, so the next PumpEvents still
// receives it.
void Window::WaitForEvent(int milliseconds) { SDL_WaitEventTimeout(nullptr, milliseconds); }

void Window::Present() {
    if (state) state->context->Present();
}

RenderContext* Window::Context() const { return state ? state->context.get() : nullptr; }

} // namespace kvx
