// AudioManager: the scene's named sounds.
//
// At Awake it reads the sound manifest (see sound_manifest.h) and loads every
// variation of every sound into memory, so a Play costs no file work.
//
//   Play(name, volume)        one variation, picked by the world's seeded
//                             generator (World::random), at the sound's
//                             volume times `volume`, its rate drawn from
//                             [pitchMin, pitchMax] (a draw only when there is
//                             a choice: a fixed sound takes no random number)
//   Play(name, at, volume)    the same, positioned: attenuated by distance to
//                             the listener with this manager's rolloff, and
//                             following `at` while it lives
//   StopAll(name)             stops every instance of the sound
//   SetMasterVolume(v)        scales every sound of the manager (the Sounds
//                             bus); music sources are not touched
//
// The cap: a sound with maxInstances n never has more than n instances
// playing. A new Play over the cap steals the voice of the oldest instance
// (so a rapid series always sounds its latest hit); maxInstances 0 has no cap.
//
// An unknown name gives one warning naming it (once per name) and plays
// nothing; a variation file that does not load is left out with one warning.
// A Play allocates nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/audio_types.h"
#include "engine/audio/sound_manifest.h"
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kvx {

class Transform;

class AudioManager : public Component, public AudioFrameClient {
public:
    // Designer data.
    float masterVolume = 1.0f;              // 0..1; scales every sound of the manager
    std::string manifest = "Sound/sounds";  // resource path of the sound manifest (.json)
    AudioRolloff rolloff = AudioRolloff::Logarithmic;   // of positioned sounds
    float minDistance = 2.0f;
    float maxDistance = 40.0f;

    void Awake() override;                  // clamps the scene's value into 0..1, reads the manifest
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void SetMasterVolume(float volume);     // clamped into 0..1; NaN counts as 0
    float GetMasterVolume() const;          // always within 0..1

    VoiceHandle Play(std::string_view name, float volume = 1.0f);
    VoiceHandle Play(std::string_view name, Transform* at, float volume = 1.0f);
    void PlaySound(std::string name) { Play(name); }   // bindable: buttons and animation events
    void StopAll(std::string_view name);

    bool HasSound(std::string_view name) const;
    size_t PlayingCount(std::string_view name) const;   // instances still playing

    // Replaces the sounds: from manifest text, or one sound from clips made in code. Manifest files are
    // loaded through the world's AudioSystem; a false return leaves no sounds (the message is logged).
    bool LoadManifest(std::string_view text, std::string_view where);
    void SetSound(const SoundDef& def, std::vector<std::shared_ptr<AudioClip>> clips);

    // The current world's manager: the one enabled last, or null.
    static AudioManager* Instance();

    static void RegisterType(TypeBuilder<AudioManager>& t);

private:
    struct Sound {
        SoundDef def;
        std::vector<std::shared_ptr<AudioClip>> clips;   // the variations that loaded
        std::vector<VoiceHandle> voices;                 // its instances, oldest first
    };

    void OnAudioFrame() override;
    Sound* Find(std::string_view name);
    const Sound* Find(std::string_view name) const;
    VoiceHandle Start(std::string_view name, Transform* at, float volume);

    std::vector<Sound> sounds;
    std::unordered_set<std::string> warnedNames;
    bool manifestRead = false;
};

} // namespace kvx
