// Settings: the device's stored settings, typed key-value pairs in
// <dataDir>/settings.db.
//
// Durability. Reads come from a cache loaded at Open. A setter changes the
// cache and marks the key; EndFrame, which the world calls at the end of
// every frame, writes every marked key and deletion in one WAL transaction.
// That commit has handed its pages to the OS when EndFrame returns, but
// nothing waits for the disk (synchronous=NORMAL, checkpoints on a
// background thread). So a value set during a frame survives a crash or kill
// of the process from the end of that frame on, and the main thread never
// waits for a disk flush; only a power loss or OS crash can take back the
// commits since the last checkpoint (a few seconds at most). Save() is the
// explicit "save to disk": it commits and flushes at once, and blocks for it.
//
// Cost. Getters and setters are one hash lookup; a setter of a new key or a
// longer text allocates. EndFrame with nothing marked does nothing; with 20
// marked keys it is one commit, tens of microseconds.
//
// Types. A key holds an int, a float or a text. Reading it as another type:
//   int   -> float: converts;   -> text: its decimal digits
//   float -> int: truncates toward zero; -> text: the shortest text that reads back the same
//   text  -> int or float: parses the whole text as a number ("12", "-3", "2.5"; an int read
//            of "2.5" truncates to 2)
// A value that does not convert (a text "abc" read as int, a float out of int
// range, a damaged row) logs one error line naming the database file and the
// key, and the getter returns its default. A failed read changes nothing stored.
//
// Failures. A missing file is created. A damaged file is moved aside (see
// SqliteDb) and the settings start empty. A data dir that cannot be used is
// logged as one error naming it; Open returns false and the settings work in
// memory only for the rest of the session.
//
// One Settings object per file: two objects on one file do not corrupt it,
// but each keeps its own cache, so the last EndFrame wins key by key.
#pragma once

#include "engine/core/sqlite_db.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kvx {

class Settings {
public:
    Settings() = default;
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    bool Open(const std::string& dataDir);   // <dataDir>/settings.db; false = storage unusable, keeps working in memory
    void Close();                            // commits pending writes; the cache stays readable
    bool IsStored() const { return db.IsOpen(); }   // false when working in memory only

    bool HasKey(const std::string& key) const;
    enum class StoredType { None, Int, Float, Text };
    StoredType TypeOf(const std::string& key) const;   // how the key is held; None when absent or damaged
    int GetInt(const std::string& key, int defaultValue = 0) const;
    float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    void DeleteKey(const std::string& key);
    void DeleteAll();

    void Save();       // EndFrame, then a full checkpoint with fsync; blocks for the disk
    void EndFrame();   // commits pending writes in one transaction, no fsync
    const std::string& Path() const { return path; }   // <dataDir>/settings.db, also when not stored

private:
    enum class Type : uint8_t { Int = 1, Float = 2, Text = 3, Damaged = 0 };
    struct Value {
        Type type = Type::Int;
        bool dirty = false;
        int64_t i = 0;
        double f = 0;
        std::string s;      // the text, or for Damaged what the row held
    };
    using Map = std::unordered_map<std::string, Value>;

    Value& Prepare(const std::string& key, Type type);
    void Unmark(Map::value_type* entry);
    void LoadAll();
    void ReportBadRead(const std::string& key, const Value& v, const char* wanted) const;

    SqliteDb db;
    std::string path;
    Map values;
    std::vector<Map::value_type*> dirty;       // marked entries; map nodes do not move
    std::vector<std::string> deleted;          // keys deleted since the last commit
    bool deleteAll = false;                    // DeleteAll since the last commit
    bool writeFailing = false;                 // the last commit failed (logged once)
    SqliteStatement upsert, remove, removeAll;
};

} // namespace kvx
