/*
 * Builds and edits a tree of objects in which each node owns its components and children and
 * points back to its parent and scene. Linking comes first and activation second: a child or
 * component is stored in its owner before World hears of it. World receives activation changes
 * only where the parent is active, or for a root where its scene is loaded.
 */
#include "engine/core/scene_object.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

namespace kvx {

// The transform is put in directly, not through AddComponent, so its owner and callbacks are set
// by hand. It must stay components[0], since the raw transform pointer refers to it.
SceneObject::SceneObject(std::string n) : name(std::move(n)) {
    auto t = std::make_unique<Transform>();
    t->owner = this;
    t->callbacks = 0;
    transform = t.get();
    components.push_back(std::move(t));
}

SceneObject::~SceneObject() {
    // Children first, then components in reverse order of addition.
    children.clear();
    while (!components.empty()) components.pop_back();
}

void SceneObject::SetActive(bool value) {
    if (activeSelf == value) return;
    activeSelf = value;
    // Under an inactive parent only activeSelf changes, because the hierarchy state cannot change
    // until the parent's does.
    bool parentActive = parent ? parent->activeInHierarchy : (scene && scene->IsLoaded());
    if (!parentActive) return;
    World* w = World::TryGet();
    if (!w) {
        activeInHierarchy = value;
        return;
    }
    if (value)
        w->OnHierarchyActivated(this);
    else
        w->OnHierarchyDeactivated(this);
}

std::string SceneObject::Path() const {
    std::string p = name;
    for (const SceneObject* o = parent; o; o = o->parent) p = o->name + "/" + p;
    return p;
}

SceneObject* SceneObject::FindChild(std::string_view path) const {
    Transform* t = transform->Find(path);
    return t ? t->Owner() : nullptr;
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component, uint32_t callbacks) {
    Component* raw = component.get();
    raw->owner = this;
    raw->callbacks = callbacks;
    // typeid on the dereferenced pointer gives the most derived class, so the lookup works through
    // a Component pointer.
    if (!raw->type) raw->type = TypeRegistry::Get().Find(std::type_index(typeid(*raw)));
    components.push_back(std::move(component));
    if (activeInHierarchy) {
        if (World* w = World::TryGet()) w->ActivateComponent(raw);
    }
    return raw;
}

Component* SceneObject::AddComponent(const TypeInfo& type) {
    std::unique_ptr<Component> c = type.Create();
    if (!c) return nullptr;
    return AddComponent(std::move(c), type.Callbacks());
}

SceneObject* SceneObject::CreateChild(std::string childName) {
    return AdoptChild(std::make_unique<SceneObject>(std::move(childName)));
}

SceneObject* SceneObject::AdoptChild(std::unique_ptr<SceneObject> child) {
    SceneObject* raw = child.get();
    raw->parent = this;
    // The whole subtree takes this object's scene before it can be activated.
    raw->SetSceneRecursive(scene);
    children.push_back(std::move(child));
    raw->transform->MarkDirty();
    if (activeInHierarchy && raw->activeSelf) {
        if (World* w = World::TryGet()) w->OnHierarchyActivated(raw);
    }
    return raw;
}

void SceneObject::SetSceneRecursive(Scene* s) {
    scene = s;
    for (auto& c : children) c->SetSceneRecursive(s);
}

} // namespace kvx
