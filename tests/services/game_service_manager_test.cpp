/*
 * Drives GameServiceManager through a small rig of levels, modes and achievements, and checks how
 * progress turns into unlocks, banners, analytics events, stored counters and calls to the game
 * service. Tests that need the managers build them with Start, which also runs one frame of
 * start-up, so records that start-up should find are written to the device settings beforehand.
 * Unlocks and queued banners are read straight after the call that causes them. Score posts and
 * progress reports are given a frame before the service is asked what arrived.
 */
#include "services/game_service_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "services/services_test_support.h"

namespace kvx {
namespace {

using test::MakeAchievement;
using test::Mode;
using test::ServicesRig;
using test::Type;

// The rig is built by Start and not in SetUp, because some tests first change the options or the
// stored settings.
class GameServiceManagerTest : public ::testing::Test, public test::ServicesTest {
protected:
    ServicesRig::Options DefaultOptions() {
        ServicesRig::Options o;
        o.levels = {test::MakeLevel("LEVEL1"), test::MakeLevel("LEVEL2"), test::MakeLevel("LEVEL3")};
        o.modes = {test::MakeMode(Mode::classic, "GAMEMODE_CLASSIC"), test::MakeMode(Mode::blitz, "GAMEMODE_BLITZ"),
                   test::MakeMode(Mode::blitzPlus, "GAMEMODE_BLITZ+")};
        // The amount means different things by type. For the level types it is the level's
        // position, so LEVEL2 carries 1; for the counted types it is the goal, so DEATHS_10
        // carries 10. CHECKPOINTS_NONE has the goal 0 to cover an entry that must not unlock by
        // counting.
        o.achievements = {
            MakeAchievement("LEVEL1", Type::CompleteLevel, 0, "ACHIEVEMENT_DESC_COMPLETELEVEL"),
            MakeAchievement("LEVEL2", Type::CompleteLevel, 1, "ACHIEVEMENT_DESC_COMPLETELEVEL"),
            MakeAchievement("ACHIEVEMENT_PERFECTRUN1", Type::PerfectLevel, 0, "ACHIEVEMENT_DESC_PERFECTLEVEL"),
            MakeAchievement("ACHIEVEMENT_PERFECTRUN_BLITZPLUS", Type::PerfectLevel, 0, "ACHIEVEMENT_DESC_PERFECTBLITZPLUS",
                            Mode::blitzPlus),
            MakeAchievement("DEATHS_3", Type::Die, 3, "ACHIEVEMENT_DESC_DIE"),
            MakeAchievement("DEATHS_10", Type::Die, 10, "ACHIEVEMENT_DESC_DIE"),
            MakeAchievement("SHIELDS_2", Type::UseShield, 2, "ACHIEVEMENT_DESC_USESHIELD"),
            MakeAchievement("CHECKPOINTS_2", Type::UseCheckpoint, 2, "ACHIEVEMENT_DESC_USECHECKPOINT"),
            MakeAchievement("CHECKPOINTS_NONE", Type::UseCheckpoint, 0, "ACHIEVEMENT_DESC_USECHECKPOINT"),
        };
        return o;
    }
    // Builds the managers and runs their start-up.
    ServicesRig& Start(const ServicesRig::Options& o) {
        // The fixture owns the rig; the reference handed back stays good until the fixture ends or
        // Start is called again.
        rig = std::make_unique<ServicesRig>(world, o);
        Frame();
        return *rig;
    }
    ServicesRig& Start() { return Start(DefaultOptions()); }

