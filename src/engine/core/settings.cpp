/*
 * Keeps typed key-value settings in a memory cache backed by a SQLite table. Open loads the table
 * into the cache, and the getters then read and convert from the cache alone. Setters and
 * deletions change the cache at once and note what has to be written; EndFrame writes those notes
 * in one transaction, and Save follows that with a checkpoint. When the database is not open, the
 * cache still works but nothing is stored.
 */
#include "engine/core/settings.h"

#include "engine/core/log.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>

namespace kvx {

namespace fs = std::filesystem;

namespace {

// Layout of settings.db. type: 1 int (INTEGER), 2 float (REAL; NULL for NaN,
// which SQLite cannot store), 3 text (TEXT). No column affinity on value, so
// SQLite keeps what was written.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL,"
    " value) WITHOUT ROWID";

// The whole text has to be the number: "12" passes, while "12abc" fails because parsing stops at
// the "a". A number too large for int64_t fails through ec.
bool ParseWholeInt(std::string_view text, int64_t* out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && ptr == end && !text.empty();
}

bool ParseWholeDouble(std::string_view text, double* out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && ptr == end && !text.empty();
}

// Drops the fraction toward zero, so -3.9 gives -3. The range is tested on the truncated double
// before the cast, since casting an out-of-range value is undefined; 2147483647.5 still fits
// because it truncates to INT_MAX first.
bool TruncateToInt(double f, int* out) {
    if (!std::isfinite(f)) return false;
    const double t = std::trunc(f);
    if (t < double(INT_MIN) || t > double(INT_MAX)) return false;
    *out = static_cast<int>(t);
    return true;
}

std::string FloatText(double f) {
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof(buf), static_cast<float>(f));
    return ec == std::errc() ? std::string(buf, ptr) : std::string();
}

const char* KindName(int kind) {
    switch (kind) {
    case SqliteStatement::Integer: return "an integer";
    case SqliteStatement::Real: return "a real number";
    case SqliteStatement::Text: return "text";
    case SqliteStatement::Blob: return "a blob";
    default: return "null";
    }
}

} // namespace

Settings::~Settings() { Close(); }

