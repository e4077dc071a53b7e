/*
 * Keeps a key-value store shared by several devices in one SQLite file in a cloud directory. An
 * in-memory cache answers the reads, and a second SQLite file carries this device's copy from run
 * to run. Writes change the cache and are collected until Flush, which pushes them in one
 * transaction and marks in the device file what could not be pushed. Initialize connects and loads
 * the cloud's values; after it, Poll retries a lost connection, notices a replaced file, pushes
 * the backlog and pulls other devices' rows by sequence number. Change events are raised from
 * Poll, so it has to be called regularly.
 */
#include "engine/platform/sqlite_cloud_store.h"

#include "engine/core/log.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace kvx {

namespace fs = std::filesystem;

namespace {

// A removed key stays as a row of type 0 with a new seq, since a deleted row could not tell other
// devices about the removal. The value column has no declared type, so SQLite keeps the storage
// class that was bound, which ReadValue checks. INSERT OR IGNORE leaves the account of an existing
// file as it is.
constexpr const char* kCloudSchema =
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS kv("
    " key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value,"
    " bytes INTEGER NOT NULL, seq INTEGER NOT NULL, device TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS kv_seq ON kv(seq);"
    // The account is made with the file; randomblob is SQLite's own source,
    // so the engine's seeded generator stays untouched.
    "INSERT OR IGNORE INTO meta(name, value) VALUES('account', lower(hex(randomblob(16))));";

// A cache row with unpushed = 1 is a local write the cloud has not taken yet; with type 0 it is a
// removal still to be pushed. The state table holds "account" and "remove_all", both written by
// WriteDevice.
constexpr const char* kDeviceSchema =
    "CREATE TABLE IF NOT EXISTS state(name TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS cache("
    " key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value,"
    " unpushed INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;";

// Errors after which the file is not worth another try until it is reopened.
bool IsLostStore(int code) {
    // Extended SQLite codes carry the primary code in their low byte, so the mask lets one case
    // cover a family: SQLITE_IOERR_READ is 266, and 266 & 0xff is 10, SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_READONLY:
    case SQLITE_FULL: return true;
    default: return false;
    }
}

// Returns an empty text when the directory can be used, otherwise the reason for the log. Write
// and search permission are needed as well as read, because SQLite creates its -wal and -shm files
// beside the database.
std::string DirProblem(const std::string& dir) {
    std::error_code ec;
    const fs::file_status st = fs::status(dir, ec);
    if (!fs::exists(st)) return "it does not exist";
    if (!fs::is_directory(st)) return "it is not a directory";
    if (access(dir.c_str(), R_OK | W_OK | X_OK) != 0) return Str("it cannot be read and written (", std::strerror(errno), ")");
    return {};
}

// The sort has to come first, as std::unique drops only neighbouring duplicates: {"b", "a", "b"}
// becomes {"a", "b"}.
void SortUnique(std::vector<std::string>* keys) {
    std::sort(keys->begin(), keys->end());
    keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
}

} // namespace

// Only the device file is opened here, so the last known values can be read before Initialize
// reaches the cloud. Members are initialised in the order of their declaration, so cloudDir must
// stay declared before cloudPath, which is built from it.
SqliteCloudStore::SqliteCloudStore(std::string cloudDirIn, std::string deviceStatePathIn, std::string deviceIdIn)
    : cloudDir(std::move(cloudDirIn)),
      cloudPath((fs::path(cloudDir) / "cloud.db").string()),
      deviceStatePath(std::move(deviceStatePathIn)),
      deviceId(std::move(deviceIdIn)) {
    if (deviceId.empty()) {
        Log::Warning("cloud store: no device id given; using \"device\"");
        deviceId = "device";
    }
    LoadDeviceState();
}

// Flush comes first, while both databases are still open, so the last writes reach the cloud or at
// least the backlog. The prepared statements are released before their database is closed, because
// SQLite does not fully close a connection that still has statements.
SqliteCloudStore::~SqliteCloudStore() {
    Flush();
    Disconnect();
    dUpsert = {};
    dDelete = {};
    dDeleteAll = {};
    dSetState = {};
    device.Close();
}

// ---- values ------------------------------------------------------------------

size_t SqliteCloudStore::EntryBytes(const std::string& key, const Value& v) {
    // The size counted against the quota: key bytes plus value bytes, with a fixed 8 for numbers.
    // Key "abc" costs 8 with the text "hello", 4 with a bool and 11 with a long. The result is
    // also stored in the cloud's bytes column, so a change here would disagree with rows already
    // written.
    switch (v.kind) {
    case Kind::String: return key.size() + v.s.size();
    case Kind::Bool: return key.size() + 1;
    default: return key.size() + 8;
    }
}

