// VyraViewSharpening: a sharpening pass over the finished frame, an image
// effect on the display controller's camera ("Vyrascope/ViewSharpening" with
// the strengths "_a" of the four direct neighbours and "_b" of the four
// diagonal ones). Square states of at most four views add it, as their few
// views are each seen at a coarse pitch.
#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/render/camera.h"

namespace kvx {
class Material;
}

namespace kvx::vyra {

class VyraViewSharpening final : public Component, public IImageEffect {
public:
    float _landscapeA = 0.082f;
    float _landscapeB = 0.03f;
    float _portraitA = 0.09f;
    float _portraitB = 0.035f;

    static void RegisterType(TypeBuilder<VyraViewSharpening>& t);

    void Start() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override;
    const Material* GetMaterial() const { return _material.get(); }

private:
    std::shared_ptr<Material> _material;
    int _lastOrientation = -1;   // 1 portrait, 0 landscape when the strengths were set
};

} // namespace kvx::vyra
