// SceneObject: a named node of a scene with a transform, children and
// components. It owns both; everyone else holds Ref<SceneObject>.
//
// Active state: activeSelf is the object's own flag; it is active in the
// hierarchy when it and all its ancestors are active. Components receive
// their lifecycle calls only while their object is active in the hierarchy.
//
// Hidden in the hierarchy: a flag for objects a module makes for its own
// use (a camera rig's per-view cameras, a settings holder), which listings
// of a scene's objects for people leave out. Nothing else changes: Find,
// the lifecycle, drawing and paths treat a hidden object as any other.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"

namespace kvx {

class Scene;
class World;
class TypeInfo;

class SceneObject final : public Object {
public:
    explicit SceneObject(std::string name = "Object");
    ~SceneObject() override;

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }
    const std::string& Tag() const { return tag; }
    void SetTag(std::string value) { tag = std::move(value); }
    bool CompareTag(std::string_view t) const { return tag == t; }
    int Layer() const { return layer; }
    void SetLayer(int value) { layer = value; }

    bool HiddenInHierarchy() const { return hiddenInHierarchy; }
    void SetHiddenInHierarchy(bool value) { hiddenInHierarchy = value; }

    bool ActiveSelf() const { return activeSelf; }
    bool ActiveInHierarchy() const { return activeInHierarchy; }
    void SetActive(bool value);

    Transform* GetTransform() const { return transform; }
    Scene* GetScene() const { return scene; }
    SceneObject* Parent() const { return parent; }
    const std::vector<std::unique_ptr<SceneObject>>& Children() const { return children; }
    std::string Path() const;                              // "Root/Child/This"
    SceneObject* FindChild(std::string_view path) const;   // relative path "A/B"

    // Components. Adding to an active object awakes and enables at once.
    template <typename T> T* AddComponent();
    Component* AddComponent(const TypeInfo& type);        // through the registry's factory
    Component* AddComponent(std::unique_ptr<Component> component, uint32_t callbacks);
    template <typename T> T* GetComponent() const;
    template <typename T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

    // Makes a child; it is live at once when this object is active in a loaded scene.
    SceneObject* CreateChild(std::string childName);
    // Takes ownership of a detached object as the last child.
    SceneObject* AdoptChild(std::unique_ptr<SceneObject> child);

private:
    friend class Transform;
    friend class Scene;
    friend class World;
    friend class SceneFile;

    void SetSceneRecursive(Scene* s);

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    bool activeSelf = true;
    bool activeInHierarchy = false;
    bool destroyQueued = false;
    bool hiddenInHierarchy = false;
    Scene* scene = nullptr;
    SceneObject* parent = nullptr;
    Transform* transform = nullptr;                     // components[0]
    std::vector<std::unique_ptr<Component>> components;
    std::vector<std::unique_ptr<SceneObject>> children;
};

template <typename T>
T* SceneObject::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>();
    T* raw = c.get();
    AddComponent(std::move(c), CallbackMaskOf<T>());
    return raw;
}

template <typename T>
T* SceneObject::GetComponent() const {
    for (const auto& c : components)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <typename T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (const auto& child : children)
        if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <typename T>
void SceneObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy) return;
    for (const auto& c : components)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (const auto& child : children) child->GetComponentsInChildren<T>(out, includeInactive);
}

template <typename T>
T* Component::GetComponent() const {
    return owner ? owner->GetComponent<T>() : nullptr;
}

} // namespace kvx
