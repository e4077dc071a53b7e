// Registers the presentation types (the sound managers and sound components) with the type registry.
#pragma once

namespace kvx {
void RegisterPresentationTypes();
}
