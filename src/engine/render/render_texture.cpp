/*
 * Builds and frees the GPU storage behind render textures, which is either their own (Create) or a
 * view of one layer in a shared texture array (AttachToLayer). Make records a checked description;
 * the GL objects come with Create, which NativeFramebuffer calls on demand, and go with Release,
 * after which the object can be built again. Drawing marks a texture dirty, and Resolve later
 * copies its multisampled buffer into the colour texture. A process-wide pool lends out
 * temporaries by exact size, depth and sample count.
 */
#include "engine/render/render_texture.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/render/gl_internal.h"
#include "engine/render/texture_layers.h"

namespace kvx {

namespace {

struct PoolEntry {
    std::shared_ptr<RenderTexture> rt;
    bool inUse;
};
// The vector is allocated once and not deleted, so no static destructor frees textures at exit,
// when the GL context may already be gone.
std::vector<PoolEntry>& Pool() {
    static auto* pool = new std::vector<PoolEntry>();   // process lifetime, see ClearTemporaryPool
    return *pool;
}

// A depth texture another render texture owns; a Texture with the storage set up here.
class DepthAttachment final : public Texture {
public:
    void Make(int w, int h) { Allocate(w, h, TextureFormat::Depth, nullptr); }
};

} // namespace

RenderTexture::~RenderTexture() { Release(); }

// Makes no GL call of its own; storage waits for Create. The caller's description is corrected
// rather than refused: a size of 0 x -5 becomes 1 x 1 and 16 samples become 8, while a count such
// as 3 passes unchanged.
std::shared_ptr<RenderTexture> RenderTexture::Make(const RenderTextureDesc& d) {
    std::shared_ptr<RenderTexture> rt(new RenderTexture());
    rt->desc = d;
    rt->desc.width = std::max(1, d.width);
    rt->desc.height = std::max(1, d.height);
    if (rt->desc.depthBits != 0 && rt->desc.depthBits != 16 && rt->desc.depthBits != 24) {
        Log::Warning(Str("render: a render texture's depth is 0, 16 or 24 bits, not ", d.depthBits, "; using 24"));
        rt->desc.depthBits = 24;
    }
    rt->desc.antiAliasing = std::clamp(d.antiAliasing, 1, 8);
    if (rt->desc.antiAliasing > 1 && rt->desc.depthAsTexture) {
        Log::Warning("render: a multisampled render texture cannot keep its depth as a texture");
        rt->desc.depthAsTexture = false;
    }
    rt->width = rt->desc.width;
    rt->height = rt->desc.height;
    rt->filter = d.filter;
    rt->wrap = d.wrap;
    return rt;
}

std::shared_ptr<RenderTexture> RenderTexture::Make(int w, int h, int depthBits, int antiAliasing) {
    RenderTextureDesc d;
    d.width = w;
    d.height = h;
    d.depthBits = depthBits;
    d.antiAliasing = antiAliasing;
    return Make(d);
}

// A second call keeps the existing storage and its contents. A call that builds leaves framebuffer
// 0 bound, not the previous one, so callers bind their target afterwards.
bool RenderTexture::Create() {
    if (framebuffer) return true;
    if (!gl::HasContext()) {
        Log::Error("render: a render texture needs a render context");
        return false;
    }
    width = desc.width;
    height = desc.height;
    // This single-sample texture is made even with multisampling, since materials sample it and
    // Resolve needs it as the destination.
    Allocate(width, height, TextureFormat::RGBA8, nullptr);
    format = TextureFormat::RGBA8;
    const GLenum depthFormat = desc.depthBits == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
    const int samples = desc.antiAliasing;

    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (samples > 1) {
        glGenRenderbuffers(1, &colorBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
        if (desc.depthBits) {
            glGenRenderbuffers(1, &depthBuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
        }
        glGenFramebuffers(1, &resolveFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, handle, 0);
        // Bound again so that the status check below tests the multisampled framebuffer and not
        // the resolve one.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, handle, 0);
        if (desc.depthBits && desc.depthAsTexture) {
            auto d = std::make_shared<DepthAttachment>();
            d->Make(width, height);
            // Point sampling, as a blend of two neighbouring depths can be a depth that lies on
            // neither surface.
            d->SetFilter(FilterMode::Point);
            depthTexture = d;
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, d->NativeHandle(), 0);
        } else if (desc.depthBits) {
            glGenRenderbuffers(1, &depthBuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
            glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
        }
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error(Str("render: render texture ", width, "x", height, " is incomplete (0x", std::hex, status, ")"));
        Release();
        return false;
    }
    resolveDirty = false;
    return true;
}

// Without a context the names cannot be deleted and are just forgotten. The description survives,
// which is what lets Create rebuild. For an attached texture this deletes its views and drops its
// share of the array, which lives on while other textures hold it.
void RenderTexture::Release() {
    if (gl::HasContext()) {
        if (depthView) glDeleteTextures(1, &depthView);
        if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
        if (resolveFramebuffer) glDeleteFramebuffers(1, &resolveFramebuffer);
        if (colorBuffer) glDeleteRenderbuffers(1, &colorBuffer);
        if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
        if (handle) glDeleteTextures(1, &handle);
    }
    framebuffer = resolveFramebuffer = colorBuffer = depthBuffer = depthView = 0;
    handle = 0;
    depthTexture.reset();
    layers.reset();
    layer = -1;
    resolveDirty = false;
}

// Replaces the texture's own storage with views of one layer. A mismatch found by the first check
// returns false with the old storage intact; a framebuffer that turns out incomplete returns false
// with the storage gone.
bool RenderTexture::AttachToLayer(const std::shared_ptr<TextureLayers>& storage, int index) {
    if (!storage || index < 0 || index >= storage->Layers() || storage->Width() != desc.width ||
        storage->Height() != desc.height || desc.antiAliasing > 1 || desc.depthAsTexture || !gl::HasContext())
        return false;
    Release();
    width = desc.width;
    height = desc.height;
    format = TextureFormat::RGBA8;
    glGenTextures(1, &handle);
    glTextureView(handle, GL_TEXTURE_2D, storage->ColorArray(), GL_RGBA8, 0, 1, GLuint(index), 1);
    ApplySampler();
    if (desc.depthBits) {
        glGenTextures(1, &depthView);
        // The view has to match the array's format, so a description asking for 16 depth bits gets
        // 24 here.
        glTextureView(depthView, GL_TEXTURE_2D, storage->DepthArray(), GL_DEPTH_COMPONENT24, 0, 1, GLuint(index), 1);
    }
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, handle, 0);
    if (depthView) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthView, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error(Str("render: a layer view of ", width, "x", height, " is incomplete (0x", std::hex, status, ")"));
        Release();
        return false;
    }
    layers = storage;
    layer = index;
    resolveDirty = false;
    return true;
}

// TextureLayers -----------------------------------------------------------------------

std::shared_ptr<TextureLayers> TextureLayers::Make(int w, int h, int count) {
    if (!gl::HasContext() || w <= 0 || h <= 0 || count <= 0) return nullptr;
    std::shared_ptr<TextureLayers> t(new TextureLayers());
    t->width = w;
    t->height = h;
    t->layers = count;
    glGenTextures(1, &t->colorArray);
    glBindTexture(GL_TEXTURE_2D_ARRAY, t->colorArray);
    // glTexStorage3D gives immutable storage, which glTextureView requires of the texture it
    // views.
    glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, w, h, count);
    glGenTextures(1, &t->depthArray);
    glBindTexture(GL_TEXTURE_2D_ARRAY, t->depthArray);
    glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, GL_DEPTH_COMPONENT24, w, h, count);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    glGenFramebuffers(1, &t->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
    // glFramebufferTexture attaches the whole array, so one clear reaches each layer and a shader
    // can choose the layer it writes to.
    glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t->colorArray, 0);
    glFramebufferTexture(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, t->depthArray, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error(Str("render: a layered target of ", w, "x", h, "x", count, " is incomplete (0x", std::hex, status, ")"));
        return nullptr;
    }
    return t;
}

