// The run's state machine: its entry actions, what a run records when it
// ends in each mode, the blitz chain, checkpoints, shields and the score.
#include "gameplay/gameplay_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "gameplay/run_test_support.h"

namespace kvx {
namespace {

using test::Mode;
using test::ShownScreens;
using test::State;

// Tests act on the run through its public calls and read back what happened from recorders. The
// googletest framework builds a new fixture for every test, so the two vectors start empty each
// time.
class GameplayManagerTest : public test::RunTest {
protected:
    // Records the order in which the run's callbacks are raised.
    void ListenToEverything() {
        // Each listener only appends its name, so comparing the whole vector checks the order of
        // the callbacks and also that no other one fired. Register after the set-up calls, or
        // their callbacks end up in the list too.
        gameplay->StartLevel.Add([this] { raised.push_back("StartLevel"); });
        gameplay->RestartLevel.Add([this] { raised.push_back("RestartLevel"); });
        gameplay->MoveToCheckpoint.Add([this] { raised.push_back("MoveToCheckpoint"); });
        gameplay->ReachedCheckpoint.Add([this](float) { raised.push_back("ReachedCheckpoint"); });
        gameplay->PlayerDied.Add([this] { raised.push_back("PlayerDied"); });
        gameplay->GameOver.Add([this] { raised.push_back("GameOver"); });
    }
    // One level of a run: progress and what was collected, then the end.
    void RunLevel(float progress, int diamonds, int crowns, State end) {
        // Collecting has to come before the end state, because items count only while the run is
        // playing. The caller must have started the run, otherwise the loops add nothing.
        for (int i = 0; i < diamonds; ++i) gameplay->CollectedDiamond();
        for (int i = 0; i < crowns; ++i) gameplay->CollectedCrown();
        gameplay->PercentageIncreased(progress);
        // The end is handled inside this call, so the caller can check records, screens and the
        // new state as soon as RunLevel returns.
        gameplay->SetState(end);
    }
    // Searches from the newest event backwards, so after several levels or runs the caller gets
    // the latest report of that name and not the first one.
    const test::RecordingAnalytics::Sent* LastEvent(const std::string& name) const {
        for (auto it = analytics.sent.rbegin(); it != analytics.sent.rend(); ++it)
            if (it->name == name) return &*it;
        // Null means no such event was sent. Tests use it both ways: as proof that nothing was
        // reported, and behind an ASSERT before the pointer is dereferenced.
        return nullptr;
    }
    std::vector<std::string> raised;
    // Filled by an extra PlayerDied listener in the test that needs it. It holds the state as a
    // listener sees it at that moment, which a check after SetState could not show.
    std::vector<State> statesWhenPlayerDied;
};

// With no checkpoint passed, the single SetState(died) runs through to the end of the run: the
// caller gets back a run that is already waiting, with the result recorded and the end screen
// open.
TEST_F(GameplayManagerTest, DyingWithoutACheckpointEndsTheRunInOneCallAndShowsTheEndScreen) {
    Start(/*withScreens=*/true);
    Select(1);
    Play();
    ASSERT_EQ(gameplay->GetGameplayState(), State::playing);
    // Registered after Play, so the callbacks of the start itself stay out of the expected list.
    ListenToEverything();
    gameplay->PlayerDied.Add([this] { statesWhenPlayerDied.push_back(gameplay->GetGameplayState()); });
    // Drops the screens opened by the set-up, leaving only those the death opens.
    ShownScreens().clear();

    RunLevel(0.4f, 1, 0, State::died);

    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    EXPECT_TRUE(gameplay->died);
    // GameOver comes first: the run is finished before PlayerDied is raised, which is why a
    // PlayerDied listener already sees the waiting state. Listeners that depend on this order
    // break if the two are swapped.
    EXPECT_EQ(raised, (std::vector<std::string>{"GameOver", "PlayerDied"}));
    EXPECT_EQ(statesWhenPlayerDied, std::vector<State>{State::waiting});
    EXPECT_EQ(world.time.timeScale, 0.0f);                  // time stands still for the death display
    EXPECT_EQ(ShownScreens(), std::vector<std::string>{"MENU_ENDSCREEN"});
    EXPECT_EQ(device.settings.GetInt(GameServiceManager::kDeathsKey), 1);   // counted for the achievements

    // The failed run is recorded on the selected level and reported.
    EXPECT_EQ(game->levels[1].totalRetries, 1);
    EXPECT_FLOAT_EQ(game->levels[1].percentageCompleted, 0.4f);
    EXPECT_EQ(game->levels[1].diamondsCollected, 0);   // collectables count only on a completed level
    const auto* fail = LastEvent(AnalyticsEvent::kLevelFail);
    ASSERT_NE(fail, nullptr);
    // The reported index counts from one, so levels[1] is sent as 2. std::get throws if the value
    // was stored as another type, so the integer type is checked as well.
    EXPECT_EQ(std::get<int64_t>(*fail->Find("level_index")), 2);
    EXPECT_EQ(std::get<std::string>(*fail->Find("level_name")), "LEVEL2");
    // A tolerance is needed because 0.4f widened to double is not the same number as the double
    // 0.4.
    EXPECT_NEAR(std::get<double>(*fail->Find("percentage")), 0.4, 1e-6);
    EXPECT_EQ(LastEvent(AnalyticsEvent::kLevelComplete), nullptr);
}

TEST_F(GameplayManagerTest, StartingALevelSendsItsPositionAndIdAndStartsTheMusicFromTheTop) {
    Start();
    Select(2);
    ListenToEverything();
    gameplay->SetState(State::restart);
    // A position far from zero makes the check below meaningful: without it, music that was never
    // rewound would pass too.
    Music()->SetTime(12.0);   // left over from an earlier run
    gameplay->PlaySelectedLevel();

    // The exact list also shows that a fresh start does not raise MoveToCheckpoint.
    EXPECT_EQ(raised, (std::vector<std::string>{"RestartLevel", "StartLevel"}));
    EXPECT_TRUE(Music()->IsPlaying());
    EXPECT_NEAR(Music()->GetTime(), 0.0, 1e-3);
    EXPECT_EQ(world.time.timeScale, 1.0f);
    EXPECT_TRUE(levels->isPlaying);
    const auto* start = LastEvent(AnalyticsEvent::kLevelStart);
    ASSERT_NE(start, nullptr);
    // Select(2) picks the third level, reported as 3 because the index counts from one.
    EXPECT_EQ(std::get<int64_t>(*start->Find("level_index")), 3);
    EXPECT_EQ(std::get<std::string>(*start->Find("level_name")), "LEVEL3");
}

TEST_F(GameplayManagerTest, UsingACheckpointRestoresTheCountsAtTheCheckpointAndWaitsForTheNextStart) {
    Start(/*withScreens=*/true);
    Select(0);
    Play();
    gameplay->CollectedDiamond();
    gameplay->CollectedDiamond();
    // Passing the checkpoint remembers the counts of this moment, two diamonds and no crown. The
    // diamond and the crown taken afterwards belong to the stretch that is played again.
    gameplay->HitCheckpoint(1, 0.5f);
    gameplay->CollectedDiamond();
    gameplay->CollectedCrown();
    ListenToEverything();
    ShownScreens().clear();

    // Unlike a death without a checkpoint, this one stops in the died state, and neither GameOver
    // nor a recorded death follows while the player can still choose.
    gameplay->SetState(State::died);
    EXPECT_EQ(gameplay->GetGameplayState(), State::died);   // the checkpoint popup decides
    EXPECT_EQ(raised, std::vector<std::string>{"PlayerDied"});
    EXPECT_FALSE(gameplay->died);
    // HasKey is stricter than reading a zero: it shows that no death count was written at all.
    EXPECT_FALSE(device.settings.HasKey(GameServiceManager::kDeathsKey));

    // The death animation asks; a checkpoint was passed, so the popup offers it.
    gameplay->ShowCheckpointPopup();
    EXPECT_EQ(ShownScreens(), std::vector<std::string>{"POPUP_CHECKPOINT"});

    raised.clear();
    gameplay->SetState(State::useCheckpoint);
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    // Three diamonds and one crown were held at death. Going back restores the remembered two and
    // none, so nothing can be counted twice by collecting it again.
    EXPECT_EQ(gameplay->diamondsCollected, 2);
    EXPECT_EQ(gameplay->crownsCollected, 0);
    EXPECT_TRUE(gameplay->hasUsedCheckpoint);
    EXPECT_EQ(raised, std::vector<std::string>{"MoveToCheckpoint"});
    EXPECT_EQ(device.settings.GetInt(GameServiceManager::kCheckpointsUsedKey), 1);
    EXPECT_EQ(game->levels[0].checkpointsUsed, 1);
    // The cloud key is the level's id followed by the name of the counter, and it has to match the
    // count kept on the level.
    EXPECT_EQ(device.cloud.GetDouble("LEVEL1_checkpointsUsed"), 1);

    // The music waits at the checkpoint's beat: 0.5 of 20 beats at 120 BPM is 5 s.
    ASSERT_NE(Music(), nullptr);
    EXPECT_NEAR(Music()->GetTime(), 5.0, 1e-3);
    // Paused and not stopped: the position set for the checkpoint has to survive until the player
    // starts again.
    EXPECT_TRUE(Music()->IsPaused());

    // The next start resumes from there instead of the top.
    gameplay->PlaySelectedLevel();
    EXPECT_EQ(gameplay->GetGameplayState(), State::playing);
    EXPECT_TRUE(Music()->IsPlaying());
    EXPECT_NEAR(Music()->GetTime(), 5.0, 1e-3);
}

TEST_F(GameplayManagerTest, WithoutACheckpointTheDeathAnimationOnlyLetsTimeRunAgain) {
    Start(/*withScreens=*/true);
    Select(0);
    Play();
    RunLevel(0.2f, 0, 0, State::died);
    // The death has just opened the end screen. Clearing the list lets the last check show that
    // the animation's call opens nothing more.
    ShownScreens().clear();
    ASSERT_EQ(world.time.timeScale, 0.0f);

    // CheckState is called directly, in place of the animation that would call it. The component
    // finds the run by itself, so any object can carry it.
    scene->CreateObject("DeathAnimation")->AddComponent<CheckCheckpointState>()->CheckState();

    EXPECT_EQ(world.time.timeScale, 1.0f);
    EXPECT_FALSE(levels->IsPaused());
    // Time runs again but the music must stay off, since the run is over and only the scenery may
    // move.
    EXPECT_FALSE(Music()->IsPlaying());
    EXPECT_TRUE(ShownScreens().empty());
}

TEST_F(GameplayManagerTest, ABlitzChainOfThreeLevelsRecordsOneResultWithTheSummedScore) {
    Start(/*withScreens=*/true);
    Select(0, Mode::blitz);
    Play();
    ShownScreens().clear();

    // The end of a level that is not the last in the chain selects the next one and puts its score
    // aside, all within this call.
    RunLevel(1.0f, 3, 1, State::gameOver);   // 100 + 30 + 25 = 155
    EXPECT_EQ(game->GetSelectedLevel(), &game->levels[1]);
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    EXPECT_EQ(gameplay->blitzCompletedScore, 155);
    EXPECT_EQ(gameplay->diamondsCollected, 0);   // the level's own counts start again
    // The next level is not there at once; it takes some frames to load, and playing before that
    // would start without it.
    Frames(4);                                   // the next level loads
    EXPECT_EQ(builds["Level_2"], 1);
    gameplay->PlaySelectedLevel();

    RunLevel(1.0f, 2, 0, State::gameOver);   // 100 + 20 = 120
    EXPECT_EQ(game->GetSelectedLevel(), &game->levels[2]);
    Frames(4);
    gameplay->PlaySelectedLevel();
    EXPECT_EQ(gameplay->GetCurrentScore(), 275);   // the earlier levels are in the running score

    RunLevel(1.0f, 0, 1, State::gameOver);   // 100 + 25 = 125

    // The chain's progress is a sum over its levels and not an average, so three completed levels
    // give 1 + 1 + 1 = 3.
    EXPECT_FLOAT_EQ(gameplay->GetBlitzPercentageComplete(), 3.0f);
    // 155 + 120 + 125 = 400, the three level scores worked out above.
    EXPECT_EQ(gameplay->GetFinalScore(), 400);
    GameManager::GameModeStats& stats = *game->GetGameModeStats(Mode::blitz);
    EXPECT_EQ(stats.highscore, 400);
    EXPECT_EQ(stats.totalRetries, 1);   // one result for the whole chain
    // The totals add up the levels: 3 + 2 + 0 diamonds and 1 + 0 + 1 crowns.
    EXPECT_EQ(stats.diamondsCollected, 5);
    EXPECT_EQ(stats.crownsCollected, 2);
    EXPECT_EQ(gameplay->GetDiamondsCollected(), 5);   // blitz reads the chain's totals
    EXPECT_EQ(gameplay->GetCrownsCollected(), 2);
    EXPECT_TRUE(game->GetGotNewHighscore());
    // Blitz levels are not recorded one by one.
    for (const auto& level : game->levels) EXPECT_EQ(level.totalRetries, 0) << level.levelId;
    // The in-game menu returns after the first and the second level, and the end screen opens
    // once, after the third.
    EXPECT_EQ(ShownScreens(), (std::vector<std::string>{"MENU_INGAME", "MENU_INGAME", "MENU_ENDSCREEN"}));
}

TEST_F(GameplayManagerTest, ADeathInTheSecondBlitzLevelEndsTheChainWithWhatWasReached) {
    Start(/*withScreens=*/true);
    Select(0, Mode::blitz);
    Play();
    RunLevel(1.0f, 3, 1, State::gameOver);   // 155
    Frames(4);
    gameplay->PlaySelectedLevel();
    ShownScreens().clear();

    RunLevel(0.5f, 1, 0, State::died);   // 50 + 10 on top of 155

    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    EXPECT_EQ(game->GetSelectedLevel(), &game->levels[1]);   // no next level is selected
    // One whole level plus half of the second: 1.0 + 0.5. The unfinished level counts with the
    // part that was reached.
    EXPECT_FLOAT_EQ(gameplay->GetBlitzPercentageComplete(), 1.5f);
    GameManager::GameModeStats& stats = *game->GetGameModeStats(Mode::blitz);
    // 155 from the first level, 50 for half of the second and 10 for its diamond make 215.
    EXPECT_EQ(stats.highscore, 215);
    EXPECT_EQ(stats.diamondsCollected, 4);
    EXPECT_EQ(stats.crownsCollected, 1);
    EXPECT_EQ(ShownScreens(), std::vector<std::string>{"MENU_ENDSCREEN"});

    // A new run on the first level starts the chain's totals again; on a later level it keeps them.
    game->SelectLevel(&game->levels[1], false, Mode::blitz);
    gameplay->SetState(State::restart);
    // The kept score includes the level that ended in death, 215 and not 155.
    EXPECT_EQ(gameplay->blitzCompletedScore, 215);
    game->SelectLevel(&game->levels[0], false, Mode::blitz);
    gameplay->SetState(State::restart);
    EXPECT_EQ(gameplay->blitzCompletedScore, 0);
    EXPECT_EQ(gameplay->blitzTotalDiamonds, 0);
    EXPECT_FLOAT_EQ(gameplay->GetBlitzPercentageComplete(), 0.0f);
}

TEST_F(GameplayManagerTest, TheScoreIsWholePercentPlusTenPerDiamondAndTwentyFivePerCrownOnTopOfTheChain) {
    Start();
    // The field named earlier is the score carried over from the previous levels of a chain; the
    // last case adds it as 50 + 10 + 155 = 215.
    struct Case {
        float progress;
        int diamonds, crowns, earlier, score;
    };
    // The percentage is cut off and not rounded: 0.579 gives 57 and 0.999 gives 99, so a run shows
    // 100 only when it is really complete.
    const Case cases[] = {
        {0.579f, 3, 1, 0, 112},   // 57 + 30 + 25
        {0.0f, 0, 0, 0, 0},
        {1.0f, 0, 0, 0, 100},
        {0.999f, 0, 0, 0, 99},
        {0.5f, 1, 0, 155, 215},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        // Written straight to the fields because the collecting calls are ignored while the run is
        // not playing, and this test never starts it.
        gameplay->diamondsCollected = c.diamonds;
        gameplay->crownsCollected = c.crowns;
        gameplay->blitzCompletedScore = c.earlier;
        gameplay->PercentageIncreased(c.progress);
        EXPECT_EQ(gameplay->GetCurrentScore(), c.score);
    }
    // Progress is limited to the range from 0 to 1, so a value past either end cannot push the
    // score above 100 or below zero.
    gameplay->PercentageIncreased(1.7f);
    EXPECT_FLOAT_EQ(gameplay->GetPercentCompleted(), 1.0f);
    gameplay->PercentageIncreased(-0.2f);
    EXPECT_FLOAT_EQ(gameplay->GetPercentCompleted(), 0.0f);
}

TEST_F(GameplayManagerTest, AFirstCompletionIsRewardedAndAUsedShieldRulesOutThePerfectRun) {
    Start();
    Select(0);
    Play();
    gameplay->ActivateShield();
    EXPECT_TRUE(gameplay->IsShieldActive());
    int broke = 0;
    gameplay->ShieldBroke.Add([&] { ++broke; });
    gameplay->SpendShield();
    EXPECT_EQ(broke, 1);
    EXPECT_FALSE(gameplay->IsShieldActive());
    EXPECT_EQ(device.settings.GetInt(GameServiceManager::kShieldsUsedKey), 1);
    // Everything is collected and the level completed, so the spent shield is the only thing left
    // that can deny the perfect run.
    RunLevel(1.0f, 3, 1, State::gameOver);

    GameManager::Level& level = game->levels[0];
    EXPECT_FLOAT_EQ(level.percentageCompleted, 1.0f);
    EXPECT_EQ(level.diamondsCollected, 3);
    EXPECT_EQ(level.crownsCollected, 1);
    EXPECT_TRUE(level.rewardRecieved);
    EXPECT_TRUE(game->GetShouldPlayerBeRewarded());
    EXPECT_FALSE(level.perfectRunCompleted);
    EXPECT_FALSE(game->GetAchievedPerfectRun());
    const auto* complete = LastEvent(AnalyticsEvent::kLevelComplete);
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(std::get<int64_t>(*complete->Find("shieldsSpent")), 1);
    EXPECT_FALSE(std::get<bool>(*complete->Find("usedCheckpoint")));

    // The same run without a helper is perfect, and no longer a first completion.
    Play();
    // Starting again has to clear the shield mark, or one shield would rule out every later
    // perfect run.
    EXPECT_FALSE(gameplay->hasUsedShield);
    RunLevel(1.0f, 3, 1, State::gameOver);
    EXPECT_TRUE(level.perfectRunCompleted);
    EXPECT_TRUE(game->GetAchievedPerfectRun());
    // The reward belongs to the first completion only; the level remembers it in rewardRecieved,
    // and the flag for the player goes back to false.
    EXPECT_FALSE(game->GetShouldPlayerBeRewarded());
    // Despite its name the counter also grows on completed runs: two completions, two counts.
    EXPECT_EQ(level.totalRetries, 2);
}

TEST_F(GameplayManagerTest, ARunThatContinuedFromACheckpointIsNoPerfectRun) {
    Start(/*withScreens=*/true);
    Select(0);
    Play();
    gameplay->HitCheckpoint(1, 0.5f);
    gameplay->SetState(State::died);
    gameplay->SetState(State::useCheckpoint);
    gameplay->PlaySelectedLevel();
    // The checkpoint was passed with nothing collected, so the counts restart at zero and this
    // call brings them to the full three and one. Only the used checkpoint separates the run from
    // a perfect one.
    RunLevel(1.0f, 3, 1, State::gameOver);
    EXPECT_FALSE(game->levels[0].perfectRunCompleted);
    EXPECT_TRUE(game->levels[0].rewardRecieved);
    const auto* complete = LastEvent(AnalyticsEvent::kLevelComplete);
    ASSERT_NE(complete, nullptr);
    EXPECT_TRUE(std::get<bool>(*complete->Find("usedCheckpoint")));
}

TEST_F(GameplayManagerTest, AnEndlessRunRecordsNothingAndOpensNoEndScreen) {
    Start(/*withScreens=*/true);
    Select(0, Mode::endless);
    Play();
    ShownScreens().clear();
    // Items, progress and a death are all supplied, so the zeros below come from the mode and not
    // from an empty run.
    RunLevel(0.7f, 2, 1, State::died);
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    EXPECT_EQ(game->levels[0].totalRetries, 0);
    EXPECT_EQ(game->GetGameModeStats(Mode::endless)->totalRetries, 0);
    EXPECT_TRUE(ShownScreens().empty());
}

TEST_F(GameplayManagerTest, CollectablesCountOnlyWhilePlaying) {
    Start();
    Select(0);
    std::vector<GameplayManager::CollectType> collected;
    gameplay->CollectedItem.Add([&](GameplayManager::CollectType t) { collected.push_back(t); });
    gameplay->SetState(State::restart);
    // Ignored without an error: the count stays unchanged and no CollectedItem is raised.
    gameplay->CollectedDiamond();   // waiting
    Play();
    gameplay->CollectedDiamond();
    gameplay->CollectedCrown();
    gameplay->SetState(State::died);   // no checkpoint: over, waiting
    gameplay->CollectedDiamond();
    EXPECT_EQ(gameplay->diamondsCollected, 1);
    EXPECT_EQ(gameplay->crownsCollected, 1);
    // The event follows the count, so its listeners see just the two accepted items, in the order
    // they were taken.
    EXPECT_EQ(collected, (std::vector<GameplayManager::CollectType>{GameplayManager::CollectType::diamond,
                                                                    GameplayManager::CollectType::crown}));
}

TEST_F(GameplayManagerTest, PlayTimeGrowsOnlyWhilePlayingAndARestartClearsTheRun) {
    Start();
    Select(0);
    Play();
    Frames(30, 0.1f);
    // Thirty frames of 0.1 s give 3 s; the tolerance of 0.11 leaves room for one frame more or
    // less at the start.
    EXPECT_NEAR(gameplay->playTime, 3.0f, 0.11f);
    EXPECT_NEAR(gameplay->gameplayDeltaTime, 0.1f, 1e-6f);
    // Without a passed checkpoint the death below would end the run at once, and the standing
    // still in the died state could not be observed.
    gameplay->HitCheckpoint(2, 0.3f);
    gameplay->ActivateShield();
    gameplay->SetState(State::died);   // a checkpoint was passed: the run stands still here
    const float atDeath = gameplay->playTime;
    Frames(10, 0.1f);
    EXPECT_FLOAT_EQ(gameplay->playTime, atDeath);
    EXPECT_EQ(gameplay->gameplayDeltaTime, 0.0f);   // time scale 0

    gameplay->SaveSpentLifeAndShields();
    EXPECT_EQ(gameplay->shieldsActive, 0);
    gameplay->SetState(State::restart);
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    EXPECT_EQ(gameplay->playTime, 0.0f);
    EXPECT_EQ(gameplay->checkpointReached, 0);
    EXPECT_EQ(gameplay->GetCheckpointPercentage(), 0.0f);
    EXPECT_FALSE(Music()->IsPlaying());
}

TEST_F(GameplayManagerTest, ADeathWithoutTheGameServicesIsLoggedAndTheRunGoesOn) {
    Start();
    Select(0);
    Play();
    GameServiceManager::Instance = nullptr;   // the services are gone
    // Capturing starts just before the death, so messages from the set-up cannot be mistaken for
    // the expected one.
    Log::Capture log;
    gameplay->SetState(State::died);
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    EXPECT_EQ(log.Count("the death is not counted"), 1);
    EXPECT_EQ(game->levels[0].totalRetries, 1);   // the run is still recorded
}

// Checkpoint markers ----------------------------------------------------------------------

class CheckpointTest : public test::RunTest {
protected:
    // Index and position are set before the first update, which works out the marker's share of
    // the level from its place on the track.
    Checkpoint* PlaceCheckpoint(float z) {
        Level* level = levels->GetLoadedLevel();
        SceneObject* o = level->Owner()->CreateChild("Checkpoint");
        o->GetTransform()->SetPosition(glm::vec3(0.0f, 0.0f, z));
        Checkpoint* c = o->AddComponent<Checkpoint>();
        c->checkpointIndex = 2;
        level->checkpoints.push_back(c);
        Frames(1);   // its first update
        return c;
    }
};

TEST_F(CheckpointTest, ACheckpointKnowsItsShareOfTheLevelAndReportsThePlayerPassingIt) {
    Start();
    Select(0);   // 20 beats
    Play();
    Checkpoint* c = PlaceCheckpoint(15.0f);   // beat 10
    // Beats lie 1.5 units apart, so z = 15 is beat 10, and 10 of 20 beats give 0.5.
    EXPECT_FLOAT_EQ(c->percentage, 0.5f);
    // A share is never negative, so -1 shows whether the callback came at all.
    float reached = -1.0f;
    gameplay->ReachedCheckpoint.Add([&](float p) { reached = p; });
    gameplay->CollectedDiamond();

    SceneObject* other = scene->CreateObject("Obstacle");
    c->OnTriggerEnter(other->AddComponent<SphereCollider>());
    EXPECT_EQ(gameplay->checkpointReached, 0);   // only the runner counts

    SceneObject* runner = scene->CreateObject("Runner");
    runner->SetTag("Player");
    c->OnTriggerEnter(runner->AddComponent<SphereCollider>());
    EXPECT_EQ(gameplay->checkpointReached, 2);
    EXPECT_FLOAT_EQ(gameplay->GetCheckpointPercentage(), 0.5f);
    // The diamond taken before the marker is part of the counts remembered for a return to it.
    EXPECT_EQ(gameplay->checkpointDiamonds, 1);
    EXPECT_FLOAT_EQ(reached, 0.5f);
}

TEST_F(CheckpointTest, BlitzModesHaveNoCheckpoints) {
    Start();
    Select(0, Mode::blitz);
    // No run is started here: the marker's first update, made inside the helper, is enough to
    // switch its object off.
    Checkpoint* c = PlaceCheckpoint(15.0f);
    EXPECT_FALSE(c->Owner()->ActiveSelf());
}

} // namespace
} // namespace kvx

