// Layers: 32 named rendering/physics layers. Masks are bit sets of layers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx::Layers {

constexpr int kCount = 32;
int NameToLayer(std::string_view name);        // -1 when unknown
const std::string& LayerToName(int layer);      // empty when unnamed
bool SetName(int layer, std::string name);      // false when out of range
uint32_t Mask(std::initializer_list<std::string_view> names);   // unknown names are skipped
constexpr uint32_t kAll = 0xffffffffu;

} // namespace kvx::Layers
