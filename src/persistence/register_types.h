// Registers the persistence types (the store and the player record) with the type registry.
#pragma once

namespace kvx {
void RegisterPersistenceTypes();
}
