#include "gameplay/register_types.h"

#include "engine/physics/register_types.h"
#include "gameplay/pool_manager.h"
#include "gameplay/pool_object.h"
#include "gameplay/reset_particle.h"

namespace kvx {

void RegisterGameplayTypes() {
    // The shake trigger holds a SphereCollider reference; registering twice is harmless.
    RegisterPhysicsTypes();

    TypeRegistry& r = TypeRegistry::Get();
    r.Register<PoolObject>("PoolObject");
    r.Register<PoolObject_ShakeTrigger>("PoolObject_ShakeTrigger");
    r.Register<ResetParticle>("ResetParticle");

    // A field's codec is made when its owner registers: the enum first, then
    // the records from the inside out, then the manager that holds them.
    r.RegisterEnum<PoolManager::ItemType>("PoolManager.ItemType",
                                          {{"Effect", 0}, {"Coin", 1}, {"Powerups", 2}, {"Obstacle", 3}});
    r.RegisterRecord<PoolManager::pool::objects>("PoolManager.pool.objects");
    r.RegisterRecord<PoolManager::pool>("PoolManager.pool");
    r.Register<PoolManager>("PoolManager");
}

} // namespace kvx
