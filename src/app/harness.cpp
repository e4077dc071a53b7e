/*
 * Runs a list of parsed steps against the live game and writes the answers as JSON lines. Runner
 * walks the steps in order: actions go to Act, which steps frames, feeds input or calls into the
 * game, and queries go to Answer, whose value WriteLine prints at once. An action that fails ends
 * the script, while a failing query puts its error in its own line and the script goes on. The
 * free functions above Runner read the stores, component fields and time, and turn them into JSON.
 * Gestures are collected through a hook for as long as the Runner lives.
 */
#include "app/harness.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "app/harness_display.h"
#include "app/harness_game.h"

#include "engine/core/scene_object.h"
#include "engine/core/settings.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/input/gamepad.h"
#include "engine/input/gesture.h"
#include "engine/input/input.h"
#include "engine/input/input_script.h"
#include "engine/input/input_sdl.h"
#include "engine/platform/cloud_store.h"
#include "engine/platform/services.h"
#include "engine/render/renderer.h"
#include "engine/ui/event_system.h"
#include "persistence/cloud_manager.h"

// Running a checked script on the game, and the answers to its queries.

namespace kvx::harness {

using OJson = nlohmann::ordered_json;

// Rounds up to whole frames: 0.11 s at 1/60 s is 6.6 frames and gives 7. Zero or negative input
// gives 0.
int64_t FramesFor(double seconds, double frameSeconds) {
    if (seconds <= 0.0 || frameSeconds <= 0.0) return 0;
    // The tolerance keeps 1 s of 1/60 s frames at 60 frames, not 61, despite rounding.
    return static_cast<int64_t>(std::ceil(seconds / frameSeconds - 1e-6));
}

// Answers ------------------------------------------------------------------------

namespace {

// A float as the shortest decimal that reads back as the same float, not as
// the longer double it widens to (0.1f, not 0.10000000149011612).
OJson FloatJson(float f) {
    // 32 characters are enough for the shortest form of a float, so the conversion cannot run out
    // of room. Infinity and NaN come through as such, and the JSON library writes them as null.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0.0;
    std::from_chars(buf, r.ptr, d);
    return OJson(d);
}

// A double the cloud store holds: integral values read as integers, which is
// how an int saved through CloudManager looks.
OJson DoubleJson(double d) {
    // 9.0e15 lies just below 2^53, so whole numbers under it are exact in a double and fit
    // int64_t. 3.0 becomes 3, while 2.5 and larger values stay doubles.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return OJson(static_cast<int64_t>(d));
    return OJson(d);
}

// The whole text has to be one decimal number: "", "12a", " 5" and a value beyond int64_t all give
// nullopt.
std::optional<int64_t> ParseLong(std::string_view text) {
    int64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

// Ticks outside the range of DateTime are answered as the bare number, so a bad date can still be
// seen in the output instead of being lost.
OJson DateJson(int64_t ticks) {
    if (ticks == 0) return nullptr;   // a tick count of 0 is how the stores say "no date"
    if (ticks < 0 || ticks > DateTime::kMaxTicks) return OJson(ticks);
    return OJson(DateTime{ticks}.ToIso());
}

// Null without an error means that the key is absent; null with an error means that it could not
// be read. Without a type in the step the stored type decides the form of the answer, otherwise
// the value is read as the type asked for.
OJson StoredValue(const Step& s, std::string* error) {
    Settings* settings = Services().settings;
    if (!settings) {
        *error = "the game has no stored settings";
        return nullptr;
    }
    if (!settings->HasKey(s.key)) return nullptr;
    if (!s.type) {
        switch (settings->TypeOf(s.key)) {
        case Settings::StoredType::Int: return OJson(settings->GetInt(s.key));
        case Settings::StoredType::Float: return FloatJson(settings->GetFloat(s.key));
        case Settings::StoredType::Text: return OJson(settings->GetString(s.key));
        // HasKey was true, so a key without a type here is an entry whose value cannot be read.
        case Settings::StoredType::None: break;
        }
        *error = "the stored value is damaged";
        return nullptr;
    }
    switch (*s.type) {
    case ValueType::Int: return OJson(settings->GetInt(s.key));
    case ValueType::Float: return FloatJson(settings->GetFloat(s.key));
    // The settings are read for int, float and text, so a bool is taken from an int, where nonzero
    // is true.
    case ValueType::Bool: return OJson(settings->GetInt(s.key) != 0);
    case ValueType::Text: return OJson(settings->GetString(s.key));
    case ValueType::Long:
    case ValueType::DateTime: {
        // Long and datetime values are read from decimal text, a datetime as its tick count.
        std::string text = settings->GetString(s.key);
        auto v = ParseLong(text);
        if (!v) {
            *error = "the stored text \"" + text + "\" is not a whole number";
            return nullptr;
        }
        return *s.type == ValueType::Long ? OJson(*v) : DateJson(*v);
    }
    }
    return nullptr;
}

// Works as StoredValue does, on the cloud store. That store has one floating type, so int and
// float are both read from a double.
OJson CloudValue(const Step& s, std::string* error) {
    ICloudKeyValueStore* cloud = Services().cloud;
    if (!cloud) {
        *error = "the game has no cloud store";
        return nullptr;
    }
    if (!cloud->Has(s.key)) return nullptr;
    if (!s.type) {
        switch (cloud->TypeOf(s.key)) {
        case ICloudKeyValueStore::ValueType::Double: return DoubleJson(cloud->GetDouble(s.key));
        case ICloudKeyValueStore::ValueType::Long: return OJson(cloud->GetLong(s.key));
        case ICloudKeyValueStore::ValueType::Bool: return OJson(cloud->GetBool(s.key));
        case ICloudKeyValueStore::ValueType::Text: return OJson(cloud->GetString(s.key));
        // A key without a type gives plain null here, with no error, unlike in StoredValue.
        case ICloudKeyValueStore::ValueType::None: break;
        }
        return nullptr;
    }
    switch (*s.type) {
    case ValueType::Int: {
        // Drops the fraction toward zero, so 7.9 reads as 7. The range test is written negated so
        // that NaN fails it as well; casting NaN or an out-of-range double to int is undefined.
        double d = std::trunc(cloud->GetDouble(s.key));
        if (!(d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max())) {
            *error = "the cloud's number is out of range for int";
            return nullptr;
        }
        return OJson(static_cast<int>(d));
    }
    case ValueType::Float: return FloatJson(static_cast<float>(cloud->GetDouble(s.key)));
    case ValueType::Long: return OJson(cloud->GetLong(s.key));
    case ValueType::DateTime: return DateJson(cloud->GetLong(s.key));
    case ValueType::Bool: return OJson(cloud->GetBool(s.key));
    case ValueType::Text: return OJson(cloud->GetString(s.key));
    }
    return nullptr;
}

// Reads a registered field from the first component found of the named type, then follows the
// sub-path into its value. With several such components the others are ignored.
OJson FieldValue(const Step& s, World& world, std::string* error) {
    const TypeInfo* type = TypeRegistry::Get().Find(s.typeName);
    const FieldInfo* field = type ? type->FindField(s.fieldName) : nullptr;
    if (!field) {
        *error = "no field " + s.typeName + "." + s.fieldName;
        return nullptr;
    }
    std::vector<Component*> found;
    world.FindComponents(*type, found, true);
    if (found.empty()) {
        *error = "no " + s.typeName + " in the loaded scenes";
        return nullptr;
    }
    // References are written as the path of the object they point at.
    WriteContext ctx([](const SceneObject* target, Json& out) {
        if (target) out = target->Path();
        else out = nullptr;
    });
    Json value;
    type->WriteField(found.front(), *field, value, ctx);
    // Walks down from the whole value: for the sub-path "items", "2" it takes the key items of an
    // object, then element 2 of that array. The pointer stays inside value, which must outlive the
    // loop. A missing key, a negative index or one past the end is an error.
    const Json* at = &value;
    for (const std::string& part : s.subPath) {
        if (at->is_object() && at->contains(part)) {
            at = &(*at)[part];
        } else if (auto i = ParseLong(part); at->is_array() && i && *i >= 0 && static_cast<size_t>(*i) < at->size()) {
            at = &(*at)[static_cast<size_t>(*i)];
        } else {
            *error = "\"" + part + "\" is not in the value";
            return nullptr;
        }
    }
    // Goes through text to turn the engine's JSON value into the ordered type that the answers
    // use.
    return OJson::parse(at->dump());
}

OJson TimeValue(const Time& t) {
    OJson v;
    v["frameCount"] = t.frameCount;
    v["time"] = t.time;
    v["unscaledTime"] = t.unscaledTime;
    v["realtimeSinceStartup"] = t.realtimeSinceStartup;
    // FloatJson keeps a scale of 0.1 from printing as 0.10000000149011612.
    v["timeScale"] = FloatJson(t.timeScale);
    v["targetFrameRate"] = t.targetFrameRate;
    return v;
}

// The merging save through CloudManager, one branch per stored type.
void Save(CloudManager& cm, const Step& s) {
    const bool sync = s.flag;
    // type must be set, as it is for save steps. The casts choose the CloudManager overload:
    // intValue is an int64_t, so without its cast an int would go the way of a long.
    switch (*s.type) {
    case ValueType::Int: cm.Save(static_cast<int>(s.intValue), s.key, sync); break;
    case ValueType::Float: cm.Save(static_cast<float>(s.floatValue), s.key, sync); break;
    case ValueType::Long: cm.Save(s.intValue, s.key, sync); break;
    case ValueType::DateTime: cm.Save(s.dateValue, s.key, sync); break;
    case ValueType::Bool: cm.Save(s.boolValue, s.key, sync); break;
    case ValueType::Text: cm.Save(s.textValue, s.key, sync); break;
    }
}

// Repeats the branches of Save, casts included, for CloudManager::ForceSave. A type added to one
// needs adding to the other.
void ForceSave(CloudManager& cm, const Step& s) {
    const bool sync = s.flag;
    switch (*s.type) {
    case ValueType::Int: cm.ForceSave(static_cast<int>(s.intValue), s.key, sync); break;
    case ValueType::Float: cm.ForceSave(static_cast<float>(s.floatValue), s.key, sync); break;
    case ValueType::Long: cm.ForceSave(s.intValue, s.key, sync); break;
    case ValueType::DateTime: cm.ForceSave(s.dateValue, s.key, sync); break;
    case ValueType::Bool: cm.ForceSave(s.boolValue, s.key, sync); break;
    case ValueType::Text: cm.ForceSave(s.textValue, s.key, sync); break;
    }
}

} // namespace

namespace {

// These names appear in the answers to the gestures query, so scripts' readers depend on their
// spelling.
const char* SourceName(GestureSource s) {
    switch (s) {
    case GestureSource::Pointer: return "pointer";
    case GestureSource::Key: return "key";
    case GestureSource::Gamepad: return "gamepad";
    case GestureSource::Script: return "script";
    }
    return "?";
}

// One run of a script: the actions drive the game, the queries answer a line each.
class Runner {
public:
    Runner(const GameHooks& game, std::FILE* out, std::string* error)
        : game(game), world(*game.world), input(Input::Get()), script(InputScript::Get()), out(out), error(*error) {
        // Every gesture the game recognises, in order, for the gestures query.
        gestureHook = input.gestured.Add([this](const Gesture& g) {
            OJson e;
            e["kind"] = GestureKindName(g.kind);
            e["dir"] = SwipeDirectionName(g.direction);
            e["source"] = SourceName(g.source);
            gestures.push_back(std::move(e));
        });
    }
    // The hook captures this, so it has to be removed before the Runner goes. Copying is deleted
    // for the same reason: a copy would share the handle while the hook still pointed at the first
    // object.
    ~Runner() { input.gestured.Remove(gestureHook); }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // A quit is tested before each step, queries included, and counts as success. False comes back
    // when an action fails, with the error already set.
    bool Run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            if (world.QuitRequested()) {
                Log::Info(Str("script: the game quit before step ", s.index, "; the remaining steps do not run"));
                return true;
            }
            if (!s.IsQuery()) {
                if (!Act(s)) return false;
                continue;
            }
            std::string problem;
            OJson value = Answer(s, &problem);
            WriteLine(s, std::move(value), problem);
        }
        return true;
    }

private:
    // Returns false so that callers can write "return Fail(...)" or "ok || Fail(...)".
    bool Fail(const Step& s, const std::string& why) {
        error = Str("step ", s.index, ": ", why);
        return false;
    }

