// PoolObject: the component every pooled template carries. It remembers
// where its instance belongs so that the instance can put itself back.
//
// Setup() is called once by the pool when the instance is made; Restart()
// returns the instance to its pool's root, restores its pose and makes it
// inactive, which is what "free" means to the pool.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"

namespace kvx {

class Laser;
class SphereCollider;

class PoolObject : public Component {
public:
    // Run-time state, filled by Setup().
    Ref<Transform> objectRoot;                       // the parent the instance returns to
    glm::quat startRot{1.0f, 0.0f, 0.0f, 0.0f};      // world rotation at setup
    glm::vec3 startScale{1.0f};                      // local scale at setup

    virtual void Setup();
    virtual void Restart();

    static void RegisterType(TypeBuilder<PoolObject>&) {}
};

// A pooled trigger volume; the runner's camera shakes when it touches one
// tagged "ShakeTrigger".
class PoolObject_ShakeTrigger : public PoolObject {
public:
    float radius = 1.0f;
    Ref<SphereCollider> sphereCollider;
    // Once the runner is this far past it, the volume goes back to its pool:
    // a hammer that strikes all run long would otherwise take a new one on
    // every blow and never give any back.
    float releaseBehind = 10.0f;

    void Setup() override;
    void Update() override;

    static void RegisterType(TypeBuilder<PoolObject_ShakeTrigger>& t);
};

// A pooled laser beam; it only carries the beam's marker, which the laser's
// animation drives.
class PoolObject_Laser : public PoolObject {
public:
    Ref<Laser> laser;

    static void RegisterType(TypeBuilder<PoolObject_Laser>& t);
};

} // namespace kvx
