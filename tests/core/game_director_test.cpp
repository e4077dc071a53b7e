// The director's operations after loading: modes, level selection, the
// records of finished runs, settings, language, rating, links and the
// background scene behind the menus. Each test starts the real Startup
// scene on a device with real stores.
#include "core/game_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/platform/rating_prompt.h"
#include "engine/platform/url_opener.h"
#include "gameplay/gameplay_manager.h"
#include "persistence/store_fixture.h"
#include "support/fresh_managers.h"

namespace kvx {
namespace {

using test::Device;
using Mode = GameManager::GameModeType;
using Quality = GameManager::QualitySetting;
using Fps = GameManager::FrameRateTarget;

// Remembers every address the game asks to open, in order.
class RecordingUrlOpener final : public IUrlOpener {
public:
    // Copies the address into a string, since the view may not outlive the call. It reports
    // success each time, so the game sees every link as opened.
    bool OpenUrl(std::string_view url) override {
        opened.emplace_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

// A rating prompt that records what the game sets and asks.
class RecordingRatingPrompt final : public IRatingPrompt {
public:
    // Counts the updates as well as keeping the last texts, so a test can tell a refresh from
    // texts that were merely set earlier.
    void SetTexts(const RatingPromptTexts& t) override {
        texts = t;
        ++textUpdates;
    }
    const RatingPromptTexts& Texts() const override { return texts; }
    bool ShouldShow(bool) const override { return true; }
    // Keeps the force flag of each request in order; its true answer means the prompt was
    // accepted.
    bool RequestShow(bool force) override {
        requests.push_back(force);
        return true;
    }
    void Answer(RatingChoice) override {}
    bool IsShowing() const override { return false; }
    bool HasRatedVersion() const override { return rated; }

    RatingPromptTexts texts;
    int textUpdates = 0;
    std::vector<bool> requests;
    bool rated = false;
};

// Starts the Startup scene against a recording URL opener and rating prompt and the device stores.
// The members are built in the order they are declared: the device, then the recorders, then the
// services that point at them, then the world and the managers. The constructor body runs last and
// loads the scene, so everything the game reaches for is in place by then. Keep that order when
// adding members.
class GameDirectorTest : public ::testing::Test, public test::StoreTest {
protected:
    GameDirectorTest() {
        for (const char* name : {"Background_Neon", "Background_Desert", "Background_Tide",
                                 "Background_ComingSoon", "Level_Intro", "Level_1"}) {
            world.RegisterSceneBuilder(name, [this, n = std::string(name)](Scene& s) {
                ++builds[n];
                s.CreateObject("Root");
                return true;
            });
        }
        // The builders are registered first, so any scene the game asks for from here on can be
        // built. Instance is read only after the load, which is what creates the manager.
        world.LoadScene("Startup");
        game = GameManager::Instance;
    }

    // Runs frames of dt seconds each (game and real time alike).
    void Frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) world.Step(dt, dt);
    }
    // A returning player: the first frame's Startup shows the menus, no intro.
    void StartAtMenus() {
        Stats().SetHasSeenIntro(true);
        Frames(1);
    }
    PlayerStats& Stats() { return *game->playerStats; }
    // Skips scenes that are in the world's list but not loaded. It returns a count and not a yes
    // or no, so a background loaded twice shows up as 2.
    int LoadedScenesNamed(const std::string& name) const {
        int n = 0;
        for (size_t i = 0; i < world.SceneCount(); ++i)
            if (world.GetSceneAt(i)->IsLoaded() && world.GetSceneAt(i)->Name() == name) ++n;
        return n;
    }
    // An empty string stands for no active scene, so a comparison with a scene name fails cleanly
    // and does not dereference null.
    std::string ActiveSceneName() const { return world.ActiveScene() ? world.ActiveScene()->Name() : std::string(); }
    std::string LoadedBackgroundName() const {
        return game->loadedBackground ? game->loadedBackground->Name() : std::string();
    }

    Device& device = AddDevice("a");
    RecordingUrlOpener opener;
    RecordingRatingPrompt prompt;
    // The initialiser is run for its side effect: it hooks the recorders into the services while
    // the members are being built. It must stay below opener and prompt, whose addresses it takes,
    // and above world.
    bool servicesSet = [this] {
        Services().urlOpener = &opener;
        Services().ratingPrompt = &prompt;
        return true;
    }();
    // Declared before managers, so it is destroyed after them.
    World world;
    test::FreshManagers managers;
    std::map<std::string, int> builds;   // scene name -> times built
    GameManager* game = nullptr;
};

// Modes ----------------------------------------------------------------------------

TEST_F(GameDirectorTest, EveryModeCanBeChosenAndIsAnnouncedAndStored) {
    // Collects each announcement, so the comparison at the end checks the order and also that no
    // mode was announced twice.
    std::vector<Mode> announced;
    game->GameModeChanged.Add([&](Mode m) { announced.push_back(m); });
    const Mode all[] = {Mode::classic, Mode::classicPlus, Mode::blitz, Mode::blitzPlus, Mode::endless, Mode::nightmare};
    for (Mode m : all) {
        SCOPED_TRACE(static_cast<int>(m));
        game->SetGameMode(m);
        EXPECT_EQ(game->GetCurrentGameModeType(), m);
        // The default of -1 tells a key that was never written from a mode stored as 0.
        EXPECT_EQ(device.settings.GetInt(PlayerStats::kGameModeKey, -1), static_cast<int>(m));
        ASSERT_NE(game->GetCurrentGameModeStats(), nullptr);
        EXPECT_EQ(game->GetCurrentGameModeStats()->type, m);
        for (const auto& level : game->GetLevels(m)) EXPECT_FALSE(level.notYetAvailable) << level.levelId;
    }
    EXPECT_EQ(announced, std::vector<Mode>(std::begin(all), std::end(all)));
}

// Level selection ------------------------------------------------------------------

TEST_F(GameDirectorTest, SelectingALevelRemembersItsIndexInTheModesArrayAndShowsItsBackground) {
    // Selecting through the classic array gives index 2, which is also stored as the last level
    // played. The background is loaded over several frames, hence the wait before its name is
    // checked.
    StartAtMenus();
    game->SelectLevel(&game->levels[2], true, Mode::classic);
    EXPECT_EQ(game->GetSelectedLevel(), &game->levels[2]);
    EXPECT_EQ(game->GetSelectedLevelIndex(Mode::classic), 2);
    EXPECT_EQ(game->GetLastLevelPlayed(), 2);
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kLastLevelPlayedKey, -1), 2);
    Frames(4);
    EXPECT_EQ(LoadedBackgroundName(), "Background_Tide");

