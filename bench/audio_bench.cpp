// The mixer's cost per device callback: 512 frames at 48 kHz, 10.67 ms of
// sound, with 32 voices playing (looping clips, mono and stereo, at varied
// pitch and pan), and the same with one of them a streamed song.
//
// Goal: a callback in at most 5 % of its buffer's duration ("budget_pct"),
// and 0 allocations per callback ("allocs"). Also: a headless frame's audio
// work with a named sound played in it, 0 allocations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench_alloc.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/mixer.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace {

using namespace kvx;

constexpr int kVoices = 32;
constexpr double kBufferSeconds = static_cast<double>(kAudioMaxCallbackFrames) / kAudioSampleRate;

std::vector<float> Noise(size_t n, uint64_t seed) {
    Random r(seed);
    std::vector<float> v(n);
    for (float& s : v) s = r.Range(-0.05f, 0.05f);
    return v;
}

// A 16-bit stereo WAV of seconds of noise, for the streamed voice.
std::filesystem::path WriteSong(double seconds) {
    const auto path = std::filesystem::temp_directory_path() / "kvx_audio_bench_song.wav";
    const uint32_t frames = static_cast<uint32_t>(seconds * kAudioSampleRate);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + frames * 4);
    out.write("WAVEfmt ", 8);
    u32(16), u16(1), u16(2), u32(kAudioSampleRate), u32(kAudioSampleRate * 4), u16(4), u16(16);
    out.write("data", 4);
    u32(frames * 4);
    Random r(3);
    for (uint32_t i = 0; i < frames * 2; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(r.Range(-2000, 2000))));
    return path;
}

void MixerCallback(benchmark::State& state, bool withSong) {
    World world;
    AudioSystem& audio = world.Module<AudioSystem>();
    audio.autoRender = false;
    std::vector<std::shared_ptr<AudioClip>> clips;
    for (int i = 0; i < 8; ++i) {
        const int channels = 1 + i % 2;
        clips.push_back(AudioClip::FromSamples("clip", channels, Noise(static_cast<size_t>(24000 + 3000 * i) * channels, i)));
    }
    Random r(1);
    int first = 0;
    if (withSong) {
        std::string error;
        auto song = AudioClip::LoadFile(WriteSong(12.0).string(), "song", ClipLoadMode::Stream, &error);
        PlayParams p;
        p.loop = true;
        audio.Play(song, p);
        clips.push_back(song);
        first = 1;
    }
    for (int i = first; i < kVoices; ++i) {
        PlayParams p;
        p.loop = true;
        p.pitch = r.Range(0.9f, 1.1f);
        p.pan = r.Range(-1.0f, 1.0f);
        p.volume = r.Range(0.3f, 1.0f);
        audio.Play(clips[static_cast<size_t>(i) % 8], p);
    }
    Mixer& mixer = audio.GetMixer();
    std::vector<float> out(kAudioMaxCallbackFrames * kAudioChannels);
    mixer.Render(out.data(), kAudioMaxCallbackFrames);   // applies the plays
    if (audio.ActiveVoiceCount() != kVoices) state.SkipWithError("not every voice plays");

    uint64_t allocs = 0;
    double mixing = 0.0;   // seconds inside Render
    for (auto _ : state) {
        if (withSong) {
            state.PauseTiming();   // decoding runs on the streaming thread, not in the callback
            audio.Streamer().Pump();
            state.ResumeTiming();
        }
        bench::AllocationScope scope;
        const auto t0 = std::chrono::steady_clock::now();
        mixer.Render(out.data(), kAudioMaxCallbackFrames);
        mixing += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        allocs += scope.Count();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
    // Time per callback over the buffer's duration, in percent.
    const double perCallback = state.iterations() ? mixing / static_cast<double>(state.iterations()) : 0.0;
    state.counters["budget_pct"] = 100.0 * perCallback / kBufferSeconds;
}

void BM_MixerCallback32Voices(benchmark::State& state) { MixerCallback(state, false); }
void BM_MixerCallback32VoicesWithStreamedSong(benchmark::State& state) { MixerCallback(state, true); }

// A headless game frame's audio work (1/60 s): the audio manager plays a
// named sound every frame (capped, so the oldest instance is stolen), the
// source and manager clients run, and the null device mixes 800 frames.
// Goal: 0 allocations per frame.
void BM_AudioFrameWithNamedSounds(benchmark::State& state) {
    World world;
    AudioSystem& audio = world.Module<AudioSystem>();
    Scene* scene = world.CreateScene("Bench");
    SceneObject* o = scene->CreateObject("AudioManager");
    o->SetActive(false);
    auto* manager = o->AddComponent<AudioManager>();
    manager->manifest = "";
    o->SetActive(true);
    SoundDef def;
    def.name = "sfx_laser";
    def.maxInstances = 4;
    def.pitchMin = 0.94f;
    def.pitchMax = 1.06f;
    std::vector<std::shared_ptr<AudioClip>> variations;
    for (int i = 0; i < 3; ++i) variations.push_back(AudioClip::FromSamples("laser", 1, Noise(14400, 20 + i)));
    manager->SetSound(def, variations);
    Transform* at = scene->CreateObject("Cannon")->GetTransform();
    for (int i = 0; i < 120; ++i) {   // warm: every slot and buffer reaches its steady size
        manager->Play("sfx_laser", at);
        world.Step(1.0f / 60.0f, 1.0 / 60.0);
    }
    uint64_t allocs = 0;
    for (auto _ : state) {
        bench::AllocationScope scope;
        manager->Play("sfx_laser", at);
        audio.Update();
        audio.NullDevice()->Render(800);
        allocs += scope.Count();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_MixerCallback32Voices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioFrameWithNamedSounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerCallback32VoicesWithStreamedSong)->Unit(benchmark::kMicrosecond);

} // namespace
