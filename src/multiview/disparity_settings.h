// DisparitySettings: the parameters of the disparity state ("Disparity"): the
// disparity in pixels at which the picture's ramp is clamped and whether the
// ramp is smooth or stepped. It sits on the rig's object; the disparity state
// adds one there when there is none.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kvx {
class Camera;
}

namespace kvx::vyra {

class VyraCamera;

class DisparitySettings final : public Component {
public:
    int cutoffDisparityValueAtPx = 6;
    bool smoothStep = true;

    static void RegisterType(TypeBuilder<DisparitySettings>& t);

    void Start() override;

    int CutoffDisparityValueAtPx() const { return cutoffDisparityValueAtPx; }
    bool SmoothStep() const { return smoothStep; }
    float FocalDistance() const;
    float BaselineScaling() const;
    VyraCamera* Rig() const { return _vyraCamera.Get(); }
    Camera* GetCamera() const { return _camera.Get(); }
    // 2 atan(tan(v / 2) x the camera's aspect), radians, v the rig's vertical field of view.
    float CameraHorizontalFOV() const;

private:
    void Find();
    Ref<VyraCamera> _vyraCamera;
    Ref<Camera> _camera;
};

} // namespace kvx::vyra
