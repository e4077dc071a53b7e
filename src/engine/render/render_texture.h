// RenderTexture: a texture cameras and full-screen passes draw into.
//
// Colour is RGBA8; depth is none, 16 or 24 bits. With antiAliasing > 1 the
// drawing goes to a multisampled buffer that is resolved into the colour
// texture when someone samples or reads it (Resolve is called for you by
// materials, Blit and ReadPixels). A render texture whose depthAsTexture is
// set keeps its depth in a sampleable texture (DepthTexture), which cameras
// with a depth-texture mode use.
//
// The description is copied at creation; Create() builds the GPU storage
// and Release() frees it (the object stays and can be created again). A
// render texture that was never created creates itself on first use.
//
//   RenderTexture::Make(desc)            a new shared render texture (not yet created)
//   GetTemporary(w,h,depth) / ReleaseTemporary(rt)   a pool for image effects; steady state allocates nothing
#pragma once

#include <memory>

#include "engine/render/texture.h"

namespace kvx {

class TextureLayers;

struct RenderTextureDesc {
    int width = 256;
    int height = 256;
    int depthBits = 24;             // 0, 16 or 24
    int antiAliasing = 1;           // samples: 1 (none), 2, 4 or 8
    FilterMode filter = FilterMode::Bilinear;
    WrapMode wrap = WrapMode::Clamp;
    bool depthAsTexture = false;    // depth readable through DepthTexture() (not with antiAliasing > 1)
};

class RenderTexture final : public Texture {
public:
    ~RenderTexture() override;

    static std::shared_ptr<RenderTexture> Make(const RenderTextureDesc& desc);
    static std::shared_ptr<RenderTexture> Make(int width, int height, int depthBits = 24, int antiAliasing = 1);

    const RenderTextureDesc& Desc() const { return desc; }
    int DepthBits() const { return desc.depthBits; }
    int AntiAliasing() const { return desc.antiAliasing; }

    bool Create();                   // builds the storage; true if it exists afterwards
    void Release();                  // frees the storage; Create() again to use it
    bool IsCreated() const { return framebuffer != 0; }

    // Changes the size (and frees the storage when it differs); created again on next use.
    void SetSize(int width, int height);

    // Copies the multisampled buffer into the colour texture; no-op without MSAA or when clean.
    void Resolve();
    // The depth texture, or null when the description has no depthAsTexture.
    std::shared_ptr<Texture> DepthTexture() const { return depthTexture; }

    // Temporary render textures for passes inside one frame.
    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depthBits = 0, int antiAliasing = 1);
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt);
    static void ClearTemporaryPool();

    uint32_t NativeFramebuffer();    // the framebuffer to draw into (creates when needed); backend use only
    void MarkDirty() { resolveDirty = true; }
    void PrepareForSampling() override { Resolve(); }

    // View groups (renderer.h) attach a render texture to a layer of a texture array they
    // draw in one pass; its contents are that layer's from then on. Release detaches it.
    bool IsAttachedToLayer() const { return layers != nullptr; }

private:
    friend class Renderer;
    RenderTexture() = default;
    bool AttachToLayer(const std::shared_ptr<TextureLayers>& storage, int layer);   // backend use
    const TextureLayers* AttachedLayers() const { return layers.get(); }
    int AttachedLayer() const { return layer; }
    std::shared_ptr<TextureLayers> layers;   // shared by the textures of one group
    int layer = -1;
    uint32_t depthView = 0;                  // the depth layer, while attached
    RenderTextureDesc desc;
    uint32_t framebuffer = 0;        // the one drawn into (multisampled when antiAliasing > 1)
    uint32_t resolveFramebuffer = 0; // single-sample, holds the colour texture, with MSAA
    uint32_t colorBuffer = 0;        // multisampled colour renderbuffer
    uint32_t depthBuffer = 0;        // depth renderbuffer (when not a texture)
    std::shared_ptr<Texture> depthTexture;
    bool resolveDirty = false;
};

} // namespace kvx
