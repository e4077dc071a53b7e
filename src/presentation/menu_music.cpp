/*
 * Plays the menu song of the chosen level and crossfades between two audio sources when the song
 * changes. SwitchSong swaps the roles of the sources, loads the new clip into the active one and
 * starts a fade. Tick then moves both volumes and lets go of the faded-out song at the end.
 * Initialize sets the instance and the two role pointers, which SwitchSong and Tick follow without
 * a check.
 */
#include "presentation/menu_music.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "core/game_manager.h"
#include "engine/audio/audio_system.h"
#include "engine/core/world.h"

namespace kvx {

MenuMusic* MenuMusic::Instance = nullptr;

void MenuMusic::OnDestroy() {
    // Only the registered instance clears the pointer, so destroying another one leaves it alone.
    if (Instance == this) Instance = nullptr;
}

namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    // The size check comes first because std::equal reads as many characters of b as a has. The
    // casts are needed since toupper is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// (v - a) / (b - a) clamped to 0..1; 0 when a == b.
float InverseLerp(float a, float b, float v) {
    if (a == b) return 0.0f;
    // a may be greater than b: from 0.5 to 0, a value of 0.125 gives 0.75.
    return std::clamp((v - a) / (b - a), 0.0f, 1.0f);
}

} // namespace

void MenuMusic::MusicSource::RegisterFields(FieldBuilder<MusicSource>& f) {
    f.Field("source", &MusicSource::source);
    f.Field("fromVolume", &MusicSource::fromVolume);
}

void MenuMusic::Initialize() {
    Instance = this;
    // The pointers lead to members of this object and are only swapped later, so they always name
    // two different sources.
    activeSource = &source1;
    nonActiveSource = &source2;
}

std::string MenuMusic::SongNameOf(const GameManager::Level* level) {
    if (level && level->hasMusic) return level->menuMusic;
    return kComingSoonSong;
}

void MenuMusic::SwitchSong(const GameManager::Level* level) {
    const std::string song = SongNameOf(level);
    bool switched = false;
    if (!activeSource->loadedSong || !SameNameIgnoringCase(activeSource->loadedSong->Name(), song)) {
        // The old song moves to the inactive role and keeps playing there while it fades. If the
        // load below fails, loadedSong stays empty and the next call takes this branch again.
        std::swap(activeSource, nonActiveSource);
        activeSource->loadedSong = World::Get().Module<AudioSystem>().LoadClip(kMusicFolder + song);
        if (activeSource->loadedSong)
            if (AudioSource* s = activeSource->source.Get()) s->SetClip(activeSource->loadedSong);
        switched = true;
    }
    AudioSource* active = activeSource->source.Get();
    // The same song is left running undisturbed, but is faded in and started again if it had
    // stopped.
    if (switched || (active && !active->IsPlaying())) {
        FadeToVolume(0.0f, 1.0f, 0.5f, false);
        if (active) active->Play();
    }
}

void MenuMusic::FadeToVolume(float from, float to, float duration, bool stopAfterFade) {
    // With no song on either source there is nothing to fade. Otherwise a new call replaces the
    // fade in progress.
    if (!source1.loadedSong && !source2.loadedSong) return;
    fadeStart = from;
    fadeTarget = to;
    fadeTimer = fadeDuration = duration;
    stopAll = stopAfterFade;
}

void MenuMusic::Release(MusicSource& s) {
    if (AudioSource* source = s.source.Get()) source->SetClip(nullptr);
    s.loadedSong.reset();
}

void MenuMusic::Tick() {
    if (fadeTimer <= 0.0f) return;
    fadeTimer -= World::Get().time.unscaledDeltaTime;   // fades run on while the game is paused
    // In SwitchSong's fade of 0.5 seconds, 0.125 left gives a progress of 0.75: the active source
    // is at 0.75 and the other at 0.25. The clamp makes the last step land on exactly 1 and 0.
    const float progress = InverseLerp(fadeDuration, 0.0f, fadeTimer);
    if (AudioSource* s = activeSource->source.Get()) s->SetVolume(InverseLerp(fadeStart, fadeTarget, progress));
    if (AudioSource* s = nonActiveSource->source.Get()) s->SetVolume(InverseLerp(fadeTarget, fadeStart, progress));
    if (fadeTimer > 0.0f) return;
    fadeTimer = 0.0f;
    // The songs are released only after the final volumes are set. The active one goes only when
    // the fade was asked to stop the music.
    if (stopAll && activeSource->loadedSong) Release(*activeSource);
    if (nonActiveSource->loadedSong) Release(*nonActiveSource);
}

void MenuMusic::SetMusicMuted(bool muted) {
    musicMuted = muted;
    // Both sources are muted because either may be active after a swap. Volumes are not touched,
    // so a fade continues unheard.
    for (MusicSource* s : {&source1, &source2})
        if (AudioSource* source = s->source.Get()) source->SetMute(muted);
}

void MenuMusic::RegisterType(TypeBuilder<MenuMusic>& t) {
    t.Field("source1", &MenuMusic::source1);
    t.Field("source2", &MenuMusic::source2);
    t.Method("SetMusicMuted", &MenuMusic::SetMusicMuted);
}

} // namespace kvx
