/*
 * Starts the game on simulated devices, each with local settings and a cloud side, and checks what
 * the director loads, merges, saves and looks up. Most tests follow one path: put values into the
 * settings or cloud, start the game, change the record through it, then read the fields and both
 * stores back. The devices of one test share a cloud, so a second start, on the same device or on
 * another, shows what was carried over. The device made current last is the one a new game runs
 * on, so seeding and switching have to come before the start. The last tests build the managers
 * from options instead of the scene, to reach setups that the scene does not have.
 */
#include "core/game_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/level_manager.h"
#include "engine/core/log.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/player.h"
#include "persistence/store_fixture.h"
#include "support/fresh_managers.h"

namespace kvx {
namespace {

using test::Device;
using test::ManagerRig;
using Mode = GameManager::GameModeType;

// One start of the game on the current device: the Startup scene in a world of its own.
struct GameStart {
    // World and managers are members, so they are constructed before this body loads the scene.
    // The instance is read after the load because the director comes from the scene.
    GameStart() {
        scene = world.LoadScene("Startup");
        game = GameManager::Instance;
    }
    World world;
    test::FreshManagers managers;
    Scene* scene = nullptr;
    GameManager* game = nullptr;
    // Dereferences both pointers unchecked, so it needs a start that produced a director with a
    // record.
    PlayerStats& Stats() { return *game->playerStats; }
};

class GameManagerTest : public ::testing::Test, public test::StoreTest {
protected:
    // Puts values on this device's cloud side before the game starts.
    void SeedCloud(const std::function<void(ICloudKeyValueStore&)>& write) {
        // A failed ASSERT returns from this helper alone: the write is skipped, but the calling
        // test still carries on.
        ASSERT_TRUE(device.cloud.Initialize());
        write(device.cloud);
    }

