#include "app/harness.h"
#include "app/harness_game.h"
#include "app/harness_display.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "engine/core/scene_object.h"
#include "engine/core/settings.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/input_bindings.h"
#include "engine/input/gesture.h"
#include "engine/input/input_script.h"
#include "engine/platform/cloud_store.h"
#include "engine/platform/services.h"
#include "engine/render/renderer.h"
#include "engine/ui/event_system.h"
#include "persistence/cloud_manager.h"

namespace kvx::harness {

using OJson = nlohmann::ordered_json;

const char* ValueTypeName(ValueType type) {
    switch (type) {
    case ValueType::Int: return "int";
    case ValueType::Float: return "float";
    case ValueType::Long: return "long";
    case ValueType::DateTime: return "datetime";
    case ValueType::Bool: return "bool";
    case ValueType::Text: return "text";
    }
    return "?";
}

int64_t FramesFor(double seconds, double frameSeconds) {
    if (seconds <= 0.0 || frameSeconds <= 0.0) return 0;
    // The tolerance keeps 1 s of 1/60 s frames at 60 frames, not 61, despite rounding.
    return static_cast<int64_t>(std::ceil(seconds / frameSeconds - 1e-6));
}

// Reading ------------------------------------------------------------------------

namespace {

std::optional<ValueType> ParseValueType(std::string_view name) {
    for (ValueType t : {ValueType::Int, ValueType::Float, ValueType::Long, ValueType::DateTime, ValueType::Bool, ValueType::Text})
        if (name == ValueTypeName(t)) return t;
    return std::nullopt;
}

// One step's checks; the first failure wins and names the member.
class StepReader {
public:
    StepReader(const OJson& j, Step& s) : j(j), s(s) {}

    std::string error;

    bool Allow(std::initializer_list<const char*> members) {
        for (const auto& [name, value] : j.items()) {
            bool known = false;
            for (const char* m : members) known |= name == m;
            if (!known) return Fail("unknown member \"" + name + "\"");
        }
        return true;
    }
    const OJson* Get(const char* name, bool required) {
        auto it = j.find(name);
        if (it == j.end()) {
            if (required) Fail(std::string("missing \"") + name + "\"");
            return nullptr;
        }
        return &*it;
    }
    bool Bool(const char* name, bool* out) {
        const OJson* v = Get(name, true);
        if (!v) return false;
        if (!v->is_boolean()) return Fail(std::string("\"") + name + "\" must be true or false");
        *out = v->get<bool>();
        return true;
    }
    bool Text(const char* name, std::string* out, bool nonEmpty) {
        const OJson* v = Get(name, true);
        if (!v) return false;
        if (!v->is_string()) return Fail(std::string("\"") + name + "\" must be a text");
        *out = v->get<std::string>();
        if (nonEmpty && out->empty()) return Fail(std::string("\"") + name + "\" must not be empty");
        return true;
    }
    bool Type(bool required, std::optional<ValueType>* out) {
        const OJson* v = Get("type", required);
        if (!v) return !required;
        auto t = v->is_string() ? ParseValueType(v->get<std::string>()) : std::nullopt;
        if (!t) return Fail("\"type\" must be one of int, float, long, datetime, bool, text");
        *out = t;
        return true;
    }
    bool Fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    bool Value(ValueType type) {
        const OJson* v = Get("value", true);
        if (!v) return false;
        switch (type) {
        case ValueType::Int:
        case ValueType::Long: {
            const bool isInt = type == ValueType::Int;
            if (!v->is_number_integer()) return Fail(std::string("\"value\" must be a whole number for type ") + ValueTypeName(type));
            if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return Fail("\"value\" is out of range for type " + std::string(ValueTypeName(type)));
            int64_t i = v->get<int64_t>();
            if (isInt && (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()))
                return Fail("\"value\" is out of range for type int (32 bits)");
            s.intValue = i;
            return true;
        }
        case ValueType::Float: {
            if (!v->is_number()) return Fail("\"value\" must be a number for type float");
            double d = v->get<double>();
            if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
                return Fail("\"value\" is out of range for type float");
            s.floatValue = d;
            return true;
        }
        case ValueType::DateTime: {
            std::optional<DateTime> dt;
            if (v->is_string()) {
                dt = DateTime::Parse(v->get<std::string>());
            } else if (v->is_number_integer() && !(v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(DateTime::kMaxTicks))) {
                int64_t t = v->get<int64_t>();
                if (t >= 0 && t <= DateTime::kMaxTicks) dt = DateTime{t};
            }
            if (!dt) return Fail("\"value\" must be an ISO date-time text (\"2026-12-23T10:48:26Z\") or a tick count for type datetime");
            s.dateValue = *dt;
            return true;
        }
        case ValueType::Bool:
            if (!v->is_boolean()) return Fail("\"value\" must be true or false for type bool");
            s.boolValue = v->get<bool>();
            return true;
        case ValueType::Text:
            if (!v->is_string()) return Fail("\"value\" must be a text for type text");
            s.textValue = v->get<std::string>();
            return true;
        }
        return Fail("unknown type");
    }