    // A level from another mode's array is not in this one: index 0.
    game->SelectLevel(&game->plusLevels[1], false, Mode::classic);
    // The selection itself still points at the plus level; only the index lookup, which searches
    // the classic array, falls back to 0.
    EXPECT_EQ(game->GetSelectedLevel(), &game->plusLevels[1]);
    EXPECT_EQ(game->GetSelectedLevelIndex(Mode::classic), 0);
    EXPECT_EQ(game->GetLastLevelPlayed(), 0);
}

TEST_F(GameDirectorTest, TheMapsEntryAfterTheLastLevelIsRememberedAsTheArraysLength) {
    StartAtMenus();
    game->SelectBackground(&game->levels[2], false);
    EXPECT_EQ(game->GetLastLevelPlayed(), 2);
    // Null stands for the map's entry after the last level. It is remembered as the array's size,
    // one past the last valid index, so whoever reads the value back must not index the array with
    // it unchecked.
    game->SelectBackground(nullptr, true);
    EXPECT_EQ(game->GetLastLevelPlayed(), static_cast<int>(game->levels.size()));
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kLastLevelPlayedKey), static_cast<int>(game->levels.size()));
    Frames(4);
    EXPECT_EQ(LoadedBackgroundName(), "Background_ComingSoon");
    EXPECT_EQ(game->GetSelectedLevel(), nullptr);   // scrolling the map selects nothing
}

TEST_F(GameDirectorTest, TheFirstLevelCountsAsCompletedFromFullProgressOn) {
    struct Case {
        float progress;
        bool completed;
    };
    // The limit is at least 1, not exactly 1: 0.99 is not enough, while 1.2 still counts as
    // completed.
    for (const Case& c : {Case{0.0f, false}, Case{0.99f, false}, Case{1.0f, true}, Case{1.2f, true}}) {
        SCOPED_TRACE(c.progress);
        game->levels[0].percentageCompleted = c.progress;
        EXPECT_EQ(game->IsFirstLevelCompleted(), c.completed);
    }
}

// Classic runs -----------------------------------------------------------------------

TEST_F(GameDirectorTest, AClassicRunWithoutASelectedLevelRecordsNothing) {
    int raised = 0;
    game->LevelStatsUpdated.Add([&] { ++raised; });
    // A complete run with every collectable and no helper, so that the missing selection is the
    // one reason why nothing is recorded or rewarded.
    game->ClassicGameOver(1.0f, game->diamondsPerLevel, game->crownsPerLevel, 30.0f, false);
    EXPECT_EQ(raised, 0);
    EXPECT_FALSE(game->GetShouldPlayerBeRewarded());
    EXPECT_FALSE(game->GetAchievedPerfectRun());
    for (const auto& level : game->levels) {
        EXPECT_EQ(level.totalRetries, 0) << level.levelId;
        // Asks whether the key exists, since a stored 0 would read the same as a missing one.
        EXPECT_FALSE(device.settings.HasKey(level.levelId + "_totalRetries")) << level.levelId;
    }
}

// Three runs on LEVEL2: one that ends at 0.6, the first completion and a repeat. Only the second
// raises the reward, yet all three add to totalRetries and raise LevelStatsUpdated, which gives
// the two threes at the end.
TEST_F(GameDirectorTest, TheFirstCompletionIsRewardedOnceAndALaterOneIsNot) {
    GameManager::Level& level = game->levels[1];
    game->SelectLevel(&level, false, Mode::classic);
    int raised = 0;
    game->LevelStatsUpdated.Add([&] { ++raised; });

    game->ClassicGameOver(0.6f, 3, 0, 10.0f, false);   // not completed: no reward yet
    EXPECT_FALSE(level.rewardRecieved);
    EXPECT_FALSE(game->GetShouldPlayerBeRewarded());

    // A helper was used here, which does not stand in the way of the reward; it matters only for
    // the perfect run.
    game->ClassicGameOver(1.0f, 5, 1, 10.0f, true);
    EXPECT_TRUE(level.rewardRecieved);
    EXPECT_EQ(device.settings.GetInt("LEVEL2_rewardRecieved"), 1);
    EXPECT_TRUE(device.cloud.GetBool("LEVEL2_rewardRecieved"));
    EXPECT_TRUE(game->GetShouldPlayerBeRewarded());
    // The getter clears the flag as it returns it, so a caller that needs the answer twice has to
    // keep it.
    EXPECT_FALSE(game->GetShouldPlayerBeRewarded());   // read once

    game->ClassicGameOver(1.0f, 5, 1, 10.0f, true);
    EXPECT_TRUE(level.rewardRecieved);
    EXPECT_FALSE(game->GetShouldPlayerBeRewarded());
    EXPECT_EQ(level.totalRetries, 3);
    EXPECT_EQ(raised, 3);
}

