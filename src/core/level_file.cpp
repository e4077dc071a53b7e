/*
 * Turns a level name into a loaded scene. The name is looked up in the content, its text read,
 * parsed into a LevelDocument, expanded to scene JSON and passed to SceneFile. A stage that fails
 * ends the chain and leaves its reasons in the error list the stages share. RegisterLevelFiles
 * hooks this chain into World as a scene source.
 */
#include "core/level_file.h"

#include "core/level_templates.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_file.h"
#include "engine/core/world.h"

namespace kvx {

std::string LevelFileError::Text() const {
    if (line <= 0) return file + ": " + reason;
    return file + ":" + std::to_string(line) + ": " + reason;
}

std::vector<std::string> LevelTemplateNames() {
    std::vector<std::string> names;
    for (const level_format::TemplateInfo& t : level_format::Templates()) names.push_back(t.name);
    return names;
}

bool LevelFileExists(const std::string& name) {
    // A non-empty result from CheckPath counts as "no such level", so a refused name does not
    // reach Resolve.
    if (!Resources::CheckPath("Levels/" + name).empty()) return false;
    return Resources::Resolve("Levels/" + name, {".level"}).has_value();
}

bool ExpandLevelResource(const std::string& name, Json* scene, std::vector<LevelFileError>* errors) {
    std::string text, path;
    const std::string resource = "Levels/" + name;
    const std::string shown = resource + ".level";
    if (!LevelFileExists(name)) {
        errors->push_back({shown, 0, "no level file of that name"});
        return false;
    }
    if (!Resources::LoadText(resource, &text, &path, {".level"})) {
        errors->push_back({shown, 0, "the file could not be read"});
        return false;
    }
    LevelDocument doc;
    if (!ParseLevelFile(text, shown, &doc, errors)) return false;
    // The match is exact, case included: the expander builds the root's name and the object paths
    // from doc.name, while World asks for the scene by the requested name.
    if (doc.name != name) {
        errors->push_back({shown, doc.headerLines.empty() ? 0 : 1,
                           "the file names its level '" + doc.name + "'; it must be '" + name + "' like the file"});
        return false;
    }
    return ExpandLevel(doc, scene, errors);
}

void RegisterLevelFiles() {
    World::SceneSource source;
    source.has = [](const std::string& name) { return name.rfind("Level_", 0) == 0 && LevelFileExists(name); };
    source.build = [](const std::string& name, Scene& scene, std::string* error) {
        Json json;
        std::vector<LevelFileError> errors;
        if (!ExpandLevelResource(name, &json, &errors)) {
            *error = errors.front().Text();
            if (errors.size() > 1) *error += Str(" (and ", errors.size() - 1, " more; run kvx_levels check)");
            return false;
        }
        // A missing song leaves the level playable, without music.
        std::string& clip = json["objects"][0]["children"][1]["components"][0]["clip"].get_ref<std::string&>();
        // clip is a reference into json, so clearing it changes what dump() writes below. The path
        // to it depends on the expander putting Music second among the root's children, with the
        // AudioSource as its first component.
        if (!clip.empty() && !Resources::Resolve(clip, {".ogg", ".wav", ".flac"})) {
            Log::Warning(Str("Levels/", name, ".level: the song '", clip, "' is missing; the level plays without music"));
            clip.clear();
        }
        return SceneFile::LoadInto(scene, json.dump(), "Levels/" + name + ".level (expanded)", error);
    };
    World::AddSceneSource("levels", std::move(source));
}

} // namespace kvx
