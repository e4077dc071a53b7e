/*
 * Drives the SQLite-backed key-value store as several devices that share one cloud folder. Each
 * Device pairs a store, which has its own state file, with a record of the changes it was told. A
 * write lands in the local copy at once, Flush() pushes it to the shared file, and Poll() brings
 * in other devices' writes and raises notifications. Tests therefore go write, flush, poll, then
 * look at values and recorded changes. Folders are renamed to take the cloud away or to swap in
 * another account, and a Device built again with the same id plays a restart.
 */
#include "support/temp_dir.h"
#include "engine/core/log.h"
#include "engine/platform/sqlite_cloud_store.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kvx {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// Seconds on a clock that never goes back. Only the distance between two readings means anything,
// and some tests pass Poll() made-up times instead to move ahead without waiting.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Change {
    CloudChangeReason reason;
    std::vector<std::string> keys;
};

// One device: a store and what it was told.
struct Device {
    // The state file is named after the id, so a second Device with the same id and stateDir takes
    // up where the first one stopped. The handler holds this, so a Device must stay at the address
    // where it was built.
    Device(const std::string& cloudDir, const std::string& stateDir, const std::string& id)
        : store(std::make_unique<SqliteCloudStore>(cloudDir, (fs::path(stateDir) / (id + ".db")).string(), id)) {
        store->ExternalChange.Add([this](CloudChangeReason reason, const std::vector<std::string>& keys) {
            changes.push_back({reason, keys});
        });
    }
    SqliteCloudStore* operator->() { return store.get(); }
    size_t Count(CloudChangeReason reason) const {
        size_t n = 0;
        for (const Change& c : changes) n += c.reason == reason;
        return n;
    }
    const Change* Last(CloudChangeReason reason) const {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
            if (it->reason == reason) return &*it;
        }
        return nullptr;
    }
    std::unique_ptr<SqliteCloudStore> store;
    std::vector<Change> changes;
};

