/*
 * Creates the OpenGL 3.3 core context, either on an SDL window or off-screen through EGL, and
 * tracks which one is current. The two factory functions build a context object and run its Init,
 * which creates the native context, records it as current, sets the common GL state and
 * establishes the screen size. Both kinds share g_current and the GL state cache, which is
 * invalidated when another context takes over. On destruction a context is made current again, the
 * per-context caches are emptied, and only then is the native context deleted.
 */
#include "engine/render/render_context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <SDL.h>

#include <cstring>

#include "engine/core/log.h"
#include "engine/render/gl_internal.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"

namespace kvx {

namespace {
// Non-owning: the factories hand ownership to the caller, and the base destructor clears this
// pointer if it still names the dying object.
RenderContext* g_current = nullptr;

// Everything cached per context goes before the context does.
void ReleaseContextCaches() {
    // These caches can hold GL objects, so the owning context must be current here; both
    // destructors call MakeCurrent first. The state cache goes last because the releases before it
    // may change bindings.
    Material::ClearCache();
    Material::ClearGlobals();
    RenderTexture::ClearTemporaryPool();
    Shader::ClearCache();
    gl::ClearTextureBuiltins();
    gl::ClearMeshCache();
    gl::Cache().Invalidate();
}
} // namespace

namespace gl {
bool HasContext() { return g_current != nullptr; }
} // namespace gl

// Runs after the derived destructor has deleted the native context, so it must not call GL. The
// comparison leaves the pointer alone when a different context is current.
RenderContext::~RenderContext() {
    if (g_current == this) g_current = nullptr;
}

RenderContext* RenderContext::Current() { return g_current; }

void RenderContext::InvalidateStateCache() { gl::Cache().Invalidate(); }

// Clears the pointer only if it names this context, but invalidates the state cache in either
// case.
void RenderContext::StopBeingCurrent() {
    if (g_current == this) g_current = nullptr;
    gl::Cache().Invalidate();
}

void RenderContext::BecomeCurrent() {
    // Compare before assigning: cached state describes the previous context and would be wrong for
    // this one. Making the same context current again keeps the cache.
    if (g_current != this) gl::Cache().Invalidate();
    g_current = this;
}

void RenderContext::InitCommonState() {
    // glGetString can return null, which must not reach std::string, so it becomes an empty name.
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    rendererName = r ? r : "";
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    versionName = v ? v : "";
    // GL's default alignment of 4 pads rows: a one-channel row 3 pixels wide would take 4 bytes.
    // With 1, rows are tightly packed in both directions.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glEnable(GL_DEPTH_TEST);
    // LEQUAL rather than GL's default LESS lets a later pass over the same geometry pass the depth
    // test at equal depth.
    glDepthFunc(GL_LEQUAL);
    // Meshes wind counter-clockwise around their outward normals in world space;
    // the camera's mirror into GL's view space (+Z forward becomes -Z) turns that
    // clockwise on screen.
    glFrontFace(GL_CW);
    // The calls above went straight to GL, so whatever the cache recorded before them no longer
    // counts.
    gl::Cache().Invalidate();
}

// Returns false, leaving the vector untouched, unless this context is current and its size is
// positive.
bool RenderContext::ReadScreenPixels(std::vector<uint8_t>* rgba) const {
    if (g_current != this || width <= 0 || height <= 0) return false;
    rgba->resize(size_t(width) * size_t(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, screenFramebuffer);
    // Only a window's default framebuffer has a back buffer to select; the off-screen framebuffer
    // is read from its colour attachment.
    if (screenFramebuffer == 0) glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    // GL rows run from the bottom; callers get image order.
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in, using one spare row. With height 5, rows 0 and 4 then 1 and
    // 3 change places, and the middle row 2 stays.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = rgba->data() + size_t(y) * row;
        uint8_t* b = rgba->data() + size_t(height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return true;
}

// Off-screen (EGL) -------------------------------------------------------------

namespace {

// Draws into a framebuffer object of its own, so the EGL surface is never the screen. The handles
// start at their EGL "none" values, which tell the destructor how far Init got.
class OffscreenContext final : public RenderContext {
public:
    ~OffscreenContext() override {
        if (context != EGL_NO_CONTEXT) {
            // Deleting GL objects needs a current context, so this comes before the caches and the
            // screen are released. The context is then unbound and destroyed, followed by the
            // surface and finally the display.
            MakeCurrent();
            ReleaseContextCaches();
            DeleteScreen();
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
        if (display != EGL_NO_DISPLAY) eglTerminate(display);
    }

    bool Init(int w, int h, std::string* error) {
        offscreen = true;
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        // Collects the reason for each failed attempt, so the final error reads, for example, "no
        // eglGetPlatformDisplayEXT; eglInitialize failed; " after the fixed text.
        std::string tried;
        if (getPlatformDisplay) {
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            // Once a display yields a context, FinishInit decides the result; an incomplete
            // framebuffer there does not lead to a try of the default display.
            if (display != EGL_NO_DISPLAY && TryDisplay(false, &tried)) return FinishInit(w, h, error);
            if (display != EGL_NO_DISPLAY) eglTerminate(display);
            tried += "surfaceless platform failed; ";
        } else {
            tried += "no eglGetPlatformDisplayEXT; ";
        }
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display != EGL_NO_DISPLAY && TryDisplay(true, &tried)) return FinishInit(w, h, error);
        if (error) *error = "no EGL display gives an OpenGL 3.3 core context: " + tried;
        // Keeps the destructor from terminating this display.
        display = EGL_NO_DISPLAY;
        return false;
    }

    void MakeCurrent() override {
        eglMakeCurrent(display, surface, surface, context);
        BecomeCurrent();
    }

    void ReleaseCurrent() override {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        StopBeingCurrent();
    }

    // There are no buffers to swap; flushing submits the queued commands without waiting for them
    // to finish.
    void Present() override { glFlush(); }

    void Resize(int w, int h) override {
        // An equal size keeps the framebuffer and its contents. Any other size replaces both
        // attachments, and CreateScreen clears the new ones.
        if (w == width && h == height) return;
        MakeCurrent();
        DeleteScreen();
        CreateScreen(w, h);
    }

    bool SetVsync(bool) override { return false; }   // nothing is shown

private:
    // On success the context is created and already current, which FinishInit relies on. On
    // failure the reason is appended to tried.
    bool TryDisplay(bool withPbuffer, std::string* tried) {
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor)) {
            *tried += "eglInitialize failed; ";
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            *tried += "no desktop GL API; ";
            return false;
        }
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        eglChooseConfig(display, configAttribs, &config, 1, &count);
        // No match is fatal only for the pbuffer path, since a pbuffer must be created from a
        // config.
        if (count == 0) {
            if (withPbuffer) {
                *tried += "no pbuffer config; ";
                return false;
            }
            config = nullptr;   // surfaceless: a context without a config (EGL_KHR_no_config_context)
        }
        const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                         EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                         EGL_NONE};
        context = eglCreateContext(display, config ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
        if (context == EGL_NO_CONTEXT) {
            *tried += "eglCreateContext failed; ";
            return false;
        }
        if (withPbuffer) {
            // One pixel is enough: the surface only gives the context something to be current on,
            // while drawing goes to the framebuffer from CreateScreen.
            const EGLint pbufferAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            surface = eglCreatePbufferSurface(display, config, pbufferAttribs);
            if (surface == EGL_NO_SURFACE) {
                *tried += "no pbuffer surface; ";
                return false;
            }
        }
        if (!eglMakeCurrent(display, surface, surface, context)) {
            *tried += "eglMakeCurrent failed; ";
            return false;
        }
        return true;
    }

    bool FinishInit(int w, int h, std::string* error) {
        // TryDisplay called eglMakeCurrent directly, so the context still has to be recorded here
        // before anything uses Current().
        BecomeCurrent();
        InitCommonState();
        CreateScreen(w, h);
        // Checks the framebuffer CreateScreen has just left bound.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            if (error) *error = "the off-screen framebuffer is incomplete";
            return false;
        }
        Log::Info(Str("render: off-screen OpenGL ", reinterpret_cast<const char*>(glGetString(GL_VERSION)), " on ",
                      rendererName, ", ", w, "x", h));
        return true;
    }

    // Needs a current context and no existing screen, because the names are overwritten; Resize
    // therefore calls DeleteScreen first. It leaves the new framebuffer bound, with the viewport
    // covering it and its contents cleared to opaque black.
    void CreateScreen(int w, int h) {
        width = w;
        height = h;
        glGenFramebuffers(1, &screenFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    void DeleteScreen() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (screenFramebuffer) glDeleteFramebuffers(1, &screenFramebuffer);
        if (color) glDeleteRenderbuffers(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
        // Zeroed names make a repeated call skip the deletes.
        screenFramebuffer = color = depth = 0;
    }

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    GLuint color = 0, depth = 0;
};

// Window (SDL2) ----------------------------------------------------------------

class WindowContext final : public RenderContext {
public:
    // A null context means Init failed to create one, so there is nothing to release. The window
    // is not destroyed here because the caller owns it.
    ~WindowContext() override {
        if (context) {
            MakeCurrent();
            ReleaseContextCaches();
            SDL_GL_DeleteContext(context);
        }
    }

    bool Init(SDL_Window* w, const WindowContextOptions& options, std::string* error) {
        window = w;
        // SDL reads these attributes when it creates the context, so they are set again in case
        // they changed after the window was made.
        SetWindowContextAttributes(options);
        context = SDL_GL_CreateContext(window);
        if (!context) {
            if (error) *error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
            return false;
        }
        BecomeCurrent();
        InitCommonState();
        SetVsync(options.vsync);
        // The size is taken in pixels, which on a high-DPI display can exceed the window's size in
        // screen coordinates.
        SDL_GL_GetDrawableSize(window, &width, &height);
        Log::Info(Str("render: OpenGL ", reinterpret_cast<const char*>(glGetString(GL_VERSION)), " on ", rendererName));
        return true;
    }

    void MakeCurrent() override {
        SDL_GL_MakeCurrent(window, context);
        BecomeCurrent();
    }

    void ReleaseCurrent() override {
        SDL_GL_MakeCurrent(window, nullptr);
        StopBeingCurrent();
    }

    void Present() override { SDL_GL_SwapWindow(window); }

    // The arguments are ignored because the window itself determines the drawable size.
    void Resize(int, int) override { SDL_GL_GetDrawableSize(window, &width, &height); }

    // SDL returns 0 on success, so a refused swap interval gives false.
    bool SetVsync(bool on) override { return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0; }

private:
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

} // namespace

void SetWindowContextAttributes(const WindowContextOptions& options) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, options.depthBits);
    // Multisampling starts at two samples: 0 or 1 sets both attributes to 0, while 4 asks for one
    // multisample buffer with 4 samples.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, options.msaaSamples > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, options.msaaSamples > 1 ? options.msaaSamples : 0);
}

std::unique_ptr<RenderContext> CreateWindowContext(SDL_Window* window, const WindowContextOptions& options,
                                                   std::string* error) {
    if (!window) {
        if (error) *error = "no window";
        return nullptr;
    }
    auto ctx = std::make_unique<WindowContext>();
    // When Init fails, ctx goes out of scope and its destructor cleans up whatever was created.
    if (!ctx->Init(window, options, error)) return nullptr;
    return ctx;
}

std::unique_ptr<RenderContext> CreateOffscreenContext(int width, int height, std::string* error) {
    // Rejected before any EGL call, so the error names the size rather than a display failure.
    if (width <= 0 || height <= 0) {
        if (error) *error = "the off-screen size must be positive";
        return nullptr;
    }
    auto ctx = std::make_unique<OffscreenContext>();
    if (!ctx->Init(width, height, error)) return nullptr;
    return ctx;
}

} // namespace kvx
