// Component: a piece of behaviour attached to a scene object.
//
// The world calls, in this order and with the usual meaning:
//   Awake       once, when the object is first active in the hierarchy
//   OnEnable    each time the component becomes enabled and active
//   Start       once, before its first FixedUpdate or Update
//   FixedUpdate every fixed step;  Update every frame;  LateUpdate after all Updates
//   OnDisable   each time it stops being enabled and active
//   OnDestroy   once, when destroyed, if it was ever awoken
// plus trigger contacts, app pause/focus/quit, camera post-render and the GUI pass.
// A per-frame call that a type does not override costs nothing: the world
// only lists components for the phases their type overrides.
#pragma once

#include <coroutine>
#include <string>

#include "engine/core/object.h"

namespace kvx {

class SceneObject;
class Transform;
class TypeInfo;
class Collider;
class Camera;
class Routine;

enum CallbackBits : uint32_t {
    kCallFixedUpdate = 1u << 0,
    kCallUpdate = 1u << 1,
    kCallLateUpdate = 1u << 2,
    kCallGui = 1u << 3,
    kCallAll = 0xffu,
};

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    SceneObject* Owner() const { return owner; }
    Transform* GetTransform() const;
    const std::string& Name() const;

    bool Enabled() const { return enabled; }
    void SetEnabled(bool value);
    bool IsActiveAndEnabled() const { return onEnableCalled; }
    bool IsAwake() const { return awoken; }

    const TypeInfo* Type() const { return type; }   // null for types the registry does not know

    // Starts a timed routine owned by this component. It stops when the owner
    // object is deactivated or destroyed, like the component's other calls.
    void StartRoutine(Routine routine);
    void StopAllRoutines();

    template <typename T> T* GetComponent() const;

    // Lifecycle. Public so that the world and tests can reach them; game code
    // never calls them directly.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnAppPause(bool /*paused*/) {}
    virtual void OnAppFocus(bool /*focused*/) {}
    virtual void OnAppQuit() {}
    virtual void OnPostRender(Camera* /*camera*/) {}
    virtual void OnGui() {}

private:
    friend class SceneObject;
    friend class World;
    friend class TypeRegistry;
    friend class TypeInfo;

    SceneObject* owner = nullptr;
    const TypeInfo* type = nullptr;
    uint32_t callbacks = kCallAll;
    bool enabled = true;
    bool awoken = false;
    bool started = false;
    bool onEnableCalled = false;
    bool destroyed = false;      // queued or done
    // Where the world keeps it in each per-frame list (fixed, update, late,
    // gui, start), so that leaving a list costs the same however long it is.
    int32_t listSlot[5] = {-1, -1, -1, -1, -1};
};

// Which per-frame phases T overrides, found at compile time: a member that T
// does not override has the type of Component's own member.
template <typename T>
constexpr uint32_t CallbackMaskOf() {
    uint32_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) m |= kCallFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= kCallUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= kCallLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnGui), void (Component::*)()>) m |= kCallGui;
    return m;
}

} // namespace kvx