TextureLayers::~TextureLayers() {
    if (!gl::HasContext()) return;
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (colorArray) glDeleteTextures(1, &colorArray);
    if (depthArray) glDeleteTextures(1, &depthArray);
}

// The same size keeps storage and contents. A new size frees them and ends any attachment to a
// layer, so a view group has to attach the texture anew.
void RenderTexture::SetSize(int w, int h) {
    w = std::max(1, w);
    h = std::max(1, h);
    if (w == desc.width && h == desc.height) return;
    Release();
    desc.width = width = w;
    desc.height = height = h;
}

// The flag is also cleared when there is nothing to copy, because the renderer marks its targets
// dirty whether or not they are multisampled.
void RenderTexture::Resolve() {
    if (!resolveDirty || !resolveFramebuffer || !gl::HasContext()) {
        resolveDirty = false;
        return;
    }
    GLint previous = 0;
    // Sampling can happen in the middle of drawing to another target, so the draw framebuffer in
    // use is noted and bound again after the copy.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    resolveDirty = false;
}

uint32_t RenderTexture::NativeFramebuffer() {
    if (!framebuffer) Create();
    return framebuffer;
}

// A lent texture still holds what its last user drew, so the caller has to clear or cover it. It
// should go back through ReleaseTemporary; until then its entry stays in use and the next equal
// request needs another texture.
std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int w, int h, int depthBits, int antiAliasing) {
    auto& pool = Pool();
    for (auto& e : pool) {
        const auto& d = e.rt->Desc();
        if (!e.inUse && d.width == w && d.height == h && d.depthBits == depthBits && d.antiAliasing == antiAliasing) {
            e.inUse = true;
            return e.rt;
        }
    }
    auto rt = Make(w, h, depthBits, antiAliasing);
    rt->SetName("Temporary");
    pool.push_back({rt, true});
    return rt;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt) {
    for (auto& e : Pool())
        if (e.rt == rt) e.inUse = false;
}

void RenderTexture::ClearTemporaryPool() { Pool().clear(); }

} // namespace kvx
