// GltfModel: a glTF 2.0 model (.gltf with embedded or side-by-side buffers,
// or .glb) read into meshes and materials, and instantiated as scene objects
// with MeshRenderers.
//
//   auto model = GltfModel::Load("Models/Gem");     // content resource; shared while held
//   SceneObject* root = model->Instantiate(parent);  // the node tree, TRS from the file
//
// What is read:
//   nodes     name, children, translation / rotation / scale or a matrix (split into TRS)
//   meshes    one Mesh per glTF mesh, one sub-mesh per primitive: POSITION,
//             NORMAL (flat normals when missing), TEXCOORD_0 (v flipped to GL's
//             bottom-left origin), COLOR_0; triangles, strips and fans; 8, 16 or
//             32-bit indices or none
//   materials pbrMetallicRoughness.baseColorFactor -> "_Color", baseColorTexture ->
//             "_MainTex" (PNG or JPEG, embedded or beside the file) on "Kovalux/World";
//             alphaMode BLEND -> "Kovalux/Transparent". Material extras whose keys
//             start with '_' set those properties: numbers as floats, arrays of 3
//             or 4 as colours ({"_RimColor": [0.4, 0.9, 1, 1], "_BeatStrength": 0.5}).
//             A primitive without a material gets a white one.
//   scene     the file's default scene (or the first); without scenes, every root node
// Not read: skins, animations, morph targets, cameras, lights, sparse accessors,
// other texture sets, metallic / roughness (the world shader has no such terms).
//
// A file that is missing or broken gives one warning naming it and a null
// model; nothing is half-built. External files may only come from the model's
// own folder (no absolute paths, no "..").
//
// ModelInstance is the component form for scene files: on Awake it builds the
// model's node tree as children of its object. The built objects are not
// designer data: clone an object with a ModelInstance before it wakes (a
// template, an inactive prototype), or the copy carries mesh-less copies of
// the tree beside the one it builds.
//   Designer fields: model ("Models/Gem"), material (a material file for every
//   part instead of the model's own; empty: the model's).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace kvx {

class Scene;
class SceneObject;
class Transform;

struct GltfNode {
    std::string name;
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    int mesh = -1;                       // index into Meshes(), or -1
    std::vector<int> children;           // indices into Nodes()
};

class GltfModel {
public:
    // A content resource "Models/<name>" (.gltf, then .glb), kept while someone holds it.
    static std::shared_ptr<GltfModel> Load(std::string_view resourcePath);
    // Any file (tools and tests).
    static std::shared_ptr<GltfModel> LoadFile(const std::string& file);
    // A .gltf text or .glb image in memory; external files are looked for in baseDir
    // (empty: none allowed). `name` is used in messages.
    static std::shared_ptr<GltfModel> FromMemory(const std::vector<unsigned char>& bytes, const std::string& name,
                                                 const std::string& baseDir);
    static void ClearCache();            // forgets loaded models (context teardown)

    const std::string& Name() const { return name; }
    const std::vector<std::shared_ptr<Mesh>>& Meshes() const { return meshes; }
    // Per mesh, the material of each sub-mesh.
    const std::vector<std::vector<std::shared_ptr<Material>>>& MeshMaterials() const { return meshMaterials; }
    const std::vector<std::shared_ptr<Material>>& Materials() const { return materials; }   // in file order
    const std::vector<GltfNode>& Nodes() const { return nodes; }
    const std::vector<int>& RootNodes() const { return roots; }   // of the scene shown
    size_t VertexCount() const;          // over all meshes

    // Builds the node tree under parent (or as a root of scene, or of the active scene)
    // and returns the object holding it, named after the model. `materialOverride`
    // replaces every part's material when set.
    SceneObject* Instantiate(Transform* parent, Scene* scene = nullptr,
                             const std::shared_ptr<Material>& materialOverride = nullptr) const;

private:
    struct Builder;
    SceneObject* BuildNode(int index, SceneObject* parent, const std::shared_ptr<Material>& materialOverride, int depth) const;

    std::string name;
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<std::vector<std::shared_ptr<Material>>> meshMaterials;
    std::vector<std::shared_ptr<Material>> materials;
    std::vector<std::shared_ptr<Texture>> textures;
    std::vector<GltfNode> nodes;
    std::vector<int> roots;
};

class ModelInstance : public Component {
public:
    std::string model;                   // "Models/Gem"
    std::string material;                // material file for every part; empty: the model's

    static void RegisterType(TypeBuilder<ModelInstance>& t);

    const std::shared_ptr<GltfModel>& Model() const { return loaded; }
    SceneObject* Instance() const;       // the object built under this one, or null

    void Awake() override;

private:
    std::shared_ptr<GltfModel> loaded;
    Ref<SceneObject> instance;
};

} // namespace kvx
