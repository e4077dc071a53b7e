// The SDL2 audio backend: the only file of the module that talks to SDL.
#include <SDL.h>

#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"

namespace kvx {

namespace {

class SdlAudioDevice final : public AudioDevice {
public:
    explicit SdlAudioDevice(Mixer& m) : mixer(m) {}
    ~SdlAudioDevice() override {
        if (device) SDL_CloseAudioDevice(device);   // waits for a running callback
        if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    AudioDeviceKind Kind() const override { return AudioDeviceKind::Sdl; }
    int OutputLatencyFrames() const override { return latencyFrames; }

    bool Open(std::string* error) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *error = SDL_GetError();
            return false;
        }
        subsystem = true;
        SDL_AudioSpec want{};
        want.freq = kAudioSampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = kAudioChannels;
        want.samples = kAudioMaxCallbackFrames;
        want.callback = &SdlAudioDevice::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to what the hardware takes, so the
        // callback always sees 48 kHz stereo float in 512-frame blocks.
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0) {
            *error = SDL_GetError();
            return false;
        }
        // The buffer SDL granted (in the hardware's rate), and the one the backend queues behind it.
        const int bufferFrames = have.freq > 0 ? static_cast<int>(static_cast<int64_t>(have.samples) * kAudioSampleRate / have.freq)
                                               : kAudioMaxCallbackFrames;
        latencyFrames = 2 * bufferFrames;
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

private:
    static void Callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlAudioDevice*>(user);
        const int frames = bytes / static_cast<int>(sizeof(float) * kAudioChannels);
        self->mixer.Render(reinterpret_cast<float*>(stream), frames);
    }

    Mixer& mixer;
    SDL_AudioDeviceID device = 0;
    bool subsystem = false;
    int latencyFrames = 0;
};

} // namespace

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(Mixer& mixer, std::string* error) {
    auto device = std::make_unique<SdlAudioDevice>(mixer);
    if (!device->Open(error)) return nullptr;
    return device;
}

} // namespace kvx
