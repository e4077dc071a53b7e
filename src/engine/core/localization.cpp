#include "engine/core/localization.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_file.h"

namespace kvx {

Localization& Localization::Get() {
    static Localization l;
    return l;
}

bool Localization::LoadLanguage(const std::string& code, std::unordered_map<std::string, std::string>& out) {
    out.clear();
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

void Localization::Reload() {
    codes = Resources::List("Languages");
    std::stable_sort(codes.begin(), codes.end(), [](const std::string& a, const std::string& b) {
        return (a == "en") > (b == "en");
    });
    LoadLanguage("en", fallback);
    if (current != "en")
        LoadLanguage(current, texts);
    else
        texts = fallback;
    loaded = true;
}

bool Localization::SetLanguage(const std::string& code) {
    if (!loaded) Reload();
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) return false;
    current = code;
    if (code == "en")
        texts = fallback;
    else
        LoadLanguage(code, texts);
    return true;
}

bool Localization::HasTerm(std::string_view term) const {
    std::string t(term);
    return texts.count(t) || fallback.count(t);
}

std::string Localization::GetText(std::string_view term) {
    if (!loaded) Reload();
    std::string t(term);
    if (auto it = texts.find(t); it != texts.end()) return it->second;
    if (auto it = fallback.find(t); it != fallback.end()) return it->second;
    if (reportedMissing.insert(t).second) Log::Warning("no text for term '" + t + "'");
    return t;
}

} // namespace kvx