// Returns false when the type number is unknown or the stored value does not fit it; *out may be
// partly filled by then, so callers must drop it. The type numbers live in both files, so the
// values of Kind cannot be renumbered without making old rows unreadable.
bool SqliteCloudStore::ReadValue(const SqliteStatement& q, int typeColumn, int valueColumn, Value* out) {
    const int64_t type = q.ColumnInt(typeColumn);
    const int kind = q.ColumnKindOf(valueColumn);
    *out = Value{};
    switch (type) {
    case int64_t(Kind::Double):
        out->kind = Kind::Double;
        if (kind == SqliteStatement::Null) out->d = std::numeric_limits<double>::quiet_NaN();   // SQLite stores NaN as NULL
        else if (kind == SqliteStatement::Real || kind == SqliteStatement::Integer) out->d = q.ColumnDouble(valueColumn);
        else return false;
        return true;
    case int64_t(Kind::Long):
        out->kind = Kind::Long;
        out->i = q.ColumnInt(valueColumn);
        return kind == SqliteStatement::Integer;
    case int64_t(Kind::Bool):
        out->kind = Kind::Bool;
        out->i = q.ColumnInt(valueColumn) != 0;
        return kind == SqliteStatement::Integer;
    case int64_t(Kind::String):
        out->kind = Kind::String;
        out->s = std::string(q.ColumnText(valueColumn));
        return kind == SqliteStatement::Text;
    default: return false;
    }
}

// The counterpart of ReadValue: NaN goes out as NULL and is told apart from a removal by the type
// column, which the caller binds itself.
void SqliteCloudStore::BindValue(SqliteStatement& q, int index, const Value& v) {
    switch (v.kind) {
    case Kind::Double:
        if (std::isnan(v.d)) q.BindNull(index);
        else q.BindDouble(index, v.d);
        break;
    case Kind::Long:
    case Kind::Bool: q.BindInt(index, v.i); break;
    case Kind::String: q.BindText(index, v.s); break;
    case Kind::Removed: q.BindNull(index); break;
    }
}

bool SqliteCloudStore::Has(const std::string& key) { return cache.find(key) != cache.end(); }

ICloudKeyValueStore::ValueType SqliteCloudStore::TypeOf(const std::string& key) {
    auto it = cache.find(key);
    if (it == cache.end()) return ValueType::None;
    switch (it->second.kind) {
    case Kind::Double: return ValueType::Double;
    case Kind::Long: return ValueType::Long;
    case Kind::Bool: return ValueType::Bool;
    case Kind::String: return ValueType::Text;
    case Kind::Removed: return ValueType::None;
    }
    return ValueType::None;
}

// Strict about the type: a key stored as a long or a bool reads as 0.0 here, while GetLong and
// GetBool do convert between the numeric kinds.
double SqliteCloudStore::GetDouble(const std::string& key) {
    auto it = cache.find(key);
    return it != cache.end() && it->second.kind == Kind::Double ? it->second.d : 0.0;
}

int64_t SqliteCloudStore::GetLong(const std::string& key) {
    auto it = cache.find(key);
    if (it == cache.end()) return 0;
    const Value& v = it->second;
    switch (v.kind) {
    case Kind::Long:
    case Kind::Bool: return v.i;
    // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. NaN, infinities and values
    // outside the int64 range give 0, because casting them would be undefined behaviour.
    case Kind::Double: {
        // 2^63 is exact as a double; anything at or past it does not fit.
        const double t = std::trunc(v.d);
        if (std::isfinite(t) && t >= -9223372036854775808.0 && t < 9223372036854775808.0) return static_cast<int64_t>(t);
        return 0;
    }
    default: return 0;
    }
}

bool SqliteCloudStore::GetBool(const std::string& key) {
    auto it = cache.find(key);
    if (it == cache.end()) return false;
    const Value& v = it->second;
    switch (v.kind) {
    case Kind::Bool:
    case Kind::Long: return v.i != 0;
    case Kind::Double: return v.d != 0;
    default: return false;
    }
}

std::string SqliteCloudStore::GetString(const std::string& key) {
    auto it = cache.find(key);
    return it != cache.end() && it->second.kind == Kind::String ? it->second.s : std::string();
}

bool SqliteCloudStore::SetDouble(const std::string& key, double v) {
    Value value;
    value.kind = Kind::Double;
    value.d = v;
    return Set(key, std::move(value));
}

bool SqliteCloudStore::SetLong(const std::string& key, int64_t v) {
    Value value;
    value.kind = Kind::Long;
    value.i = v;
    return Set(key, std::move(value));
}

bool SqliteCloudStore::SetBool(const std::string& key, bool v) {
    Value value;
    value.kind = Kind::Bool;
    value.i = v ? 1 : 0;
    return Set(key, std::move(value));
}

bool SqliteCloudStore::SetString(const std::string& key, const std::string& v) {
    Value value;
    value.kind = Kind::String;
    value.s = v;
    return Set(key, std::move(value));
}

