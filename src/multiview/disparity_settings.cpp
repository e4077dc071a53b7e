/*
 * Holds the disparity parameters and derives view geometry from the rig and camera on or below the
 * same object. Start looks both up once and disables the component when either is missing. The
 * getters tolerate absent references, so they can be called before Start.
 */
#include "multiview/disparity_settings.h"

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "multiview/log_util.h"
#include "multiview/vyra_camera.h"

namespace kvx::vyra {

void DisparitySettings::RegisterType(TypeBuilder<DisparitySettings>& t) {
    t.Field("cutoffDisparityValueAtPx", &DisparitySettings::cutoffDisparityValueAtPx);
    t.Field("smoothStep", &DisparitySettings::smoothStep);
}

void DisparitySettings::Find() {
    if (!Owner()) return;
    _vyraCamera = Owner()->GetComponent<VyraCamera>();
    _camera = Owner()->GetComponentInChildren<Camera>(true);
}

void DisparitySettings::Start() {
    Find();
    if (!_vyraCamera || !_camera) {
        LogUtil::Error(this, "VyraCamera not found!");
        SetEnabled(false);
    }
}

// Zero here means there is no rig, so callers that divide by it must check first.
float DisparitySettings::FocalDistance() const { return _vyraCamera ? _vyraCamera->FocalDistance() : 0.0f; }
float DisparitySettings::BaselineScaling() const { return _vyraCamera ? _vyraCamera->BaselineScaling() : 0.0f; }

float DisparitySettings::CameraHorizontalFOV() const {
    const VyraCamera* rig = _vyraCamera.Get();
    const Camera* cam = _camera.Get();
    // Before Start the references are empty, so they are looked up for this call only and not
    // stored.
    if (!rig && Owner()) rig = Owner()->GetComponent<VyraCamera>();
    if (!cam && Owner()) cam = Owner()->GetComponentInChildren<Camera>(true);
    const float v = rig ? rig->FieldOfView() : (cam ? cam->fieldOfView : 60.0f);
    const float aspect = cam ? cam->Aspect() : 1.0f;
    // The aspect scales the tangent, not the angle: 60 degrees at 16:9 gives about 1.597 radians
    // (91.5 degrees), not 106.7.
    return 2.0f * std::atan(std::tan(v * float(M_PI) / 180.0f * 0.5f) * aspect);
}

} // namespace kvx::vyra
