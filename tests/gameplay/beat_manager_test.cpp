// The beat clock: beats counted from the runner's z, the bar position each
// beat raises, and the count kept across a checkpoint; the metronome object.
#include "gameplay/beat_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/animation_clip.h"
#include "gameplay/run_test_support.h"

namespace kvx {
namespace {

class BeatManagerTest : public test::RunTest {
protected:
    void SetUp() override {
        Start();
        beats->Beat.Add([this](int position) { raised.push_back(position); });
    }
    void RunnerAt(float z) {
        followRoot->SetLocalPosition(glm::vec3(0.0f, 0.0f, z));
        beats->Tick();
    }
    std::vector<int> raised;
};

TEST_F(BeatManagerTest, TheClockFollowsTheRunnersFollowRoot) {
    EXPECT_EQ(beats->player.Get(), followRoot);
    EXPECT_EQ(BeatManager::Instance, beats);
}

TEST_F(BeatManagerTest, ABeatCountsFromTheMomentTheRunnerEntersIt) {
    struct Case {
        float z;
        int totalBeats;
    };
    // A runner past z = 1.5 n is in beat n + 1.
    const Case cases[] = {{0.0f, 0}, {0.01f, 1}, {1.5f, 1}, {1.5001f, 2}, {3.0f, 2}, {3.1f, 3}, {14.9f, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        RunnerAt(c.z);
        EXPECT_EQ(beats->totalBeats, c.totalBeats);
    }
}

TEST_F(BeatManagerTest, AFreshRunRaisesTheBarPositionsOneTwoThreeZeroInTurn) {
    for (int n = 1; n <= 9; ++n) RunnerAt(1.5f * static_cast<float>(n) - 0.1f);
    EXPECT_EQ(raised, (std::vector<int>{1, 2, 3, 0, 1, 2, 3, 0, 1}));
    RunnerAt(1.5f * 9.0f - 0.05f);   // still in the same beat
    EXPECT_EQ(raised.size(), 9u);
}

TEST_F(BeatManagerTest, SeveralBeatsInOneFrameStartTheBarAgainAtOne) {
    RunnerAt(1.0f);
    RunnerAt(2.0f);   // beat = 3
    ASSERT_EQ(beats->beat, 3);
    raised.clear();
    RunnerAt(5.0f);   // two more beats in one frame
    EXPECT_EQ(beats->totalBeats, 4);
    EXPECT_EQ(beats->beat, 1);
    EXPECT_EQ(raised, std::vector<int>{0});

    // A jump that would end exactly on 4 keeps counting: no wrap-around without reaching past it.
    beats->Restart();
    raised.clear();
    RunnerAt(1.0f);
    RunnerAt(4.0f);   // 2 + 2 = 4
    EXPECT_EQ(beats->beat, 4);
    EXPECT_EQ(raised, (std::vector<int>{1, 3}));
}

TEST_F(BeatManagerTest, ARunnerBackAtTheStartRestartsTheCount) {
    RunnerAt(10.0f);
    gameplay->ReachedCheckpoint.Raise(0.3f);
    RunnerAt(0.0f);
    EXPECT_EQ(beats->totalBeats, 0);
    EXPECT_EQ(beats->beat, 1);
    EXPECT_EQ(beats->checkpointsTotalBeats, 0);
    EXPECT_EQ(beats->checkpointBeat, 1);
    raised.clear();
    RunnerAt(1.0f);
    EXPECT_EQ(raised, std::vector<int>{1});
}

TEST_F(BeatManagerTest, ACheckpointKeepsTheCountAndTheBarInPhase) {
    RunnerAt(1.0f);
    RunnerAt(2.0f);
    RunnerAt(4.0f);   // 3 beats: the fourth of the bar
    gameplay->HitCheckpoint(1, 0.25f);
    EXPECT_EQ(beats->checkpointsTotalBeats, 3);
    EXPECT_EQ(beats->checkpointBeat, 4);
    RunnerAt(4.6f);
    RunnerAt(6.1f);
    RunnerAt(7.6f);
    ASSERT_EQ(beats->totalBeats, 6);

    // The player is put back at the checkpoint's beat; the count goes on from there.
    gameplay->MoveToCheckpoint.Raise();
    EXPECT_EQ(beats->totalBeats, 3);
    EXPECT_EQ(beats->beat, 4);
    raised.clear();
    RunnerAt(4.6f);
    EXPECT_EQ(raised, std::vector<int>{0});
}

// The metronome ------------------------------------------------------------------------------

class BeatDebuggerTest : public test::RunTest {};

TEST_F(BeatDebuggerTest, TheMetronomeFollowsTheRunnerAndStepsOnEveryWholeBeat) {
    Start();
    SceneObject* o = scene->CreateObject("Metronome");
    Animator* flash = o->AddComponent<Animator>();
    auto ctl = AnimatorController::Parse(
        R"({"parameters": [{"name": "Beat", "type": "trigger"}],
            "clips": {"Idle": {"length": 1.0, "curves": []}},
            "states": [{"name": "Idle", "clip": "Idle", "loop": true}],
            "transitions": []})",
        "Metronome", "Animators/Metronome", AnimationLibrary::Get());
    ASSERT_NE(ctl, nullptr);
    flash->SetController(ctl);
    BeatDebugger* debugger = o->AddComponent<BeatDebugger>();
    debugger->beat = flash;
    Frames(1);
    EXPECT_EQ(debugger->player.Get(), player);   // found in the scenes

