#include "engine/audio/register_types.h"

#include "engine/audio/audio_manager.h"

namespace kvx {

void RegisterAudioTypes() { TypeRegistry::Get().Register<AudioManager>("AudioManager"); }

} // namespace kvx
