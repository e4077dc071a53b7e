/*
 * Turns clicks and bound calls into sounds along three separate routes: by name through the audio
 * manager, directly on an audio source, or by name into the sound manager's queue. Only the audio
 * source route tests the mute setting here.
 */
#include "presentation/sound_components.h"

#include "core/game_manager.h"
#include "engine/audio/audio_manager.h"
#include "engine/ui/selectable.h"
#include "persistence/player_stats.h"
#include "presentation/sound_manager.h"

namespace kvx {

// PlaySound ----------------------------------------------------------------------

void PlaySound::Start() {
    Button* b = GetComponent<Button>();
    if (!b) return;
    button = b;
    // The handler captures this, so it must be removed before the component goes away; OnDestroy
    // does that with the handle kept here.
    clickHandler = b->onClick.Add([this] { Clicked(); });
}

// If Start found no button the reference is empty and nothing is removed. Clearing both members
// makes a second call harmless.
void PlaySound::OnDestroy() {
    if (Button* b = button.Get()) b->onClick.Remove(clickHandler);
    button.Reset();
    clickHandler = 0;
}

const std::string* PlaySound::SoundAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= sounds.size()) return nullptr;
    const std::string& s = sounds[static_cast<size_t>(index)];
    // The pointer leads into the sounds list, so use it at once: a change to the list can leave it
    // dangling. With two entries, index 2 gives null.
    return s.empty() ? nullptr : &s;
}

void PlaySound::Clicked() { PlaySoundEffect(0); }

void PlaySound::PlaySoundEffect(int index) {
    const std::string* s = SoundAt(index);
    AudioManager* audio = AudioManager::Instance();
    if (s && audio) audio->Play(*s);
}

void PlaySound::StopSoundEffect(int index) {
    const std::string* s = SoundAt(index);
    AudioManager* audio = AudioManager::Instance();
    if (s && audio) audio->StopAll(*s);
}

void PlaySound::RegisterType(TypeBuilder<PlaySound>& t) {
    t.Field("sounds", &PlaySound::sounds);
    t.Method("Clicked", &PlaySound::Clicked);
    t.Method("PlaySoundEffect", &PlaySound::PlaySoundEffect);
    t.Method("StopSoundEffect", &PlaySound::StopSoundEffect);
}

// PlaySoundEffect ----------------------------------------------------------------

void PlaySoundEffect::PlaySound() {
    // Without a GameManager the sound counts as not muted and plays.
    if (GameManager::Instance && GameManager::Instance->GetIsSoundMuted()) return;
    if (AudioSource* s = sound.Get()) s->Play();
}

void PlaySoundEffect::RegisterType(TypeBuilder<PlaySoundEffect>& t) {
    t.Field("sound", &PlaySoundEffect::sound);
    t.Method("PlaySound", &PlaySoundEffect::PlaySound);
}

// PlaySoundWithManager -------------------------------------------------------------

void PlaySoundWithManager::PlaySound(int index) {
    if (index < 0 || static_cast<size_t>(index) >= soundsToPlay.size()) return;
    // An empty entry is passed on as it is; SoundManager drops it, because an empty name marks a
    // free slot there.
    if (SoundManager* m = SoundManager::Instance) m->PlaySound(soundsToPlay[static_cast<size_t>(index)], GetTransform());
}

void PlaySoundWithManager::RegisterType(TypeBuilder<PlaySoundWithManager>& t) {
    t.Field("soundsToPlay", &PlaySoundWithManager::soundsToPlay);
    t.Method("PlaySound", &PlaySoundWithManager::PlaySound);
}

} // namespace kvx
