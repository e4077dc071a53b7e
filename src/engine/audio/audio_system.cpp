/*
 * Turns requests to play, move, seek and stop sounds into numbered commands for the mixer, and
 * reads the mixer's readback to learn what became of them. A handle names a voice by slot and
 * generation, so an old handle finds nothing once its slot is reused. The slot's shared pointers
 * keep the clip and streams alive while the mixer holds raw pointers to them, and are let go when
 * the readback shows the voice finished or past a seek. Update releases ended voices, calls the
 * clients, re-places positioned voices and last renders what the null device owes.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace kvx {

namespace {

// Read when a system is constructed; changing it later leaves existing systems on their device.
AudioDeviceKind gDefaultDevice = AudioDeviceKind::Null;

// These helpers test for NaN first because std::clamp would hand a NaN straight back. A NaN volume
// becomes silence and a NaN pan the centre.
float Clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
float ClampPan(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f); }
// A NaN pitch falls back to normal speed rather than to 0, which would hold the voice still.
float ClampPitch(float v) { return std::isnan(v) ? 1.0f : std::clamp(v, 0.0f, 16.0f); }
// Has no upper limit, so a single voice may be boosted above 1, unlike the master and bus volumes.
float ClampGain(float v) { return std::isnan(v) ? 0.0f : std::max(v, 0.0f); }

} // namespace

void AudioSystem::SetDefaultDevice(AudioDeviceKind kind) { gDefaultDevice = kind; }
AudioDeviceKind AudioSystem::DefaultDevice() { return gDefaultDevice; }

AudioSystem::AudioSystem()
    : mixer(std::make_unique<Mixer>()), streamer(std::make_unique<AudioStreamer>()) {
    // Without a current world there is no frame hook: Update runs only when called directly, and
    // RenderDue returns without rendering.
    world = World::TryGet();
    if (world) frameHook = world->endOfFrame.Add([this] { Update(); });
    OpenDevice(gDefaultDevice);
}

AudioSystem::~AudioSystem() {
    // The hook captures this, so it must be gone before the members it uses are destroyed.
    if (world) world->endOfFrame.Remove(frameHook);
    device.reset();            // no more callbacks after this
    streamer->StopThread();
}

// Swaps the device while the mixer, the slots and their streams stay. The old device and the
// streaming thread both go first, so the new device starts with neither still at work.
void AudioSystem::OpenDevice(AudioDeviceKind kind) {
    device.reset();            // an SDL device's callback has returned for good after this
    streamer->StopThread();
    if (kind == AudioDeviceKind::Sdl) {
        std::string error;
        device = OpenSdlAudioDevice(*mixer, &error);
        if (device) {
            // The SDL callback only drains the rings, so a thread has to keep them full. The null
            // device is given the streamer instead and needs no thread.
            streamer->StartThread();
            return;
        }
        Log::Warning(Str("audio: the SDL audio device did not open (", error, "); sound goes to the null device"));
    }
    device = std::make_unique<NullAudioDevice>(*mixer, streamer.get());
    // Restarts the frame count from now. A null device opened at 12 s of world time owes nothing
    // for those 12 s; at 12.5 s it owes 24000 frames.
    clockBase = world ? world->time.unscaledTime : 0.0;
    clockRendered = 0;
}

// Compares with the device really open, not the one last asked for, so asking for Sdl after a
// failed open tries again.
AudioDeviceKind AudioSystem::UseDevice(AudioDeviceKind kind) {
    if (kind != device->Kind()) OpenDevice(kind);
    return device->Kind();
}

NullAudioDevice* AudioSystem::NullDevice() const {
    return device->Kind() == AudioDeviceKind::Null ? static_cast<NullAudioDevice*>(device.get()) : nullptr;
}

// Clips ------------------------------------------------------------------------

std::shared_ptr<AudioClip> AudioSystem::LoadClip(std::string_view path, ClipLoadMode mode) {
    const std::string key(path);
    // The cache holds weak pointers: a clip that nobody holds any more has expired and is loaded
    // again below. On a hit the mode argument plays no part, and the clip comes back as it was
    // first loaded.
    if (auto it = clips.find(key); it != clips.end())
        if (auto clip = it->second.lock()) return clip;
    // A failed path is remembered for the life of the system, so a file that appears later is not
    // picked up, and repeated requests neither touch the disk nor warn again.
    if (failedClips.count(key)) return nullptr;
    auto fail = [&](const std::string& message) -> std::shared_ptr<AudioClip> {
        failedClips.insert(key);
        Log::Warning(message);
        return nullptr;
    };
    if (std::string why = Resources::CheckPath(path); !why.empty())
        return fail(Str("audio clip '", path, "' refused: ", why));
    auto file = Resources::Resolve(path, {".ogg", ".wav", ".flac", ""});
    if (!file) return fail(Str("audio clip '", path, "' not found"));
    std::string error;
    auto clip = AudioClip::LoadFile(*file, key, mode, &error);
    if (!clip) return fail(Str("audio file '", *file, "' does not decode (", error, "); the clip '", path, "' is silent"));
    clips[key] = clip;
    return clip;
}

// Voices -------------------------------------------------------------------------

AudioSystem::Slot* AudioSystem::Live(VoiceHandle v) {
    // Checks the range before indexing, then the generation. A handle to slot 3, generation 7
    // gives null as soon as slot 3 is released or plays generation 8.
    if (!v.Valid() || v.slot >= kAudioVoices) return nullptr;
    Slot& s = slots[v.slot];
    return s.used && s.generation == v.generation ? &s : nullptr;
}

const AudioSystem::Slot* AudioSystem::Live(VoiceHandle v) const { return const_cast<AudioSystem*>(this)->Live(v); }

// Stamps the command with the next sequence number, which callers read back from c.seq to tell
// later whether the mixer has applied it. Numbers start at 1, which leaves 0 in seekSeq to mean
// that no seek was made. On false the command is lost, so callers change their own record only on
// true.
bool AudioSystem::Send(MixerCommand& c, Slot* slot) {
    c.seq = ++nextSeq;
    if (mixer->Send(c)) return true;
    if (!warnedRing) {
        warnedRing = true;
        Log::Warning("audio: the mixer's command queue is full; commands are dropped until it drains");
    }
    (void)slot;
    return false;
}

// Factor from the mixer's position units to 48 kHz frames. Streamed voices count in file frames:
// at 44100 Hz, position 22050 times 48000/44100 is 24000. Clips in memory already count in 48 kHz
// frames.
double AudioSystem::SourceToOutput(const Slot& s) const {
    if (!s.clip || !s.clip->IsStreamed()) return 1.0;
    return 48000.0 / s.clip->FileSampleRate();
}

std::shared_ptr<AudioStream> AudioSystem::OpenStream(const AudioClip& clip, int64_t frame48k, bool loop) {
    // The inverse conversion: 48 kHz frame 96000 of a 44100 Hz file is file frame 88200.
    const int64_t fileFrame = std::llround(static_cast<double>(frame48k) * clip.FileSampleRate() / 48000.0);
    std::string error;
    std::shared_ptr<AudioStream> stream = AudioStream::Open(clip.File(), clip.Channels(), fileFrame, loop, &error);
    if (!stream) {
        Log::Warning(Str("audio file '", clip.File(), "' cannot be streamed (", error, ")"));
        return nullptr;
    }
    // From here the streamer shares ownership, so a caller whose command is then refused must call
    // Remove, or the stream would go on being filled for no voice.
    streamer->Add(stream);
    return stream;
}

// Prepares the command from a free slot but marks the slot used only after the mixer's queue has
// accepted it. Every earlier return leaves the slot free and its generation unchanged.
VoiceHandle AudioSystem::Play(std::shared_ptr<const AudioClip> clip, const PlayParams& params, VoiceOwner* owner) {
    if (!clip) return {};
    int index = -1;
    for (int i = 0; i < kAudioVoices; ++i)
        if (!slots[i].used) {
            index = i;
            break;
        }
    if (index < 0) {
        if (!warnedFull) {
            warnedFull = true;
            Log::Warning(Str("audio: all ", kAudioVoices, " voices are busy; new sounds are dropped while they are"));
        }
        return {};
    }
    Slot& s = slots[index];
    std::shared_ptr<AudioStream> stream;
    MixerCommand c;
    c.op = MixerOp::Play;
    if (clip->IsStreamed()) {
        stream = OpenStream(*clip, params.startFrame, params.loop);
        if (!stream) return {};
        // The mixer gets a raw pointer; the slot's shared pointer, set below, keeps the stream
        // alive until ReleaseFinished sees the voice finished.
        c.source.stream = stream.get();
        c.source.frames = clip->FileFrames();
        // File frames per output frame at pitch 1, for example 0.91875 for a 44100 Hz file.
        c.source.rate = static_cast<double>(clip->FileSampleRate()) / 48000.0;
        c.frame = std::llround(static_cast<double>(params.startFrame) * clip->FileSampleRate() / 48000.0);
    } else {
        c.source.samples = clip->Samples().data();
        c.source.frames = clip->Frames();
        c.frame = params.startFrame;
    }
    c.source.channels = clip->Channels();
    s.params = params;
    s.params.pitch = ClampPitch(params.pitch);
    s.params.volume = ClampGain(params.volume);
    s.params.pan = ClampPan(params.pan);
    if (s.params.positioned && s.params.at) s.params.position = s.params.at->Position();
    // Works on copies, so the slot keeps the requested volume and pan. Positioned can then start
    // afresh from them every frame instead of piling attenuation on attenuation.
    float volume = s.params.volume, pan = s.params.pan;
    if (s.params.positioned) Positioned(s, &volume, &pan);
    c.slot = static_cast<uint16_t>(index);
    c.generation = s.generation + 1;
    // After 4294967295 the count wraps to 0, the value a slot has before its first voice, so 1 is
    // taken instead.
    if (c.generation == 0) c.generation = 1;
    c.bus = params.bus;
    c.loop = params.loop;
    c.paused = params.paused;
    c.volume = volume;
    c.pan = pan;
    c.pitch = s.params.pitch;
    if (!Send(c, &s)) {
        if (stream) streamer->Remove(stream.get());
        return {};
    }
    s.used = true;
    s.generation = c.generation;
    s.playSeq = c.seq;
    s.seekSeq = 0;
    s.startFrame = std::max<int64_t>(params.startFrame, 0);
    s.paused = params.paused;
    s.stopping = false;
    s.order = ++nextOrder;
    s.clip = std::move(clip);
    s.stream = std::move(stream);
    s.retiring.clear();
    s.sentVolume = volume;
    s.sentPan = pan;
    s.owner = owner;
    s.warnedStream = false;
    return {static_cast<uint16_t>(index), s.generation};
}

// Clears the owner even when the command is refused, so OnVoiceEnded is not called for a voice
// that was stopped. If the queue was full, stopping remains false, the voice still counts as
// active and Stop can be called again.
void AudioSystem::Stop(VoiceHandle v) {
    Slot* s = Live(v);
    if (!s) return;
    MixerCommand c;
    c.op = MixerOp::Stop;
    c.slot = v.slot;
    c.generation = v.generation;
    s->owner = nullptr;   // stopped on purpose: whoever stops it knows
    if (Send(c, s)) s->stopping = true;
    // The slot is released once the mixer has let go of the voice (next Update after a render).
}

void AudioSystem::Disown(VoiceHandle v) {
    if (Slot* s = Live(v)) s->owner = nullptr;
}

// Records the sent values only when the queue accepts them. After a refusal Update still sees the
// difference and sends again for a positioned voice.
void AudioSystem::SendParams(int index, Slot& s, float volume, float pan) {
    MixerCommand c;
    c.op = MixerOp::SetParams;
    c.slot = static_cast<uint16_t>(index);
    c.generation = s.generation;
    c.volume = volume;
    c.pan = pan;
    c.pitch = s.params.pitch;
    c.loop = s.params.loop;
    if (Send(c, &s)) {
        s.sentVolume = volume;
        s.sentPan = pan;
    }
}

void AudioSystem::SetParams(VoiceHandle v, float volume, float pan, float pitch, bool loop) {
    Slot* s = Live(v);
    if (!s || s->stopping) return;
    s->params.volume = ClampGain(volume);
    s->params.pan = ClampPan(pan);
    s->params.pitch = ClampPitch(pitch);
    s->params.loop = loop;
    float vol = s->params.volume, p = s->params.pan;
    if (s->params.positioned) Positioned(*s, &vol, &p);
    SendParams(v.slot, *s, vol, p);
}

void AudioSystem::SetPaused(VoiceHandle v, bool paused) {
    Slot* s = Live(v);
    // Skips a request for the state already held, so callers may repeat it every frame without
    // filling the queue.
    if (!s || s->stopping || s->paused == paused) return;
    MixerCommand c;
    c.op = MixerOp::SetPaused;
    c.slot = v.slot;
    c.generation = v.generation;
    c.paused = paused;
    if (Send(c, s)) s->paused = paused;
}

// A clip in memory only needs a new frame number. A streamed one gets a second stream opened at
// the target, because a ring decoded ahead for the old place cannot be rewound.
void AudioSystem::Seek(VoiceHandle v, int64_t frame) {
    Slot* s = Live(v);
    if (!s || s->stopping) return;
    frame = std::max<int64_t>(frame, 0);
    MixerCommand c;
    c.op = MixerOp::Seek;
    c.slot = v.slot;
    c.generation = v.generation;
    std::shared_ptr<AudioStream> stream;
    if (s->clip->IsStreamed()) {
        const int64_t length = s->clip->Frames();
        // A loop wraps the target: in a clip of 480000 frames, 500000 becomes 20000. A one-shot
        // keeps a target past its end.
        const int64_t at = s->params.loop && length > 0 ? frame % length : frame;
        stream = OpenStream(*s->clip, at, s->params.loop);
        if (!stream) return;
        c.source.stream = stream.get();
        c.source.frames = s->clip->FileFrames();
        c.source.channels = s->clip->Channels();
        c.source.rate = static_cast<double>(s->clip->FileSampleRate()) / 48000.0;
        c.frame = std::llround(static_cast<double>(at) * s->clip->FileSampleRate() / 48000.0);
    } else {
        c.frame = frame;
    }
    if (!Send(c, s)) {
        if (stream) streamer->Remove(stream.get());
        return;
    }
    s->seekSeq = c.seq;
    s->seekFrame = frame;
    if (stream) {
        // The mixer may read the old stream until it applies this seek, so the stream is parked
        // under the seek's number. After seeks 41 and 57, entry 41 holds the stream from Play and
        // entry 57 the one opened by seek 41.
        s->retiring.emplace_back(c.seq, std::move(s->stream));
        s->stream = std::move(stream);
    }
}

// A voice whose Play command is still queued counts as active. Until then the readback may
// describe the slot's previous voice, whose finished flag must not be taken for this one's.
bool AudioSystem::IsActive(VoiceHandle v) const {
    const Slot* s = Live(v);
    if (!s || s->stopping) return false;
    const VoiceReadback r = mixer->ReadVoice(v.slot);
    if (r.generation != v.generation || r.appliedSeq < s->playSeq) return true;   // not started yet
    return !r.finished;
}

bool AudioSystem::IsPaused(VoiceHandle v) const {
    const Slot* s = Live(v);
    return s && s->paused && IsActive(v);
}

// Answers from the slot while commands are pending: the seek target if there is one, otherwise the
// start frame. Once the mixer has caught up, the readback decides.
int64_t AudioSystem::Position(VoiceHandle v) const {
    const Slot* s = Live(v);
    if (!s) return 0;
    const VoiceReadback r = mixer->ReadVoice(v.slot);
    if (r.generation != v.generation || r.appliedSeq < s->playSeq) return s->seekSeq ? s->seekFrame : s->startFrame;
    if (s->seekSeq && r.appliedSeq < s->seekSeq) return s->seekFrame;
    // The small addition keeps a product that rounding left a hair under a whole frame from being
    // floored to the frame before.
    return static_cast<int64_t>(std::floor(r.position * SourceToOutput(*s) + 1e-9));
}

// Adds to Position the time since the last mixing: owed frames on the null device, the wall clock
// on the other.
double AudioSystem::SmoothPosition(VoiceHandle v) const {
    const Slot* s = Live(v);
    const int64_t exact = Position(v);
    if (!s || s->paused || s->stopping) return static_cast<double>(exact);
    if (device->Kind() == AudioDeviceKind::Null) {
        // The end of this frame renders what the clock has advanced; a voice started in this frame
        // gets all of it, so it reads as if it had started when the last render ended.
        const VoiceReadback r = mixer->ReadVoice(v.slot);
        const bool applied = r.generation == v.generation && r.appliedSeq >= s->playSeq;
        if (applied && r.finished) return static_cast<double>(exact);
        // Frames the clock has advanced but RenderDue has not mixed yet. At 0.52 s after clockBase
        // with 24480 frames rendered, 24960 - 24480 = 480 are due, which move a voice at pitch 2
        // on by 960.
        const int64_t due = world && autoRender
                                ? std::max<int64_t>(std::llround((world->time.unscaledTime - clockBase) * kAudioSampleRate) - clockRendered, 0)
                                : 0;
        double position = static_cast<double>(exact) + static_cast<double>(due) * s->params.pitch;
        const double length = static_cast<double>(s->clip->Frames());
        if (s->params.loop && length > 0.0) position = std::fmod(position, length);
        else position = std::min(position, length);
        return position;
    }
    const VoiceReadback r = mixer->ReadVoice(v.slot);
    if (r.generation != v.generation || r.appliedSeq < s->playSeq || r.finished) return static_cast<double>(exact);
    // Until the seek is applied, r.position still belongs to the old place, so no time is added to
    // the target.
    if (s->seekSeq && r.appliedSeq < s->seekSeq) return static_cast<double>(exact);
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    const double blockSeconds = static_cast<double>(kAudioMaxCallbackFrames) / kAudioSampleRate;
    // Held to one block, so the reading stops instead of running away when the device stalls. With
    // 5 ms since the last block and pitch 1.5, the voice is moved on by 360 frames.
    const double since = std::clamp(static_cast<double>(now - mixer->LastRenderNs()) * 1e-9, 0.0, blockSeconds);
    double position = r.position * SourceToOutput(*s) + since * kAudioSampleRate * s->params.pitch;
    const double length = static_cast<double>(s->clip->Frames());
    if (s->params.loop && length > 0.0) position = std::fmod(position, length);
    else position = std::min(position, length);
    return position;
}

int64_t AudioSystem::SamplesPlayed(VoiceHandle v) const {
    const Slot* s = Live(v);
    if (!s) return 0;
    const VoiceReadback r = mixer->ReadVoice(v.slot);
    // A readback of another generation belongs to an earlier voice in the slot, so its count is
    // not reported.
    return r.generation == v.generation ? r.played : 0;
}

uint32_t AudioSystem::Underruns(VoiceHandle v) const {
    const Slot* s = Live(v);
    if (!s) return 0;
    const VoiceReadback r = mixer->ReadVoice(v.slot);
    return r.generation == v.generation ? r.underruns : 0;
}

int64_t AudioSystem::StreamBuffered(VoiceHandle v) const {
    const Slot* s = Live(v);
    return s && s->stream ? s->stream->Buffered() : -1;
}

size_t AudioSystem::ActiveVoiceCount() const {
    size_t n = 0;
    for (int i = 0; i < kAudioVoices; ++i)
        if (slots[i].used && IsActive({static_cast<uint16_t>(i), slots[i].generation})) ++n;
    return n;
}

// Volumes ---------------------------------------------------------------------------

void AudioSystem::SetMasterVolume(float volume) {
    MixerCommand c;
    c.op = MixerOp::SetMasterVolume;
    c.volume = Clamp01(volume);
    // Stored only once queued, so MasterVolume reports what the mixer has been told.
    if (Send(c, nullptr)) master = c.volume;
}

void AudioSystem::SetBusVolume(AudioBus bus, float volume) {
    MixerCommand c;
    c.op = MixerOp::SetBusVolume;
    c.bus = bus;
    c.volume = Clamp01(volume);
    // Compared after clamping: asking for 1.5 while the bus is at 1 sends nothing.
    if (c.volume == buses[static_cast<int>(bus)]) return;
    if (Send(c, nullptr)) buses[static_cast<int>(bus)] = c.volume;
}

// Listener and clients ----------------------------------------------------------------

void AudioSystem::SetListener(AudioListener* l) { listener = Ref<AudioListener>(l); }
void AudioSystem::ClearListener(AudioListener* l) {
    // The comparison lets an old listener leave after a new one has taken over without clearing
    // the new one.
    if (listener.Get() == l) listener.Reset();
}
AudioListener* AudioSystem::Listener() const { return listener.Get(); }

void AudioSystem::SetManager(AudioManager* m) { manager = Ref<AudioManager>(m); }
void AudioSystem::ClearManager(AudioManager* m) {
    if (manager.Get() == m) manager.Reset();
}
AudioManager* AudioSystem::Manager() const { return manager.Get(); }

void AudioSystem::AddClient(AudioFrameClient* client) {
    if (std::find(clients.begin(), clients.end(), client) == clients.end()) clients.push_back(client);
}

void AudioSystem::RemoveClient(AudioFrameClient* client) {
    auto it = std::find(clients.begin(), clients.end(), client);
    if (it != clients.end()) *it = nullptr;   // compacted in Update: a client may leave while others are called
}

// Frame -------------------------------------------------------------------------------

void AudioSystem::Positioned(Slot& s, float* volume, float* pan) {
    PlayParams& p = s.params;
    // Copies the position each time, so the last one remains when the transform is gone.
    if (Transform* t = p.at.Get()) p.position = t->Position();
    AudioListener* l = listener.Get();
    // With no listener, or a disabled one, volume and pan keep their requested values.
    if (!l || !l->IsActiveAndEnabled()) return;
    const Transform* lt = l->GetTransform();
    const glm::vec3 offset = p.position - lt->Position();
    const float distance = glm::length(offset);
    *volume *= RolloffGain(p.rolloff, distance, p.minDistance, p.maxDistance);
    // At the listener itself there is no direction, and dividing by the distance would give NaN.
    if (distance > 1e-5f) {
        // Runs from -1 (left) to 1 (right) and is 0 straight ahead or behind. A sound fully to the
        // right with pan 0.8 comes to 1.3 and is clamped to 1.
        const float side = glm::dot(offset / distance, lt->Right());
        *pan = ClampPan(*pan + side * kSidePan);
    }
}

// Frees what the mixer has finished with, going by the readback alone. This is where a used slot
// becomes free again.
void AudioSystem::ReleaseFinished() {
    for (int i = 0; i < kAudioVoices; ++i) {
        Slot& s = slots[i];
        if (!s.used) continue;
        const VoiceReadback r = mixer->ReadVoice(i);
        if (r.generation != s.generation) continue;   // not started yet
        if (s.stream && s.stream->Failed() && !s.warnedStream) {
            s.warnedStream = true;
            Log::Warning(Str("audio file '", s.clip->File(), "' stopped decoding while streaming; the clip '",
                             s.clip->Path(), "' ends early"));
        }
        // A replaced stream goes once the mixer has applied the seek that replaced it, or once the
        // voice has finished and reads no stream at all.
        std::erase_if(s.retiring, [&](const auto& entry) {
            if (r.appliedSeq < entry.first && !r.finished) return false;
            streamer->Remove(entry.second.get());
            return true;
        });
        if (!r.finished || r.appliedSeq < s.playSeq) continue;
        for (auto& entry : s.retiring) streamer->Remove(entry.second.get());
        s.retiring.clear();
        if (s.stream) streamer->Remove(s.stream.get());
        s.stream.reset();
        s.clip.reset();
        s.used = false;
        s.params.at.Reset();
        // The slot is already free and the owner cleared, so the callback may call Play and be
        // given this same slot. The handle it receives is no longer live and serves only to tell
        // which voice ended.
        if (VoiceOwner* owner = std::exchange(s.owner, nullptr))
            owner->OnVoiceEnded({static_cast<uint16_t>(i), s.generation}, r.played);
    }
}

void AudioSystem::RenderDue() {
    NullAudioDevice* null = NullDevice();
    if (!null || !autoRender || !world) return;
    const double seconds = world->time.unscaledTime - clockBase;
    // Rounded, not floored: frame steps are floats, and 0.01f s is a hair under 480 frames.
    const int64_t due = std::llround(seconds * kAudioSampleRate);
    // Every frame due is mixed, however long the step, so the clocks stay on the world's time.
    while (due > clockRendered) {
        // Renders at most one second per call: a step of 2.5 s is mixed as 48000, 48000 and 24000
        // frames.
        const int64_t frames = std::min<int64_t>(due - clockRendered, kAudioSampleRate);
        null->Render(static_cast<int>(frames));
        clockRendered += frames;
    }
}

// The order matters: releasing first gives clients the freed slots, clients push their changes
// before positions are computed, and rendering last lets the null device mix all of this in the
// same frame.
void AudioSystem::Update() {
    ReleaseFinished();
    // Goes by index and reads the size anew each time, because a client may add others during its
    // call, which can move the vector's storage; those added are called in this same pass.
    for (size_t i = 0; i < clients.size(); ++i)
        if (clients[i]) clients[i]->OnAudioFrame();
    std::erase(clients, nullptr);
    for (int i = 0; i < kAudioVoices; ++i) {
        Slot& s = slots[i];
        if (!s.used || !s.params.positioned) continue;
        float volume = s.params.volume, pan = s.params.pan;
        Positioned(s, &volume, &pan);
        // Spares the queue when nothing audible changed. The comparison is with the last sent
        // value, so slow drift adds up: at 0.00004 a frame, the third frame sends.
        if (std::fabs(volume - s.sentVolume) > 1e-4f || std::fabs(pan - s.sentPan) > 1e-4f) SendParams(i, s, volume, pan);
    }
    RenderDue();
}

} // namespace kvx
