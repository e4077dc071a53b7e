// Scene: a named set of root scene objects, loaded from a scene file or built
// in code. Scenes own their objects.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/scene_object.h"

namespace kvx {

enum class LoadSceneMode { Single = 0, Additive = 1 };

class Scene final : public Object {
public:
    explicit Scene(std::string name) : name(std::move(name)) {}
    ~Scene() override;

    const std::string& Name() const { return name; }
    bool IsLoaded() const { return loaded; }
    const std::vector<std::unique_ptr<SceneObject>>& Roots() const { return roots; }
    SceneObject* Find(std::string_view path) const;   // "Root/Child/..."

    // Adds a root object; it becomes active at once when the scene is loaded.
    SceneObject* CreateObject(std::string objectName);
    void AddRoot(std::unique_ptr<SceneObject> object);
    // Takes a root out of the scene; a live one is deactivated first, as it is in no loaded scene now.
    std::unique_ptr<SceneObject> DetachRoot(SceneObject* object);

private:
    friend class World;
    friend class Transform;
    std::unique_ptr<SceneObject> TakeRoot(SceneObject* object);   // no lifecycle calls: the caller re-homes it
    std::string name;
    bool loaded = false;       // objects live and receiving calls
    bool unloading = false;
    std::vector<std::unique_ptr<SceneObject>> roots;
};

// A scene load or unload spread over frames.
class AsyncOperation {
public:
    float Progress() const { return progress; }    // 0..1; 1 when done
    bool IsDone() const { return done; }
    Scene* GetScene() const { return scene.Get(); }

private:
    friend class World;
    float progress = 0.0f;
    bool done = false;
    Ref<Scene> scene;
};

} // namespace kvx
