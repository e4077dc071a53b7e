/*
 * Enters four collider types in the shared type registry, each under a string equal to its class
 * name.
 */
#include "engine/physics/register_types.h"

#include "engine/physics/collider.h"

namespace kvx {

void RegisterPhysicsTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    r.Register<Collider>("Collider");
    r.Register<BoxCollider>("BoxCollider");
    r.Register<SphereCollider>("SphereCollider");
    r.Register<CapsuleCollider>("CapsuleCollider");
}

} // namespace kvx
