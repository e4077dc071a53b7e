/*
 * Turns the JSON text of a script into a list of checked steps. ParseScript makes a Step and a
 * StepReader for each array element and hands the "do" or "query" name to Dispatch, which finds
 * the row in a table, records the step's kind and calls the row's reader. Readers chain small
 * helpers with &&, so checking stops at the first failure, whose message stays in the reader's
 * error. ParseScript puts the step's index in front of it and gives up on the whole script.
 */
#include "app/harness.h"

#include <cmath>
#include <limits>

#include "app/harness_display.h"
#include "engine/core/type_registry.h"
#include "engine/input/input_bindings.h"

// Reading and checking a script, before the game starts. Each action and query
// has a reader that checks its members and fills the step; the tables below
// name them in the order the messages list them.

namespace kvx::harness {

using OJson = nlohmann::ordered_json;

// These names are also the spellings a script may use, since ParseValueType compares against them.
// Changing one changes the script format.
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

namespace {

// Tries each type's own name, so there is no second table to keep in step, but a new ValueType
// must be added to this list. The comparison is case-sensitive: "Int" gives nullopt.
std::optional<ValueType> ParseValueType(std::string_view name) {
    for (ValueType t : {ValueType::Int, ValueType::Float, ValueType::Long, ValueType::DateTime, ValueType::Bool, ValueType::Text})
        if (name == ValueTypeName(t)) return t;
    return std::nullopt;
}

// One step's checks; the first failure wins and names the member.
class StepReader {
public:
    // Keeps references to both, so the JSON and the step must outlive the reader. ParseScript
    // ensures this by declaring the step first in the same loop body.
    StepReader(const OJson& j, Step& s) : j(j), s(s) {}

    std::string error;

