/*
 * Opens a SQLite file in WAL mode, wraps its statements and transactions, and keeps its log short
 * from a second thread. An open configures the connection, checks every page, switches to WAL and
 * prepares the transaction statements; damage found on the way sends the file through one rename
 * and one retry. From then on a WAL hook counts the owner's commits, and the checkpoint thread
 * compares that count with the last one it saw to decide whether there is work. The two threads
 * have separate connections and share the atomic counters, two flags under a mutex, and the path
 * and options, which must stay unchanged while the thread runs. Closing therefore joins the thread
 * first, then finalizes the statements, then closes the connection.
 */
#include "engine/core/sqlite_db.h"

#include "engine/core/log.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace kvx {

namespace fs = std::filesystem;

namespace {

// The WAL is cut back to this size when it restarts, so one burst of writes
// does not leave a large file behind. Truncation is not a flush.
constexpr int64_t kWalSizeLimitBytes = 4 * 1024 * 1024;

// Waits 100 us at a time for the first 2 ms (a peer's commit takes about
// that), then 1 ms at a time up to the timeout. SQLite's own handler starts
// at 1 ms, which is a sixteenth of a frame for a lock held for 50 us.
int BusyWait(void* timeoutMsPtr, int count) {
    const int timeoutMs = *static_cast<const int*>(timeoutMsPtr);
    // Adds up the nominal sleeps so far instead of reading a clock. Count 5 gives 500 us, count 20
    // gives 2000 us and count 25 gives 7000 us. With a timeout of 2000 ms the handler gives up at
    // count 2018, where 2000 + 1998 * 1000 reaches 2,000,000 us. Returning 0 makes SQLite report
    // SQLITE_BUSY to the caller.
    const int64_t waitedUs = count < 20 ? int64_t(count) * 100 : 2000 + int64_t(count - 20) * 1000;
    if (waitedUs >= int64_t(timeoutMs) * 1000) return 0;
    usleep(count < 20 ? 100 : 1000);
    return 1;
}

bool IsDamageCode(int code) {
    // The low byte of an extended code is its primary code: SQLITE_CORRUPT_INDEX is 779, and 779 &
    // 0xff is 11, SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string ParentDir(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    // A bare file name has an empty parent, which would fail the directory tests, so "settings.db"
    // yields "." while "/data/settings.db" yields "/data".
    return parent.empty() ? std::string(".") : parent.string();
}

// Why a file could not be opened, in words a player can act on.
std::string DescribeOpenFailure(const std::string& path, const std::string& sqliteMessage) {
    const std::string dir = ParentDir(path);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return Str("directory ", dir, " does not exist");
    // SQLite creates the -wal and -shm files beside the database, so the directory itself needs
    // write and search permission, even when the file already exists.
    if (access(dir.c_str(), W_OK | X_OK) != 0) return Str("directory ", dir, " is not writable");
    if (fs::is_directory(path, ec)) return "it is a directory";
    if (fs::exists(path, ec) && access(path.c_str(), R_OK | W_OK) != 0) return "the file is not readable and writable";
    return sqliteMessage;
}

bool SameFile(const std::string& path, dev_t dev, ino_t ino) {
    // Device and inode together identify a file independently of its name, so a different file put
    // under the same path compares unequal. A path that cannot be examined also counts as
    // different.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

bool ExecOn(sqlite3* conn, const char* sql) {
    return sqlite3_exec(conn, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first column of the first row; on failure the error message instead.
// Returns SQLITE_OK or the extended error code.
int QueryText(sqlite3* conn, const char* sql, std::string* out) {
    sqlite3_stmt* q = nullptr;
    int rc = sqlite3_prepare_v2(conn, sql, -1, &q, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(q);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        const unsigned char* text = rc == SQLITE_ROW ? sqlite3_column_text(q, 0) : nullptr;
        *out = text ? reinterpret_cast<const char*>(text) : "";
        rc = SQLITE_OK;
    } else {
        *out = sqlite3_errmsg(conn);
        rc = sqlite3_extended_errcode(conn);
    }
    // Runs after the text or error message has been copied into out, since the column text belongs
    // to the statement. Finalizing null, as after a failed prepare, does nothing.
    sqlite3_finalize(q);
    return rc;
}

// The first write after the log has been fully checkpointed starts the log
// over and flushes its new header. Making that write here keeps the flush off
// whoever writes next.
constexpr const char* kRestartLogSql =
    "BEGIN IMMEDIATE;"
    "UPDATE kvx_wal_restart SET n = n + 1 WHERE id = 1;"
    "COMMIT;";

void RestartLog(sqlite3* conn) {
    // A failure is ignored because the write only moves a flush to a convenient moment. The
    // rollback matters if a step after BEGIN failed: the connection would otherwise keep the write
    // lock.
    if (!ExecOn(conn, kRestartLogSql)) ExecOn(conn, "ROLLBACK");
}

} // namespace

// ---- SqliteStatement ---------------------------------------------------------

SqliteStatement::~SqliteStatement() {
    if (stmt) sqlite3_finalize(stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : stmt(other.stmt), lastCode(other.lastCode), failed(other.failed) {
    // Leaves the source empty so that its destructor does not finalize the handle a second time.
    other.stmt = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        // Releases the statement held until now. Close relies on this when it assigns {} to its
        // members.
        if (stmt) sqlite3_finalize(stmt);
        stmt = other.stmt;
        lastCode = other.lastCode;
        failed = other.failed;
        other.stmt = nullptr;
    }
    return *this;
}

SqliteStatement& SqliteStatement::BindInt(int index, int64_t value) {
    sqlite3_bind_int64(stmt, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::BindDouble(int index, double value) {
    sqlite3_bind_double(stmt, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::BindText(int index, std::string_view value) {
    sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
    sqlite3_bind_null(stmt, index);
    return *this;
}

bool SqliteStatement::Step() {
    // An empty statement, as left by a failed Prepare, ends here as a failure, so callers can go
    // straight to Step or Run without testing it first.
    if (!stmt) {
        failed = true;
        return false;
    }
    lastCode = sqlite3_step(stmt);
    failed = lastCode != SQLITE_ROW && lastCode != SQLITE_DONE;
    return lastCode == SQLITE_ROW;
}

bool SqliteStatement::Run() {
    while (Step()) {
    }
    // Reset leaves failed and lastCode alone, so Failed and ResultCode still describe this run
    // afterwards.
    const bool ok = !failed;
    Reset();
    return ok;
}

void SqliteStatement::Reset() {
    if (!stmt) return;
    sqlite3_reset(stmt);
    // sqlite3_reset keeps the bound values. Clearing them makes a parameter that the next use does
    // not bind NULL instead of a leftover.
    sqlite3_clear_bindings(stmt);
}

int SqliteStatement::ColumnKindOf(int column) const { return sqlite3_column_type(stmt, column); }
int64_t SqliteStatement::ColumnInt(int column) const { return sqlite3_column_int64(stmt, column); }
double SqliteStatement::ColumnDouble(int column) const { return sqlite3_column_double(stmt, column); }

std::string_view SqliteStatement::ColumnText(int column) const {
    // Fetch the text before its byte count, so that the count applies to the text form. A NULL
    // column gives an empty view, just like an empty text; ColumnKindOf tells them apart.
    const unsigned char* text = sqlite3_column_text(stmt, column);
    if (!text) return {};
    return std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

// ---- SqliteDb ----------------------------------------------------------------

SqliteDb::~SqliteDb() { Close(); }

SqliteDb::OpenResult SqliteDb::Open(const std::string& filePath, const Options& opts) {
    // Ends any earlier session first: its checkpoint thread reads path and options, and the busy
    // handlers point into options, so neither may change before that thread is joined.
    Close();
    path = filePath;
    options = opts;
    movedAside.clear();

    bool damaged = false;
    std::string fault;
    OpenResult result = OpenOnce(&damaged, &fault);
    if (result == OpenResult::Failed && damaged) {
        // Only damage leads to a second attempt; a lock, a permission problem or a full disk
        // leaves the file where it is. There is one retry, so a second failure is final.
        if (!MoveAside(fault)) return OpenResult::Failed;
        result = OpenOnce(&damaged, &fault);
        if (result == OpenResult::Failed) return result;
        result = OpenResult::Replaced;
    }
    if (result != OpenResult::Failed && options.backgroundCheckpoints) StartCheckpointer();
    return result;
}

SqliteDb::OpenResult SqliteDb::OpenOnce(bool* damaged, std::string* fault) {
    *damaged = false;
    std::error_code ec;
    // Must be read before the open, which may create the file. An empty file counts as not
    // existing, so Open reports Created for it.
    const bool existed = fs::exists(path, ec) && fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0;

    sqlite3* conn = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    // Takes the message as a string, so SQLite's error text is copied before the connection that
    // owns it is closed. Closing a null connection is a no-op.
    auto failWith = [&](const std::string& message) {
        sqlite3_close_v2(conn);
        Log::Error(Str("storage: cannot open ", path, ": ", DescribeOpenFailure(path, message)));
        return OpenResult::Failed;
    };
    // SQLite normally hands back a connection even when opening fails; it is null only when memory
    // ran out, and then the text has to come from the code.
    if (rc != SQLITE_OK) return failWith(conn ? sqlite3_errmsg(conn) : sqlite3_errstr(rc));
    // SQLite falls back to read-only access when it may not write the file, and still reports
    // success. Without this test the first write would be the one to fail.
    if (sqlite3_db_readonly(conn, "main") == 1) return failWith("the file is read-only");

    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        openedDev = st.st_dev;
        openedIno = st.st_ino;
    }

    // Until the file has passed its check, closing must not checkpoint: that
    // would write a log into a damaged file that is about to be moved aside.
    sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    std::string message;
    int code = SQLITE_OK;
    // A damage code is let through on purpose: quick_check below then meets the same damage and
    // takes the path that moves the file aside.
    if (!Configure(conn, &message, &code) && !IsDamageCode(code)) return failWith(message);

    // The first read of the file. quick_check reads every page once:
    // milliseconds for a store of a few MB. It comes before the switch to
    // WAL so that a damaged file is moved aside exactly as it was found.
    std::string check;
    code = QueryText(conn, "PRAGMA quick_check", &check);
    if (code != SQLITE_OK || check != "ok") {
        // A check that ran but answered something other than "ok" is damage, and so is a NOTADB or
        // CORRUPT code. Other codes, such as a busy lock, say nothing about the content and must
        // not cost the user the file.
        const bool isDamage = code == SQLITE_OK || IsDamageCode(code);
        if (!isDamage) return failWith(check);
        sqlite3_close_v2(conn);
        *damaged = true;
        *fault = code == SQLITE_OK ? Str("integrity check: ", check) : check;
        return OpenResult::Failed;
    }

    std::string mode;
    code = QueryText(conn, "PRAGMA journal_mode=WAL", &mode);
    if (code != SQLITE_OK) return failWith(mode);
    if (mode != "wal") return failWith(Str("the file stays in journal mode '", mode, "'"));

    // The one-row table the checkpoint thread writes to; the write here also
    // starts the log, so the first commit of the owner does not flush.
    if (!ExecOn(conn,
                "BEGIN IMMEDIATE;"
                "CREATE TABLE IF NOT EXISTS kvx_wal_restart(id INTEGER PRIMARY KEY, n INTEGER NOT NULL);"
                "INSERT OR IGNORE INTO kvx_wal_restart VALUES(1, 0);"
                "UPDATE kvx_wal_restart SET n = n + 1 WHERE id = 1;"
                "COMMIT;")) {
        message = sqlite3_errmsg(conn);
        ExecOn(conn, "ROLLBACK");
        return failWith(message);
    }
    // The file has passed, so the last close may checkpoint the log into it again.
    sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

    db = conn;
    // Must come after Configure: wal_autocheckpoint uses the same single hook slot and would
    // remove this one. The setup transaction above ran before the hook and is not counted.
    sqlite3_wal_hook(db, &SqliteDb::OnWalCommit, this);
    begin = Prepare("BEGIN IMMEDIATE");
    commit = Prepare("COMMIT");
    rollback = Prepare("ROLLBACK");
    dataVersion = Prepare("PRAGMA data_version");
    return existed ? OpenResult::Opened : OpenResult::Created;
}

bool SqliteDb::Configure(sqlite3* conn, std::string* error, int* code) {
    // SQLite keeps this pointer and reads the timeout at each wait, so options must outlive the
    // connection. These settings belong to a connection, not to the file, which is why the
    // checkpoint thread calls Configure for its own.
    sqlite3_busy_handler(conn, &BusyWait, &options.busyTimeoutMs);
    if (options.persistWal) {
        int on = 1;
        sqlite3_file_control(conn, "main", SQLITE_FCNTL_PERSIST_WAL, &on);
    }
    for (const std::string& pragma : {std::string("PRAGMA synchronous=NORMAL"), std::string("PRAGMA wal_autocheckpoint=0"),
                                      Str("PRAGMA journal_size_limit=", kWalSizeLimitBytes)}) {
        if (!ExecOn(conn, pragma.c_str())) {
            *error = sqlite3_errmsg(conn);
            *code = sqlite3_extended_errcode(conn);
            return false;
        }
    }
    return true;
}

bool SqliteDb::MoveAside(const std::string& fault) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        Log::Error(Str("storage: ", path, " is damaged (", fault, ") and cannot be moved aside: ", std::strerror(errno)));
        return false;
    }
    const std::string base = Str(path, ".corrupt-", static_cast<long long>(std::time(nullptr)));
    std::string target = base;
    std::error_code ec;
    // rename silently replaces an existing target, so a free name is searched for first: a second
    // damaged file within the same second gets the suffix "-2", the next "-3".
    for (int n = 2; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n) target = Str(base, "-", n);

    // Another process may have replaced the file already; then there is
    // nothing of ours to move.
    if (!SameFile(path, openedDev, openedIno)) return true;
    if (std::rename(path.c_str(), target.c_str()) != 0) {
        Log::Error(Str("storage: ", path, " is damaged (", fault, ") and cannot be moved aside: ", std::strerror(errno)));
        return false;
    }
    // The log goes along under the matching name, which keeps its frames with their database and
    // frees the old names for the fresh one.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string from = path + suffix;
        if (fs::exists(from, ec)) std::rename(from.c_str(), (target + suffix).c_str());
    }
    movedAside = target;
    Log::Error(Str("storage: ", path, " is damaged (", fault, "); moved it to ", target,
                   " and started a fresh database"));
    return true;
}

void SqliteDb::Close() {
    if (!db) return;
    // The thread closes its own connection before it ends, so the close below can be the last one
    // on the file, the one that checkpoints.
    StopCheckpointer();
    begin = {};
    commit = {};
    rollback = {};
    dataVersion = {};
    sqlite3_close_v2(db);
    db = nullptr;
}

bool SqliteDb::Exec(std::string_view sql) {
    if (!db) return false;
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    return sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

SqliteStatement SqliteDb::Prepare(std::string_view sql) {
    SqliteStatement s;
    if (!db) return s;
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s.stmt,
                           nullptr) != SQLITE_OK) {
        s.stmt = nullptr;
    }
    return s;
}

std::string SqliteDb::ErrorMessage() const { return db ? sqlite3_errmsg(db) : "the database is not open"; }
int SqliteDb::ErrorCode() const { return db ? sqlite3_extended_errcode(db) : SQLITE_MISUSE; }

bool SqliteDb::Begin() { return db && begin.Run(); }
bool SqliteDb::Commit() { return db && commit.Run(); }

void SqliteDb::Rollback() {
    // SQLite rolls back by itself after some errors; autocommit is then on again, and another
    // ROLLBACK would fail.
    if (db && !sqlite3_get_autocommit(db)) rollback.Run();
}

bool SqliteDb::InTransaction() const { return db && !sqlite3_get_autocommit(db); }

int64_t SqliteDb::DataVersion() {
    if (!db) return -1;
    int64_t v = -1;
    if (dataVersion.Step()) v = dataVersion.ColumnInt(0);
    dataVersion.Reset();
    return v;
}

bool SqliteDb::Checkpoint() {
    if (!db) return false;
    int logFrames = 0, backfilled = 0;
    // SQLite refuses with SQLITE_LOCKED while this connection has a transaction open, so commit
    // first.
    const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_FULL, &logFrames, &backfilled);
    if (rc != SQLITE_OK) {
        Log::Warning(Str("storage: checkpoint of ", path, " did not finish: ", sqlite3_errmsg(db)));
        return false;
    }
    // The log can start over only when every frame is in the database: 12 of 12 qualifies, 9 of 12
    // does not. This write goes through the counted connection, so the background thread will see
    // one more commit.
    if (logFrames > 0 && backfilled == logFrames) RestartLog(db);
    return true;
}

int SqliteDb::OnWalCommit(void* self, sqlite3*, const char*, int) {
    // The count carries no other data between the threads, so relaxed order is enough. A result
    // other than SQLITE_OK would surface as an error of the commit.
    static_cast<SqliteDb*>(self)->commits.fetch_add(1, std::memory_order_relaxed);
    return SQLITE_OK;
}

void SqliteDb::RequestCheckpoint() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        checkpointRequested = true;
    }
    wake.notify_one();
}

void SqliteDb::StartCheckpointer() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        // A previous StopCheckpointer left this true; without the reset, a thread started on
        // reopening would end at once.
        stopRequested = false;
        checkpointRequested = false;
    }
    checkpointer = std::thread([this] { CheckpointLoop(); });
}

