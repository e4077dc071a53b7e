// The audio clock: the device's frames and each voice's samples played
// advance by exactly what was rendered, and a headless world drives the null
// device by its frame step.
#include <chrono>
#include <cmath>
#include <thread>

#include "audio_test_support.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"

namespace kvx::test {
namespace {

TEST_F(AudioTest, the_device_and_a_voice_count_exactly_the_frames_rendered) {
    PlayParams p;
    // Looping keeps the 300-frame clip sounding through the whole run: the sizes below add up to
    // 6734 frames, and a one-shot would stop counting at 300.
    p.loop = true;
    VoiceHandle h = Play(Mono(Constant(300, 0.1f)), p);
    const int64_t before = audio.FramesRendered();
    int64_t total = 0;
    for (int frames : {1, 100, 511, 512, 513, 1000, 4097}) {   // below, at and past the mixer's block
        Render(frames);
        total += frames;
        EXPECT_EQ(audio.FramesRendered() - before, total) << frames;
        EXPECT_EQ(audio.SamplesPlayed(h), total) << frames;
        // The played count runs on past the clip's end while the position wraps. After 1, 100 and
        // 511 frames the count is 612 and the position 12.
        EXPECT_EQ(audio.Position(h), total % 300) << frames;
        // Compared with the total itself, not with a difference from a start value, so nothing may
        // be rendered in this test before the loop.
        EXPECT_EQ(audio.NullDevice()->FramesRendered(), total);
    }
}

TEST_F(AudioTest, a_voice_started_later_counts_only_its_own_frames_and_stands_still_while_paused) {
    PlayParams p;
    p.loop = true;
    Render(250);
    VoiceHandle h = Play(Mono(Constant(64, 0.1f)), p);
    // The 250 frames rendered before Play belong to the device's clock alone; a voice's count
    // starts at its own beginning.
    EXPECT_EQ(audio.SamplesPlayed(h), 0);
    Render(700);
    audio.SetPaused(h, true);
    Render(300);
    audio.SetPaused(h, false);
    Render(5);
    // 700 frames before the pause and 5 after it. The device's count also takes in the 250 early
    // frames and the 300 paused ones, which gives 1255.
    EXPECT_EQ(audio.SamplesPlayed(h), 705);
    EXPECT_EQ(audio.FramesRendered(), 1255);
}

// One way of stepping the world: dt is the length of a step in seconds, and frames is the number
// of world steps, not of audio frames.
struct StepCase {
    float dt;
    int frames;
};

class FrameStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(FrameStepTest, the_null_device_renders_what_the_unscaled_clock_advanced) {
    const StepCase c = GetParam();
    World world;
    AudioSystem& audio = world.Module<AudioSystem>();
    // The rest holds only on the null device, whose frames come from world.Step; a device with its
    // own thread would render at its own pace.
    ASSERT_EQ(audio.DeviceKind(), AudioDeviceKind::Null);
    Scene* scene = world.CreateScene("Clock");
    auto* source = scene->CreateObject("Music")->AddComponent<AudioSource>();
    source->loop = true;
    source->SetClip(Mono(Constant(480, 0.1f)));
    source->Play();
    world.time.timeScale = 0.0f;   // a paused game: the music and its clock go on
    double t = 0.0;
    for (int i = 0; i < c.frames; ++i) {
        world.Step(c.dt, c.dt);
        // A second clock kept by the test, so that the frame count is also checked against a sum
        // that does not come from the world.
        t += c.dt;
    }
    // The accumulated time is rounded, not the single steps, so rounding errors of many short
    // steps must not add up in the device. 91 steps of 1/30 s come to 145600 frames.
    const int64_t expected = std::llround(world.time.unscaledTime * kAudioSampleRate);
    EXPECT_EQ(audio.FramesRendered(), expected);
    EXPECT_EQ(audio.FramesRendered(), std::llround(t * kAudioSampleRate));
    EXPECT_EQ(source->SamplesPlayed(), expected);
    // The clip is 480 frames long, so after 145600 frames it has looped 303 times and stands at
    // frame 160.
    EXPECT_EQ(source->TimeSamples(), expected % 480);
}

INSTANTIATE_TEST_SUITE_P(Steps, FrameStepTest,
                         ::testing::Values(StepCase{1.0f / 60.0f, 60}, StepCase{1.0f / 30.0f, 91}, StepCase{0.013f, 200},
                                           StepCase{0.02f, 5}, StepCase{2.5f, 3}));   // steps longer than a second too

// Reads the music's clocks in the middle of a frame, as game code does.
class ClockReader : public Component {
public:
    Ref<AudioSource> source;
    double smooth = -1.0, exact = -1.0;
    void Update() override {
        smooth = source->SmoothTime();
        exact = source->GetTime();
    }
};

TEST(NullDeviceClock, mid_frame_the_smooth_reading_is_where_the_end_of_the_frame_mixes_to_and_a_pause_holds_it) {
    World world;
    Scene* scene = world.CreateScene("Clock");
    auto* source = scene->CreateObject("Music")->AddComponent<AudioSource>();
    source->SetClip(Mono(Constant(48000 * 4, 0.1f)));
    auto* reader = scene->CreateObject("Reader")->AddComponent<ClockReader>();
    reader->source = Ref<AudioSource>(source);
    world.Step(1.0f / 60.0f, 1.0 / 60.0);
    source->Play();   // after a frame: it starts with the next one
    const float steps[] = {1.0f / 60.0f, 1.0f / 60.0f, 0.25f, 1.0f / 60.0f, 1.2f};   // a 250 ms stall, a window drag
    double mixed = 0.0;
    for (float dt : steps) {
        world.Step(dt, dt);
        mixed += std::llround(dt * kAudioSampleRate) / double(kAudioSampleRate);
        EXPECT_NEAR(reader->smooth, mixed, 1.0 / kAudioSampleRate) << dt;
        EXPECT_NEAR(reader->exact, mixed - std::llround(dt * kAudioSampleRate) / double(kAudioSampleRate), 1.0 / kAudioSampleRate);
        EXPECT_NEAR(source->GetTime(), mixed, 1.0 / kAudioSampleRate);   // the frame's end mixed what was read
    }
    source->Pause();
    world.Step(1.0f / 60.0f, 1.0 / 60.0);
    const double held = reader->smooth;
    world.Step(0.5f, 0.5);
    EXPECT_DOUBLE_EQ(reader->smooth, held);
    EXPECT_NEAR(held, mixed, 1.0 / kAudioSampleRate);
}

TEST(NullDeviceClock, the_null_device_reports_no_output_latency) {
    World world;
    EXPECT_EQ(world.Module<AudioSystem>().OutputLatency(), 0.0);
}

TEST(AudioDeviceChoice, an_sdl_device_that_cannot_open_falls_back_to_the_null_device_with_a_warning) {
    // An unknown driver name never opens, whatever the machine has.
    ::setenv("SDL_AUDIODRIVER", "kvx_no_such_driver", 1);
    // The capture has to be in place before UseDevice, which is the call that logs the warning.
    Log::Capture log;
    World world;
    AudioSystem& audio = world.Module<AudioSystem>();
    // UseDevice returns the kind that is in use afterwards, which need not be the kind asked for.
    EXPECT_EQ(audio.UseDevice(AudioDeviceKind::Sdl), AudioDeviceKind::Null);
    EXPECT_EQ(log.Count(LogLevel::Warning, "SDL audio device did not open"), 1u);
    ASSERT_NE(audio.NullDevice(), nullptr);
    world.Step(0.5f, 0.5);
    EXPECT_EQ(audio.FramesRendered(), 24000);   // the clock keeps running
    ::unsetenv("SDL_AUDIODRIVER");
}

// The frame step tests above take a new world's device as it comes, so they depend on this
// default.
TEST(AudioDeviceChoice, the_default_device_is_chosen_for_new_systems) {
    EXPECT_EQ(AudioSystem::DefaultDevice(), AudioDeviceKind::Null);
    World world;
    EXPECT_EQ(world.Module<AudioSystem>().DeviceKind(), AudioDeviceKind::Null);
}

} // namespace
} // namespace kvx::test

