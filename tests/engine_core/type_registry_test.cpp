// The type registry: every field kind read from scene data, the errors a bad
// value gives, and methods called by name.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/transform.h"
#include "test_types.h"

namespace kvx::test {
namespace {

// The constructor runs before each test body, so the test types are registered by the time any
// scene text names them. The registry is reached through one shared Get(), so registrations
// outlive a test and the constructor has to be repeatable;
// registering_a_type_twice_keeps_the_first_registration covers that.
class TypeRegistryTest : public WorldTest {
protected:
    TypeRegistryTest() { RegisterTestTypes(); }

    // Loads scene text into a scene that is not live; true when it parsed.
    bool Load(const std::string& text, const std::string& file = "test.json") {
        // The message is copied to lastError on failure only, so a later load that succeeds leaves
        // the earlier text in place. Read lastError only after Load has returned false.
        std::string error;
        bool ok = SceneFile::LoadInto(staging, text, file, &error);
        if (!ok) lastError = error;
        return ok;
    }
    // Looks in the staging scene, not in the fixture's live one. A path walks down from a root
    // object by name, as in "Holder/Child".
    SceneObject* Find(const std::string& path) const { return staging.Find(path); }

    Scene staging{"Staging"};
    std::string lastError;
};

// Written so that order matters. Holder refers to its own child and to Special, both of which come
// later in the text, so references can be bound only once the objects exist. The curve's keys
// stand in reverse time order to show that loading sorts them. One Mood is given by name and the
// other by number.
const char* kEveryField = R"({"objects": [
  {"name": "Holder",
   "components": [{"type": "Everything",
     "flag": true, "count": 42, "ratio": 0.25, "precise": 1.5e-9, "text": "hi",
     "mood": "Angry", "otherMood": 1,
     "v2": [1, 2], "v3": [1, 2, 3], "v4": [1, 2, 3, 4],
     "turn": [0, 90, 0], "rawTurn": {"quat": [0, 0, 0.7071068, 0.7071068]},
     "tintArray": [0.5, 0.25, 1], "tintHex": "#FF800040", "tintName": "orange",
     "curve": {"keys": [[1, 10, 0, 0], [0, 0]], "post": "loop"},
     "weights": [0.5, 1.5], "switches": [true, false, true], "names": ["a", "b"],
     "stats": {"hp": 3, "speed": 2.5, "marks": [1, 2]},
     "loadout": {"label": "heavy", "stats": {"hp": 9}},
     "waves": [{"hp": 1}, {"hp": 2, "speed": 4}],
     "other": "Holder/Child",
     "target": "Special",
     "others": ["Special", "Holder", null]}],
   "children": [{"name": "Child"}]},
  {"name": "Special", "components": [{"type": "SpecialTarget", "value": 7}]}
]})";