// The common path of the setters. It changes only the cache and the list of dirty entries; nothing
// is written to a file until Flush. False means the write was refused and the old value stays.
bool SqliteCloudStore::Set(const std::string& key, Value v) {
    if (key.empty()) {
        Log::Error("cloud store: a write with an empty key was refused");
        return false;
    }
    auto it = cache.find(key);
    if (it != cache.end() && it->second == v) return true;   // nothing to push; other devices are not told

    // The total is worked out as if the old entry were gone. With 100 bytes in use, replacing a
    // long under "abc" (11 bytes) by the text "hello" gives 100 - 11 + 3 + 5 = 97. Landing exactly
    // on a limit is still accepted.
    const size_t valueBytes = EntryBytes(key, v) - key.size();
    const size_t oldBytes = it != cache.end() ? EntryBytes(key, it->second) : 0;
    const size_t newTotal = totalBytes - oldBytes + key.size() + valueBytes;
    const size_t newCount = cache.size() + (it == cache.end() ? 1 : 0);
    if (valueBytes > kMaxValueBytes || newTotal > kMaxTotalBytes || newCount > kMaxKeys) {
        // Each refused key is listed once, however often the write is repeated, and the next Poll
        // reports the list as a QuotaViolation.
        if (std::find(quotaRefused.begin(), quotaRefused.end(), key) == quotaRefused.end()) quotaRefused.push_back(key);
        return false;
    }
    if (it == cache.end()) it = cache.emplace(key, Value{}).first;
    // The old flag is read before the value is replaced, so an entry written several times between
    // flushes is listed in dirty just once.
    const bool wasDirty = it->second.dirty;
    v.dirty = true;
    it->second = std::move(v);
    if (!wasDirty) dirty.push_back(&*it);
    totalBytes = newTotal;
    return true;
}

// The dirty list holds pointers to the cache's own elements, so the pointer has to go before the
// element does; otherwise the next flush would follow a dangling pointer. The size is likewise
// taken off while the entry still exists.
void SqliteCloudStore::Erase(Map::iterator it) {
    totalBytes -= EntryBytes(it->first, it->second);
    if (it->second.dirty) std::erase(dirty, &*it);
    cache.erase(it);
}

// Puts a value that came from the cloud into the cache. Unlike Set it checks no quota and leaves
// the entry clean, so the value is not pushed back to where it came from.
void SqliteCloudStore::Assign(const std::string& key, Value v) {
    auto it = cache.find(key);
    if (it != cache.end()) {
        totalBytes -= EntryBytes(key, it->second);
        if (it->second.dirty) std::erase(dirty, &*it);
        it->second = std::move(v);
    } else {
        it = cache.emplace(key, std::move(v)).first;
    }
    it->second.dirty = false;
    totalBytes += EntryBytes(key, it->second);
}

// The key is recorded even when the cache lacks it, since the cloud may hold a row another device
// wrote that has not been pulled yet. A later Set of the same key before the flush wins, because
// Push goes by what the cache holds then.
void SqliteCloudStore::Remove(const std::string& key) {
    auto it = cache.find(key);
    if (it != cache.end()) Erase(it);
    removedSinceFlush.push_back(key);
}

// Earlier writes and removals are forgotten, and Push marks all the cloud's rows removed before it
// handles single keys. Values set after this call but before the flush therefore survive it.
void SqliteCloudStore::RemoveAll() {
    cache.clear();
    dirty.clear();
    removedSinceFlush.clear();
    unpushed.clear();          // the removal of everything covers them
    totalBytes = 0;
    removeAllSinceFlush = true;
}

void SqliteCloudStore::Notify(CloudChangeReason reason, const std::vector<std::string>& keys) {
    ExternalChange.Raise(reason, keys);
}

// ---- device state --------------------------------------------------------------

void SqliteCloudStore::LoadDeviceState() {
    std::error_code ec;
    const fs::path parent = fs::path(deviceStatePath).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    // Without the device file the store still works, but WriteDevice then does nothing, so writes
    // not pushed by the end of the run are lost.
    if (device.Open(deviceStatePath) == SqliteDb::OpenResult::Failed) return;   // logged; this run keeps its copy in memory
    if (!device.Exec(kDeviceSchema)) {
        Log::Error(Str("cloud store: ", deviceStatePath, " cannot hold the device state (", device.ErrorMessage(),
                       "); this run keeps its copy in memory"));
        device.Close();
        return;
    }
    dUpsert = device.Prepare(
        "INSERT INTO cache(key, type, value, unpushed) VALUES(?1, ?2, ?3, ?4)"
        " ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value, unpushed = excluded.unpushed");
    dDelete = device.Prepare("DELETE FROM cache WHERE key = ?1");
    dDeleteAll = device.Prepare("DELETE FROM cache");
    dSetState = device.Prepare("INSERT OR REPLACE INTO state(name, value) VALUES(?1, ?2)");

    SqliteStatement state = device.Prepare("SELECT name, value FROM state");
    while (state.Step()) {
        if (state.ColumnText(0) == "account") remembered = std::string(state.ColumnText(1));
        if (state.ColumnText(0) == "remove_all") removeAllUnpushed = state.ColumnInt(1) != 0;
    }
    SqliteStatement rows = device.Prepare("SELECT key, type, value, unpushed FROM cache");
    while (rows.Step()) {
        std::string key(rows.ColumnText(0));
        const bool isUnpushed = rows.ColumnInt(3) != 0;
        // A pending removal goes only into the unpushed set and never into the cache, so reads do
        // not see the key. For a live row the set and the cache both get it.
        if (rows.ColumnInt(1) == int64_t(Kind::Removed)) {
            if (isUnpushed) unpushed.insert(std::move(key));
            continue;
        }
        Value v;
        if (!ReadValue(rows, 1, 2, &v)) {
            Log::Error(Str("cloud store: ", deviceStatePath, ": key \"", key, "\" has a damaged row; ignoring it"));
            continue;
        }
        if (isUnpushed) unpushed.insert(key);
        totalBytes += EntryBytes(key, v);
        cache.insert_or_assign(std::move(key), std::move(v));
    }
}

