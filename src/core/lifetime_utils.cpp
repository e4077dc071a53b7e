/*
 * Two components that act on their own object as soon as they awake, and a layer setter for a
 * whole subtree whose name form ends in the index form.
 */
#include "core/lifetime_utils.h"

#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace kvx {

void DontDestroyOnLoad::Awake() { World::Get().DontDestroyOnLoad(Owner()); }

void DestroyIfPlaying::Awake() { World::Get().Destroy(Owner()); }

void SetLayerRecursively(SceneObject* object, int layer) {
    if (!object) return;
    object->SetLayer(layer);
    for (const auto& child : object->Children()) SetLayerRecursively(child.get(), layer);
}

void SetLayerRecursively(SceneObject* object, std::string_view layerName) {
    if (!object) return;
    // Resolved before any object is touched, so a bad name cannot leave a half-changed subtree.
    int layer = Layers::NameToLayer(layerName);
    if (layer < 0) {
        Log::Warning(Str("SetLayerRecursively: unknown layer '", layerName, "'"));
        return;
    }
    SetLayerRecursively(object, layer);
}

} // namespace kvx
