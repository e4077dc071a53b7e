// Mixer: the voice pool, mixed on the audio thread, commanded from the main
// thread without locks.
//
//   Main thread   Send(command) into a single-producer single-consumer ring;
//                 ReadVoice(slot) reads what the audio thread last published
//                 (a per-voice sequence lock: never waits on the audio thread).
//   Audio thread  Render(out, frames): applies the queued commands, mixes
//                 every active voice in float, applies the master volume and
//                 the output limiter, publishes each voice's position.
//
// Render allocates nothing, takes no lock and never waits. Voices read clip
// samples in place; whoever sends Play keeps the clip (and stream) alive until
// ReadVoice reports the voice finished.
//
// Per voice: volume, pan, pitch (linear interpolation), looping, start at a
// frame, pause. Gain changes on a playing voice ramp over kRampFrames so they
// do not click; a voice starts at its gains at once, and a stopped voice
// fades out over kRampFrames (1.3 ms) before it lets go of its clip.
//
// Pan is a balance: pan p in [-1, 1] gives left gain min(1, 1 - p) and right
// gain min(1, 1 + p); centred sounds play at full level on both sides, a mono
// clip feeds both.
//
// The limiter leaves samples within +-kLimiterKnee as they are and bends the
// rest smoothly (tanh) towards +-1, so the output never exceeds full scale.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/audio/audio_types.h"
#include "engine/audio/spsc_ring.h"

namespace kvx {

class AudioStream;

// What a voice plays: samples in memory, or a stream.
struct MixerSource {
    const float* samples = nullptr;   // interleaved, `channels` per frame
    int64_t frames = 0;               // length in source frames
    int channels = 1;                 // 1 or 2
    AudioStream* stream = nullptr;    // set: frames come from here (samples unused)
    double rate = 1.0;                // source frames per output frame at pitch 1
};

enum class MixerOp : uint8_t { Play, Stop, SetParams, SetPaused, Seek, SetBusVolume, SetMasterVolume };

struct MixerCommand {                 // 72 bytes
    MixerOp op = MixerOp::Play;
    AudioBus bus = AudioBus::Sources;
    bool loop = false;
    bool paused = false;
    uint16_t slot = 0;
    uint32_t generation = 0;
    uint32_t seq = 0;                 // the sender's per-voice number; published once applied
    float volume = 1.0f;              // Play, SetParams; bus or master volume for those ops
    float pan = 0.0f;
    float pitch = 1.0f;
    int64_t frame = 0;                // Play, Seek: source frame to start at
    MixerSource source;               // Play; Seek of a streamed voice (the new stream)
};

// A voice as last published by the audio thread.
struct VoiceReadback {
    uint32_t generation = 0;          // the voice these numbers belong to
    uint32_t appliedSeq = 0;          // last command of it applied
    bool finished = false;            // ended or stopped; its clip may be released
    double position = 0.0;            // source frames into the clip
    int64_t played = 0;               // output frames rendered since Play (not paused, not starved)
    uint32_t underruns = 0;           // renders in which its stream ran dry
};

class Mixer {
public:
    static constexpr int kRampFrames = 64;
    static constexpr float kLimiterKnee = 0.9f;
    static constexpr size_t kCommandCapacity = 4096;

    Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Main thread ----------------------------------------------------------
    bool Send(const MixerCommand& command);        // false when the ring is full (the command is dropped)
    VoiceReadback ReadVoice(int slot) const;        // a few atomic loads; retries only while a publish runs
    int64_t FramesRendered() const { return framesRendered.load(std::memory_order_acquire); }
    int64_t LastRenderNs() const { return renderStamp.load(std::memory_order_acquire); }   // steady clock, at the end of the last Render

    // Audio thread ---------------------------------------------------------
    void Render(float* out, int frames);           // interleaved stereo, any number of frames

private:
    struct Voice;
    struct Published {
        std::atomic<uint32_t> sequence{0};          // odd while being written
        std::atomic<uint32_t> generation{0};
        std::atomic<uint32_t> appliedSeq{0};
        std::atomic<bool> finished{true};
        std::atomic<double> position{0.0};
        std::atomic<int64_t> played{0};
        std::atomic<uint32_t> underruns{0};
    };
    struct Voice {
        bool active = false;
        bool paused = false;
        bool loop = false;
        bool fresh = false;           // started in this render: gains jump, no ramp
        bool stopping = false;        // fading out; finishes when the ramp ends
        AudioBus bus = AudioBus::Sources;
        uint32_t generation = 0;
        uint32_t appliedSeq = 0;
        MixerSource source;
        float volume = 1.0f, pan = 0.0f, pitch = 1.0f;
        float gainL = 0.0f, gainR = 0.0f;   // current, ramping towards the target
        int64_t index = 0;            // source frame of a (wrapped into the clip when looping)
        int64_t endIndex = 0;         // a at or past this: the voice has ended
        double frac = 0.0;            // position between a and b
        int prime = 0;                // frames still to load into a and b after a start or seek
        float a[2]{}, b[2]{};         // the two frames interpolated between
        float targetL = 0.0f, targetR = 0.0f, stepL = 0.0f, stepR = 0.0f;
        int rampLeft = 0;
        int64_t played = 0;
        uint32_t underruns = 0;
        bool dirty = true;            // publish at the end of this render
    };

    void Apply(const MixerCommand& c);
    void Start(Voice& v, int64_t frame);
    enum class Next { Frame, Stall };
    Next FetchNext(Voice& v, float* frame);   // the frame after b; Stall: its stream ran dry
    void Finish(Voice& v);
    void MixVoice(Voice& v, float* mix, int frames);
    void Publish(int slot, const Voice& v);

    SpscRing<MixerCommand, kCommandCapacity> commands;
    Voice voices[kAudioVoices];
    Published published[kAudioVoices];
    float busVolume[kAudioBuses] = {1.0f, 1.0f};
    float masterVolume = 1.0f;
    float mix[kAudioMaxCallbackFrames * kAudioChannels]{};
    std::atomic<int64_t> framesRendered{0};
    std::atomic<int64_t> renderStamp{0};
};

} // namespace kvx
