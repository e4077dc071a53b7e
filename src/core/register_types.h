// Registers the game core's component types, records and enums with the type registry.
#pragma once

namespace kvx {
void RegisterCoreTypes();
}
