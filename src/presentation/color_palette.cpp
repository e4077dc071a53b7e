/*
 * Recolours shared materials to match the player's chosen palette. Start reads a JSON file into
 * entries, one per material property, each holding a colour for every palette, then applies the
 * current choice and listens for later changes. LateUpdate applies it again when the level's
 * background changes, and OnDestroy puts the standard colours back. All of these go through Apply,
 * which writes the colours and remembers the palette in use.
 */
#include "presentation/color_palette.h"

#include <nlohmann/json.hpp>

#include "core/game_manager.h"
#include "core/level_manager.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_file.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "gameplay/background.h"

namespace kvx {

namespace {

// The position is the palette's number: it indexes Entry::values and is what ApplyCurrent gets by
// casting GameManager's setting, so the order must match that enum. A larger kPalettes needs a
// name here too, or PaletteIndex would compare with a null pointer.
constexpr const char* kNames[ColorPaletteSwitcher::kPalettes] = {"standard", "protanopia", "deuteranopia", "tritanopia",
                                                                 "highContrast"};

// Starts at 1, so "standard" in the file is refused like an unknown name: the standard colours
// come from the materials themselves. "tritanopia" gives 3.
int PaletteIndex(const std::string& name) {
    for (int i = 1; i < ColorPaletteSwitcher::kPalettes; ++i)
        if (name == kNames[i]) return i;
    return -1;
}

// Writes to out only on success. Three numbers leave alpha at 1, so [0.2, 0.4, 1] becomes (0.2,
// 0.4, 1, 1), while [0, 0.5, 1.2] is refused as a whole.
bool ReadColor(const nlohmann::json& v, Color* out) {
    if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return false;
    float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number()) return false;
        const double x = v[i].get<double>();
        if (x < 0.0 || x > 1.0) return false;
        c[i] = static_cast<float>(x);
    }
    *out = Color(c[0], c[1], c[2], c[3]);
    return true;
}

} // namespace

const char* ColorPaletteSwitcher::PaletteName(int palette) {
    return palette >= 0 && palette < kPalettes ? kNames[palette] : "?";
}

void ColorPaletteSwitcher::RegisterType(TypeBuilder<ColorPaletteSwitcher>& t) {
    t.Field("palettesFile", &ColorPaletteSwitcher::palettesFile);
    t.Method("ApplyCurrent", &ColorPaletteSwitcher::ApplyCurrent);
}

ColorPaletteSwitcher::Entry* ColorPaletteSwitcher::Find(const std::string& path, const std::string& property) {
    for (Entry& e : entries)
        if (e.path == path && e.property == property) return &e;
    return nullptr;
}