// Brings the device file into line with memory for the given keys, in one transaction. The
// unpushed set, remembered and removeAllUnpushed are read here, so callers must update them first.
// clearFirst empties the table before the keys are written; clearBacklogMarks drops the marks of a
// backlog that has just been pushed.
void SqliteCloudStore::WriteDevice(const std::vector<std::string>& keys, bool clearFirst, bool clearBacklogMarks) {
    if (!device.IsOpen()) return;
    bool ok = false;
    {
        SqliteTransaction tx(device);
        ok = static_cast<bool>(tx);
        if (ok && clearFirst) ok = dDeleteAll.Run();
        if (ok && !clearFirst && clearBacklogMarks) {
            // Type 0 rows exist only to remember removals still to be pushed, so they can go once
            // the cloud has them. This runs before the loop, which then sets the marks of the
            // given keys afresh.
            ok = device.Exec("DELETE FROM cache WHERE type = 0; UPDATE cache SET unpushed = 0 WHERE unpushed <> 0");
        }
        for (size_t n = 0; ok && n < keys.size(); ++n) {
            const std::string& key = keys[n];
            const bool isUnpushed = unpushed.count(key) != 0;
            // Three cases: a key in the cache is stored with its mark, a missing key that is still
            // unpushed is stored as a removal, and another missing key loses its row.
            auto it = cache.find(key);
            if (it != cache.end()) {
                dUpsert.BindText(1, key).BindInt(2, int64_t(it->second.kind)).BindInt(4, isUnpushed ? 1 : 0);
                BindValue(dUpsert, 3, it->second);
                ok = dUpsert.Run();
            } else if (isUnpushed) {
                ok = dUpsert.BindText(1, key).BindInt(2, int64_t(Kind::Removed)).BindNull(3).BindInt(4, 1).Run();
            } else {
                ok = dDelete.BindText(1, key).Run();
            }
        }
        // The account is saved in the same transaction as the values, so after a crash the file
        // cannot pair one account's values with another account's name.
        if (ok) ok = dSetState.BindText(1, "account").BindText(2, remembered).Run();
        if (ok) ok = dSetState.BindText(1, "remove_all").BindInt(2, removeAllUnpushed ? 1 : 0).Run();
        if (ok) ok = tx.Commit();
    }
    // A failure is logged once and not again until a write has succeeded, as a full disk would
    // otherwise fill the log at every flush.
    if (ok) {
        deviceFailing = false;
    } else if (!deviceFailing) {
        deviceFailing = true;
        Log::Error(Str("cloud store: cannot write the device state ", deviceStatePath, " (", device.ErrorMessage(),
                       "); the cloud keeps the values"));
    }
}

// ---- reaching the cloud ----------------------------------------------------------

void SqliteCloudStore::MarkUnreachable(const std::string& why) {
    // An empty reason means the cause has been logged already. Only the first failure is logged;
    // Connect clears the flag when the cloud is reached again, so the retries stay quiet.
    if (!unreachableLogged && !why.empty()) {
        Log::Error(Str("cloud store: ", why, "; working from this device's copy and retrying"));
    }
    unreachableLogged = true;
    Disconnect();
}

// The statements belong to the connection and have to be released before it is closed. The cache
// and the backlog are left alone, so reads and writes go on without the cloud.
void SqliteCloudStore::Disconnect() {
    cMaxSeq = {};
    cTotals = {};
    cGetRow = {};
    cUpsert = {};
    cTombstone = {};
    cTombstoneAll = {};
    cSince = {};
    cloud.Close();
    reachable = false;
}

