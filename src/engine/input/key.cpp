/*
 * Converts between keys and their names and maps modifier keys to chord bits. KeyName indexes
 * kNames by the enum value; ParseKey searches that same table and then the aliases. A name printed
 * for a real key therefore parses back to that key.
 */
#include "engine/input/key.h"
#include "engine/core/strings.h"

#include <array>
#include <cctype>

namespace kvx {

namespace {

// The order must follow the Key enum, as the index is the key's value: Key::A is 1 and entry 1 is
// "A". One name too few still compiles and leaves a null pointer at the end.
constexpr std::array<const char*, kKeyCount> kNames = {
    "None",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T",
    "U", "V", "W", "X", "Y", "Z",
    "Num0", "Num1", "Num2", "Num3", "Num4", "Num5", "Num6", "Num7", "Num8", "Num9",
    "Up", "Down", "Left", "Right",
    "Space", "Enter", "Tab", "Backspace", "Back",
    "LeftShift", "RightShift", "LeftCtrl", "RightCtrl", "LeftAlt", "RightAlt",
    "Insert", "Delete", "Home", "End", "PageUp", "PageDown",
    "Minus", "Equals", "LeftBracket", "RightBracket", "Semicolon", "Apostrophe", "Comma", "Period", "Slash",
    "Backslash", "Grave",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
};

struct Alias {
    const char* name;
    Key key;
};
// Accepted when parsing only; KeyName does not print these.
constexpr Alias kAliases[] = {
    {"Escape", Key::Back}, {"Esc", Key::Back}, {"Return", Key::Enter},
    {"Shift", Key::LeftShift}, {"Ctrl", Key::LeftCtrl}, {"Control", Key::LeftCtrl}, {"Alt", Key::LeftAlt},
    {"UpArrow", Key::Up}, {"DownArrow", Key::Down}, {"LeftArrow", Key::Left}, {"RightArrow", Key::Right},
    {"0", Key::Num0}, {"1", Key::Num1}, {"2", Key::Num2}, {"3", Key::Num3}, {"4", Key::Num4},
    {"5", Key::Num5}, {"6", Key::Num6}, {"7", Key::Num7}, {"8", Key::Num8}, {"9", Key::Num9},
};

} // namespace

const char* KeyName(Key key) {
    int i = static_cast<int>(key);
    // A value outside the table, such as Key::Count, reads as "None".
    return i >= 0 && i < kKeyCount ? kNames[static_cast<size_t>(i)] : "None";
}

std::optional<Key> ParseKey(std::string_view name) {
    // Starts at 1, so the text "None" counts as unknown and does not yield Key::None.
    for (int i = 1; i < kKeyCount; ++i)
        if (EqualsNoCase(name, kNames[static_cast<size_t>(i)])) return static_cast<Key>(i);
    for (const Alias& a : kAliases)
        if (EqualsNoCase(name, a.name)) return a.key;
    return std::nullopt;
}

uint8_t ModifierOf(Key key) {
    switch (key) {
        case Key::LeftShift: case Key::RightShift: return kModShift;
        case Key::LeftCtrl: case Key::RightCtrl: return kModCtrl;
        case Key::LeftAlt: case Key::RightAlt: return kModAlt;
        default: return kModNone;
    }
}

} // namespace kvx
