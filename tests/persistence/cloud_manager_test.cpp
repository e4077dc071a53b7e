/*
 * Drives a CloudManager against two stores, this device's settings and a cloud key-value store,
 * and checks what both hold after a call. With sync on, a save or load merges the two sides and
 * writes the winner back, while a forced save overwrites both; with sync off the cloud is left
 * alone. Later tests take a store away, add a second device on the same cloud, or raise external
 * changes by hand and count the game's sessions to see whether the record was reloaded. Start must
 * run before Store is used, since it builds the rig.
 */
#include "persistence/cloud_manager.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "persistence/store_fixture.h"
#include "support/fresh_managers.h"

namespace kvx {
namespace {

using test::Device;
using test::ManagerRig;

class CloudManagerTest : public ::testing::Test, public test::StoreTest {
protected:
    // Not part of the fixture's construction, because some tests must change the services or fill
    // the cloud before the manager starts. The order of the levels matters: LEVEL1 is levels[0]
    // and LEVEL3 is levels[1] in the game manager.
    void Start(bool debugMode = false, bool withGame = false) {
        ManagerRig::Options o;
        o.debugMode = debugMode;
        o.withGameManager = withGame;
        o.levels = {test::MakeLevel("LEVEL1"), test::MakeLevel("LEVEL3")};
        rig = std::make_unique<ManagerRig>(world, o);
    }
    CloudManager& Store() { return *rig->cloud; }
    // Needs Start with withGame set. Loading the record counts a session, so the number serves as
    // a counter of reloads: 1 after the start, one more for each reload.
    int Sessions() { return rig->game->GetSessions(); }