TEST_F(TypeRegistryTest, every_field_kind_reads_from_scene_data) {
    Log::Capture log;
    ASSERT_TRUE(Load(kEveryField)) << lastError;
    // The first captured line is added to the failure message; the empty check keeps that from
    // indexing an empty list when nothing was logged.
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << (log.Lines().empty() ? "" : log.Lines()[0]);
    Everything* e = Find("Holder")->GetComponent<Everything>();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->flag);
    EXPECT_EQ(e->count, 42);
    EXPECT_FLOAT_EQ(e->ratio, 0.25f);
    EXPECT_DOUBLE_EQ(e->precise, 1.5e-9);
    EXPECT_EQ(e->text, "hi");
    EXPECT_EQ(e->mood, Mood::Angry);
    // The data gives the number 1, which is read as the enum's value. The text form and the number
    // form fill the same kind of field.
    EXPECT_EQ(e->otherMood, Mood::Cheerful);
    EXPECT_EQ(e->v2, glm::vec2(1, 2));
    EXPECT_EQ(e->v3, glm::vec3(1, 2, 3));
    EXPECT_EQ(e->v4, glm::vec4(1, 2, 3, 4));
    // A turn of 90 degrees about Y takes +Z to (sin 90, 0, cos 90) = (1, 0, 0), so x near 1 shows
    // both that the angles are degrees and which way yaw turns.
    glm::vec3 fwd = e->turn * glm::vec3(0, 0, 1);
    EXPECT_NEAR(fwd.x, 1.0f, 1e-5f) << "Euler degrees: yaw 90 faces +X";
    // With w last, (0, 0, 0.7071, 0.7071) is a quarter turn about Z and takes +X to +Y. Read with
    // w first, the same four numbers would be a half turn that takes +X to -X, and y would be 0.
    glm::vec3 right = e->rawTurn * glm::vec3(1, 0, 0);
    EXPECT_NEAR(right.y, 1.0f, 1e-5f) << "a raw quaternion is x, y, z, w";
    // The array has three numbers, so alpha is filled in as 1.
    EXPECT_EQ(e->tintArray, Color(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(e->tintHex.r, 1.0f);
    // Hex pairs are divided by 255: 80 is 128, about 0.502, and the fourth pair, 40, is 64, about
    // 0.251, and goes to alpha.
    EXPECT_NEAR(e->tintHex.g, 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(e->tintHex.b, 0.0f);
    EXPECT_NEAR(e->tintHex.a, 64.0f / 255.0f, 1e-6f);
    EXPECT_EQ(e->tintName, Color(1.0f, 0.5f, 0.0f, 1.0f));
    ASSERT_EQ(e->curve.keys.size(), 2u);
    // The data lists the key at time 1 first; after sorting, the key at time 0 leads.
    EXPECT_FLOAT_EQ(e->curve.keys[0].time, 0.0f) << "keys are sorted by time";
    EXPECT_EQ(e->curve.postWrap, CurveWrap::Loop);
    // The data sets no "pre", so the default wrap mode stays.
    EXPECT_EQ(e->curve.preWrap, CurveWrap::Clamp);
    EXPECT_EQ(e->weights, (std::vector<float>{0.5f, 1.5f}));
    EXPECT_EQ(e->switches, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(e->names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(e->stats.hp, 3);
    EXPECT_FLOAT_EQ(e->stats.speed, 2.5f);
    EXPECT_EQ(e->stats.marks, (std::vector<int>{1, 2}));
    EXPECT_EQ(e->loadout.label, "heavy");
    // Records nest: Loadout holds a Stats, and its "stats" object here gives hp alone.
    EXPECT_EQ(e->loadout.stats.hp, 9);
    ASSERT_EQ(e->waves.size(), 2u);
    EXPECT_EQ(e->waves[1].hp, 2);
    EXPECT_FLOAT_EQ(e->waves[1].speed, 4.0f);
    EXPECT_EQ(e->other.Get(), Find("Holder/Child"));
    SpecialTarget* special = Find("Special")->GetComponent<SpecialTarget>();
    EXPECT_EQ(e->target.Get(), special) << "a reference to a base type takes a derived component";
    EXPECT_EQ(special->value, 7);
    ASSERT_EQ(e->others.size(), 3u);
    EXPECT_EQ(e->others[0].Get(), Find("Special"));
    EXPECT_EQ(e->others[1].Get(), Find("Holder"));
    // A null in a reference list keeps its slot as an empty reference. Dropping it would shift the
    // later entries, and the size check above would see 2.
    EXPECT_FALSE(e->others[2]);
}

TEST_F(TypeRegistryTest, the_registry_describes_each_field) {
    const TypeInfo* t = TypeRegistry::Get().Find("Everything");
    ASSERT_NE(t, nullptr);
    // The name and the C++ type lead to the same TypeInfo, so pointers can be compared to tell
    // types apart.
    EXPECT_EQ(TypeRegistry::Get().Find(std::type_index(typeid(Everything))), t);
    struct Expect {
        const char* field;
        FieldKind kind;
        // For a list this is the element's type name, for an enum, a record or an object reference
        // the type itself, and empty for the plain kinds. Null means the name is not compared.
        const char* typeName;
    };
    const Expect expected[] = {
        {"flag", FieldKind::Bool, ""},       {"precise", FieldKind::Double, ""},
        {"mood", FieldKind::Enum, "Mood"},   {"turn", FieldKind::Quat, ""},
        {"tintHex", FieldKind::Color, ""},   {"curve", FieldKind::Curve, ""},
        {"weights", FieldKind::List, "float"}, {"waves", FieldKind::List, "Stats"},
        {"loadout", FieldKind::Record, "Loadout"}, {"other", FieldKind::ObjectRef, "SceneObject"},
        {"target", FieldKind::ComponentRef, nullptr},
    };
    for (const Expect& x : expected) {
        const FieldInfo* f = t->FindField(x.field);
        // Asserted because the codec is read through this pointer on the next lines.
        ASSERT_NE(f, nullptr) << x.field;
        EXPECT_EQ(f->codec.kind, x.kind) << x.field;
        if (x.typeName) {
            EXPECT_EQ(f->codec.typeName, x.typeName) << x.field;
        }
    }
    EXPECT_EQ(t->FindField("missing"), nullptr);
    EXPECT_EQ(t->Callbacks(), 0u) << "Everything overrides no per-frame call";
}

// One faulty field: json is raw JSON text pasted in as the value, and says is a part of the
// message that must be logged.
struct BadValue {
    const char* field;
    const char* json;
    const char* says;
};

TEST_F(TypeRegistryTest, a_bad_value_gives_one_error_naming_its_place_and_the_rest_loads) {
    // Several numbers are chosen for their range. 5000000000 is above 2147483647, the largest
    // 32-bit int, and -1e20 does not fit 64 bits either. 4294967297 is 2^32 + 1, so cutting it to
    // 32 bits would leave 1, a valid Mood; the range has to be checked before the value is
    // narrowed.
    const BadValue cases[] = {
        {"flag", "\"yes\"", "expected true or false"},
        {"count", "\"many\"", "expected a whole number"},
        {"count", "1.5", "expected a whole number"},
        {"count", "5000000000", "expected a whole number"},
        {"count", "-1e20", "expected a whole number"},
        {"mood", "4294967297", "expected one of Mood"},
        {"ratio", "[1]", "expected a number"},
        {"text", "3", "expected a text"},
        {"mood", "\"Sleepy\"", "expected one of Mood (Calm, Cheerful, Angry)"},
        {"v3", "[1, 2]", "expected a list of 3 numbers"},
        {"v2", "[1, \"x\"]", "expected a list of 2 numbers"},
        {"turn", "{\"quat\": [1, 2]}", "expected a list of 4 numbers"},
        {"tintHex", "\"#12345\"", "unknown colour"},
        {"tintName", "\"chartreuse\"", "unknown colour"},
        {"tintArray", "[1, 2]", "expected a colour"},
        {"curve", "{\"keys\": [[0]]}", "a curve key is"},
        {"curve", "{\"keys\": [[0, 1]], \"post\": \"bounce\"}", "expected clamp, loop or pingpong"},
        {"curve", "[0, 1]", "expected a curve"},
        {"weights", "0.5", "expected a list"},
        {"stats", "{\"hp\": 1, \"armour\": 2}", "unknown field 'armour' of Stats"},
        {"stats", "{\"hp\": \"lots\"}", "expected a whole number"},
        {"waves", "[{\"hp\": 1}, 7]", "expected a Stats record"},
        {"other", "\"Holder/Nowhere\"", "not found"},
        {"other", "5", "a reference is a path text"},
        {"other", "{\"$id\": [\"x\", 1]}", "a reference is a path text"},
        {"others", "[{\"$clone\": 3}]", "not found"},
        {"target", "\"Holder\"", "no component of the field's type"},
    };
    for (const BadValue& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " = " << c.json);
        // Builds a one-object scene around the bad value. For count and 1.5 the component reads
        // {"type": "Everything", "count": 1.5, "names": ["kept"]}; the good "names" field shows
        // whether reading went on after the error.
        std::string text = std::string(R"({"objects": [{"name": "Holder", "components": [{"type": "Everything", ")") +
                           c.field + "\": " + c.json + R"(, "names": ["kept"]}]}]})";
        // The scene and the log capture are made anew for each case, so one case's error cannot be
        // counted in the next.
        Scene s("S");
        Log::Capture log;
        std::string error;
        // A bad field value does not fail the load: it is logged and LoadInto still returns true.
        // The error text is for loads that do fail.
        ASSERT_TRUE(SceneFile::LoadInto(s, text, "bad.json", &error)) << error;
        // Asserted because the first line is indexed next. A failed assert leaves the whole test,
        // so the remaining cases do not run.
        ASSERT_EQ(log.Count(LogLevel::Error), 1u);
        const std::string& line = log.Lines()[0];
        EXPECT_NE(line.find("bad.json"), std::string::npos) << line;
        EXPECT_NE(line.find("object 'Holder'"), std::string::npos) << line;
        EXPECT_NE(line.find("component 'Everything'"), std::string::npos) << line;
        EXPECT_NE(line.find(std::string("field '") + c.field + "'"), std::string::npos) << line;
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        Everything* e = s.Find("Holder")->GetComponent<Everything>();
        ASSERT_NE(e, nullptr) << "the component is kept";
        EXPECT_EQ(e->names, (std::vector<std::string>{"kept"})) << "the other fields are read";
    }
}

TEST_F(TypeRegistryTest, methods_are_called_by_name_with_and_without_an_argument) {
    Everything* e = scene->CreateObject("E")->AddComponent<Everything>();
    TypeRegistry& r = TypeRegistry::Get();
    EXPECT_TRUE(r.InvokeMethod(e, "Ping"));
    EXPECT_TRUE(r.InvokeMethod(e, "Ping"));
    EXPECT_EQ(e->pings, 2);
    // The argument's type has to suit the parameter; here an int goes to an int without
    // conversion.
    EXPECT_TRUE(r.InvokeMethod(e, "SetCount", 17));
    EXPECT_EQ(e->count, 17);
    EXPECT_TRUE(r.InvokeMethod(e, "SetText", std::string("go")));
    EXPECT_EQ(e->lastText, "go");
    EXPECT_TRUE(r.InvokeMethod(e, "SetScale", 2.5f));
    EXPECT_FLOAT_EQ(e->lastScale, 2.5f);
    EXPECT_TRUE(r.InvokeMethod(e, "SetFlag", true));
    EXPECT_TRUE(e->flag);
    EXPECT_TRUE(r.InvokeMethod(e, "SetCount"));   // no argument: the parameter's default
    EXPECT_EQ(e->count, 0);
    // Numbers convert to the parameter's type, as a button bound in data gives them.
    EXPECT_TRUE(r.InvokeMethod(e, "SetScale", 3));
    EXPECT_FLOAT_EQ(e->lastScale, 3.0f);
    EXPECT_TRUE(r.InvokeMethod(e, "SetCount", 4.0f));
    EXPECT_EQ(e->count, 4);
    // The result says that the method was found and called, not that the argument fitted. A number
    // given to a text parameter is replaced by an empty text, which also overwrites the "go" set
    // earlier.
    EXPECT_TRUE(r.InvokeMethod(e, "SetText", 5));
    EXPECT_EQ(e->lastText, "") << "a number is not a text";

    Log::Capture log;
    EXPECT_FALSE(r.InvokeMethod(e, "Explode"));
    // The warning names the method, the type and the object, enough to find a wrongly bound button
    // in the data.
    EXPECT_EQ(log.Count(LogLevel::Warning, "no method 'Explode' on Everything of 'E'"), 1u);
    EXPECT_FALSE(r.InvokeMethod(nullptr, "Ping"));
    ASSERT_NE(e->Type(), nullptr);
    // Ping, SetCount, SetText, SetScale and SetFlag. Registering another method on Everything
    // means changing this count.
    EXPECT_EQ(e->Type()->Methods().size(), 5u);
}

TEST_F(TypeRegistryTest, registering_a_type_twice_keeps_the_first_registration) {
    // The fixture's constructor has already registered Everything, so this is a repeat. It returns
    // the existing entry by reference, and the address check would catch a second one.
    TypeInfo& again = TypeRegistry::Get().Register<Everything>("Everything");
    EXPECT_EQ(&again, TypeRegistry::Get().Find("Everything"));
    // The same 25 fields that kEveryField fills. A repeat that cleared the entry would give 0, and
    // one that added the fields again would give more. Keep the count in step with the registered
    // fields.
    EXPECT_EQ(again.Fields().size(), 25u);
    EXPECT_EQ(TypeRegistry::Get().FindRecord("Stats"), TypeRegistry::Get().FindRecord(std::type_index(typeid(Stats))));
    EXPECT_EQ(TypeRegistry::Get().EnumName(std::type_index(typeid(Mood))), "Mood");
}

TEST_F(TypeRegistryTest, a_component_made_from_its_type_has_the_type_and_its_phases) {
    const TypeInfo* t = TypeRegistry::Get().Find("Recorder");
    ASSERT_NE(t, nullptr);
    SceneObject* o = scene->CreateObject("O");
    // Adds a component from a TypeInfo found at run time, the way in when the type is known only
    // by its name.
    Component* c = o->AddComponent(*t);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Type(), t);
    EXPECT_TRUE(t->IsInstance(c));
    // The Recorder is the one component in this world so far, so it alone is on the update list.
    // The Everything added at the end comes after this check.
    EXPECT_EQ(world.UpdateListSize(), 1u);
    std::vector<Component*> found;
    world.FindComponents(*t, found, false);
    EXPECT_EQ(found, (std::vector<Component*>{c}));
    // A component added as C++ finds its registered type too.
    EXPECT_EQ(o->AddComponent<Everything>()->Type(), TypeRegistry::Get().Find("Everything"));
}

} // namespace
} // namespace kvx::test