// The first row meets every condition and each later row breaks exactly one of them, so a failing
// row names the condition that is not checked.
TEST_F(GameDirectorTest, APerfectRunNeedsCompletionEveryCollectableAndNoHelper) {
    const int d = game->diamondsPerLevel;
    const int c = game->crownsPerLevel;
    struct Case {
        const char* what;
        float progress;
        int diamonds, crowns;
        bool helpers;
        bool perfect;
    };
    const Case cases[] = {
        {"all, no helper", 1.0f, d, c, false, true},
        {"all but a shield was used", 1.0f, d, c, true, false},
        {"a diamond short", 1.0f, d - 1, c, false, false},
        {"a crown short", 1.0f, d, c - 1, false, false},
        {"all but the end not reached", 0.98f, d, c, false, false},
    };
    // A fresh level for every case: a perfect run is recorded once per level.
    std::vector<GameManager::Level*> fresh;
    // Borrows plus levels when the classic array alone is too short for the table. The size check
    // that follows stops the test before the index could run past the end.
    for (auto* array : {&game->levels, &game->plusLevels})
        for (GameManager::Level& l : *array) fresh.push_back(&l);
    ASSERT_GE(fresh.size(), std::size(cases));
    size_t index = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GameManager::Level& level = *fresh[index++];
        // Also called with the classic mode for plus levels. The run is recorded on the selected
        // level itself, so the index falling back to 0 does no harm here.
        game->SelectLevel(&level, false, Mode::classic);
        game->ClassicGameOver(k.progress, k.diamonds, k.crowns, 20.0f, k.helpers);
        EXPECT_EQ(level.perfectRunCompleted, k.perfect);
        EXPECT_EQ(device.cloud.GetBool(level.levelId + "_perfectRunCompleted"), k.perfect);
        EXPECT_EQ(game->GetAchievedPerfectRun(), k.perfect);
        EXPECT_FALSE(game->GetAchievedPerfectRun());   // read once
        // Each level starts without progress, so the run's own value is what remains, 0.98 in the
        // last row.
        EXPECT_FLOAT_EQ(level.percentageCompleted, k.progress);
    }
}

// The same run as a perfect one except for the helper: completion, diamonds, crowns and the reward
// are all kept, and only the perfect run is withheld.
TEST_F(GameDirectorTest, AFullRunWithAUsedShieldRecordsCompletionAndCollectablesButNoPerfectRun) {
    GameManager::Level& level = game->levels[2];
    game->SelectLevel(&level, false, Mode::classic);
    game->ClassicGameOver(1.0f, game->diamondsPerLevel, game->crownsPerLevel, 42.0f, true);
    EXPECT_FLOAT_EQ(level.percentageCompleted, 1.0f);
    EXPECT_EQ(level.diamondsCollected, game->diamondsPerLevel);
    EXPECT_EQ(level.crownsCollected, game->crownsPerLevel);
    EXPECT_EQ(device.cloud.GetDouble("LEVEL3_diamondsCollected"), game->diamondsPerLevel);
    EXPECT_EQ(device.settings.GetInt("LEVEL3_crownsCollected"), game->crownsPerLevel);
    EXPECT_FALSE(level.perfectRunCompleted);
    EXPECT_FALSE(game->GetAchievedPerfectRun());
    EXPECT_TRUE(game->GetShouldPlayerBeRewarded());
}

TEST_F(GameDirectorTest, CollectablesOfARunCountOnlyOnACompletedLevel) {
    // Never completed, and this run does not complete it either.
    GameManager::Level& open = game->levels[0];
    open.diamondsCollected = 2;
    // Writes the prepared values to the stores, so that memory and stores agree before the run.
    game->SaveLevelData(open);
    game->SelectLevel(&open, false, Mode::classic);
    // Nine diamonds would beat the stored two, but the level stands at 0.7 and is not completed,
    // so they are dropped. The progress itself is still recorded.
    game->ClassicGameOver(0.7f, 9, 2, 15.0f, false);
    EXPECT_EQ(open.diamondsCollected, 2);
    EXPECT_EQ(open.crownsCollected, 0);
    EXPECT_EQ(device.settings.GetInt("LEVEL1_diamondsCollected"), 2);
    EXPECT_EQ(device.settings.GetInt("LEVEL1_crownsCollected"), 0);
    EXPECT_FLOAT_EQ(open.percentageCompleted, 0.7f);

    // Completed before: a partial run that beats the best counts, a worse one does not.
    GameManager::Level& done = game->levels[1];
    done.percentageCompleted = 1.0f;
    done.diamondsCollected = 4;
    done.crownsCollected = 1;
    game->SaveLevelData(done);
    game->SelectLevel(&done, false, Mode::classic);
    // Completed earlier, so even a run of 0.5 may improve the counts. Each is compared on its own:
    // six diamonds beat four, while no crowns leave the one crown in place.
    game->ClassicGameOver(0.5f, 6, 0, 15.0f, false);
    EXPECT_EQ(done.diamondsCollected, 6);
    EXPECT_EQ(done.crownsCollected, 1);
    EXPECT_FLOAT_EQ(done.percentageCompleted, 1.0f);   // progress never falls
    EXPECT_EQ(device.cloud.GetDouble("LEVEL2_diamondsCollected"), 6);
    // A full run with three diamonds does not lower the best of six either.
    game->ClassicGameOver(1.0f, 3, 0, 15.0f, false);
    EXPECT_EQ(done.diamondsCollected, 6);
}

