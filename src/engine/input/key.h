// Key: the keys the engine knows, by physical position (a US layout names
// them), and their names in binding files and scripts.
//
// Escape and the phone's back button are one key, Key::Back: the game reads
// one "back" however the device delivers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kvx {

enum class Key : uint8_t {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Up, Down, Left, Right,
    Space, Enter, Tab, Backspace, Back,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    Insert, Delete, Home, End, PageUp, PageDown,
    Minus, Equals, LeftBracket, RightBracket, Semicolon, Apostrophe, Comma, Period, Slash, Backslash, Grave,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};

constexpr int kKeyCount = static_cast<int>(Key::Count);

// Modifier bits of a key chord ("Shift+Left"); left and right keys count alike.
enum KeyModifier : uint8_t { kModNone = 0, kModShift = 1, kModCtrl = 2, kModAlt = 4 };

// "A", "Num1" (also "1"), "Up", "Back" (also "Escape"), "LeftShift" (also "Shift"), "F11", ...
const char* KeyName(Key key);
// Case-insensitive; nullopt for an unknown name. "Shift", "Ctrl", "Alt" mean the left keys.
std::optional<Key> ParseKey(std::string_view name);

// The modifier bit a key contributes, kModNone for ordinary keys.
uint8_t ModifierOf(Key key);

} // namespace kvx
