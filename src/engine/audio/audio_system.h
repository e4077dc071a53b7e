// AudioSystem: the audio of one World: its device, mixer, streamer, clips
// and the main thread's side of the voice pool. Reach it as
// World::Get().Module<AudioSystem>(); create it while its world is current.
//
//   Device     chosen when the system is made: the process default
//              (SetDefaultDevice; the app picks Sdl for a windowed run and Null
//              for --headless). When SDL audio cannot open, the null device
//              takes over with one warning, so the audio clock keeps running.
//   Frame      at the world's endOfFrame: finished voices are released,
//              sources and the audio manager push changed fields, positioned
//              voices follow their transforms and the listener, and the null
//              device (autoRender) renders the frames that the world's
//              unscaled clock has advanced since it opened (rounded to whole
//              frames): a headless run's audio follows its fixed frame step.
//   Clocks     FramesRendered() is the device's total; SamplesPlayed(handle)
//              and Position(handle) read a voice, sample-accurate to the last
//              block the device mixed (a null device: to the last Render).
//
// A full voice pool or command ring drops the new sound with one warning.
// Nothing here blocks on the audio thread; the steady frame allocates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/glm.hpp>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_types.h"
#include "engine/audio/mixer.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace kvx {

class AudioListener;
class AudioManager;

// How a voice is started.
struct PlayParams {
    float volume = 1.0f;            // linear gain; 1 is the clip as recorded
    float pan = 0.0f;               // -1 left .. +1 right (balance)
    float pitch = 1.0f;             // playback rate, clamped to 0..16
    bool loop = false;
    bool paused = false;            // start paused
    int64_t startFrame = 0;         // 48 kHz frames into the clip
    AudioBus bus = AudioBus::Sources;

    // Positioned voices are attenuated by distance to the listener and panned by its side,
    // every frame. With no listener they play as if at the listener.
    bool positioned = false;
    Ref<Transform> at;              // followed while it lives; then its last position holds
    glm::vec3 position{0.0f};       // where the voice is when `at` is not set
    AudioRolloff rolloff = AudioRolloff::Logarithmic;
    float minDistance = 1.0f;
    float maxDistance = 50.0f;
};

// Told when a voice it started has ended (played out or stopped) and its slot is released.
class VoiceOwner {
public:
    virtual void OnVoiceEnded(VoiceHandle voice, int64_t samplesPlayed) = 0;
protected:
    ~VoiceOwner() = default;
};

// Something that pushes its state to the audio system once a frame, before mixing.
class AudioFrameClient {
public:
    virtual void OnAudioFrame() = 0;
protected:
    ~AudioFrameClient() = default;
};

class AudioSystem final : public WorldModule {
public:
    // Positioned voices: how far a sound fully to the listener's side pans.
    static constexpr float kSidePan = 0.5f;

    static void SetDefaultDevice(AudioDeviceKind kind);   // for systems made from now on (default Null)
    static AudioDeviceKind DefaultDevice();

    AudioSystem();
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Device -------------------------------------------------------------------
    AudioDeviceKind UseDevice(AudioDeviceKind kind);   // returns the kind now in use (Null after an SDL failure)
    AudioDeviceKind DeviceKind() const { return device->Kind(); }
    NullAudioDevice* NullDevice() const;               // the null device when it is in use
    bool autoRender = true;                            // the null device renders at each endOfFrame
    int64_t FramesRendered() const { return mixer->FramesRendered(); }   // output frames mixed since the system was made
    // The device's output latency (its buffer and its queue, see audio_device.h), seconds; 0 on the null device.
    double OutputLatency() const { return static_cast<double>(device->OutputLatencyFrames()) / kAudioSampleRate; }

    // Clips ----------------------------------------------------------------------
    // A clip by resource path ("Sound/Music/Song_120": .ogg, .wav or .flac, or a path with its extension).
    // Shared while anyone holds it. A path that is refused, missing or does not decode gives one warning
    // naming it (once per path) and null.
    std::shared_ptr<AudioClip> LoadClip(std::string_view path, ClipLoadMode mode = ClipLoadMode::Auto);

    // Voices ---------------------------------------------------------------------
    // Starts clip; an invalid handle when the clip is null or no voice is free. owner, if given, hears
    // of the end (it must call Stop or Disown before it dies).
    VoiceHandle Play(std::shared_ptr<const AudioClip> clip, const PlayParams& params, VoiceOwner* owner = nullptr);
    void Stop(VoiceHandle voice);
    void SetParams(VoiceHandle voice, float volume, float pan, float pitch, bool loop);
    void SetPaused(VoiceHandle voice, bool paused);
    void Seek(VoiceHandle voice, int64_t frame);   // 48 kHz frames into the clip; past the end of a one-shot ends it
    void Disown(VoiceHandle voice);                // the owner will not hear of the end