    // The quit request is tested before each frame, so a step of 600 frames stops soon after the
    // game asks to quit.
    void RunFrames(int64_t frames) {
        for (int64_t i = 0; i < frames && !world.QuitRequested(); ++i) game.stepFrame();
    }

    // Carries out an action; false (with the error) when this game cannot.
    bool Act(const Step& s) {
        switch (s.kind) {
        case StepKind::Frames: RunFrames(s.frames); return true;
        // 0.5 s at 1/60 s per frame runs 30 frames.
        case StepKind::Seconds: RunFrames(FramesFor(s.seconds, game.frameSeconds)); return true;
        case StepKind::Focus: world.SetFocus(s.flag); return true;
        case StepKind::Pause: world.SetPaused(s.flag); return true;
        case StepKind::Quit: world.RequestQuit(); return true;
        case StepKind::Flick: script.Flick(static_cast<SwipeDirection>(s.direction)); return true;
        case StepKind::Swipe: script.Swipe(static_cast<SwipeDirection>(s.direction)); return true;
        case StepKind::Key: script.Key(s.keyName); return true;
        case StepKind::Pad: return PressPad(s);
        case StepKind::Drag:
            script.Drag({static_cast<float>(s.from[0]), static_cast<float>(s.from[1])},
                        {static_cast<float>(s.to[0]), static_cast<float>(s.to[1])}, static_cast<float>(s.seconds));
            return true;
        case StepKind::Screenshot: return Screenshot(s);
        case StepKind::Click: Click(s); return true;
        case StepKind::Autoplay: SetAutoplay(world, s.flag); return true;
        case StepKind::Display: {
            std::string why;
            return RunDisplayStep(s.given, &why) || Fail(s, why);
        }
        case StepKind::Level:
        case StepKind::Handler:
        case StepKind::Language: return DriveGame(s);
        case StepKind::Save:
        case StepKind::ForceSave: return SaveThroughCloudManager(s);
        // Run sends queries to Answer, so they do not arrive here. A new action needs its own case
        // above, or it passes as done without doing anything.
        default: return true;
        }
    }

