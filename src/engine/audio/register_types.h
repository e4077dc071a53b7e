// Registers the audio module's component types with the type registry.
#pragma once

namespace kvx {
void RegisterAudioTypes();
}