// After a failed statement on the cloud: true if the store is still usable.
bool SqliteCloudStore::HandleCloudError(const char* what) {
    // Code and message are copied first, because MarkUnreachable closes the connection they are
    // read from.
    const int code = cloud.ErrorCode();
    const std::string message = cloud.ErrorMessage();
    if (IsLostStore(code)) {
        MarkUnreachable(Str("lost ", cloudPath, " while ", what, " (", message, ")"));
        return false;
    }
    if (!pushFailing) Log::Error(Str("cloud store: ", cloudPath, ": ", what, " failed (", message, "); trying again"));
    pushFailing = true;
    return true;
}

// After a failure the store still works from the device's copy. initializeCalled lets Poll start
// its retries, and initializeFailed makes the first later success report InitialSync, unless the
// account turns out to be a different one.
bool SqliteCloudStore::Initialize() {
    initializeCalled = true;
    if (reachable) return true;
    if (Connect(Cause::Initialize)) return true;
    initializeFailed = true;
    return false;
}

// Long on purpose: the whole opening sequence with each failure and its
// recovery where it can happen, in the order they are met.
bool SqliteCloudStore::Connect(Cause cause) {
    const std::string problem = DirProblem(cloudDir);
    if (!problem.empty()) {
        MarkUnreachable(Str("cannot reach the cloud dir ", cloudDir, ": ", problem));
        return false;
    }
    std::error_code ec;
    // Checked before the open, since a new cloud.db created beside a leftover -wal file would be
    // paired with a log that belongs to another database.
    if (!fs::exists(cloudPath, ec) && (fs::exists(cloudPath + "-wal", ec) || fs::exists(cloudPath + "-shm", ec))) {
        MarkUnreachable(Str("cannot use the cloud dir ", cloudDir, ": cloud.db is missing but its -wal or -shm file",
                            " remains, which another process may still use; restore cloud.db or remove those files"));
        return false;
    }
    SqliteDb::Options options;
    options.persistWal = true;   // the file may be replaced while other devices hold it open
    if (cloud.Open(cloudPath, options) == SqliteDb::OpenResult::Failed) {
        MarkUnreachable("");     // SqliteDb has said why
        return false;
    }
    // BEGIN IMMEDIATE takes the write lock at once, so of two devices setting up a new file
    // together the second waits or fails, and both end up with the first one's account. If a
    // statement fails the COMMIT is not reached, hence the Rollback.
    if (!cloud.Exec(Str("BEGIN IMMEDIATE;", kCloudSchema, "COMMIT;"))) {
        const std::string message = cloud.ErrorMessage();
        cloud.Rollback();
        MarkUnreachable(Str("cannot set up ", cloudPath, " (", message, ")"));
        return false;
    }
    cMaxSeq = cloud.Prepare("SELECT coalesce(max(seq), 0) FROM kv");
    cTotals = cloud.Prepare("SELECT count(*), coalesce(sum(bytes), 0) FROM kv WHERE type <> 0");
    cGetRow = cloud.Prepare("SELECT type, value, bytes FROM kv WHERE key = ?1");
    cUpsert = cloud.Prepare(
        "INSERT INTO kv(key, type, value, bytes, seq, device) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
        " ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value, bytes = excluded.bytes,"
        " seq = excluded.seq, device = excluded.device");
    cTombstone = cloud.Prepare(
        "UPDATE kv SET type = 0, value = NULL, bytes = 0, seq = ?2, device = ?3 WHERE key = ?1 AND type <> 0");
    cTombstoneAll = cloud.Prepare("UPDATE kv SET type = 0, value = NULL, bytes = 0, seq = ?1, device = ?2 WHERE type <> 0");
    cSince = cloud.Prepare("SELECT key, type, value, device, seq FROM kv WHERE seq > ?1 ORDER BY seq");
    {
        SqliteStatement q = cloud.Prepare("SELECT value FROM meta WHERE name = 'account'");
        account = q.Step() ? std::string(q.ColumnText(0)) : std::string();
    }
    // Device and inode number identify the file that was opened; Poll compares them with what the
    // path names later.
    struct stat st {};
    if (::stat(cloudPath.c_str(), &st) == 0) {
        cloudDev = st.st_dev;
        cloudIno = st.st_ino;
    }
    lastDataVersion = cloud.DataVersion();
    reachable = true;
    pushFailing = false;
    if (unreachableLogged) Log::Info(Str("cloud store: reached ", cloudDir));
    unreachableLogged = false;

    // Both are false when this device remembers no account, as on its first run. The cloud's
    // values are then taken over as for another account, but no AccountChange is raised.
    const bool sameAccount = !remembered.empty() && remembered == account;
    const bool otherAccount = !remembered.empty() && remembered != account;
    std::vector<std::string> oldKeys;
    if (sameAccount) {
        FlushKeys(true);   // this device's writes first, so the load below holds them
        if (!reachable) return false;
    } else {
        // Writes never synced with this account stay out of it.
        for (const auto& [key, value] : cache) oldKeys.push_back(key);
        dirty.clear();
        removedSinceFlush.clear();
        removeAllSinceFlush = false;
        unpushed.clear();
        removeAllUnpushed = false;
    }

    // Read into a separate map, so a failed read leaves the cache as it was.
    Map fresh;
    if (!ReadAll(&fresh)) return false;
    if (sameAccount) {
        // A push that failed leaves local writes that still win.
        if (removeAllUnpushed) fresh.clear();
        // An unpushed key found in the cache is a pending write and replaces the cloud's value;
        // one missing from it is a pending removal and hides the cloud's value.
        for (const std::string& key : unpushed) {
            auto local = cache.find(key);
            if (local != cache.end()) fresh.insert_or_assign(key, local->second);
            else fresh.erase(key);
        }
    }
    // Collects keys that are new, different or gone. With a=1, b=2 in the cache and a=1, c=3 from
    // the cloud, it holds c and b.
    std::vector<std::string> changed;
    for (const auto& [key, value] : fresh) {
        auto old = cache.find(key);
        if (old == cache.end() || !(old->second == value)) changed.push_back(key);
    }
    for (const auto& [key, value] : cache) {
        if (fresh.find(key) == fresh.end()) changed.push_back(key);
    }
    // The pointers in dirty refer to elements of the old cache, so the list is emptied before the
    // cache is replaced.
    dirty.clear();
    cache = std::move(fresh);
    totalBytes = 0;
    for (auto& [key, value] : cache) {
        value.dirty = false;
        totalBytes += EntryBytes(key, value);
    }
    remembered = account;

    // The device table is rewritten from scratch; the unpushed keys are added because pending
    // removals are not in the cache and would otherwise be forgotten.
    std::vector<std::string> all;
    all.reserve(cache.size() + unpushed.size());
    for (const auto& [key, value] : cache) all.push_back(key);
    for (const std::string& key : unpushed) all.push_back(key);
    SortUnique(&all);
    WriteDevice(all, true, false);

    const bool afterFailedInitialize = initializeFailed;
    initializeFailed = false;
    // An account change names the old and the new keys, whether or not their values differ. During
    // Initialize it is queued for the next Poll instead of being raised inside the call. Plain
    // value differences found by Initialize itself raise no event, as the caller reads the values
    // afterwards.
    if (otherAccount) {
        std::vector<std::string> keys = oldKeys;
        keys.insert(keys.end(), all.begin(), all.end());
        SortUnique(&keys);
        if (cause == Cause::Initialize) queued.emplace_back(CloudChangeReason::AccountChange, std::move(keys));
        else Notify(CloudChangeReason::AccountChange, keys);
    } else if (afterFailedInitialize && cause != Cause::Initialize) {
        SortUnique(&changed);
        Notify(CloudChangeReason::InitialSync, changed);
    } else if (cause != Cause::Initialize && !changed.empty()) {
        SortUnique(&changed);
        Notify(CloudChangeReason::ServerChange, changed);
    }
    return reachable;
}

