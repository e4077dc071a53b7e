// SqliteDb: the engine's one way of opening a SQLite database file.
//
// Every store of the engine (settings, the desktop cloud store, game
// services) opens its file through this class, so they share one set of
// rules:
//
//   journal      WAL, synchronous=NORMAL: a commit hands its pages to the OS
//                and returns; nothing is flushed to the disk surface. A commit
//                survives a crash of the process at once and a power loss
//                from the next checkpoint on.
//   checkpoints  automatic checkpoints are off on this connection. A
//                background thread with a connection of its own runs passive
//                checkpoints (they never block writers) when this connection
//                has committed since the last one, and then makes the first
//                write into the restarted log itself, so the fsync of the new
//                log header happens on that thread too (only a commit that
//                lands in the microseconds between the two pays it here).
//                Checkpoint() is the explicit, blocking "save to disk".
//   locking      a busy handler that waits in 100 us steps at first, so a
//                short lock held by another connection costs the caller about
//                that, not the millisecond of SQLite's default handler.
//   damage       a file that is not a database, or fails PRAGMA quick_check,
//                is renamed to "<name>.corrupt-<unix time>" (with its -wal
//                and -shm files) and a fresh database takes its place. It is
//                never deleted. One error line names the file and the fault.
//
// The database also holds one table of its own, kvx_wal_restart (one row),
// for that first write after a checkpoint.
//
// A SqliteDb is used from one thread (the one that opened it); only its
// checkpoint thread runs beside it. Prepared statements belong to the
// SqliteDb that made them and must be destroyed before it is closed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

namespace kvx {

// A prepared statement. Bind parameters are 1-based, columns 0-based.
// Step() keeps the statement's read snapshot open until it returns false or
// Reset() is called; hold it no longer than needed, since an open snapshot
// stops checkpoints from finishing.
class SqliteStatement {
public:
    // Storage class of a column (same numbers as SQLITE_INTEGER and the rest).
    enum ColumnKind { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };

    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    explicit operator bool() const { return stmt != nullptr; }

    SqliteStatement& BindInt(int index, int64_t value);
    SqliteStatement& BindDouble(int index, double value);
    SqliteStatement& BindText(int index, std::string_view value);   // copied by SQLite
    SqliteStatement& BindNull(int index);

    bool Step();              // true: a row is ready; false: done, or failed (see Failed)
    bool Run();               // steps to the end and resets; false on failure
    void Reset();             // ends the statement's snapshot and clears the bindings
    bool Failed() const { return failed; }   // the last Step or Run failed
    int ResultCode() const { return lastCode; }

    int ColumnKindOf(int column) const;                // a ColumnKind
    int64_t ColumnInt(int column) const;
    double ColumnDouble(int column) const;
    std::string_view ColumnText(int column) const;     // valid until the next Step or Reset

private:
    friend class SqliteDb;
    sqlite3_stmt* stmt = nullptr;
    int lastCode = 0;
    bool failed = false;
};

class SqliteDb {
public:
    struct Options {
        int busyTimeoutMs = 2000;              // longest wait for another connection's lock
        double checkpointIntervalSeconds = 2;  // how often the checkpoint thread looks
        bool backgroundCheckpoints = true;
        // Keep the -wal and -shm files when the last connection closes. Needed
        // for a file that several processes share and that may be replaced
        // under them: SQLite otherwise deletes those files by name on close,
        // which would delete the replacement's.
        bool persistWal = false;
    };

    // What Open found.
    enum class OpenResult { Failed, Opened, Created, Replaced };

    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens or creates the file; a damaged file is moved aside and replaced
    // (result Replaced, see MovedAsidePath). Failed is logged as one error
    // line naming the file or its directory. Costs a quick_check of the file.
    OpenResult Open(const std::string& path, const Options& options);
    OpenResult Open(const std::string& path) { return Open(path, Options{}); }
    void Close();                  // stops the checkpoint thread; the last close of a file flushes it
    bool IsOpen() const { return db != nullptr; }
    const std::string& Path() const { return path; }
    const std::string& MovedAsidePath() const { return movedAside; }   // empty unless Replaced
    sqlite3* Handle() const { return db; }

    bool Exec(std::string_view sql);                   // one or more statements, no results
    SqliteStatement Prepare(std::string_view sql);     // empty statement on failure
    std::string ErrorMessage() const;                  // the connection's last error
    int ErrorCode() const;                             // its extended result code

    // BEGIN IMMEDIATE: takes the write lock at once, so a transaction never
    // fails half-way for want of it. Waits at most busyTimeoutMs.
    bool Begin();
    bool Commit();
    void Rollback();               // harmless when no transaction is open
    bool InTransaction() const;

    // PRAGMA data_version: changes when another connection (any process) has
    // committed to the file. A few microseconds; no disk access.
    int64_t DataVersion();

    // Full checkpoint on this thread, with fsync of the log and the file:
    // everything committed so far survives a power loss. Blocks.
    bool Checkpoint();
    // Wakes the checkpoint thread now instead of at its next interval.
    void RequestCheckpoint();
    // Background checkpoints that backfilled the whole log, since Open.
    uint64_t BackgroundCheckpoints() const { return backgroundDone.load(); }

private:
    OpenResult OpenOnce(bool* damaged, std::string* fault);
    bool Configure(sqlite3* conn, std::string* error, int* code);
    bool MoveAside(const std::string& fault);
    void StartCheckpointer();
    void StopCheckpointer();
    void CheckpointLoop();
    static int OnWalCommit(void* self, sqlite3* conn, const char* dbName, int pages);

    sqlite3* db = nullptr;
    std::string path;
    std::string movedAside;
    uint64_t openedDev = 0, openedIno = 0;   // the file as Open found it, to move aside only that one
    Options options;
    SqliteStatement begin, commit, rollback, dataVersion;

    std::thread checkpointer;
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool stopRequested = false;           // guarded by wakeMutex
    bool checkpointRequested = false;     // guarded by wakeMutex
    std::atomic<uint64_t> commits{0};     // commits of this connection, counted by the WAL hook
    std::atomic<uint64_t> backgroundDone{0};
};

// Begins on construction; rolls back on destruction unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db) : db(db), open(db.Begin()) {}
    ~SqliteTransaction() {
        if (open) db.Rollback();
    }
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    explicit operator bool() const { return open; }
    bool Commit() {
        if (!open) return false;
        open = false;
        if (db.Commit()) return true;
        db.Rollback();
        return false;
    }

private:
    SqliteDb& db;
    bool open;
};

} // namespace kvx
