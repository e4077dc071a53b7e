// Scene files and templates: JSON descriptions of scene objects.
//
//   {"name": "Startup", "objects": [OBJECT, ...]}
//   OBJECT = {"name": "Player", "active": true, "tag": "Player", "layer": "Default",
//             "position": [x,y,z], "rotation": [x,y,z] (Euler degrees), "scale": [x,y,z],
//             "components": [{"type": "TypeName", "enabled": true, "field": value, ...}],
//             "children": [OBJECT, ...]}
//   or a template instance:
//            {"template": "Templates/Name", "name": ..., "position": ..., (transform and flags override)
//             "fields": {"TypeName": {"field": value}}}   (fields of the template root's components)
//
// A reference field holds a path: "Root/Child" from the roots of the same file
// (for a template, from its root), or null. Paths not found there are looked
// up in the loaded scenes.
// A bad file is reported with its name and the place; unknown components and
// fields are reported and skipped, the rest of the file loads.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace kvx {

class Scene;
class SceneObject;
class Transform;
using Json = nlohmann::json;

class SceneFile {
public:
    // Adds the file's objects to the scene (not yet live if the scene is not loaded).
    // False on a file that does not parse or has no object list; error says where.
    static bool LoadInto(Scene& scene, const std::string& text, const std::string& fileName, std::string* error);

    // Builds objects from descriptions under a parent (or as roots of a scene).
    static SceneObject* Instantiate(const Json& description, Transform* parent, Scene* scene, const std::string& fileName);
    // A template from "Templates/<name>" resources.
    static SceneObject* InstantiateTemplate(const std::string& name, Transform* parent, Scene* scene = nullptr);
    // Copies a subtree; references inside it point to the copies, others stay.
    static SceneObject* Clone(const SceneObject* original, Transform* parent);

    // The description of a subtree, with references in the clone form.
    static void Serialize(const SceneObject* root, Json& out);

    // Parses JSON text; on a syntax error says "line L, column C: ..." in error.
    static bool ParseJson(const std::string& text, Json& out, std::string* error);
};

} // namespace kvx
