// ResetParticle: sits beside a PoolObject on a particle-effect template and
// gives the instance back to its pool once its particles have stopped.
#pragma once

#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kvx {

class ParticleSystem;
class PoolObject;

class ResetParticle : public Component {
public:
    Ref<ParticleSystem> particles;   // found when created: on this object or below it
    Ref<PoolObject> poolObject;      // found when created, on this object

    void Awake() override;
    void Update() override;

    static void RegisterType(TypeBuilder<ResetParticle>&) {}
};

} // namespace kvx