// Halves go to the even neighbour: 1.5 and 2.5 both add 2, while 3.5 and 4.5 both add 4. Each run
// is rounded before it is added, not the total: the play times add up to 80.6, which would round
// to 81, but the ten rounded runs give 80.
TEST_F(GameDirectorTest, PlayTimeIsAddedInWholeSecondsWithHalvesToEven) {
    struct Case {
        float playTime;
        int added;
    };
    const Case cases[] = {{0.0f, 0}, {0.4f, 0}, {0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {2.51f, 3},
                          {3.49f, 3}, {3.5f, 4}, {4.5f, 4}, {61.7f, 62}};
    GameManager::Level& level = game->levels[2];
    game->SelectLevel(&level, false, Mode::classic);
    // The mode is blitz for both calls in the loop. ClassicGameOver still adds its time to the
    // selected level, and BlitzGameOver adds its time to the mode's record.
    game->SetGameMode(Mode::blitz);
    GameManager::GameModeStats& blitz = *game->GetGameModeStats(Mode::blitz);
    int levelTotal = 0;
    int modeTotal = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playTime);
        game->ClassicGameOver(0.1f, 0, 0, c.playTime, false);
        levelTotal += c.added;
        EXPECT_EQ(level.timeSpentInSeconds, levelTotal);
        game->BlitzGameOver(0, 0, 0, c.playTime);
        modeTotal += c.added;
        EXPECT_EQ(blitz.timeSpentInSeconds, modeTotal);
    }
    EXPECT_EQ(device.settings.GetInt("LEVEL3_timeSpentInSeconds"), levelTotal);
    EXPECT_EQ(device.cloud.GetDouble(blitz.gameModeId + "_timeSpentInSeconds"), modeTotal);
    // One retry for each classic run; the blitz runs in between do not count for the level.
    EXPECT_EQ(level.totalRetries, static_cast<int>(std::size(cases)));
}

// Blitz runs -------------------------------------------------------------------------

TEST_F(GameDirectorTest, ABlitzRunRecordsANewHighscoreOnlyWhenItBeatsTheStoredOne) {
    game->SetGameMode(Mode::blitz);
    GameManager::GameModeStats& stats = *game->GetCurrentGameModeStats();
    const std::string key = stats.gameModeId + "_highscore";
    struct Case {
        int score;
        int stored;
        bool newHighscore;
    };
    for (const Case& c : {Case{1200, 1200, true}, Case{800, 1200, false}, Case{1200, 1200, false},
                          Case{1201, 1201, true}}) {
        SCOPED_TRACE(c.score);
        game->BlitzGameOver(c.score, 0, 0, 5.0f);
        EXPECT_EQ(stats.highscore, c.stored);
        EXPECT_EQ(device.cloud.GetDouble(key), c.stored);
        EXPECT_EQ(game->GetGotNewHighscore(), c.newHighscore);
        EXPECT_FALSE(game->GetGotNewHighscore());   // read once
    }
    // Every run counts as a retry, including the two that set no record.
    EXPECT_EQ(stats.totalRetries, 4);
    EXPECT_EQ(device.settings.GetInt(stats.gameModeId + "_totalRetries"), 4);
    // Another mode's record is untouched.
    EXPECT_EQ(game->GetGameModeStats(Mode::blitzPlus)->highscore, 0);
}

// The best diamonds and the best crowns may come from different runs: 7 and 1, then 4 and 2, leave
// 7 and 2.
TEST_F(GameDirectorTest, ABlitzRunKeepsTheBestCollectableCounts) {
    game->SetGameMode(Mode::blitzPlus);
    GameManager::GameModeStats& stats = *game->GetCurrentGameModeStats();
    game->BlitzGameOver(10, 7, 1, 1.0f);
    game->BlitzGameOver(10, 4, 2, 1.0f);
    EXPECT_EQ(stats.diamondsCollected, 7);
    EXPECT_EQ(stats.crownsCollected, 2);
    EXPECT_EQ(device.cloud.GetDouble(stats.gameModeId + "_diamondsCollected"), 7);
    EXPECT_EQ(device.settings.GetInt(stats.gameModeId + "_crownsCollected"), 2);
}