    // Being a member initialiser, this makes device "a" current before a test body runs. Tests go
    // on using the reference after adding device "b", so adding a device must not move the earlier
    // ones.
    Device& device = AddDevice("a");
};

// The keys Load reads, in its order, for the Startup scene's content.
std::vector<std::string> ExpectedLoadOrder(const GameManager& g, bool firstStart) {
    std::vector<std::string> keys;
    // The order is level by level, not field by field: the nine keys of LEVEL1, from
    // LEVEL1_percentageCompleted to LEVEL1_shieldsUsed, come before the first key of the next
    // level. The result is compared as a whole vector, so a field added to the load has to be
    // added here at the same place.
    for (const auto* array : {&g.levels, &g.plusLevels, &g.nightmareLevels})
        for (const auto& l : *array)
            for (const char* f : {"_percentageCompleted", "_diamondsCollected", "_crownsCollected", "_perfectRunCompleted",
                                  "_rewardRecieved", "_totalRetries", "_timeSpentInSeconds", "_checkpointsUsed",
                                  "_shieldsUsed"})
                keys.push_back(l.levelId + f);
    // Modes follow in the order of the array, six keys each, which makes 36 keys for the scene's
    // six modes.
    for (const auto& m : g.gameModes)
        for (const char* f : {"_highscore", "_diamondsCollected", "_crownsCollected", "_perfectRunCompleted",
                              "_totalRetries", "_timeSpentInSeconds"})
            keys.push_back(m.gameModeId + f);
    // These keys stand alone, without a level or mode prefix. The session count is the last of
    // them, directly before the part that depends on whether this is a first start.
    for (const char* k :
         {PlayerStats::kHasDownloadedOrbitraKey, PlayerStats::kOrbitraPromptsKey, PlayerStats::kAutoSignInToGPGSKey,
          PlayerStats::kHasSeenIntroKey, PlayerStats::kMusicMutedKey, PlayerStats::kSoundMutedKey,
          PlayerStats::kLastLevelPlayedKey, PlayerStats::kGameModeKey, PlayerStats::kGameModeTipKey,
          PlayerStats::kSessionsKey})
        keys.push_back(k);
    // A first start sets defaults for quality and frame rate instead of reading them, so these two
    // keys appear from the second start on.
    if (!firstStart) {
        keys.push_back(PlayerStats::kQualitySettingKey);
        keys.push_back(PlayerStats::kFrameRateTargetKey);
    }
    for (const char* k : {PlayerStats::kAudioOffsetCorrectionKey, PlayerStats::kVisualOffsetKey, PlayerStats::kReducedFlashingKey,
                          PlayerStats::kCameraShakeKey, PlayerStats::kColorPaletteKey, PlayerStats::kFlashNoticeSeenKey})
        keys.push_back(k);
    return keys;
}

// Start-up ----------------------------------------------------------------------

TEST_F(GameManagerTest, TheStartupSceneInitialisesDebugThenStoreThenDirector) {
    GameStart start;
    ASSERT_NE(start.scene, nullptr);
    auto* logic = start.world.FindObjectOfType<LogicSystem>();
    ASSERT_NE(logic, nullptr);
    // Stops the test here if the list is too short, since the next lines index entries 0 to 2.
    ASSERT_GE(logic->managerOrder.size(), 3u);
    EXPECT_EQ(logic->managerOrder[0].Get(), DebugManager::Instance);
    EXPECT_EQ(logic->managerOrder[1].Get(), CloudManager::Instance);
    EXPECT_EQ(logic->managerOrder[2].Get(), GameManager::Instance);
    // The level manager subscribes to the run and initialises the player, who listens to the swipes.
    auto position = [&](const Manager* m) {
        // Gives the index in the initialisation order, or -1 for a manager that is not in the
        // list.
        for (size_t i = 0; i < logic->managerOrder.size(); ++i)
            if (logic->managerOrder[i].Get() == m) return static_cast<int>(i);
        return -1;
    };
    ASSERT_NE(LevelManager::Instance, nullptr);
    // The two checks against 0 are needed because an absent manager has position -1, which would
    // pass the "earlier than" checks below.
    EXPECT_GE(position(GameplayManager::Instance), 0);
    EXPECT_GE(position(SwipeManager::Instance), 0);
    EXPECT_LT(position(GameplayManager::Instance), position(LevelManager::Instance));
    EXPECT_LT(position(SwipeManager::Instance), position(LevelManager::Instance));
    ASSERT_NE(start.game, nullptr);
    EXPECT_EQ(start.game->Owner()->Name(), "GameManager");
    EXPECT_NE(start.world.Find("Gameplay/PlayerRoot/FollowRoot/Player/CameraOffset"), nullptr);

    // The record was read with debug mode already on and through an existing
    // store: every key is on the debug list, in exactly the load order.
    EXPECT_EQ(CloudManager::Instance->loadedKeys, ExpectedLoadOrder(*start.game, /*firstStart=*/true));
}

// Checks the scene's content rather than code: each mode needs an entry, a leaderboard, a
// translated name and enough levels in the array it plays.
TEST_F(GameManagerTest, TheStartupSceneHoldsSixModesAndLevelsEveryModeCanPlay) {
    GameStart start;
    GameManager& g = *start.game;
    ASSERT_EQ(g.gameModes.size(), 6u);
    const Mode all[] = {Mode::classic, Mode::classicPlus, Mode::blitz, Mode::blitzPlus, Mode::endless, Mode::nightmare};
    for (Mode m : all) {
        SCOPED_TRACE(static_cast<int>(m));
        GameManager::GameModeStats* stats = g.GetGameModeStats(m);
        ASSERT_NE(stats, nullptr);
        EXPECT_EQ(stats->type, m);
        EXPECT_GT(stats->levels, 0);
        EXPECT_FALSE(stats->androidLeaderboardId.empty());
        // With a start position of 0, rfind can match at the very beginning only, so this is a
        // prefix test.
        EXPECT_EQ(stats->gameModeId.rfind("GAMEMODE_", 0), 0u);
        EXPECT_NE(stats->name, stats->gameModeId);   // a text exists for the term
        const auto& levels = g.GetLevels(m);
        // The mode's own level count may be smaller than its array but not larger. The cast avoids
        // comparing a signed with an unsigned number.
        ASSERT_GE(static_cast<int>(levels.size()), stats->levels);
        for (const auto& l : levels) {
            EXPECT_NE(l.levelId.find("LEVEL"), std::string::npos);
            // As with the modes, a name equal to the id would mean that no text was found for it.
            EXPECT_NE(l.name, l.levelId) << l.levelId;
            EXPECT_FALSE(l.levelScene.empty());
            EXPECT_FALSE(l.notYetAvailable);
        }
    }
    EXPECT_EQ(g.levels[0].name, "Neon Pulse");
    EXPECT_EQ(g.GetGameModeStats(Mode::classicPlus)->name, "Classic+");
    EXPECT_GT(g.diamondsPerLevel, 0);
    EXPECT_GT(g.crownsPerLevel, 0);
    EXPECT_NE(g.audioManager.Get(), nullptr);
    for (const char* term : {"RATE_TITLE", "RATE_MESSAGE", "RATE_YES", "RATE_NO", "RATE_LATER"})
        EXPECT_TRUE(Localization::Get().HasTerm(term)) << term;
}

TEST_F(GameManagerTest, AFreshInstallStartsFromHighSettingsAndAnEmptyRecord) {
    GameStart start;
    GameManager& g = *start.game;
    // Quality 0 goes with the high shaders and frame rate target 1 with 60 frames per second, as
    // the checks below show.
    EXPECT_EQ(start.Stats().GetQualitySetting(), 0);
    EXPECT_EQ(start.Stats().GetFrameRateTarget(), 1);
    EXPECT_EQ(g.GetSessions(), 1);
    EXPECT_EQ(start.world.time.targetFrameRate, 60);
    EXPECT_EQ(g.warmedShaders, "highShaders");
    EXPECT_FALSE(start.Stats().GetHasSeenIntro());
    EXPECT_EQ(g.GetCurrentGameModeType(), Mode::classic);
    EXPECT_EQ(g.audioManager->GetMasterVolume(), 1.0f);
    EXPECT_FALSE(g.musicMuted);
    for (const auto* array : {&g.levels, &g.plusLevels, &g.nightmareLevels}) {
        for (const auto& l : *array) {
            SCOPED_TRACE(l.levelId);
            EXPECT_EQ(l.percentageCompleted, 0.0f);
            // One sum covers six counters. It relies on none of them being negative, as opposite
            // values would cancel out.
            EXPECT_EQ(l.diamondsCollected + l.crownsCollected + l.totalRetries + l.timeSpentInSeconds +
                          l.checkpointsUsed + l.shieldsUsed,
                      0);
            EXPECT_FALSE(l.perfectRunCompleted);
            EXPECT_FALSE(l.rewardRecieved);
        }
    }
    for (const auto& m : g.gameModes) {
        EXPECT_EQ(m.highscore + m.diamondsCollected + m.crownsCollected + m.totalRetries + m.timeSpentInSeconds, 0);
        EXPECT_FALSE(m.perfectRunCompleted);
    }
    // The start writes as well as reads: the new session count is in the settings and in the
    // cloud, and the default frame rate target is in the settings.
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kSessionsKey), 1);
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kFrameRateTargetKey), 1);
    EXPECT_EQ(device.cloud.GetDouble(PlayerStats::kSessionsKey), 1);
    // Merge loads of keys that neither side holds write nothing.
    EXPECT_FALSE(device.settings.HasKey("LEVEL1_totalRetries"));
    EXPECT_FALSE(device.cloud.Has("LEVEL1_totalRetries"));
}

