/*
 * Tests the settings store, which keeps typed values by key in an SQLite file, settings.db, inside
 * a data directory. A typical test writes through one Settings object in a temporary directory,
 * then opens a second one there to see what reached the file. Two helpers go round the store with
 * a plain connection, to plant rows or to look at the raw table. A captured log counts errors,
 * since a bad read is reported there while the caller gets the default. A set value can be read
 * back at once, while the file gets it when the frame ends or the object closes.
 */
#include "support/temp_dir.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace kvx {

// Declared in kvx and not in the unnamed namespace below, where it would name a different function
// that has no definition.
int DiskFlushesOnThisThread();   // sqlite_db_test.cpp

namespace {

namespace fs = std::filesystem;

using test::TempDir;

using test::ReadFile;

using test::WriteFile;

// Runs SQL on the settings file with a plain connection, as another tool would.
void RawExec(const std::string& path, const std::string& sql) {
    sqlite3* conn = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &conn), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(conn);
}

std::string RawText(const std::string& path, const std::string& sql) {
    sqlite3* conn = nullptr;
    sqlite3_open(path.c_str(), &conn);
    sqlite3_stmt* q = nullptr;
    std::string out;
    // The result is an empty string when the SQL fails or gives no row, and "<null>" when the
    // first column is an SQL NULL, so a comparison with the expected text fails in both cases.
    if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(q, 0);
        out = text ? reinterpret_cast<const char*>(text) : "<null>";
    }
    sqlite3_finalize(q);
    sqlite3_close(conn);
    return out;
}

TEST(Settings, ValuesKeepTheirTypeAcrossAReopen) {
    TempDir dir;
    {
        Settings s;
        ASSERT_TRUE(s.Open(dir.path));
        EXPECT_EQ(s.Path(), dir.File("settings.db"));
        s.SetInt("playerSettings_qualitySetting", 2);
        // The lowest int, written as a subtraction because 2147483648 does not fit in an int and
        // the minus sign would be applied to it afterwards.
        s.SetInt("negative", -2147483647 - 1);
        s.SetFloat("volume", 0.1f);
        s.SetFloat("huge", 3.0e38f);
        s.SetString("name", "Kovalux \xc3\xa9t\xc3\xa9");
        s.SetString("empty", "");
        s.SetString("k\xc3\xa9y with spaces", "x");
        s.SetInt("overwritten", 1);
        s.EndFrame();
        // The frame before stored this key as an integer, so the new value has to replace the type
        // as well. No EndFrame follows; Close has to write it.
        s.SetString("overwritten", "now a text");
        s.Close();
    }
    Settings s;
    ASSERT_TRUE(s.Open(dir.path));
    EXPECT_EQ(s.GetInt("playerSettings_qualitySetting"), 2);
    EXPECT_EQ(s.GetInt("negative"), -2147483647 - 1);
    // Exact equality is right here: a float widens to SQLite's 8-byte REAL without loss and
    // narrows back to the same value.
    EXPECT_EQ(s.GetFloat("volume"), 0.1f);
    EXPECT_EQ(s.GetFloat("huge"), 3.0e38f);
    EXPECT_EQ(s.GetString("name"), "Kovalux \xc3\xa9t\xc3\xa9");
    EXPECT_TRUE(s.HasKey("empty"));
    EXPECT_EQ(s.GetString("empty", "default"), "");
    EXPECT_EQ(s.GetString("k\xc3\xa9y with spaces"), "x");
    EXPECT_EQ(s.GetString("overwritten"), "now a text");
    EXPECT_FALSE(s.HasKey("never set"));
    EXPECT_EQ(s.GetInt("never set", 7), 7);
    EXPECT_EQ(RawText(s.Path(), "SELECT typeof(value) FROM settings WHERE key = 'volume'"), "real");
    EXPECT_EQ(RawText(s.Path(), "SELECT typeof(value) FROM settings WHERE key = 'negative'"), "integer");
}

