// SqliteCloudStore: the desktop's cloud key-value store. The "cloud" is one
// SQLite file, <cloudDir>/cloud.db, that every device process of the player
// opens at once; each process is one device with its own id and its own
// device state file.
//
//   cloud.db       meta(name, value): "account", an id made when the file is created
//                  kv(key, type, value, bytes, seq, device): one row per key ever written.
//                  type 0 removed (kept so other devices learn of the removal),
//                  1 double (REAL), 2 long (INTEGER), 3 bool (INTEGER 0/1), 4 text (TEXT).
//                  seq: one number per pushing transaction, rising; device: who wrote the row.
//   device state   state(name, value): "account" last synced with, "remove_all" 1 while a
//                  RemoveAll waits to be pushed
//                  cache(key, type, value, unpushed): this device's copy, types as above;
//                  type 0 with unpushed 1 is a removal that waits to be pushed.
//
// Reads come from the cache in memory. Writes change the cache at once; Flush
// pushes the frame's writes to cloud.db and records them in the device state
// (two commits, no disk flush). Poll looks at most every kCheckSeconds of
// real time: a stat of cloud.db (was it replaced?) and PRAGMA data_version
// (did anyone commit?); only then does it read the rows with a higher seq
// than it has seen. Rows this device wrote are skipped; so are rows for keys
// with a local write that has not been pushed yet, which will overwrite them.
// A write of the value the cache already holds is not pushed, so other
// devices are not told of it.
//
// Accounts. When the file holds another account than the one remembered
// (found at Initialize, or on a Poll that sees cloud.db replaced), the cache
// and every unpushed write of the old account are dropped, the new account's
// values are loaded, and ExternalChange(AccountChange, old and new keys) is
// raised (from the next Poll when found at Initialize). A device that has
// never synced with any account drops its unpushed writes at its first sync
// too, as the platform does; that sync raises InitialSync with every key whose
// value changed for this device.
//
// Reaching the store. A missing or unusable cloud dir makes Initialize log one
// error naming it and return false; the store then works from the cache
// (kept in the device state across runs), keeps writes as unpushed, and Poll
// retries every kRetrySeconds. The first success raises InitialSync (after a
// failed Initialize) or ServerChange (after losing the store mid-run).
//
// Replacing the account on the desktop: replace cloud.db together with its
// -wal and -shm files (or the whole cloud dir). A cloud.db that is missing
// while its -wal or -shm remain is treated as unreachable: another process may
// still use those files, and a new database beside them would read them.
//
// Main-thread costs: a getter is one hash lookup; a setter also a size check.
// Poll with nothing changed: nothing most frames, a stat and one pragma
// (about 5 us) every kCheckSeconds. Flush with nothing set: nothing. 20
// settings and 20 cloud writes with EndFrame and Flush: about 0.2 ms
// (bench/storage_bench.cpp).
#pragma once

#include "engine/core/sqlite_db.h"
#include "engine/platform/cloud_store.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kvx {

class SqliteCloudStore final : public ICloudKeyValueStore {
public:
    static constexpr double kCheckSeconds = 0.25;   // Poll's look at the store when reachable
    static constexpr double kRetrySeconds = 1.0;    // Poll's retry when the store cannot be reached

    SqliteCloudStore(std::string cloudDir, std::string deviceStatePath, std::string deviceId);
    ~SqliteCloudStore() override;   // flushes, then closes both files
    SqliteCloudStore(const SqliteCloudStore&) = delete;
    SqliteCloudStore& operator=(const SqliteCloudStore&) = delete;

    bool Initialize() override;
    bool Has(const std::string& key) override;
    double GetDouble(const std::string& key) override;
    int64_t GetLong(const std::string& key) override;
    bool GetBool(const std::string& key) override;
    std::string GetString(const std::string& key) override;
    bool SetDouble(const std::string& key, double v) override;
    bool SetLong(const std::string& key, int64_t v) override;
    bool SetBool(const std::string& key, bool v) override;
    bool SetString(const std::string& key, const std::string& v) override;
    void Remove(const std::string& key) override;
    void RemoveAll() override;
    void Poll(double realTimeSeconds) override;
    void Flush() override;

    bool IsReachable() const { return reachable; }
    const std::string& AccountId() const { return account; }   // empty until the first sync
    const std::string& CloudPath() const { return cloudPath; }  // <cloudDir>/cloud.db
    size_t TotalBytes() const { return totalBytes; }            // keys and values in the cache
    ValueType TypeOf(const std::string& key) override;

private:
    enum class Kind : uint8_t { Removed = 0, Double = 1, Long = 2, Bool = 3, String = 4 };
    struct Value {
        Kind kind = Kind::Double;
        double d = 0;
        int64_t i = 0;       // long, or bool as 0/1
        std::string s;
        bool dirty = false;  // changed since the last Flush
        bool operator==(const Value& o) const {
            return kind == o.kind && s == o.s && i == o.i && (d == o.d || (d != d && o.d != o.d));
        }
    };
    using Map = std::unordered_map<std::string, Value>;
    enum class Cause { Initialize, Recovery, Replaced };

    bool Set(const std::string& key, Value v);
    void Erase(Map::iterator it);
    void Assign(const std::string& key, Value v);   // a value from the cloud, not to be pushed
    static size_t EntryBytes(const std::string& key, const Value& v);
    static bool ReadValue(const SqliteStatement& q, int typeColumn, int valueColumn, Value* out);
    static void BindValue(SqliteStatement& q, int index, const Value& v);

    void LoadDeviceState();
    bool Connect(Cause cause);
    void Disconnect();
    void MarkUnreachable(const std::string& why);
    bool HandleCloudError(const char* what);
    bool ReadAll(Map* out);
    void FlushKeys(bool withBacklog);
    bool Push(const std::vector<std::string>& keys, bool removeAllFirst);
    void WriteDevice(const std::vector<std::string>& keys, bool clearFirst, bool clearBacklogMarks);
    void PullChanges();
    void Notify(CloudChangeReason reason, const std::vector<std::string>& keys);

    std::string cloudDir, cloudPath, deviceStatePath, deviceId;
    SqliteDb cloud, device;

    Map cache;
    size_t totalBytes = 0;
    std::vector<Map::value_type*> dirty;         // entries set since the last Flush
    std::vector<std::string> removedSinceFlush;  // keys removed since the last Flush
    bool removeAllSinceFlush = false;
    std::unordered_set<std::string> unpushed;    // keys whose change has not reached the cloud
    bool removeAllUnpushed = false;
    std::vector<std::string> quotaRefused;       // reported on the next Poll
    std::vector<std::pair<CloudChangeReason, std::vector<std::string>>> queued;   // raised on the next Poll

    bool initializeCalled = false;
    bool reachable = false;
    bool pushFailing = false;         // logged once per run of failures
    bool deviceFailing = false;
    bool initializeFailed = false;    // Initialize could not reach the store and no sync has happened since
    bool unreachableLogged = false;
    std::string remembered;           // the account of the device state
    std::string account;              // the account of the open cloud.db
    int64_t lastSeq = 0;
    int64_t lastDataVersion = -1;
    uint64_t cloudDev = 0, cloudIno = 0;
    double nextCheck = -1e300;

    SqliteStatement cMaxSeq, cTotals, cGetRow, cUpsert, cTombstone, cTombstoneAll, cSince;
    SqliteStatement dUpsert, dDelete, dDeleteAll, dSetState;
};

} // namespace kvx