namespace kvx {
namespace {

// The harness and the scene files reach every field of the run by name.
TEST(RunRegistration, EveryFieldOfTheRunAndItsBoundMethodsAreRegisteredByName) {
    // The test has no fixture, so it must register the types itself before asking the registry.
    RegisterGameplayTypes();
    struct Type {
        const char* name;
        std::vector<const char*> fields, methods;
    };
    // Names are looked up as text at run time, so renaming a field breaks its users without a
    // compile error. This table turns that into a failing test; extend it together with the
    // registration.
    const Type types[] = {
        {"GameplayManager",
         {"currentState", "gameplayDeltaTime", "fixedGameplayDeltaTime", "hasUsedShield", "hasUsedCheckpoint", "died",
          "checkpointReached", "checkpointPercentage", "checkpointDiamonds", "checkpointCrowns", "percentageCompleted",
          "diamondsCollected", "crownsCollected", "playTime", "blitzPlayTime", "blitzPercentageCompleted",
          "blitzCompletedScore", "blitzTotalDiamonds", "blitzTotalCrowns", "shieldsActive", "shieldsSpent"},
         {"PlaySelectedLevel", "ShowCheckpointPopup", "ActivateShield", "SetState"}},
        {"Checkpoint", {"animator", "checkpointIndex", "percentage"}, {}},
        {"CheckCheckpointState", {}, {"CheckState"}},
        {"BeatManager", {"player", "totalBeats", "beat", "checkpointsTotalBeats", "checkpointBeat"}, {}},
        {"BeatDebugger", {"beat", "step", "player"}, {}},
    };
    for (const Type& type : types) {
        SCOPED_TRACE(type.name);
        const TypeInfo* info = TypeRegistry::Get().Find(type.name);
        ASSERT_NE(info, nullptr);
        for (const char* f : type.fields) EXPECT_NE(info->FindField(f), nullptr) << f;
        for (const char* m : type.methods) EXPECT_NE(info->FindMethod(m), nullptr) << m;
    }
    ASSERT_NE(TypeRegistry::Get().FindEnum("GameplayManager.GameplayState"), nullptr);
    EXPECT_EQ(TypeRegistry::Get().FindEnum("GameplayManager.GameplayState")->size(), 8u);
}

TEST_F(GameplayManagerTest, TheStateIsSetByItsNumberThroughTheBoundMethod) {
    Start();
    Select(0);
    gameplay->SetState(State::restart);
    // Callers that go through the registry pass the state as its plain integer. The entry actions
    // must run as in a direct call, which the playing music shows.
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(gameplay, "SetState", static_cast<int>(State::playing)));
    EXPECT_EQ(gameplay->GetGameplayState(), State::playing);
    EXPECT_TRUE(Music()->IsPlaying());
}

} // namespace
} // namespace kvx