    // Needs a renderer with a context, so it fails under --no-render. tiles replaces the normal
    // frame in the file, while views adds further output after the file is written.
    bool Screenshot(const Step& s) {
        Renderer* renderer = world.FindModule<Renderer>();
        if (!renderer || !renderer->Context())
            return Fail(s, "the game draws nothing (--no-render, or no off-screen context), so there is no screenshot");
        std::string why;
        // CaptureScreenshot gives no reason, so why stays empty on that path and the message ends
        // at the file name.
        if (s.tiles ? !WriteViewTiles(s.file, &why) : !renderer->CaptureScreenshot(s.file, s.scale))
            return Fail(s, Str("the screenshot could not be written to ", s.file, why.empty() ? "" : ": ", why));
        if (s.views && !WriteEmulatedViews(s.file, &why))
            return Fail(s, Str("the views of ", s.file, " could not be written: ", why));
        return true;
    }

    bool PressPad(const Step& s) {
        // SDL's own virtual game controller, plugged in at the first pad step.
        if (!pad) {
            pad = std::make_unique<VirtualPadSdl>(input);
            std::string why;
            if (!pad->Attach(&why)) {
                // Dropping the pad keeps the rule that a non-null pad is an attached one, so a
                // later pad step does not press on a failed device. Once attached it is kept for
                // the rest of the run.
                pad.reset();
                return Fail(s, Str("no virtual gamepad (", why, ")"));
            }
        }
        // keyName must name a valid pad input by now, since the result is dereferenced directly.
        pad->Press(*ParsePadInput(s.keyName));
        return true;
    }

