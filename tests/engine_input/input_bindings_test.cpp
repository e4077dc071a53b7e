/*
 * Checks how key, gamepad and stick bindings are read from JSON, first on InputBindings alone and
 * then through the Input module of a World. Apply changes the bindings it is called on, so a test
 * picks its starting point: Empty to see what a file supplies, Defaults to see what it leaves
 * alone. Problems are observed through a Log::Capture that must exist before the call. The last
 * two tests point the shared Resources roots at a folder of their choice, then press a key and
 * step the world to see the bindings at work, and put the old roots back at the end.
 */
#include "support/temp_dir.h"
#include "engine/input/input_bindings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/world.h"
#include "engine/input/input.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged, without line-end conversion. A file that cannot be opened gives an
// empty text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A starting point with no keys or buttons bound, so a binding missing from the file stays missing
// instead of being hidden by a default.
InputBindings Empty() {
    InputBindings b;
    for (auto& l : b.keys) l.clear();
    for (auto& l : b.pad) l.clear();
    // Release differs from the default of 0.3, so a file that leaves it out does not pass for
    // complete.
    b.stick = StickSettings{0.0f, 0.9f, 0.1f};
    return b;
}

// Compares action by action, with the action's name in the trace, so a failure says which binding
// differs.
void ExpectSame(const InputBindings& a, const InputBindings& b) {
    for (int i = 0; i < kInputActionCount; ++i) {
        SCOPED_TRACE(InputActionName(static_cast<InputAction>(i)));
        EXPECT_EQ(a.keys[static_cast<size_t>(i)], b.keys[static_cast<size_t>(i)]);
        EXPECT_EQ(a.pad[static_cast<size_t>(i)], b.pad[static_cast<size_t>(i)]);
    }
    EXPECT_FLOAT_EQ(a.stick.deadZone, b.stick.deadZone);
    EXPECT_FLOAT_EQ(a.stick.flick, b.stick.flick);
    EXPECT_FLOAT_EQ(a.stick.release, b.stick.release);
}

// The binding lists are arrays indexed by the action's enum value.
size_t Index(InputAction a) { return static_cast<size_t>(a); }

TEST(InputBindings, TheShippedFileHoldsTheBuiltInBindings) {
    const std::string path = std::string(KVX_TEST_CONTENT_DIR) + "/Settings/InputBindings.json";
    Log::Capture log;
    InputBindings b = Empty();
    ASSERT_TRUE(b.Apply(ReadFile(path), path));
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    // The shipped file and the built-in bindings must say the same: a change to one needs the same
    // change in the other.
    ExpectSame(b, InputBindings::Defaults());
}

TEST(InputBindings, AFileThatDoesNotParseIsReportedWithItsPlaceAndChangesNothing) {
    Log::Capture log;
    InputBindings b = InputBindings::Defaults();
    // The closing braces are missing, so parsing fails at the end of the text. The rebinding of Up
    // read before that point must not get through.
    EXPECT_FALSE(b.Apply("{\n  \"keys\": {\"Up\": [\"K\"]\n", "bindings.json"));
    ASSERT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_EQ(log.Count("bindings.json"), 1u);
    EXPECT_EQ(log.Count("line "), 1u);
    ExpectSame(b, InputBindings::Defaults());

    // Valid JSON, but the root is a list and not an object. It is refused as a whole, like text
    // that does not parse.
    EXPECT_FALSE(b.Apply("[\"Up\"]", "list.json"));
    EXPECT_EQ(log.Count("list.json"), 1u);
    ExpectSame(b, InputBindings::Defaults());
}

// A file with one fault in it. The action in untouched is compared with the defaults for both its
// keys and its gamepad inputs.
struct BadCase {
    const char* json;
    const char* warning;             // a text the one warning must contain
    InputAction untouched;           // keeps its default
};