bool Settings::Open(const std::string& dataDir) {
    // Closing comes before the clearing, so changes still pending for the old database are written
    // while their entries exist.
    Close();
    values.clear();
    dirty.clear();
    deleted.clear();
    deleteAll = false;
    writeFailing = false;
    path = (fs::path(dataDir) / "settings.db").string();

    std::error_code ec;
    fs::create_directories(dataDir, ec);
    std::error_code dirError;
    // The directory test decides, not the result of creating it; ec only supplies the reason for
    // the message.
    if (!fs::is_directory(dataDir, dirError)) {
        const std::string why = ec ? ec.message() : std::string("it is not a directory");
        Log::Error(Str("settings: data dir ", dataDir, " cannot be used (", why,
                       "); settings are kept in memory for this session"));
        return false;
    }
    if (db.Open(path) == SqliteDb::OpenResult::Failed) return false;   // logged, naming the dir or file

    if (!db.Exec(kSchema)) {
        Log::Error(Str("settings: ", path, " cannot hold settings (", db.ErrorMessage(),
                       "); settings are kept in memory for this session"));
        db.Close();
        return false;
    }
    // One statement serves new and existing keys: a conflict on the key turns the insert into an
    // update of that row.
    upsert = db.Prepare(
        "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3)"
        " ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    remove = db.Prepare("DELETE FROM settings WHERE key = ?1");
    removeAll = db.Prepare("DELETE FROM settings");
    LoadAll();
    // LoadAll closes the database when reading fails, so this also reports whether the load
    // worked.
    return db.IsOpen();
}

// Accepts a row only when its type number agrees with the kind of value SQLite actually holds.
void Settings::LoadAll() {
    SqliteStatement rows = db.Prepare("SELECT key, type, value FROM settings");
    while (rows.Step()) {
        Value v;
        const int64_t type = rows.ColumnInt(1);
        const int kind = rows.ColumnKindOf(2);
        if (type == int64_t(Type::Int) && kind == SqliteStatement::Integer) {
            v.type = Type::Int;
            v.i = rows.ColumnInt(2);
        } else if (type == int64_t(Type::Float) &&
                   (kind == SqliteStatement::Real || kind == SqliteStatement::Integer)) {
            v.type = Type::Float;
            v.f = rows.ColumnDouble(2);
        } else if (type == int64_t(Type::Float) && kind == SqliteStatement::Null) {
            v.type = Type::Float;
            v.f = std::numeric_limits<double>::quiet_NaN();
        } else if (type == int64_t(Type::Text) && kind == SqliteStatement::Text) {
            v.type = Type::Text;
            v.s = std::string(rows.ColumnText(2));
        } else {
            // A mismatched row stays in the cache, so HasKey finds it and DeleteKey can remove it,
            // while the getters report it and return the default. The text kept for that report
            // reads, for example, "type 1 holding text".
            v.type = Type::Damaged;
            v.s = Str("type ", type, " holding ", KindName(kind));
        }
        values.insert_or_assign(std::string(rows.ColumnText(0)), std::move(v));
    }
    if (rows.Failed()) {
        Log::Error(Str("settings: cannot read ", path, " (", db.ErrorMessage(),
                       "); settings are kept in memory for this session"));
        // The statements are released first because SQLite does not fully close a connection while
        // statements prepared on it remain. Rows read before the failure stay in the cache.
        rows = {};
        upsert = {};
        remove = {};
        removeAll = {};
        db.Close();
    }
}

void Settings::Close() {
    if (!db.IsOpen()) return;
    // Pending changes need both the open database and the prepared statements, so they are written
    // before either is let go.
    EndFrame();
    upsert = {};
    remove = {};
    removeAll = {};
    db.Close();
}

bool Settings::HasKey(const std::string& key) const { return values.find(key) != values.end(); }

Settings::StoredType Settings::TypeOf(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return StoredType::None;
    switch (it->second.type) {
    case Type::Int: return StoredType::Int;
    case Type::Float: return StoredType::Float;
    case Type::Text: return StoredType::Text;
    case Type::Damaged: return StoredType::None;
    }
    return StoredType::None;
}

void Settings::ReportBadRead(const std::string& key, const Value& v, const char* wanted) const {
    std::string held;
    switch (v.type) {
    case Type::Int: held = Str("holds the int ", v.i); break;
    case Type::Float: held = Str("holds the float ", FloatText(v.f)); break;
    case Type::Text: held = Str("holds the text \"", v.s, "\""); break;
    case Type::Damaged: held = Str("has a damaged row (", v.s, ")"); break;
    }
    Log::Error(Str("settings: ", path, ": key \"", key, "\" ", held, ", which is not ", wanted,
                   "; using the default"));
}

// A missing key returns the default silently; a stored value that cannot become an int returns it
// with a logged error. An int row holding 3000000000 takes the second path.
int Settings::GetInt(const std::string& key, int defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    const Value& v = it->second;
    int out = 0;
    switch (v.type) {
    case Type::Int:
        if (v.i >= INT_MIN && v.i <= INT_MAX) return static_cast<int>(v.i);
        break;
    case Type::Float:
        if (TruncateToInt(v.f, &out)) return out;
        break;
    case Type::Text: {
        int64_t whole = 0;
        double real = 0;
        if (ParseWholeInt(v.s, &whole) && whole >= INT_MIN && whole <= INT_MAX) return static_cast<int>(whole);
        // Catches numbers that are not written as plain integers: "1e3" stops the integer parse at
        // the "e", but gives 1000 here.
        if (ParseWholeDouble(v.s, &real) && TruncateToInt(real, &out)) return out;
        break;
    }
    case Type::Damaged: break;
    }
    ReportBadRead(key, v, "an int");
    return defaultValue;
}

float Settings::GetFloat(const std::string& key, float defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    const Value& v = it->second;
    switch (v.type) {
    case Type::Int: return static_cast<float>(v.i);
    case Type::Float: return static_cast<float>(v.f);
    case Type::Text: {
        double real = 0;
        if (ParseWholeDouble(v.s, &real)) return static_cast<float>(real);
        break;
    }
    case Type::Damaged: break;
    }
    ReportBadRead(key, v, "a float");
    return defaultValue;
}

std::string Settings::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    const Value& v = it->second;
    switch (v.type) {
    case Type::Int: return std::to_string(v.i);
    case Type::Float: return FloatText(v.f);
    case Type::Text: return v.s;
    case Type::Damaged: break;
    }
    ReportBadRead(key, v, "a text");
    return defaultValue;
}

