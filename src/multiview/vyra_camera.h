// VyraCamera: the component that turns the camera it sits on (the host) into
// a camera rig. The host stops rendering; the rig's VyraViews, one child
// camera per view, render the scene into the view textures, placed and
// projected by the display's current state. The rig follows the host camera
// (field of view, clip planes, depth, mask, clear flags, background) and asks
// the display controller to update its views whenever something changed.
//
// Per frame (LateUpdate, after the game has moved and set its cameras): one
// snapshot of the host camera compared field by field; the view update runs
// only on frames that something marked dirty, and allocates nothing then
// unless the view count changes.
//
// Seam for the post-effects controller: on every state change the rig makes
// sure its object has an IVyraPostEffectsController (vyra_post_effects.h),
// adding the component type registered as "VyraPostEffectsController" when
// one is registered; without it, image effects on the host stay unused.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/type_registry.h"
#include "engine/render/camera.h"
#include "multiview/vyra_view.h"

namespace kvx::vyra {

class IVyraPostEffectsController;

struct HostCameraParams {
    float FieldOfView = 0.0f;   // vertical, degrees
    float Near = 0.0f;
    float Far = 0.0f;
    float Depth = 0.0f;
    int CullingMask = 0;
    CameraClearFlags ClearFlags = CameraClearFlags::Skybox;
    Color BackgroundColor{0.0f, 0.0f, 0.0f, 0.0f};
    bool operator==(const HostCameraParams&) const = default;
};

class VyraCamera final : public Component {
public:
    // Designer data (start values apply when the scene sets nothing) ---------
    float _disparityScaling = 1.0f;     // BaselineScaling
    float _focalDistance = 10.0f;       // FocalDistance: the convergence plane
    glm::vec2 _cameraShift{0.0f};       // CameraShift: added to every view's emission offset

    static void RegisterType(TypeBuilder<VyraCamera>& t);

    static VyraCamera* Instance();       // the rig that started first, or null
    Camera* GetCamera() const { return _camera.Get(); }   // the host camera
    float NearClipPlane() const;
    float FarClipPlane() const;
    float FieldOfView() const;

    float FocalDistance() const { return _focalDistance; }
    void SetFocalDistance(float value);  // at least 0.00001; a change below 0.000001 does nothing
    float BaselineScaling() const { return _disparityScaling; }
    void SetBaselineScaling(float value);
    glm::vec2 CameraShift() const { return _cameraShift; }
    void SetCameraShift(const glm::vec2& value);

    void SetViewCount(int count, bool forceUpdate);
    VyraView& GetView(int index) { return _vyraViews[size_t(index)]; }   // index below GetViewCount()
    int GetViewCount() const { return int(_vyraViews.size()); }
    void ClearViews();
    void DisableUnnecessaryViews(int viewsCount);
    void ToggleVyraViews(bool enable);
    void ResetAllViews();
    void UpdateEffects();
    HostCameraParams GetHostCameraParams() const;
    void OnStateChanged();
    void UpdatePostEffectsController();
    void RemovePostEffectsController();

    bool IsDirty() const { return _isDirty; }
    void MarkDirty() { _isDirty = true; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;

private:
    IVyraPostEffectsController* FindPostEffects() const;
    void Subscribe();
    void Unsubscribe();

    Ref<Camera> _camera;
    HostCameraParams _previousHostCameraParams;
    bool _isDirty = true;
    std::vector<VyraView> _vyraViews;
    EventHandle stateHook = 0;
    bool started = false;
};

} // namespace kvx::vyra
