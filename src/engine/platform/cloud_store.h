// ICloudKeyValueStore: the platform's cloud key-value store, shared by the
// player's devices.
//
// Every device keeps a local cache: getters read it and never wait for the
// network or the disk. Setters change the cache at once; Flush (the end of
// every frame) pushes the frame's writes. Poll (every frame) picks up other
// devices' writes at least once a second and reports them through
// ExternalChange with the changed keys; a device is never told of its own
// writes. Everything, the notification included, runs on the main thread.
//
// Getters of another type than the one stored:
//   GetDouble  the double; 0 for anything else
//   GetLong    the long; a double truncated toward zero (0 if out of range);
//              a bool as 0 or 1; 0 for a text
//   GetBool    the bool; a number is true when not 0; false for a text
//   GetString  the text; empty for anything else
//
// Limits: kMaxTotalBytes for all keys and values together (a key counts its
// UTF-8 bytes; a double or a long 8 bytes, a bool 1, a text its bytes),
// kMaxValueBytes for one value, kMaxKeys keys. A write past a limit is
// refused: the setter returns false, the cache keeps the old value, and the
// next Poll raises ExternalChange(QuotaViolation, {key}).
#pragma once

#include "engine/core/event.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvx {

enum class CloudChangeReason {
    ServerChange = 0,     // another device changed the keys
    InitialSync = 1,      // the first synchronisation finished after Initialize could not reach the store
    QuotaViolation = 2,   // a write of these keys was refused
    AccountChange = 3,    // the store belongs to another account now; keys: old and new ones
};

// "ServerChange", "InitialSync", "QuotaViolation", "AccountChange"; "Unknown" otherwise.
inline const char* CloudChangeReasonName(CloudChangeReason r) {
    switch (r) {
    case CloudChangeReason::ServerChange: return "ServerChange";
    case CloudChangeReason::InitialSync: return "InitialSync";
    case CloudChangeReason::QuotaViolation: return "QuotaViolation";
    case CloudChangeReason::AccountChange: return "AccountChange";
    }
    return "Unknown";
}

class ICloudKeyValueStore {
public:
    virtual ~ICloudKeyValueStore() = default;

    virtual bool Initialize() = 0;   // first synchronisation; false when the store cannot be reached (then works from its cache and retries on Poll)
    virtual bool Has(const std::string& key) = 0;
    enum class ValueType { None, Double, Long, Bool, Text };
    virtual ValueType TypeOf(const std::string& key) = 0;          // None when absent
    virtual double GetDouble(const std::string& key) = 0;        // 0 when absent or of another type
    virtual int64_t GetLong(const std::string& key) = 0;         // 0 when absent
    virtual bool GetBool(const std::string& key) = 0;            // false when absent
    virtual std::string GetString(const std::string& key) = 0;   // empty when absent
    virtual bool SetDouble(const std::string& key, double v) = 0;   // false when refused (quota)
    virtual bool SetLong(const std::string& key, int64_t v) = 0;
    virtual bool SetBool(const std::string& key, bool v) = 0;
    virtual bool SetString(const std::string& key, const std::string& v) = 0;
    virtual void Remove(const std::string& key) = 0;
    virtual void RemoveAll() = 0;
    virtual void Poll(double realTimeSeconds) = 0;   // every frame; picks up other devices' changes at least once a second and raises ExternalChange
    virtual void Flush() = 0;                        // pushes pending writes; the world calls it at the end of every frame

    // The changed keys and why. Raised from Poll only.
    Event<CloudChangeReason, const std::vector<std::string>&> ExternalChange;

    static constexpr size_t kMaxTotalBytes = 1024 * 1024, kMaxValueBytes = 1024 * 1024, kMaxKeys = 1024;
};

} // namespace kvx
