// CloudManager: the only way the game stores data.
//
// It sits between the game and two key-value stores: this device's stored
// settings (Services().settings) and the cloud store shared by the player's
// devices (Services().cloud). Per value type there is a merging save, a
// forced save and a merging load. Merging lets two devices' progress join
// without a conflict dialog: for numbers and dates the larger value wins,
// for truth values true wins, for texts a non-empty local text wins.
//
// Encodings:
//   type       stored settings                     cloud store
//   int        int                                 double, read back truncated toward zero
//   float      float                               double
//   long       text of the decimal digits          64-bit integer
//   DateTime   as long: the tick count             64-bit integer tick count; 0 = absent
//   bool       int, 1 or 0; any non-zero is true   bool
//   text       text                                text
//
// Failures. No save or load lets an error out: a store that is missing,
// refuses a write or holds an unreadable number is logged as one error
// naming the key, and a merging save returns the value it was given, a
// forced save stops at the failing step (local first, cloud second), and a
// load returns 0, 0.0, false, the empty text or, for dates, takes the
// fallback path. The record then keeps working from memory.
//
// Cost: a save or load is a few hash lookups in the two stores' caches and
// may allocate for texts; nothing waits for the disk or the network (both
// stores commit at the end of the frame). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/manager.h"
#include "engine/core/event.h"
#include "engine/platform/cloud_store.h"
#include "persistence/date_time.h"

namespace kvx {

class CloudManager : public Manager {
public:
    static CloudManager* Instance;

    // Debug mode only: every key a load touched, once each, in order of first load.
    // ClearSaveData removes these one by one before it erases both stores.
    std::vector<std::string> loadedKeys;

    // Merging save. Without sync the value goes to the stored settings as it is; with
    // sync it is merged with the cloud's value and the result goes to both sides.
    // Returns the value as stored: take it as the new current value.
    int Save(int value, const std::string& key, bool sync);
    float Save(float value, const std::string& key, bool sync);
    int64_t Save(int64_t value, const std::string& key, bool sync);
    DateTime Save(DateTime value, const std::string& key, bool sync);
    bool Save(bool value, const std::string& key, bool sync);
    std::string Save(const std::string& value, const std::string& key, bool sync);
    std::string Save(const char* value, const std::string& key, bool sync);   // a literal is a text, not a bool; null is ""

    // Forced save: the value as it is, locally and with sync in the cloud, even when lower.
    // This is how a stored value moves backwards (a flag cleared, a day count that wraps).
    void ForceSave(int value, const std::string& key, bool sync);
    void ForceSave(float value, const std::string& key, bool sync);
    void ForceSave(int64_t value, const std::string& key, bool sync);
    void ForceSave(DateTime value, const std::string& key, bool sync);
    void ForceSave(bool value, const std::string& key, bool sync);
    void ForceSave(const std::string& value, const std::string& key, bool sync);
    void ForceSave(const char* value, const std::string& key, bool sync);

    // Merging load. Without syncFromCloud: the stored settings' value (absent is 0,
    // false or ""). With it: the larger (true, non-empty local) side wins and is
    // written to the side that had less.
    int LoadInt(const std::string& key, bool syncFromCloud);
    float LoadFloat(const std::string& key, bool syncFromCloud);
    int64_t LoadLong(const std::string& key, bool syncFromCloud);
    // A stored tick count of 0 is absent: then fallback is merge-saved under the key
    // (with the same sync) and returned as it was given.
    DateTime LoadDateTime(const std::string& key, DateTime fallback, bool syncFromCloud);
    bool LoadBool(const std::string& key, bool syncFromCloud);
    std::string LoadString(const std::string& key, bool syncFromCloud);

    // Erases every stored key on both sides, then quits the app through the world;
    // the next start is a first start. External changes are ignored meanwhile.
    // Blocks for one disk flush so that the erase survives the quit.
    void ClearSaveData();
    void SaveToDisk();   // flushes the stored settings to the disk; blocks for it

    // The cloud store's external-change handler: raises RecordChangedExternally once
    // when a changed key belongs to the player record (contains "playerStats" or "LEVEL").
    void OnKeyValueStoreChanged(CloudChangeReason reason, const std::vector<std::string>& changedKeys);
    // Appends key to loadedKeys if debug mode is on and it is not there yet.
    void StoreDebugKey(const std::string& key);

    // Another device changed the player record: GameManager reloads it (GameManager::Load).
    Event<> RecordChangedExternally;

    void Initialize() override;   // sets Instance, then starts the cloud store's first synchronisation
    void OnEnable() override;     // subscribes to the cloud store's external changes
    void OnDisable() override;    // and unsubscribes
    void OnDestroy() override;

    static void RegisterType(TypeBuilder<CloudManager>& t);

private:
    bool ignoreRefresh = false;                 // true only while ClearSaveData runs
    ICloudKeyValueStore* subscribedStore = nullptr;
    EventHandle changeHandle = 0;
};

} // namespace kvx