bool SqliteCloudStore::ReadAll(Map* out) {
    // One read transaction, so the rows and the sequence number agree.
    if (!cloud.Exec("BEGIN")) {
        MarkUnreachable(Str("cannot read ", cloudPath, " (", cloud.ErrorMessage(), ")"));
        return false;
    }
    bool ok = cMaxSeq.Step();
    const int64_t seq = ok ? cMaxSeq.ColumnInt(0) : 0;
    cMaxSeq.Reset();
    SqliteStatement rows = cloud.Prepare("SELECT key, type, value FROM kv WHERE type <> 0");
    while (ok && rows.Step()) {
        Value v;
        std::string key(rows.ColumnText(0));
        if (!ReadValue(rows, 1, 2, &v)) {
            Log::Error(Str("cloud store: ", cloudPath, ": key \"", key, "\" has a damaged row; ignoring it"));
            continue;
        }
        out->insert_or_assign(std::move(key), std::move(v));
    }
    // Step also returns false on an error, so Failed tells a broken read from the end of the rows.
    // The message is copied before the statement is released and COMMIT runs, since both can
    // replace it.
    ok = ok && !rows.Failed();
    const std::string error = ok ? std::string() : cloud.ErrorMessage();
    rows = {};
    cloud.Exec("COMMIT");
    if (!ok) {
        MarkUnreachable(Str("cannot read ", cloudPath, " (", error, ")"));
        return false;
    }
    // Set only after a complete read, so PullChanges continues right after the snapshot that was
    // loaded.
    lastSeq = seq;
    return true;
}

// ---- pushing -----------------------------------------------------------------------

void SqliteCloudStore::Flush() { FlushKeys(false); }

