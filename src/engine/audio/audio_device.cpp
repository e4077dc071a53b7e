/*
 * Mixes on request into one buffer that is reused between calls and grows when a request needs
 * more room.
 */
#include "engine/audio/audio_device.h"

#include <algorithm>

#include "engine/audio/audio_stream.h"
#include "engine/audio/mixer.h"

namespace kvx {

NullAudioDevice::NullAudioDevice(Mixer& m, AudioStreamer* s) : mixer(m), streamer(s) {}

std::span<const float> NullAudioDevice::Render(int frames) {
    // A negative request counts as zero and returns an empty span.
    frames = std::max(frames, 0);
    const size_t samples = static_cast<size_t>(frames) * kAudioChannels;
    if (buffer.size() < samples) buffer.resize(samples);
    for (int done = 0; done < frames;) {
        // With 512-frame blocks, a request for 1200 frames is mixed as 512, 512 and 176.
        const int n = std::min(frames - done, kAudioMaxCallbackFrames);
        if (streamer) streamer->Pump();
        mixer.Render(buffer.data() + static_cast<size_t>(done) * kAudioChannels, n);
        done += n;
    }
    rendered += frames;
    std::span<const float> out(buffer.data(), samples);
    if (capture) capture->insert(capture->end(), out.begin(), out.end());
    return out;
}

} // namespace kvx