TEST(Settings, NotANumberFloatSurvivesAReopen) {
    TempDir dir;
    {
        Settings s;
        ASSERT_TRUE(s.Open(dir.path));
        // SQLite turns a NaN bound as a REAL into NULL, so it does not come back by itself as
        // other floats do. The object goes out of scope without EndFrame or Close, so its
        // destructor has to do the writing.
        s.SetFloat("nan", std::nanf(""));
    }
    Settings s;
    ASSERT_TRUE(s.Open(dir.path));
    Log::Capture log;
    EXPECT_TRUE(std::isnan(s.GetFloat("nan", 1.0f)));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

// Forks a child that sets values, ends the frame, sets one more and dies
// without closing. The parent has not opened the file before the fork.
void RunChildThatDies(const std::string& dataDir, int howToDie) {
    // An SQLite connection must not be carried over a fork, so the child opens its own.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Keeps the abort case from leaving a core file behind.
        struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        Settings s;
        // Codes 3 and 4 mark a child that could not open the file or outlived its way of dying;
        // the parent expects 0. _exit skips destructors, so s gets no chance to write its last
        // change on the way out.
        if (!s.Open(dataDir)) _exit(3);
        s.SetInt("sessions", 12);
        s.SetFloat("progress", 0.75f);
        s.SetString("lastLevel", "LEVEL3");
        s.EndFrame();
        s.SetInt("notEndFramed", 1);   // this frame never ends
        switch (howToDie) {
        case 0: _exit(0);
        case 1: abort();
        default: kill(getpid(), SIGKILL);
        }
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // abort and SIGKILL end the child by a signal, so there is no exit code to check for them.
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(Settings, ValueEndFramedSurvivesTheProcessBeingKilled) {
    for (int howToDie : {0, 1, 2}) {
        SCOPED_TRACE(howToDie == 0 ? "_exit" : howToDie == 1 ? "abort" : "SIGKILL");
        TempDir dir;
        RunChildThatDies(dir.path, howToDie);
        Log::Capture log;
        Settings s;
        ASSERT_TRUE(s.Open(dir.path));
        EXPECT_EQ(log.Count(LogLevel::Error), 0u);
        EXPECT_EQ(s.GetInt("sessions"), 12);
        EXPECT_EQ(s.GetFloat("progress"), 0.75f);
        EXPECT_EQ(s.GetString("lastLevel"), "LEVEL3");
        EXPECT_FALSE(s.HasKey("notEndFramed"));
    }
}

TEST(Settings, ReadingAsAnotherTypeConvertsOrFallsBackToTheDefault) {
    TempDir dir;
    Settings s;
    ASSERT_TRUE(s.Open(dir.path));
    s.SetInt("int", 42);
    s.SetInt("intMax", 2147483647);
    s.SetFloat("float", -2.75f);
    s.SetFloat("tooBig", 1e30f);
    s.SetString("intText", "-17");
    s.SetString("floatText", "2.5");
    s.SetString("word", "abc");
    s.SetString("numberAndMore", "12abc");
    s.EndFrame();

    struct IntCase {
        const char* key;
        int expected;
        bool error;
    };
    // Fractions are cut toward zero: -2.75 reads as -2 and "2.5" as 2. 1e30 is outside the int
    // range and "12abc" is a number only in part, so both give the default -1 and one error.
    for (const IntCase& c : std::vector<IntCase>{{"int", 42, false},
                                                 {"intMax", 2147483647, false},
                                                 {"float", -2, false},
                                                 {"tooBig", -1, true},
                                                 {"intText", -17, false},
                                                 {"floatText", 2, false},
                                                 {"word", -1, true},
                                                 {"numberAndMore", -1, true}}) {
        SCOPED_TRACE(c.key);
        Log::Capture log;
        EXPECT_EQ(s.GetInt(c.key, -1), c.expected);
        EXPECT_EQ(log.Count(LogLevel::Error), c.error ? 1u : 0u);
    }

    struct FloatCase {
        const char* key;
        float expected;
        bool error;
    };
    for (const FloatCase& c : std::vector<FloatCase>{{"int", 42.0f, false},
                                                     {"float", -2.75f, false},
                                                     {"intText", -17.0f, false},
                                                     {"floatText", 2.5f, false},
                                                     {"word", 9.5f, true}}) {
        SCOPED_TRACE(c.key);
        Log::Capture log;
        EXPECT_EQ(s.GetFloat(c.key, 9.5f), c.expected);
        EXPECT_EQ(log.Count(LogLevel::Error), c.error ? 1u : 0u);
    }

    Log::Capture log;
    EXPECT_EQ(s.GetString("int"), "42");
    EXPECT_EQ(s.GetString("float"), "-2.75");
    EXPECT_EQ(s.GetString("word"), "abc");
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST(Settings, UnparsableNumberLogsTheFileAndKeyAndChangesNothing) {
    TempDir dir;
    {
        Settings s;
        ASSERT_TRUE(s.Open(dir.path));
        s.SetString("playerStats_orbitraPrompts", "abc");
        s.EndFrame();

        Log::Capture log;
        EXPECT_EQ(s.GetInt("playerStats_orbitraPrompts", 5), 5);
        ASSERT_EQ(log.Count(LogLevel::Error), 1u);
        EXPECT_EQ(log.Count(LogLevel::Error, s.Path()), 1u);
        EXPECT_EQ(log.Count(LogLevel::Error, "\"playerStats_orbitraPrompts\""), 1u);
        // The failed read leaves the text in place instead of putting the default 5 there, both in
        // this object and, after the reopen below, in the file.
        EXPECT_EQ(s.GetString("playerStats_orbitraPrompts"), "abc");
    }
    Settings s;
    ASSERT_TRUE(s.Open(dir.path));
    EXPECT_EQ(s.GetString("playerStats_orbitraPrompts"), "abc");
}

TEST(Settings, DamagedRowsReadAsTheDefaultWithAnErrorAndStayAsTheyAre) {
    TempDir dir;
    { Settings s; ASSERT_TRUE(s.Open(dir.path)); }
    const std::string path = dir.File("settings.db");
    // The open and close above created the table, so rows can be planted in it. The columns are
    // key, type and value; the first three rows hold a type that does not fit the value or that
    // the store does not know, and the last is a sound one for comparison.
    RawExec(path,
            "INSERT INTO settings VALUES('textInIntRow', 1, 'x');"
            "INSERT INTO settings VALUES('unknownType', 9, 3);"
            "INSERT INTO settings VALUES('blob', 3, x'00ff');"
            "INSERT INTO settings VALUES('fine', 1, 8);");
    {
        Settings s;
        ASSERT_TRUE(s.Open(dir.path));
        for (const char* key : {"textInIntRow", "unknownType", "blob"}) {
            SCOPED_TRACE(key);
            EXPECT_TRUE(s.HasKey(key));
            Log::Capture log;
            EXPECT_EQ(s.GetInt(key, 4), 4);
            EXPECT_EQ(s.GetFloat(key, 4.5f), 4.5f);
            EXPECT_EQ(s.GetString(key, "d"), "d");
            // Each of the three reads logs its own error, so a bad row is reported again whenever
            // it is read.
            EXPECT_EQ(log.Count(LogLevel::Error), 3u);
            EXPECT_EQ(log.Count(LogLevel::Error, path), 3u);
            EXPECT_EQ(log.Count(LogLevel::Error, std::string("\"") + key + "\""), 3u);
        }
        EXPECT_EQ(s.GetInt("fine"), 8);
        s.SetInt("other", 1);
        // Forces a write while the damaged rows are in the table; the raw reads below show that
        // saving one key leaves those rows alone.
        s.Save();
    }
    EXPECT_EQ(RawText(path, "SELECT value FROM settings WHERE key = 'textInIntRow'"), "x");
    EXPECT_EQ(RawText(path, "SELECT type FROM settings WHERE key = 'unknownType'"), "9");
}

TEST(Settings, CorruptFileIsMovedAsideAndTheGameGoesOnWithEmptySettings) {
    TempDir dir;
    const std::string garbage(3000, 'g');
    WriteFile(dir.File("settings.db"), garbage);

    Log::Capture log;
    Settings s;
    EXPECT_TRUE(s.Open(dir.path));
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, s.Path()), 1u);
    EXPECT_FALSE(s.HasKey("anything"));

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        if (entry.path().filename().string().rfind("settings.db.corrupt-", 0) == 0) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0].string()), garbage);

    s.SetInt("fresh", 1);
    s.Close();
    Settings again;
    ASSERT_TRUE(again.Open(dir.path));
    EXPECT_EQ(again.GetInt("fresh"), 1);
}

