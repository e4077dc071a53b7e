// PhysicsWorld: the collision world of one World (no dynamics). Reach it as
// World::Get().Module<PhysicsWorld>(); create it while its world is current.
//
//   Triggers    after each FixedUpdate pass the world finds pairs that began
//               to overlap where at least one collider is a trigger, and calls
//               OnTriggerEnter(other) on every active and enabled component of
//               both objects, once per new overlap. A pair that stays
//               overlapping is quiet; one that separates and meets again
//               (or is disabled and enabled again) enters again. Colliders of
//               one object never pair. Overlap is exact for spheres and
//               capsules; box corners are rounded by 1 mm.
//   Layers      a symmetric 32 x 32 matrix says which layers interact in
//               triggers (default: all). Queries use their own layer mask.
//   Queries     rays and sphere casts; triggers are skipped unless asked.
//               A ray that starts inside a collider does not hit it; a sphere
//               cast that starts overlapping one reports it at distance 0.
//               Hit points lie within 1 mm of the surface; where a ray grazes
//               a box edge the normal may be either face's.
//   Sync        colliders follow their transforms: moved ones are written to
//               Bullet before every query (unless autoSyncTransforms is off)
//               and before every trigger pass. Nothing moved: one compare of
//               matrix and fields per collider, no Bullet work (about 14 ns
//               a collider on a desktop core: 7 us for 500).
//
// Costs among 500 colliders (bench/physics_bench.cpp, desktop): a trigger
// pass 8 us with only the runner moving, 18 us with 25 more moving; a sphere
// cast 4.4 us plus the sync; a ray well under that plus the sync.
// Steady state (no colliders enabled or disabled) allocates nothing: not
// the trigger pass, not the contact array, not a query.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/core/layers.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace kvx {

class Collider;
struct PhysicsBody;

// One hit of a ray or a sweep.                                               40 bytes
struct RaycastHit {
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};      // world point on the collider's surface
    float distance = 0.0f;      // along the direction from the origin (sweeps: how far the centre moved)
    glm::vec3 normal{0.0f};     // world surface normal at the point, unit length
};

enum class QueryTriggers : uint8_t { Ignore, Collide };

// A pair that began to overlap in the last trigger pass. a is the collider
// registered first. Weak: reads as null once a collider is destroyed.
struct TriggerContact {
    Ref<Collider> a;
    Ref<Collider> b;
};

constexpr float kInfiniteDistance = std::numeric_limits<float>::infinity();
constexpr uint32_t kDefaultRaycastLayers = ~(1u << 2);   // all but "Ignore Raycast"

class PhysicsWorld final : public WorldModule {
public:
    PhysicsWorld();              // attaches FixedStep to World::Get().fixedStep
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Layer matrix ---------------------------------------------------------
    // Whether objects on layers a and b interact in triggers; symmetric.
    // Changing it re-inserts every collider at the next pass (rare: O(n log n)).
    void SetLayerCollision(int a, int b, bool collide);
    bool GetLayerCollision(int a, int b) const;

    // Sync -----------------------------------------------------------------
    bool autoSyncTransforms = true;   // queries sync first; off: only the trigger pass and SyncTransforms() do
    void SyncTransforms();            // O(colliders) compares; Bullet work only for moved ones

    // Triggers ---------------------------------------------------------------
    // The trigger pass: sync, find new overlaps, deliver them. World::fixedStep calls it.
    void FixedStep();
    // The pairs that began to overlap in the last pass; valid until the next one.
    std::span<const TriggerContact> TriggerEnters() const;

    // Queries ----------------------------------------------------------------
    // direction need not be unit length (a zero one hits nothing); maxDistance
    // may be kInfiniteDistance. Nothing is allocated.
    // The nearest hit; false when none.
    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit,
                 float maxDistance = kInfiniteDistance, uint32_t layerMask = kDefaultRaycastLayers,
                 QueryTriggers triggers = QueryTriggers::Ignore);
    // The nearest min(hits, capacity) hits, one per collider, nearest first; returns how many.
    int RaycastAll(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* buffer, int capacity,
                   float maxDistance = kInfiniteDistance, uint32_t layerMask = kDefaultRaycastLayers,
                   QueryTriggers triggers = QueryTriggers::Ignore);
    // A sphere swept from origin; the nearest min(hits, capacity) hits, nearest first.
    // Colliders overlapping the sphere at the origin: distance 0, point = origin, normal = -direction.
    int SphereCastNonAlloc(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit* buffer,
                           int capacity, float maxDistance = kInfiniteDistance,
                           uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Ignore);

    // Stats --------------------------------------------------------------------
    size_t ColliderCount() const;       // registered colliders
    size_t OverlapCount() const;        // trigger pairs overlapping after the last pass
    // Heap blocks Bullet has taken since the first PhysicsWorld, in this
    // process (its own allocator, not operator new). For benchmarks and tests.
    static uint64_t BulletAllocations();

    // Plumbing for Collider::OnEnable/OnDisable.
    void Add(Collider* collider);
    void Remove(Collider* collider);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    World* world = nullptr;
    EventHandle stepHandle = 0;
};

// The current world's physics, for call sites that do not keep a PhysicsWorld.
namespace Physics {
PhysicsWorld& Get();   // World::Get().Module<PhysicsWorld>()
inline bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit,
                    float maxDistance = kInfiniteDistance, uint32_t layerMask = kDefaultRaycastLayers,
                    QueryTriggers triggers = QueryTriggers::Ignore) {
    return Get().Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}
inline int RaycastAll(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* buffer, int capacity,
                      float maxDistance = kInfiniteDistance, uint32_t layerMask = kDefaultRaycastLayers,
                      QueryTriggers triggers = QueryTriggers::Ignore) {
    return Get().RaycastAll(origin, direction, buffer, capacity, maxDistance, layerMask, triggers);
}
inline int SphereCastNonAlloc(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit* buffer,
                              int capacity, float maxDistance = kInfiniteDistance,
                              uint32_t layerMask = kDefaultRaycastLayers,
                              QueryTriggers triggers = QueryTriggers::Ignore) {
    return Get().SphereCastNonAlloc(origin, radius, direction, buffer, capacity, maxDistance, layerMask, triggers);
}
} // namespace Physics

} // namespace kvx