    static void Click(const Step& s) {
        // The click arrives through the event system on the next frame, like a tap.
        std::string reason;
        // A click that finds no target logs a warning and the script continues, unlike the steps
        // that end in Fail.
        if (!EventSystem::Click(s.path, &reason))
            Log::Warning(Str("script step ", s.index, ": cannot click '", s.path, "': ", reason));
    }

    // The steps that reach into the game itself: a level, a bound handler, the language.
    bool DriveGame(const Step& s) {
        std::string why;
        bool ok = false;
        // LoadLevel receives the frame step, so it can run frames itself before it returns.
        if (s.kind == StepKind::Level) ok = LoadLevel(s.levelId, s.mode, game.stepFrame, &why);
        else if (s.kind == StepKind::Handler) ok = CallHandler(world, s.target, s.method, &why);
        else ok = SetLanguage(s.textValue, &why);
        return ok || Fail(s, why);
    }

    // The manager is looked up at the step itself, so a save can fail early in a script and work
    // once the game has made one.
    bool SaveThroughCloudManager(const Step& s) {
        if (!CloudManager::Instance) return Fail(s, "the game has no CloudManager to save through");
        if (s.kind == StepKind::Save) Save(*CloudManager::Instance, s);
        else ForceSave(*CloudManager::Instance, s);
        return true;
    }