TEST_F(GameManagerTest, ALaterStartKeepsTheDevicesSettingsAndCountsASession) {
    {
        // The inner block destroys the first game's world and managers before the second start, so
        // what the second one knows has come through the stores.
        GameStart first;
        PlayerStats& s = first.Stats();
        // Each value differs from what a fresh install gets, so a setting that was not kept would
        // show up as its default.
        s.SetQualitySetting(static_cast<int>(GameManager::QualitySetting::low));
        s.SetFrameRateTarget(static_cast<int>(GameManager::FrameRateTarget::low));
        s.SetSoundMuted(true);
        s.SetMusicMuted(true);
        s.SetGameMode(static_cast<int>(Mode::blitz));
        s.SetLastLevelPlayed(3);
        device.EndFrame();
    }
    GameStart second;
    GameManager& g = *second.game;
    EXPECT_EQ(g.GetSessions(), 2);
    // Low quality is stored as 2. The shader set and the frame rate below prove that the loaded
    // values are also applied, not just read.
    EXPECT_EQ(second.Stats().GetQualitySetting(), 2);
    EXPECT_EQ(g.warmedShaders, "lowShaders");
    EXPECT_EQ(second.world.time.targetFrameRate, 30);
    EXPECT_EQ(g.audioManager->GetMasterVolume(), 0.0f);   // loading the switch applies it
    EXPECT_TRUE(g.musicMuted);
    EXPECT_EQ(g.GetCurrentGameModeType(), Mode::blitz);
    EXPECT_EQ(second.Stats().GetLastLevelPlayed(), 3);
    // Same order as on a first start, with the quality and frame rate keys now included.
    EXPECT_EQ(CloudManager::Instance->loadedKeys, ExpectedLoadOrder(g, /*firstStart=*/false));
}

