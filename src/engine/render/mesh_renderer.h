// MeshRenderer: draws a mesh with a list of materials (one per sub-mesh) at
// its scene object's transform.
//
// Designer fields (scene files):
//   mesh          string   a primitive name ("box", "sphere", ..., see Mesh::Primitive)
//   materials     strings  material files ("Materials/Tile"), one per sub-mesh
//   sortingLayer  int      transparent draws sort by layer, then order, then distance
//   sortingOrder  int
// Code sets any mesh (SetMesh) and material (SetSharedMaterials). A sub-mesh
// without a material of its own uses the last one. A renderer draws when it
// is enabled, its object is active in the hierarchy, the camera's culling
// mask has its object's layer, and its world bounds touch the view frustum.
// Enabled renderers are listed by the Renderer, so a frame never walks the scene.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace kvx {

class MeshRenderer : public Component {
public:
    // Designer data, read when the renderer wakes (and by ReloadDesignerData).
    std::string mesh;
    std::vector<std::string> materials;
    int sortingLayer = 0;
    int sortingOrder = 0;

    static void RegisterType(TypeBuilder<MeshRenderer>& t);

    void SetMesh(std::shared_ptr<Mesh> value) { meshData = std::move(value); }
    const std::shared_ptr<Mesh>& GetMesh() const { return meshData; }

    // The shared materials, as given. Changing one of them changes every user.
    const std::vector<std::shared_ptr<Material>>& SharedMaterials() const { return sharedMaterials; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> value);   // drops own instances
    void SetSharedMaterial(std::shared_ptr<Material> value);                 // a list of one
    const std::shared_ptr<Material>& SharedMaterial() const;                 // the first, or null

    // This renderer's own copy of the first (or index-th) material, cloned on first use and
    // from then on drawn instead of the shared one.
    const std::shared_ptr<Material>& GetMaterial(size_t index = 0);

    // World-space bounds of the mesh: the local bounds through the object's transform.
    Bounds WorldBounds() const;

    // Resolves the designer fields (mesh and material names) now.
    void ReloadDesignerData();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Renderer;
    int32_t rendererSlot = -1;            // its place in the renderer's list, -1 when not in it
    std::shared_ptr<Mesh> meshData;
    std::vector<std::shared_ptr<Material>> sharedMaterials;
    std::vector<bool> ownsInstance;       // by index: the entry is this renderer's own clone
};

} // namespace kvx
