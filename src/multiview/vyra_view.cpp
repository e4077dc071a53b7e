/*
 * Wraps a child object of the rig and the camera on it. The constructor finds or makes the pair,
 * and the accessors then work on that camera, asking the reference again on each call. Settings
 * shared with the host camera are copied at construction and again by RefreshParameters.
 */
#include "multiview/vyra_view.h"

#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "multiview/log_util.h"

namespace kvx::vyra {

namespace {
// Field of view is left out on purpose of this shared set: the constructor copies it once, so a
// later refresh does not touch it.
void CopyCommon(const Camera& from, Camera& to) {
    to.clearFlags = from.clearFlags;
    to.cullingMask = from.cullingMask;
    to.depth = from.depth;
    to.backgroundColor = from.backgroundColor;
}
} // namespace

// A null rig leaves both references empty, and IsCameraNull then reports true. Only direct
// children are searched, and the first one with the disabled name is taken.
VyraView::VyraView(SceneObject* rig) {
    LogUtil::Debug(this, "ctor()");
    if (!rig) return;
    SceneObject* o = nullptr;
    for (const auto& child : rig->Children())
        if (child->Name() == DISABLED_NAME) {
            o = child.get();
            break;
        }
    Camera* cam = nullptr;
    if (o) {
        // Renaming claims the child: under the enabled name, the next constructor's search passes
        // over it.
        o->SetName(ENABLED_NAME);
        o->SetHiddenInHierarchy(false);
        cam = o->GetComponent<Camera>();
        if (!cam) cam = o->AddComponent<Camera>();
        cam->SetEnabled(true);
    } else {
        o = rig->CreateChild(ENABLED_NAME);
        cam = o->AddComponent<Camera>();
    }
    // A recycled child still has the pose of its former use, so position and rotation are reset.
    // The quaternion takes w first, which makes this the identity.
    o->GetTransform()->SetLocalPosition(glm::vec3(0.0f));
    o->GetTransform()->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // Without a host camera the view keeps the settings its camera already had.
    if (const Camera* host = rig->GetComponent<Camera>()) {
        CopyCommon(*host, *cam);
        cam->fieldOfView = host->fieldOfView;
    }
    cam->depthTextureMode = DepthTextureMode::None;
    o->SetHiddenInHierarchy(false);
    object = o;
    camera = cam;
}

bool VyraView::IsCameraNull() const { return camera.Get() == nullptr; }
Camera* VyraView::GetCamera() const { return camera.Get(); }
SceneObject* VyraView::Object() const { return object.Get(); }

glm::vec3 VyraView::Position() const {
    const Camera* c = camera.Get();
    return c ? c->GetTransform()->LocalPosition() : glm::vec3(0.0f);
}
void VyraView::SetPosition(const glm::vec3& p) {
    if (Camera* c = camera.Get()) c->GetTransform()->SetLocalPosition(p);
}
glm::mat4 VyraView::Matrix() const {
    const Camera* c = camera.Get();
    return c ? c->ProjectionMatrix() : glm::mat4(1.0f);
}
void VyraView::SetMatrix(const glm::mat4& m) {
    if (Camera* c = camera.Get()) c->SetProjectionMatrix(m);
}
float VyraView::NearClipPlane() const { return camera ? camera->nearClip : 0.0f; }
void VyraView::SetNearClipPlane(float v) {
    if (Camera* c = camera.Get()) c->nearClip = v;
}
float VyraView::FarClipPlane() const { return camera ? camera->farClip : 0.0f; }
void VyraView::SetFarClipPlane(float v) {
    if (Camera* c = camera.Get()) c->farClip = v;
}
glm::vec4 VyraView::ViewRect() const { return camera ? camera->viewportRect : glm::vec4(0.0f); }
void VyraView::SetViewRect(const glm::vec4& r) {
    if (Camera* c = camera.Get()) c->viewportRect = r;
}
std::shared_ptr<RenderTexture> VyraView::TargetTexture() const {
    const Camera* c = camera.Get();
    return c ? c->TargetTexture() : nullptr;
}
void VyraView::SetTargetTexture(std::shared_ptr<RenderTexture> t) {
    if (Camera* c = camera.Get()) c->SetTargetTexture(std::move(t));
}
bool VyraView::Enabled() const { return camera ? camera->Enabled() : false; }
void VyraView::SetEnabled(bool value) {
    if (Camera* c = camera.Get()) c->SetEnabled(value);
}

// Finds the host through the camera's owner and its parent, so a missing link simply leaves the
// settings as they are.
void VyraView::RefreshParameters() {
    Camera* c = camera.Get();
    if (!c) return;
    SceneObject* o = c->Owner();
    SceneObject* parent = o ? o->Parent() : nullptr;
    if (const Camera* host = parent ? parent->GetComponent<Camera>() : nullptr) CopyCommon(*host, *c);
}

} // namespace kvx::vyra