TEST_F(GameManagerTest, EveryLoadCountsASessionAndOnlyTheFirstSetsTheDefaults) {
    GameStart start;
    start.Stats().SetQualitySetting(1);
    // Loads a second time within one run. The start counted session 1 and this call counts session
    // 2. Had it been treated as a first start, quality would be back at 0 instead of the 1 set
    // above.
    start.game->Load();
    EXPECT_EQ(start.game->GetSessions(), 2);
    EXPECT_EQ(start.Stats().GetQualitySetting(), 1);   // not a first start any more
}

// Two devices, one cloud --------------------------------------------------------------

TEST_F(GameManagerTest, ASecondDeviceTakesTheCloudProgressButStartsItsOwnSettings) {
    {
        // This game writes two kinds of values: progress, which has to reach the other device, and
        // settings, which must not.
        GameStart a;
        GameManager::Level& l = a.game->levels[2];
        l.percentageCompleted = 1.0f;
        l.diamondsCollected = 17;
        l.perfectRunCompleted = true;
        l.totalRetries = 12;
        a.game->SaveLevelData(l);
        CloudManager::Instance->Save(4200, "GAMEMODE_BLITZ_highscore", true);
        PlayerStats& s = a.Stats();
        s.SetHasSeenIntro(true);
        // The settings are deliberately unlike the defaults, for example quality 2 against 0 and
        // frame rate target 0 against 1. If one leaked through the cloud, the checks on device "b"
        // would see it.
        s.SetQualitySetting(2);
        s.SetFrameRateTarget(0);
        s.SetGameMode(5);
        s.SetSoundMuted(true);
        s.SetMusicMuted(true);
        s.SetGameModeTip(true);
        a.game->Load();   // the intro flag reaches the cloud through its merge load
        device.EndFrame();
    }
    // Device "b" becomes current with settings of its own that are still empty, while its cloud
    // side sees what device "a" stored.
    AddDevice("b");
    GameStart b;
    GameManager& g = *b.game;
    EXPECT_EQ(g.levels[2].percentageCompleted, 1.0f);
    EXPECT_EQ(g.levels[2].diamondsCollected, 17);
    EXPECT_TRUE(g.levels[2].perfectRunCompleted);
    EXPECT_EQ(g.levels[2].totalRetries, 12);
    EXPECT_EQ(g.GetGameModeStats(Mode::blitz)->highscore, 4200);
    EXPECT_TRUE(b.Stats().GetHasSeenIntro());

    // From here on the defaults are expected, although device "a" stored something else for each
    // of these. Its session count had reached 2 through the start and the extra load.
    EXPECT_EQ(b.Stats().GetQualitySetting(), 0);
    EXPECT_EQ(b.Stats().GetFrameRateTarget(), 1);
    EXPECT_EQ(g.GetCurrentGameModeType(), Mode::classic);
    EXPECT_FALSE(b.Stats().GetSoundMuted());
    EXPECT_FALSE(b.Stats().GetMusicMuted());
    EXPECT_FALSE(b.Stats().GetGameModeTip());
    EXPECT_EQ(g.GetSessions(), 1);   // a first start here, whatever the other device counted
}

TEST_F(GameManagerTest, ALevelsCountersMergeLargerWinsBetweenTwoDevicesInBothDirections) {
    {
        GameStart a;
        GameManager::Level& l = *a.game->GetLevel("LEVEL2");
        l.diamondsCollected = 5;
        l.totalRetries = 3;
        a.game->SaveLevelData(l);
        device.EndFrame();
    }
    Device& other = AddDevice("b");
    {
        GameStart b;
        GameManager::Level& l = *b.game->GetLevel("LEVEL2");
        // Device "b" never played this level, so both numbers have come from the cloud during its
        // start.
        EXPECT_EQ(l.diamondsCollected, 5);
        EXPECT_EQ(l.totalRetries, 3);
        l.diamondsCollected = 2;   // lower: the cloud's 5 stays
        l.totalRetries = 4;        // higher: wins
        l.shieldsUsed = 1;
        b.game->SaveLevelData(l);
        // The save writes the merged result back into the level passed in: the larger of 2 and 5
        // is 5, and the larger of 4 and 3 is 4. Callers therefore must not expect the field to
        // keep what they assigned.
        EXPECT_EQ(l.diamondsCollected, 5);
        EXPECT_EQ(l.totalRetries, 4);
        other.EndFrame();
    }
    // Adding "b" made it the current device, so the first one has to be selected again before it
    // polls and starts a game.
    device.Use();
    device.Poll();   // this device's store catches up with the cloud, as it does every frame
    GameStart again;
    const GameManager::Level& l = *again.game->GetLevel("LEVEL2");
    EXPECT_EQ(l.diamondsCollected, 5);
    EXPECT_EQ(l.totalRetries, 4);
    EXPECT_EQ(l.shieldsUsed, 1);
    // The merge on load also updates the local copy, which held 3 from this device's own save.
    EXPECT_EQ(device.settings.GetInt("LEVEL2_totalRetries"), 4);
}

