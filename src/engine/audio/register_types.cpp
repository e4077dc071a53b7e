/*
 * Makes the audio components and the rolloff enum known by name to the type registry.
 */
#include "engine/audio/register_types.h"

#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_source.h"
#include "engine/core/type_registry.h"

namespace kvx {

void RegisterAudioTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    // The numbers must match the values of AudioRolloff.
    r.RegisterEnum<AudioRolloff>("AudioRolloff", {{"logarithmic", 0}, {"linear", 1}});
    r.Register<AudioManager>("AudioManager");
    r.Register<AudioSource>("AudioSource");
    r.Register<AudioListener>("AudioListener");
}

} // namespace kvx
