// InputBindings: which keys and gamepad inputs act as flicks, swipes and the
// back key, so the game can be played without a touch screen.
//
// File (content "Settings/InputBindings", then optionally a player-edited
// copy "<dataDir>/InputBindings.json" applied over it):
//   {
//     "keys":    {"Up": ["Up", "W"], "SwipeLeft": ["Shift+Left"], ...},
//     "gamepad": {"Up": ["DPadUp", "StickUp", "A"], "Back": ["B"], ...},
//     "stick":   {"deadZone": 0.2, "flick": 0.6, "release": 0.3}
//   }
// Actions: Up, Down, Left, Right (flicks), SwipeLeft, SwipeRight, Back.
// Key names are those of ParseKey, optionally after "Shift+", "Ctrl+", "Alt+";
// a chord matches only when exactly its modifiers are held, so "Left" and
// "Shift+Left" are different bindings. Gamepad names are those of
// ParsePadInput. Each action listed replaces that action's whole list;
// actions not listed keep what they had.
//
// Errors: a file that does not parse, or is not an object, is reported as one
// warning with the file and the place and changes nothing. An unknown action,
// key or gamepad name, or a value of the wrong type, is reported with the file,
// the action and the name; that action keeps what it had, the rest applies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/gamepad.h"
#include "engine/input/key.h"

namespace kvx {

enum class InputAction : uint8_t { Up = 0, Down, Left, Right, SwipeLeft, SwipeRight, Back, Count };
constexpr int kInputActionCount = static_cast<int>(InputAction::Count);

const char* InputActionName(InputAction a);                 // "Up", "SwipeLeft", "Back", ...
std::optional<InputAction> ParseInputAction(std::string_view name);

struct KeyChord {
    Key key = Key::None;
    uint8_t modifiers = kModNone;   // KeyModifier bits
    bool operator==(const KeyChord&) const = default;
};

// "Shift+Left" -> {Left, Shift}; nullopt for an unknown key or modifier name.
std::optional<KeyChord> ParseKeyChord(std::string_view text);
// The name a file gives the chord: "Shift+Left", "W".
std::string KeyChordName(const KeyChord& chord);

// What a rebinding did (InputBindings::BindKey, BindPad).
enum class BindResult : uint8_t {
    bound,       // the input now acts for the action
    unchanged,   // it already did, in that slot
    inUse,       // another action has it; nothing changed
    reserved,    // Escape (always back) and F11 (fullscreen) cannot be bound
};

struct StickSettings {
    float deadZone = 0.2f;   // radial; below it the stick reads 0, above it is rescaled to 0..1
    float flick = 0.6f;      // deflection (after the dead zone) that gives a stick flick
    float release = 0.3f;    // the stick must come back below this before the next one
    bool operator==(const StickSettings&) const = default;
};

struct InputBindings {
    std::array<std::vector<KeyChord>, kInputActionCount> keys;
    std::array<std::vector<PadInput>, kInputActionCount> pad;
    StickSettings stick;

    // The built-in bindings; the shipped file holds the same.
    static InputBindings Defaults();

    // Applies a bindings file over these bindings (see the file comment).
    // False when the file as a whole was refused; per-action errors still return true.
    bool Apply(const std::string& text, const std::string& fileName);

    // The action a key press gives with these modifiers held, if any (first listed wins).
    std::optional<InputAction> ActionForKey(Key key, uint8_t modifiers) const;
    std::optional<InputAction> ActionForPad(PadInput input) const;

    // Rebinding, as the controls screen does it. Each action's list has two slots: slot 0 is its
    // first entry, slot 1 everything after it. Binding into slot 0 replaces the first entry,
    // into slot 1 replaces the rest with the one input (a list shorter than that grows). An input
    // another action has is refused (inUse, with *owner set); one the action has in its other
    // slot moves. Nothing changes unless the result is bound.
    BindResult BindKey(InputAction action, int slot, KeyChord chord, InputAction* owner = nullptr);
    BindResult BindPad(InputAction action, int slot, PadInput input, InputAction* owner = nullptr);
    static bool IsReservedKey(Key key);   // Back (Escape) and F11

    // The file's text for these bindings: every action in both sections, and the stick.
    std::string ToJson() const;
    bool operator==(const InputBindings& other) const;
};

} // namespace kvx