TEST_F(GameManagerTest, ARunningGamePicksUpAnotherDevicesProgress) {
    GameStart a;
    Device& other = AddDevice("b");
    ASSERT_TRUE(other.cloud.Initialize());
    // Writes straight to the cloud side of "b" without running a game there, so the running game
    // on "a" is the only one in this test.
    other.cloud.SetDouble("LEVEL3_diamondsCollected", 9);
    other.cloud.SetBool("LEVEL3_rewardRecieved", true);
    other.EndFrame();
    device.Use();
    device.Poll();
    // No load is called here: polling alone brings the new values into the running game.
    EXPECT_EQ(a.game->levels[2].diamondsCollected, 9);
    EXPECT_TRUE(a.game->levels[2].rewardRecieved);
    // Picking up the change is a full load, so it counts as a session like any other: 1 from the
    // start and 1 from the poll.
    EXPECT_EQ(a.game->GetSessions(), 2);
}

TEST_F(GameManagerTest, TotalRetriesMergeToTheLargerSideOnLoad) {
    // The two levels mirror each other: the cloud leads 9 to 7 on LEVEL1 and the settings lead 9
    // to 7 on LEVEL2, so both merge directions are covered. The cloud holds numbers as doubles,
    // the settings as integers.
    SeedCloud([](ICloudKeyValueStore& c) {
        c.SetDouble("LEVEL1_totalRetries", 9);
        c.SetDouble("LEVEL2_totalRetries", 7);
    });
    device.settings.SetInt("LEVEL1_totalRetries", 7);
    device.settings.SetInt("LEVEL2_totalRetries", 9);
    GameStart start;
    EXPECT_EQ(start.game->levels[0].totalRetries, 9);
    EXPECT_EQ(start.game->levels[1].totalRetries, 9);
    EXPECT_EQ(device.settings.GetInt("LEVEL1_totalRetries"), 9);   // the cloud's 9 is written here
    EXPECT_EQ(device.cloud.GetDouble("LEVEL2_totalRetries"), 9);   // and this device's 9 there
}

TEST_F(GameManagerTest, APerfectRunOnEitherSideStaysRecordedEverywhere) {
    // LEVEL1 is perfect in the cloud alone and LEVEL2 in the settings alone. For a flag, merging
    // means that true on either side wins, and the start copies it to the other side.
    SeedCloud([](ICloudKeyValueStore& c) { c.SetBool("LEVEL1_perfectRunCompleted", true); });
    device.settings.SetInt("LEVEL2_perfectRunCompleted", 1);
    GameStart start;
    GameManager& g = *start.game;
    for (int i : {0, 1}) {
        SCOPED_TRACE(g.levels[i].levelId);
        const std::string key = g.levels[i].levelId + "_perfectRunCompleted";
        EXPECT_TRUE(g.levels[i].perfectRunCompleted);
        EXPECT_EQ(device.settings.GetInt(key), 1);
        EXPECT_TRUE(device.cloud.GetBool(key));
        // A merge save cannot clear it.
        g.levels[i].perfectRunCompleted = false;
        // Saving false against a stored true gives true again, in the field as well as in the
        // cloud.
        g.SaveLevelData(g.levels[i]);
        EXPECT_TRUE(g.levels[i].perfectRunCompleted);
        EXPECT_TRUE(device.cloud.GetBool(key));
    }
}

// Levels and modes -----------------------------------------------------------------

