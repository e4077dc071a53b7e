/*
 * Watches a particle effect every frame and, once none of it is alive, hands the pooled instance
 * back through the pool manager, or directly when there is none.
 */
#include "gameplay/reset_particle.h"

#include "engine/animation/particle_system.h"
#include "engine/core/scene_object.h"
#include "gameplay/pool_manager.h"
#include "gameplay/pool_object.h"

namespace kvx {

void ResetParticle::Awake() {
    ParticleSystem* ps = GetComponent<ParticleSystem>();
    if (!ps && Owner()) ps = Owner()->GetComponentInChildren<ParticleSystem>(true);
    particles = ps;
    poolObject = GetComponent<PoolObject>();
}

void ResetParticle::Update() {
    ParticleSystem* ps = particles.Get();
    PoolObject* item = poolObject.Get();
    // Without both references nothing is handed back here, so the instance stays active.
    if (!ps || !item || ps->IsAlive()) return;
    if (PoolManager::Instance)
        PoolManager::Instance->DeactivateFromPool(item);
    else
        item->Restart();   // the same hand-back, without a manager to route it through
}

} // namespace kvx
