// Audio devices: where the mixer's output goes.
//
//   NullAudioDevice  no sound card. Render(frames) mixes on the calling
//                    thread and hands the samples back; headless runs call it
//                    from the frame step, so their audio is repeatable.
//   SDL device       SDL2's audio callback at 48 kHz stereo float with a
//                    512-frame buffer (SDL converts for the hardware); the
//                    mixer runs on SDL's audio thread. Its output latency is
//                    the buffer SDL granted plus one more of the same size:
//                    SDL2 cannot ask the backend, and its PulseAudio,
//                    PipeWire and ALSA backends ask the server to queue about
//                    one buffer behind the one being filled.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/audio_types.h"

namespace kvx {

class Mixer;
class AudioStreamer;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual AudioDeviceKind Kind() const = 0;
    // How long a frame the mixer has just rendered takes to reach the speaker,
    // in 48 kHz frames, as the device reports it: its buffer and what the
    // device queues behind it. 0 for the null device.
    virtual int OutputLatencyFrames() const { return 0; }
};

class NullAudioDevice final : public AudioDevice {
public:
    // streamer, when given, is pumped before each block so streams never run dry.
    NullAudioDevice(Mixer& mixer, AudioStreamer* streamer);
    AudioDeviceKind Kind() const override { return AudioDeviceKind::Null; }

    // Mixes `frames` frames now; interleaved stereo, valid until the next call. Allocates only
    // when a call asks for more frames than any before.
    std::span<const float> Render(int frames);
    int64_t FramesRendered() const { return rendered; }   // by this device

    std::vector<float>* capture = nullptr;   // when set, every render is appended to it

private:
    Mixer& mixer;
    AudioStreamer* streamer;
    std::vector<float> buffer;
    int64_t rendered = 0;
};

// Opens the default output through SDL2 (audio_device_sdl.cpp). Null with *error when it cannot.
std::unique_ptr<AudioDevice> OpenSdlAudioDevice(Mixer& mixer, std::string* error);

} // namespace kvx
