/*
 * Evaluates the bend formula on the CPU from a pivot looked up at each call, and tells the
 * Renderer which controller is active as the component is enabled and disabled.
 */
#include "engine/render/curved_world.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/render/renderer.h"

namespace kvx {

void CurvedWorld::RegisterType(TypeBuilder<CurvedWorld>& t) {
    t.Field("pivot", &CurvedWorld::pivot);
    t.Field("curvature", &CurvedWorld::curvature);
}

glm::vec3 CurvedWorld::PivotPosition() const {
    if (Transform* p = pivot.Get()) return p->Position();
    return GetTransform() ? GetTransform()->Position() : glm::vec3(0.0f);
}

glm::vec3 CurvedWorld::Bend(const glm::vec3& p) const {
    // Points behind the pivot get d = 0 and stay put. With curvature.y = 0.002, a point 50 units
    // ahead drops by 5.
    const float d = std::max(0.0f, p.z - PivotPosition().z);
    return {p.x + curvature.x * d * d, p.y - curvature.y * d * d, p.z};
}

void CurvedWorld::OnEnable() {
    if (World* w = World::TryGet()) w->Module<Renderer>().SetCurvedWorld(this);
}

void CurvedWorld::OnDisable() {
    if (World* w = World::TryGet())
        if (Renderer* r = w->FindModule<Renderer>()) r->ClearCurvedWorld(this);
}

} // namespace kvx
