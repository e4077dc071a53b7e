// Clip loading through libsndfile.
#include "engine/audio/audio_clip.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace kvx {

namespace {

// Interleaved frames of `from` channels cut or kept to `to` (1 or 2) channels.
std::vector<float> KeepChannels(const std::vector<float>& in, int from, int to) {
    if (from == to) return in;
    // Counts whole frames only, so leftover samples are dropped. Twelve samples of 6 channels are
    // 2 frames, and cutting them to stereo keeps samples 0, 1, 6 and 7. `to` must not exceed
    // `from`, or the copy would read into the next frame.
    const size_t frames = in.size() / static_cast<size_t>(from);
    std::vector<float> out(frames * static_cast<size_t>(to));
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < to; ++c) out[f * to + c] = in[f * from + c];
    return out;
}

} // namespace

std::string ClipNameOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Searching after the last slash keeps a dot in a folder name from being taken for the
    // extension.
    const size_t dot = base.find_last_of('.');
    // A dot in first place is part of the name, so ".ogg" stays whole, while "hit.v2.ogg" loses
    // only its last part and gives "hit.v2".
    if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
    return std::string(base);
}

// Walks the output frames and blends the two input frames around each one's position. Channels and
// both rates must be positive, and when the rates differ a non-empty input must hold at least one
// whole frame.
std::vector<float> ResampleLinear(std::span<const float> in, int channels, int fromRate, int toRate) {
    if (fromRate == toRate || in.empty()) return std::vector<float>(in.begin(), in.end());
    const int64_t inFrames = static_cast<int64_t>(in.size()) / channels;
    // Rounds to the nearest length but never to zero: 3 frames from 24000 to 48000 Hz give 6,
    // while one frame at 192000 Hz still gives 1.
    const int64_t outFrames = std::max<int64_t>(1, std::llround(static_cast<double>(inFrames) * toRate / fromRate));
    std::vector<float> out(static_cast<size_t>(outFrames * channels));
    const double step = static_cast<double>(fromRate) / toRate;
    for (int64_t f = 0; f < outFrames; ++f) {
        // Computed from f each time, so rounding errors do not add up over a long clip.
        const double pos = f * step;
        const int64_t i = static_cast<int64_t>(pos);
        const float t = static_cast<float>(pos - static_cast<double>(i));
        // Both indices stop at the last input frame. In the 3-frame example step is 0.5, so output
        // frame 5 sits at 2.5; i and j are both 2 and the last sample is held.
        const int64_t j = std::min(i + 1, inFrames - 1);
        const int64_t k = std::min(i, inFrames - 1);
        for (int c = 0; c < channels; ++c) {
            const float a = in[k * channels + c], b = in[j * channels + c];
            out[f * channels + c] = a + (b - a) * t;
        }
    }
    return out;
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int channels, std::vector<float> interleaved,
                                                  int sampleRate) {
    auto clip = std::make_shared<AudioClip>();
    const int kept = std::clamp(channels, 1, 2);
    // Cutting first means less to resample, and lets the frame counts below divide by the kept
    // channels.
    if (channels > 2) interleaved = KeepChannels(interleaved, channels, 2);
    clip->path = name;
    clip->name = ClipNameOf(name);
    clip->channels = kept;
    clip->samples = ResampleLinear(interleaved, kept, sampleRate, 48000);
    clip->frames = static_cast<int64_t>(clip->samples.size()) / kept;
    clip->fileRate = sampleRate;
    // Taken from the input before resampling, so it counts frames at sampleRate, while `frames`
    // counts them at 48 kHz.
    clip->fileFrames = static_cast<int64_t>(interleaved.size()) / kept;
    return clip;
}

// Checks the header, then either probes the file and keeps only its description, or decodes it
// whole and hands the samples to FromSamples. `error` must not be null, since the failure paths
// write to it; on success it is left alone.
std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::string& file, std::string path, ClipLoadMode mode,
                                               std::string* error) {
    SF_INFO info{};
    SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
    if (!sf) {
        *error = sf_strerror(nullptr);
        return nullptr;
    }
    // Runs before the values are used as a divisor and as buffer sizes.
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 1) {
        sf_close(sf);
        *error = info.frames < 1 ? "it holds no audio" : "its header is not valid";
        return nullptr;
    }
    const double seconds = static_cast<double>(info.frames) / info.samplerate;
    // The limit itself still decodes: in Auto mode at 48000 Hz, 480000 frames are read into memory
    // and 480001 are streamed.
    const bool stream = mode == ClipLoadMode::Stream || (mode == ClipLoadMode::Auto && seconds > kAutoStreamSeconds);
    if (stream) {
        // Read a first block now, so a file that opens but does not decode is known at load.
        std::vector<float> probe(static_cast<size_t>(256 * info.channels));
        const sf_count_t got = sf_readf_float(sf, probe.data(), 256);
        sf_close(sf);
        if (got <= 0) {
            *error = "its audio data does not decode";
            return nullptr;
        }
        auto clip = std::make_shared<AudioClip>();
        clip->file = file;
        clip->path = std::move(path);
        clip->name = ClipNameOf(clip->path);
        clip->channels = std::min(info.channels, 2);
        clip->streamed = true;
        clip->fileRate = info.samplerate;
        clip->fileFrames = info.frames;
        // Converts the header's length to 48 kHz frames: 441000 frames at 44100 Hz become 480000.
        clip->frames = std::llround(static_cast<double>(info.frames) * 48000.0 / info.samplerate);
        return clip;
    }
    std::vector<float> data(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(sf, data.data(), info.frames);
    sf_close(sf);
    if (got <= 0) {
        *error = "its audio data does not decode";
        return nullptr;
    }
    // A file that stops early still plays what was decoded. Trimming the buffer keeps its unread
    // zeros from becoming silence at the end.
    if (got < info.frames) {
        Log::Warning(Str("audio file '", file, "' ends early: ", got, " of ", info.frames, " frames decoded"));
        data.resize(static_cast<size_t>(got * info.channels));
    }
    auto clip = FromSamples(std::move(path), info.channels, std::move(data), info.samplerate);
    clip->file = file;
    return clip;
}

} // namespace kvx
