/*
 * Keeps saved values both in the device's settings and in a cloud key-value store, and reconciles
 * them key by key. A synced save or load prefers the larger number, the true flag or the non-empty
 * text, while ForceSave overwrites without comparing. These operations run inside Guarded or
 * GuardedVoid, which turn an exception into a log line and, where a result is due, a fallback
 * value. Initialize publishes the shared Instance; between OnEnable and OnDisable the object also
 * listens for cloud changes and raises RecordChangedExternally when they touch the record's keys.
 */
#include "persistence/cloud_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/debug_manager.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/platform/services.h"

namespace kvx {

CloudManager* CloudManager::Instance = nullptr;

namespace {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Looks the service up on each call, so a replaced settings object is picked up at once. A missing
// one becomes an exception, which the guarded callers log and answer with their fallback.
Settings& Local() {
    if (Settings* s = Services().settings) return *s;
    throw StoreError("the device's stored settings are not available");
}

ICloudKeyValueStore& Cloud() {
    if (ICloudKeyValueStore* c = Services().cloud) return *c;
    throw StoreError("the cloud store is not available");
}

// The cloud setters refuse a write past the store's limits instead of failing loudly.
void Accepted(bool accepted) {
    if (!accepted) throw StoreError("the cloud store refused the write (over its size or key limits)");
}

// Truncates toward zero; values past the int range saturate and NaN reads as 0,
// so that a damaged or foreign cloud value cannot become undefined behaviour.
int CloudInt(ICloudKeyValueStore& c, const std::string& key) {
    // Ints travel through the cloud as doubles, which hold each 32-bit value exactly. A stored 2.9
    // reads as 2, -2.9 as -2, and 3e9 as the largest int; the range tests must come before the
    // cast, which is undefined outside the int range.
    const double d = c.GetDouble(key);
    if (std::isnan(d)) return 0;
    if (d >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (d <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

// A float widens to double without loss, so a value that comes back unchanged from the store
// narrows to the same float and compares equal on the next load.
float CloudFloat(ICloudKeyValueStore& c, const std::string& key) { return static_cast<float>(c.GetDouble(key)); }

// 64-bit values are kept in the settings as decimal text. Empty text reads as 0. The whole text
// must be a number: "12x" parses as 12 but stops short of the end, so it throws like text with no
// digits or a value out of range.
int64_t LocalLong(Settings& s, const std::string& key) {
    const std::string text = s.GetString(key);
    if (text.empty()) return 0;
    int64_t v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end) throw StoreError("the stored text '" + text + "' is not a whole number");
    return v;
}

void SetLocalLong(Settings& s, const std::string& key, int64_t v) { s.SetString(key, std::to_string(v)); }

bool LocalBool(Settings& s, const std::string& key) { return s.GetInt(key) != 0; }

void ReportFailure(const char* operation, const std::string& key, const char* what) {
    Log::Error(Str("CloudManager: ", operation, " of '", key, "' failed: ", what));
}

// Runs one store operation; any error is logged and answered with fallback.
template <typename R, typename F>
R Guarded(const char* operation, const std::string& key, R fallback, F&& body) {
    // R is deduced from the fallback, so the fallback's type decides the result type; this is why
    // LoadLong passes int64_t{0} and LoadString a std::string rather than plain literals.
    try {
        return body();
    } catch (const std::exception& e) {
        ReportFailure(operation, key, e.what());
    } catch (...) {
        ReportFailure(operation, key, "unknown error");
    }
    return fallback;
}

template <typename F>
void GuardedVoid(const char* operation, const std::string& key, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        ReportFailure(operation, key, e.what());
    } catch (...) {
        ReportFailure(operation, key, "unknown error");
    }
}

// Without a DebugManager, debug mode counts as off.
bool DebugModeOn() { return DebugManager::Instance && DebugManager::Instance->enableDebugMode; }

} // namespace

void CloudManager::RegisterType(TypeBuilder<CloudManager>& t) {
    t.Field("loadedKeys", &CloudManager::loadedKeys);
    t.Method("ClearSaveData", &CloudManager::ClearSaveData);
    t.Method("SaveToDisk", &CloudManager::SaveToDisk);
}

// Lifecycle -------------------------------------------------------------------

void CloudManager::Initialize() {
    // Set before the cloud check, so Instance is available even when there is no cloud store.
    Instance = this;
    ICloudKeyValueStore* cloud = Services().cloud;
    if (!cloud) {
        Log::Error("CloudManager: there is no cloud store; progress is kept on this device only");
        return;
    }
    if (!cloud->Initialize())
        Log::Warning("CloudManager: the cloud store cannot be reached; it works from its cache and retries");
}

void CloudManager::OnEnable() {
    ICloudKeyValueStore* cloud = Services().cloud;
    // A remembered store means the subscription is already in place; a second enable must not add
    // another handler, or one change would be reported twice.
    if (!cloud || subscribedStore) return;
    subscribedStore = cloud;
    // The handler holds a bare this pointer, so OnDisable has to remove it before the object goes
    // away.
    changeHandle = cloud->ExternalChange.Add(
        [this](CloudChangeReason reason, const std::vector<std::string>& keys) { OnKeyValueStoreChanged(reason, keys); });
}

void CloudManager::OnDisable() {
    // A store that was swapped out of the services since may be gone; its
    // subscription went with it.
    if (subscribedStore && subscribedStore == Services().cloud) subscribedStore->ExternalChange.Remove(changeHandle);
    // Forgetting the store lets the next OnEnable subscribe again, possibly to a different store.
    subscribedStore = nullptr;
    changeHandle = 0;
}

void CloudManager::OnDestroy() {
    // Another manager may have taken over Instance through its own Initialize, and that one must
    // stay.
    if (Instance == this) Instance = nullptr;
}

// Merging saves ----------------------------------------------------------------

int CloudManager::Save(int value, const std::string& key, bool sync) {
    // Without sync this is a plain local overwrite. With sync the larger of the new value and the
    // cloud's goes to both stores and is returned: saving 5 over a cloud value of 9 leaves 9 in
    // both. The previous local value takes no part in the comparison.
    return Guarded("Save(int)", key, value, [&] {
        Settings& local = Local();
        if (!sync) {
            local.SetInt(key, value);
            return value;
        }
        ICloudKeyValueStore& cloud = Cloud();
        const int merged = std::max(value, CloudInt(cloud, key));
        // The local write comes before the cloud write, so a write the cloud refuses still leaves
        // the merged value on the device.
        local.SetInt(key, merged);
        Accepted(cloud.SetDouble(key, merged));
        return merged;
    });
}

float CloudManager::Save(float value, const std::string& key, bool sync) {
    return Guarded("Save(float)", key, value, [&] {
        Settings& local = Local();
        if (!sync) {
            local.SetFloat(key, value);
            return value;
        }
        ICloudKeyValueStore& cloud = Cloud();
        const float merged = std::max(value, CloudFloat(cloud, key));
        local.SetFloat(key, merged);
        Accepted(cloud.SetDouble(key, merged));
        return merged;
    });
}

int64_t CloudManager::Save(int64_t value, const std::string& key, bool sync) {
    return Guarded("Save(long)", key, value, [&] {
        Settings& local = Local();
        if (!sync) {
            SetLocalLong(local, key, value);
            return value;
        }
        ICloudKeyValueStore& cloud = Cloud();
        // Uses the cloud's own long calls, because a double holds whole numbers exactly only up to
        // 2^53.
        const int64_t merged = std::max(value, cloud.GetLong(key));
        SetLocalLong(local, key, merged);
        Accepted(cloud.SetLong(key, merged));
        return merged;
    });
}

DateTime CloudManager::Save(DateTime value, const std::string& key, bool sync) {
    // Merges as a number of ticks, so with sync the later date wins. Failures are logged under the
    // long overload's name.
    return DateTime{Save(value.ticks, key, sync)};
}

bool CloudManager::Save(bool value, const std::string& key, bool sync) {
    return Guarded("Save(bool)", key, value, [&] {
        Settings& local = Local();
        if (!sync) {
            local.SetInt(key, value ? 1 : 0);
            return value;
        }
        ICloudKeyValueStore& cloud = Cloud();
        // A flag can only go from false to true in a synced save; turning it off in both stores
        // takes ForceSave.
        const bool merged = value || cloud.GetBool(key);
        local.SetInt(key, merged ? 1 : 0);
        Accepted(cloud.SetBool(key, merged));
        return merged;
    });
}

std::string CloudManager::Save(const std::string& value, const std::string& key, bool sync) {
    return Guarded("Save(text)", key, value, [&] {
        Settings& local = Local();
        if (!sync) {
            local.SetString(key, value);
            return value;
        }
        ICloudKeyValueStore& cloud = Cloud();
        // Texts have no larger one, so a non-empty new value wins and an empty one takes the
        // cloud's text instead of erasing it.
        const std::string merged = !value.empty() ? value : cloud.GetString(key);
        local.SetString(key, merged);
        Accepted(cloud.SetString(key, merged));
        return merged;
    });
}

// Needed because a string literal would otherwise choose the bool overload: pointer to bool is a
// standard conversion and ranks above building a std::string. Null is treated as empty text.
std::string CloudManager::Save(const char* value, const std::string& key, bool sync) {
    return Save(std::string(value ? value : ""), key, sync);
}

// Forced saves ------------------------------------------------------------------

void CloudManager::ForceSave(int value, const std::string& key, bool sync) {
    // Overwrites without merging, so a value can also go down. Pass sync for that to last: if 2 is
    // forced locally while the cloud holds 9, the next synced LoadInt brings the 9 back.
    GuardedVoid("ForceSave(int)", key, [&] {
        // Written before the cloud is looked up, so the device keeps the value even if the cloud
        // is missing or refuses it.
        Local().SetInt(key, value);
        if (sync) Accepted(Cloud().SetDouble(key, value));
    });
}

void CloudManager::ForceSave(float value, const std::string& key, bool sync) {
    GuardedVoid("ForceSave(float)", key, [&] {
        Local().SetFloat(key, value);
        if (sync) Accepted(Cloud().SetDouble(key, value));
    });
}

void CloudManager::ForceSave(int64_t value, const std::string& key, bool sync) {
    GuardedVoid("ForceSave(long)", key, [&] {
        SetLocalLong(Local(), key, value);
        if (sync) Accepted(Cloud().SetLong(key, value));
    });
}

void CloudManager::ForceSave(DateTime value, const std::string& key, bool sync) { ForceSave(value.ticks, key, sync); }

void CloudManager::ForceSave(bool value, const std::string& key, bool sync) {
    GuardedVoid("ForceSave(bool)", key, [&] {
        Local().SetInt(key, value ? 1 : 0);
        if (sync) Accepted(Cloud().SetBool(key, value));
    });
}

void CloudManager::ForceSave(const std::string& value, const std::string& key, bool sync) {
    GuardedVoid("ForceSave(text)", key, [&] {
        Local().SetString(key, value);
        if (sync) Accepted(Cloud().SetString(key, value));
    });
}

// As with Save, this overload keeps string literals away from the bool one.
void CloudManager::ForceSave(const char* value, const std::string& key, bool sync) {
    ForceSave(std::string(value ? value : ""), key, sync);
}

// Merging loads -----------------------------------------------------------------

int CloudManager::LoadInt(const std::string& key, bool syncFromCloud) {
    return Guarded("LoadInt", key, 0, [&] {
        if (DebugModeOn()) StoreDebugKey(key);
        Settings& local = Local();
        const int mine = local.GetInt(key);
        if (!syncFromCloud) return mine;
        ICloudKeyValueStore& cloud = Cloud();
        const int theirs = CloudInt(cloud, key);
        // The larger value wins and only the store that lags is written. With 3 here and 7 in the
        // cloud, the device is raised to 7; with 7 here and 3 in the cloud, the cloud is raised to
        // 7. Equal values cause no write at all.
        if (mine < theirs) {
            local.SetInt(key, theirs);
            return theirs;
        }
        if (theirs < mine) Accepted(cloud.SetDouble(key, mine));
        return mine;
    });
}

float CloudManager::LoadFloat(const std::string& key, bool syncFromCloud) {
    return Guarded("LoadFloat", key, 0.0f, [&] {
        if (DebugModeOn()) StoreDebugKey(key);
        Settings& local = Local();
        const float mine = local.GetFloat(key);
        if (!syncFromCloud) return mine;
        ICloudKeyValueStore& cloud = Cloud();
        const float theirs = CloudFloat(cloud, key);
        if (mine < theirs) {
            local.SetFloat(key, theirs);
            return theirs;
        }
        if (theirs < mine) Accepted(cloud.SetDouble(key, mine));
        return mine;
    });
}

int64_t CloudManager::LoadLong(const std::string& key, bool syncFromCloud) {
    return Guarded("LoadLong", key, int64_t{0}, [&] {
        if (DebugModeOn()) StoreDebugKey(key);
        Settings& local = Local();
        // Local text that is not a whole number throws here, which ends the load with 0 before the
        // cloud is asked.
        const int64_t mine = LocalLong(local, key);
        if (!syncFromCloud) return mine;
        ICloudKeyValueStore& cloud = Cloud();
        const int64_t theirs = cloud.GetLong(key);
        if (mine < theirs) {
            SetLocalLong(local, key, theirs);
            return theirs;
        }
        if (theirs < mine) Accepted(cloud.SetLong(key, mine));
        return mine;
    });
}

DateTime CloudManager::LoadDateTime(const std::string& key, DateTime fallback, bool syncFromCloud) {
    const int64_t ticks = LoadLong(key, syncFromCloud);
    // Zero ticks mean no date is stored, so a real date of zero cannot be told from a missing one.
    // The fallback is then saved, so that later loads find a date.
    if (ticks != 0) return DateTime{ticks};
    Save(fallback, key, syncFromCloud);
    return fallback;
}

bool CloudManager::LoadBool(const std::string& key, bool syncFromCloud) {
    return Guarded("LoadBool", key, false, [&] {
        if (DebugModeOn()) StoreDebugKey(key);
        Settings& local = Local();
        const bool mine = LocalBool(local, key);
        if (!syncFromCloud) return mine;
        ICloudKeyValueStore& cloud = Cloud();
        const bool theirs = cloud.GetBool(key);
        // True wins on either side: the side that has false is corrected, and two equal flags
        // cause no write.
        if (!mine && theirs) {
            local.SetInt(key, 1);
            return true;
        }
        if (mine && !theirs) Accepted(cloud.SetBool(key, true));
        return mine;
    });
}

std::string CloudManager::LoadString(const std::string& key, bool syncFromCloud) {
    return Guarded("LoadString", key, std::string(), [&] {
        if (DebugModeOn()) StoreDebugKey(key);
        Settings& local = Local();
        std::string mine = local.GetString(key);
        if (!syncFromCloud) return mine;
        ICloudKeyValueStore& cloud = Cloud();
        std::string theirs = cloud.GetString(key);
        // The device's text has priority and the cloud's only fills a gap. With "a" here and "b"
        // in the cloud, the cloud is changed to "a"; with nothing here, "b" is stored locally and
        // returned. If both are empty, nothing is written.
        if (mine.empty()) {
            if (!theirs.empty()) local.SetString(key, theirs);
            return theirs;
        }
        if (mine != theirs) Accepted(cloud.SetString(key, mine));
        return mine;
    });
}

// Erasing, flushing, external changes ---------------------------------------------

void CloudManager::ClearSaveData() {
    // Errors are not caught here: a failed erase must not look like a done one.
    // The flag is cleared however this ends, or every later reload would be lost.
    struct IgnoreRefresh {
        // A reference to the manager's own flag, so the destructor resets that flag even when an
        // erase call throws.
        bool& flag;
        explicit IgnoreRefresh(bool& f) : flag(f) { flag = true; }
        ~IgnoreRefresh() { flag = false; }
    };
    {
        // While this guard lives, OnKeyValueStoreChanged ignores change reports, so the erase
        // cannot trigger a reload of the record. The enclosing block ends the guard before the
        // quit request.
        IgnoreRefresh guard(ignoreRefresh);
        ICloudKeyValueStore* cloud = Services().cloud;
        Settings* local = Services().settings;
        if (!cloud) Log::Error("CloudManager: ClearSaveData: there is no cloud store; only this device is erased");
        if (!local) Log::Error("CloudManager: ClearSaveData: there are no stored settings; only the cloud is erased");
        // Keys noted during debug loads are removed one by one first; the full erase that follows
        // covers the rest. Either store may be null, so each step tests for it.
        for (const std::string& key : loadedKeys) {
            if (cloud) cloud->Remove(key);
            if (local) local->DeleteKey(key);
        }
        if (cloud) cloud->RemoveAll();
        if (local) local->DeleteAll();
        // The app ends next; the erase must not depend on a frame end coming.
        if (cloud) cloud->Flush();
        if (local) local->Save();
    }
    Log::Info("CloudManager: all saved data erased; quitting");
    World::Get().RequestQuit();
}

// Writes out the device's settings only; the cloud store is not flushed here.
void CloudManager::SaveToDisk() {
    if (Settings* s = Services().settings)
        s->Save();
    else
        Log::Error("CloudManager: SaveToDisk: there are no stored settings");
}

void CloudManager::OnKeyValueStoreChanged(CloudChangeReason reason, const std::vector<std::string>& changedKeys) {
    // Nobody holds a record to reload (no director yet), or the erase runs.
    if (changedKeys.empty() || RecordChangedExternally.Empty() || ignoreRefresh) return;
    if (reason == CloudChangeReason::QuotaViolation) {
        // Nothing changed in the cloud: our own write was refused. A reload
        // would write the same values again, be refused again and reload on
        // every poll, counting a session each time.
        Log::Warning(Str("CloudManager: the cloud store refused ", changedKeys.size(),
                         " key(s) over its limits, first '", changedKeys.front(), "'; they stay on this device"));
        return;
    }
    // The match is a case-sensitive search anywhere in the key, so "LEVEL_3" counts and "level_3"
    // does not.
    const bool ours = std::any_of(changedKeys.begin(), changedKeys.end(), [](const std::string& k) {
        return k.find("playerStats") != std::string::npos || k.find("LEVEL") != std::string::npos;
    });
    // Raised once per report, however many of its keys match.
    if (ours) RecordChangedExternally.Raise();
}

void CloudManager::StoreDebugKey(const std::string& key) {
    if (!DebugModeOn()) return;
    // Keeps each key once, in the order of first loading, at the cost of a linear search per load
    // in debug mode.
    if (std::find(loadedKeys.begin(), loadedKeys.end(), key) == loadedKeys.end()) loadedKeys.push_back(key);
}

} // namespace kvx