TEST_F(GameManagerTest, SaveLevelDataStoresAllNineFieldsKeepsTheMergedValuesAndTellsOnce) {
    SeedCloud([](ICloudKeyValueStore& c) { c.SetDouble("LEVEL2_timeSpentInSeconds", 600); });
    GameStart start;
    GameManager& g = *start.game;
    int raised = 0;
    // Subscribes after the start, so the count covers just the save below. One save raises the
    // event once, not once for each of the nine fields.
    g.LevelStatsUpdated.Add([&] { ++raised; });
    GameManager::Level& l = g.levels[1];
    EXPECT_EQ(l.timeSpentInSeconds, 600);
    l.percentageCompleted = 0.5f;
    l.diamondsCollected = 1;
    l.crownsCollected = 2;
    l.perfectRunCompleted = false;
    l.rewardRecieved = true;
    l.totalRetries = 3;
    l.timeSpentInSeconds = 40;   // the cloud holds more
    l.checkpointsUsed = 4;
    l.shieldsUsed = 5;
    g.SaveLevelData(l);
    EXPECT_EQ(raised, 1);
    // The larger of 40 and 600 is kept, and the level object is corrected to match the stores.
    EXPECT_EQ(l.timeSpentInSeconds, 600);
    EXPECT_FLOAT_EQ(device.settings.GetFloat("LEVEL2_percentageCompleted"), 0.5f);
    EXPECT_EQ(device.settings.GetInt("LEVEL2_crownsCollected"), 2);
    // The fallback of -1 tells a stored 0 from a key that was never written. A false flag has to
    // be stored too.
    EXPECT_EQ(device.settings.GetInt("LEVEL2_perfectRunCompleted", -1), 0);
    EXPECT_EQ(device.settings.GetInt("LEVEL2_rewardRecieved"), 1);
    EXPECT_EQ(device.settings.GetInt("LEVEL2_timeSpentInSeconds"), 600);
    EXPECT_EQ(device.cloud.GetDouble("LEVEL2_diamondsCollected"), 1);
    EXPECT_EQ(device.cloud.GetDouble("LEVEL2_totalRetries"), 3);
    EXPECT_EQ(device.cloud.GetDouble("LEVEL2_checkpointsUsed"), 4);
    EXPECT_EQ(device.cloud.GetDouble("LEVEL2_shieldsUsed"), 5);
    EXPECT_FALSE(device.cloud.GetBool("LEVEL2_perfectRunCompleted"));
}

TEST_F(GameManagerTest, EachModePlaysItsLevelArray) {
    GameStart start;
    GameManager& g = *start.game;
    struct Case {
        Mode mode;
        const std::vector<GameManager::Level>* array;
    };
    const Case cases[] = {{Mode::classic, &g.levels},       {Mode::classicPlus, &g.plusLevels}, {Mode::blitz, &g.levels},
                          {Mode::blitzPlus, &g.plusLevels}, {Mode::endless, &g.levels},      {Mode::nightmare, &g.nightmareLevels}};
    // Compares addresses, so GetLevels has to return the array itself and not a copy. Changes made
    // through it then reach the director's own levels. Six modes share three arrays.
    for (const Case& c : cases) EXPECT_EQ(&g.GetLevels(c.mode), c.array) << static_cast<int>(c.mode);
}

TEST_F(GameManagerTest, LevelLookupsSearchTheCurrentModesArray) {
    GameStart start;
    GameManager& g = *start.game;
    ASSERT_NE(g.GetLevel("LEVEL3"), nullptr);
    EXPECT_EQ(g.GetLevel("LEVEL3"), &g.levels[2]);
    // Lookups do not fall back to another array: a plus level is not found while classic is the
    // current mode, and the result is null just as for an unknown id.
    EXPECT_EQ(g.GetLevel("LEVEL1_PLUS"), nullptr);
    EXPECT_EQ(g.GetLevel("LEVEL99"), nullptr);
    EXPECT_EQ(g.GetCurrentGameModeStats(), g.GetGameModeStats(Mode::classic));

    // Changing the stored mode is enough to redirect the lookups, with no load in between. LEVEL3
    // was found above and is null afterwards.
    start.Stats().SetGameMode(static_cast<int>(Mode::blitzPlus));
    EXPECT_EQ(g.GetCurrentGameModeType(), Mode::blitzPlus);
    EXPECT_EQ(g.GetLevel("LEVEL1_PLUS"), &g.plusLevels[0]);
    EXPECT_EQ(g.GetLevel("LEVEL3"), nullptr);
    EXPECT_EQ(g.GetCurrentGameModeStats()->gameModeId, "GAMEMODE_BLITZ+");
}