TEST_F(GameDirectorTest, ABlitzPerfectRunNeedsEveryCollectableOfEveryLevelOfThePass) {
    game->SetGameMode(Mode::blitz);
    GameManager::GameModeStats& stats = *game->GetCurrentGameModeStats();
    // With a single level in the pass, the row "one level's worth" would be the same as a perfect
    // run and the table would contradict itself.
    ASSERT_GT(stats.levels, 1);
    const int allDiamonds = game->diamondsPerLevel * stats.levels;
    const int allCrowns = game->crownsPerLevel * stats.levels;
    struct Case {
        const char* what;
        int diamonds, crowns;
        float progress;
        bool perfect;
    };
    // The run's blitz progress counts the levels of the pass it completed.
    GameplayManager* run = GameplayManager::Instance;
    // BlitzGameOver takes no progress argument, so the test sets it on the running GameplayManager
    // before each call. It counts in levels: a full pass equals stats.levels, and half a level
    // less is not finished.
    ASSERT_NE(run, nullptr);
    const float allLevels = static_cast<float>(stats.levels);
    // The perfect row has to stay last. All rows share one record, and once perfectRunCompleted is
    // set it would stay true for any row after it.
    const Case cases[] = {
        {"a crown short", allDiamonds, allCrowns - 1, allLevels, false},
        {"a diamond short", allDiamonds - 1, allCrowns, allLevels, false},
        {"one level's worth", game->diamondsPerLevel, game->crownsPerLevel, allLevels, false},
        {"everything but the last level not finished", allDiamonds, allCrowns, allLevels - 0.5f, false},
        {"everything", allDiamonds, allCrowns, allLevels, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run->blitzPercentageCompleted = c.progress;
        game->BlitzGameOver(100, c.diamonds, c.crowns, 60.0f);
        EXPECT_EQ(stats.perfectRunCompleted, c.perfect);
        EXPECT_EQ(device.cloud.GetBool(stats.gameModeId + "_perfectRunCompleted"), c.perfect);
        EXPECT_EQ(game->GetAchievedPerfectRun(), c.perfect);
    }
    // Once recorded, another perfect pass is not announced again.
    game->BlitzGameOver(100, allDiamonds, allCrowns, 60.0f);
    EXPECT_TRUE(stats.perfectRunCompleted);
    // The flag of the perfect run was already read and cleared in the loop's last round, so a true
    // here could only come from the repeated run.
    EXPECT_FALSE(game->GetAchievedPerfectRun());
}

// Backgrounds ------------------------------------------------------------------------

TEST_F(GameDirectorTest, TheSameLevelsBackgroundIsLoadedOnceAndAnotherReplacesIt) {
    StartAtMenus();
    // This check has to come before the first builds[...] below: reading a missing name through
    // the map's operator adds it with a count of 0, and empty() would then be false.
    EXPECT_TRUE(builds.empty());
    game->CheckBackground(&game->levels[0], false);
    Frames(4);
    EXPECT_EQ(builds["Background_Neon"], 1);
    EXPECT_EQ(LoadedBackgroundName(), "Background_Neon");
    EXPECT_EQ(ActiveSceneName(), "Background_Neon");

    // A second request for the background already shown changes nothing: the build count stays at
    // 1 and no second copy is loaded.
    game->CheckBackground(&game->levels[0], false);
    Frames(4);
    EXPECT_EQ(builds["Background_Neon"], 1);
    EXPECT_EQ(LoadedScenesNamed("Background_Neon"), 1);

    game->CheckBackground(&game->levels[1], false);
    Frames(4);
    EXPECT_EQ(builds["Background_Desert"], 1);
    // The old background has to be unloaded as well as replaced as the active scene, or the two
    // would be drawn over each other.
    EXPECT_EQ(LoadedScenesNamed("Background_Neon"), 0);
    EXPECT_EQ(LoadedScenesNamed("Background_Desert"), 1);
    EXPECT_EQ(ActiveSceneName(), "Background_Desert");
    EXPECT_EQ(LoadedBackgroundName(), "Background_Desert");
}

TEST_F(GameDirectorTest, FollowingTheMapReloadsTheComingSoonBackgroundEveryTime) {
    StartAtMenus();
    // Even over the level's own background.
    game->CheckBackground(&game->levels[0], false);
    Frames(4);
    ASSERT_EQ(LoadedBackgroundName(), "Background_Neon");
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // With the second argument true the level passed in is ignored. The build count rises with
        // each request while the number of loaded copies stays at 1, so the previous copy is
        // unloaded each time.
        game->CheckBackground(&game->levels[0], true);
        Frames(4);
        EXPECT_EQ(builds["Background_ComingSoon"], i);
        EXPECT_EQ(LoadedScenesNamed("Background_ComingSoon"), 1);
        EXPECT_EQ(LoadedBackgroundName(), "Background_ComingSoon");
        EXPECT_EQ(LoadedScenesNamed("Background_Neon"), 0);
    }
    // Neon's count is still that of the first request, although its level was passed in three more
    // times.
    EXPECT_EQ(builds["Background_Neon"], 1);
}

TEST_F(GameDirectorTest, ALevelWithoutArtOrNoLevelShowsTheComingSoonBackground) {
    StartAtMenus();
    GameManager::Level& bare = game->levels[2];
    // The level keeps its place in the array, and only the missing art decides: Background_Tide
    // must not even be built.
    bare.hasBackground = false;
    game->CheckBackground(&bare, false);
    Frames(4);
    EXPECT_EQ(builds["Background_Tide"], 0);
    EXPECT_EQ(LoadedBackgroundName(), "Background_ComingSoon");

    game->CheckBackground(&game->levels[0], false);
    Frames(4);
    EXPECT_EQ(LoadedBackgroundName(), "Background_Neon");
    // A null level is treated like one without art. Neon was shown in between, so the coming-soon
    // scene is built a second time, which gives the 2 below.
    game->CheckBackground(nullptr, false);
    Frames(4);
    EXPECT_EQ(LoadedBackgroundName(), "Background_ComingSoon");
    EXPECT_EQ(LoadedScenesNamed("Background_Neon"), 0);
    EXPECT_EQ(builds["Background_ComingSoon"], 2);
}

