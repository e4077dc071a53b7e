// Small text helpers shared by the engine's parsers.
#pragma once

#include <string_view>

namespace kvx {

// ASCII case-insensitive equality ("Shift" == "shift"); no locale.
bool EqualsNoCase(std::string_view a, std::string_view b);

} // namespace kvx
