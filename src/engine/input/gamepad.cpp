/*
 * Maps pad inputs to the names used in binding files and back, both through one table indexed by
 * the input's numeric value.
 */
#include "engine/input/gamepad.h"
#include "engine/core/strings.h"

#include <array>
#include <cctype>

namespace kvx {

namespace {

// The order must follow PadInput, buttons first and then the stick: DPadRight is 14, StickUp is
// 15. A short list would still compile and leave null names at the end.
constexpr std::array<const char*, kPadInputCount> kPadNames = {
    "A", "B", "X", "Y", "Select", "Guide", "Start", "LeftStick", "RightStick", "LeftShoulder", "RightShoulder",
    "DPadUp", "DPadDown", "DPadLeft", "DPadRight",
    "StickUp", "StickDown", "StickLeft", "StickRight",
};

} // namespace

const char* GamepadButtonName(GamepadButton b) { return PadInputName(ToPadInput(b)); }

const char* PadInputName(PadInput p) {
    int i = static_cast<int>(p);
    return i >= 0 && i < kPadInputCount ? kPadNames[static_cast<size_t>(i)] : "?";
}

std::optional<PadInput> ParsePadInput(std::string_view name) {
    for (int i = 0; i < kPadInputCount; ++i)
        if (EqualsNoCase(name, kPadNames[static_cast<size_t>(i)])) return static_cast<PadInput>(i);
    if (EqualsNoCase(name, "Back")) return ToPadInput(GamepadButton::Select);   // SDL's name for it
    return std::nullopt;
}

} // namespace kvx