// The first load is still under way when the second request arrives, so there is no loaded
// background yet that could be unloaded. The first scene must still be gone at the end, whichever
// load finishes when.
TEST_F(GameDirectorTest, TwoRequestsInOneFrameLeaveOnlyTheLaterBackground) {
    StartAtMenus();
    game->CheckBackground(&game->levels[0], false);
    game->CheckBackground(&game->levels[1], false);   // nothing has loaded yet
    Frames(5);
    EXPECT_EQ(LoadedScenesNamed("Background_Neon"), 0);
    EXPECT_EQ(LoadedScenesNamed("Background_Desert"), 1);
    EXPECT_EQ(LoadedBackgroundName(), "Background_Desert");
    EXPECT_EQ(ActiveSceneName(), "Background_Desert");
}

TEST_F(GameDirectorTest, OnlyBackgroundScenesBecomeTheActiveBackground) {
    StartAtMenus();
    game->CheckBackground(&game->levels[0], false);
    Frames(4);
    // Loaded by the test directly and on top of the others, so the game only notices that a scene
    // has arrived. It must neither take it for a background nor unload the one it has.
    world.LoadSceneAsync("Level_1", LoadSceneMode::Additive);
    Frames(4);
    ASSERT_EQ(LoadedScenesNamed("Level_1"), 1);
    EXPECT_EQ(LoadedBackgroundName(), "Background_Neon");
    EXPECT_EQ(ActiveSceneName(), "Background_Neon");
    EXPECT_EQ(LoadedScenesNamed("Background_Neon"), 1);
}

// Start-up and the intro ---------------------------------------------------------------

TEST_F(GameDirectorTest, TheVeryFirstStartPlaysTheIntroOverTheFirstLevelsBackground) {
    // StartAtMenus is left out on purpose: without the stored flag, the first frames lead into the
    // intro.
    Frames(4);
    EXPECT_TRUE(game->IsWatchingIntro());
    EXPECT_EQ(builds["Level_Intro"], 1);
    EXPECT_EQ(LoadedBackgroundName(), "Background_Neon");
    // Ends the intro state at once and stores the flag, which is what sends the next start to the
    // menus.
    game->SetHasSeenIntro();
    EXPECT_FALSE(game->IsWatchingIntro());
    EXPECT_TRUE(Stats().GetHasSeenIntro());
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kHasSeenIntroKey), 1);
}

TEST_F(GameDirectorTest, AReturningPlayerGetsNoIntro) {
    StartAtMenus();
    Frames(4);
    EXPECT_FALSE(game->IsWatchingIntro());
    // After five frames in all, neither the intro nor a background has been built.
    EXPECT_TRUE(builds.empty());
}

// Settings -----------------------------------------------------------------------------

TEST_F(GameDirectorTest, ToggleQualityGoesFromHighToLowToMediumAndBack) {
    std::vector<Quality> announced;
    game->QualityChanged.Add([&](Quality q) { announced.push_back(q); });
    ASSERT_EQ(game->GetCurrentQualitySetting(), Quality::high);
    struct Step {
        Quality next;
        const char* shaders;
    };
    // The fourth step repeats the first to show that the cycle wraps round. Medium and high warm
    // the same shader set, so warmedShaders changes only on the way into and out of low.
    const Step steps[] = {{Quality::low, "lowShaders"}, {Quality::medium, "highShaders"}, {Quality::high, "highShaders"},
                          {Quality::low, "lowShaders"}};
    for (const Step& s : steps) {
        EXPECT_EQ(game->ToggleQuality(), s.next);
        EXPECT_EQ(game->GetCurrentQualitySetting(), s.next);
        EXPECT_EQ(device.settings.GetInt(PlayerStats::kQualitySettingKey, -1), static_cast<int>(s.next));
        EXPECT_EQ(game->warmedShaders, s.shaders);
    }
    EXPECT_EQ(announced, (std::vector<Quality>{Quality::low, Quality::medium, Quality::high, Quality::low}));
}

TEST_F(GameDirectorTest, SettingTheQualityLogsItsNameStoresAndAnnouncesIt) {
    std::vector<Quality> announced;
    game->QualityChanged.Add([&](Quality q) { announced.push_back(q); });
    // Created before the calls, as it is to catch what they log.
    Log::Capture log;
    game->SetQualitySetting(Quality::medium);
    game->SetQualitySetting(Quality::low);
    EXPECT_EQ(log.Count("Set Quality: medium"), 1u);
    EXPECT_EQ(log.Count("Set Quality: low"), 1u);
    EXPECT_EQ(game->GetCurrentQualitySetting(), Quality::low);
    EXPECT_EQ(game->warmedShaders, "lowShaders");
    EXPECT_EQ(announced, (std::vector<Quality>{Quality::medium, Quality::low}));
}