TEST(Settings, UnusableDataDirLogsOneErrorNamingItAndWorksInMemory) {
    TempDir dir;
    WriteFile(dir.File("a-file"), "x");
    // A directory stands where the database file should be, so here the data directory itself
    // exists and it is the file that cannot be opened.
    fs::create_directories(dir.File("db-is-a-dir/settings.db"));
    struct Case {
        std::string dataDir;
        std::string named;
    };
    for (const Case& c : std::vector<Case>{{dir.File("a-file"), dir.File("a-file")},
                                           {dir.File("a-file/below"), dir.File("a-file/below")},
                                           {dir.File("db-is-a-dir"), dir.File("db-is-a-dir")}}) {
        SCOPED_TRACE(c.dataDir);
        Log::Capture log;
        Settings s;
        EXPECT_FALSE(s.Open(c.dataDir));
        EXPECT_FALSE(s.IsStored());
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
        EXPECT_EQ(log.Count(LogLevel::Error, c.named), 1u);

        s.SetInt("k", 3);
        s.EndFrame();
        s.Save();
        EXPECT_EQ(s.GetInt("k"), 3);
        s.DeleteKey("k");
        EXPECT_FALSE(s.HasKey("k"));
        // Still the one error from Open: setting, deleting and saving in an object without a file
        // do not complain again.
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    }
    EXPECT_EQ(ReadFile(dir.File("a-file")), "x");
}

