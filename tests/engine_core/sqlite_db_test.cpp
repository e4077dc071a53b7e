#include "support/temp_dir.h"
#include "engine/core/log.h"
#include "engine/core/sqlite_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// SQLite flushes through fdatasync (the only sync call libsqlite3 imports).
// Defining it here puts this one in front of libc's for the whole test
// binary, so a test can count the flushes made on its own thread.
namespace {
thread_local int gDiskFlushes = 0;
}

extern "C" int fdatasync(int fd) {
    ++gDiskFlushes;
    return static_cast<int>(syscall(SYS_fdatasync, fd));
}

namespace kvx {

// Flushes to the disk made on the calling thread so far (settings tests use it too).
int DiskFlushesOnThisThread() { return gDiskFlushes; }

namespace {

namespace fs = std::filesystem;

using test::TempDir;

using test::ReadFile;

using test::WriteFile;

// A real database of several pages whose third page is overwritten, so the
// header is fine and only the integrity check finds the damage.
std::string DamagedPageBytes(const TempDir& dir) {
    const std::string scratch = dir.File("scratch.db");
    sqlite3* conn = nullptr;
    sqlite3_open(scratch.c_str(), &conn);
    sqlite3_exec(conn,
                 "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT);"
                 "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500)"
                 " INSERT INTO t SELECT x, printf('%050d', x) FROM c;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(conn);
    std::string bytes = ReadFile(scratch);
    fs::remove(scratch);
    const size_t pageSize = 4096;
    for (size_t n = 0; n < 64; ++n) bytes[2 * pageSize + n] = '\xff';
    return bytes;
}

size_t RowCount(SqliteDb& db, const std::string& table) {
    SqliteStatement q = db.Prepare("SELECT count(*) FROM " + table);
    return q.Step() ? static_cast<size_t>(q.ColumnInt(0)) : 0;
}

TEST(SqliteDb, DamagedFileIsMovedAsideUntouchedAndAFreshDatabaseOpens) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"text that is not a database", std::string(5000, 'x')},
        {"a header with nothing valid behind it", std::string("SQLite format 3\0", 16) + std::string(4080, '\x7f')},
        {"a damaged b-tree page", DamagedPageBytes(dir)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("store.db");
        WriteFile(path, c.bytes);
        WriteFile(path + "-wal", "");   // a leftover log must go with it, or it would be replayed into the new file

        Log::Capture log;
        SqliteDb db;
        ASSERT_EQ(db.Open(path), SqliteDb::OpenResult::Replaced);
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
        EXPECT_EQ(log.Count(LogLevel::Error, path), 1u);
        EXPECT_EQ(log.Count(LogLevel::Error, "damaged"), 1u);

        const std::string aside = db.MovedAsidePath();
        ASSERT_FALSE(aside.empty());
        EXPECT_NE(aside.find("store.db.corrupt-"), std::string::npos);
        EXPECT_TRUE(ReadFile(aside) == c.bytes) << "the moved file differs from the damaged one";
        EXPECT_TRUE(fs::exists(aside + "-wal"));

        // The new file works.
        ASSERT_TRUE(db.Exec("CREATE TABLE t(v); INSERT INTO t VALUES(1)"));
        EXPECT_EQ(RowCount(db, "t"), 1u);
        db.Close();
        EXPECT_EQ(db.Open(path), SqliteDb::OpenResult::Opened);
        EXPECT_EQ(RowCount(db, "t"), 1u);
        db.Close();

        fs::remove(path);
        fs::remove(aside);
        fs::remove(aside + "-wal");
    }
}

TEST(SqliteDb, TwoDamagedFilesInOneSecondKeepBothCopies) {
    TempDir dir;
    const std::string path = dir.File("store.db");
    std::vector<std::string> asides;
    for (int n = 0; n < 2; ++n) {
        WriteFile(path, "not a database, copy " + std::to_string(n));
        Log::Capture log;
        SqliteDb db;
        ASSERT_EQ(db.Open(path), SqliteDb::OpenResult::Replaced);
        asides.push_back(db.MovedAsidePath());
        db.Close();
        fs::remove(path);
    }
    ASSERT_NE(asides[0], asides[1]);
    EXPECT_EQ(ReadFile(asides[0]), "not a database, copy 0");
    EXPECT_EQ(ReadFile(asides[1]), "not a database, copy 1");
}

TEST(SqliteDb, AFileThatCannotBeOpenedFailsWithOneErrorNamingWhere) {
    TempDir dir;
    fs::create_directory(dir.File("a-directory.db"));
    struct Case {
        std::string path;
        std::string named;   // what the error line must contain
    };
    const std::vector<Case> cases = {
        {dir.File("missing/store.db"), dir.File("missing")},
        {dir.File("a-directory.db"), dir.File("a-directory.db")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Log::Capture log;
        SqliteDb db;
        EXPECT_EQ(db.Open(c.path), SqliteDb::OpenResult::Failed);
        EXPECT_FALSE(db.IsOpen());
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
        EXPECT_EQ(log.Count(LogLevel::Error, c.named), 1u);
    }
    EXPECT_FALSE(fs::exists(dir.File("missing")));
}

TEST(SqliteDb, DataVersionMovesForOtherConnectionsCommitsOnly) {
    TempDir dir;
    const std::string path = dir.File("store.db");
    SqliteDb::Options quiet;
    quiet.backgroundCheckpoints = false;   // their writes count as another connection's
    SqliteDb a, b;
    ASSERT_NE(a.Open(path, quiet), SqliteDb::OpenResult::Failed);
    ASSERT_NE(b.Open(path, quiet), SqliteDb::OpenResult::Failed);
    ASSERT_TRUE(a.Exec("CREATE TABLE t(v)"));

    const int64_t before = a.DataVersion();
    ASSERT_TRUE(a.Exec("INSERT INTO t VALUES(1)"));
    EXPECT_EQ(a.DataVersion(), before);
    ASSERT_TRUE(b.Exec("INSERT INTO t VALUES(2)"));
    EXPECT_NE(a.DataVersion(), before);
}

TEST(SqliteDb, TransactionNotCommittedLeavesNothingBehind) {
    TempDir dir;
    SqliteDb db;
    ASSERT_NE(db.Open(dir.File("store.db")), SqliteDb::OpenResult::Failed);
    ASSERT_TRUE(db.Exec("CREATE TABLE t(v)"));
    {
        SqliteTransaction tx(db);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(db.Exec("INSERT INTO t VALUES(1)"));
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(RowCount(db, "t"), 0u);
    {
        SqliteTransaction tx(db);
        ASSERT_TRUE(db.Exec("INSERT INTO t VALUES(2)"));
        EXPECT_TRUE(tx.Commit());
    }
    EXPECT_EQ(RowCount(db, "t"), 1u);
}

TEST(SqliteDb, BackgroundCheckpointsKeepTheLogShort) {
    TempDir dir;
    const std::string path = dir.File("store.db");
    SqliteDb::Options options;
    options.checkpointIntervalSeconds = 0.02;
    SqliteDb db;
    ASSERT_NE(db.Open(path, options), SqliteDb::OpenResult::Failed);
    ASSERT_TRUE(db.Exec("CREATE TABLE t(v TEXT)"));
    SqliteStatement insert = db.Prepare("INSERT INTO t VALUES(?1)");
    const std::string row(2000, 'r');

    // 2000 commits of a 2 kB row: about 16 MB of log without checkpoints.
    // The log only starts over once a checkpoint has copied all of it, so a
    // log that stays small shows the checkpoints ran, finished and restarted it.
    for (int n = 0; n < 2000; ++n) {
        ASSERT_TRUE(insert.BindText(1, row).Run());
        if (n % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_GT(db.BackgroundCheckpoints(), 0u);
    EXPECT_LT(fs::file_size(path + "-wal"), 8u * 1024 * 1024);
    EXPECT_EQ(RowCount(db, "t"), 2000u);
}

bool WaitForBackgroundCheckpoint(SqliteDb& db) {
    const uint64_t before = db.BackgroundCheckpoints();
    db.RequestCheckpoint();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (db.BackgroundCheckpoints() == before) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(SqliteDb, CommitsNeverFlushOnTheCallingThreadButCheckpointDoes) {
    TempDir dir;
    SqliteDb::Options options;
    options.checkpointIntervalSeconds = 3600;   // checkpoints only when asked
    SqliteDb db;
    ASSERT_NE(db.Open(dir.File("store.db"), options), SqliteDb::OpenResult::Failed);
    ASSERT_TRUE(db.Exec("CREATE TABLE t(v)"));
    SqliteStatement insert = db.Prepare("INSERT INTO t VALUES(?1)");

    // The first commit after a complete checkpoint starts the log over and
    // flushes its header; the checkpoint thread must be the one to make it.
    const int before = DiskFlushesOnThisThread();
    for (int round = 0; round < 4; ++round) {
        for (int n = 0; n < 20; ++n) ASSERT_TRUE(insert.BindInt(1, n).Run());
        ASSERT_TRUE(WaitForBackgroundCheckpoint(db));
    }
    for (int n = 0; n < 20; ++n) ASSERT_TRUE(insert.BindInt(1, n).Run());
    EXPECT_EQ(DiskFlushesOnThisThread() - before, 0);
    EXPECT_EQ(RowCount(db, "t"), 100u);

    EXPECT_TRUE(db.Checkpoint());
    EXPECT_GT(DiskFlushesOnThisThread() - before, 0);
}

TEST(SqliteDb, AnotherConnectionsShortWriteLockIsWaitedFor) {
    TempDir dir;
    const std::string path = dir.File("store.db");
    SqliteDb a, b;
    ASSERT_NE(a.Open(path), SqliteDb::OpenResult::Failed);
    ASSERT_NE(b.Open(path), SqliteDb::OpenResult::Failed);
    ASSERT_TRUE(a.Exec("CREATE TABLE t(v)"));

    ASSERT_TRUE(a.Begin());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        a.Commit();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(b.Exec("INSERT INTO t VALUES(1)"));
    release.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
}

} // namespace
} // namespace kvx
