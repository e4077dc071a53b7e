// Small scene utilities: objects that survive loads, editing aids that must
// not exist in a running game, and setting a layer on a whole subtree.
#pragma once

#include <string_view>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kvx {

class SceneObject;

// When created, marks its object (its root) to survive every later scene load and unload.
class DontDestroyOnLoad : public Component {
public:
    void Awake() override;
    static void RegisterType(TypeBuilder<DontDestroyOnLoad>&) {}
};

// When created at run time, destroys its own object.
class DestroyIfPlaying : public Component {
public:
    void Awake() override;
    static void RegisterType(TypeBuilder<DestroyIfPlaying>&) {}
};

// Sets the layer of the object and all its descendants, inactive ones too. Null is ignored.
void SetLayerRecursively(SceneObject* object, int layer);
// The same with a layer name; an unknown name is reported and changes nothing.
void SetLayerRecursively(SceneObject* object, std::string_view layerName);

} // namespace kvx