namespace kvx::test {
namespace {

TEST(AudioDeviceChoice, the_sdl_device_mixes_on_its_own_thread_in_blocks_of_at_most_512_frames) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);   // SDL's timer-driven driver: a real callback thread, no sound card
    World world;
    AudioSystem& audio = world.Module<AudioSystem>();
    if (audio.UseDevice(AudioDeviceKind::Sdl) != AudioDeviceKind::Sdl) {
        ::unsetenv("SDL_AUDIODRIVER");
        GTEST_SKIP() << "this SDL has no dummy audio driver";
    }
    EXPECT_EQ(audio.NullDevice(), nullptr);
    // Its buffer and the one queued behind it: two blocks of 10.67 ms at least.
    EXPECT_GE(audio.OutputLatency(), 2.0 * kAudioMaxCallbackFrames / kAudioSampleRate - 1e-9);
    EXPECT_LT(audio.OutputLatency(), 0.5);
    // A long clip: the smooth reading lies between the exact ones, at most a block ahead.
    VoiceHandle song = audio.Play(Mono(Constant(48000, 0.1f)), PlayParams{});
    for (int i = 0; i < 20; ++i) {
        const int64_t before = audio.Position(song);
        const double smooth = audio.SmoothPosition(song);
        const int64_t after = audio.Position(song);
        EXPECT_GE(smooth, static_cast<double>(before));
        EXPECT_LE(smooth, static_cast<double>(after + kAudioMaxCallbackFrames));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    audio.Stop(song);
    PlayParams p;
    VoiceHandle h = audio.Play(Mono(Constant(2400, 0.25f)), p);   // 50 ms
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (audio.IsActive(h) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(audio.IsActive(h));
    EXPECT_EQ(audio.SamplesPlayed(h), 2400);
    const int64_t rendered = audio.FramesRendered();
    EXPECT_GE(rendered, 2400);
    EXPECT_EQ(rendered % kAudioMaxCallbackFrames, 0);
    audio.Update();
    EXPECT_EQ(audio.ActiveVoiceCount(), 0u);
    EXPECT_EQ(audio.UseDevice(AudioDeviceKind::Null), AudioDeviceKind::Null);
    ::unsetenv("SDL_AUDIODRIVER");
}

} // namespace
} // namespace kvx::test
