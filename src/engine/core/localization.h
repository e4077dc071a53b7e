// Localization: texts of term keys in the current language.
//
// The texts live in one table, "Languages/Terms.csv" (UTF-8, RFC 4180): a
// header row "key,<code>,<code>,..." and one row per term. Cells may be
// quoted so that a text can hold commas, quotes ("") and line breaks; a row
// whose key starts with '#' is a comment; an empty cell means "not translated".
// Older content may still hold "Languages/<code>.json" objects of
// term -> text; they are merged under the table (the table wins).
//
// A term missing in the current language falls back to English, then to the
// term key itself; each such term is reported once, not on every lookup.
//
// The chosen language survives restarts through a store hook (SetStore) that
// the application binds to the device's settings under kSettingsKey. Without
// a stored language the game starts in English.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kvx {

class Localization {
public:
    using Texts = std::unordered_map<std::string, std::string>;   // term -> text

    static constexpr const char* kTablePath = "Languages/Terms";             // .csv
    static constexpr const char* kSettingsKey = "localization_language";     // where the app keeps the choice

    static Localization& Get();

    void Reload();                                   // rereads the content and the stored language
    const std::vector<std::string>& LanguageCodes() const { return codes; }   // "en" first, then table order
    const std::string& CurrentLanguage() const { return current; }
    bool SetLanguage(const std::string& code);       // false (and unchanged) when there is no such language
    std::string GetText(std::string_view term);     // the text, or the term itself
    bool HasTerm(std::string_view term) const;       // in the current language or in English

    // Where the current language is kept between starts. `read` returns the
    // stored code (empty when none); `write` is called by every successful
    // SetLanguage. Setting a store adopts the stored language when it is known.
    // Pass empty functions to detach.
    void SetStore(std::function<std::string()> read, std::function<void(const std::string&)> write);

    // Parses a term table. Every malformed row logs one error naming `fileName`
    // and the row's first line, and is skipped. Returns the language columns
    // in header order; `out` receives code -> texts (empty cells left out).
    static std::vector<std::string> ParseTable(std::string_view csv, const std::string& fileName,
                                               std::unordered_map<std::string, Texts>& out);

private:
    void AdoptStoredLanguage();
    bool Known(const std::string& code) const;

    std::vector<std::string> codes;
    std::string current = "en";
    std::unordered_map<std::string, Texts> languages;   // code -> texts
    std::unordered_set<std::string> reportedMissing, reportedUntranslated;
    std::function<std::string()> readStore;
    std::function<void(const std::string&)> writeStore;
    bool loaded = false;
};

} // namespace kvx