    // Refuses members outside the list, so a misspelled optional member such as "scal" is reported
    // instead of being silently ignored. It does not test that the listed ones are present; the
    // reading helpers do that.
    bool Allow(std::initializer_list<const char*> members) {
        for (const auto& [name, value] : j.items()) {
            bool known = false;
            for (const char* m : members) known |= name == m;
            if (!known) return Fail("unknown member \"" + name + "\"");
        }
        return true;
    }
    // Null means absent in both modes, but an error is recorded only if the member is required.
    // Readers use required = false to ask whether an optional member is there before reading it.
    // The pointer refers into the step's JSON.
    const OJson* Get(const char* name, bool required) {
        auto it = j.find(name);
        if (it == j.end()) {
            if (required) Fail(std::string("missing \"") + name + "\"");
            return nullptr;
        }
        return &*it;
    }
    // Treats the member as required; a reader with an optional flag has to ask Get first.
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
    // An absent optional type counts as success and leaves *out as it was. When required is true,
    // success guarantees that *out holds a value.
    bool Type(bool required, std::optional<ValueType>* out) {
        const OJson* v = Get("type", required);
        if (!v) return !required;
        // A type that is not a text turns into nullopt here and shares the message for unknown
        // names.
        auto t = v->is_string() ? ParseValueType(v->get<std::string>()) : std::nullopt;
        if (!t) return Fail("\"type\" must be one of int, float, long, datetime, bool, text");
        *out = t;
        return true;
    }
    // Keeps the first message, so a later failure in the same step cannot hide the cause. It
    // returns false so that a check can report and leave in one statement.
    bool Fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    // The type picks both the test and the member of the step that receives the value, so it must
    // be known before this is called.
    bool Value(ValueType type) {
        const OJson* v = Get("value", true);
        if (!v) return false;
        switch (type) {
        case ValueType::Int:
        case ValueType::Long: {
            const bool isInt = type == ValueType::Int;
            // Tests how the number was written, not its size: 5 passes, while 5.0 is held as
            // floating point and is refused.
            if (!v->is_number_integer()) return Fail(std::string("\"value\" must be a whole number for type ") + ValueTypeName(type));
            // Must come before the signed read below. The parser holds non-negative numbers as
            // unsigned, and one above 9223372036854775807 would turn negative in an int64_t.
            if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return Fail("\"value\" is out of range for type " + std::string(ValueTypeName(type)));
            int64_t i = v->get<int64_t>();
            // Int shares the 64-bit path and is narrowed by this test: 2147483647 passes,
            // 2147483648 is refused for int but accepted for long.
            if (isInt && (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()))
                return Fail("\"value\" is out of range for type int (32 bits)");
            s.intValue = i;
            return true;
        }
        case ValueType::Float: {
            if (!v->is_number()) return Fail("\"value\" must be a number for type float");
            double d = v->get<double>();
            // 1e39 is finite as a double but exceeds the largest float, about 3.4e38, so
            // finiteness alone would not be enough.
            if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
                return Fail("\"value\" is out of range for type float");
            s.floatValue = d;
            return true;
        }
        case ValueType::DateTime: {
            // Stays empty if no branch accepts the value, so a bad text, a wrong JSON type and a
            // tick count out of range all meet in one message.
            std::optional<DateTime> dt;
            if (v->is_string()) {
                dt = DateTime::Parse(v->get<std::string>());
            } else if (v->is_number_integer() && !(v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(DateTime::kMaxTicks))) {
                // Unsigned counts above kMaxTicks were ruled out by the condition, so this read
                // cannot wrap. Negative counts do get here and are stopped by the range test that
                // follows.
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

    bool Action(const std::string& what) { return Dispatch(kActions, "action", what); }
    bool Query(const std::string& what) { return Dispatch(kQueries, "query", what); }

private:
    // A step of a kind, read by one member function.
    struct Reader {
        // The name as written in the script. Several rows may share one reader when their members
        // are the same.
        const char* name;
        StepKind kind;
        bool (StepReader::*read)();
    };

    // Taking the table by reference lets the compiler deduce its length, so one lookup serves both
    // the action and the query table.
    template <size_t N>
    bool Dispatch(const Reader (&table)[N], const char* what, const std::string& name) {
        for (const Reader& r : table)
            if (name == r.name) {
                // Set before the reader runs, because ReadDirection looks at the kind to tell a
                // flick from a swipe.
                s.kind = r.kind;
                return (this->*r.read)();
            }
        // No row matched, so the message lists the table's names, separated by commas.
        std::string known;
        for (const Reader& r : table) known += (known.empty() ? "" : ", ") + std::string(r.name);
        return Fail(std::string("unknown ") + what + " \"" + name + "\" (" + known + ")");
    }

    bool Seconds(const char* name) {
        const OJson* v = Get(name, true);
        if (!v) return false;
        // The number test comes first because get<double>() throws on other types. Zero is
        // allowed, negative values are not.
        if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < 0.0)
            return Fail(std::string("\"") + name + "\" must be a number of seconds, 0 or more");
        s.seconds = v->get<double>();
        return true;
    }

    // out must have room for two doubles. Any two numbers pass, so negative or fractional
    // positions are not refused here.
    bool Point(const char* name, double* out) {
        const OJson* v = Get(name, true);
        if (!v) return false;
        if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number())
            return Fail(std::string("\"") + name + "\" must be [x, y] in pixels");
        out[0] = (*v)[0].get<double>();
        out[1] = (*v)[1].get<double>();
        return true;
    }

    // Actions ---------------------------------------------------------------------

    bool ReadFrames() {
        if (!Allow({"do", "n"})) return false;
        const OJson* n = Get("n", true);
        if (!n) return false;
        // Two range tests, because the parser keeps negative numbers as signed and the rest as
        // unsigned: -1 fails the first, and a count too large for int64_t fails the second instead
        // of wrapping.
        if (!n->is_number_integer() || (n->is_number_integer() && !n->is_number_unsigned() && n->get<int64_t>() < 0) ||
            (n->is_number_unsigned() && n->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())))
            return Fail("\"n\" must be a whole number of frames, 0 or more");
        s.frames = n->get<int64_t>();
        return true;
    }
    bool ReadSeconds() { return Allow({"do", "s"}) && Seconds("s"); }
    // The three actions share s.flag, so the step's kind is what tells them apart.
    bool ReadSwitch() { return Allow({"do", "value"}) && Bool("value", &s.flag); }   // focus, pause, autoplay
    bool ReadBareAction() { return Allow({"do"}); }
    bool ReadSave() {   // save, forcesave
        // The order matters: Value dereferences s.type, which is sure to be set only after
        // Type(true, ...) has succeeded, and && stops the chain if it has not.
        return Allow({"do", "key", "type", "value", "sync"}) && Text("key", &s.key, true) && Type(true, &s.type) &&
               Value(*s.type) && Bool("sync", &s.flag);
    }
    bool ReadDirection() {   // flick: four directions; swipe: left and right
        const bool flick = s.kind == StepKind::Flick;
        std::string dir;
        if (!Allow({"do", "dir"}) || !Text("dir", &dir, true)) return false;
        // The position in this list is the number stored in the step, so the order must not change
        // without the code that reads s.direction.
        static const char* kDirs[] = {"up", "down", "left", "right"};
        // A swipe uses the same numbering but accepts only i >= 2: "left" gives direction 2 for
        // both gestures, while "up" gives 0 for a flick and fails for a swipe.
        for (int i = 0; i < 4; ++i)
            if (dir == kDirs[i] && (flick || i >= 2)) {
                s.direction = i;
                return true;
            }
        return Fail(flick ? "\"dir\" must be up, down, left or right" : "\"dir\" must be left or right");
    }
    bool ReadKey() {
        if (!Allow({"do", "key"}) || !Text("key", &s.keyName, true)) return false;
        // Parsed only to refuse unknown names before the game starts; the step keeps the text, not
        // the parsed result.
        if (!ParseKeyChord(s.keyName)) return Fail("\"key\": unknown key \"" + s.keyName + "\"");
        return true;
    }
    bool ReadPad() {
        if (!Allow({"do", "button"}) || !Text("button", &s.keyName, true)) return false;
        // Gamepad names go into the same keyName member as keys but are checked by their own
        // parser.
        if (!ParsePadInput(s.keyName)) return Fail("\"button\": unknown gamepad input \"" + s.keyName + "\"");
        return true;
    }
    bool ReadDrag() {
        return Allow({"do", "from", "to", "seconds"}) && Point("from", s.from) && Point("to", s.to) && Seconds("seconds");
    }
    bool ReadScreenshot() {
        if (!Allow({"do", "file", "scale", "tiles", "views"}) || !Text("file", &s.file, true)) return false;
        // Without "scale" the step keeps the value it was created with.
        if (const OJson* sc = Get("scale", false)) {
            if (!sc->is_number_integer() || sc->get<int64_t>() < 1 || sc->get<int64_t>() > 8)
                return Fail("\"scale\" must be a whole number from 1 to 8");
            s.scale = sc->get<int>();
        }
        // Bool treats its member as required, so Get asks first; otherwise leaving "tiles" or
        // "views" out would be an error.
        if (Get("tiles", false) && !Bool("tiles", &s.tiles)) return false;
        if (Get("views", false) && !Bool("views", &s.views)) return false;
        if (s.tiles && s.views) return Fail("\"tiles\" and \"views\" cannot both be true: the views are seen in the frame");
        return true;
    }
    bool ReadClick() { return Allow({"do", "path"}) && Text("path", &s.path, true); }
    bool ReadLevel() {
        if (!Allow({"do", "id", "mode"}) || !Text("id", &s.levelId, true)) return false;
        // "mode" may be left out, but an empty text is refused. Whether the level and the mode
        // exist is not tested here; LoadLevel does that.
        if (Get("mode", false) && !Text("mode", &s.mode, true)) return false;
        return true;
    }
    bool ReadHandler() {
        return Allow({"do", "target", "method"}) && Text("target", &s.target, true) && Text("method", &s.method, true);
    }
    bool ReadLanguage() { return Allow({"do", "code"}) && Text("code", &s.textValue, true); }
    bool ReadDisplay() {
        std::string why;
        // Copies nothing into typed members of the step; RunDisplayStep takes the step's JSON
        // itself. The message from the check goes through Fail, so it is reported like the others.
        return CheckDisplayStep(j, &why) || Fail(why);
    }

    // Queries ---------------------------------------------------------------------

    bool ReadStoreQuery() {   // stored, cloud
        // The type may be left out, in which case s.type stays unset.
        return Allow({"query", "key", "type"}) && Text("key", &s.key, true) && Type(false, &s.type);
    }
    bool ReadFieldQuery() {
        std::string path;
        if (!Allow({"query", "path"}) || !Text("path", &path, true)) return false;
        std::vector<std::string> parts;
        size_t start = 0;
        // Cuts the path at its dots: "CloudManager.loadedKeys.0" gives "CloudManager",
        // "loadedKeys" and "0". Two dots in a row or a dot at either end give an empty part, which
        // is refused below.
        while (true) {
            size_t dot = path.find('.', start);
            parts.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        for (const auto& p : parts)
            if (p.empty()) return Fail("\"path\" \"" + path + "\" has an empty part");
        if (parts.size() < 2) return Fail("\"path\" must be \"Type.field\", e.g. \"CloudManager.loadedKeys\"");
        // The type and field are looked up while the script is being read, so component types must
        // be registered before ParseScript runs.
        const TypeInfo* type = TypeRegistry::Get().Find(parts[0]);
        if (!type) return Fail("\"path\": no component type \"" + parts[0] + "\"");
        if (!type->FindField(parts[1])) return Fail("\"path\": " + parts[0] + " has no field \"" + parts[1] + "\"");
        s.typeName = parts[0];
        s.fieldName = parts[1];
        // The size test above makes begin() + 2 valid; a plain "Type.field" leaves subPath empty.
        // These further parts are not checked against the field here.
        s.subPath.assign(parts.begin() + 2, parts.end());
        return true;
    }
    // The one text member that may be empty, hence false for nonEmpty.
    bool ReadLogQuery() { return Allow({"query", "contains"}) && Text("contains", &s.contains, false); }
    bool ReadBareQuery() { return Allow({"query"}); }
    // The label's scene path is stored in s.target, not s.path; the achievement query puts its id
    // there too.
    bool ReadLabelQuery() { return Allow({"query", "path"}) && Text("path", &s.target, true); }
    bool ReadAchievementQuery() { return Allow({"query", "id"}) && Text("id", &s.target, true); }

    // A new action needs a row here and a reader whose Allow list includes "do", since Allow goes
    // through all of the step's members.
    static constexpr Reader kActions[] = {
        {"frames", StepKind::Frames, &StepReader::ReadFrames},
        {"seconds", StepKind::Seconds, &StepReader::ReadSeconds},
        {"focus", StepKind::Focus, &StepReader::ReadSwitch},
        {"pause", StepKind::Pause, &StepReader::ReadSwitch},
        {"quit", StepKind::Quit, &StepReader::ReadBareAction},
        {"save", StepKind::Save, &StepReader::ReadSave},
        {"forcesave", StepKind::ForceSave, &StepReader::ReadSave},
        {"flick", StepKind::Flick, &StepReader::ReadDirection},
        {"swipe", StepKind::Swipe, &StepReader::ReadDirection},
        {"key", StepKind::Key, &StepReader::ReadKey},
        {"pad", StepKind::Pad, &StepReader::ReadPad},
        {"drag", StepKind::Drag, &StepReader::ReadDrag},
        {"screenshot", StepKind::Screenshot, &StepReader::ReadScreenshot},
        {"click", StepKind::Click, &StepReader::ReadClick},
        {"level", StepKind::Level, &StepReader::ReadLevel},
        {"autoplay", StepKind::Autoplay, &StepReader::ReadSwitch},
        {"handler", StepKind::Handler, &StepReader::ReadHandler},
        {"language", StepKind::Language, &StepReader::ReadLanguage},
        {"display", StepKind::Display, &StepReader::ReadDisplay},
    };
    // Kept apart from the actions so that one name can serve both: "display" is StepKind::Display
    // after "do" and StepKind::DisplayInfo after "query".
    static constexpr Reader kQueries[] = {
        {"stored", StepKind::Stored, &StepReader::ReadStoreQuery},
        {"cloud", StepKind::Cloud, &StepReader::ReadStoreQuery},
        {"field", StepKind::Field, &StepReader::ReadFieldQuery},
        {"log", StepKind::LogCount, &StepReader::ReadLogQuery},
        {"time", StepKind::Time, &StepReader::ReadBareQuery},
        {"gestures", StepKind::Gestures, &StepReader::ReadBareQuery},
        {"state", StepKind::State, &StepReader::ReadBareQuery},
        {"player", StepKind::Player, &StepReader::ReadBareQuery},
        {"run", StepKind::Run, &StepReader::ReadBareQuery},
        {"menu", StepKind::Menu, &StepReader::ReadBareQuery},
        {"popup", StepKind::Popup, &StepReader::ReadBareQuery},
        {"label", StepKind::Label, &StepReader::ReadLabelQuery},
        {"achievement", StepKind::Achievement, &StepReader::ReadAchievementQuery},
        {"display", StepKind::DisplayInfo, &StepReader::ReadBareQuery},
    };

    const OJson& j;
    Step& s;
};

} // namespace

// Stops at the first bad step. On false, *steps may already hold the steps before it, so callers
// should use the list only after true.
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
    // Cleared only once the text has proved to be a JSON array; before that point a failure leaves
    // the caller's list as it was.
    steps->clear();
    steps->reserve(root.size());
    for (size_t i = 0; i < root.size(); ++i) {
        const OJson& j = root[i];
        Step s;
        s.index = i;
        s.given = j;
        StepReader r(j, s);
        bool ok = false;
        // The object test and the test for both names come first, so the branches after them can
        // rely on having exactly one of "do" and "query", or neither.
        if (!j.is_object()) {
            r.Fail("a step must be an object with \"do\" or \"query\"");
        } else if (j.contains("do") && j.contains("query")) {
            r.Fail("a step has either \"do\" or \"query\", not both");
        } else if (auto it = j.find("do"); it != j.end()) {
            // The name must be a text before it is read, as get<std::string>() throws on other
            // types.
            ok = it->is_string() ? r.Action(it->get<std::string>()) : r.Fail("\"do\" must be a text");
        } else if (auto q = j.find("query"); q != j.end()) {
            ok = q->is_string() ? r.Query(q->get<std::string>()) : r.Fail("\"query\" must be a text");
        } else {
            r.Fail("a step needs \"do\" or \"query\"");
        }
        // The index counts from 0, so a fault in the first step reads "step 0: ...".
        if (!ok) {
            *error = "step " + std::to_string(i) + ": " + r.error;
            return false;
        }
        // Moving the step out is fine here because the reader that refers to it is not used again
        // in this pass.
        steps->push_back(std::move(s));
    }
    return true;
}

} // namespace kvx::harness