TEST(InputBindings, ABadEntryIsReportedAndOnlyItsActionKeepsItsBinding) {
    // Every file also rebinds Down to K, which must apply in spite of the bad entry.
    const BadCase cases[] = {
        {R"({"keys": {"Up": ["Up", "Wubble"], "Down": ["K"]}})", "Wubble", InputAction::Up},
        {R"({"keys": {"Up": "W", "Down": ["K"]}})", "keys.Up", InputAction::Up},
        {R"({"keys": {"Up": [12], "Down": ["K"]}})", "12", InputAction::Up},
        {R"({"keys": {"Left": ["Hyper+Left"], "Down": ["K"]}})", "Hyper+Left", InputAction::Left},
        {R"({"keys": {"Jump": ["J"], "Down": ["K"]}})", "unknown action \"Jump\"", InputAction::Up},
        {R"({"keys": {"Down": ["K"]}, "gamepad": {"SwipeLeft": ["LeftPaddle"]}})", "LeftPaddle", InputAction::SwipeLeft},
        {R"({"keys": {"Down": ["K"]}, "stick": {"flick": 0.2, "release": 0.5}})", "release", InputAction::Up},
        {R"({"keys": {"Down": ["K"]}, "stick": {"deadZone": 3}})", "deadZone", InputAction::Up},
        {R"({"keys": {"Down": ["K"]}, "mouse": {}})", "unknown entry \"mouse\"", InputAction::Up},
    };
    const InputBindings defaults = InputBindings::Defaults();
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.json);
        Log::Capture log;
        // A new copy for each case, so the rebinding of Down has to come from this file and not
        // from the one before.
        InputBindings b = defaults;
        // Faulty entries still give true; false is for a file that cannot be used at all.
        EXPECT_TRUE(b.Apply(c.json, "player.json"));
        ASSERT_EQ(log.Count(LogLevel::Warning), 1u);
        EXPECT_EQ(log.Count(LogLevel::Warning, c.warning), 1u) << log.Lines()[0];
        EXPECT_EQ(log.Count(LogLevel::Warning, "player.json"), 1u);
        EXPECT_EQ(b.keys[Index(c.untouched)], defaults.keys[Index(c.untouched)]);
        EXPECT_EQ(b.pad[Index(c.untouched)], defaults.pad[Index(c.untouched)]);
        // The list is replaced, not added to, so Down holds K alone.
        EXPECT_EQ(b.keys[Index(InputAction::Down)], std::vector<KeyChord>{KeyChord{Key::K}});
        EXPECT_FLOAT_EQ(b.stick.flick, defaults.stick.flick);
        EXPECT_FLOAT_EQ(b.stick.deadZone, defaults.stick.deadZone);
    }
}

TEST(InputBindings, AFileReplacesOnlyTheActionsItLists) {
    InputBindings b = InputBindings::Defaults();
    ASSERT_TRUE(b.Apply(R"({"_comment": "mine", "keys": {"Up": ["Ctrl+Alt+K", "i"]}, "gamepad": {"Back": ["Select", "Y"]},
                           "stick": {"flick": 0.8}})",
                        "mine.json"));
    EXPECT_EQ(b.keys[Index(InputAction::Up)],
              (std::vector<KeyChord>{{Key::K, static_cast<uint8_t>(kModCtrl | kModAlt)}, {Key::I, kModNone}}));
    EXPECT_EQ(b.pad[Index(InputAction::Back)],
              (std::vector<PadInput>{ToPadInput(GamepadButton::Select), ToPadInput(GamepadButton::Y)}));
    EXPECT_EQ(b.keys[Index(InputAction::Left)], InputBindings::Defaults().keys[Index(InputAction::Left)]);
    EXPECT_FLOAT_EQ(b.stick.flick, 0.8f);
    // The file sets flick alone, and the other stick values keep what they had.
    EXPECT_FLOAT_EQ(b.stick.release, 0.3f);
    EXPECT_EQ(b.ActionForKey(Key::K, kModCtrl | kModAlt), InputAction::Up);
    // Modifiers must match exactly: K with Ctrl alone does not trigger a chord that asks for Ctrl
    // and Alt.
    EXPECT_EQ(b.ActionForKey(Key::K, kModCtrl), std::nullopt);
    EXPECT_EQ(b.ActionForKey(Key::Up, kModNone), std::nullopt) << "Up's list was replaced";
    EXPECT_EQ(b.ActionForPad(PadInput::StickLeft), InputAction::Left);
}

