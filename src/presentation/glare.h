// Glare: the sun glare, hidden while an obstacle stands between it and the
// camera (a sphere cast every physics step).
#pragma once

#include <array>

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/physics/physics_world.h"

namespace kvx {

class Animator;
class Transform;

class Glare : public Component {
public:
    Ref<Animator> animator;      // bool "Active": in clear view
    uint32_t layerMask = 0xffffffffu;
    Ref<Transform> targetTransform;

    void FixedUpdate() override;
    void SetNewPos(glm::vec3 position);

    static void RegisterType(TypeBuilder<Glare>& t);

private:
    std::array<RaycastHit, 1> hits{};
};

} // namespace kvx
