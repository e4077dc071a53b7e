// VyraTexturesPool: the view textures of the current state, one per view,
// and the previous state's, which live until the views point at the new ones.
// A view texture is RGBA8 with a 24-bit depth buffer, point filtering and the
// chosen antialiasing, created at once.
#pragma once

#include <memory>
#include <vector>

namespace kvx {
class RenderTexture;
}

namespace kvx::vyra {

class IVyraState;
class VyraCamera;

class VyraTexturesPool {
public:
    ~VyraTexturesPool() { Release(); }

    std::shared_ptr<RenderTexture> GetTexture(int index) const;   // null past the end
    int TextureCount() const { return int(_currentTextures.size()); }
    // Moves the current generation to the destroy list and makes the state's (tile size x view count).
    void CreateTextures(IVyraState& state, int antiAliasing);
    void DestroyOldtextures();
    void Release();
    bool NeedRelease() const { return !_currentTextures.empty() || !_destroyList.empty(); }
    // Every view of the rig: refreshed from its host, then pointed at the texture of its index.
    void SetViewsTextures(VyraCamera& camera);

    static std::shared_ptr<RenderTexture> CreateRenderTexture(int width, int height, int antiAliasing);

private:
    static void DestroyTextures(std::vector<std::shared_ptr<RenderTexture>>& list);
    std::vector<std::shared_ptr<RenderTexture>> _currentTextures;
    std::vector<std::shared_ptr<RenderTexture>> _destroyList;
};

} // namespace kvx::vyra
