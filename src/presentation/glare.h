// Glare: the sun glare, hidden while an obstacle stands between it and the
// camera (a sphere cast every physics step).
#pragma once

#include <array>

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/physics/physics_world.h"

namespace kvx {

class Animator;
class Transform;

class Glare : public Component {
public:
    Ref<Animator> animator;      // bool "Active": in clear view
    int layerMask = -1;          // layer bits that hide the glare (int: the registry's mask type)
    Ref<Transform> targetTransform;   // the camera the glare is seen from

    // Every physics step: moves 80 units ahead of the target, sweeps a 0.3 sphere
    // back to it against layerMask; "Active" while nothing is in between.
    void FixedUpdate() override;
    void SetNewPos(glm::vec3 position);   // world position

    static void RegisterType(TypeBuilder<Glare>& t);

private:
    std::array<RaycastHit, 1> hits{};   // preallocated: the sweep allocates nothing
};

} // namespace kvx