    followRoot->SetLocalPosition(glm::vec3(1.0f, 0.0f, 3.2f));
    Frames(1);
    EXPECT_EQ(debugger->step, 2);
    EXPECT_EQ(o->GetTransform()->Position(), glm::vec3(1.0f, 0.0f, 3.2f));
    followRoot->SetLocalPosition(glm::vec3(0.0f, 0.0f, 4.4f));
    Frames(1);
    EXPECT_EQ(debugger->step, 2);   // still beat 2

    gameplay->SetState(test::State::restart);
    EXPECT_EQ(debugger->step, 0);
}

} // namespace
} // namespace kvx

namespace kvx {
namespace {

class SeenBeatTest : public test::RunTest {
protected:
    void SetUp() override {
        Start();
        Select(0);   // 120 BPM: 3 units of track a second
        beats->Beat.Add([this](int position) { raised.push_back(position); });
    }
    void RunnerAt(float z) {
        followRoot->SetLocalPosition(glm::vec3(0.0f, 0.0f, z));
        beats->Tick();
    }
    std::vector<int> raised;
};

TEST_F(SeenBeatTest, the_visual_offset_moves_the_pictures_beat_ahead_of_the_runner_only_while_a_run_plays) {
    struct Case {
        int offsetMs;
        float z;
        int totalBeats;
    };
    // 100 ms at 3 units a second is 0.3 units: a runner at 1.3 is seen in beat 2; -100 ms holds it back.
    const Case cases[] = {{0, 1.3f, 1}, {100, 1.3f, 2}, {100, 1.1f, 1}, {-100, 1.7f, 1}, {-100, 1.9f, 2}, {300, 0.7f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offsetMs << " ms at z " << c.z);
        game->SetVisualOffsetMs(c.offsetMs);
        gameplay->SetState(test::State::restart);
        RunnerAt(0.0f);
        beats->Restart();
        gameplay->PlaySelectedLevel();
        RunnerAt(c.z);
        EXPECT_EQ(beats->totalBeats, c.totalBeats);
    }
    // Waiting for the start flick: the runner's own beat.
    game->SetVisualOffsetMs(300);
    gameplay->SetState(test::State::restart);
    RunnerAt(0.0f);
    beats->Restart();
    RunnerAt(0.7f);
    EXPECT_EQ(beats->totalBeats, 1);
}

TEST_F(SeenBeatTest, offsets_are_kept_within_three_hundred_ms_and_stored_on_this_device_only) {
    game->SetVisualOffsetMs(450);
    EXPECT_EQ(game->GetVisualOffsetMs(), 300);
    game->SetAudioOffsetMs(-1000);
    EXPECT_EQ(game->GetAudioOffsetMs(), -300);
    game->SetAudioOffsetMs(37);
    EXPECT_EQ(game->GetAudioOffsetMs(), 37);
    Frames(1);
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kVisualOffsetKey), 300);
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kAudioOffsetCorrectionKey), 37);   // the null device reports no latency
    EXPECT_FALSE(device.cloud.Has(PlayerStats::kVisualOffsetKey));
    EXPECT_FALSE(device.cloud.Has(PlayerStats::kAudioOffsetCorrectionKey));
}

} // namespace
} // namespace kvx
