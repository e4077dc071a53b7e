// Gamepad buttons and axes, in the layout of SDL's game controller (an Xbox
// pad: A at the bottom, B at the right), and their names in binding files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kvx {

enum class GamepadButton : uint8_t {
    A = 0, B, X, Y, Select, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DPadUp, DPadDown, DPadLeft, DPadRight,
    Count
};
constexpr int kGamepadButtonCount = static_cast<int>(GamepadButton::Count);

enum class GamepadAxis : uint8_t { LeftX = 0, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
constexpr int kGamepadAxisCount = static_cast<int>(GamepadAxis::Count);

// A bindable gamepad input: a button, or the left stick flicked one way.
enum class PadInput : uint8_t {
    // 0 .. kGamepadButtonCount-1 are the buttons, in GamepadButton order
    StickUp = kGamepadButtonCount, StickDown, StickLeft, StickRight,
    Count
};
constexpr int kPadInputCount = static_cast<int>(PadInput::Count);
constexpr PadInput ToPadInput(GamepadButton b) { return static_cast<PadInput>(b); }

const char* GamepadButtonName(GamepadButton b);     // "A", "Select", "DPadUp", ...
const char* PadInputName(PadInput p);               // button names, "StickUp", ...
std::optional<PadInput> ParsePadInput(std::string_view name);   // case-insensitive

} // namespace kvx
