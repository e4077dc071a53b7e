// ColorPaletteSwitcher: recolours the run's shared materials (hazards,
// collectables and the track) for the colour palette the player chose
// (GameManager::GetColorPalette): protanopia, deuteranopia, tritanopia or high
// contrast, so the three stay apart for players who see colours differently.
//
// The palettes are content, "Settings/Palettes" (docs/effects.md, "Colour
// palettes"):
//   { "palettes": { "protanopia": { "Materials/Level/Obstacle": {"_Color": [1, 0.7, 0, 1], ...}, ... },
//                   "deuteranopia": {...}, "tritanopia": {...}, "highContrast": {...} } }
// Every material and property named in any palette is remembered as the
// designer left it when the switcher starts; the standard palette (and any
// property a palette leaves out) is that value. A chosen palette is applied
// when it is chosen and again whenever another background has started, since
// a background writes its tile tint ("_RimColor" of its tile material) then.
//
// Errors: a file that does not parse, an unknown palette name, a material
// that does not load, or a value that is not a colour of three or four numbers
// from 0 to 1, gives one warning naming the file and the place; the rest of
// the file applies.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/type_registry.h"

namespace kvx {

class Background;
class Material;

class ColorPaletteSwitcher : public Component {
public:
    static constexpr int kPalettes = 5;             // GameManager::ColorPalette: standard .. highContrast
    std::string palettesFile = "Settings/Palettes";

    void Start() override;         // reads the file, subscribes to the comfort settings, applies
    void LateUpdate() override;    // a newly started background: apply again
    void OnDestroy() override;     // the shared materials get the designer's colours back

    // Puts palette (0..4) on the materials; ApplyCurrent uses the director's choice.
    void Apply(int palette);
    void ApplyCurrent();
    int Applied() const { return applied; }
    // False when the file could not be read at all.
    bool Load(const std::string& text, const std::string& fileName);

    static const char* PaletteName(int palette);   // "standard", "protanopia", ...
    static void RegisterType(TypeBuilder<ColorPaletteSwitcher>& t);

private:
    struct Entry {
        std::shared_ptr<Material> material;
        std::string path, property;
        int propertyId = 0;
        Color standard;
        Color values[kPalettes];
    };
    Entry* Find(const std::string& path, const std::string& property);
    std::vector<Entry> entries;
    int applied = 0;
    EventHandle comfortHandle = 0;
    const Background* seenBackground = nullptr;
};

} // namespace kvx
