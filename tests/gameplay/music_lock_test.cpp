// The run's clock against the music's: stalls, drift and the audio offset.
// First the lock alone in a simulated frame loop: the music's clock advances by the wall clock (as
// the audio device does, whatever the main thread does), the run's own step
// is the capped frame step, and the lock decides what the run takes.
#include "gameplay/music_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/debug_manager.h"
#include "core/level_manager.h"
#include "gameplay/player.h"
#include "gameplay/run_test_support.h"

namespace kvx {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kCap = 1.0f / 3.0f;   // Time::maximumDeltaTime

struct Loop {
    MusicLock lock;
    double music = 0.0;        // the song's position now
    double run = 0.0;          // where the run stands
    double offset = 0.0;       // the audio offset
    double musicRate = 1.0;    // the device's clock against the frame clock
    float biggestStep = 0.0f;  // of the slewing frames

    // One frame that took `wall` seconds of real time.
    void Frame(double wall) {
        music += wall * musicRate;
        const float frameDelta = std::min(static_cast<float>(wall), kCap);
        const int jumpsBefore = lock.Jumps();
        const float step = lock.Step(frameDelta, run, music - offset);
        if (lock.Jumps() == jumpsBefore) biggestStep = std::max(biggestStep, step / frameDelta);
        run += step;
    }
    double ErrorMs() const { return (music - offset - run) * 1000.0; }
};

struct StallCase {
    double stallSeconds;
    int jumps;              // the run jumps only when the stall leaves it far behind
};

class MusicLockStallTest : public ::testing::TestWithParam<StallCase> {};

TEST_P(MusicLockStallTest, after_a_stall_the_run_is_within_two_ms_of_the_music_in_half_a_second) {
    const StallCase c = GetParam();
    Loop loop;
    for (int i = 0; i < 120; ++i) loop.Frame(kFrame);
    EXPECT_LT(std::fabs(loop.ErrorMs()), 0.01);
    loop.Frame(c.stallSeconds);
    for (int i = 0; i < 30; ++i) loop.Frame(kFrame);
    EXPECT_LT(std::fabs(loop.ErrorMs()), 2.0) << c.stallSeconds;
    EXPECT_EQ(loop.lock.Jumps(), c.jumps);
    EXPECT_LE(loop.biggestStep, 2.0f + 1e-4f);   // slewing never runs at more than twice the speed
    for (int i = 0; i < 600; ++i) loop.Frame(kFrame);
    EXPECT_LT(std::fabs(loop.ErrorMs()), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Stalls, MusicLockStallTest,
                         ::testing::Values(StallCase{0.25, 0},     // within the frame cap: the run keeps up by itself
                                           StallCase{0.40, 0},     // 67 ms behind: slews back without a jump
                                           StallCase{1.0, 1},      // a window drag: one jump
                                           StallCase{3.0, 1}));    // a slow load

class MusicLockDriftTest : public ::testing::TestWithParam<double> {};

TEST_P(MusicLockDriftTest, a_device_clock_that_runs_fast_or_slow_leaves_no_steady_error) {
    Loop loop;
    loop.musicRate = GetParam();
    double worst = 0.0;
    for (int i = 0; i < 60 * 120; ++i) {
        loop.Frame(kFrame);
        if (i >= 60) worst = std::max(worst, std::fabs(loop.ErrorMs()));
    }
    EXPECT_LT(worst, 2.0);
    EXPECT_LT(std::fabs(loop.ErrorMs()), 0.05);   // the rate has been learnt
    EXPECT_NEAR(loop.lock.Rate(), GetParam(), 1e-4);
    EXPECT_EQ(loop.lock.Jumps(), 0);
    loop.Frame(1.0);   // a window drag does not unlearn it
    for (int i = 0; i < 60; ++i) loop.Frame(kFrame);
    EXPECT_LT(std::fabs(loop.ErrorMs()), 0.5);
    EXPECT_NEAR(loop.lock.Rate(), GetParam(), 1e-3);
}

// A sound card's crystal (50 ppm), a cheap one (0.2 %), SDL's dummy driver (about 5 % fast).
INSTANTIATE_TEST_SUITE_P(Rates, MusicLockDriftTest, ::testing::Values(1.00005, 0.998, 1.002, 1.056, 0.95));

TEST(MusicLock, with_a_positive_audio_offset_the_run_waits_at_the_start_for_the_heard_music) {
    Loop loop;
    loop.offset = 0.15;   // the first beat is heard 150 ms after it is mixed
    std::vector<double> runs;
    for (int i = 0; i < 9; ++i) {
        loop.Frame(kFrame);
        runs.push_back(loop.run);
    }
    for (double r : runs) EXPECT_LT(r, 1e-6);   // until the heard song reaches the start
    for (int i = 0; i < 60; ++i) loop.Frame(kFrame);
    EXPECT_LT(std::fabs(loop.ErrorMs()), 2.0);
    EXPECT_EQ(loop.lock.Jumps(), 0);
}

TEST(MusicLock, with_a_negative_audio_offset_the_run_catches_up_without_a_jump) {
    Loop loop;
    loop.offset = -0.08;
    for (int i = 0; i < 40; ++i) loop.Frame(kFrame);
    EXPECT_LT(std::fabs(loop.ErrorMs()), 2.0);
    EXPECT_EQ(loop.lock.Jumps(), 0);
    EXPECT_LE(loop.biggestStep, 2.0f + 1e-4f);
}

TEST(MusicLock, a_held_up_song_holds_the_run_and_a_paused_frame_moves_nothing) {
    MusicLock lock;
    // The song stands still (a starved stream) while the run is 0.2 s ahead of it.
    EXPECT_EQ(lock.Step(kFrame, 10.2, 10.0), 0.0f);
    // Time scale 0: no frame step, the music paused where the run is.
    EXPECT_EQ(lock.Step(0.0f, 10.0, 10.0), 0.0f);
    EXPECT_EQ(lock.Jumps(), 0);
}

} // namespace
} // namespace kvx

