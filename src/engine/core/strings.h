// Small text helpers shared by the engine's parsers and the screens.
#pragma once

#include <string>
#include <string_view>

namespace kvx {

// ASCII case-insensitive equality ("Shift" == "shift"); no locale.
bool EqualsNoCase(std::string_view a, std::string_view b);
// Every `what` in `text` replaced by `with`, left to right ("<AMOUNT> ms" -> "42 ms").
std::string ReplaceAll(std::string text, std::string_view what, std::string_view with);
// ASCII upper case ("SwipeLeft" -> "SWIPELEFT"); no locale.
std::string UpperAscii(std::string text);

} // namespace kvx