// Finds or creates the entry and queues it once, however often it is set before the next write:
// setting 1 and then 2 writes one row with 2. The queue holds pointers into the map, so entries
// must not move while others are added.
Settings::Value& Settings::Prepare(const std::string& key, Type type) {
    auto [it, inserted] = values.try_emplace(key);
    Value& v = it->second;
    v.type = type;
    if (!v.dirty) {
        v.dirty = true;
        dirty.push_back(&*it);
    }
    return v;
}

void Settings::SetInt(const std::string& key, int value) {
    Value& v = Prepare(key, Type::Int);
    v.i = value;
    // Drops earlier text, including the description of a damaged row.
    v.s.clear();
}

void Settings::SetFloat(const std::string& key, float value) {
    Value& v = Prepare(key, Type::Float);
    v.f = value;
    v.s.clear();
}

void Settings::SetString(const std::string& key, const std::string& value) {
    Value& v = Prepare(key, Type::Text);
    v.s = value;
}

// Has to run before the entry is erased from the map, or dirty would keep a pointer to a destroyed
// entry.
void Settings::Unmark(Map::value_type* entry) {
    if (!entry->second.dirty) return;
    entry->second.dirty = false;
    std::erase(dirty, entry);
}

void Settings::DeleteKey(const std::string& key) {
    auto it = values.find(key);
    if (it == values.end()) return;   // the cache holds every stored key, so nothing is stored
    Unmark(&*it);
    values.erase(it);
    deleted.push_back(key);
}

// Earlier sets and deletions are dropped because emptying the table covers them. Sets made
// afterwards are queued as usual and survive, since EndFrame empties the table first.
void Settings::DeleteAll() {
    values.clear();
    dirty.clear();
    deleted.clear();
    deleteAll = true;
}

void Settings::EndFrame() {
    if (dirty.empty() && deleted.empty() && !deleteAll) return;
    auto forget = [this] {
        for (Map::value_type* entry : dirty) entry->second.dirty = false;
        dirty.clear();
        deleted.clear();
        deleteAll = false;
    };
    // With no database the notes are discarded so they do not pile up; the cached values stay
    // readable.
    if (!db.IsOpen()) {
        forget();
        return;
    }

    bool ok = false;
    std::string error;
    {
        SqliteTransaction tx(db);
        ok = static_cast<bool>(tx);
        // Deletions run before the upserts. A key deleted and then set again in the same frame is
        // in both lists, and this order leaves the new value stored. The first failure stops all
        // later steps.
        if (ok && deleteAll) ok = removeAll.Run();
        for (size_t n = 0; ok && n < deleted.size(); ++n) ok = remove.BindText(1, deleted[n]).Run();
        for (size_t n = 0; ok && n < dirty.size(); ++n) {
            const std::string& key = dirty[n]->first;
            const Value& v = dirty[n]->second;
            upsert.BindText(1, key).BindInt(2, int64_t(v.type));
            // NaN is written as null under the float type, which LoadAll turns back into NaN.
            if (v.type == Type::Int) upsert.BindInt(3, v.i);
            else if (v.type == Type::Float && std::isnan(v.f)) upsert.BindNull(3);
            else if (v.type == Type::Float) upsert.BindDouble(3, v.f);
            else upsert.BindText(3, v.s);
            ok = upsert.Run();
        }
        // The message is taken while the transaction object still exists, because later work on
        // the connection can replace it.
        if (!ok) error = db.ErrorMessage();
        if (ok && !tx.Commit()) {
            ok = false;
            error = db.ErrorMessage();
        }
    }

    if (ok) {
        // Notes are cleared only after a successful commit, so a failed write loses none of them.
        forget();
        if (writeFailing) Log::Info(Str("settings: writing to ", path, " works again"));
        writeFailing = false;
    } else if (!writeFailing) {
        // Keep the changes marked: the next frame tries again. Logged once per
        // run of failures, not once per frame.
        writeFailing = true;
        Log::Error(Str("settings: cannot write ", path, " (", error, "); keeping the changes and retrying"));
    }
}

void Settings::Save() {
    EndFrame();
    // Runs after EndFrame has finished its transaction, as SQLite cannot checkpoint from inside an
    // open write transaction.
    if (db.IsOpen()) db.Checkpoint();
}

} // namespace kvx
