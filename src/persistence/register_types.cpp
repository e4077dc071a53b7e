/*
 * Makes two persistence classes known to the type registry, each under its own class name.
 */
#include "persistence/register_types.h"

#include "persistence/cloud_manager.h"
#include "persistence/player_stats.h"

namespace kvx {

void RegisterPersistenceTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    r.Register<CloudManager>("CloudManager");
    r.Register<PlayerStats>("PlayerStats");
}

} // namespace kvx
