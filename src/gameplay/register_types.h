// Registers the gameplay component types, records and enums with the type registry.
#pragma once

namespace kvx {
void RegisterGameplayTypes();
}