    // Empty until Start is called; the test of the ids uses only static functions and leaves it
    // so.
    std::unique_ptr<ServicesRig> rig;
};

// Ids ---------------------------------------------------------------------------------

TEST_F(GameServiceManagerTest, TheIdsTheGameBuildsFollowTheLevelPositionAndTheModeName) {
    // Positions count from 0 and ids from 1, so position 11 becomes LEVEL12 and position 2 becomes
    // PERFECTRUN3.
    EXPECT_EQ(GameServiceManager::LevelAchievementId(0), "LEVEL1");
    EXPECT_EQ(GameServiceManager::LevelAchievementId(11), "LEVEL12");
    EXPECT_EQ(GameServiceManager::PerfectRunAchievementId(2), "ACHIEVEMENT_PERFECTRUN3");
    // The id ends in the enumerator's name in capitals. blitzPlus therefore gives BLITZPLUS,
    // unlike the mode's own name GAMEMODE_BLITZ+ with its sign.
    const struct {
        Mode mode;
        const char* id;
    } modes[] = {{Mode::classic, "ACHIEVEMENT_PERFECTRUN_CLASSIC"},
                 {Mode::classicPlus, "ACHIEVEMENT_PERFECTRUN_CLASSICPLUS"},
                 {Mode::blitz, "ACHIEVEMENT_PERFECTRUN_BLITZ"},
                 {Mode::blitzPlus, "ACHIEVEMENT_PERFECTRUN_BLITZPLUS"},
                 {Mode::endless, "ACHIEVEMENT_PERFECTRUN_ENDLESS"},
                 {Mode::nightmare, "ACHIEVEMENT_PERFECTRUN_NIGHTMARE"}};
    for (const auto& m : modes) EXPECT_EQ(GameServiceManager::ModePerfectRunAchievementId(m.mode), m.id);
    // Icon paths follow the same pattern: the type's name in capitals below one common folder.
    const struct {
        Type type;
        const char* path;
    } icons[] = {{Type::CompleteLevel, "UI/Achievements/COMPLETELEVEL"},
                 {Type::PerfectLevel, "UI/Achievements/PERFECTLEVEL"},
                 {Type::UseShield, "UI/Achievements/USESHIELD"},
                 {Type::UseCheckpoint, "UI/Achievements/USECHECKPOINT"},
                 {Type::Die, "UI/Achievements/DIE"}};
    for (const auto& i : icons) EXPECT_EQ(GameServiceManager::IconPath(i.type), i.path);
}

// Unlocking ---------------------------------------------------------------------------------

TEST_F(GameServiceManagerTest, CompletingAnIdUnlocksEveryEntryWithThatIdAndNothingElse) {
    ServicesRig::Options o = DefaultOptions();
    // A second entry with an id that is already listed, so an unlock that stopped at the first
    // match would be noticed.
    o.achievements.push_back(MakeAchievement("LEVEL1", Type::CompleteLevel, 0, "ACHIEVEMENT_DESC_COMPLETELEVEL"));
    ServicesRig& r = Start(o);
    GameServiceManager& gs = *r.services;

    gs.CompleteAchievement("LEVEL1", true);
    int unlocked = 0;
    for (const auto& a : gs.achievements) {
        // Compares each entry with what its id calls for, which catches a missed duplicate as well
        // as an unlock too many.
        EXPECT_EQ(a.isUnlocked, a.id == "LEVEL1") << a.id;
        if (a.id == "LEVEL1") {
            EXPECT_EQ(a.progress, 1.0);
        }
        unlocked += a.isUnlocked;
    }
    EXPECT_EQ(unlocked, 2);
    // The banner gets one item for each entry unlocked, so one call has queued two.
    EXPECT_EQ(r.banner->achievementQueue.size(), 2u);

    // Ids are compared exactly, and an id that is not listed does nothing.
    for (const char* id : {"level1", "LEVEL", "LEVEL1 ", "NO_SUCH_ACHIEVEMENT", ""}) gs.CompleteAchievement(id, true);
    EXPECT_FALSE(r.Get("LEVEL2").isUnlocked);
    EXPECT_EQ(r.banner->achievementQueue.size(), 2u);

    // Completing it again shows nothing more.
    gs.CompleteAchievement("LEVEL1", true);
    EXPECT_EQ(r.banner->achievementQueue.size(), 2u);

    // A type without a counter checks its entries with 0: what is unlocked stays full.
    gs.IncreaseProgress(Type::CompleteLevel, 1, true);
    EXPECT_TRUE(r.Get("LEVEL1").isUnlocked);
    EXPECT_EQ(r.Get("LEVEL1").progress, 1.0);
    EXPECT_EQ(r.Get("LEVEL2").progress, 0.0);
    EXPECT_EQ(r.banner->achievementQueue.size(), 2u);
}

TEST_F(GameServiceManagerTest, CountedAchievementsUnlockOnceAtTheirAmount) {
    ServicesRig& r = Start();
    GameServiceManager& gs = *r.services;
    // Runs one death past the larger goal, to show that nothing more happens once both entries are
    // unlocked.
    for (int death = 1; death <= 11; ++death) {
        gs.IncreaseProgress(Type::Die, 1, true);
        SCOPED_TRACE(death);
        EXPECT_EQ(gs.achievementData.deaths, death);
        EXPECT_EQ(r.Get("DEATHS_3").isUnlocked, death >= 3);
        EXPECT_EQ(r.Get("DEATHS_10").isUnlocked, death >= 10);
        // Progress is the count divided by the goal and capped at 1: 4 deaths give 0.4, and 11
        // still give 1. It is compared as a float because tenths are not exact in binary.
        EXPECT_FLOAT_EQ(static_cast<float>(r.Get("DEATHS_10").progress), std::min(death / 10.0f, 1.0f));
    }
    // One banner each: the 11th death is past the goal and shows nothing.
    ASSERT_EQ(r.banner->achievementQueue.size(), 2u);
    // No frame runs in the loop, so both items are still queued, in the order of their unlocks.
    EXPECT_EQ(r.banner->achievementQueue[0].title, Localization::Get().GetText("DEATHS_3"));
    EXPECT_EQ(r.banner->achievementQueue[1].desc, "Fall 10 times and get back up.");
    EXPECT_EQ(r.banner->achievementQueue[1].path, "UI/Achievements/DIE");

    // Other counters do not move the deaths' achievements, and an amount of 0 never unlocks.
    for (int i = 0; i < 5; ++i) gs.IncreaseProgress(Type::UseCheckpoint, 1, true);
    EXPECT_TRUE(r.Get("CHECKPOINTS_2").isUnlocked);
    EXPECT_FALSE(r.Get("CHECKPOINTS_NONE").isUnlocked);
    EXPECT_EQ(r.Get("CHECKPOINTS_NONE").progress, 0.0);
    EXPECT_FALSE(r.Get("SHIELDS_2").isUnlocked);
    EXPECT_EQ(gs.achievementData.deaths, 11);
}

TEST_F(GameServiceManagerTest, UnlocksDuringPlayTellAnalyticsAndTheBannerWithTheirData) {
    ServicesRig& r = Start();
    GameServiceManager& gs = *r.services;
    // Selects the second level although ACHIEVEMENT_PERFECTRUN1 stores position 0. Finding this
    // level's name in the text shows that the banner takes it from the selected level and not from
    // the entry's amount.
    r.game->SelectLevel(&r.game->levels[1], false, Mode::classic);
    r.game->levels[1].name = "Glass Desert";

    // A single call may add more than 1; here it meets the goal of 2 in one go.
    gs.IncreaseProgress(Type::UseShield, 2, true);
    gs.CompleteAchievement("ACHIEVEMENT_PERFECTRUN1", true);
    ASSERT_EQ(r.banner->achievementQueue.size(), 2u);
    EXPECT_EQ(r.banner->achievementQueue[0].desc, "Let 2 shields take a hit for you.");
    EXPECT_EQ(r.banner->achievementQueue[0].path, "UI/Achievements/USESHIELD");
    // A level achievement names the level being played.
    EXPECT_NE(r.banner->achievementQueue[1].desc.find("Glass Desert"), std::string::npos);
    EXPECT_EQ(r.banner->achievementQueue[1].desc.find("<DATA>"), std::string::npos);

    const std::string log = AnalyticsLog();
    // The closing brace is part of the search, so the id has to be the event's only parameter.
    EXPECT_NE(log.find(R"("event":"achievement_unlocked","params":{"achievement_id":"SHIELDS_2"})"), std::string::npos)
        << log;
    EXPECT_NE(log.find(R"("achievement_id":"ACHIEVEMENT_PERFECTRUN1")"), std::string::npos) << log;

    // Without notification: unlocked, but neither banner nor event.
    gs.CompleteAchievement("LEVEL2", false);
    EXPECT_TRUE(r.Get("LEVEL2").isUnlocked);
    EXPECT_EQ(r.banner->achievementQueue.size(), 2u);
    // Searched with its quotation marks, so that only the complete id as a value would match.
    EXPECT_EQ(AnalyticsLog().find("\"LEVEL2\""), std::string::npos);
}

TEST_F(GameServiceManagerTest, StartUpRebuildsUnlocksFromTheRecordsWithoutBanner) {
    // What an earlier session left: a completed level with a perfect run, a
    // half-played one, a perfect blitz+ run and two deaths.
    for (auto [key, value] : std::vector<std::pair<std::string, int>>{{"LEVEL1_perfectRunCompleted", 1},
                                                                      {"GAMEMODE_BLITZ+_perfectRunCompleted", 1},
                                                                      {"achievements_deaths", 3}})
        device.settings.SetInt(key, value);
    device.settings.SetFloat("LEVEL1_percentageCompleted", 1.0f);
    // Just short of the 1.0 stored for LEVEL1: a level counts as completed only when it is full,
    // with no rounding up.
    device.settings.SetFloat("LEVEL2_percentageCompleted", 0.99f);
    // Comes after the records are written, because the unlocks are rebuilt while the managers
    // start.
    ServicesRig& r = Start();

    EXPECT_TRUE(r.Get("LEVEL1").isUnlocked);
    EXPECT_FALSE(r.Get("LEVEL2").isUnlocked);
    EXPECT_TRUE(r.Get("ACHIEVEMENT_PERFECTRUN1").isUnlocked);
    EXPECT_TRUE(r.Get("ACHIEVEMENT_PERFECTRUN_BLITZPLUS").isUnlocked);
    // The stored 3 meets this goal exactly and gives DEATHS_10 a progress of 3 / 10 = 0.3.
    EXPECT_TRUE(r.Get("DEATHS_3").isUnlocked);
    EXPECT_FALSE(r.Get("DEATHS_10").isUnlocked);
    EXPECT_FLOAT_EQ(static_cast<float>(r.Get("DEATHS_10").progress), 0.3f);
    EXPECT_TRUE(r.banner->achievementQueue.empty());
    EXPECT_FALSE(r.banner->showingAchievement);
    EXPECT_EQ(AnalyticsLog().find("achievement_unlocked"), std::string::npos);
}

// Stored counters ------------------------------------------------------------------------------

TEST_F(GameServiceManagerTest, CountersAreStoredAndTheLargerOfTwoDevicesWins) {
    ServicesRig& r = Start();
    GameServiceManager& gs = *r.services;
    gs.IncreaseProgress(Type::UseShield, 1, true);
    gs.IncreaseProgress(Type::UseCheckpoint, 1, true);
    gs.IncreaseProgress(Type::Die, 1, true);
    gs.IncreaseProgress(Type::Die, 1, true);
    // Lets the frame finish before the settings and the cloud are compared with the counters.
    Frame();
    for (auto [key, value] : std::vector<std::pair<const char*, int>>{
             {"achievements_shieldsUsed", 1}, {"achievements_checkpointsUsed", 1}, {"achievements_deaths", 2}}) {
        EXPECT_EQ(device.settings.GetInt(key), value) << key;
        EXPECT_EQ(device.cloud.GetDouble(key), value) << key;
    }

    // Another device of the player has died 7 times. Its count reaches this
    // device through the cloud; the next death counts on from the larger one.
    test::Device& other = AddDevice("b");
    ASSERT_TRUE(other.cloud.Initialize());
    other.cloud.SetDouble("achievements_deaths", 7);
    // The order matters from here on: the other device ends its frame to send its 7, then the
    // first device is made current again and polls to receive it.
    other.EndFrame();
    device.Use();
    device.Poll();
    gs.IncreaseProgress(Type::Die, 1, true);
    // The new death is added to the local count first and the larger value is then taken: max(2 +
    // 1, 7) = 7. Adding the two devices together would give 10, and adding the death after the
    // merge would give 8.
    EXPECT_EQ(gs.achievementData.deaths, 7);   // 2 + 1 here, merged with 7 there
    EXPECT_TRUE(r.Get("DEATHS_3").isUnlocked);
    // The merged count is written back here as well, so this device goes on from 7 even without
    // the cloud.
    EXPECT_EQ(device.settings.GetInt("achievements_deaths"), 7);

    // A larger local count is kept and pushed to the cloud at the next start.
    device.settings.SetInt("achievements_shieldsUsed", 9);
    gs.LoadProgress(false);
    EXPECT_EQ(gs.achievementData.shieldsUsed, 9);
    EXPECT_EQ(device.cloud.GetDouble("achievements_shieldsUsed"), 9);
    EXPECT_TRUE(r.Get("SHIELDS_2").isUnlocked);
}

// The game service --------------------------------------------------------------------------------

TEST_F(GameServiceManagerTest, ProgressReachesTheServiceOnlyWhileSignedIn) {
    ServicesRig& r = Start();
    GameServiceManager& gs = *r.services;
    EXPECT_FALSE(gs.IsLoggedIn());
    gs.IncreaseProgress(Type::Die, 2, true);   // signed out: lost, as on a phone

    gs.Login();
    Frame();
    ASSERT_TRUE(gs.IsLoggedIn());
    // Looks up the steps the service holds for an id. An unknown id fails the test and returns -1,
    // which cannot be mistaken for a real count of 0.
    auto steps = [&](const std::string& androidId) {
        for (const Achievement& a : games.GetAchievements())
            if (a.id == androidId) return a.currentSteps;
        ADD_FAILURE() << "the service does not know " << androidId;
        return -1;
    };
    // Signing in does not by itself send the 2 deaths counted before it.
    EXPECT_EQ(steps("android_DEATHS_10"), 0);

    // The local count kept those 2 deaths, and the total is reported rather than the increase: 2 +
    // 3 = 5, which is half of the goal and 5 of 10 steps.
    gs.IncreaseProgress(Type::Die, 3, true);   // 5 of 10
    Frame();
    EXPECT_EQ(steps("android_DEATHS_10"), 5);
    gs.CompleteAchievement("LEVEL1", true);
    gs.IncreaseProgress(Type::Die, 7, true);   // 12 of 10 reports 100 %
    Frame();
    EXPECT_EQ(steps("android_DEATHS_10"), 10);
    // An achievement without a counter has a single step, so completing it reports 1.
    EXPECT_EQ(steps("android_LEVEL1"), 1);
    EXPECT_EQ(steps("android_LEVEL2"), 0);

    gs.Logout();
    EXPECT_FALSE(gs.IsLoggedIn());
}

TEST_F(GameServiceManagerTest, TheSignInWishOfThePlayerSignsInAtStartUp) {
    device.settings.SetInt(PlayerStats::kAutoSignInToGPGSKey, 1);
    ServicesRig& r = Start();
    // Start has already run one frame; the sign-in it requested gets a second one to be answered.
    Frame();
    EXPECT_TRUE(r.services->IsLoggedIn());
}

TEST_F(GameServiceManagerTest, ScoresArePostedOnlyWhileSignedInAndLogTheOutcome) {
    ServicesRig& r = Start();
    GameServiceManager& gs = *r.services;
    Log::Capture log;
    gs.ReportScore(120, "board_blitz");
    Frame();
    // Signed out, the post does not reach the board and logs no success.
    EXPECT_EQ(log.Count("Score Reported"), 0u);

    SignIn();
    gs.ReportScore(300, "board_blitz");
    // The lower score is accepted and logged like the first, but the board keeps one row for the
    // player with the better of the two.
    gs.ReportScore(200, "board_blitz");
    Frame();
    EXPECT_EQ(log.Count("Score Reported"), 2u);
    EXPECT_EQ(log.Count("Score Report Failed"), 0u);

    ScorePage page;
    // The callback writes into page by reference and is given the next frame to run, so page has
    // to be declared outside it.
    games.LoadScores("board_blitz", ScoreWindow::Top, 6, [&](const ScorePage& p) { page = p; });
    Frame();
    ASSERT_EQ(page.scores.size(), 1u);
    EXPECT_EQ(page.scores[0].score, 300);   // the signed-out 120 never arrived

    gs.ReportScore(50, "");   // the service refuses a board without a name
    Frame();
    EXPECT_EQ(log.Count("Score Report Failed"), 1u);
}

TEST_F(GameServiceManagerTest, TheRowsAroundThePlayerMarkThePlayerAndKeepTheFirstSize) {
    ServicesRig& r = Start();
    GameServiceManager& gs = *r.services;
    // Keeps a copy of the rows of each ScoresChanged event, so the number of events can be checked
    // along with their content.
    std::vector<std::vector<GameServiceManager::ScoreEntry>> raised;
    gs.ScoresChanged.Add([&](const std::vector<GameServiceManager::ScoreEntry>& rows) { raised.push_back(rows); });

    gs.LoadScoresAroundPlayer();   // no board set up: nothing happens
    SignIn();
    gs.ReportScore(500, "board");
    Frame();
    // Stores the board's id with a limit of 6 results; LoadScoresAroundPlayer uses this as its
    // request.
    gs.SetupLeaderboard("board");
    EXPECT_EQ(gs.currentLeaderboard.id, "board");
    EXPECT_EQ(gs.currentLeaderboard.maxResults, 6);
    gs.LoadScoresAroundPlayer();
    Frame();
    // Exactly one event also proves that the earlier call without a board raised none.
    ASSERT_EQ(raised.size(), 1u);
    ASSERT_EQ(raised[0].size(), 1u);
    EXPECT_TRUE(raised[0][0].isPlayer);
    EXPECT_EQ(raised[0][0].score.value, 500);
    EXPECT_EQ(raised[0][0].score.rank, 1);
    EXPECT_EQ(raised[0][0].score.userAlias, "Tester");

    // A page from elsewhere: the rows keep their number, and only the player's row is marked.
    LeaderboardScore a{"p1", "Ann", 900, 1, 0, false}, b{"p2", "Bob", 800, 2, 0, false};
    // Two rows arrive, but the first page had one, and that number is kept: only Ann's row fits.
    // She is not the player passed as the second argument, so no row is marked.
    gs.OnScoresLoaded({a, b}, b, "");
    ASSERT_EQ(raised.size(), 2u);
    ASSERT_EQ(raised[1].size(), 1u);
    EXPECT_EQ(raised[1][0].score.userAlias, "Ann");
    EXPECT_FALSE(raised[1][0].isPlayer);
    // The same single row is filled again, now with the score that is also passed as the player's,
    // and is marked.
    gs.OnScoresLoaded({b}, b, "");
    EXPECT_TRUE(gs.scoreEntries[0].isPlayer);
}

TEST_F(GameServiceManagerTest, TheViewsOpenThroughTheServiceForTheCurrentMode) {
    ServicesRig::Options o = DefaultOptions();
    // Entry 1 of the default modes is blitz, the mode that is made current below.
    o.modes[1].androidLeaderboardId = "board_blitz";
    ServicesRig& r = Start(o);
    std::vector<GameServiceViewRequest> views;
    games.ViewRequested.Add([&](const GameServiceViewRequest& v) { views.push_back(v); });
    SignIn();
    r.game->SetGameMode(Mode::blitz);
    // Takes no argument: the board comes from the mode selected just before, which is why the
    // request has to carry board_blitz.
    r.services->OpenCurrentLeaderboard();
    r.services->ShowAchievements();
    Frame();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].kind, GameServiceViewRequest::Kind::Leaderboard);
    EXPECT_EQ(views[0].leaderboardId, "board_blitz");
    EXPECT_EQ(views[1].kind, GameServiceViewRequest::Kind::Achievements);
}

TEST_F(GameServiceManagerTest, TheServiceListsEveryAchievementWithItsOwnLevelAndSteps) {
    ServicesRig& r = Start();
    r.game->levels[0].name = "Neon Pulse";
    // The name was changed after start-up, so the definitions are sent once more; without this the
    // service would not describe LEVEL1 with the new name.
    r.services->DefineAchievements();
    SignIn();
    std::vector<Achievement> listed = games.GetAchievements();
    // One definition for each entry of the manager, none missing and none listed twice.
    ASSERT_EQ(listed.size(), r.services->achievements.size());
    for (const Achievement& a : listed) {
        SCOPED_TRACE(a.id);
        EXPECT_EQ(a.description.find("<DATA>"), std::string::npos);
        if (a.id == "android_DEATHS_10") {
            // A counted entry takes its goal as the number of steps, while LEVEL1 below has one
            // step despite its amount of 0.
            EXPECT_EQ(a.totalSteps, 10);
        }
        if (a.id == "android_LEVEL1") {
            EXPECT_EQ(a.totalSteps, 1);
            // The amount 0 is the position of the level whose name replaces the placeholder.
            EXPECT_EQ(a.description, "Complete Neon Pulse.");
        }
    }
}

} // namespace
} // namespace kvx