    bool Action(const std::string& what) {
        if (what == "frames") {
            s.kind = StepKind::Frames;
            if (!Allow({"do", "n"})) return false;
            const OJson* n = Get("n", true);
            if (!n) return false;
            if (!n->is_number_integer() || (n->is_number_integer() && !n->is_number_unsigned() && n->get<int64_t>() < 0) ||
                (n->is_number_unsigned() && n->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())))
                return Fail("\"n\" must be a whole number of frames, 0 or more");
            s.frames = n->get<int64_t>();
            return true;
        }
        if (what == "seconds") {
            s.kind = StepKind::Seconds;
            if (!Allow({"do", "s"})) return false;
            const OJson* v = Get("s", true);
            if (!v) return false;
            if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < 0.0)
                return Fail("\"s\" must be a number of seconds, 0 or more");
            s.seconds = v->get<double>();
            return true;
        }
        if (what == "focus" || what == "pause") {
            s.kind = what == "focus" ? StepKind::Focus : StepKind::Pause;
            return Allow({"do", "value"}) && Bool("value", &s.flag);
        }
        if (what == "quit") {
            s.kind = StepKind::Quit;
            return Allow({"do"});
        }
        if (what == "save" || what == "forcesave") {
            s.kind = what == "save" ? StepKind::Save : StepKind::ForceSave;
            return Allow({"do", "key", "type", "value", "sync"}) && Text("key", &s.key, true) && Type(true, &s.type) &&
                   Value(*s.type) && Bool("sync", &s.flag);
        }
        if (what == "flick" || what == "swipe") {
            const bool flick = what == "flick";
            s.kind = flick ? StepKind::Flick : StepKind::Swipe;
            std::string dir;
            if (!Allow({"do", "dir"}) || !Text("dir", &dir, true)) return false;
            static const char* kDirs[] = {"up", "down", "left", "right"};
            for (int i = 0; i < 4; ++i)
                if (dir == kDirs[i] && (flick || i >= 2)) {
                    s.direction = i;
                    return true;
                }
            return Fail(flick ? "\"dir\" must be up, down, left or right" : "\"dir\" must be left or right");
        }
        if (what == "key") {
            s.kind = StepKind::Key;
            if (!Allow({"do", "key"}) || !Text("key", &s.keyName, true)) return false;
            if (!ParseKeyChord(s.keyName)) return Fail("\"key\": unknown key \"" + s.keyName + "\"");
            return true;
        }
        if (what == "drag") {
            s.kind = StepKind::Drag;
            if (!Allow({"do", "from", "to", "seconds"})) return false;
            auto point = [this](const char* name, double* out) {
                const OJson* v = Get(name, true);
                if (!v) return false;
                if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number())
                    return Fail(std::string("\"") + name + "\" must be [x, y] in pixels");
                out[0] = (*v)[0].get<double>();
                out[1] = (*v)[1].get<double>();
                return true;
            };
            if (!point("from", s.from) || !point("to", s.to)) return false;
            const OJson* sec = Get("seconds", true);
            if (!sec) return false;
            if (!sec->is_number() || !std::isfinite(sec->get<double>()) || sec->get<double>() < 0.0)
                return Fail("\"seconds\" must be a number of seconds, 0 or more");
            s.seconds = sec->get<double>();
            return true;
        }
        if (what == "screenshot") {
            s.kind = StepKind::Screenshot;
            if (!Allow({"do", "file", "scale", "tiles", "views"}) || !Text("file", &s.file, true)) return false;
            if (const OJson* sc = Get("scale", false)) {
                if (!sc->is_number_integer() || sc->get<int64_t>() < 1 || sc->get<int64_t>() > 8)
                    return Fail("\"scale\" must be a whole number from 1 to 8");
                s.scale = sc->get<int>();
            }
            if (Get("tiles", false) && !Bool("tiles", &s.tiles)) return false;
            if (Get("views", false) && !Bool("views", &s.views)) return false;
            if (s.tiles && s.views) return Fail("\"tiles\" and \"views\" cannot both be true: the views are seen in the frame");
            return true;
        }
        if (what == "click") {
            s.kind = StepKind::Click;
            return Allow({"do", "path"}) && Text("path", &s.path, true);
        }
        if (what == "level") {
            s.kind = StepKind::Level;
            if (!Allow({"do", "id", "mode"}) || !Text("id", &s.levelId, true)) return false;
            if (Get("mode", false) && !Text("mode", &s.mode, true)) return false;
            return true;
        }
        if (what == "autoplay") {
            s.kind = StepKind::Autoplay;
            return Allow({"do", "value"}) && Bool("value", &s.flag);
        }
        if (what == "handler") {
            s.kind = StepKind::Handler;
            return Allow({"do", "target", "method"}) && Text("target", &s.target, true) && Text("method", &s.method, true);
        }
        if (what == "language") {
            s.kind = StepKind::Language;
            return Allow({"do", "code"}) && Text("code", &s.textValue, true);
        }
        if (what == "display") {
            s.kind = StepKind::Display;
            std::string why;
            return CheckDisplayStep(j, &why) || Fail(why);
        }
        return Fail("unknown action \"" + what + "\" (frames, seconds, focus, pause, quit, save, forcesave, flick, swipe, key, drag, screenshot, click, level, autoplay, handler, language, display)");
    }

    bool Query(const std::string& what) {
        if (what == "stored" || what == "cloud") {
            s.kind = what == "stored" ? StepKind::Stored : StepKind::Cloud;
            return Allow({"query", "key", "type"}) && Text("key", &s.key, true) && Type(false, &s.type);
        }
        if (what == "field") {
            s.kind = StepKind::Field;
            std::string path;
            if (!Allow({"query", "path"}) || !Text("path", &path, true)) return false;
            std::vector<std::string> parts;
            size_t start = 0;
            while (true) {
                size_t dot = path.find('.', start);
                parts.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
                if (dot == std::string::npos) break;
                start = dot + 1;
            }
            for (const auto& p : parts)
                if (p.empty()) return Fail("\"path\" \"" + path + "\" has an empty part");
            if (parts.size() < 2) return Fail("\"path\" must be \"Type.field\", e.g. \"CloudManager.loadedKeys\"");
            const TypeInfo* type = TypeRegistry::Get().Find(parts[0]);
            if (!type) return Fail("\"path\": no component type \"" + parts[0] + "\"");
            if (!type->FindField(parts[1])) return Fail("\"path\": " + parts[0] + " has no field \"" + parts[1] + "\"");
            s.typeName = parts[0];
            s.fieldName = parts[1];
            s.subPath.assign(parts.begin() + 2, parts.end());
            return true;
        }
        if (what == "log") {
            s.kind = StepKind::LogCount;
            return Allow({"query", "contains"}) && Text("contains", &s.contains, false);
        }
        if (what == "time") {
            s.kind = StepKind::Time;
            return Allow({"query"});
        }
        if (what == "gestures") {
            s.kind = StepKind::Gestures;
            return Allow({"query"});
        }
        if (what == "state" || what == "player" || what == "run" || what == "menu" || what == "popup") {
            s.kind = what == "state"    ? StepKind::State
                     : what == "player" ? StepKind::Player
                     : what == "run"    ? StepKind::Run
                     : what == "menu"   ? StepKind::Menu
                                        : StepKind::Popup;
            return Allow({"query"});
        }
        if (what == "label") {
            s.kind = StepKind::Label;
            return Allow({"query", "path"}) && Text("path", &s.target, true);
        }
        if (what == "achievement") {
            s.kind = StepKind::Achievement;
            return Allow({"query", "id"}) && Text("id", &s.target, true);
        }
        if (what == "display") {
            s.kind = StepKind::DisplayInfo;
            return Allow({"query"});
        }
        return Fail("unknown query \"" + what + "\" (stored, cloud, field, log, time, gestures, state, player, run, menu, popup, label, achievement, display)");
    }