// Sends the writes since the last flush to the cloud and then to the device file. With withBacklog
// a push left over from before is enough reason to run; without it the call returns at once when
// nothing is new, though a backlog still goes along with new writes while the cloud is reachable.
void SqliteCloudStore::FlushKeys(bool withBacklog) {
    const bool anyNew = !dirty.empty() || !removedSinceFlush.empty() || removeAllSinceFlush;
    const bool backlog = !unpushed.empty() || removeAllUnpushed;
    if (!anyNew && !(withBacklog && backlog && reachable)) return;

    std::vector<std::string> keys;
    keys.reserve(dirty.size() + removedSinceFlush.size() + (reachable ? unpushed.size() : 0));
    for (Map::value_type* entry : dirty) {
        entry->second.dirty = false;
        keys.push_back(entry->first);
    }
    // The keys are copied out and the list cleared before Push, which may erase refused entries
    // from the cache.
    dirty.clear();
    keys.insert(keys.end(), removedSinceFlush.begin(), removedSinceFlush.end());
    removedSinceFlush.clear();
    if (reachable) keys.insert(keys.end(), unpushed.begin(), unpushed.end());
    // A key set and then removed before the flush is in both lists; it must be handled once, or
    // Push would count it twice.
    if (keys.size() > 1) SortUnique(&keys);

    const bool clearDevice = removeAllSinceFlush;
    const bool removeAll = removeAllSinceFlush || removeAllUnpushed;
    removeAllSinceFlush = false;

    const bool pushed = reachable && Push(keys, removeAll);
    if (pushed) {
        unpushed.clear();
        removeAllUnpushed = false;
    } else {
        // Keys that were not pushed join the backlog, and a removal of everything is remembered
        // with them so that it still runs before them next time.
        unpushed.insert(keys.begin(), keys.end());
        removeAllUnpushed = removeAll;
    }
    // Runs after Push and after the backlog is updated, so the device file gets the values that
    // refused keys were set back to and the right marks.
    WriteDevice(keys, clearDevice, pushed && backlog);
}

// Writes the present state of the keys to the cloud in one transaction: a cached key is stored, a
// missing one is marked removed. A key over the quota does not fail the push; it is left out and
// set back afterwards. False means nothing was committed.
bool SqliteCloudStore::Push(const std::vector<std::string>& keys, bool removeAllFirst) {
    std::vector<std::string> refused;
    bool ok = false;
    {
        SqliteTransaction tx(cloud);
        ok = static_cast<bool>(tx);
        int64_t seq = 0, count = 0, bytes = 0;
        // One number serves the whole push. If the highest seq is 41, all its rows get 42, and a
        // device that has read up to 41 finds them with seq > 41.
        if (ok && (ok = cMaxSeq.Step())) seq = cMaxSeq.ColumnInt(0) + 1;
        cMaxSeq.Reset();
        if (ok && removeAllFirst) ok = cTombstoneAll.BindInt(1, seq).BindText(2, deviceId).Run();
        // Counted after the removal of everything, so the rows just removed no longer take up
        // quota.
        if (ok && (ok = cTotals.Step())) {
            count = cTotals.ColumnInt(0);
            bytes = cTotals.ColumnInt(1);
        }
        cTotals.Reset();

        for (size_t n = 0; ok && n < keys.size(); ++n) {
            const std::string& key = keys[n];
            bool live = false;
            int64_t oldBytes = 0;
            // No row and a failed read both make Step return false, so Failed is asked before the
            // key is treated as new.
            if (cGetRow.BindText(1, key).Step()) {
                live = cGetRow.ColumnInt(0) != int64_t(Kind::Removed);
                oldBytes = cGetRow.ColumnInt(2);
            }
            ok = !cGetRow.Failed();
            cGetRow.Reset();
            if (!ok) break;

            auto it = cache.find(key);
            if (it == cache.end()) {
                if (live) {
                    ok = cTombstone.BindText(1, key).BindInt(2, seq).BindText(3, deviceId).Run();
                    count -= 1;
                    bytes -= oldBytes;
                }
                continue;
            }
            // Another device may have filled the account since this device
            // last looked; the cloud's own totals decide.
            const int64_t entryBytes = static_cast<int64_t>(EntryBytes(key, it->second));
            // A live row is replaced, not added. With 10 keys and 500 bytes, a 15-byte entry over
            // a live 20-byte one leaves 10 keys and 495 bytes; as a new key it gives 11 and 515.
            // The running totals follow the order of the keys, so a removal makes room only for
            // those after it.
            const int64_t newCount = count + (live ? 0 : 1);
            const int64_t newBytes = bytes - (live ? oldBytes : 0) + entryBytes;
            if (newCount > int64_t(kMaxKeys) || newBytes > int64_t(kMaxTotalBytes)) {
                refused.push_back(key);
                continue;
            }
            cUpsert.BindText(1, key).BindInt(2, int64_t(it->second.kind)).BindInt(4, entryBytes).BindInt(5, seq);
            cUpsert.BindText(6, deviceId);
            BindValue(cUpsert, 3, it->second);
            ok = cUpsert.Run();
            count = newCount;
            bytes = newBytes;
        }
        if (ok) ok = tx.Commit();
        if (!ok) {
            HandleCloudError("pushing writes");
            return false;
        }
    }
    pushFailing = false;

    // A refused key goes back to what the cloud holds.
    for (const std::string& key : refused) {
        Value v;
        const bool live = cGetRow.BindText(1, key).Step() && ReadValue(cGetRow, 0, 1, &v);
        cGetRow.Reset();
        if (live) {
            Assign(key, std::move(v));
        } else if (auto it = cache.find(key); it != cache.end()) {
            Erase(it);
        }
        if (std::find(quotaRefused.begin(), quotaRefused.end(), key) == quotaRefused.end()) quotaRefused.push_back(key);
    }
    return true;
}

