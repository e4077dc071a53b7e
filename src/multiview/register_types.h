// Registers the multi-view kit's component types and records with the type
// registry, so scene files can place them ("VyraCamera", "VyraDisplay", ...).
// Needs the engine's render types registered first.
#pragma once

namespace kvx::vyra {
void RegisterMultiviewTypes();
}
