// Registers the animation module's component types, records and enums with the type registry.
#pragma once

namespace kvx {
void RegisterAnimationTypes();
}
