/*
 * Ties a mesh and a list of materials to a scene object and registers it with the Renderer module
 * while enabled. Designer strings are resolved into shared resources at Awake or on reload, and
 * code can replace the materials directly. ownsInstance runs parallel to sharedMaterials and marks
 * the slots holding a private clone, so replacing the list must clear it.
 */
#include "engine/render/mesh_renderer.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"

namespace kvx {

void MeshRenderer::RegisterType(TypeBuilder<MeshRenderer>& t) {
    t.Field("mesh", &MeshRenderer::mesh);
    t.Field("materials", &MeshRenderer::materials);
    t.Field("sortingLayer", &MeshRenderer::sortingLayer);
    t.Field("sortingOrder", &MeshRenderer::sortingOrder);
}

void MeshRenderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> value) {
    sharedMaterials = std::move(value);
    // A flag left set would make GetMaterial hand out the new shared material as if it were a
    // private clone.
    ownsInstance.clear();
}

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> value) {
    sharedMaterials.clear();
    ownsInstance.clear();
    sharedMaterials.push_back(std::move(value));
}

const std::shared_ptr<Material>& MeshRenderer::SharedMaterial() const {
    static const std::shared_ptr<Material> none;
    return sharedMaterials.empty() ? none : sharedMaterials[0];
}

const std::shared_ptr<Material>& MeshRenderer::GetMaterial(size_t index) {
    static const std::shared_ptr<Material> none;
    if (index >= sharedMaterials.size() || !sharedMaterials[index]) return none;
    if (index >= ownsInstance.size()) ownsInstance.resize(sharedMaterials.size(), false);
    if (!ownsInstance[index]) {
        // The clone takes the slot itself, so SharedMaterial returns it too from then on.
        sharedMaterials[index] = sharedMaterials[index]->Clone();
        ownsInstance[index] = true;
    }
    return sharedMaterials[index];
}

Bounds MeshRenderer::WorldBounds() const {
    // Without a mesh the result is a zero-size box at the object's position.
    if (!meshData) return {GetTransform() ? GetTransform()->Position() : glm::vec3(0.0f), glm::vec3(0.0f)};
    return meshData->LocalBounds().Transformed(GetTransform()->LocalToWorld());
}

void MeshRenderer::ReloadDesignerData() {
    if (!mesh.empty()) {
        // An unknown name leaves the previous mesh in place.
        if (auto m = Mesh::Primitive(mesh)) meshData = m;
        else Log::Error(Str("render: ", Owner() ? Owner()->Path() : std::string("?"), ": no mesh '", mesh, "'"));
    }
    if (!materials.empty()) {
        sharedMaterials.clear();
        ownsInstance.clear();
        // A failed load still adds a null entry, so later materials keep their index.
        for (const auto& path : materials) sharedMaterials.push_back(Material::Load(path));
    }
}

void MeshRenderer::Awake() {
    if (!mesh.empty() || !materials.empty()) ReloadDesignerData();
}

void MeshRenderer::OnEnable() {
    if (World* w = World::TryGet()) w->Module<Renderer>().AddRenderer(this);
}

void MeshRenderer::OnDisable() {
    // The module holds a raw pointer to this object, so it must be taken out again; either lookup
    // may find nothing.
    if (World* w = World::TryGet())
        if (Renderer* r = w->FindModule<Renderer>()) r->RemoveRenderer(this);
}

} // namespace kvx
