/*
 * Turns keys and gamepad inputs into game actions, and reads, writes and edits the lists that say
 * which input belongs to which action. Apply lays a JSON file over the current bindings: an
 * action's list is parsed whole before it replaces the old one, and the stick values are checked
 * together on a copy. ActionForKey and ActionForPad then search those lists in enum order. BindKey
 * and BindPad change one action's list and refuse an input that another action holds, while ToJson
 * writes the result in the form Apply reads.
 */
#include "engine/input/input_bindings.h"
#include "engine/core/strings.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/scene_file.h"

namespace kvx {

namespace {

// Indexed by the enum's value, so the order must follow InputAction; ParseInputAction casts the
// index it finds straight back to the enum. An action added there without a name here would leave
// a null pointer at the end of the array.
constexpr std::array<const char*, kInputActionCount> kActionNames = {
    "Up", "Down", "Left", "Right", "SwipeLeft", "SwipeRight", "Back",
};

size_t Index(InputAction a) { return static_cast<size_t>(a); }

// One section ("keys" or "gamepad"): parses every action's list, then
// replaces only the actions whose whole list was good.
template <typename T, typename ParseFn>
void ApplySection(const Json& section, const char* sectionName, const std::string& fileName,
                  std::array<std::vector<T>, kInputActionCount>& target, ParseFn parse) {
    if (!section.is_object()) {
        Log::Warning(Str(fileName, ": \"", sectionName, "\" should be an object of action lists; ignored"));
        return;
    }
    for (auto it = section.begin(); it != section.end(); ++it) {
        std::optional<InputAction> action = ParseInputAction(it.key());
        if (!action) {
            Log::Warning(Str(fileName, ": ", sectionName, ": unknown action \"", it.key(),
                             "\" (expected Up, Down, Left, Right, SwipeLeft, SwipeRight or Back); ignored"));
            continue;
        }
        if (!it.value().is_array()) {
            Log::Warning(Str(fileName, ": ", sectionName, ".", it.key(),
                             ": expected a list of names; the action keeps its binding"));
            continue;
        }
        // Collected aside, so a bad name late in the list cannot leave the action half replaced.
        // An empty list counts as good and leaves the action with no input. Names match in any
        // case, so "up" and "Up" in one section reach the same action, and the one visited later
        // stands.
        std::vector<T> list;
        bool good = true;
        for (const Json& entry : it.value()) {
            std::optional<T> parsed;
            // The type is tested first because get<std::string>() throws on a number or an object;
            // such an entry is then reported like an unknown name.
            if (entry.is_string()) parsed = parse(entry.template get<std::string>());
            if (!parsed) {
                Log::Warning(Str(fileName, ": ", sectionName, ".", it.key(), ": unknown ",
                                 sectionName == std::string_view("keys") ? "key" : "gamepad input", " ",
                                 entry.dump(), "; the action keeps its binding"));
                good = false;
                break;
            }
            list.push_back(*parsed);
        }
        if (good) target[Index(*action)] = std::move(list);
    }
}

void ReadStickValue(const Json& stick, const char* name, const std::string& fileName, float* out) {
    auto it = stick.find(name);
    if (it == stick.end()) return;
    // is_number() has to come first, as get<double>() throws on other types. Both ends of the
    // range pass here; Apply checks how the values relate to each other. On a refusal *out is
    // untouched, so the warning can print it as the value kept.
    if (!it->is_number() || it->get<double>() < 0.0 || it->get<double>() > 1.0) {
        Log::Warning(Str(fileName, ": stick.", name, ": expected a number from 0 to 1, got ", it->dump(),
                         "; kept ", *out));
        return;
    }
    *out = it->get<float>();
}

} // namespace

const char* InputActionName(InputAction a) {
    // InputAction::Count, or a number beyond it cast to the enum, gives "?" instead of a read past
    // the table.
    size_t i = Index(a);
    return i < kActionNames.size() ? kActionNames[i] : "?";
}

std::optional<InputAction> ParseInputAction(std::string_view name) {
    for (size_t i = 0; i < kActionNames.size(); ++i)
        if (EqualsNoCase(name, kActionNames[i])) return static_cast<InputAction>(i);
    return std::nullopt;
}

std::optional<KeyChord> ParseKeyChord(std::string_view text) {
    KeyChord chord;
    // Strips one modifier per round, in any order: "Ctrl+Shift+Left" becomes "Shift+Left", then
    // "Left", with both bits set. Naming a modifier twice sets the same bit again and does no
    // harm.
    while (true) {
        size_t plus = text.find('+');
        if (plus == std::string_view::npos || plus + 1 == text.size()) break;   // "Shift+" alone is a bad name
        std::string_view mod = text.substr(0, plus);
        if (EqualsNoCase(mod, "Shift")) chord.modifiers |= kModShift;
        else if (EqualsNoCase(mod, "Ctrl") || EqualsNoCase(mod, "Control")) chord.modifiers |= kModCtrl;
        else if (EqualsNoCase(mod, "Alt")) chord.modifiers |= kModAlt;
        else return std::nullopt;
        text = text.substr(plus + 1);
    }
    std::optional<Key> key = ParseKey(text);
    // Key::None is treated like an unknown name, so a chord that comes out of here carries a real
    // key.
    if (!key || *key == Key::None) return std::nullopt;
    chord.key = *key;
    return chord;
}

// Modifiers are written in one fixed order, whatever order they were read in: "Alt+Shift+W" comes
// back as "Shift+Alt+W", which parses to the same chord.
std::string KeyChordName(const KeyChord& chord) {
    std::string name;
    if (chord.modifiers & kModShift) name += "Shift+";
    if (chord.modifiers & kModCtrl) name += "Ctrl+";
    if (chord.modifiers & kModAlt) name += "Alt+";
    return name + KeyName(chord.key);
}

namespace {

// Puts `value` into `slot` of `list` (see BindKey), taking it out of the other slot first.
template <typename T>
BindResult PlaceInSlot(std::vector<T>& list, int slot, const T& value) {
    // Any slot number above 0 means slot 1, and a negative one means slot 0.
    slot = slot <= 0 ? 0 : 1;
    if (slot == 0 && !list.empty() && list.front() == value) return BindResult::unchanged;
    // The size must be exactly 2: with three entries, binding the second one into slot 1 still has
    // to drop the third.
    if (slot == 1 && list.size() == 2 && list[1] == value) return BindResult::unchanged;
    // Erasing first prevents a duplicate, but it also shifts the list. With [W, S], putting W into
    // slot 1 gives [S], then [S, W], so the two swap. Putting S into slot 0 gives [W], then [S],
    // so W is gone.
    std::erase(list, value);
    if (slot == 0) {
        if (list.empty()) list.push_back(value);
        else list.front() = value;
    } else {
        if (list.empty()) list.push_back(value);   // nothing in slot 0: the input comes first
        else list.resize(1), list.push_back(value);
    }
    return BindResult::bound;
}

} // namespace

bool InputBindings::IsReservedKey(Key key) { return key == Key::Back || key == Key::F11; }

BindResult InputBindings::BindKey(InputAction action, int slot, KeyChord chord, InputAction* owner) {
    // The same answer covers a chord with no key and a modifier key pressed by itself. The test
    // comes before the search, so *owner is not set in this case.
    if (IsReservedKey(chord.key) || chord.key == Key::None || ModifierOf(chord.key) != kModNone) return BindResult::reserved;
    for (size_t a = 0; a < keys.size(); ++a) {
        // The action's own list is skipped because a match there is a move or no change, which
        // PlaceInSlot sorts out. Chords compare with their modifiers, so Shift+Left does not
        // collide with Left.
        if (a == Index(action)) continue;
        for (const KeyChord& c : keys[a])
            if (c == chord) {
                if (owner) *owner = static_cast<InputAction>(a);
                return BindResult::inUse;
            }
    }
    return PlaceInSlot(keys[Index(action)], slot, chord);
}

BindResult InputBindings::BindPad(InputAction action, int slot, PadInput input, InputAction* owner) {
    for (size_t a = 0; a < pad.size(); ++a) {
        if (a == Index(action)) continue;
        for (PadInput p : pad[a])
            if (p == input) {
                if (owner) *owner = static_cast<InputAction>(a);
                return BindResult::inUse;
            }
    }
    return PlaceInSlot(pad[Index(action)], slot, input);
}

std::string InputBindings::ToJson() const {
    Json doc = Json::object();
    doc["_comment"] = "This player's keys and gamepad inputs, written by the controls screen; Escape is always back. See docs/input.md.";
    Json k = Json::object(), p = Json::object();
    // An action without keys is written too, as [], so applying the text over other bindings
    // clears that action instead of leaving its old keys.
    for (size_t a = 0; a < keys.size(); ++a) {
        Json list = Json::array();
        for (const KeyChord& c : keys[a]) list.push_back(KeyChordName(c));
        k[kActionNames[a]] = list;
    }
    for (size_t a = 0; a < pad.size(); ++a) {
        Json list = Json::array();
        for (PadInput i : pad[a]) list.push_back(PadInputName(i));
        p[kActionNames[a]] = list;
    }
    doc["keys"] = k;
    doc["gamepad"] = p;
    // The floats are widened to double, so 0.2f is written as 0.20000000298023224 and reads back
    // as the same float.
    doc["stick"] = {{"deadZone", stick.deadZone}, {"flick", stick.flick}, {"release", stick.release}};
    return doc.dump(2) + "\n";
}

bool InputBindings::operator==(const InputBindings& other) const {
    // The order within a list counts: [Left, A] and [A, Left] differ, just as they fill the
    // rebinding slots differently.
    return keys == other.keys && pad == other.pad && stick == other.stick;
}

InputBindings InputBindings::Defaults() {
    InputBindings b;
    auto k = [](Key key, uint8_t mods = kModNone) { return KeyChord{key, mods}; };
    // The first entry is slot 0 and the other two together are slot 1, so binding X into slot 1
    // here leaves [Up, X].
    b.keys[Index(InputAction::Up)] = {k(Key::Up), k(Key::W), k(Key::Space)};
    b.keys[Index(InputAction::Down)] = {k(Key::Down), k(Key::S)};
    b.keys[Index(InputAction::Left)] = {k(Key::Left), k(Key::A)};
    b.keys[Index(InputAction::Right)] = {k(Key::Right), k(Key::D)};
    // These can share Left and A with the Left action because ActionForKey wants the modifiers to
    // match exactly.
    b.keys[Index(InputAction::SwipeLeft)] = {k(Key::Left, kModShift), k(Key::A, kModShift), k(Key::Q)};
    b.keys[Index(InputAction::SwipeRight)] = {k(Key::Right, kModShift), k(Key::D, kModShift), k(Key::E)};
    b.keys[Index(InputAction::Back)] = {};
    auto p = [](GamepadButton button) { return ToPadInput(button); };
    b.pad[Index(InputAction::Up)] = {p(GamepadButton::DPadUp), PadInput::StickUp, p(GamepadButton::A)};
    b.pad[Index(InputAction::Down)] = {p(GamepadButton::DPadDown), PadInput::StickDown};
    b.pad[Index(InputAction::Left)] = {p(GamepadButton::DPadLeft), PadInput::StickLeft};
    b.pad[Index(InputAction::Right)] = {p(GamepadButton::DPadRight), PadInput::StickRight};
    b.pad[Index(InputAction::SwipeLeft)] = {p(GamepadButton::LeftShoulder)};
    b.pad[Index(InputAction::SwipeRight)] = {p(GamepadButton::RightShoulder)};
    b.pad[Index(InputAction::Back)] = {p(GamepadButton::B)};
    return b;
}

bool InputBindings::Apply(const std::string& text, const std::string& fileName) {
    Json doc;
    std::string error;
    if (!SceneFile::ParseJson(text, doc, &error)) {
        Log::Warning(Str(fileName, ": ", error, "; input bindings unchanged"));
        return false;
    }
    if (!doc.is_object()) {
        Log::Warning(Str(fileName, ": expected an object with \"keys\", \"gamepad\" and \"stick\"; input bindings unchanged"));
        return false;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& name = it.key();
        if (name == "keys") {
            ApplySection(it.value(), "keys", fileName, keys, ParseKeyChord);
        } else if (name == "gamepad") {
            ApplySection(it.value(), "gamepad", fileName, pad, ParsePadInput);
        } else if (name == "stick") {
            if (!it.value().is_object()) {
                Log::Warning(Str(fileName, ": \"stick\" should be an object; ignored"));
                continue;
            }
            // Values are read into a copy and judged as a set, after missing or refused ones have
            // kept their current value. With flick at 0.6, a file that gives just release 0.7 is
            // turned down, while one that gives release 0.7 and flick 0.9 passes.
            StickSettings s = stick;
            ReadStickValue(it.value(), "deadZone", fileName, &s.deadZone);
            ReadStickValue(it.value(), "flick", fileName, &s.flick);
            ReadStickValue(it.value(), "release", fileName, &s.release);
            if (s.release >= s.flick || s.deadZone >= 1.0f) {
                Log::Warning(Str(fileName, ": stick: release (", s.release, ") must be below flick (", s.flick,
                                 ") and the dead zone below 1; stick settings unchanged"));
                continue;
            }
            stick = s;
        } else if (!name.empty() && name[0] != '_') {   // "_comment" and the like are allowed
            Log::Warning(Str(fileName, ": unknown entry \"", name, "\" (expected keys, gamepad, stick); ignored"));
        }
    }
    return true;
}

std::optional<InputAction> InputBindings::ActionForKey(Key key, uint8_t modifiers) const {
    // Apply does not look for an input listed under two actions, so the order of the enum decides:
    // if a file gives W to Down while Up still has it, W acts as Up.
    for (size_t a = 0; a < keys.size(); ++a)
        for (const KeyChord& c : keys[a])
            if (c.key == key && c.modifiers == modifiers) return static_cast<InputAction>(a);
    return std::nullopt;
}

std::optional<InputAction> InputBindings::ActionForPad(PadInput input) const {
    for (size_t a = 0; a < pad.size(); ++a)
        for (PadInput p : pad[a])
            if (p == input) return static_cast<InputAction>(a);
    return std::nullopt;
}

} // namespace kvx