// The lock in the run: the level's song on the null device, whose clock runs on through a stall.
namespace kvx {
namespace {

class RunOnTheMusicTest : public test::RunTest {
protected:
    void SetUp() override {
        Start();
        audio.autoRender = true;
        levels->lockToMusic = true;
        // A body for the runner, so that it runs; no track under it, so it may not fall.
        player->playerNode = followRoot->Owner()->CreateChild("Body")->GetTransform();
        debug->spectatorMode = true;
        Select(0);
        Play();
    }
    // The song's position less the audio offset, against where the runner stands, in ms.
    double GapMs() const {
        const double offset = game->GetAudioOffsetMs() / 1000.0;
        return (Music()->GetTime() - offset - levels->RunSeconds()) * 1000.0;
    }
};

TEST_F(RunOnTheMusicTest, after_a_window_drag_the_runner_is_on_the_song_again_and_the_song_has_not_moved) {
    Frames(60);
    ASSERT_GT(followRoot->Position().z, 0.0f) << "the runner does not move here";
    EXPECT_LT(std::fabs(GapMs()), 2.0);
    const double before = Music()->GetTime();
    Frames(1, 1.2f);   // the frame step is capped at 1/3 s; the song plays on for all of it
    EXPECT_NEAR(Music()->GetTime() - before, 1.2, 1e-3);   // no seek: the song went on as it was
    Frames(30);
    EXPECT_LT(std::fabs(GapMs()), 2.0);
    EXPECT_TRUE(levels->musicLocked);
    EXPECT_EQ(levels->musicLock.Jumps(), 1);
}

TEST_F(RunOnTheMusicTest, the_audio_offset_holds_the_runner_back_by_that_much) {
    game->SetAudioOffsetMs(120);
    Frames(90);
    EXPECT_LT(std::fabs(GapMs()), 2.0);
    EXPECT_NEAR((Music()->GetTime() - levels->RunSeconds()) * 1000.0, 120.0, 2.0);
}

TEST_F(RunOnTheMusicTest, a_muted_song_leaves_the_run_on_its_own_clock) {
    levels->StopMusic();
    Frames(2);
    EXPECT_FALSE(levels->musicLocked);
    Frames(1, 0.1f);
    EXPECT_NEAR(gameplay->gameplayDeltaTime, 0.1f, 1e-6f);
}

} // namespace
} // namespace kvx
