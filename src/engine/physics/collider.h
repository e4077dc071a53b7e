// Colliders: the shapes a scene object presents to the physics world.
//
// A collider registers with its world's PhysicsWorld while it is enabled and
// its object is active in the hierarchy, and follows its transform from then
// on (position, rotation and lossy scale, read before every query and every
// trigger pass). Changing a designer field (center, size, radius, ...) needs
// no call: the next sync sees it.
//
//   Collider          abstract base: center, isTrigger, Bounds()
//   BoxCollider       size
//   SphereCollider    radius (scaled by the largest axis scale)
//   CapsuleCollider   radius, height, direction (0/1/2 = X/Y/Z)
//
// Costs: enabling inserts one broadphase proxy (Bullet allocates it); while
// nothing moves a collider costs one matrix compare per sync.
#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kvx {

class PhysicsWorld;
struct PhysicsBody;

// An axis-aligned box in world space.                                        24 bytes
struct Aabb {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};   // half the size along each axis

    glm::vec3 Min() const { return center - extents; }
    glm::vec3 Max() const { return center + extents; }
    glm::vec3 Size() const { return extents * 2.0f; }
    bool Contains(const glm::vec3& p) const;      // boundary counts as inside
};

enum class ColliderShape : uint8_t { Box, Sphere, Capsule };

// A collider's own dimensions, unscaled, as its designer fields hold them.
// The physics world compares these to see whether a shape changed.
struct ColliderParams {
    ColliderShape shape = ColliderShape::Box;
    glm::vec3 size{1.0f};      // box
    float radius = 0.5f;       // sphere, capsule
    float height = 2.0f;       // capsule, end to end
    int direction = 1;         // capsule axis
    bool operator==(const ColliderParams&) const = default;
};

// A collider placed in the world: what both Bounds() and the physics world
// build from. Scale is folded into the dimensions; basis is orthonormal.
struct ColliderPose {
    ColliderShape shape = ColliderShape::Box;
    glm::vec3 origin{0.0f};        // world centre of the shape
    glm::mat3 basis{1.0f};         // world rotation of the shape
    glm::vec3 halfExtents{0.5f};   // box
    float radius = 0.5f;           // sphere, capsule
    float halfSegment = 0.0f;      // capsule: half the distance between the cap centres
    int axis = 1;                  // capsule: local axis of the segment
};

// Builds the world pose of a shape from its object's local-to-world matrix. A few dozen flops.
ColliderPose ComputeColliderPose(const glm::mat4& localToWorld, const glm::vec3& center, const ColliderParams& params);
Aabb ComputeColliderBounds(const ColliderPose& pose);

class Collider : public Component {
public:
    ~Collider() override;

    glm::vec3 center{0.0f};    // shape centre in the object's local space
    bool isTrigger = false;    // reports overlaps by OnTriggerEnter; queries skip it unless asked

    // World AABB of the shape at the transform's present pose, registered or not. Exact, no margins.
    Aabb Bounds() const;
    // True while the collider is part of a physics world (enabled and active).
    bool IsRegistered() const { return body != nullptr; }

    virtual ColliderParams Params() const = 0;   // the shape's designer dimensions

    void OnEnable() override;
    void OnDisable() override;

    template <typename T>
    static void RegisterColliderFields(TypeBuilder<T>& t) {
        t.Field("center", &Collider::center);
        t.Field("isTrigger", &Collider::isTrigger);
    }
    static void RegisterType(TypeBuilder<Collider>& t) { RegisterColliderFields(t); }

private:
    // The three shapes below are the whole set: the physics world reads their
    // fields by kind, so no other type may derive from Collider.
    Collider() = default;
    friend class BoxCollider;
    friend class SphereCollider;
    friend class CapsuleCollider;
    friend class PhysicsWorld;
    PhysicsWorld* physics = nullptr;   // the world it is registered with
    PhysicsBody* body = nullptr;       // owned by that world
};

class BoxCollider final : public Collider {
public:
    glm::vec3 size{1.0f};      // local edge lengths, before scale

    ColliderParams Params() const override;
    static void RegisterType(TypeBuilder<BoxCollider>& t);
};

class SphereCollider final : public Collider {
public:
    float radius = 0.5f;       // before scale; scaled by the largest axis scale

    ColliderParams Params() const override;
    static void RegisterType(TypeBuilder<SphereCollider>& t);
};

class CapsuleCollider final : public Collider {
public:
    float radius = 0.5f;       // scaled by the larger of the two cross-axis scales
    float height = 2.0f;       // end to end, caps included; never less than 2 * radius
    int direction = 1;         // axis of the capsule: 0 = X, 1 = Y, 2 = Z

    ColliderParams Params() const override;
    static void RegisterType(TypeBuilder<CapsuleCollider>& t);
};

} // namespace kvx