    bool IsActive(VoiceHandle voice) const;          // started, not yet ended or stopped (paused counts)
    bool IsPaused(VoiceHandle voice) const;
    int64_t Position(VoiceHandle voice) const;       // 48 kHz frames into the clip (loops wrap)
    int64_t SamplesPlayed(VoiceHandle voice) const;  // output frames rendered since Play, pauses excluded
    // The position the voice has reached now: on the SDL device Position moved on by the wall clock
    // since the device's last block (at most one block), a reading that advances every frame instead
    // of every 10.67 ms; on the null device Position moved on by the frames the world's unscaled clock
    // has advanced since the last render (the ones the end of this frame mixes). Paused voices do not move.
    double SmoothPosition(VoiceHandle voice) const;
    size_t ActiveVoiceCount() const;
    uint32_t Underruns(VoiceHandle voice) const;     // blocks in which its stream ran dry
    int64_t StreamBuffered(VoiceHandle voice) const; // frames its stream has decoded ahead; -1 for clips in memory

    // Volumes ---------------------------------------------------------------------
    void SetMasterVolume(float volume);            // every voice; clamped to 0..1
    float MasterVolume() const { return master; }
    void SetBusVolume(AudioBus bus, float volume); // clamped to 0..1
    float BusVolume(AudioBus bus) const { return buses[static_cast<int>(bus)]; }

    // Listener and frame clients (components register themselves) ---------------
    void SetListener(AudioListener* listener);
    void ClearListener(AudioListener* listener);   // only if it is the current one
    AudioListener* Listener() const;
    void SetManager(AudioManager* manager);        // the world's AudioManager::Instance()
    void ClearManager(AudioManager* manager);      // only if it is the current one
    AudioManager* Manager() const;
    void AddClient(AudioFrameClient* client);
    void RemoveClient(AudioFrameClient* client);

    // The endOfFrame work (see the header comment); tests may call it directly.
    void Update();

    Mixer& GetMixer() { return *mixer; }
    AudioStreamer& Streamer() { return *streamer; }

private:
    struct Slot {
        bool used = false;
        uint32_t generation = 0;
        uint32_t playSeq = 0;
        uint32_t seekSeq = 0;
        int64_t seekFrame = 0;          // 48 kHz; reported until the seek is applied
        int64_t startFrame = 0;
        bool paused = false;
        bool stopping = false;          // Stop sent; the slot frees once the mixer has let go
        uint64_t order = 0;
        std::shared_ptr<const AudioClip> clip;
        std::shared_ptr<AudioStream> stream;
        std::vector<std::pair<uint32_t, std::shared_ptr<AudioStream>>> retiring;   // replaced by seeks
        PlayParams params;
        float sentVolume = 0.0f, sentPan = 0.0f;
        VoiceOwner* owner = nullptr;
        bool warnedStream = false;
    };

    Slot* Live(VoiceHandle voice);
    const Slot* Live(VoiceHandle voice) const;
    bool Send(MixerCommand& c, Slot* slot);
    void SendParams(int index, Slot& s, float volume, float pan);
    void Positioned(Slot& s, float* volume, float* pan);
    double SourceToOutput(const Slot& s) const;
    std::shared_ptr<AudioStream> OpenStream(const AudioClip& clip, int64_t frame48k, bool loop);
    void OpenDevice(AudioDeviceKind kind);
    void ReleaseFinished();
    void RenderDue();

    World* world = nullptr;
    EventHandle frameHook = 0;
    std::unique_ptr<Mixer> mixer;
    std::unique_ptr<AudioStreamer> streamer;
    std::unique_ptr<AudioDevice> device;
    double clockBase = 0.0;             // world unscaled time when the null device opened
    int64_t clockRendered = 0;          // frames the null device rendered since then
    Slot slots[kAudioVoices];
    uint32_t nextSeq = 0;
    uint64_t nextOrder = 0;
    float master = 1.0f;
    float buses[kAudioBuses] = {1.0f, 1.0f};
    Ref<AudioListener> listener;
    Ref<AudioManager> manager;
    std::vector<AudioFrameClient*> clients;
    std::unordered_map<std::string, std::weak_ptr<AudioClip>> clips;
    std::unordered_set<std::string> failedClips;
    bool warnedFull = false, warnedRing = false;
};

} // namespace kvx
