// Localization: texts of term keys in the current language.
//
// Languages are resources "Languages/<code>" (JSON objects of term -> text).
// A term missing in the current language falls back to English, then to the
// term key itself (reported once per term).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kvx {

class Localization {
public:
    static Localization& Get();

    void Reload();                                   // rereads the language list and the current language
    const std::vector<std::string>& LanguageCodes() const { return codes; }   // sorted, "en" first
    const std::string& CurrentLanguage() const { return current; }
    bool SetLanguage(const std::string& code);       // false when there is no such language
    std::string GetText(std::string_view term);     // the text, or the term itself
    bool HasTerm(std::string_view term) const;

private:
    bool LoadLanguage(const std::string& code, std::unordered_map<std::string, std::string>& out);
    std::vector<std::string> codes;
    std::string current = "en";
    std::unordered_map<std::string, std::string> texts, fallback;
    std::unordered_set<std::string> reportedMissing;
    bool loaded = false;
};

} // namespace kvx
