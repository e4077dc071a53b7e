/*
 * Checks how the player's record splits its values between memory, the device's own settings and
 * the shared cloud store. A test builds the managers with Start, writes through the setters, then
 * compares the getters with what device.settings and device.cloud hold. Plain device settings must
 * stay on the device, while the session count and the intro flag also reach the cloud. One test
 * leaves Start out and adds the record to a bare scene, so its setters have no cloud manager to
 * store through.
 */
#include "persistence/player_stats.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "persistence/store_fixture.h"
#include "support/fresh_managers.h"

namespace kvx {
namespace {

using test::Device;
using test::ManagerRig;

class PlayerStatsTest : public ::testing::Test, public test::StoreTest {
protected:
    // Kept out of the constructor so that a test can run without any managers. The rig activates
    // its root last, after the level list is set. Stats() dereferences rig, so it needs this call
    // first.
    void Start() {
        ManagerRig::Options o;
        o.levels = {test::MakeLevel("LEVEL1")};
        rig = std::make_unique<ManagerRig>(world, o);
    }
    PlayerStats& Stats() { return *rig->stats; }

    // StoreTest is a base class and so is built before the members, which lets AddDevice run here.
    // The call also makes this device's stores the current services before any manager exists.
    Device& device = AddDevice("a");
    World world;
    test::FreshManagers managers;
    std::unique_ptr<ManagerRig> rig;
};

// Every per-device setting can be set back to a lower value (forced or
// plain local writes), and none of them is seen by the cloud.
TEST_F(PlayerStatsTest, DeviceSettingsStoreOnThisDeviceAndCanMoveBackwards) {
    Start();
    // Switches share the int signature with the numbers: v != 0 on the way in and int() on the way
    // out, so the values 1 and 0 suit each row.
    struct Case {
        const char* key;
        std::function<void(PlayerStats&, int)> set;
        std::function<int(const PlayerStats&)> get;
    };
    const Case cases[] = {
        {PlayerStats::kQualitySettingKey, [](PlayerStats& s, int v) { s.SetQualitySetting(v); },
         [](const PlayerStats& s) { return s.GetQualitySetting(); }},
        {PlayerStats::kGameModeKey, [](PlayerStats& s, int v) { s.SetGameMode(v); },
         [](const PlayerStats& s) { return s.GetGameMode(); }},
        {PlayerStats::kFrameRateTargetKey, [](PlayerStats& s, int v) { s.SetFrameRateTarget(v); },
         [](const PlayerStats& s) { return s.GetFrameRateTarget(); }},
        {PlayerStats::kLastLevelPlayedKey, [](PlayerStats& s, int v) { s.SetLastLevelPlayed(v); },
         [](const PlayerStats& s) { return s.GetLastLevelPlayed(); }},
        {PlayerStats::kGameModeTipKey, [](PlayerStats& s, int v) { s.SetGameModeTip(v != 0); },
         [](const PlayerStats& s) { return int(s.GetGameModeTip()); }},
        {PlayerStats::kSoundMutedKey, [](PlayerStats& s, int v) { s.SetSoundMuted(v != 0); },
         [](const PlayerStats& s) { return int(s.GetSoundMuted()); }},
        {PlayerStats::kMusicMutedKey, [](PlayerStats& s, int v) { s.SetMusicMuted(v != 0); },
         [](const PlayerStats& s) { return int(s.GetMusicMuted()); }},
        {PlayerStats::kHasSeenIntroKey, [](PlayerStats& s, int v) { s.SetHasSeenIntro(v != 0); },
         [](const PlayerStats& s) { return int(s.GetHasSeenIntro()); }},
        {PlayerStats::kAutoSignInToGPGSKey, [](PlayerStats& s, int v) { s.SetAutoSignInToGPGS(v != 0); },
         [](const PlayerStats& s) { return int(s.GetAutoSignInToGPGS()); }},
        {PlayerStats::kHasDownloadedOrbitraKey, [](PlayerStats& s, int v) { s.SetHasDownloadedOrbitra(v != 0); },
         [](const PlayerStats& s) { return int(s.GetHasDownloadedOrbitra()); }},
        {PlayerStats::kOrbitraPromptsKey, [](PlayerStats& s, int v) { s.SetOrbitraPrompts(v); },
         [](const PlayerStats& s) { return s.GetOrbitraPrompts(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        c.set(Stats(), 1);
        EXPECT_EQ(c.get(Stats()), 1);
        // The default of -1 tells a missing key from a stored 0.
        EXPECT_EQ(device.settings.GetInt(c.key, -1), 1);
        // Going down from 1 to 0 is the real check: a store that kept the higher value would still
        // read 1.
        c.set(Stats(), 0);
        EXPECT_EQ(c.get(Stats()), 0);
        EXPECT_EQ(device.settings.GetInt(c.key, -1), 0);
        EXPECT_FALSE(device.cloud.Has(c.key));
    }
}

TEST_F(PlayerStatsTest, SessionsStoreTheMergedCountButKeepTheGivenOne) {
    Start();
    // A count placed in the cloud after the managers came up. SetSessions(3) merges 3 with 50, so
    // both stores end on 50 while the getter still answers 3.
    device.cloud.SetDouble(PlayerStats::kSessionsKey, 50);
    Stats().SetSessions(3);
    EXPECT_EQ(Stats().GetSessions(), 3);
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kSessionsKey), 50);
    EXPECT_EQ(device.cloud.GetDouble(PlayerStats::kSessionsKey), 50);

    // 60 is above the merged 50, so this time both stores take the given count.
    Stats().SetSessions(60);
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kSessionsKey), 60);
    EXPECT_EQ(device.cloud.GetDouble(PlayerStats::kSessionsKey), 60);
}

TEST_F(PlayerStatsTest, TheMuteSwitchesReachTheDirector) {
    Start();
    Stats().SetSoundMuted(true);
    EXPECT_EQ(rig->audio->GetMasterVolume(), 0.0f);
    Stats().SetSoundMuted(false);
    EXPECT_EQ(rig->audio->GetMasterVolume(), 1.0f);

    Stats().SetMusicMuted(true);
    EXPECT_TRUE(rig->game->musicMuted);
    EXPECT_EQ(rig->audio->GetMasterVolume(), 1.0f);   // music is not the sound switch
    Stats().SetMusicMuted(false);
    EXPECT_FALSE(rig->game->musicMuted);
}

TEST_F(PlayerStatsTest, OnlyTheIntroFlagAndTheSessionCountOfTheDeviceSettingsReachTheCloud) {
    Start();
    PlayerStats& s = Stats();
    // The second pass writes over values that are already stored and have been through a reload,
    // so first and repeated writes are both covered.
    for (int pass = 0; pass < 2; ++pass) {
        s.SetQualitySetting(2);
        s.SetGameMode(5);
        s.SetGameModeTip(true);
        s.SetFrameRateTarget(0);
        s.SetLastLevelPlayed(4);
        s.SetSoundMuted(true);
        s.SetMusicMuted(true);
        s.SetHasSeenIntro(true);
        s.SetAutoSignInToGPGS(true);
        s.SetHasDownloadedOrbitra(true);
        s.SetOrbitraPrompts(7);
        rig->game->Load();   // a reload merges what merges and stores everything again
    }
    // Has looks for the key itself, so even the frame rate target of 0 would show up if it were
    // sent.
    for (const char* key : {PlayerStats::kQualitySettingKey, PlayerStats::kGameModeKey, PlayerStats::kGameModeTipKey,
                            PlayerStats::kFrameRateTargetKey, PlayerStats::kLastLevelPlayedKey, PlayerStats::kSoundMutedKey,
                            PlayerStats::kMusicMutedKey, PlayerStats::kAutoSignInToGPGSKey,
                            PlayerStats::kHasDownloadedOrbitraKey, PlayerStats::kOrbitraPromptsKey})
        EXPECT_FALSE(device.cloud.Has(key)) << key;
    EXPECT_TRUE(device.cloud.GetBool(PlayerStats::kHasSeenIntroKey));
    // The test never calls SetSessions. A count of 3 fits one as Start brings the managers up and
    // one for each of the two reloads.
    EXPECT_EQ(device.cloud.GetDouble(PlayerStats::kSessionsKey), 3);
}

TEST_F(PlayerStatsTest, WithoutACloudManagerTheRecordWorksFromMemory) {
    // Holds because Start is not called here. With a manager present the rest would test something
    // else, so the test stops at once.
    ASSERT_EQ(CloudManager::Instance, nullptr);
    Scene* scene = world.CreateScene("Alone");
    PlayerStats* s = scene->CreateObject("Record")->AddComponent<PlayerStats>();
    // Opened after the component is added, so the count below covers the setters alone.
    Log::Capture log;
    s->SetOrbitraPrompts(3);
    s->SetQualitySetting(2);
    s->SetSessions(4);
    s->SetSoundMuted(true);   // no GameManager either: nothing to pass it to
    EXPECT_EQ(s->GetOrbitraPrompts(), 3);
    EXPECT_EQ(s->GetQualitySetting(), 2);
    EXPECT_EQ(s->GetSessions(), 4);
    EXPECT_TRUE(s->GetSoundMuted());
    // One error for each of the four setter calls above.
    EXPECT_EQ(log.Count(LogLevel::Error, "kept in memory only"), 4u);
    // The device's settings are open and current, yet the value is not there: the record does not
    // write around the cloud manager.
    EXPECT_FALSE(device.settings.HasKey(PlayerStats::kOrbitraPromptsKey));
}

} // namespace
} // namespace kvx
