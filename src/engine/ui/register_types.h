// Registers the UI module's component types, records and enums with the type registry.
#pragma once

namespace kvx {
void RegisterUiTypes();   // safe to call twice
}
