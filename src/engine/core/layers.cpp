/*
 * Keeps layer names in one table indexed by layer number, shared by the lookups, renames and
 * masks.
 */
#include "engine/core/layers.h"

#include <array>

namespace kvx::Layers {

namespace {
// Built on first use; slots not assigned here stay empty, meaning unnamed.
std::array<std::string, kCount>& Names() {
    static std::array<std::string, kCount> names = [] {
        std::array<std::string, kCount> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}
} // namespace

int NameToLayer(std::string_view name) {
    // Unnamed slots hold empty strings, so without this check an empty name would match one of
    // them, at first layer 3.
    if (name.empty()) return -1;
    const auto& n = Names();
    for (int i = 0; i < kCount; ++i)
        if (n[i] == name) return i;
    return -1;
}

const std::string& LayerToName(int layer) {
    static const std::string empty;
    return layer >= 0 && layer < kCount ? Names()[layer] : empty;
}

bool SetName(int layer, std::string name) {
    if (layer < 0 || layer >= kCount) return false;
    Names()[layer] = std::move(name);
    return true;
}

uint32_t Mask(std::initializer_list<std::string_view> names) {
    uint32_t m = 0;
    for (std::string_view n : names) {
        int l = NameToLayer(n);
        // With the initial names, "Default" and "UI" give 1 | 32 = 33.
        if (l >= 0) m |= 1u << l;
    }
    return m;
}

} // namespace kvx::Layers
