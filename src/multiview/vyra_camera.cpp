/*
 * Runs the camera rig: it switches the host camera off, keeps a set of views in its place and asks
 * the display to update them. Setters and host camera changes only mark the rig dirty, and
 * LateUpdate turns that mark into one UpdateViews call, however many changes came before. A state
 * change of the display takes a shorter path and updates the views at once. Start must come first,
 * since it finds the host camera and subscribes to the display.
 */
#include "multiview/vyra_camera.h"

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "multiview/log_util.h"
#include "multiview/vyra_display.h"
#include "multiview/vyra_post_effects.h"

namespace kvx::vyra {

namespace {
Ref<VyraCamera> gInstance;
} // namespace

void VyraCamera::RegisterType(TypeBuilder<VyraCamera>& t) {
    t.Field("_disparityScaling", &VyraCamera::_disparityScaling);
    t.Field("_focalDistance", &VyraCamera::_focalDistance);
    t.Field("_cameraShift", &VyraCamera::_cameraShift);
}

VyraCamera* VyraCamera::Instance() { return gInstance.Get(); }

float VyraCamera::NearClipPlane() const { return _camera ? _camera->nearClip : 0.0f; }
float VyraCamera::FarClipPlane() const { return _camera ? _camera->farClip : 0.0f; }
float VyraCamera::FieldOfView() const {
    // Before Start the host reference is empty, so the camera is looked up on the owner; 60
    // degrees is the last resort.
    if (_camera) return _camera->fieldOfView;
    const Camera* c = Owner() ? Owner()->GetComponent<Camera>() : nullptr;
    return c ? c->fieldOfView : 60.0f;
}

void VyraCamera::SetFocalDistance(float value) {
    // Keeps the distance above zero: 0 or -5 becomes 0.00001. The test below then skips changes
    // too small to matter, so setting the same value again does not dirty the rig.
    const float v = std::max(0.00001f, value);
    if (std::fabs(_focalDistance - v) < 0.000001f) return;
    LogUtil::Trace(this, "Set FocalDistance: {0}", v);
    _focalDistance = v;
    _isDirty = true;
}

void VyraCamera::SetBaselineScaling(float value) {
    const float v = std::max(0.00001f, value);
    if (std::fabs(_disparityScaling - v) < 0.000001f) return;
    LogUtil::Trace(this, "Set BaselineScaling: {0}", v);
    _disparityScaling = v;
    _isDirty = true;
}

void VyraCamera::SetCameraShift(const glm::vec2& value) {
    LogUtil::Trace(this, "Set CameraShift: {0}", value);
    _cameraShift = value;
    _isDirty = true;
}

HostCameraParams VyraCamera::GetHostCameraParams() const {
    HostCameraParams p;
    const Camera* c = _camera.Get();
    // Without a host the defaults are returned; they compare equal from frame to frame, so they do
    // not keep marking the rig dirty.
    if (!c) return p;
    p.FieldOfView = c->fieldOfView;
    p.Near = c->nearClip;
    p.Far = c->farClip;
    p.Depth = c->depth;
    p.CullingMask = c->cullingMask;
    p.ClearFlags = c->clearFlags;
    p.BackgroundColor = c->backgroundColor;
    return p;
}

void VyraCamera::Subscribe() {
    VyraDisplay* display = VyraDisplay::Instance();
    if (!display) return;
    // Drops an earlier hook first, so subscribing twice does not make one state change run the
    // handler twice.
    Unsubscribe();
    Ref<VyraCamera> self(this);
    stateHook = display->StateChanged.Add([self] {
        if (VyraCamera* rig = self.Get()) rig->OnStateChanged();
    });
}

void VyraCamera::Unsubscribe() {
    if (!stateHook) return;
    // Instance() would create a display when there is none, so the null test keeps teardown from
    // making a new one.
    if (!VyraDisplay::InstanceIsNull()) VyraDisplay::Instance()->StateChanged.Remove(stateHook);
    stateHook = 0;
}

void VyraCamera::Start() {
    LogUtil::Debug(this, "Start");
    _camera = GetComponent<Camera>();
    // The views render in the host's place; left enabled, it would draw the scene as well.
    if (Camera* host = _camera.Get()) host->SetEnabled(false);
    _previousHostCameraParams = GetHostCameraParams();
    if (!gInstance) gInstance = this;
    started = true;
    Subscribe();
}

void VyraCamera::OnEnable() {
    LogUtil::Debug(this, "OnEnable");
    LogUtil::Trace(this, Owner() ? Owner()->Name() : std::string());
    LogUtil::Trace(this, "FocalDistance: " + LogArg(_focalDistance));
    LogUtil::Trace(this, "BaselineScaling: " + LogArg(_disparityScaling));
    ToggleVyraViews(true);
    _isDirty = true;
}

void VyraCamera::OnDisable() {
    LogUtil::Debug(this, "OnDisable");
    ToggleVyraViews(false);
}

void VyraCamera::OnDestroy() {
    LogUtil::Debug(this, "OnDestroy");
    Unsubscribe();
    if (gInstance.Get() == this) gInstance.Reset();
}

void VyraCamera::LateUpdate() {
    if (!started) return;
    const HostCameraParams now = GetHostCameraParams();
    if (!(now == _previousHostCameraParams)) {
        _previousHostCameraParams = now;
        _isDirty = true;
    }
    if (_isDirty) {
        LogUtil::Debug(this, "IsDirty detected");
        if (VyraDisplay* display = VyraDisplay::Instance()) display->UpdateViews(*this);
        // Cleared after the call, so setters used during UpdateViews do not cause a second update
        // next frame.
        _isDirty = false;
    }
}

void VyraCamera::OnStateChanged() {
    LogUtil::Debug(this, "OnStateChanged");
    // A disabled rig skips the change; OnEnable marks it dirty, so its views are updated later.
    if (!IsActiveAndEnabled()) return;
    UpdatePostEffectsController();
    if (VyraDisplay* display = VyraDisplay::Instance()) display->UpdateViews(*this);
}

IVyraPostEffectsController* VyraCamera::FindPostEffects() const {
    if (!Owner()) return nullptr;
    // Searches by interface, so a controller of another class name is found as well and no second
    // one is added.
    for (const auto& c : Owner()->Components())
        if (auto* p = dynamic_cast<IVyraPostEffectsController*>(c.get())) return p;
    return nullptr;
}

void VyraCamera::UpdatePostEffectsController() {
    if (!IsActiveAndEnabled() || VyraDisplay::InstanceIsNull()) {
        RemovePostEffectsController();
        return;
    }
    if (FindPostEffects()) return;
    const TypeInfo* type = TypeRegistry::Get().Find(IVyraPostEffectsController::kTypeName);
    if (!type || !Owner()) return;   // not part of this build: effects on the host are not copied
    LogUtil::Debug(this, "Adding VyraPostEffectsController");
    Component* added = Owner()->AddComponent(*type);
    if (auto* p = dynamic_cast<IVyraPostEffectsController*>(added)) p->Step();
}

void VyraCamera::RemovePostEffectsController() {
    IVyraPostEffectsController* p = FindPostEffects();
    if (!p) return;
    // The effects are restored while the controller still exists, before it is handed over for
    // destruction.
    p->RestoreEffects();
    LogUtil::Debug(this, "Destroying VyraPostEffectsController");
    if (auto* c = dynamic_cast<Component*>(p)) World::Get().Destroy(c);
}

void VyraCamera::UpdateEffects() {
    LogUtil::Debug(this, "UpdateEffects");
    if (IVyraPostEffectsController* p = FindPostEffects()) p->ForceUpdate();
}

void VyraCamera::SetViewCount(int count, bool forceUpdate) {
    LogUtil::Debug(this, "SetViewCount( {0}, {1})", count, forceUpdate);
    if (count == GetViewCount() && !forceUpdate) return;
    // Old views give up their target textures and their child cameras are switched off before new
    // views are made, so two sets do not render together.
    ClearViews();
    DisableUnnecessaryViews(count);
    std::vector<VyraView> views;
    // A negative count would turn into a huge size_t, so -1 reserves nothing, and the loop then
    // makes no views.
    views.reserve(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) views.emplace_back(Owner());
    _vyraViews = std::move(views);
    ToggleVyraViews(IsActiveAndEnabled());
}

void VyraCamera::ClearViews() {
    LogUtil::Debug(this, "ClearViews");
    for (VyraView& v : _vyraViews) v.SetTargetTexture(nullptr);
    _vyraViews.clear();
}

void VyraCamera::DisableUnnecessaryViews(int viewsCount) {
    LogUtil::Debug(this, "DisableUnnecessaryViews( {0})", viewsCount);
    SceneObject* rig = Owner();
    if (!rig) return;
    for (const auto& child : rig->Children()) {
        SceneObject* o = child.get();
        Camera* cam = o->GetComponent<Camera>();
        // Skips children that are no camera, and nested rigs, which look after their own views.
        if (!cam || o->GetComponent<VyraCamera>()) continue;
        if (o->Name() != VyraView::ENABLED_NAME) continue;
        o->SetName(VyraView::DISABLED_NAME);
        o->SetHiddenInHierarchy(true);
        // The object stays active and just its camera is turned off; the new name keeps it from
        // being matched here again.
        o->SetActive(true);
        cam->SetEnabled(false);
    }
}

void VyraCamera::ToggleVyraViews(bool enable) {
    for (VyraView& v : _vyraViews) {
        v.SetEnabled(enable);
        // Disabled views let go of their textures, so enabling them again needs an UpdateViews
        // call; OnEnable marks the rig dirty for that.
        if (!enable) v.SetTargetTexture(nullptr);
    }
}

void VyraCamera::ResetAllViews() {
    LogUtil::Debug(this, "ResetAllViews");
    ToggleVyraViews(false);
    // The views have just lost their textures, so the mark makes the next LateUpdate of a started
    // rig ask the display to update them.
    _isDirty = true;
}

} // namespace kvx::vyra
