// Singleton<T>: the kit's component singleton, one instance per derived type.
//
// Instance() gives the instance, making a scene object named ObjectName() with
// a T on it in the active scene when there is none (never while the app
// quits). A second T that wakes destroys its own object with a warning.
#pragma once

#include <string>

#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "multiview/log_util.h"

namespace kvx::vyra {

template <typename T>
class Singleton : public Component {
public:
    virtual std::string ObjectName() const { return TypeNameOf(typeid(T)); }

    static T* Instance() {
        if (T* t = _instance.Get()) return t;
        if (_isQuiting) return nullptr;
        World* w = World::TryGet();
        if (!w) return nullptr;
        LogUtil::Debug("Singleton: Creating new " + TypeNameOf(typeid(T)) + " gameObject");
        Scene* scene = w->ActiveScene() ? w->ActiveScene() : w->DontDestroyScene();
        SceneObject* o = scene->CreateObject(TypeNameOf(typeid(T)));
        T* t = o->AddComponent<T>();
        o->SetName(t->ObjectName());
        if (!_instance) _instance = t;
        return _instance.Get();
    }
    static bool InstanceIsNull() { return _instance.Get() == nullptr; }
    static bool IsQuitting() { return _isQuiting; }
    // Test hook: a new world starts without the quitting mark of an earlier one.
    static void ResetProcessState() {
        _instance.Reset();
        _isQuiting = false;
    }

    void Awake() override {
        if (!_instance) {
            _instance = static_cast<T*>(this);
            return;
        }
        if (_instance.Get() != this) {
            LogUtil::Warning(this, "Destroying extra Instance of {0}", TypeNameOf(typeid(T)));
            duplicate = true;
            if (Owner()) World::Get().Destroy(Owner());
        }
    }
    void OnAppQuit() override { _isQuiting = true; }
    void OnDestroy() override {
        if (_instance.Get() == this) _instance.Reset();
    }

protected:
    bool IsDuplicate() const { return duplicate; }

private:
    static inline Ref<T> _instance;
    static inline bool _isQuiting = false;
    bool duplicate = false;
};

} // namespace kvx::vyra
