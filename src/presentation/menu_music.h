// MenuMusic: the menu's song, played by two sources that cross-fade when the
// selected level brings other music.
//
//   SwitchSong(level)    makes the level's menu music current: a different
//                        song loads into the idle source and fades in over
//                        0.5 s while the old one fades out; the same song
//                        keeps playing untouched
//   FadeToVolume(...)    starts a fade of both sources on unscaled time;
//                        with stopAfterFade the active song is released at
//                        its end as well
//   SetMusicMuted(m)     mutes or unmutes both sources
//
// Songs load on demand from "Sound/Music/<name>" and the idle source's song
// is released at the end of every fade, so at most two are in memory.
#pragma once

#include <memory>
#include <string>

#include "core/game_types.h"
#include "core/manager.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/type_registry.h"

namespace kvx {

class MenuMusic : public Manager {
public:
    static MenuMusic* Instance;

    static constexpr const char* kMusicFolder = "Sound/Music/";
    static constexpr const char* kComingSoonSong = "Level_ComingSoon";   // for levels without music of their own

    struct MusicSource {
        Ref<AudioSource> source;                 // designer data
        std::shared_ptr<AudioClip> loadedSong;   // none until a song loads into it
        float fromVolume = 0.0f;                 // kept for scene data; unused

        static void RegisterFields(FieldBuilder<MusicSource>& f);
    };

    // Designer data.
    MusicSource source1, source2;

    // Run-time state.
    MusicSource* activeSource = &source1;      // plays the current song
    MusicSource* nonActiveSource = &source2;
    float fadeStart = 0.0f, fadeTarget = 0.0f;   // volumes
    float fadeDuration = 0.0f, fadeTimer = 0.0f; // seconds; the fade runs while fadeTimer > 0
    bool stopAll = false;                        // release the active song too when the fade ends

    void Initialize() override;   // becomes Instance; source1 active
    void OnDestroy() override;    // forgets Instance if it is this one
    void Tick() override;         // advances the fade

    void SwitchSong(const LevelRecord* level);
    void FadeToVolume(float from, float to, float duration, bool stopAfterFade);

    bool GetMusicMuted() const { return musicMuted; }
    void SetMusicMuted(bool muted);

    // The song a level plays in the menu.
    static std::string SongNameOf(const LevelRecord* level);

    static void RegisterType(TypeBuilder<MenuMusic>& t);

private:
    static void Release(MusicSource& s);

    bool musicMuted = false;
};

} // namespace kvx