TEST_F(GameDirectorTest, ToggleTargetFpsSwitchesBetweenSixtyAndThirty) {
    std::vector<Fps> announced;
    game->FrameRateTargetChanged.Add([&](Fps f) { announced.push_back(f); });
    ASSERT_EQ(world.time.targetFrameRate, 60);
    EXPECT_EQ(game->ToggleTargetFps(), Fps::low);
    EXPECT_EQ(world.time.targetFrameRate, 30);
    // The low target is stored as 0, so the default of -1 is needed to tell it from a key that was
    // never written.
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kFrameRateTargetKey, -1), 0);
    EXPECT_EQ(game->ToggleTargetFps(), Fps::high);
    EXPECT_EQ(world.time.targetFrameRate, 60);
    EXPECT_EQ(game->GetCurrentFrameRateTarget(), Fps::high);
    EXPECT_EQ(announced, (std::vector<Fps>{Fps::low, Fps::high}));
}

TEST_F(GameDirectorTest, TheSoundAndMusicSwitchesFlipStoreAndApply) {
    // The toggles return the new muted state, so true means silent from now on.
    EXPECT_TRUE(game->ToggleSound());
    EXPECT_TRUE(game->GetIsSoundMuted());
    EXPECT_EQ(game->audioManager->GetMasterVolume(), 0.0f);
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kSoundMutedKey), 1);
    EXPECT_FALSE(game->ToggleSound());
    EXPECT_EQ(game->audioManager->GetMasterVolume(), 1.0f);

    EXPECT_TRUE(game->ToggleMusic());
    EXPECT_TRUE(game->GetIsMusicMuted());
    EXPECT_TRUE(game->musicMuted);
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kMusicMutedKey), 1);
    EXPECT_FALSE(game->ToggleMusic());
    EXPECT_FALSE(game->musicMuted);
    // The music switch has been flipped twice by now and must have left the sound switch alone.
    EXPECT_FALSE(game->GetIsSoundMuted());
}

TEST_F(GameDirectorTest, TipsSignInAndSiblingGameStateAreKeptInTheRecord) {
    EXPECT_FALSE(game->GetHasSeenGameModeTip());
    game->SetHasSeenGameModeTip();
    EXPECT_TRUE(game->GetHasSeenGameModeTip());
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kGameModeTipKey), 1);

    EXPECT_FALSE(game->GetShouldAutoSignIn());
    game->SetAutoSignIn(true);
    EXPECT_TRUE(game->GetShouldAutoSignIn());
    game->SetAutoSignIn(false);
    EXPECT_FALSE(game->GetShouldAutoSignIn());
    // Switching it off writes a 0 and does not remove the key, which the default of -1 would
    // reveal.
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kAutoSignInToGPGSKey, -1), 0);

    game->IncreaseOrbitraPrompts();
    game->IncreaseOrbitraPrompts();
    EXPECT_EQ(game->GetOrbitraPrompts(), 2);
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kOrbitraPromptsKey), 2);

    EXPECT_FALSE(game->GetHasDownloadedOrbitra());
    ASSERT_FALSE(game->orbitraUrl.empty());
    // Opening the address is enough to count as downloaded: no frame runs between this call and
    // the checks.
    game->DownloadOrbitra();
    EXPECT_EQ(opener.opened, std::vector<std::string>{game->orbitraUrl});
    EXPECT_TRUE(game->GetHasDownloadedOrbitra());
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kHasDownloadedOrbitraKey), 1);
    // Loading Startup once in the fixture counts as one session.
    EXPECT_EQ(game->GetSessions(), 1);
}

// Language and rating ----------------------------------------------------------------------

TEST_F(GameDirectorTest, SwitchingLanguageRereadsEveryNameThenTellsOnce) {
    int raised = 0;
    std::string firstNameWhenRaised;
    // The name is copied at the moment the event is raised. Were the event raised before the names
    // are read again, it would still be "stale" here, although the checks after the call would
    // pass.
    game->ChangedLanguage.Add([&] {
        ++raised;
        firstNameWhenRaised = game->levels[0].name;
    });
    // Overwrites every name, so one that the switch leaves out is caught by the comparisons below.
    for (auto* array : {&game->levels, &game->plusLevels, &game->nightmareLevels})
        for (auto& level : *array) level.name = "stale";
    for (auto& mode : game->gameModes) mode.name = "stale";
    game->SwitchedLanguage();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(firstNameWhenRaised, "Neon Pulse");
    for (const auto* array : {&game->levels, &game->plusLevels, &game->nightmareLevels})
        for (const auto& level : *array) EXPECT_EQ(level.name, Localization::Get().GetText(level.levelId));
    for (const auto& mode : game->gameModes) EXPECT_EQ(mode.name, Localization::Get().GetText(mode.gameModeId));
    EXPECT_EQ(game->GetGameModeStats(Mode::classicPlus)->name, "Classic+");
}

