// AudioSource: a component that plays one clip, and AudioListener: the ears
// that positioned sounds are heard from.
//
// The source's fields are designer data and may be set at any time: a
// changed volume, mute, pitch, pan or loop reaches the playing voice at the
// end of the frame (the setters send it at once). A disabled source stops.
//
// Time is sample-accurate: TimeSamples() is the voice's position in the clip
// as of the last block the device mixed, and a write seeks there. Written
// while stopped, it is where the next Play starts. Play restarts from that
// place (0 unless written); Stop and a clip played out go back to 0.
//
// Spatial sources are attenuated by their distance to the active
// AudioListener (see AudioRolloff) and panned by the side they are on; their
// rolloff and distances are read at Play.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/audio_types.h"
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kvx {

class AudioSource : public Component, public VoiceOwner, public AudioFrameClient {
public:
    // Designer data.
    std::string clipPath;           // resource path of the clip, loaded at Awake ("Sound/Music/Song_120")
    bool playOnAwake = false;       // starts when enabled
    bool loop = false;
    bool mute = false;
    float volume = 1.0f;            // 0..1
    float pitch = 1.0f;             // playback rate
    float pan = 0.0f;               // -1 left .. +1 right
    bool spatial = false;           // attenuate against the listener
    AudioRolloff rolloff = AudioRolloff::Logarithmic;
    float minDistance = 1.0f;
    float maxDistance = 50.0f;

    void SetClip(std::shared_ptr<AudioClip> clip);   // stops what plays; null clears the clip
    const std::shared_ptr<AudioClip>& Clip() const { return clip; }

    void Play();                    // from the start, or from the time written while stopped
    void Pause();
    void UnPause();
    void Stop();
    bool IsPlaying() const;         // started and not paused, stopped or played out
    bool IsPaused() const;

    double GetTime() const;                  // seconds into the clip, as of the last block mixed
    double SmoothTime() const;               // the same, moved on by the wall clock within a block (for visuals)
    void SetTime(double seconds);            // seeks a playing source; else where Play starts
    int64_t TimeSamples() const;             // 48 kHz frames into the clip
    void SetTimeSamples(int64_t frames);
    int64_t SamplesPlayed() const;           // output frames rendered since the last Play (the audio clock)

    void SetVolume(float v);
    void SetMute(bool m);
    void SetLoop(bool l);

    VoiceHandle Voice() const { return voice; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static void RegisterType(TypeBuilder<AudioSource>& t);

private:
    void OnVoiceEnded(VoiceHandle ended, int64_t samplesPlayed) override;
    void OnAudioFrame() override;
    void Push();
    AudioSystem* System() const;

    std::shared_ptr<AudioClip> clip;
    VoiceHandle voice;
    int64_t startAt = 0;            // where the next Play starts
    int64_t lastPlayed = 0;         // SamplesPlayed of the last voice once it is gone
    float sentVolume = 1.0f, sentPitch = 1.0f, sentPan = 0.0f;
    bool sentLoop = false;
};

// The listener: at most one is current, the one enabled last.
class AudioListener : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;
    static void RegisterType(TypeBuilder<AudioListener>& t);
};

} // namespace kvx
