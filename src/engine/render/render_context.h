// RenderContext: the OpenGL 3.3 core context everything in render/ draws with,
// and the "screen" it presents.
//
// Two kinds exist:
//   window     an SDL2 window's GL context; the screen is the window's back buffer.
//   off-screen an EGL context with no window (Mesa's surfaceless platform, which
//              runs on llvmpipe where there is no GPU; EGL's default display with
//              a pbuffer where surfaceless is missing). The screen is a
//              framebuffer of the size given, so every drawing path, screen
//              capture included, works the same headless.
//
// One context is current at a time (Current()); textures, meshes, shaders and
// materials create their GL objects in it, so make the context first and
// destroy it last. Destroying the context empties the shader and material
// caches. Not thread-safe: main thread only.
//
// Wiring in the app:
//   windowed:  kvx::SetWindowContextAttributes({});  then SDL_CreateWindow(... SDL_WINDOW_OPENGL)
//              auto ctx = kvx::CreateWindowContext(sdlWindow, {}, &error);
//   headless:  auto ctx = kvx::CreateOffscreenContext(1280, 720, &error);
//   then       world.Module<kvx::Renderer>().SetContext(ctx.get());
//              each frame: world.Step(...); ctx->Present();
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace kvx {

class RenderContext {
public:
    virtual ~RenderContext();
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    static RenderContext* Current();              // null when none exists

    bool IsOffscreen() const { return offscreen; }
    int Width() const { return width; }          // screen size in pixels
    int Height() const { return height; }
    const std::string& RendererName() const { return rendererName; }   // GL_RENDERER, e.g. "llvmpipe (...)"
    const std::string& VersionName() const { return versionName; }     // GL_VERSION, e.g. "4.5 (Core Profile) Mesa ..."

    virtual void MakeCurrent() = 0;               // makes this the current context
    virtual void ReleaseCurrent() = 0;            // no context is current until the next MakeCurrent
    // Shows the frame: swaps a window's buffers; finishes the off-screen frame.
    virtual void Present() = 0;
    // Resizes the off-screen screen; for a window, re-reads the drawable size
    // (call it after a resize event). Cheap when the size is unchanged.
    virtual void Resize(int newWidth, int newHeight) = 0;
    virtual bool SetVsync(bool on) = 0;           // false where the driver refuses

    // The screen's pixels, RGBA8, rows from the top. Allocates the vector.
    bool ReadScreenPixels(std::vector<uint8_t>* rgba) const;

    // Forgets the GL state the renderer believes is set. Call it after drawing
    // with GL directly (outside render/), before the renderer draws again.
    void InvalidateStateCache();

    // The GL framebuffer name of the screen (0 for a window). Backend use only.
    uint32_t ScreenFramebuffer() const { return screenFramebuffer; }

protected:
    RenderContext() = default;
    void BecomeCurrent();                         // records this as Current()
    void StopBeingCurrent();
    void InitCommonState();                       // after the first MakeCurrent
    bool offscreen = false;
    int width = 0, height = 0;
    uint32_t screenFramebuffer = 0;
    std::string rendererName;
    std::string versionName;
};

struct WindowContextOptions {
    bool vsync = true;
    int depthBits = 24;
    int msaaSamples = 0;                          // 0: no multisampled back buffer
};

// Sets SDL's GL attributes (3.3 core, double buffer, depth, MSAA) for the
// window about to be made. Call it before SDL_CreateWindow(..., SDL_WINDOW_OPENGL):
// some platforms pick the pixel format when the window is created.
void SetWindowContextAttributes(const WindowContextOptions& options);

// Creates a GL 3.3 core context on an SDL window made with SDL_WINDOW_OPENGL
// (after SetWindowContextAttributes with the same options), makes it current
// and applies vsync. Null with *error set when the driver has no such context.
// The window stays the caller's; destroy the context before the window.
std::unique_ptr<RenderContext> CreateWindowContext(SDL_Window* window, const WindowContextOptions& options,
                                                   std::string* error);

// Creates an off-screen GL 3.3 core context with a width x height screen
// (colour RGBA8, depth 24). Tries EGL_PLATFORM_SURFACELESS_MESA first, then
// EGL_DEFAULT_DISPLAY with a pbuffer. Null with *error set when neither works.
std::unique_ptr<RenderContext> CreateOffscreenContext(int width, int height, std::string* error);

} // namespace kvx
