// The automation harness: a script of steps that drives the headless game
// and answers queries as JSON lines on standard output. The format is
// documented in docs/automation.md (protocol version kProtocolVersion);
// keep the two in step.
//
// A script is read and checked whole before the game starts, so a bad one
// costs nothing and names the step at fault. It then runs on the real game:
// the app's frame step, its stores through CloudManager and the platform
// services, the type registry for manager fields, and one log capture for
// the whole run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "persistence/date_time.h"

namespace kvx {

class World;

namespace harness {

constexpr int kProtocolVersion = 4;

// The value types of the stores, as CloudManager keeps them.
enum class ValueType { Int, Float, Long, DateTime, Bool, Text };
const char* ValueTypeName(ValueType type);   // "int", "float", "long", "datetime", "bool", "text"

enum class StepKind {
    Frames, Seconds, Focus, Pause, Quit, Save, ForceSave, Flick, Swipe, Key, Pad, Drag, Screenshot, Click, Level, Autoplay, Handler, Language, Display,   // actions
    Stored, Cloud, Field, LogCount, Time, Gestures, State, Player, Run, Menu, Popup, Label, Achievement, DisplayInfo   // queries
};

struct Step {
    size_t index = 0;
    StepKind kind = StepKind::Frames;
    nlohmann::ordered_json given;   // the step as written; queries echo it

    int64_t frames = 0;             // frames
    double seconds = 0.0;           // seconds
    bool flag = false;              // focus, pause, and the sync of save/forcesave
    std::string key;                // save, forcesave, stored, cloud
    std::optional<ValueType> type;  // save and forcesave always; stored and cloud when asked
    int64_t intValue = 0;           // int, long
    double floatValue = 0.0;        // float
    bool boolValue = false;
    std::string textValue;          // text
    DateTime dateValue;             // datetime
    std::string typeName;           // field: the component type
    std::string fieldName;          // field: its registered field
    std::vector<std::string> subPath;   // field: keys or indexes into the field's value
    std::string contains;           // log
    int direction = 0;              // flick, swipe: a SwipeDirection
    std::string keyName;            // key: a key name or chord ("Shift+Left"); pad: a gamepad input ("A", "StickUp")
    std::string file;               // screenshot: the PNG to write
    std::string path;               // click: the UI element's scene path
    std::string levelId;            // level: the level's id ("LEVEL1")
    std::string mode;               // level: the game mode; empty: the current one
    std::string target;             // handler: a screen identifier or a scene path; label: the path; achievement: the id
    std::string method;             // handler: the handler's name ("OnClickPlay")
    int scale = 1;                  // screenshot: a multiple of the screen size
    bool tiles = false;             // screenshot: the multi-view display's view tiles instead of the frame
    bool views = false;             // screenshot: also the frame seen from each viewing direction
    double from[2] = {0, 0};        // drag, in pixels
    double to[2] = {0, 0};

    bool IsQuery() const { return kind >= StepKind::Stored; }
};

// Reads and checks a whole script. On failure returns false and sets error to
// one line that names the step index (0-based) and what is wrong. Field
// queries are checked against the type registry, so register types first.
bool ParseScript(std::string_view text, std::vector<Step>* steps, std::string* error);

// What the harness needs of the running game.
struct GameHooks {
    World* world = nullptr;
    std::function<void()> stepFrame;     // one headless frame
    double frameSeconds = 1.0 / 60.0;    // the length of that frame
    const Log::Capture* log = nullptr;   // every line since start
};

// Runs the steps in order and writes one line per query to out. Stops early
// when the game quits (a quit step, or the game asking for it). Returns false
// with error set when a step cannot be carried out in this game (for
// example, a save while no CloudManager exists).
bool RunScript(const std::vector<Step>& steps, const GameHooks& game, std::FILE* out, std::string* error);

// The frames a "seconds" step runs: enough to cover S seconds of frameSeconds each.
int64_t FramesFor(double seconds, double frameSeconds);

} // namespace harness
} // namespace kvx