private:
    const OJson& j;
    Step& s;
};

} // namespace

bool ParseScript(std::string_view text, std::vector<Step>* steps, std::string* error) {
    OJson root;
    try {
        root = OJson::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        *error = std::string("the script is not JSON: ") + e.what();
        return false;
    }
    if (!root.is_array()) {
        *error = "the script must be a JSON array of steps";
        return false;
    }
    steps->clear();
    steps->reserve(root.size());
    for (size_t i = 0; i < root.size(); ++i) {
        const OJson& j = root[i];
        Step s;
        s.index = i;
        s.given = j;
        StepReader r(j, s);
        bool ok = false;
        if (!j.is_object()) {
            r.Fail("a step must be an object with \"do\" or \"query\"");
        } else if (j.contains("do") && j.contains("query")) {
            r.Fail("a step has either \"do\" or \"query\", not both");
        } else if (auto it = j.find("do"); it != j.end()) {
            ok = it->is_string() ? r.Action(it->get<std::string>()) : r.Fail("\"do\" must be a text");
        } else if (auto q = j.find("query"); q != j.end()) {
            ok = q->is_string() ? r.Query(q->get<std::string>()) : r.Fail("\"query\" must be a text");
        } else {
            r.Fail("a step needs \"do\" or \"query\"");
        }
        if (!ok) {
            *error = "step " + std::to_string(i) + ": " + r.error;
            return false;
        }
        steps->push_back(std::move(s));
    }
    return true;
}

