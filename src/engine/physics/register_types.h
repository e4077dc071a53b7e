// Registers the physics module's component types with the type registry.
#pragma once

namespace kvx {
void RegisterPhysicsTypes();   // Collider, BoxCollider, SphereCollider, CapsuleCollider; safe to call twice
}
