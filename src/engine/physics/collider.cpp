/*
 * Turns a collider's local dimensions and its object's matrix into a world-space shape, and that
 * shape into an axis-aligned box. Bounds() runs both steps afresh from the live transform, while
 * the physics world builds its bodies from the same pose function, so both follow one scaling
 * rule. Enabling registers the collider with the current world's PhysicsWorld, which sets the
 * physics pointer that disabling and destruction use to remove it.
 */
#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/physics_world.h"

namespace kvx {

bool Aabb::Contains(const glm::vec3& p) const {
    glm::vec3 d = glm::abs(p - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

namespace {

// The fallback keeps a column scaled to zero from dividing by zero and filling the basis with NaN.
glm::vec3 UnitOr(const glm::vec3& v, const glm::vec3& fallback) {
    float len = glm::length(v);
    return len > 1e-12f ? v / len : fallback;
}

} // namespace

ColliderPose ComputeColliderPose(const glm::mat4& m, const glm::vec3& center, const ColliderParams& p) {
    ColliderPose pose;
    pose.shape = p.shape;
    glm::vec3 c0(m[0]), c1(m[1]), c2(m[2]);
    glm::vec3 scale(glm::length(c0), glm::length(c1), glm::length(c2));

    // A skewed or mirrored matrix (non-uniform scale under a rotated parent,
    // negative scale) has no exact box/sphere/capsule image; the nearest
    // rotation keeps the shape's size along each local axis, and the shapes
    // are symmetric, so a mirror needs no extra handling.
    glm::vec3 x = UnitOr(c0, glm::vec3(1, 0, 0));
    // The helper axis switches to Z when x is nearly parallel to Y, where the cross product would
    // shrink towards zero and could not be normalized.
    glm::vec3 anyPerpendicular = glm::normalize(glm::cross(x, std::abs(x.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1)));
    // Removes the part of c1 along x, so y is perpendicular even under skew; scale was measured
    // beforehand and keeps the full column length.
    glm::vec3 y = UnitOr(c1 - glm::dot(c1, x) * x, anyPerpendicular);
    glm::vec3 z = glm::cross(x, y);
    pose.basis = glm::mat3(x, y, z);
    pose.origin = glm::vec3(m * glm::vec4(center, 1.0f));

    switch (p.shape) {
        case ColliderShape::Box:
            pose.halfExtents = 0.5f * glm::abs(p.size) * scale;
            break;
        case ColliderShape::Sphere:
            pose.radius = std::abs(p.radius) * std::max({scale.x, scale.y, scale.z});
            break;
        case ColliderShape::Capsule: {
            int a = std::clamp(p.direction, 0, 2);
            // The two axes across the capsule: for a = 1 these are indices 2 and 0.
            float cross = std::max(scale[(a + 1) % 3], scale[(a + 2) % 3]);
            pose.axis = a;
            pose.radius = std::abs(p.radius) * cross;
            // Height includes the caps: height 2, radius 0.5 and scale 1 leave 0.5 * 2 - 0.5 =
            // 0.5. A capsule shorter than its diameter clamps to 0 and becomes a sphere.
            pose.halfSegment = std::max(0.0f, 0.5f * std::abs(p.height) * scale[a] - pose.radius);
            break;
        }
    }
    return pose;
}

Aabb ComputeColliderBounds(const ColliderPose& pose) {
    Aabb b;
    b.center = pose.origin;
    const glm::mat3& r = pose.basis;
    switch (pose.shape) {
        case ColliderShape::Box:
            // Sums each local axis's reach along world axis i. A box with half extents of 1 turned
            // 45 degrees about Z reaches about 1.414 in X and Y, and 1 in Z.
            for (int i = 0; i < 3; ++i)
                b.extents[i] = std::abs(r[0][i]) * pose.halfExtents.x + std::abs(r[1][i]) * pose.halfExtents.y +
                               std::abs(r[2][i]) * pose.halfExtents.z;
            break;
        case ColliderShape::Sphere:
            b.extents = glm::vec3(pose.radius);
            break;
        case ColliderShape::Capsule:
            // The segment's reach along each world axis, widened by the cap radius.
            b.extents = glm::abs(r[pose.axis]) * pose.halfSegment + glm::vec3(pose.radius);
            break;
    }
    return b;
}

Collider::~Collider() {
    // Normally OnDisable has unregistered us; this covers a collider deleted
    // without its lifecycle (an object torn down outside any world).
    if (physics) physics->Remove(this);
}

Aabb Collider::Bounds() const {
    Transform* t = GetTransform();
    glm::mat4 m = t ? t->LocalToWorld() : glm::mat4(1.0f);
    return ComputeColliderBounds(ComputeColliderPose(m, center, Params()));
}

void Collider::OnEnable() { World::Get().Module<PhysicsWorld>().Add(this); }

void Collider::OnDisable() {
    // Remove clears the pointer, so a later destructor does not unregister twice.
    if (physics) physics->Remove(this);
}

ColliderParams BoxCollider::Params() const {
    ColliderParams p;
    p.shape = ColliderShape::Box;
    p.size = size;
    return p;
}

void BoxCollider::RegisterType(TypeBuilder<BoxCollider>& t) {
    RegisterColliderFields(t);
    t.Field("size", &BoxCollider::size);
}

ColliderParams SphereCollider::Params() const {
    ColliderParams p;
    p.shape = ColliderShape::Sphere;
    p.radius = radius;
    return p;
}

void SphereCollider::RegisterType(TypeBuilder<SphereCollider>& t) {
    RegisterColliderFields(t);
    t.Field("radius", &SphereCollider::radius);
}

ColliderParams CapsuleCollider::Params() const {
    ColliderParams p;
    p.shape = ColliderShape::Capsule;
    p.radius = radius;
    p.height = height;
    p.direction = direction;
    return p;
}

void CapsuleCollider::RegisterType(TypeBuilder<CapsuleCollider>& t) {
    RegisterColliderFields(t);
    t.Field("radius", &CapsuleCollider::radius);
    t.Field("height", &CapsuleCollider::height);
    t.Field("direction", &CapsuleCollider::direction);
}

} // namespace kvx