// Returns false only when the text does not parse or has no "palettes" object. Any smaller mistake
// is logged and skipped, and the rest of the file still counts.
bool ColorPaletteSwitcher::Load(const std::string& text, const std::string& fileName) {
    Json doc;
    std::string error;
    if (!SceneFile::ParseJson(text, doc, &error)) {
        Log::Warning(Str(fileName, ": ", error, "; the colour palettes are not available"));
        return false;
    }
    if (!doc.is_object() || !doc.contains("palettes") || !doc["palettes"].is_object()) {
        Log::Warning(Str(fileName, ": expected an object with \"palettes\", an object of palettes by name"));
        return false;
    }
    for (const auto& [name, palette] : doc["palettes"].items()) {
        const int index = PaletteIndex(name);
        if (index < 0) {
            Log::Warning(Str(fileName, ": palettes.", name, ": not a palette (protanopia, deuteranopia, tritanopia, highContrast)"));
            continue;
        }
        if (!palette.is_object()) {
            Log::Warning(Str(fileName, ": palettes.", name, ": expected an object of materials by resource path"));
            continue;
        }
        for (const auto& [path, properties] : palette.items()) {
            const std::string place = Str(fileName, ": palettes.", name, ".", path);
            if (!properties.is_object()) {
                Log::Warning(Str(place, ": expected an object of colours by property name"));
                continue;
            }
            std::shared_ptr<Material> material = Material::Load(path);
            if (!material) {
                Log::Warning(Str(place, ": the material does not load"));
                continue;
            }
            for (const auto& [property, value] : properties.items()) {
                Color c;
                if (!ReadColor(value, &c)) {
                    Log::Warning(Str(place, ".", property, ": expected a colour, [r, g, b] or [r, g, b, a] from 0 to 1"));
                    continue;
                }
                // Palettes naming the same path and property share one entry, so each fills its
                // own slot in it.
                Entry* e = Find(path, property);
                if (!e) {
                    Entry fresh;
                    fresh.material = material;
                    fresh.path = path;
                    fresh.property = property;
                    fresh.propertyId = Shader::PropertyToId(property);
                    // Read before this entry has ever changed the material, so it is the colour to
                    // return to.
                    fresh.standard = material->GetColor(fresh.propertyId);
                    // Palettes that leave this property out fall back to the standard colour. If
                    // only protanopia (1) names it, slots 0, 2, 3 and 4 keep the standard one.
                    for (Color& v : fresh.values) v = fresh.standard;
                    entries.push_back(fresh);
                    // Valid only until the next push_back, which may move the entries; it is used
                    // just below and then looked up afresh.
                    e = &entries.back();
                }
                e->values[index] = c;
            }
        }
    }
    return true;
}

void ColorPaletteSwitcher::Start() {
    std::string text, file;
    if (Resources::LoadText(palettesFile, &text, &file, {".json"})) Load(text, file.empty() ? palettesFile : file);
    // The handler holds a Ref and checks it, so a call after this component is gone does nothing.
    if (GameManager* g = GameManager::Instance)
        comfortHandle = g->ComfortChanged.Add([self = Ref<ColorPaletteSwitcher>(this)] {
            if (ColorPaletteSwitcher* s = self.Get()) s->ApplyCurrent();
        });
    // Must follow Load, since Apply can only colour entries that already exist.
    ApplyCurrent();
}

void ColorPaletteSwitcher::LateUpdate() {
    const Background* current = LevelManager::Instance ? LevelManager::Instance->GetCurrentBackground() : nullptr;
    if (current == seenBackground) return;
    seenBackground = current;
    // A new background brings its own tile tint, so a non-standard palette is written again over
    // it.
    if (applied != 0) Apply(applied);
}

// Unsubscribes first, so no later change can recolour the materials. SetColor alters the material
// itself, which may outlive this component, hence the return to standard.
void ColorPaletteSwitcher::OnDestroy() {
    if (GameManager* g = GameManager::Instance) g->ComfortChanged.Remove(comfortHandle);
    comfortHandle = 0;
    Apply(0);
}

void ColorPaletteSwitcher::ApplyCurrent() {
    Apply(GameManager::Instance ? static_cast<int>(GameManager::Instance->GetColorPalette()) : 0);
}

void ColorPaletteSwitcher::Apply(int palette) {
    // An unknown number, such as 7 from a stored setting, means the standard palette and keeps the
    // index inside values.
    if (palette < 0 || palette >= kPalettes) palette = 0;
    const int before = applied;
    applied = palette;
    for (Entry& e : entries) e.material->SetColor(e.propertyId, e.values[palette]);
    // The tint below is restored only on a change from another palette to standard, which is why
    // the previous one was saved before applied was overwritten.
    if (palette != 0 || before == 0) return;
    // Back to the standard look: the tile tint is the current background's, not the one seen first.
    if (const Background* bg = LevelManager::Instance ? LevelManager::Instance->GetCurrentBackground() : nullptr)
        if (bg->tileMaterialAsset) bg->tileMaterialAsset->SetColor(Shader::PropertyToId("_RimColor"), bg->tileTintColor);
}

} // namespace kvx