    // Leaves problem empty on success. Each result is converted to ordered JSON, so a plain count
    // becomes a number.
    OJson Answer(const Step& s, std::string* problem) {
        switch (s.kind) {
        case StepKind::Stored: return StoredValue(s, problem);
        case StepKind::Cloud: return CloudValue(s, problem);
        case StepKind::Field: return FieldValue(s, world, problem);
        case StepKind::LogCount: return game.log ? game.log->Count(s.contains) : 0;
        case StepKind::Time: return TimeValue(world.time);
        // The list is copied and not cleared, so a second query repeats the gestures that the
        // first one reported.
        case StepKind::Gestures: return gestures;
        case StepKind::State: return RunStateValue(problem);
        case StepKind::Player: return PlayerValue(problem);
        case StepKind::Run: return RunValue(problem);
        case StepKind::Menu: return ActiveMenuValue(problem);
        case StepKind::Popup: return ActivePopupValue(problem);
        case StepKind::Label: return LabelValue(world, s.target, problem);
        case StepKind::Achievement: return AchievementValue(s.target, problem);
        case StepKind::DisplayInfo: return DisplayValue(problem);
        default: return OJson();
        }
    }

    // Keys come out in the order they are set here, and error is present just when the query had a
    // problem.
    void WriteLine(const Step& s, OJson value, const std::string& problem) {
        OJson line;
        line["step"] = s.index;
        line["query"] = s.given;
        line["value"] = std::move(value);
        if (!problem.empty()) line["error"] = problem;
        // Indent -1 keeps the object on one line, as the protocol needs. The replace handler swaps
        // invalid UTF-8 for a replacement character; the default handler would throw and end the
        // run.
        std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        text.push_back('\n');
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);   // tools read the lines as they come
    }

    // The hooks, the output file and the error string are borrowed, so they must outlive the
    // Runner.
    const GameHooks& game;
    World& world;
    Input& input;
    InputScript& script;
    std::FILE* out;
    std::string& error;
    // Starts as an empty array so that a query before the first gesture answers [] and not null.
    OJson gestures = OJson::array();
    EventHandle gestureHook = 0;
    std::unique_ptr<VirtualPadSdl> pad;
};

} // namespace

// The Runner lives for this call, so gestures are gathered from here on and the hook and virtual
// pad are released on return.
bool RunScript(const std::vector<Step>& steps, const GameHooks& game, std::FILE* out, std::string* error) {
    Runner runner(game, out, error);
    return runner.Run(steps);
}

} // namespace kvx::harness
