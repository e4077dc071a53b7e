/*
 * Owns the SDL window and its GL context and turns queued SDL events into calls on the world. Open
 * builds everything and sets state last; the other methods test state, so they do nothing harmful
 * before Open or after Close. Each turn of the loop is expected to pump events first and present
 * the drawn frame afterwards. Input is created by the first PumpEvents call on an open window.
 */
#include "app/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <memory>

#include "engine/core/log.h"
#include "engine/render/render_context.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/input_sdl.h"

namespace kvx {

struct GameWindow::State {
    SDL_Window* window = nullptr;
    std::unique_ptr<RenderContext> context;
    bool fullscreen = false;
    std::unique_ptr<InputSdl> input;   // made with the first events, once a world exists
};

GameWindow::~GameWindow() { Close(); }

// A second call on an open window succeeds at once and makes nothing new. Each failure undoes the
// steps before it in reverse order and leaves state null, so Open can be tried again.
bool GameWindow::Open(std::string* error) {
    if (state) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = Str("cannot start SDL video: ", SDL_GetError());
        return false;
    }
    const WindowContextOptions contextOptions{};
    SetWindowContextAttributes(contextOptions);   // GL 3.3 core, depth: must precede the window
    auto s = new State;
    s->window = SDL_CreateWindow("Kovalux", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!s->window) {
        *error = Str("cannot open a window: ", SDL_GetError());
        delete s;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    std::string why;
    s->context = CreateWindowContext(s->window, contextOptions, &why);
    if (!s->context) {
        *error = Str("cannot make an OpenGL 3.3 core context: ", why);
        SDL_DestroyWindow(s->window);
        delete s;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // Controllers are optional: a failure here is logged and the window still opens.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) Log::Warning(Str("window: no game controllers: ", SDL_GetError()));
    state = s;
    Log::Info(Str("window: OpenGL ", reinterpret_cast<const char*>(glGetString(GL_VERSION)), " on ",
                  state->context->RendererName()));
    return true;
}

void GameWindow::Close() {
    if (!state) return;
    // Teardown runs against the order of creation. The input object holds the window pointer, and
    // the GL context belongs to the window, so both go before SDL_DestroyWindow.
    state->input.reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    state->context.reset();
    SDL_DestroyWindow(state->window);
    delete state;
    state = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GameWindow::PumpEvents(World& world) {
    if (state && !state->input) {
        state->input = std::make_unique<InputSdl>(Input::Get());
        state->input->SetWindow(state->window);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Input sees each event before the switch does, so the keys and window events handled
        // below reach it too.
        if (state && state->input) state->input->ProcessEvent(e);
        switch (e.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING: world.RequestQuit(); break;
        case SDL_APP_WILLENTERBACKGROUND: world.SetPaused(true); break;
        case SDL_APP_DIDENTERFOREGROUND: world.SetPaused(false); break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // SIZE_CHANGED also follows size changes made by the program, such as the F11
                // switch, so the context keeps up with those.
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
            // Key repeat is ignored, or holding F11 would flip the mode over and over.
            if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat && state) {
                state->fullscreen = !state->fullscreen;
                SDL_SetWindowFullscreen(state->window, state->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            }
            break;
        default: break;
        }
    }
}

// With a null event pointer SDL leaves the event in the queue, so the next PumpEvents still
// handles it.
void GameWindow::WaitForEvent(int milliseconds) { SDL_WaitEventTimeout(nullptr, milliseconds); }

void GameWindow::Present() {
    if (state) state->context->Present();
}

RenderContext* GameWindow::Context() const { return state ? state->context.get() : nullptr; }

} // namespace kvx
