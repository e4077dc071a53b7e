/*
 * Connects a component's plain fields to a voice in the audio system. Play copies the fields into
 * a PlayParams and keeps the returned handle; from then on, position and state queries go to the
 * system while that voice is active and fall back to values stored here. Volume, mute, pitch, pan
 * and loop are compared with the last sent values once per audio frame, or at once by a setter,
 * and sent when they differ. A voice ends through Stop or OnVoiceEnded, and both leave the handle
 * empty and the start position at 0. The listener only announces itself to the same system.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace kvx {

void AudioSource::RegisterType(TypeBuilder<AudioSource>& t) {
    // The registered "clip" is the path string, not the loaded clip object.
    t.Field("clip", &AudioSource::clipPath);
    t.Field("playOnAwake", &AudioSource::playOnAwake);
    t.Field("loop", &AudioSource::loop);
    t.Field("mute", &AudioSource::mute);
    t.Field("volume", &AudioSource::volume);
    t.Field("pitch", &AudioSource::pitch);
    t.Field("pan", &AudioSource::pan);
    t.Field("spatial", &AudioSource::spatial);
    t.Field("rolloff", &AudioSource::rolloff);
    t.Field("minDistance", &AudioSource::minDistance);
    t.Field("maxDistance", &AudioSource::maxDistance);
    t.Method("Play", &AudioSource::Play);
    t.Method("Pause", &AudioSource::Pause);
    t.Method("UnPause", &AudioSource::UnPause);
    t.Method("Stop", &AudioSource::Stop);
}

// Null when there is no world, so callers test the result before using it.
AudioSystem* AudioSource::System() const {
    World* w = World::TryGet();
    return w ? &w->Module<AudioSystem>() : nullptr;
}

// A clip already set through SetClip is kept; the path is read only when there is none.
void AudioSource::Awake() {
    if (!clip && !clipPath.empty())
        if (AudioSystem* a = System()) clip = a->LoadClip(clipPath);
}

void AudioSource::OnEnable() {
    if (AudioSystem* a = System()) a->AddClient(this);
    if (playOnAwake) Play();
}

// Stop comes first, while the source is still a client. The world or its audio module may be
// absent here, so both are checked.
void AudioSource::OnDisable() {
    Stop();
    if (World* w = World::TryGet())
        if (AudioSystem* a = w->FindModule<AudioSystem>()) a->RemoveClient(this);
}

// Running this after OnDisable is harmless to the playback state: the second Stop finds no voice
// and leaves lastPlayed as it was.
void AudioSource::OnDestroy() { OnDisable(); }

void AudioSource::SetClip(std::shared_ptr<AudioClip> c) {
    Stop();
    clip = std::move(c);
}

void AudioSource::Play() {
    AudioSystem* a = System();
    if (!a) return;
    if (!IsActiveAndEnabled()) {
        Log::Warning(Str("audio source on '", Name(), "' cannot play while it is disabled"));
        return;
    }
    if (!clip && !clipPath.empty()) clip = a->LoadClip(clipPath);
    // Saved before Stop, which sets startAt to 0; without the copy a time written while stopped
    // would be lost.
    const int64_t start = startAt;
    Stop();
    if (!clip) return;
    PlayParams p;
    p.volume = mute ? 0.0f : volume;
    p.pan = pan;
    p.pitch = pitch;
    p.loop = loop;
    p.startFrame = start;
    p.bus = AudioBus::Sources;
    p.positioned = spatial;
    p.at = Ref<Transform>(GetTransform());
    p.rolloff = rolloff;
    p.minDistance = minDistance;
    p.maxDistance = maxDistance;
    voice = a->Play(clip, p, this);
    lastPlayed = 0;
    sentVolume = volume;
    sentPitch = pitch;
    sentPan = pan;
    sentLoop = loop;
    if (mute) sentVolume = -1.0f;   // a muted voice was sent 0; unmuting must push
}

void AudioSource::Pause() {
    if (AudioSystem* a = System()) a->SetPaused(voice, true);
}

void AudioSource::UnPause() {
    if (AudioSystem* a = System()) a->SetPaused(voice, false);
}

void AudioSource::Stop() {
    startAt = 0;
    if (!voice.Valid()) return;
    if (World* w = World::TryGet())
        if (AudioSystem* a = w->FindModule<AudioSystem>()) {
            // Read while the handle still names the voice, so SamplesPlayed() keeps answering
            // after the stop.
            lastPlayed = a->SamplesPlayed(voice);
            a->Stop(voice);
        }
    voice = {};
}

bool AudioSource::IsPlaying() const {
    AudioSystem* a = voice.Valid() ? System() : nullptr;
    return a && a->IsActive(voice) && !a->IsPaused(voice);
}

bool AudioSource::IsPaused() const {
    AudioSystem* a = voice.Valid() ? System() : nullptr;
    return a && a->IsPaused(voice);
}

int64_t AudioSource::TimeSamples() const {
    AudioSystem* a = voice.Valid() ? System() : nullptr;
    if (a && a->IsActive(voice)) return a->Position(voice);
    return startAt;
}

void AudioSource::SetTimeSamples(int64_t frames) {
    frames = std::max<int64_t>(frames, 0);
    // Keeps the position on an existing frame: in a clip of 48000 frames, 60000 becomes 47999. An
    // empty clip gives 0, and with no clip loaded there is no upper limit.
    if (clip) frames = std::min<int64_t>(frames, std::max<int64_t>(clip->Frames() - 1, 0));
    AudioSystem* a = voice.Valid() ? System() : nullptr;
    if (a && a->IsActive(voice)) {
        a->Seek(voice, frames);
        return;
    }
    startAt = frames;
}

double AudioSource::GetTime() const { return static_cast<double>(TimeSamples()) / kAudioSampleRate; }

double AudioSource::SmoothTime() const {
    AudioSystem* a = voice.Valid() ? System() : nullptr;
    if (a && a->IsActive(voice)) return a->SmoothPosition(voice) / kAudioSampleRate;
    return GetTime();
}

void AudioSource::SetTime(double seconds) {
    // NaN must go before llround, whose result for it is unspecified. As an example, 1.5 s becomes
    // frame 72000.
    if (std::isnan(seconds)) seconds = 0.0;
    SetTimeSamples(static_cast<int64_t>(std::llround(std::max(seconds, 0.0) * kAudioSampleRate)));
}

int64_t AudioSource::SamplesPlayed() const {
    AudioSystem* a = voice.Valid() ? System() : nullptr;
    return a ? a->SamplesPlayed(voice) : lastPlayed;
}

void AudioSource::SetVolume(float v) {
    volume = v;
    Push();
}
void AudioSource::SetMute(bool m) {
    mute = m;
    Push();
}
void AudioSource::SetLoop(bool l) {
    loop = l;
    Push();
}

// While muted the compared volume stays at -1, so moving volume from 0.8 to 0.5 sends nothing;
// unmuting then compares 0.5 with -1 and sends 0.5.
void AudioSource::Push() {
    if (!voice.Valid()) return;
    const float v = mute ? -1.0f : volume;   // -1 marks "sent muted"
    if (v == sentVolume && pitch == sentPitch && pan == sentPan && loop == sentLoop) return;
    if (AudioSystem* a = System()) a->SetParams(voice, mute ? 0.0f : volume, pan, pitch, loop);
    sentVolume = v;
    sentPitch = pitch;
    sentPan = pan;
    sentLoop = loop;
}

void AudioSource::OnAudioFrame() { Push(); }

void AudioSource::OnVoiceEnded(VoiceHandle ended, int64_t samplesPlayed) {
    // A notice about an earlier voice must not clear the one a later Play started.
    if (ended != voice) return;
    voice = {};
    lastPlayed = samplesPlayed;
    startAt = 0;
}

void AudioListener::RegisterType(TypeBuilder<AudioListener>&) {}

void AudioListener::OnEnable() { World::Get().Module<AudioSystem>().SetListener(this); }

void AudioListener::OnDisable() {
    if (World* w = World::TryGet())
        if (AudioSystem* a = w->FindModule<AudioSystem>()) a->ClearListener(this);
}

} // namespace kvx
