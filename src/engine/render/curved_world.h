// CurvedWorld: bends the world shaders' geometry around a pivot, so the
// track ahead drops away and sweeps sideways like the surface of a planet.
//
// A vertex at world position p, with d = max(0, p.z - pivot.z) (distance ahead
// of the pivot along +z), is moved by (curvature.x * d^2, -curvature.y * d^2, 0).
// Only shaders that bend ("Kovalux/World") read it; the Renderer publishes the
// active controller as the globals "_CurvePivot" (vec4, xyz) and "_CurveAmount"
// (vec4, xy). The game sets the pivot to its camera (SetPivot). One controller
// is active at a time: the one enabled last.
//
// Designer fields: pivot (transform reference), curvature (vec2, per unit squared).
#pragma once

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"

namespace kvx {

class CurvedWorld : public Component {
public:
    Ref<Transform> pivot;
    glm::vec2 curvature{0.0f, 0.002f};   // x: sideways, y: down

    static void RegisterType(TypeBuilder<CurvedWorld>& t);

    void SetPivot(Transform* value) { pivot = value; }
    Transform* Pivot() const { return pivot.Get(); }
    // The pivot position the shaders bend around: the pivot's, or this object's without one.
    glm::vec3 PivotPosition() const;
    // Where a world point is drawn after bending (the shader's formula, for gameplay and tests).
    glm::vec3 Bend(const glm::vec3& worldPosition) const;

    void OnEnable() override;
    void OnDisable() override;
};

} // namespace kvx