TEST(Settings, DeletionsReachTheFileInTheOrderTheyWereMade) {
    TempDir dir;
    {
        Settings s;
        ASSERT_TRUE(s.Open(dir.path));
        s.SetInt("a", 1);
        s.SetInt("b", 2);
        s.SetInt("c", 3);
        s.EndFrame();

        // One frame: delete one, delete all, set again, set-then-delete, delete-then-set.
        s.DeleteKey("a");
        s.DeleteAll();
        EXPECT_FALSE(s.HasKey("b"));
        // The DeleteAll has to be applied before this set, though both wait for the same EndFrame:
        // b goes from 2 to deleted to 20. Were the order lost, the file could end without b.
        s.SetInt("b", 20);
        s.SetInt("gone", 5);
        s.DeleteKey("gone");
        s.SetInt("back", 1);
        s.EndFrame();
        s.DeleteKey("back");
        s.SetInt("back", 2);
        s.EndFrame();
    }
    Settings s;
    ASSERT_TRUE(s.Open(dir.path));
    EXPECT_FALSE(s.HasKey("a"));
    EXPECT_EQ(s.GetInt("b"), 20);
    EXPECT_FALSE(s.HasKey("c"));
    EXPECT_FALSE(s.HasKey("gone"));
    EXPECT_EQ(s.GetInt("back"), 2);
}

TEST(Settings, TwoObjectsOnOneFileDoNotCorruptIt) {
    TempDir dir;
    {
        Settings a, b;
        ASSERT_TRUE(a.Open(dir.path));
        ASSERT_TRUE(b.Open(dir.path));
        for (int frame = 0; frame < 50; ++frame) {
            a.SetInt("shared", frame);
            // frame % 5 gives five keys that are written again and again. The last frame is 49,
            // and 49 % 5 is 4, so a4 and b4 end with 49.
            a.SetInt("a" + std::to_string(frame % 5), frame);
            a.EndFrame();
            b.SetInt("shared", -frame);
            b.SetString("b" + std::to_string(frame % 5), std::to_string(frame));
            b.EndFrame();
        }
        // The last value a set for shared was 49, but b wrote -49 after it. This save, and the
        // close that follows, must not write a's older value again, or -49 would be lost.
        a.Save();
    }
    Log::Capture log;
    Settings s;
    ASSERT_TRUE(s.Open(dir.path));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);   // no damage found, nothing moved aside
    EXPECT_EQ(s.GetInt("shared"), -49);
    EXPECT_EQ(s.GetInt("a4"), 49);
    EXPECT_EQ(s.GetString("b4"), "49");
    EXPECT_EQ(RawText(s.Path(), "PRAGMA integrity_check"), "ok");
}

TEST(Settings, FailedCommitKeepsTheChangesAndRetriesNextFrame) {
    TempDir dir;
    Settings s;
    ASSERT_TRUE(s.Open(dir.path));
    s.SetInt("kept", 1);
    s.EndFrame();

    // Another connection holds the write lock longer than the busy timeout.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(s.Path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    Log::Capture log;
    s.SetInt("kept", 2);
    s.EndFrame();
    // A second frame fails on the same lock, yet the error count stays at 1: a failure that goes
    // on is logged once, not per frame.
    s.EndFrame();
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, s.Path()), 1u);
    EXPECT_EQ(s.GetInt("kept"), 2);

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // No set comes before it, so this EndFrame has just the change left over from the failed
    // frames to write.
    s.EndFrame();
    EXPECT_EQ(log.Count(LogLevel::Info, "works again"), 1u);
    s.Close();

    Settings again;
    ASSERT_TRUE(again.Open(dir.path));
    EXPECT_EQ(again.GetInt("kept"), 2);
}

TEST(Settings, EndFrameNeverWaitsForTheDiskButSaveDoes) {
    TempDir dir;
    {
        Settings first;   // the reopened file starts with no log at all
        ASSERT_TRUE(first.Open(dir.path));
        first.SetInt("key0", 1);
    }
    Settings s;
    ASSERT_TRUE(s.Open(dir.path));
    // The counter may already stand above 0 from earlier tests on this thread, so the checks use
    // the difference.
    const int before = DiskFlushesOnThisThread();
    for (int frame = 0; frame < 10; ++frame) {
        for (int n = 0; n < 20; ++n) s.SetInt("key" + std::to_string(n), frame * n);
        s.EndFrame();
    }
    EXPECT_EQ(DiskFlushesOnThisThread() - before, 0);
    s.Save();
    EXPECT_GT(DiskFlushesOnThisThread() - before, 0);
}

} // namespace
} // namespace kvx