void SqliteDb::StopCheckpointer() {
    // Not joinable when background checkpoints are off or the open never got that far. A thread
    // that gave up early still has to be joined.
    if (!checkpointer.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        stopRequested = true;
    }
    wake.notify_one();
    checkpointer.join();
}

void SqliteDb::CheckpointLoop() {
    sqlite3* conn = nullptr;
    std::string message;
    int code = SQLITE_OK;
    // No CREATE flag: the owner has already made the file, and this thread must not bring an empty
    // one into being. On failure only the background checkpoints are lost.
    if (sqlite3_open_v2(path.c_str(), &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
        !Configure(conn, &message, &code)) {
        Log::Warning(Str("storage: no background checkpoints for ", path, ": ", conn ? sqlite3_errmsg(conn) : "cannot open"));
        sqlite3_close_v2(conn);
        return;
    }
    uint64_t seen = commits.load();
    const auto interval = std::chrono::duration<double>(options.checkpointIntervalSeconds);
    std::unique_lock<std::mutex> lock(wakeMutex);
    while (true) {
        wake.wait_for(lock, interval, [this] { return stopRequested || checkpointRequested; });
        if (stopRequested) break;
        const bool requested = checkpointRequested;
        checkpointRequested = false;
        const uint64_t now = commits.load();
        if (now == seen && !requested) continue;
        // Taken before the checkpoint, so a commit that lands during it counts as new. With seen
        // at 5 and now at 8, a ninth commit meanwhile makes the next round run again.
        seen = now;
        // Disk work happens without the mutex, so RequestCheckpoint on the owner's thread does not
        // wait for it.
        lock.unlock();

        int logFrames = 0, backfilled = 0;
        const int rc = sqlite3_wal_checkpoint_v2(conn, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &backfilled);
        if (rc == SQLITE_OK && backfilled == logFrames) {
            // This connection has no commit hook, so the write does not count as a commit and an
            // idle database stays idle.
            if (logFrames > 0) RestartLog(conn);
            backgroundDone.fetch_add(1);
        }
        lock.lock();
    }
    lock.unlock();
    sqlite3_close_v2(conn);
}

} // namespace kvx
