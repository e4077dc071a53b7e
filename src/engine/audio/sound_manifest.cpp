/*
 * Turns the JSON text of a sound manifest into sound definitions, all or nothing. The root is
 * checked first, then each entry in turn; the first problem stops the read with a message naming
 * the source, the entry's index and, once known, its name. Entries gather in a local list that
 * replaces the caller's only at the end, so a failed read leaves that list untouched.
 */
#include "engine/audio/sound_manifest.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace kvx {

namespace {

using nlohmann::json;

// Both bounds are allowed. A missing key succeeds without writing, so the caller must have set the
// default in out beforehand.
bool Number(const json& e, const char* key, float lo, float hi, float* out, std::string* why) {
    auto it = e.find(key);
    if (it == e.end()) return true;   // the default holds
    if (!it->is_number() || it->get<double>() < lo || it->get<double>() > hi) {
        *why = Str("'", key, "' must be a number from ", lo, " to ", hi);
        return false;
    }
    *out = it->get<float>();
    return true;
}

} // namespace

bool ReadSoundManifest(std::string_view text, std::string_view where, std::vector<SoundDef>* out, std::string* error) {
    // The false argument turns exceptions off; bad text comes back as a discarded value.
    json root = json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) {
        *error = Str(where, ": not valid JSON");
        return false;
    }
    if (!root.is_object() || !root.contains("sounds") || !root["sounds"].is_array()) {
        *error = Str(where, ": expected an object with a \"sounds\" array");
        return false;
    }
    // A manifest without a format key is accepted.
    if (root.contains("format") && root["format"] != 1) {
        *error = Str(where, ": \"format\" ", root["format"].dump(), " is not known (expected 1)");
        return false;
    }
    std::vector<SoundDef> sounds;
    const json& list = root["sounds"];
    for (size_t i = 0; i < list.size(); ++i) {
        const json& e = list[i];
        std::string why;
        SoundDef d;
        if (!e.is_object()) {
            why = "expected an object";
        } else if (!e.contains("name") || !e["name"].is_string() || e["name"].get<std::string>().empty()) {
            why = "'name' must be a non-empty text";
        } else {
            d.name = e["name"].get<std::string>();
            // Compares with the entries accepted so far, so the later of two equal names is the
            // one reported.
            for (const SoundDef& s : sounds)
                if (s.name == d.name) why = "the name is given twice";
            auto files = e.find("files");
            if (why.empty() && (files == e.end() || !files->is_array() || files->empty())) why = "'files' must be a non-empty array of texts";
            if (why.empty())
                for (const json& f : *files) {
                    if (!f.is_string() || f.get<std::string>().empty()) {
                        why = "'files' must be a non-empty array of texts";
                        break;
                    }
                    d.files.push_back(f.get<std::string>());
                }
            float maxInstances = 1.0f;
            // The chain stops at the first bad number, so its message is not overwritten.
            if (why.empty() && Number(e, "volume", 0.0f, 1.0f, &d.volume, &why) &&
                Number(e, "pitchMin", 0.01f, 16.0f, &d.pitchMin, &why) && Number(e, "pitchMax", 0.01f, 16.0f, &d.pitchMax, &why) &&
                Number(e, "maxInstances", 0.0f, 64.0f, &maxInstances, &why)) {
                // The range check to 64 comes first, which keeps the cast in range. A value of 2.5
                // becomes 2, differs from the original and is refused below.
                d.maxInstances = static_cast<int>(maxInstances);
                // Checked after both reads, so a limit given alone is held against the other's
                // default.
                if (d.pitchMin > d.pitchMax) why = "'pitchMin' is above 'pitchMax'";
                else if (maxInstances != static_cast<float>(d.maxInstances)) why = "'maxInstances' must be a whole number";
            }
        }
        if (!why.empty()) {
            *error = Str(where, ": sounds[", i, "]", d.name.empty() ? "" : Str(" (\"", d.name, "\")"), ": ", why);
            return false;
        }
        sounds.push_back(std::move(d));
    }
    *out = std::move(sounds);
    return true;
}

} // namespace kvx