// ---- picking up other devices' writes ---------------------------------------------

void SqliteCloudStore::Poll(double realTimeSeconds) {
    // The list is moved out before the events are raised, so a handler that causes another entry
    // cannot disturb the loop; the new entry waits for a later Poll. The refused keys below are
    // treated the same way.
    if (!queued.empty()) {
        auto due = std::move(queued);
        queued.clear();
        for (const auto& [reason, keys] : due) Notify(reason, keys);
    }
    if (!quotaRefused.empty()) {
        std::vector<std::string> keys = std::move(quotaRefused);
        quotaRefused.clear();
        Notify(CloudChangeReason::QuotaViolation, keys);
    }
    if (!initializeCalled || realTimeSeconds < nextCheck) return;

    if (!reachable) {
        // The next time is set before the attempt, so a cloud that stays away is tried once per
        // kRetrySeconds and not at every Poll.
        nextCheck = realTimeSeconds + kRetrySeconds;
        Connect(Cause::Recovery);
        return;
    }
    nextCheck = realTimeSeconds + kCheckSeconds;

    // A replaced file keeps the old one open under this connection; only the
    // path tells.
    struct stat st {};
    if (::stat(cloudPath.c_str(), &st) != 0 || uint64_t(st.st_dev) != cloudDev || uint64_t(st.st_ino) != cloudIno) {
        Disconnect();
        if (!Connect(Cause::Replaced)) nextCheck = realTimeSeconds + kRetrySeconds;
        return;
    }
    if (!unpushed.empty() || removeAllUnpushed) {
        // Done before the pull, so that local writes are in the cloud first; if the push fails
        // again, PullChanges skips those keys.
        FlushKeys(true);   // a push that failed earlier
        if (!reachable) return;
    }
    const int64_t version = cloud.DataVersion();
    if (version == lastDataVersion) return;
    // The version is taken before the rows are read. A commit that lands in between changes it
    // again and costs one more pull, but is not missed.
    lastDataVersion = version;
    PullChanges();
}

// Applies rows newer than lastSeq to the cache, then saves and reports the keys that really
// changed. Local writes and removals that are still pending win over what the cloud sends.
void SqliteCloudStore::PullChanges() {
    const bool removeAllPending = removeAllSinceFlush || removeAllUnpushed;
    std::vector<std::string> changed;
    int64_t newest = lastSeq;
    cSince.BindInt(1, lastSeq);
    while (cSince.Step()) {
        // Skipped rows advance the number too, as this device's own rows are in the cache already
        // and need not be read again. A pending removal of everything will cover the other
        // devices' rows, so they are passed over as well.
        newest = std::max(newest, cSince.ColumnInt(4));
        if (cSince.ColumnText(3) == deviceId || removeAllPending) continue;
        std::string key(cSince.ColumnText(0));
        // A local write not pushed yet is newer and will overwrite this row.
        if (unpushed.count(key) ||
            std::find(removedSinceFlush.begin(), removedSinceFlush.end(), key) != removedSinceFlush.end()) {
            continue;
        }
        auto it = cache.find(key);
        if (it != cache.end() && it->second.dirty) continue;

        if (cSince.ColumnInt(1) == int64_t(Kind::Removed)) {
            if (it != cache.end()) {
                Erase(it);
                changed.push_back(std::move(key));
            }
            continue;
        }
        Value v;
        if (!ReadValue(cSince, 1, 2, &v)) {
            Log::Error(Str("cloud store: ", cloudPath, ": key \"", key, "\" has a damaged row; ignoring it"));
            continue;
        }
        // An equal value is left alone, so listeners hear only of real changes.
        if (it != cache.end() && it->second == v) continue;
        Assign(key, std::move(v));
        changed.push_back(std::move(key));
    }
    const bool failed = cSince.Failed();
    cSince.Reset();
    if (failed) {
        HandleCloudError("reading changes");
        return;
    }
    // Moved on only after the whole read succeeded, so a failed one starts again from the same
    // place.
    lastSeq = newest;
    if (changed.empty()) return;
    // Saved before the event is raised, so the device file already holds the new values when a
    // handler reacts to them.
    WriteDevice(changed, false, false);
    Notify(CloudChangeReason::ServerChange, changed);
}

} // namespace kvx
