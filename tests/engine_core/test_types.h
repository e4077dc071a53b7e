// Component, record and enum types registered for the type registry and
// scene file tests.
#pragma once

#include <string>
#include <vector>

#include "engine/core/type_registry.h"
#include "test_support.h"

namespace kvx::test {

// Supplies sample types for tests that read, write and call members by name, and one function that
// registers them. Records list their members in RegisterFields and components in RegisterType. The
// types nest: Everything holds a Loadout, which holds a Stats, so the registration order follows
// that nesting.
enum class Mood { Calm = 0, Cheerful = 1, Angry = 5 };

struct Stats {
    int hp = 0;
    float speed = 0.0f;
    std::vector<int> marks;
    static void RegisterFields(FieldBuilder<Stats>& f) {
        f.Field("hp", &Stats::hp).Field("speed", &Stats::speed).Field("marks", &Stats::marks);
    }
};

// A record inside a record. Everything also holds Stats directly and in a vector, so the same
// record is reached by three routes.
struct Loadout {
    std::string label;
    Stats stats;
    static void RegisterFields(FieldBuilder<Loadout>& f) { f.Field("label", &Loadout::label).Field("stats", &Loadout::stats); }
};

// A base component type that reference fields point at.
class Target : public Component {
public:
    int value = 0;
    static void RegisterType(TypeBuilder<Target>& t) { t.Field("value", &Target::value); }
};

class SpecialTarget : public Target {
public:
    // value is inherited, so &SpecialTarget::value has the type of a pointer to a Target member,
    // and Field has to accept that for a derived class.
    static void RegisterType(TypeBuilder<SpecialTarget>& t) { t.Field("value", &SpecialTarget::value); }
};

// One field of every kind the registry knows, and methods to call by name.
class Everything : public Component {
public:
    bool flag = false;
    int count = 0;
    float ratio = 0.0f;
    double precise = 0.0;
    std::string text;
    Mood mood = Mood::Calm;
    Mood otherMood = Mood::Calm;
    glm::vec2 v2{0.0f};
    glm::vec3 v3{0.0f};
    glm::vec4 v4{0.0f};
    // glm's constructor takes w first, so this is the identity rotation.
    glm::quat turn{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat rawTurn{1.0f, 0.0f, 0.0f, 0.0f};
    Color tintArray;
    Color tintHex;
    Color tintName;
    AnimationCurve curve;
    std::vector<float> weights;
    // std::vector<bool> hands out proxy objects, not bool references, so code that takes elements
    // by reference cannot treat it like the vectors around it.
    std::vector<bool> switches;
    std::vector<std::string> names;
    Stats stats;
    Loadout loadout;
    std::vector<Stats> waves;
    Ref<SceneObject> other;
    Ref<Target> target;
    std::vector<Ref<SceneObject>> others;

    // pings, lastText and lastScale are not registered as fields. They only keep what the methods
    // below received, while SetCount and SetFlag write registered fields.
    int pings = 0;
    std::string lastText;
    float lastScale = 0.0f;
    void Ping() { ++pings; }
    void SetCount(int v) { count = v; }
    void SetText(const std::string& v) { lastText = v; }
    void SetScale(float v) { lastScale = v; }
    void SetFlag(bool v) { flag = v; }

    static void RegisterType(TypeBuilder<Everything>& t) {
        t.Field("flag", &Everything::flag)
            .Field("count", &Everything::count)
            .Field("ratio", &Everything::ratio)
            .Field("precise", &Everything::precise)
            .Field("text", &Everything::text)
            .Field("mood", &Everything::mood)
            .Field("otherMood", &Everything::otherMood)
            .Field("v2", &Everything::v2)
            .Field("v3", &Everything::v3)
            .Field("v4", &Everything::v4)
            .Field("turn", &Everything::turn)
            .Field("rawTurn", &Everything::rawTurn)
            .Field("tintArray", &Everything::tintArray)
            .Field("tintHex", &Everything::tintHex)
            .Field("tintName", &Everything::tintName)
            .Field("curve", &Everything::curve)
            .Field("weights", &Everything::weights)
            .Field("switches", &Everything::switches)
            .Field("names", &Everything::names)
            .Field("stats", &Everything::stats)
            .Field("loadout", &Everything::loadout)
            .Field("waves", &Everything::waves)
            .Field("other", &Everything::other)
            .Field("target", &Everything::target)
            .Field("others", &Everything::others);
        t.Method("Ping", &Everything::Ping)
            .Method("SetCount", &Everything::SetCount)
            .Method("SetText", &Everything::SetText)
            .Method("SetScale", &Everything::SetScale)
            .Method("SetFlag", &Everything::SetFlag);
    }
};

// Records and enums first: a field codec looks its type up when the field registers.
inline void RegisterTestTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    // The numbers repeat the enumerators by hand, so a change to Mood must be made here too. Angry
    // is 5 but third in the list, so value and position differ.
    r.RegisterEnum<Mood>("Mood", {{"Calm", 0}, {"Cheerful", 1}, {"Angry", 5}});
    r.RegisterRecord<Stats>("Stats");
    // Loadout has a Stats field, so Stats must already be registered.
    r.RegisterRecord<Loadout>("Loadout");
    r.Register<Target>("Target");
    r.Register<SpecialTarget>("SpecialTarget");
    r.Register<Everything>("Everything");
    r.Register<Recorder>("Recorder");
    r.Register<QuietRecorder>("QuietRecorder");
}

} // namespace kvx::test
