/*
 * Keeps a scene's root objects: finds them by path, adds them and takes them out. Adding or
 * detaching tells the World only where live objects are concerned; TakeRoot just moves ownership.
 */
#include "engine/core/scene.h"

#include <algorithm>

#include "engine/core/world.h"

namespace kvx {

Scene::~Scene() = default;

SceneObject* Scene::Find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    for (const auto& r : roots) {
        // Root names may repeat: if the first "A" has no child "B", "A/B" is still looked for
        // under the next "A".
        if (r->Name() != rootName) continue;
        if (slash == std::string_view::npos) return r.get();
        if (SceneObject* found = r->FindChild(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

SceneObject* Scene::CreateObject(std::string objectName) {
    auto o = std::make_unique<SceneObject>(std::move(objectName));
    SceneObject* raw = o.get();
    AddRoot(std::move(o));
    return raw;
}

void Scene::AddRoot(std::unique_ptr<SceneObject> object) {
    SceneObject* raw = object.get();
    raw->parent = nullptr;
    raw->SetSceneRecursive(this);
    // The object is owned and linked to its scene before activation, so code run by the activation
    // can already find it.
    roots.push_back(std::move(object));
    if (loaded && raw->ActiveSelf()) {
        if (World* w = World::TryGet()) w->OnHierarchyActivated(raw);
    }
}

std::unique_ptr<SceneObject> Scene::DetachRoot(SceneObject* object) {
    // Left live, its components would stay in the world's lists after the
    // caller drops it.
    if (object && object->GetScene() == this && object->ActiveInHierarchy()) {
        if (World* w = World::TryGet()) w->OnHierarchyDeactivated(object);
    }
    return TakeRoot(object);
}

// Gives null for an object that is not a root here. The parent and scene links are left as they
// were for the caller to change.
std::unique_ptr<SceneObject> Scene::TakeRoot(SceneObject* object) {
    auto it = std::find_if(roots.begin(), roots.end(), [object](const auto& p) { return p.get() == object; });
    if (it == roots.end()) return nullptr;
    std::unique_ptr<SceneObject> owned = std::move(*it);
    roots.erase(it);
    return owned;
}

} // namespace kvx