// Answers ------------------------------------------------------------------------

namespace {

// A float as the shortest decimal that reads back as the same float, not as
// the longer double it widens to (0.1f, not 0.10000000149011612).
OJson FloatJson(float f) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0.0;
    std::from_chars(buf, r.ptr, d);
    return OJson(d);
}

// A double the cloud store holds: integral values read as integers, which is
// how an int saved through CloudManager looks.
OJson DoubleJson(double d) {
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return OJson(static_cast<int64_t>(d));
    return OJson(d);
}

std::optional<int64_t> ParseLong(std::string_view text) {
    int64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

OJson DateJson(int64_t ticks) {
    if (ticks == 0) return nullptr;   // a tick count of 0 is how the stores say "no date"
    if (ticks < 0 || ticks > DateTime::kMaxTicks) return OJson(ticks);
    return OJson(DateTime{ticks}.ToIso());
}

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
        case Settings::StoredType::None: break;
        }
        *error = "the stored value is damaged";
        return nullptr;
    }
    switch (*s.type) {
    case ValueType::Int: return OJson(settings->GetInt(s.key));
    case ValueType::Float: return FloatJson(settings->GetFloat(s.key));
    case ValueType::Bool: return OJson(settings->GetInt(s.key) != 0);
    case ValueType::Text: return OJson(settings->GetString(s.key));
    case ValueType::Long:
    case ValueType::DateTime: {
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
        case ICloudKeyValueStore::ValueType::None: break;
        }
        return nullptr;
    }
    switch (*s.type) {
    case ValueType::Int: {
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
    return OJson::parse(at->dump());
}

OJson TimeValue(const Time& t) {
    OJson v;
    v["frameCount"] = t.frameCount;
    v["time"] = t.time;
    v["unscaledTime"] = t.unscaledTime;
    v["realtimeSinceStartup"] = t.realtimeSinceStartup;
    v["timeScale"] = FloatJson(t.timeScale);
    v["targetFrameRate"] = t.targetFrameRate;
    return v;
}

// The merging save through CloudManager, one branch per stored type.
void Save(CloudManager& cm, const Step& s) {
    const bool sync = s.flag;
    switch (*s.type) {
    case ValueType::Int: cm.Save(static_cast<int>(s.intValue), s.key, sync); break;
    case ValueType::Float: cm.Save(static_cast<float>(s.floatValue), s.key, sync); break;
    case ValueType::Long: cm.Save(s.intValue, s.key, sync); break;
    case ValueType::DateTime: cm.Save(s.dateValue, s.key, sync); break;
    case ValueType::Bool: cm.Save(s.boolValue, s.key, sync); break;
    case ValueType::Text: cm.Save(s.textValue, s.key, sync); break;
    }
}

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
const char* SourceName(GestureSource s) {
    switch (s) {
    case GestureSource::Pointer: return "pointer";
    case GestureSource::Key: return "key";
    case GestureSource::Gamepad: return "gamepad";
    case GestureSource::Script: return "script";
    }
    return "?";
}
} // namespace

