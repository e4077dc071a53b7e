// Helpers of the audio tests: a world whose audio renders only when a test
// asks, clips made from sample lists, WAV files written by hand, and a
// temporary content root.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/mixer.h"
#include "engine/core/random.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace kvx::test {

namespace fs = std::filesystem;

// A mono clip at 48 kHz.
inline std::shared_ptr<AudioClip> Mono(std::vector<float> samples, const std::string& name = "mono") {
    return AudioClip::FromSamples(name, 1, std::move(samples));
}

// A stereo clip from interleaved samples.
inline std::shared_ptr<AudioClip> Stereo(std::vector<float> interleaved, const std::string& name = "stereo") {
    return AudioClip::FromSamples(name, 2, std::move(interleaved));
}

// n frames of one value.
inline std::vector<float> Constant(size_t n, float v) { return std::vector<float>(n, v); }

// Little-endian 16-bit PCM WAV. Samples are interleaved, in -1..1; they are written as round(s * 32767).
inline void WriteWav(const fs::path& path, int channels, int rate, const std::vector<float>& samples) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * channels * 2));
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (float s : samples) {
        const float c = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
        u16(static_cast<uint16_t>(static_cast<int16_t>(c * 32767.0f + (c >= 0 ? 0.5f : -0.5f))));
    }
}

// Seeded noise, interleaved, within +-amplitude.
inline std::vector<float> Noise(size_t samples, uint64_t seed, float amplitude = 0.5f) {
    Random r(seed);
    std::vector<float> v(samples);
    for (float& s : v) s = r.Range(-amplitude, amplitude);
    return v;
}

// A folder that lives as long as the object, made the only content root.
class TempContent {
public:
    TempContent() {
        static int counter = 0;
        dir = fs::temp_directory_path() / ("kvx_audio_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        fs::create_directories(dir);
        saved = Resources::Roots();
        Resources::SetRoots({dir.string()});
    }
    ~TempContent() {
        Resources::SetRoots(saved);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path Path(const std::string& relative) const {
        fs::path p = dir / relative;
        fs::create_directories(p.parent_path());
        return p;
    }
    void WriteText(const std::string& relative, const std::string& text) const {
        std::ofstream(Path(relative), std::ios::binary) << text;
    }
    fs::path dir;

private:
    std::vector<std::string> saved;
};

// A world with the null device; nothing renders unless the test calls Render.
class AudioTest : public ::testing::Test {
protected:
    AudioTest() {
        audio.autoRender = false;
        scene = world.CreateScene("Audio");
    }

    // Renders n frames now and returns them (interleaved stereo).
    std::vector<float> Render(int frames) {
        auto span = audio.NullDevice()->Render(frames);
        return std::vector<float>(span.begin(), span.end());
    }
    static std::vector<float> Left(const std::vector<float>& s) {
        std::vector<float> l;
        for (size_t i = 0; i < s.size(); i += 2) l.push_back(s[i]);
        return l;
    }
    static std::vector<float> Right(const std::vector<float>& s) {
        std::vector<float> r;
        for (size_t i = 1; i < s.size(); i += 2) r.push_back(s[i]);
        return r;
    }

    VoiceHandle Play(const std::shared_ptr<AudioClip>& clip, PlayParams p = {}) { return audio.Play(clip, p); }

    // Stops a voice, renders its fade-out and releases its slot.
    void StopAndRelease(VoiceHandle h) {
        audio.Stop(h);
        Render(Mixer::kRampFrames);
        audio.Update();
    }

    World world;
    AudioSystem& audio = world.Module<AudioSystem>();
    Scene* scene = nullptr;
};

} // namespace kvx::test