    // Members are built in this order and destroyed in reverse, so the rig goes before the world
    // it was built on, and the device is in place before either.
    Device& device = AddDevice("a");
    World world;
    test::FreshManagers managers;
    std::unique_ptr<ManagerRig> rig;
};

// Merging saves -----------------------------------------------------------------

TEST_F(CloudManagerTest, AMergeSaveKeepsTheLargerOfTheGivenAndTheCloudValueOnBothSides) {
    Start();
    struct Case {
        int given, cloud, expected;
    };
    // The given value is smaller, larger and equal in turn. For 5 against 8 the call returns 8 and
    // both stores end at 8, so the caller has to go on with the returned value and not its own.
    for (Case c : {Case{5, 8, 8}, Case{5, 3, 5}, Case{5, 5, 5}}) {
        SCOPED_TRACE(testing::Message() << c.given << " against cloud " << c.cloud);
        // Int keys are held as doubles in the cloud, so the test has to write and read them that
        // way.
        device.cloud.SetDouble("k", c.cloud);
        EXPECT_EQ(Store().Save(c.given, "k", true), c.expected);
        EXPECT_EQ(device.settings.GetInt("k"), c.expected);
        EXPECT_EQ(device.cloud.GetDouble("k"), c.expected);
    }

    device.cloud.SetDouble("f", 0.75);
    EXPECT_FLOAT_EQ(Store().Save(0.5f, "f", true), 0.75f);
    EXPECT_FLOAT_EQ(device.settings.GetFloat("f"), 0.75f);
    EXPECT_FLOAT_EQ(Store().Save(0.9f, "f", true), 0.9f);
    // The cloud's double is cast back to float before the comparison, since 0.9f widened to double
    // is not the double 0.9.
    EXPECT_FLOAT_EQ(static_cast<float>(device.cloud.GetDouble("f")), 0.9f);

    // Above 2147483647, so a value cut to 32 bits anywhere on the way would show. This device
    // keeps longs as decimal text, the cloud as longs.
    device.cloud.SetLong("l", 9'000'000'000);
    EXPECT_EQ(Store().Save(int64_t{5}, "l", true), 9'000'000'000);
    EXPECT_EQ(device.settings.GetString("l"), "9000000000");
    EXPECT_EQ(Store().Save(int64_t{9'000'000'001}, "l", true), 9'000'000'001);
    EXPECT_EQ(device.cloud.GetLong("l"), 9'000'000'001);

    const DateTime earlier = *DateTime::FromIso("2026-01-01T00:00:00Z");
    const DateTime later = *DateTime::FromIso("2026-12-23T10:48:26Z");
    device.cloud.SetLong("d", later.ticks);
    // Dates merge by their ticks, so the later one wins: the earlier date is given and the cloud's
    // comes back.
    EXPECT_EQ(Store().Save(earlier, "d", true), later);
    EXPECT_EQ(device.settings.GetString("d"), std::to_string(later.ticks));
}

TEST_F(CloudManagerTest, AMergeSaveOfATruthValueCannotClearTrue) {
    Start();
    struct Case {
        bool given, cloud, expected;
    };
    // The merge works as an OR of the two sides. Clearing a flag that is true in the cloud takes a
    // forced save.
    for (Case c : {Case{false, true, true}, Case{true, false, true}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.given << " against cloud " << c.cloud);
        device.cloud.SetBool("b", c.cloud);
        EXPECT_EQ(Store().Save(c.given, "b", true), c.expected);
        // The default of -1 tells a stored false, which is 0, from a key that was never written.
        EXPECT_EQ(device.settings.GetInt("b", -1), c.expected ? 1 : 0);
        EXPECT_EQ(device.cloud.GetBool("b"), c.expected);
    }
}

TEST_F(CloudManagerTest, AMergeSaveOfATextPrefersTheGivenTextUnlessItIsEmpty) {
    Start();
    struct Case {
        const char *given, *cloud, *expected;
    };
    // Texts have no larger value, so the given one wins and the cloud's is used only to fill an
    // empty one.
    for (Case c : {Case{"mine", "theirs", "mine"}, Case{"", "theirs", "theirs"}, Case{"", "", ""}}) {
        SCOPED_TRACE(testing::Message() << "'" << c.given << "' against cloud '" << c.cloud << "'");
        device.cloud.SetString("t", c.cloud);
        EXPECT_EQ(Store().Save(c.given, "t", true), c.expected);   // a literal is a text, not a bool
        EXPECT_EQ(device.settings.GetString("t"), c.expected);
        EXPECT_EQ(device.cloud.GetString("t"), c.expected);
    }
    EXPECT_EQ(Store().Save(std::string("other"), "t", true), "other");
}

TEST_F(CloudManagerTest, WithoutSyncTheValueIsStoredAsGivenAndTheCloudIsLeftAlone) {
    Start();
    // Both sides hold more than the 5 saved below, so a merge would have answered 8.
    device.settings.SetInt("k", 8);
    device.cloud.SetDouble("k", 8);
    EXPECT_EQ(Store().Save(5, "k", false), 5);
    EXPECT_EQ(device.settings.GetInt("k"), 5);
    EXPECT_EQ(device.cloud.GetDouble("k"), 8);

    EXPECT_EQ(Store().Save(int64_t{-3}, "l", false), -3);
    EXPECT_EQ(Store().Save(false, "b", false), false);
    EXPECT_EQ(Store().Save("x", "t", false), "x");
    EXPECT_EQ(device.settings.GetString("l"), "-3");
    EXPECT_EQ(device.settings.GetInt("b", -1), 0);
    // Has is asked and not a value, because a false or empty value written by mistake would read
    // the same as an absent key.
    for (const char* key : {"l", "b", "t"}) EXPECT_FALSE(device.cloud.Has(key)) << key;
}

// Forced saves -------------------------------------------------------------------

TEST_F(CloudManagerTest, AForcedSaveMovesBothSidesBackwards) {
    Start();
    // In each block both sides start above the value that is forced, so a merging save would keep
    // the old one.
    device.settings.SetInt("i", 300);
    device.cloud.SetDouble("i", 300);
    Store().ForceSave(1, "i", true);
    EXPECT_EQ(device.settings.GetInt("i"), 1);
    EXPECT_EQ(device.cloud.GetDouble("i"), 1);

    device.settings.SetString("l", "300");
    device.cloud.SetLong("l", 300);
    Store().ForceSave(int64_t{1}, "l", true);
    EXPECT_EQ(device.settings.GetString("l"), "1");
    EXPECT_EQ(device.cloud.GetLong("l"), 1);

    device.settings.SetFloat("f", 300.0f);
    device.cloud.SetDouble("f", 300.0);
    Store().ForceSave(1.0f, "f", true);
    EXPECT_EQ(device.settings.GetFloat("f"), 1.0f);
    EXPECT_EQ(device.cloud.GetDouble("f"), 1.0);

    device.settings.SetInt("b", 1);
    device.cloud.SetBool("b", true);
    Store().ForceSave(false, "b", true);
    EXPECT_EQ(device.settings.GetInt("b", -1), 0);
    EXPECT_FALSE(device.cloud.GetBool("b"));

    // The first save puts the later date in place and the second must replace it with the earlier
    // one.
    Store().ForceSave(DateTime{300}, "d", true);
    Store().ForceSave(DateTime{1}, "d", true);
    EXPECT_EQ(device.settings.GetString("d"), "1");
    EXPECT_EQ(device.cloud.GetLong("d"), 1);

    Store().ForceSave("old", "t", true);
    Store().ForceSave("", "t", true);
    // The default of "?" shows that the empty text was really stored and the key not merely
    // missing.
    EXPECT_EQ(device.settings.GetString("t", "?"), "");
    EXPECT_EQ(device.cloud.GetString("t"), "");
}

TEST_F(CloudManagerTest, AForcedSaveWithoutSyncStaysOnThisDevice) {
    Start();
    device.cloud.SetDouble("i", 300);
    Store().ForceSave(1, "i", false);
    Store().ForceSave(true, "b", false);
    // The new value is on this device while the cloud keeps its 300; the next synced load of this
    // key would merge the two again.
    EXPECT_EQ(device.settings.GetInt("i"), 1);
    EXPECT_EQ(device.cloud.GetDouble("i"), 300);
    EXPECT_FALSE(device.cloud.Has("b"));
}

// Merging loads --------------------------------------------------------------------

TEST_F(CloudManagerTest, AMergeLoadOfAKeyNeitherSideHoldsReturnsNothingAndWritesNothing) {
    Start();
    EXPECT_EQ(Store().LoadInt("i", true), 0);
    EXPECT_EQ(Store().LoadFloat("f", true), 0.0f);
    EXPECT_EQ(Store().LoadLong("l", true), 0);
    EXPECT_FALSE(Store().LoadBool("b", true));
    EXPECT_EQ(Store().LoadString("t", true), "");
    // The defaults returned above must not be stored: a key that exists on either side would no
    // longer count as absent.
    for (const char* key : {"i", "f", "l", "b", "t"}) {
        EXPECT_FALSE(device.settings.HasKey(key)) << key;
        EXPECT_FALSE(device.cloud.Has(key)) << key;
    }
}

TEST_F(CloudManagerTest, AMergeLoadWritesTheWinnerToTheSideThatHadLess) {
    Start();
    // Two keys with the loser on opposite sides: 7 here against 9 in the cloud, then the reverse.
    // Both loads give 9 and only the side with 7 needs the write.
    device.settings.SetInt("lowLocal", 7);
    device.cloud.SetDouble("lowLocal", 9);
    device.settings.SetInt("lowCloud", 9);
    device.cloud.SetDouble("lowCloud", 7);
    EXPECT_EQ(Store().LoadInt("lowLocal", true), 9);
    EXPECT_EQ(Store().LoadInt("lowCloud", true), 9);
    EXPECT_EQ(device.settings.GetInt("lowLocal"), 9);
    EXPECT_EQ(device.cloud.GetDouble("lowCloud"), 9);

    device.settings.SetFloat("f", 1.0f);
    device.cloud.SetDouble("f", 0.25);
    EXPECT_EQ(Store().LoadFloat("f", true), 1.0f);
    EXPECT_EQ(device.cloud.GetDouble("f"), 1.0);

    // The local text is parsed to a number before it is compared, and the winner is written back
    // as text.
    device.settings.SetString("l", "12");
    device.cloud.SetLong("l", 9'000'000'000);
    EXPECT_EQ(Store().LoadLong("l", true), 9'000'000'000);
    EXPECT_EQ(device.settings.GetString("l"), "9000000000");

    // One flag is absent here and true in the cloud, the other true here and false in the cloud.
    // Either way true wins and reaches the other side.
    device.cloud.SetBool("cloudTrue", true);
    device.settings.SetInt("localTrue", 1);
    device.cloud.SetBool("localTrue", false);
    EXPECT_TRUE(Store().LoadBool("cloudTrue", true));
    EXPECT_TRUE(Store().LoadBool("localTrue", true));
    EXPECT_EQ(device.settings.GetInt("cloudTrue"), 1);
    EXPECT_TRUE(device.cloud.GetBool("localTrue"));

    // A text absent here is filled from the cloud; where both sides hold one, this device's wins
    // and replaces the cloud's.
    device.cloud.SetString("cloudText", "theirs");
    device.settings.SetString("bothText", "mine");
    device.cloud.SetString("bothText", "theirs");
    EXPECT_EQ(Store().LoadString("cloudText", true), "theirs");
    EXPECT_EQ(Store().LoadString("bothText", true), "mine");
    EXPECT_EQ(device.settings.GetString("cloudText"), "theirs");
    EXPECT_EQ(device.cloud.GetString("bothText"), "mine");
}

TEST_F(CloudManagerTest, ALoadWithoutSyncReadsThisDeviceOnly) {
    Start();
    device.settings.SetInt("k", 3);
    device.cloud.SetDouble("k", 10);
    EXPECT_EQ(Store().LoadInt("k", false), 3);
    // Neither side changes: the cloud's larger 10 is not seen, and the 3 is not sent to it.
    EXPECT_EQ(device.cloud.GetDouble("k"), 10);
    EXPECT_EQ(device.settings.GetInt("k"), 3);
}

TEST_F(CloudManagerTest, CloudNumbersOfIntKeysAreTruncatedAndLocalTruthIsAnyNonZeroInt) {
    Start();
    // The fraction is dropped, not rounded, and the truncated 7 is also what this device stores.
    device.cloud.SetDouble("i", 7.9);
    EXPECT_EQ(Store().LoadInt("i", true), 7);
    EXPECT_EQ(device.settings.GetInt("i"), 7);
    device.cloud.SetDouble("huge", 1e300);   // saturates rather than wrapping to a negative
    EXPECT_EQ(Store().LoadInt("huge", true), std::numeric_limits<int>::max());

    device.settings.SetInt("b", 5);
    EXPECT_TRUE(Store().LoadBool("b", false));
    // Negative numbers count as true as well; only 0 is false.
    device.settings.SetInt("b", -1);
    EXPECT_TRUE(Store().LoadBool("b", false));
}

// Dates ---------------------------------------------------------------------------

TEST_F(CloudManagerTest, LoadingAnAbsentDateStoresAndReturnsTheFallback) {
    Start();
    const DateTime fallback = *DateTime::FromIso("2026-12-23T10:48:26Z");
    // An absent date is not just answered with the fallback but stored, on both sides with sync
    // and on this device alone without it. The next load then finds a date and ignores its own
    // fallback.
    EXPECT_EQ(Store().LoadDateTime("synced", fallback, true), fallback);
    EXPECT_EQ(device.settings.GetString("synced"), std::to_string(fallback.ticks));
    EXPECT_EQ(device.cloud.GetLong("synced"), fallback.ticks);

    EXPECT_EQ(Store().LoadDateTime("local", fallback, false), fallback);
    EXPECT_EQ(device.settings.GetString("local"), std::to_string(fallback.ticks));
    EXPECT_FALSE(device.cloud.Has("local"));
}

TEST_F(CloudManagerTest, LoadingAStoredDateReturnsItAndIgnoresTheFallback) {
    Start();
    const DateTime stored = *DateTime::FromIso("2030-06-01T08:00:00Z");
    const DateTime fallback = *DateTime::FromIso("2026-12-23T10:48:26Z");
    // The date is only in the cloud, so the load also has to bring it to this device.
    device.cloud.SetLong("d", stored.ticks);
    EXPECT_EQ(Store().LoadDateTime("d", fallback, true), stored);
    EXPECT_EQ(device.settings.GetString("d"), std::to_string(stored.ticks));

    // Only this device is asked without sync: the cloud's date is not seen,
    // and the fallback is returned as given even though the cloud's is later.
    device.cloud.SetLong("e", stored.ticks);
    EXPECT_EQ(Store().LoadDateTime("e", fallback, false), fallback);
}

TEST_F(CloudManagerTest, AStoredLongThatIsNotANumberLogsAnErrorAndLoadsAsZero) {
    Start();
    // The whole text must be a number: the leading 12 is not used.
    device.settings.SetString("l", "12abc");
    device.cloud.SetLong("l", 4);
    Log::Capture log;
    EXPECT_EQ(Store().LoadLong("l", false), 0);
    EXPECT_EQ(log.Count(LogLevel::Error, "'l'"), 1u);
    // With sync the unreadable local text fails the load before any merge, so the answer is 0 and
    // not the cloud's valid 4.
    EXPECT_EQ(Store().LoadLong("l", true), 0);
    EXPECT_EQ(log.Count(LogLevel::Error, "'l'"), 2u);
    EXPECT_EQ(device.cloud.GetLong("l"), 4);   // a failed load writes nothing

    // A date on such a key takes the fallback path, which repairs the stored text.
    const DateTime fallback{123456789};
    device.settings.SetString("d", "not a date");
    EXPECT_EQ(Store().LoadDateTime("d", fallback, false), fallback);
    EXPECT_EQ(device.settings.GetString("d"), "123456789");
    // Reading the key as a long proves the repair: the text now parses, without the fallback's
    // help.
    EXPECT_EQ(Store().LoadLong("d", false), 123456789);
}

// Failures ------------------------------------------------------------------------

TEST_F(CloudManagerTest, WithoutACloudStoreSavesAnswerTheGivenValueAndLoadsNothing) {
    Start();
    // Taken away after the start, so this also shows that the manager asks for the store at the
    // time of each call and does not hold on to it.
    Services().cloud = nullptr;
    Log::Capture log;
    EXPECT_EQ(Store().Save(5, "i", true), 5);
    EXPECT_EQ(Store().Save(true, "b", true), true);
    EXPECT_EQ(Store().Save("x", "t", true), "x");
    EXPECT_EQ(Store().LoadInt("i", true), 0);
    EXPECT_EQ(Store().LoadString("t", true), "");
    const DateTime fallback{42};
    EXPECT_EQ(Store().LoadDateTime("d", fallback, true), fallback);
    // Six synced calls were made, and each logs at least once. The bound is a minimum because
    // loading a date may log more than once: its load and the storing of the fallback can both
    // fail.
    EXPECT_GE(log.Count(LogLevel::Error, "cloud store is not available"), 6u);

    // A forced save stops at the failing step: the local write, which comes first, is done.
    Store().ForceSave(7, "forced", true);
    EXPECT_EQ(device.settings.GetInt("forced"), 7);
    EXPECT_EQ(log.Count(LogLevel::Error, "'forced'"), 1u);

    // Without sync the cloud is not needed at all.
    log.Clear();
    // The saved 9 is read back, so the local path works fully and without an error.
    EXPECT_EQ(Store().Save(9, "i", false), 9);
    EXPECT_EQ(Store().LoadInt("i", false), 9);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(CloudManagerTest, WithoutStoredSettingsEveryOperationFailsQuietlyToItsFallback) {
    Start();
    Services().settings = nullptr;
    Log::Capture log;
    EXPECT_EQ(Store().Save(5, "i", true), 5);
    EXPECT_EQ(Store().Save(0.5f, "f", false), 0.5f);
    Store().ForceSave(int64_t{3}, "l", true);
    EXPECT_FALSE(device.cloud.Has("l"));   // stopped at the local step
    EXPECT_EQ(Store().LoadFloat("f", true), 0.0f);
    EXPECT_FALSE(Store().LoadBool("b", false));
    // One message for each of the five calls, whether it saves or loads and with or without sync:
    // a call stops at its first failure.
    EXPECT_EQ(log.Count(LogLevel::Error, "stored settings are not available"), 5u);
}

TEST_F(CloudManagerTest, ACloudWriteRefusedOverTheLimitsIsLoggedAndTheGivenValueReturned) {
    Start();
    // One byte more than a single value may have.
    const std::string big(ICloudKeyValueStore::kMaxValueBytes + 1, 'x');
    Log::Capture log;
    EXPECT_EQ(Store().Save(big, "huge", true), big);
    // The message names the key in quotes, so whoever reads the log can tell which value did not
    // reach the cloud.
    EXPECT_EQ(log.Count(LogLevel::Error, "'huge'"), 1u);
    EXPECT_FALSE(device.cloud.Has("huge"));
    EXPECT_EQ(device.settings.GetString("huge").size(), big.size());   // this device keeps it
}

// Debug keys ------------------------------------------------------------------------

TEST_F(CloudManagerTest, InDebugModeEveryLoadedKeyIsRecordedOnceInOrderOfFirstLoad) {
    Start(/*debugMode=*/true);
    Store().LoadInt("A", true);
    Store().LoadBool("B", false);
    // A second load of A, with another type and without sync, adds nothing: keys are recorded by
    // name alone.
    Store().LoadString("A", false);
    Store().LoadDateTime("C", DateTime{5}, true);
    Store().LoadFloat("a", true);   // keys compare case-sensitively
    Store().Save(1, "saved", true); // saves are not loads
    EXPECT_EQ(Store().loadedKeys, (std::vector<std::string>{"A", "B", "C", "a"}));
}

TEST_F(CloudManagerTest, OutsideDebugModeNoKeyIsRecorded) {
    Start(/*debugMode=*/false);
    Store().LoadInt("A", true);
    // The recording method checks the mode itself, so calling it directly records nothing either.
    Store().StoreDebugKey("B");
    EXPECT_TRUE(Store().loadedKeys.empty());

    // No DebugManager at all counts as debug mode off.
    rig->debug->enableDebugMode = true;
    DebugManager* saved = DebugManager::Instance;
    DebugManager::Instance = nullptr;
    Store().LoadInt("A", true);
    // Put back before the test ends, since the rig still holds that manager.
    DebugManager::Instance = saved;
    EXPECT_TRUE(Store().loadedKeys.empty());
}

// Erasing ---------------------------------------------------------------------------

TEST_F(CloudManagerTest, ClearSaveDataErasesBothStoresForEveryDeviceAndQuits) {
    Start(/*debugMode=*/true);
    Store().Save(3, "LEVEL1_totalRetries", true);
    Store().LoadInt("LEVEL1_totalRetries", true);
    Store().Save(true, "never_loaded", true);
    Store().Save(4, "local_only", false);
    // The frame end carries the values to the disk and the shared cloud, so the erase has more to
    // undo than what is in memory.
    device.EndFrame();
    // Only one of the three keys was ever loaded, so an erase that went by this list would leave
    // the other two behind.
    ASSERT_EQ(Store().loadedKeys.size(), 1u);

    Store().ClearSaveData();
    EXPECT_TRUE(world.QuitRequested());
    for (const char* key : {"LEVEL1_totalRetries", "never_loaded", "local_only"}) {
        EXPECT_FALSE(device.settings.HasKey(key)) << key;
        EXPECT_FALSE(device.cloud.Has(key)) << key;
    }

    // The erase reached the disk and the shared cloud, without a frame end.
    Settings reopened;
    ASSERT_TRUE(reopened.Open(temp.path + "/data-a"));
    EXPECT_FALSE(reopened.HasKey("local_only"));
    // A store with its own local file but the same shared directory stands for another device,
    // which must find the keys gone too.
    SqliteCloudStore other(cloudDir, temp.Sub("data-b") + "/cloud_device.db", "b");
    ASSERT_TRUE(other.Initialize());
    EXPECT_FALSE(other.Has("LEVEL1_totalRetries"));
    EXPECT_FALSE(other.Has("never_loaded"));
}

TEST_F(CloudManagerTest, ClearSaveDataWithDebugModeOffStillErasesBothStores) {
    Start(/*debugMode=*/false);
    Store().Save(3, "LEVEL1_totalRetries", true);
    Store().LoadInt("LEVEL1_totalRetries", true);
    // The list is empty when the erase runs, so the erase cannot depend on it.
    ASSERT_TRUE(Store().loadedKeys.empty());
    Store().ClearSaveData();
    EXPECT_FALSE(device.settings.HasKey("LEVEL1_totalRetries"));
    EXPECT_FALSE(device.cloud.Has("LEVEL1_totalRetries"));
    EXPECT_TRUE(world.QuitRequested());
}

TEST_F(CloudManagerTest, ClearSaveDataWithoutACloudStoreStillErasesThisDevice) {
    Start();
    Store().Save(3, "k", false);
    Services().cloud = nullptr;
    Log::Capture log;
    // The missing cloud is logged once and skipped; the local erase and the quit still happen.
    Store().ClearSaveData();
    EXPECT_FALSE(device.settings.HasKey("k"));
    EXPECT_TRUE(world.QuitRequested());
    EXPECT_EQ(log.Count(LogLevel::Error, "no cloud store"), 1u);
}

TEST_F(CloudManagerTest, SaveToDiskPutsPendingSettingsOnTheDisk) {
    Start();
    Store().Save(11, "k", false);
    // No frame end runs in this test, so the value can reach the disk only through this call.
    Store().SaveToDisk();
    Settings reopened;
    ASSERT_TRUE(reopened.Open(temp.path + "/data-a"));
    EXPECT_EQ(reopened.GetInt("k"), 11);
}

// External changes --------------------------------------------------------------------

TEST_F(CloudManagerTest, AnExternalChangeOfALevelKeyReloadsTheRecordOnce) {
    Start(false, /*withGame=*/true);
    // The start itself loads the record and counts as the first session, the base for the count
    // below.
    ASSERT_EQ(Sessions(), 1);
    device.EndFrame();

    Device& other = AddDevice("b");
    // The second device needs its own first sync, because a store drops writes made before it.
    ASSERT_TRUE(other.cloud.Initialize());
    other.cloud.SetDouble("LEVEL3_totalRetries", 4);
    other.cloud.SetDouble("LEVEL3_shieldsUsed", 2);
    other.cloud.SetDouble("LEVEL1_checkpointsUsed", 1);
    // The frame end publishes the three writes to the shared cloud, where the first device's poll
    // can find them.
    other.EndFrame();
    device.Use();

    device.Poll();
    EXPECT_EQ(Sessions(), 2);   // one reload for three matching keys
    EXPECT_EQ(rig->game->levels[1].totalRetries, 4);
    EXPECT_EQ(rig->game->levels[1].shieldsUsed, 2);
    EXPECT_EQ(rig->game->levels[0].checkpointsUsed, 1);
    // The reload goes through synced loads, so the cloud's 4 is also stored on this device.
    EXPECT_EQ(device.settings.GetInt("LEVEL3_totalRetries"), 4);
}

TEST_F(CloudManagerTest, OnlyKeysOfTheRecordCauseAReload) {
    Start(false, /*withGame=*/true);
    CloudManager& store = Store();
    struct Case {
        std::vector<std::string> keys;
        int reloads;
    };
    // Level keys and player stats belong to the record; achievements, game modes and player
    // settings do not. In a mixed list one matching key is enough.
    const Case cases[] = {
        {{"achievements_deaths"}, 0},
        {{"GAMEMODE_BLITZ_highscore", "playerSettings_sessions"}, 0},
        {{"level3_totalRetries"}, 0},   // the test is case-sensitive
        {{}, 0},
        {{"achievements_deaths", "LEVEL3_totalRetries"}, 1},
        {{"playerStats_orbitraPrompts"}, 1},
    };
    for (const Case& c : cases) {
        // Sessions add up over the cases, so each one is judged by the difference.
        const int before = Sessions();
        store.OnKeyValueStoreChanged(CloudChangeReason::ServerChange, c.keys);
        EXPECT_EQ(Sessions() - before, c.reloads) << testing::PrintToString(c.keys);
    }
    // The reason does not matter, except for a refused write of our own (below).
    for (CloudChangeReason r : {CloudChangeReason::InitialSync, CloudChangeReason::AccountChange}) {
        const int before = Sessions();
        store.OnKeyValueStoreChanged(r, {"LEVEL1_totalRetries"});
        EXPECT_EQ(Sessions() - before, 1) << CloudChangeReasonName(r);
    }
}

TEST_F(CloudManagerTest, ARefusedWriteOfARecordKeyDoesNotStartAReloadLoop) {
    Start(false, /*withGame=*/true);
    const int before = Sessions();
    Log::Capture log;
    // This reason reports our own write being refused. A reload would store the record again, be
    // refused again and so go round without end; the keys are only named in a warning.
    Store().OnKeyValueStoreChanged(CloudChangeReason::QuotaViolation, {"LEVEL1_totalRetries"});
    EXPECT_EQ(Sessions(), before);
    EXPECT_EQ(log.Count(LogLevel::Warning, "LEVEL1_totalRetries"), 1u);
}

TEST_F(CloudManagerTest, WithoutAGameManagerAnExternalChangeDoesNothing) {
    Start(false, /*withGame=*/false);
    ASSERT_EQ(GameManager::Instance, nullptr);
    Store().OnKeyValueStoreChanged(CloudChangeReason::ServerChange, {"LEVEL1_totalRetries"});
    // Loading a record stores the session count, so the absent key shows that no load took place.
    EXPECT_FALSE(device.settings.HasKey(PlayerStats::kSessionsKey));   // no record was loaded
}

TEST_F(CloudManagerTest, ADisabledStoreHearsNoExternalChanges) {
    Start(false, /*withGame=*/true);
    Device& other = AddDevice("b");
    ASSERT_TRUE(other.cloud.Initialize());
    device.Use();

    Store().SetEnabled(false);
    // Disabling removes the handler from the store's event, so nothing is left to call and not
    // merely ignored.
    EXPECT_EQ(device.cloud.ExternalChange.Count(), 0u);
    other.cloud.SetDouble("LEVEL1_totalRetries", 2);
    other.EndFrame();
    device.Poll();
    // The poll took in the other device's change with nobody listening, so the game still has its
    // first session only.
    EXPECT_EQ(Sessions(), 1);

    Store().SetEnabled(true);
    EXPECT_EQ(device.cloud.ExternalChange.Count(), 1u);
    // A new value is needed for a new change to report. The sessions then go from 1 to 2, so the
    // change missed while disabled is not made up for by a reload of its own.
    other.cloud.SetDouble("LEVEL1_totalRetries", 3);
    other.EndFrame();
    device.Poll();
    EXPECT_EQ(Sessions(), 2);
    EXPECT_EQ(rig->game->levels[0].totalRetries, 3);
}

// A cloud store that reports a change of the record while it is being
// erased, as a platform may deliver one at any store call.
class ChangeDuringErase : public ICloudKeyValueStore {
public:
    // Keeps a reference, so the wrapped store has to outlive this object. Calls are passed on, but
    // the wrapped store's own change events are not: listeners here hear only what is raised on
    // this object.
    explicit ChangeDuringErase(ICloudKeyValueStore& s) : inner(s) {}
    bool Initialize() override { return inner.Initialize(); }
    bool Has(const std::string& k) override { return inner.Has(k); }
    ValueType TypeOf(const std::string& k) override { return inner.TypeOf(k); }
    double GetDouble(const std::string& k) override { return inner.GetDouble(k); }
    int64_t GetLong(const std::string& k) override { return inner.GetLong(k); }
    bool GetBool(const std::string& k) override { return inner.GetBool(k); }
    std::string GetString(const std::string& k) override { return inner.GetString(k); }
    bool SetDouble(const std::string& k, double v) override { return inner.SetDouble(k, v); }
    bool SetLong(const std::string& k, int64_t v) override { return inner.SetLong(k, v); }
    bool SetBool(const std::string& k, bool v) override { return inner.SetBool(k, v); }
    bool SetString(const std::string& k, const std::string& v) override { return inner.SetString(k, v); }
    void Remove(const std::string& k) override { inner.Remove(k); }
    // The order matters: the stores are empty when the event goes out, so a handler that reloaded
    // now would find no record and write a fresh one into data that is being erased.
    void RemoveAll() override {
        inner.RemoveAll();
        ExternalChange.Raise(CloudChangeReason::ServerChange, {"LEVEL1_totalRetries"});
        ++raised;
    }
    void Poll(double t) override { inner.Poll(t); }
    void Flush() override { inner.Flush(); }
    ICloudKeyValueStore& inner;
    int raised = 0;
};

TEST_F(CloudManagerTest, AnExternalChangeDuringClearSaveDataIsIgnored) {
    ChangeDuringErase store(device.cloud);
    // Installed before Start, so that the manager subscribes to the wrapper's event and not to the
    // device's store.
    Services().cloud = &store;
    Start(false, /*withGame=*/true);
    ASSERT_EQ(Sessions(), 1);
    Store().ClearSaveData();
    // Confirms that the event was raised during the erase; otherwise the unchanged session count
    // would prove nothing.
    EXPECT_EQ(store.raised, 1);
    EXPECT_EQ(Sessions(), 1);
    EXPECT_FALSE(device.settings.HasKey(PlayerStats::kSessionsKey));   // nothing reloaded and stored again

    // Once the erase is over, changes are heard again: the reload finds an
    // empty record, a first start, and stores it anew.
    store.ExternalChange.Raise(CloudChangeReason::ServerChange, {"LEVEL1_totalRetries"});
    EXPECT_EQ(device.settings.GetInt(PlayerStats::kSessionsKey), 1);

    Services().cloud = &device.cloud;   // the wrapper goes before the world does
}

TEST_F(CloudManagerTest, InitializeStartsTheCloudStoresFirstSynchronisation) {
    // The device's store has not been initialised: writes before the first
    // sync are dropped by the store, so the only way this value can arrive
    // is through CloudManager's Initialize.
    Device& other = AddDevice("b");
    ASSERT_TRUE(other.cloud.Initialize());
    other.cloud.SetDouble("k", 6);
    other.EndFrame();
    device.Use();
    // The value is in the shared cloud but not yet in this device's view of it.
    EXPECT_FALSE(device.cloud.Has("k"));
    Start();
    EXPECT_EQ(CloudManager::Instance, rig->cloud);
    EXPECT_TRUE(device.cloud.IsReachable());
    // With nothing stored on this device, the 6 can only have come from the cloud.
    EXPECT_EQ(Store().LoadInt("k", true), 6);
}

} // namespace
} // namespace kvx