// Polls every device on the real clock until done() or the timeout; true if done.
bool PollUntil(std::vector<Device*> devices, const std::function<bool()>& done, double timeoutSeconds) {
    const double end = Now() + timeoutSeconds;
    while (true) {
        // Polling comes before the check and the check before the timeout, so done() is asked at
        // least once after a poll. Passing a done() that returns false turns this into a fixed
        // wait, used to show that nothing arrives.
        for (Device* d : devices) (*d)->Poll(Now());
        if (done()) return true;
        if (Now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Keys of the cloud file as another tool sees them: live keys only.
std::vector<std::string> CloudKeys(const std::string& cloudDbPath) {
    std::vector<std::string> keys;
    sqlite3* conn = nullptr;
    // Read-only, so looking never creates a missing file. If opening or preparing fails the list
    // stays empty, and a comparison with expected keys then fails.
    if (sqlite3_open_v2(cloudDbPath.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(conn, "SELECT key FROM kv WHERE type <> 0 ORDER BY key", -1, &q, nullptr) == SQLITE_OK) {
            while (sqlite3_step(q) == SQLITE_ROW) keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        }
        // The statement has to go before the connection, which SQLite will not close while one is
        // open. Both calls accept null, and a connection that failed to open still needs closing.
        sqlite3_finalize(q);
    }
    sqlite3_close(conn);
    return keys;
}

using Keys = std::vector<std::string>;

TEST(SqliteCloudStore, ValuesKeepTheirTypeOnAnotherDeviceAndAcrossARestart) {
    TempDir dir;
    fs::create_directory(dir.File("cloud"));
    {
        Device a(dir.File("cloud"), dir.path, "a");
        ASSERT_TRUE(a->Initialize());
        EXPECT_TRUE(a->SetDouble("LEVEL1_percentageCompleted", 0.625));
        EXPECT_TRUE(a->SetLong("ticks", 638000000000000000LL));
        EXPECT_TRUE(a->SetBool("LEVEL1_perfectRunCompleted", true));
        EXPECT_TRUE(a->SetString("name", "caf\xc3\xa9"));
        // SQLite turns a bound NaN into NULL, so this value tests that the store keeps it through
        // both the cloud file and the device's own.
        EXPECT_TRUE(a->SetDouble("nan", std::nan("")));
        a->Flush();
    }
    Device b(dir.File("cloud"), dir.path, "b");
    ASSERT_TRUE(b->Initialize());
    // Never initialized, so everything it returns has to come from the state file that the first a
    // left behind.
    Device again(dir.File("cloud"), dir.path, "a");
    // The restarted device reads its own copy before it has reached the cloud.
    for (Device* d : {&b, &again}) {
        SqliteCloudStore& s = *d->store;
        EXPECT_EQ(s.GetDouble("LEVEL1_percentageCompleted"), 0.625);
        EXPECT_EQ(s.GetLong("ticks"), 638000000000000000LL);
        EXPECT_TRUE(s.GetBool("LEVEL1_perfectRunCompleted"));
        EXPECT_EQ(s.GetString("name"), "caf\xc3\xa9");
        EXPECT_TRUE(std::isnan(s.GetDouble("nan")));
        EXPECT_FALSE(s.Has("absent"));
    }

    // Each getter's rule for the other types and for an absent key.
    struct Case {
        const char* key;
        double asDouble;
        int64_t asLong;
        bool asBool;
        const char* asString;
    };
    b->SetDouble("d", -2.75);
    b->SetDouble("bigDouble", 1e300);
    b->SetLong("l", 5);
    b->SetBool("f", false);
    b->SetString("s", "12");
    // A double read as an integer loses its fraction towards zero, -2.75 to -2, and gives 0 when
    // out of range like 1e300. Integers and booleans do not convert to double, so 5 reads as 0. As
    // a boolean, a non-zero number is true. Strings are not parsed: "12" is 0 as a number and
    // false as a boolean.
    for (const Case& c : std::vector<Case>{{"d", -2.75, -2, true, ""},
                                           {"bigDouble", 1e300, 0, true, ""},
                                           {"l", 0, 5, true, ""},
                                           {"f", 0, 0, false, ""},
                                           {"LEVEL1_perfectRunCompleted", 0, 1, true, ""},
                                           {"s", 0, 0, false, "12"},
                                           {"absent", 0, 0, false, ""}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(b->GetDouble(c.key), c.asDouble);
        EXPECT_EQ(b->GetLong(c.key), c.asLong);
        EXPECT_EQ(b->GetBool(c.key), c.asBool);
        EXPECT_EQ(b->GetString(c.key), c.asString);
    }
}

TEST(SqliteCloudStore, TwoDevicesSeeEachOthersWritesWithinASecondAndNeverTheirOwn) {
    TempDir dir;
    fs::create_directory(dir.File("cloud"));
    Device a(dir.File("cloud"), dir.path, "a");
    Device b(dir.File("cloud"), dir.path, "b");
    ASSERT_TRUE(a->Initialize());
    ASSERT_TRUE(b->Initialize());
    EXPECT_EQ(a->AccountId(), b->AccountId());
    EXPECT_FALSE(a->AccountId().empty());

    struct Step {
        const char* name;
        std::function<void()> write;   // on a
        Keys keys;                      // what b must be told
        std::function<bool()> seen;     // b's view afterwards
    };
    // The steps build on each other: by the time of "remove all", playerStats_x is already gone,
    // so b is told of LEVEL3_totalRetries alone.
    const std::vector<Step> steps = {
        {"set", [&] { a->SetDouble("LEVEL3_totalRetries", 9); a->SetString("playerStats_x", "y"); },
         {"LEVEL3_totalRetries", "playerStats_x"}, [&] { return b->GetDouble("LEVEL3_totalRetries") == 9; }},
        {"overwrite", [&] { a->SetDouble("LEVEL3_totalRetries", 10); }, {"LEVEL3_totalRetries"},
         [&] { return b->GetDouble("LEVEL3_totalRetries") == 10; }},
        {"remove", [&] { a->Remove("playerStats_x"); }, {"playerStats_x"}, [&] { return !b->Has("playerStats_x"); }},
        {"remove all", [&] { a->RemoveAll(); }, {"LEVEL3_totalRetries"}, [&] { return !b->Has("LEVEL3_totalRetries"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        b.changes.clear();
        step.write();
        a->Flush();
        ASSERT_TRUE(PollUntil({&a, &b}, [&] { return !b.changes.empty(); }, 1.0));
        ASSERT_EQ(b.changes.size(), 1u);
        EXPECT_EQ(b.changes[0].reason, CloudChangeReason::ServerChange);
        Keys keys = b.changes[0].keys;
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, step.keys);
        EXPECT_TRUE(step.seen());
    }

    // And the other way round; a writing the value b already holds tells b nothing.
    b->SetLong("fromB", 4);
    b->Flush();
    ASSERT_TRUE(PollUntil({&a, &b}, [&] { return a->GetLong("fromB") == 4; }, 1.0));
    b.changes.clear();
    a->SetLong("fromB", 4);
    a->Flush();
    // There is no event to wait for here, so both devices are polled for 0.6 s and the silence is
    // checked afterwards.
    PollUntil({&a, &b}, [] { return false; }, 0.6);
    EXPECT_TRUE(b.changes.empty());
    // a.changes is not cleared anywhere in this test, so a single entry also covers all of a's
    // earlier writes: none came back to it.
    EXPECT_TRUE(a.changes.size() == 1 && a.changes[0].keys == Keys{"fromB"});   // only b's write, never its own
}

TEST(SqliteCloudStore, LocalWriteNotYetPushedWinsOverAnIncomingOne) {
    TempDir dir;
    fs::create_directory(dir.File("cloud"));
    Device a(dir.File("cloud"), dir.path, "a");
    Device b(dir.File("cloud"), dir.path, "b");
    ASSERT_TRUE(a->Initialize());
    ASSERT_TRUE(b->Initialize());

    a->SetDouble("k", 1);
    a->Flush();
    b->SetDouble("k", 2);   // b's frame: written, not flushed yet
    // a's 1 is in the cloud while b holds an unpushed 2. Polling must neither replace b's value
    // nor raise a change for it; after b's flush the 2 goes out and a takes it over.
    PollUntil({&a, &b}, [] { return false; }, 0.6);
    EXPECT_EQ(b->GetDouble("k"), 2);
    EXPECT_EQ(b.Count(CloudChangeReason::ServerChange), 0u);
    b->Flush();
    ASSERT_TRUE(PollUntil({&a, &b}, [&] { return a->GetDouble("k") == 2; }, 1.0));
    EXPECT_EQ(CloudKeys(a->CloudPath()), Keys{"k"});
}

// Reads one byte from fd, waiting at most timeoutMs; 0 on timeout.
char ReadByte(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    // The limit keeps a lost partner from hanging the test. A closed pipe or a read error also
    // gives 0, which matches none of the letters the two sides send.
    if (poll(&p, 1, timeoutMs) == 1 && read(fd, &c, 1) == 1) return c;
    return 0;
}

TEST(SqliteCloudStore, DeviceInAnotherProcessSeesWritesWithinASecond) {
    TempDir dir;
    fs::create_directory(dir.File("cloud"));
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);

    // Forked before this process opens anything of SQLite's, so the child
    // inherits no connection or lock state.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Each side closes the ends it does not use. A read sees the end of a pipe only when no
        // process holds its write end, so a kept copy would hide that the partner has gone.
        close(toChild[1]);
        close(toParent[0]);
        int result = 0;
        {
            Device child(dir.File("cloud"), dir.path, "child");
            // Waiting for 'g' lets the parent finish Initialize() first, so the two processes do
            // not race to set up the same cloud file.
            if (ReadByte(toChild[0], 10000) != 'g' || !child->Initialize()) _exit(10);
            child->SetDouble("fromChild", 7);
            child->Flush();
            write(toParent[1], "w", 1);
            // The parent sends this after its flush, so the one second below measures delivery and
            // not the time the parent needed.
            if (ReadByte(toChild[0], 10000) != 'w') _exit(11);
            const bool seen = PollUntil({&child}, [&] { return child->GetDouble("fromParent") == 8; }, 1.0);
            if (!seen) result = 12;
            else if (child.Count(CloudChangeReason::ServerChange) != 1) result = 13;
            else if (child.changes[0].keys != Keys{"fromParent"}) result = 14;
        }
        // _exit leaves the forked copy at once, without running the remaining tests or flushing
        // output buffers inherited from the parent. It also skips destructors, so the inner block
        // closes the store first.
        _exit(result);
    }
    close(toChild[0]);
    close(toParent[1]);

    Device parent(dir.File("cloud"), dir.path, "parent");
    ASSERT_TRUE(parent->Initialize());
    write(toChild[1], "g", 1);
    ASSERT_EQ(ReadByte(toParent[0], 10000), 'w');
    EXPECT_TRUE(PollUntil({&parent}, [&] { return parent->GetDouble("fromChild") == 7; }, 1.0));
    ASSERT_EQ(parent.changes.size(), 1u);
    EXPECT_EQ(parent.changes[0].reason, CloudChangeReason::ServerChange);
    EXPECT_EQ(parent.changes[0].keys, Keys{"fromChild"});

    parent->SetDouble("fromParent", 8);
    parent->Flush();
    write(toChild[1], "w", 1);
    int status = 0;
    // Collects the child and its exit code, which is how a failure over there reaches this test; a
    // failed expectation inside the child would not count here.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 start, 11 handshake, 12 not seen within 1 s, 13/14 wrong notification";
    close(toChild[1]);
    close(toParent[0]);
}

TEST(SqliteCloudStore, WritesPastALimitAreRefusedAndReportedAsQuotaViolation) {
    // 60 % of the account: one such value fits, two make 120 %.
    const size_t big = ICloudKeyValueStore::kMaxTotalBytes * 6 / 10;
    struct Case {
        const char* name;
        std::function<void(SqliteCloudStore&)> fill;   // succeeds
        std::function<bool(SqliteCloudStore&)> over;   // must be refused
        const char* refusedKey;
    };
    const std::vector<Case> cases = {
        {"key count",
         [](SqliteCloudStore& s) {
             for (size_t n = 0; n < ICloudKeyValueStore::kMaxKeys; ++n) ASSERT_TRUE(s.SetLong("k" + std::to_string(n), 1));
         },
         [](SqliteCloudStore& s) { return s.SetLong("one-too-many", 1); }, "one-too-many"},
        {"one value", [](SqliteCloudStore&) {},
         [](SqliteCloudStore& s) { return s.SetString("huge", std::string(ICloudKeyValueStore::kMaxValueBytes + 1, 'v')); },
         "huge"},
        {"total size", [&](SqliteCloudStore& s) { ASSERT_TRUE(s.SetString("first", std::string(big, 'a'))); },
         [&](SqliteCloudStore& s) { return s.SetString("second", std::string(big, 'b')); }, "second"},
        {"growing a value", [&](SqliteCloudStore& s) {
             // The one case whose refused key already exists. The old "small" has to survive the
             // refusal, which is why presence and value are noted before the attempt.
             ASSERT_TRUE(s.SetString("first", std::string(big, 'a')));
             ASSERT_TRUE(s.SetString("grows", "small"));
         },
         [&](SqliteCloudStore& s) { return s.SetString("grows", std::string(big, 'b')); }, "grows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir.File("cloud"));
        Device a(dir.File("cloud"), dir.path, "a");
        ASSERT_TRUE(a->Initialize());
        c.fill(*a.store);
        a->Flush();
        const bool had = a->Has(c.refusedKey);
        const std::string before = a->GetString(c.refusedKey);

        EXPECT_FALSE(c.over(*a.store));
        EXPECT_EQ(a->Has(c.refusedKey), had);
        EXPECT_EQ(a->GetString(c.refusedKey), before);
        EXPECT_LE(a->TotalBytes(), ICloudKeyValueStore::kMaxTotalBytes);
        a->Flush();
        a->Poll(Now());
        ASSERT_EQ(a.changes.size(), 1u);
        EXPECT_EQ(a.changes[0].reason, CloudChangeReason::QuotaViolation);
        EXPECT_EQ(a.changes[0].keys, Keys{c.refusedKey});

        // A new device sees nothing but the cloud, so it shows that the refused value was not
        // pushed.
        Device b(dir.File("cloud"), dir.path, "b");
        ASSERT_TRUE(b->Initialize());
        EXPECT_EQ(b->Has(c.refusedKey), had);
        EXPECT_EQ(b->GetString(c.refusedKey), before);
    }
}

TEST(SqliteCloudStore, TwoDevicesFillingTheAccountAtOnceGetOneRefused) {
    TempDir dir;
    fs::create_directory(dir.File("cloud"));
    Device a(dir.File("cloud"), dir.path, "a");
    Device b(dir.File("cloud"), dir.path, "b");
    ASSERT_TRUE(a->Initialize());
    ASSERT_TRUE(b->Initialize());
    const size_t big = ICloudKeyValueStore::kMaxTotalBytes * 6 / 10;

    // Each is within the limit on its own device; together they are not.
    EXPECT_TRUE(a->SetString("fromA", std::string(big, 'a')));
    EXPECT_TRUE(b->SetString("fromB", std::string(big, 'b')));
    // The order decides who loses: a's push leaves 60 % in the cloud, so b's would make 120 % and
    // is refused there although its own SetString() succeeded.
    a->Flush();
    b->Flush();
    b->Poll(Now());
    ASSERT_EQ(b.Count(CloudChangeReason::QuotaViolation), 1u);
    EXPECT_EQ(b.Last(CloudChangeReason::QuotaViolation)->keys, Keys{"fromB"});
    // The refused value is taken back from b's own copy too, which makes room for fromA below.
    EXPECT_FALSE(b->Has("fromB"));
    EXPECT_EQ(CloudKeys(a->CloudPath()), Keys{"fromA"});
    ASSERT_TRUE(PollUntil({&a, &b}, [&] { return b->Has("fromA"); }, 1.0));
}

// Makes a cloud.db of a new account in its own dir, with the given keys.
void MakeOtherAccount(const std::string& dir, const std::string& stateDir, const Keys& keys) {
    fs::create_directory(dir);
    // An empty folder gets a new cloud file with an account id of its own. The Device is destroyed
    // on return, so its files are closed before a test moves them. The value 100 tells these keys
    // from the ones written in the old account.
    Device maker(dir, stateDir, "maker");
    ASSERT_TRUE(maker->Initialize());
    for (const std::string& key : keys) maker->SetDouble(key, 100);
    maker->Flush();
}

// Swaps the cloud file for another one, with its -wal and -shm files.
void ReplaceCloudFile(const std::string& cloudDir, const std::string& fromDir) {
    // The three belong together: committed data may still be in the -wal file and not yet in
    // cloud.db.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string target = (fs::path(cloudDir) / "cloud.db").string() + suffix;
        const std::string source = (fs::path(fromDir) / "cloud.db").string() + suffix;
        std::error_code ec;
        // The old file goes first, so a -wal or -shm left by it cannot end up beside the new
        // database when the new one has none. Devices that hold the old file open keep it on POSIX
        // systems, so they have to notice that the path now leads elsewhere.
        fs::remove(target, ec);
        if (fs::exists(source)) fs::rename(source, target);
    }
}

TEST(SqliteCloudStore, ReplacedCloudFileIsAnAccountChangeThatDropsTheOldValues) {
    TempDir dir;
    fs::create_directory(dir.File("cloud"));
    Device a(dir.File("cloud"), dir.path, "a");
    Device b(dir.File("cloud"), dir.path, "b");
    ASSERT_TRUE(a->Initialize());
    ASSERT_TRUE(b->Initialize());
    const std::string oldAccount = a->AccountId();
    a->SetDouble("LEVEL1_totalRetries", 5);
    a->SetDouble("shared", 1);
    a->Flush();
    ASSERT_TRUE(PollUntil({&a, &b}, [&] { return b->Has("shared"); }, 1.0));

    MakeOtherAccount(dir.File("other"), dir.path, {"shared", "newOnly"});
    ReplaceCloudFile(dir.File("cloud"), dir.File("other"));
    a->SetDouble("pendingOld", 3);   // written in the old account, not pushed yet
    a.changes.clear();
    b.changes.clear();
    ASSERT_TRUE(PollUntil({&a, &b}, [&] { return !a.changes.empty() && !b.changes.empty(); }, 1.0));
    a->Flush();

    for (Device* d : {&a, &b}) {
        ASSERT_EQ(d->changes.size(), 1u);
        EXPECT_EQ(d->changes[0].reason, CloudChangeReason::AccountChange);
        EXPECT_NE((*d)->AccountId(), oldAccount);
        EXPECT_FALSE((*d)->Has("LEVEL1_totalRetries"));
        EXPECT_FALSE((*d)->Has("pendingOld"));
        EXPECT_EQ((*d)->GetDouble("shared"), 100);
        EXPECT_EQ((*d)->GetDouble("newOnly"), 100);
    }
    // The list joins what was dropped, what is new and what has another value: shared went from 1
    // to 100. pendingOld appears for a alone, since b never had it.
    EXPECT_EQ(a.changes[0].keys, (Keys{"LEVEL1_totalRetries", "newOnly", "pendingOld", "shared"}));
    EXPECT_EQ(b.changes[0].keys, (Keys{"LEVEL1_totalRetries", "newOnly", "shared"}));
    EXPECT_EQ(CloudKeys(a->CloudPath()), (Keys{"newOnly", "shared"}));

    // Later writes go to the new account, and a restart does not report the change again.
    a->SetDouble("afterSwitch", 1);
    a->Flush();
    // Closes the state file so that again can open it as a restarted device. From here a has no
    // store and must not be used through the arrow.
    a.store.reset();
    Device again(dir.File("cloud"), dir.path, "a");
    ASSERT_TRUE(again->Initialize());
    again->Poll(Now());
    // The device has to remember the new account in its state file, or this start would look like
    // another switch.
    EXPECT_TRUE(again.changes.empty());
    EXPECT_EQ(CloudKeys(again->CloudPath()), (Keys{"afterSwitch", "newOnly", "shared"}));
}

TEST(SqliteCloudStore, AccountReplacedWhileTheDeviceWasOffIsReportedOnTheFirstPoll) {
    TempDir dir;
    const std::string cloudDir = dir.File("cloud");
    fs::create_directory(cloudDir);
    {
        Device a(cloudDir, dir.path, "a");
        ASSERT_TRUE(a->Initialize());
        a->SetDouble("old", 1);
        a->Flush();
        // The cloud goes away; this write waits in the device state.
        fs::rename(cloudDir, dir.File("away"));
        a->Poll(10);
        ASSERT_FALSE(a->IsReachable());
        a->RemoveAll();
        a->SetDouble("offlineLater", 1);
    }
    // The new account happens to hold a key of the same name.
    MakeOtherAccount(cloudDir, dir.path, {"new", "offlineLater"});

    Device a(cloudDir, dir.path, "a");
    a->SetDouble("beforeInitialize", 2);   // a write of the old account's session
    ASSERT_TRUE(a->Initialize());
    EXPECT_EQ(a->GetDouble("offlineLater"), 100);
    EXPECT_TRUE(a.changes.empty());   // raised from Poll, where the game listens
    a->Poll(Now());
    ASSERT_EQ(a.changes.size(), 1u);
    EXPECT_EQ(a.changes[0].reason, CloudChangeReason::AccountChange);
    // old is not listed because RemoveAll() had already taken it from this device.
    // beforeInitialize is listed since its write is dropped with the old account.
    EXPECT_EQ(a.changes[0].keys, (Keys{"beforeInitialize", "new", "offlineLater"}));
    a->Flush();
    a->Poll(Now() + 1);   // where a push left over from the old account would go out
    // Neither the pending RemoveAll() nor the pending 1 for offlineLater may reach the new
    // account, where they would wipe or overwrite its values.
    EXPECT_EQ(CloudKeys(a->CloudPath()), (Keys{"new", "offlineLater"}));
    EXPECT_EQ(a->GetDouble("offlineLater"), 100);
}

TEST(SqliteCloudStore, UnreachableCloudDirIsLoggedOnceAndItsRecoveryIsAnInitialSync) {
    struct Case {
        const char* name;
        std::function<void(const std::string& cloudDir)> block;   // makes the dir unusable
    };
    const std::vector<Case> cases = {
        {"missing", [](const std::string&) {}},
        {"a file in its place", [](const std::string& cloudDir) { std::ofstream(cloudDir) << "x"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string cloudDir = dir.File("cloud");
        // Another device's data, made where the cloud will appear.
        {
            fs::create_directory(dir.File("later"));
            Device other(dir.File("later"), dir.path, "other");
            ASSERT_TRUE(other->Initialize());
            other->SetDouble("LEVEL1_totalRetries", 9);
            other->Flush();
        }
        c.block(cloudDir);

        Log::Capture log;
        Device a(cloudDir, dir.path, "a");
        EXPECT_FALSE(a->Initialize());
        EXPECT_FALSE(a->IsReachable());
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
        EXPECT_EQ(log.Count(LogLevel::Error, cloudDir), 1u);

        // Works from its cache meanwhile; retries do not log again.
        EXPECT_TRUE(a->SetDouble("offline", 1));
        EXPECT_EQ(a->GetDouble("offline"), 1);
        double t = 100;
        // Poll() goes by the time it is given, so the five rounds stand for five seconds without
        // any waiting.
        for (int n = 0; n < 5; ++n, t += 1.0) {
            a->Flush();
            a->Poll(t);
        }
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
        EXPECT_TRUE(a.changes.empty());

        fs::remove(cloudDir);
        fs::rename(dir.File("later"), cloudDir);
        a->Poll(t += 1.0);
        EXPECT_TRUE(a->IsReachable());
        ASSERT_EQ(a.changes.size(), 1u);
        EXPECT_EQ(a.changes[0].reason, CloudChangeReason::InitialSync);
        // A device that never synced drops its offline write, as the platform does.
        EXPECT_EQ(a.changes[0].keys, (Keys{"LEVEL1_totalRetries", "offline"}));
        EXPECT_EQ(a->GetDouble("LEVEL1_totalRetries"), 9);
        EXPECT_FALSE(a->Has("offline"));
        EXPECT_EQ(log.Count(LogLevel::Info, "reached"), 1u);
    }
}

TEST(SqliteCloudStore, DeviceThatSyncedBeforeKeepsItsOfflineWritesAndPushesThemOnRecovery) {
    TempDir dir;
    const std::string cloudDir = dir.File("cloud");
    fs::create_directory(cloudDir);
    {
        Device a(cloudDir, dir.path, "a");
        ASSERT_TRUE(a->Initialize());
        a->SetDouble("LEVEL1_totalRetries", 3);
        a->Flush();
    }
    fs::rename(cloudDir, dir.File("away"));

    Log::Capture log;
    {
        Device a(cloudDir, dir.path, "a");
        EXPECT_FALSE(a->Initialize());
        EXPECT_EQ(a->GetDouble("LEVEL1_totalRetries"), 3);   // its own copy
        a->SetDouble("LEVEL1_totalRetries", 4);
        a->SetBool("offlineFlag", true);
        a->Flush();
    }
    Device a(cloudDir, dir.path, "a");   // restarted, still offline
    EXPECT_FALSE(a->Initialize());
    EXPECT_EQ(a->GetDouble("LEVEL1_totalRetries"), 4);
    fs::rename(dir.File("away"), cloudDir);
    // This run never calls Flush(), so when b finds the values below it was the recovering poll
    // that pushed them.
    a->Poll(1000);
    ASSERT_EQ(a.changes.size(), 1u);
    EXPECT_EQ(a.changes[0].reason, CloudChangeReason::InitialSync);
    EXPECT_TRUE(a.changes[0].keys.empty());   // nothing changed for this device

    Device b(cloudDir, dir.path, "b");
    ASSERT_TRUE(b->Initialize());
    EXPECT_EQ(b->GetDouble("LEVEL1_totalRetries"), 4);
    EXPECT_TRUE(b->GetBool("offlineFlag"));
}

TEST(SqliteCloudStore, CloudLostMidRunKeepsWritesAndPushesThemWhenItReturns) {
    TempDir dir;
    const std::string cloudDir = dir.File("cloud");
    fs::create_directory(cloudDir);
    Device a(cloudDir, dir.path, "a");
    Device b(cloudDir, dir.path, "b");
    ASSERT_TRUE(a->Initialize());
    ASSERT_TRUE(b->Initialize());

    Log::Capture log;
    fs::rename(cloudDir, dir.File("away"));
    double t = 50;
    a->Poll(t);
    EXPECT_FALSE(a->IsReachable());
    EXPECT_EQ(log.Count(LogLevel::Error, cloudDir), 1u);
    a->SetLong("whileAway", 11);
    a->Flush();
    a->Poll(t += 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);

    fs::rename(dir.File("away"), cloudDir);
    a->Poll(t += 1);
    EXPECT_TRUE(a->IsReachable());
    // Unlike the recovery after a failed Initialize(), a return in the middle of a run raises no
    // InitialSync when the cloud holds nothing new.
    EXPECT_TRUE(a.changes.empty());
    // b is polled here for the first time since the folder was moved, and a is not polled again,
    // so its write must already be in the cloud.
    ASSERT_TRUE(PollUntil({&b}, [&] { return b->GetLong("whileAway") == 11; }, 1.0));
}

TEST(SqliteCloudStore, MissingCloudFileBesideItsLogIsNotReplacedByAFreshOne) {
    TempDir dir;
    const std::string cloudDir = dir.File("cloud");
    fs::create_directory(cloudDir);
    {
        Device a(cloudDir, dir.path, "a");
        ASSERT_TRUE(a->Initialize());
        a->SetDouble("k", 1);
        a->Flush();
    }
    fs::remove(fs::path(cloudDir) / "cloud.db");
    // SQLite normally deletes the -wal file when the last connection closes, so this relies on the
    // store leaving it behind. Without the file the test would say nothing.
    ASSERT_TRUE(fs::exists(fs::path(cloudDir) / "cloud.db-wal"));

    Log::Capture log;
    Device a(cloudDir, dir.path, "a");
    // A fresh cloud.db would carry a new account id, and the device would then drop its values as
    // it does when the file is replaced. Failing keeps k readable from the device's own copy.
    EXPECT_FALSE(a->Initialize());
    EXPECT_EQ(log.Count(LogLevel::Error, "-wal"), 1u);
    EXPECT_FALSE(fs::exists(fs::path(cloudDir) / "cloud.db"));
    EXPECT_EQ(a->GetDouble("k"), 1);
}

} // namespace
} // namespace kvx
