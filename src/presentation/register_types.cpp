#include "presentation/register_types.h"

#include "engine/core/type_registry.h"
#include "presentation/menu_music.h"
#include "presentation/sound_components.h"
#include "presentation/sound_manager.h"

namespace kvx {

void RegisterPresentationTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    r.Register<SoundManager>("SoundManager");
    // The record goes before the component that holds it: a field's codec is made when its owner registers.
    r.RegisterRecord<MenuMusic::MusicSource>("MenuMusic.MusicSource");
    r.Register<MenuMusic>("MenuMusic");
    r.Register<PlaySound>("PlaySound");
    r.Register<PlaySoundEffect>("PlaySoundEffect");
    r.Register<PlaySoundWithManager>("PlaySoundWithManager");
}

} // namespace kvx
