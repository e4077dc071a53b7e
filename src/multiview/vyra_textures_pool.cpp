/*
 * Keeps one render texture per view and replaces the whole set when the state changes.
 * CreateTextures parks the current set and makes the new one, SetViewsTextures points the rig's
 * views at it, and only then should DestroyOldtextures run, because until that moment the views
 * still render into the parked set.
 */
#include "multiview/vyra_textures_pool.h"

#include "engine/render/render_texture.h"
#include "multiview/log_util.h"
#include "multiview/vyra_camera.h"
#include "multiview/vyra_state.h"

namespace kvx::vyra {

std::shared_ptr<RenderTexture> VyraTexturesPool::GetTexture(int index) const {
    if (index < 0 || size_t(index) >= _currentTextures.size()) return nullptr;
    return _currentTextures[size_t(index)];
}

std::shared_ptr<RenderTexture> VyraTexturesPool::CreateRenderTexture(int width, int height, int antiAliasing) {
    LogUtil::Debug("Creating RenderTexture");
    LogUtil::Trace(LogArg(width) + "x" + LogArg(height) + ", antiAliasing: " + LogArg(antiAliasing));
    RenderTextureDesc d;
    d.width = width;
    d.height = height;
    d.depthBits = 24;
    d.antiAliasing = antiAliasing;
    d.filter = FilterMode::Point;
    d.wrap = WrapMode::Clamp;
    auto rt = RenderTexture::Make(d);
    rt->SetName("VyraView");
    rt->Create();
    return rt;
}

// The state must already have its final view grid, since tile size and count are read once here: a
// grid of 4 by 2 makes 8 textures. Calling this again before DestroyOldtextures adds another set
// to the destroy list.
void VyraTexturesPool::CreateTextures(IVyraState& state, int antiAliasing) {
    LogUtil::Debug(this, "CreateTextures( {0}, {1})", TypeNameOf(typeid(state)), antiAliasing);
    for (auto& t : _currentTextures) _destroyList.push_back(std::move(t));
    _currentTextures.clear();
    int w = 0, h = 0;
    state.GetTileSize(w, h);
    const int count = state.GetViewsCount();
    // The clamp matters because a negative count cast to size_t would ask for an enormous
    // reservation.
    _currentTextures.reserve(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) _currentTextures.push_back(CreateRenderTexture(w, h, antiAliasing));
}

void VyraTexturesPool::DestroyTextures(std::vector<std::shared_ptr<RenderTexture>>& list) {
    for (auto& t : list) {
        if (!t) continue;
        LogUtil::Debug("Destroying Texture");
        LogUtil::Trace(LogArg(t->Width()) + "x" + LogArg(t->Height()));
        t->Release();
    }
    list.clear();
}

void VyraTexturesPool::DestroyOldtextures() {
    LogUtil::Debug(this, "DestroyOldtextures");
    DestroyTextures(_destroyList);
}

void VyraTexturesPool::Release() {
    LogUtil::Debug(this, "Release");
    DestroyTextures(_destroyList);
    DestroyTextures(_currentTextures);
}

void VyraTexturesPool::SetViewsTextures(VyraCamera& camera) {
    LogUtil::Debug(this, "SetViewsTextures");
    for (int i = 0; i < camera.GetViewCount(); ++i) {
        VyraView& v = camera.GetView(i);
        v.RefreshParameters();
        // A view whose index has no texture gets null as its target.
        if (!v.IsCameraNull()) v.SetTargetTexture(GetTexture(i));
    }
}

} // namespace kvx::vyra