namespace kvx {
namespace {

class GameStartTest : public test::RunTest {};

TEST_F(GameStartTest, AReturningPlayerStartsAtTheMainMenuAndTheIntroBenchmarkStandsDown) {
    // The callback places the benchmark checker in the scene while Start is still running, so it
    // meets the same start as the rest of the game.
    Start(/*withScreens=*/true, [&] {
        SceneObject* o = scene->CreateObject("Gameplay")->CreateChild("PlayerRoot")->CreateChild("FollowRoot");
        o->CreateChild("Player")->CreateChild("CameraOffset")->AddComponent<IntroQualityChecker>();
    });
    EXPECT_EQ(shownAtStart, std::vector<std::string>{"MENU_MAINMENU"});
    EXPECT_FALSE(game->IsWatchingIntro());
    // A player who has seen the intro gets no benchmark: the checker removes itself.
    EXPECT_EQ(world.Find("Gameplay/PlayerRoot/FollowRoot/Player/CameraOffset")->GetComponent<IntroQualityChecker>(),
              nullptr);
    EXPECT_NE(gameplay->GetGameplayState(), State::intro);
}

} // namespace
} // namespace kvx

namespace kvx {
namespace {

class PracticeTest : public test::RunTest {
protected:
    void SetUp() override {
        Start(/*withScreens=*/true);
        Select(0);   // 20 beats at 120 BPM
        // Selecting a level may leave entries in the recorders. Emptying them here makes the later
        // checks for emptiness speak about practice alone.
        analytics.sent.clear();
        games.steps.clear();
        ShownScreens().clear();
    }
};

TEST_F(PracticeTest, a_practice_run_waits_at_its_start_goes_back_there_after_a_death_and_records_nothing) {
    gameplay->StartPractice(8);
    EXPECT_TRUE(gameplay->practice);
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    // Beat 8 of 20 is 0.4 of the level, and at 1.5 units a beat the runner stands at z = 12.
    EXPECT_NEAR(gameplay->GetCheckpointPercentage(), 0.4f, 1e-6f);
    EXPECT_NEAR(followRoot->Position().z, 8 * 1.5f, 1e-4f);   // the runner stands at the chosen beat

    gameplay->PlaySelectedLevel();
    EXPECT_EQ(gameplay->GetGameplayState(), State::playing);
    gameplay->PercentageIncreased(0.55f);
    // Spending a shield is one of the things a normal run keeps count of; here it must leave no
    // trace in the recorders checked at the end.
    gameplay->SpendShield();
    gameplay->SetState(State::died);
    // The place of the last death is the one thing practice does keep, although the level's
    // results stay untouched.
    EXPECT_NEAR(game->GetLastDeath("LEVEL1"), 0.55f, 1e-6f);
    // In practice this call opens no popup but returns the runner to the chosen beat, so the same
    // animation serves both kinds of run.
    gameplay->ShowCheckpointPopup();   // the death animation's end
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    EXPECT_NEAR(followRoot->Position().z, 8 * 1.5f, 1e-4f);
    Frames(30);
    EXPECT_EQ(ui->GetActivePopup().popup.Get(), nullptr);   // no checkpoint popup in practice

    gameplay->PlaySelectedLevel();
    gameplay->PercentageIncreased(1.0f);
    gameplay->SetState(State::gameOver);   // through the end portal
    EXPECT_FALSE(gameplay->practice);
    const GameManager::Level& level = game->levels[0];
    EXPECT_EQ(level.totalRetries, 0);
    EXPECT_EQ(level.checkpointsUsed, 0);
    EXPECT_FLOAT_EQ(level.percentageCompleted, 0.0f);
    EXPECT_FALSE(level.rewardRecieved);
    EXPECT_TRUE(analytics.sent.empty());
    EXPECT_TRUE(games.steps.empty());
    // The way back to the main menu takes some frames. The check then only asks that the menu is
    // among the screens shown, in whatever place.
    Frames(60);
    EXPECT_NE(std::find(ShownScreens().begin(), ShownScreens().end(), "MENU_MAINMENU"), ShownScreens().end());
}

TEST_F(PracticeTest, a_restart_in_practice_goes_back_to_the_chosen_start_and_the_map_ends_practice) {
    gameplay->StartPractice(12);
    gameplay->PlaySelectedLevel();
    // Moves the runner away from the start at z = 18, so that a restart which left it alone would
    // fail the check.
    followRoot->SetLocalPosition(glm::vec3(0.0f, 0.0f, 25.0f));
    gameplay->SetState(State::restart);   // the in-run menu's restart and the quick retry
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    EXPECT_NEAR(followRoot->Position().z, 12 * 1.5f, 1e-4f);
    EXPECT_TRUE(gameplay->practice);
    gameplay->EndPractice();
    gameplay->SetState(State::restart);
    // Once practice has ended, the same restart leads to the beginning of the level and no longer
    // to beat 12.
    EXPECT_NEAR(followRoot->Position().z, 0.0f, 1e-4f);
}

} // namespace
} // namespace kvx