TEST(GameManagerModes, TheFirstModeEntryOfATypeIsFoundAndAMissingOneIsNull) {
    test::StoreTest env;
    env.AddDevice("a");
    World world;
    test::FreshManagers managers;
    ManagerRig::Options o;
    // Two entries share the type blitz, and classic comes last at index 2. The checks compare
    // addresses, which shows that the first match is returned and that the search goes by type,
    // not by position.
    o.modes = {test::MakeMode(Mode::blitz, "GAMEMODE_BLITZ"), test::MakeMode(Mode::blitz, "GAMEMODE_BLITZ_SECOND"),
               test::MakeMode(Mode::classic, "GAMEMODE_CLASSIC")};
    ManagerRig rig(world, o);
    EXPECT_EQ(rig.game->GetGameModeStats(Mode::blitz), &rig.game->gameModes[0]);
    EXPECT_EQ(rig.game->GetGameModeStats(Mode::classic), &rig.game->gameModes[2]);
    EXPECT_EQ(rig.game->GetGameModeStats(Mode::nightmare), nullptr);
    // The current mode may be one that has no entry, so callers of GetCurrentGameModeStats must be
    // ready for null.
    rig.stats->SetGameMode(static_cast<int>(Mode::endless));
    EXPECT_EQ(rig.game->GetCurrentGameModeStats(), nullptr);
}

TEST(GameManagerRecord, ADirectorWithoutARecordBesideItGetsOne) {
    test::StoreTest env;
    test::Device& device = env.AddDevice("a");
    World world;
    test::FreshManagers managers;
    ManagerRig::Options o;
    o.withPlayerStats = false;
    // The capture has to exist before the rig, because the error is logged while the rig is being
    // built.
    Log::Capture log;
    ManagerRig rig(world, o);
    ASSERT_NE(rig.game->playerStats.Get(), nullptr);
    // The added record sits on the director's own object and is loaded like a regular one, which
    // is why the session count is 1 in the game and in the settings.
    EXPECT_EQ(rig.game->playerStats->Owner(), rig.game->Owner());
    EXPECT_EQ(rig.game->GetSessions(), 1);
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kSessionsKey), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "no PlayerStats"), 1u);
}

// The debug switchboard --------------------------------------------------------------

TEST_F(GameManagerTest, AStoreInstallTurnsTheDebugToolsOffBeforeTheRecordIsRead) {
    // The override has to be set before the start, since the debug manager is initialised while
    // the scene loads.
    SetInstallSourceOverride(InstallSource::Store);
    GameStart start;   // the scene sets enableDebugMode
    EXPECT_FALSE(DebugManager::Instance->enableDebugMode);
    // Keys are listed only in debug mode. An empty list after a complete start therefore shows
    // that the mode was already off when the record was read.
    EXPECT_TRUE(CloudManager::Instance->loadedKeys.empty());
}

TEST(DebugSwitches, AStoreInstallClearsEverySwitchAndADevelopmentBuildKeepsThem) {
    struct Case {
        InstallSource source;
        bool debugMode, expected;
    };
    // The third case turns debug mode off in a development build while the other two switches are
    // set below. They are expected to be cleared as well, so they have no effect without debug
    // mode.
    for (Case c : {Case{InstallSource::Store, true, false}, Case{InstallSource::Development, true, true},
                   Case{InstallSource::Development, false, false}}) {
        SCOPED_TRACE(testing::Message() << "store " << (c.source == InstallSource::Store) << ", debug " << c.debugMode);
        // Each case gets its own environment, world and managers, so no switch carries over from
        // the case before.
        test::StoreTest env;
        env.AddDevice("a");
        SetInstallSourceOverride(c.source);
        World world;
        test::FreshManagers managers;
        ManagerRig::Options o;
        o.debugMode = c.debugMode;
        o.disablePauseIngame = true;
        o.spectatorMode = true;
        // The switches are settled by the debug manager alone, so the rig is built without a
        // director.
        o.withGameManager = false;
        ManagerRig rig(world, o);
        EXPECT_EQ(rig.debug->enableDebugMode, c.expected);
        EXPECT_EQ(rig.debug->disablePauseIngame, c.expected);
        EXPECT_EQ(rig.debug->spectatorMode, c.expected);
    }
}

} // namespace
} // namespace kvx
