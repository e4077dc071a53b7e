// VyraView: one view of a camera rig, a child object "VyraView" of the host
// camera with a camera of its own that renders into one view texture.
//
// Views are recycled: a view no longer needed is renamed "Disabled_VyraView",
// hidden from the hierarchy and its camera disabled; a new view takes the
// first such child back before it makes a new object. Every accessor of a
// view without a camera is a no-op (writes) or gives none / false (reads).
#pragma once

#include <glm/glm.hpp>
#include <memory>

#include "engine/core/object.h"

namespace kvx {
class Camera;
class RenderTexture;
class SceneObject;
} // namespace kvx

namespace kvx::vyra {

class VyraView {
public:
    static constexpr const char* ENABLED_NAME = "VyraView";
    static constexpr const char* DISABLED_NAME = "Disabled_VyraView";

    // Takes back a disabled child of the rig, or makes a new one; copies the host camera's settings.
    explicit VyraView(SceneObject* rig);

    bool IsCameraNull() const;
    Camera* GetCamera() const;
    SceneObject* Object() const;

    glm::vec3 Position() const;                  // local, relative to the rig
    void SetPosition(const glm::vec3& p);
    glm::mat4 Matrix() const;                    // projection
    void SetMatrix(const glm::mat4& m);
    float NearClipPlane() const;
    void SetNearClipPlane(float v);
    float FarClipPlane() const;
    void SetFarClipPlane(float v);
    glm::vec4 ViewRect() const;
    void SetViewRect(const glm::vec4& r);
    std::shared_ptr<RenderTexture> TargetTexture() const;
    void SetTargetTexture(std::shared_ptr<RenderTexture> t);
    bool Enabled() const;
    void SetEnabled(bool value);
    // The engine draws into 8-bit RGBA render textures only, so views are never HDR: nothing to turn off.
    void DisableHDR() {}
    // Copies clear flags, culling mask, depth and background colour from the parent's camera.
    void RefreshParameters();

private:
    Ref<Camera> camera;
    Ref<SceneObject> object;
};

} // namespace kvx::vyra