TEST_F(GameDirectorTest, TheRatingPromptGetsItsTextsAtStartAndBeforeEveryRequest) {
    EXPECT_EQ(prompt.textUpdates, 1);   // Initialize
    EXPECT_EQ(prompt.texts.title, "Enjoying Kovalux?");
    EXPECT_EQ(prompt.texts.message, "If you like the game, please take a moment to rate it. Thanks for your support!");
    EXPECT_EQ(prompt.texts.rate, "Rate now");
    EXPECT_EQ(prompt.texts.never, "No, thanks");
    EXPECT_EQ(prompt.texts.later, "Remind me later");

    game->RateGame(false);
    game->RateGame(true);
    EXPECT_EQ(prompt.requests, (std::vector<bool>{false, true}));
    // One update from the start plus one for each of the two requests, whether forced or not.
    EXPECT_EQ(prompt.textUpdates, 3);

    EXPECT_FALSE(game->GetHasRatedVersion());
    prompt.rated = true;
    EXPECT_TRUE(game->GetHasRatedVersion());
}

// Links --------------------------------------------------------------------------------------

TEST_F(GameDirectorTest, ALinkOpensItsFallbackAfterOneSecondWhenTheAppStayedInFront) {
    StartAtMenus();
    game->ShowUrl("app://kovalux", "https://kovalux.example.org");
    EXPECT_EQ(opener.opened, std::vector<std::string>{"app://kovalux"});
    Frames(8);   // 0.8 s
    EXPECT_EQ(opener.opened.size(), 1u);
    Frames(4);
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"app://kovalux", "https://kovalux.example.org"}));
    Frames(20);
    EXPECT_EQ(opener.opened.size(), 2u);
}

TEST_F(GameDirectorTest, ALinkWhoseAppTookOverOpensNoFallback) {
    StartAtMenus();
    struct Case {
        const char* what;
        bool pause, resume;
    };
    for (const Case& c : {Case{"paused and resumed", true, true}, Case{"still paused", true, false}}) {
        SCOPED_TRACE(c.what);
        opener.opened.clear();
        game->ShowUrl("app://kovalux", "https://kovalux.example.org");
        // The pause comes at 0.3 seconds, well inside the one-second wait, and the 15 frames after
        // it would carry an unpaused wait past its end. Resuming in time must not bring the
        // fallback back.
        Frames(3);
        if (c.pause) world.SetPaused(true);
        if (c.resume) world.SetPaused(false);
        Frames(15);
        EXPECT_EQ(opener.opened, std::vector<std::string>{"app://kovalux"});
        // The second case leaves the world paused; this lets whatever follows start from a running
        // one.
        world.SetPaused(false);
    }
    // The next link starts afresh.
    opener.opened.clear();
    // The earlier pause must not be remembered: this link gets its fallback after 1.2 seconds as
    // usual.
    game->ShowUrl("app://again", "https://again.example.org");
    Frames(12);
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"app://again", "https://again.example.org"}));
}

TEST_F(GameDirectorTest, EachSocialButtonOpensItsNetworksAppThenItsWebPage) {
    StartAtMenus();
    GameManager& g = *game;
    struct Case {
        const char* method;
        std::string url, fallback;
    };
    // The expected addresses are read from the game itself, so the test checks which pair each
    // method uses and not the addresses' text.
    const Case cases[] = {
        {"ShowFacebook", g.facebookUrl, g.facebookFallbackUrl},   {"ShowTwitter", g.twitterUrl, g.twitterFallbackUrl},
        {"ShowYoutube", g.youtubeUrl, g.youtubeFallbackUrl},      {"ShowDiscord", g.discordUrl, g.discordFallbackUrl},
        {"ShowInstagram", g.instagramUrl, g.instagramFallbackUrl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        ASSERT_FALSE(c.url.empty());
        ASSERT_FALSE(c.fallback.empty());
        opener.opened.clear();
        ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(game, c.method));   // as a button binds it
        // At 1.2 seconds the fallback has already been opened, so no pending one runs into the
        // next case, whose list starts empty.
        Frames(12);
        EXPECT_EQ(opener.opened, (std::vector<std::string>{c.url, c.fallback}));
    }
    opener.opened.clear();
    g.ShowMoreGames();
    // Waits as long as the cases above, so a fallback would have had time to appear.
    Frames(12);
    EXPECT_EQ(opener.opened, std::vector<std::string>{g.moreGamesUrl});   // it has no fallback
}

// The names are plain strings in the menus' bindings, so a renamed method would fail there only at
// run time. InvokeMethod returns false for a call it cannot make, and the state checks show that
// the right method ran.
TEST_F(GameDirectorTest, TheMenusBindTheSwitchesByName) {
    TypeRegistry& types = TypeRegistry::Get();
    ASSERT_TRUE(types.InvokeMethod(game, "ToggleQuality"));
    EXPECT_EQ(game->GetCurrentQualitySetting(), Quality::low);
    ASSERT_TRUE(types.InvokeMethod(game, "ToggleTargetFps"));
    EXPECT_EQ(game->GetCurrentFrameRateTarget(), Fps::low);
    ASSERT_TRUE(types.InvokeMethod(game, "ToggleSound"));
    EXPECT_TRUE(game->GetIsSoundMuted());
    ASSERT_TRUE(types.InvokeMethod(game, "ToggleMusic"));
    EXPECT_TRUE(game->GetIsMusicMuted());
    // A method with a parameter gets its value through MethodArg.
    ASSERT_TRUE(types.InvokeMethod(game, "SetAutoSignIn", MethodArg(true)));
    EXPECT_TRUE(game->GetShouldAutoSignIn());
    ASSERT_TRUE(types.InvokeMethod(game, "RateGame", MethodArg(true)));
    EXPECT_EQ(prompt.requests, std::vector<bool>{true});
}

} // namespace
} // namespace kvx