TEST(InputBindings, ChordsAndNamesParse) {
    struct Case {
        const char* text;
        std::optional<KeyChord> chord;
    };
    // Case does not matter, and some names are second names, such as Escape for Back. Shift on its
    // own is a key, but before a plus it is a modifier, so "Shift+" lacks its key and gives
    // nothing. An unknown modifier refuses the whole chord.
    const Case cases[] = {
        {"Left", KeyChord{Key::Left}},
        {"shift+left", KeyChord{Key::Left, kModShift}},
        {"Ctrl+Alt+A", KeyChord{Key::A, static_cast<uint8_t>(kModCtrl | kModAlt)}},
        {"1", KeyChord{Key::Num1}},
        {"Escape", KeyChord{Key::Back}},
        {"Shift", KeyChord{Key::LeftShift}},
        {"Shift+", std::nullopt},
        {"Hyper+A", std::nullopt},
        {"", std::nullopt},
        {"None", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseKeyChord(c.text), c.chord) << c.text;

    // Starts at 1, leaving out the key with value 0. The pad inputs and actions below are checked
    // from 0. A new enum value needs a name that parses back to it, or these loops fail.
    for (int k = 1; k < kKeyCount; ++k) EXPECT_EQ(ParseKey(KeyName(static_cast<Key>(k))), static_cast<Key>(k));
    for (int p = 0; p < kPadInputCount; ++p)
        EXPECT_EQ(ParsePadInput(PadInputName(static_cast<PadInput>(p))), static_cast<PadInput>(p));
    for (int a = 0; a < kInputActionCount; ++a)
        EXPECT_EQ(ParseInputAction(InputActionName(static_cast<InputAction>(a))), static_cast<InputAction>(a));
}

using test::TempDir;

TEST(InputBindings, ThePlayersCopyInTheDataDirIsAppliedOverTheShippedFile) {
    // The roots are shared by the whole program, so they are kept here and put back at the end.
    const std::vector<std::string> saved = Resources::Roots();
    Resources::SetRoots({KVX_TEST_CONTENT_DIR});
    TempDir dir;
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before LoadBindings reads it.
    std::ofstream(fs::path(dir.path) / "InputBindings.json") << R"({"keys": {"Up": ["K"], "Down": ["Nope"]}})";

    World world;
    Input& input = world.Module<Input>();
    Log::Capture log;
    input.LoadBindings(dir.path);
    EXPECT_EQ(input.Bindings().keys[Index(InputAction::Up)], std::vector<KeyChord>{KeyChord{Key::K}});
    // The player's entry for Down is faulty, so the binding from the shipped file stays. It can be
    // compared with Defaults because the shipped file holds the same bindings.
    EXPECT_EQ(input.Bindings().keys[Index(InputAction::Down)], InputBindings::Defaults().keys[Index(InputAction::Down)]);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Nope"), 1u);

    input.PressKey(Key::K);
    // A pressed key becomes a gesture during the step, so Gestures is read afterwards.
    world.Step(0.016f, 0.016);
    ASSERT_EQ(input.Gestures().size(), 1u);
    EXPECT_EQ(input.Gestures()[0].direction, SwipeDirection::Up);

    // Without a data dir (or with no copy in it) the shipped bindings apply.
    input.LoadBindings();
    // Loading again starts afresh: the player's K for Up is gone, not merged with the shipped
    // list.
    EXPECT_EQ(input.Bindings().keys[Index(InputAction::Up)], InputBindings::Defaults().keys[Index(InputAction::Up)]);
    Resources::SetRoots(saved);
}

TEST(InputBindings, TheFirstFrameLoadsTheShippedFile) {
    const std::vector<std::string> saved = Resources::Roots();
    TempDir content;
    // The file must lie under Settings in a root, the same place as in the real content folder.
    fs::create_directories(fs::path(content.path) / "Settings");
    std::ofstream(fs::path(content.path) / "Settings" / "InputBindings.json") << R"({"keys": {"Up": ["J"]}})";
    Resources::SetRoots({content.path});
    {
        // The inner scope ends the world while the roots still point at the temporary folder; only
        // then are they put back.
        World world;
        Input& input = world.Module<Input>();
        input.PressKey(Key::J);
        // LoadBindings is not called here, so the first step has to load the file. J was pressed
        // before that, and still counts as Up because keys are matched to actions after the load.
        world.Step(0.016f, 0.016);
        ASSERT_EQ(input.Gestures().size(), 1u);
        EXPECT_EQ(input.Gestures()[0].direction, SwipeDirection::Up);
    }
    Resources::SetRoots(saved);
}

} // namespace
} // namespace kvx