bool RunScript(const std::vector<Step>& steps, const GameHooks& game, std::FILE* out, std::string* error) {
    World& world = *game.world;
    // Every gesture the game recognises, in order, for the gestures query.
    OJson gestures = OJson::array();
    Input& input = Input::Get();
    EventHandle gestureHook = input.gestured.Add([&gestures](const Gesture& g) {
        OJson e;
        e["kind"] = GestureKindName(g.kind);
        e["dir"] = SwipeDirectionName(g.direction);
        e["source"] = SourceName(g.source);
        gestures.push_back(std::move(e));
    });
    struct Unhook {
        Input& in;
        EventHandle h;
        ~Unhook() { in.gestured.Remove(h); }
    } unhook{input, gestureHook};
    InputScript& script = InputScript::Get();
    auto run = [&](int64_t frames) {
        for (int64_t i = 0; i < frames && !world.QuitRequested(); ++i) game.stepFrame();
    };
    for (const Step& s : steps) {
        if (world.QuitRequested()) {
            Log::Info(Str("script: the game quit before step ", s.index, "; the remaining steps do not run"));
            return true;
        }
        switch (s.kind) {
        case StepKind::Frames: run(s.frames); continue;
        case StepKind::Seconds: run(FramesFor(s.seconds, game.frameSeconds)); continue;
        case StepKind::Focus: world.SetFocus(s.flag); continue;
        case StepKind::Pause: world.SetPaused(s.flag); continue;
        case StepKind::Quit: world.RequestQuit(); continue;
        case StepKind::Flick: script.Flick(static_cast<SwipeDirection>(s.direction)); continue;
        case StepKind::Swipe: script.Swipe(static_cast<SwipeDirection>(s.direction)); continue;
        case StepKind::Key: script.Key(s.keyName); continue;
        case StepKind::Drag:
            script.Drag({static_cast<float>(s.from[0]), static_cast<float>(s.from[1])},
                        {static_cast<float>(s.to[0]), static_cast<float>(s.to[1])}, static_cast<float>(s.seconds));
            continue;
        case StepKind::Screenshot: {
            Renderer* renderer = world.FindModule<Renderer>();
            if (!renderer || !renderer->Context()) {
                *error = Str("step ", s.index, ": the game draws nothing (--no-render, or no off-screen context), so there is no screenshot");
                return false;
            }
            std::string why;
            if (s.tiles ? !WriteViewTiles(s.file, &why) : !renderer->CaptureScreenshot(s.file, s.scale)) {
                *error = Str("step ", s.index, ": the screenshot could not be written to ", s.file, why.empty() ? "" : ": ", why);
                return false;
            }
            if (s.views && !WriteEmulatedViews(s.file, &why)) {
                *error = Str("step ", s.index, ": the views of ", s.file, " could not be written: ", why);
                return false;
            }
            continue;
        }
        case StepKind::Click: {
            // The click arrives through the event system on the next frame, like a tap.
            std::string reason;
            if (!EventSystem::Click(s.path, &reason))
                Log::Warning(Str("script step ", s.index, ": cannot click '", s.path, "': ", reason));
            continue;
        }
        case StepKind::Level: {
            std::string why;
            if (!LoadLevel(s.levelId, s.mode, game.stepFrame, &why)) {
                *error = Str("step ", s.index, ": ", why);
                return false;
            }
            continue;
        }
        case StepKind::Autoplay: SetAutoplay(world, s.flag); continue;
        case StepKind::Display: {
            std::string why;
            if (!RunDisplayStep(s.given, &why)) {
                *error = Str("step ", s.index, ": ", why);
                return false;
            }
            continue;
        }
        case StepKind::Handler:
        case StepKind::Language: {
            std::string why;
            const bool ok = s.kind == StepKind::Handler ? CallHandler(world, s.target, s.method, &why)
                                                        : SetLanguage(s.textValue, &why);
            if (!ok) {
                *error = Str("step ", s.index, ": ", why);
                return false;
            }
            continue;
        }
        case StepKind::Save:
        case StepKind::ForceSave:
            if (!CloudManager::Instance) {
                *error = Str("step ", s.index, ": the game has no CloudManager to save through");
                return false;
            }
            if (s.kind == StepKind::Save) Save(*CloudManager::Instance, s);
            else ForceSave(*CloudManager::Instance, s);
            continue;
        default: break;
        }

        std::string problem;
        OJson value;
        switch (s.kind) {
        case StepKind::Stored: value = StoredValue(s, &problem); break;
        case StepKind::Cloud: value = CloudValue(s, &problem); break;
        case StepKind::Field: value = FieldValue(s, world, &problem); break;
        case StepKind::LogCount: value = game.log ? game.log->Count(s.contains) : 0; break;
        case StepKind::Time: value = TimeValue(world.time); break;
        case StepKind::Gestures: value = gestures; break;
        case StepKind::State: value = RunStateValue(&problem); break;
        case StepKind::Player: value = PlayerValue(&problem); break;
        case StepKind::Run: value = RunValue(&problem); break;
        case StepKind::Menu: value = ActiveMenuValue(&problem); break;
        case StepKind::Popup: value = ActivePopupValue(&problem); break;
        case StepKind::Label: value = LabelValue(world, s.target, &problem); break;
        case StepKind::Achievement: value = AchievementValue(s.target, &problem); break;
        case StepKind::DisplayInfo: value = DisplayValue(&problem); break;
        default: break;
        }
        OJson line;
        line["step"] = s.index;
        line["query"] = s.given;
        line["value"] = std::move(value);
        if (!problem.empty()) line["error"] = problem;
        std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        text.push_back('\n');
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);   // tools read the lines as they come
    }
    return true;
}

} // namespace kvx::harness
