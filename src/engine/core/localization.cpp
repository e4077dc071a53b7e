/*
 * Loads translated terms and answers lookups in the current language, falling back to English and
 * then to the term itself. Reload fills the per-language maps from a CSV table, adds terms from
 * JSON files, builds the list of known codes and only then settles the current language. CsvReader
 * splits the table into records, and ParseTable checks them and logs each bad row while keeping
 * the rest. GetText and SetLanguage load on first use.
 */
#include "engine/core/localization.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_file.h"

namespace kvx {
namespace {

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// One record of an RFC 4180 text: its cells, the line it starts on, and why
// it is malformed (empty when it is fine).
struct Record {
    std::vector<std::string> cells;
    int line = 0;
    std::string error;
};

// A forward cursor over the text: i is the next unread character and line its 1-based line number.
// The text is only viewed, so it must outlive the reader. A record returned without an error has
// at least one cell.
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : s(text) {}

    // False at the end of the text. A malformed record comes back with its
    // error; reading resumes on the line after the fault so the rest still loads.
    bool Next(Record& r) {
        r.cells.clear();
        r.error.clear();
        r.line = line;
        if (i >= s.size()) return false;
        // Kept so that an unclosed quote can be rewound to the start of its record.
        const size_t start = i;
        std::string cell;
        for (;;) {
            if (i < s.size() && s[i] == '"') {
                ++i;
                bool closed = false;
                while (i < s.size()) {
                    char c = s[i];
                    if (c == '"') {
                        // A doubled quote stands for one quote: "a""b" reads as a"b.
                        if (i + 1 < s.size() && s[i + 1] == '"') {
                            cell += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (c == '\r') {   // line breaks inside a text become "\n"
                        // Steps onto the '\n' of a "\r\n" pair, so the shared ++i below passes
                        // both and only one line break is stored and counted.
                        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
                        c = '\n';
                    }
                    if (c == '\n') ++line;
                    cell += c;
                    ++i;
                }
                if (!closed) {
                    r.error = "a quoted text is never closed";
                    // The search for the closing quote has consumed all the remaining text. Going
                    // back and skipping just the record's first line lets the later rows still be
                    // read.
                    i = start;
                    line = r.line;
                    SkipLine();
                    return true;
                }
                if (i < s.size() && s[i] != ',' && !AtLineEnd()) {
                    r.error = "unexpected text after a closing quote";
                    SkipLine();
                    return true;
                }
            } else {
                while (i < s.size() && s[i] != ',' && !AtLineEnd()) {
                    if (s[i] == '"') {
                        r.error = "a quote inside a cell that does not start with one";
                        SkipLine();
                        return true;
                    }
                    cell += s[i++];
                }
            }
            r.cells.push_back(std::move(cell));
            // A moved-from string has no guaranteed contents, so it is emptied before the next
            // cell.
            cell.clear();
            // The last record needs no line break. If the text ends in a comma, the loop runs once
            // more and adds an empty last cell.
            if (i >= s.size()) return true;
            if (s[i] == ',') {
                ++i;
                continue;
            }
            SkipLineEnd();
            return true;
        }
    }

private:
    bool AtLineEnd() const { return s[i] == '\n' || s[i] == '\r'; }
    // Must be called with i on a line break; "\r\n", "\n" and a lone "\r" each count as one line.
    void SkipLineEnd() {
        if (s[i] == '\r') ++i;
        if (i < s.size() && s[i] == '\n') ++i;
        ++line;
    }
    void SkipLine() {
        while (i < s.size() && !AtLineEnd()) ++i;
        if (i < s.size()) SkipLineEnd();
    }

    std::string_view s;
    size_t i = 0;
    int line = 1;
};

// An empty line arrives as a record with one empty cell, so it counts as blank too.
bool IsBlank(const Record& r) {
    return std::all_of(r.cells.begin(), r.cells.end(), [](const std::string& c) { return Trim(c).empty(); });
}

// Returns false if the file can't be loaded, parsed or is not an object. A term whose value is not
// a string is logged and left out, while the others are kept.
bool LoadJsonLanguage(const std::string& code, Localization::Texts& out) {
    std::string text, path;
    if (!Resources::LoadText("Languages/" + code, &text, &path, {".json"})) return false;
    nlohmann::json doc;
    std::string error;
    if (!SceneFile::ParseJson(text, doc, &error)) {
        Log::Error(path + ": " + error);
        return false;
    }
    if (!doc.is_object()) {
        Log::Error(path + ": expected an object of term: text");
        return false;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.value().is_string())
            out[it.key()] = it.value().get<std::string>();
        else
            Log::Error(path + ": term '" + it.key() + "' is not a text");
    }
    return true;
}

} // namespace

Localization& Localization::Get() {
    static Localization l;
    return l;
}

// Returns the language codes in column order and adds their texts to out. Bad rows are logged and
// skipped, but a wrong header ends the read with no codes.
std::vector<std::string> Localization::ParseTable(std::string_view csv, const std::string& fileName,
                                                  std::unordered_map<std::string, Texts>& out) {
    // Left in place, the mark would become part of the first cell, which would then not equal
    // "key".
    if (csv.substr(0, 3) == "\xEF\xBB\xBF") csv.remove_prefix(3);   // spreadsheets like to write a BOM
    auto fail = [&](int line, const std::string& why) {
        Log::Error(fileName + ":" + std::to_string(line) + ": " + why + "; row skipped");
    };

    CsvReader reader(csv);
    Record r;
    // The header: the first row that is neither blank nor a comment.
    std::vector<std::string> columns;   // code per column after the key; empty = ignored
    bool haveHeader = false;
    while (!haveHeader && reader.Next(r)) {
        if (!r.error.empty()) {
            fail(r.line, r.error);
            continue;
        }
        // rfind with position 0 tests only the start of the string, so this means "begins with
        // '#'".
        if (IsBlank(r) || Trim(r.cells[0]).rfind('#', 0) == 0) continue;
        if (Trim(r.cells[0]) != "key") {
            Log::Error(fileName + ":" + std::to_string(r.line) +
                       ": the first row must be the header \"key,en,...\"; no terms read");
            return {};
        }
        haveHeader = true;
        for (size_t c = 1; c < r.cells.size(); ++c) {
            std::string code = Trim(r.cells[c]);
            if (!code.empty() && std::find(columns.begin(), columns.end(), code) != columns.end()) {
                Log::Error(fileName + ":" + std::to_string(r.line) + ": language '" + code +
                           "' has a second column; it is ignored");
                // Emptied rather than dropped, so that columns[c - 1] still belongs to cell c:
                // "key,en,en,de" gives "en", "", "de".
                code.clear();
            }
            columns.push_back(code);
        }
    }
    std::vector<std::string> codes;
    for (const std::string& c : columns)
        if (!c.empty()) {
            codes.push_back(c);
            out[c];   // a language with a column exists even before its first text
        }

    std::unordered_map<std::string, int> firstLine;
    while (reader.Next(r)) {
        if (!r.error.empty()) {
            fail(r.line, r.error);
            continue;
        }
        if (IsBlank(r)) continue;
        const std::string key = Trim(r.cells[0]);
        if (key.rfind('#', 0) == 0) continue;
        if (key.empty()) {
            fail(r.line, "texts without a key");
            continue;
        }
        size_t used = r.cells.size();
        while (used > 1 + columns.size() && Trim(r.cells[used - 1]).empty()) --used;   // padding
        // Under "key,en,de", the row "hi,Hello,Hallo,," has five cells, is trimmed to three and
        // passes; text in the fourth cell would refuse it. Short rows pass and leave the remaining
        // languages without a text.
        if (used > 1 + columns.size()) {
            fail(r.line, "term '" + key + "' has " + std::to_string(used) + " cells but the header has " +
                             std::to_string(1 + columns.size()));
            continue;
        }
        // emplace keeps an existing entry, so the first row wins and it->second is that row's
        // line. Rows refused above have not claimed their key.
        if (auto [it, fresh] = firstLine.emplace(key, r.line); !fresh) {
            fail(r.line, "term '" + key + "' was already given on line " + std::to_string(it->second));
            continue;
        }
        // An empty cell stores nothing, which lets GetText fall back to English. Keys are trimmed,
        // but texts keep their spaces.
        for (size_t c = 1; c < used; ++c)
            if (!columns[c - 1].empty() && !r.cells[c].empty()) out[columns[c - 1]][key] = r.cells[c];
    }
    return codes;
}

bool Localization::Known(const std::string& code) const {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Needs codes to be filled, since an unknown code is refused with a warning and current stays as
// it was. The choice is not written back to the store.
void Localization::AdoptStoredLanguage() {
    if (!readStore) return;
    std::string stored = readStore();
    if (stored.empty()) return;
    if (Known(stored))
        current = stored;
    else
        Log::Warning("the stored language '" + stored + "' is not available");
}

void Localization::Reload() {
    languages.clear();
    reportedMissing.clear();
    reportedUntranslated.clear();

    std::vector<std::string> tableCodes;
    if (Resources::Resolve(kTablePath, {".csv"})) {
        std::string text, path;
        if (Resources::LoadText(kTablePath, &text, &path, {".csv"}))
            tableCodes = ParseTable(text, path, languages);
    }
    // Older per-language files fill in what the table does not say.
    std::vector<std::string> jsonCodes;
    for (const std::string& name : Resources::List("Languages")) {
        if (!Resources::Resolve("Languages/" + name, {".json"})) continue;
        Texts json;
        if (!LoadJsonLanguage(name, json)) continue;
        Texts& texts = languages[name];
        // emplace does not overwrite, so a text from the table wins over the same term in a JSON
        // file.
        for (auto& [term, text] : json) texts.emplace(term, std::move(text));
        jsonCodes.push_back(name);
    }

    // English comes first and is present even with no language files, so the fallback to "en"
    // below always names a known code. Table languages follow, then those found only as JSON.
    codes = {"en"};
    for (const auto* list : {&tableCodes, &jsonCodes})
        for (const std::string& c : *list)
            if (!Known(c)) codes.push_back(c);

    AdoptStoredLanguage();
    // The language chosen earlier may be gone after a reload.
    if (!Known(current)) current = "en";
    loaded = true;
}

void Localization::SetStore(std::function<std::string()> read, std::function<void(const std::string&)> write) {
    readStore = std::move(read);
    writeStore = std::move(write);
    // Before the first load there are no codes to check against; Reload adopts the stored language
    // itself.
    if (loaded) AdoptStoredLanguage();
}

// Loads first, because the code is checked against the known list. A refused code changes neither
// current nor the store.
bool Localization::SetLanguage(const std::string& code) {
    if (!loaded) Reload();
    if (!Known(code)) return false;
    current = code;
    if (writeStore) writeStore(code);
    return true;
}

// Unlike GetText, this does not trigger the load, and it logs nothing.
bool Localization::HasTerm(std::string_view term) const {
    std::string t(term);
    for (const std::string& code : {current, std::string("en")})
        if (auto it = languages.find(code); it != languages.end() && it->second.count(t)) return true;
    return false;
}

// Each missing term is reported once until Reload clears the record, so text fetched repeatedly
// does not flood the log.
std::string Localization::GetText(std::string_view term) {
    if (!loaded) Reload();
    std::string t(term);
    if (auto it = languages.find(current); it != languages.end())
        if (auto found = it->second.find(t); found != it->second.end()) return found->second;
    if (auto it = languages.find("en"); it != languages.end())
        if (auto found = it->second.find(t); found != it->second.end()) {
            // The key joins language and term, so the same term is reported again under another
            // language. With English current this is not reached, as the first lookup has already
            // searched the same map.
            if (reportedUntranslated.insert(current + "\n" + t).second)
                Log::Warning("term '" + t + "' has no text in '" + current + "'; showing English");
            return found->second;
        }
    if (reportedMissing.insert(t).second) Log::Warning("no text for term '" + t + "'");
    return t;
}

} // namespace kvx
