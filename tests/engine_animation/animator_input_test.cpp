// Bad controllers and bad calls: one warning naming the item and the file,
// no crash, and the rest of the controller keeps working.
#include <filesystem>
#include <fstream>

#include "engine_animation/animation_test_support.h"

namespace kvx::test {
namespace {

// Each case breaks one thing through one of the three JSON slots and leaves the other two "". The
// label only shows up in failure messages. The item carries its own single quotes, because the
// warning is searched for the quoted name.
struct BadCase {
    const char* label;
    const char* extraState;        // one more state (JSON), or ""
    const char* extraTransition;   // one more transition (JSON), or ""
    const char* extraCurve;        // one more curve in clip "On" (JSON), or ""
    const char* item;              // the name the warning must carry
};

// A working Off <-> On controller with one broken item added.
std::string BadController(const BadCase& c) {
    // The separating comma is written only when the slot has text, judged by its first character.
    // A comma in front of an empty slot would make the JSON itself malformed, and the case would
    // no longer be about one bad item.
    return Str(R"({"parameters": [{"name": "Active", "type": "bool"}],
      "clips": {"On": {"length": 1, "loop": true, "curves": [
          {"property": "Probe.alpha", "curve": {"keys": [[0, 1]]}})",
               *c.extraCurve ? ", " : "", c.extraCurve, R"(]}},
      "default": "Off",
      "states": [{"name": "Off"}, {"name": "On", "clip": "On"})",
               *c.extraState ? ", " : "", c.extraState, R"(],
      "transitions": [
        {"from": "Off", "to": "On", "conditions": [{"parameter": "Active"}]},
        {"from": "On", "to": "Off", "conditions": [{"parameter": "Active", "mode": "false"}]})",
               *c.extraTransition ? ", " : "", c.extraTransition, "]}");
}

class BadInputTest : public AnimationTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadInputTest, WarnsOnceNamingTheItemAndFileAndKeepsTheRestWorking) {
    const BadCase& c = GetParam();
    // The capture opens before Parse, so a warning counts whether it comes while parsing, while
    // binding to an object or while playing.
    Log::Capture log;
    auto ctl = Parse(BadController(c), "Bad");
    ASSERT_NE(ctl, nullptr);

    std::vector<Animator*> animators;
    std::vector<Probe*> probes;
    for (int i = 0; i < 2; ++i) {   // two users of the controller: still one warning
        SceneObject* o = Make("User");
        probes.push_back(o->AddComponent<Probe>());
        // Body holds a Probe and Bare holds no component of its own, so a curve can miss by its
        // path (Body/Nope), by its field, or by a component that the found object lacks.
        o->CreateChild("Body")->AddComponent<Probe>();
        o->CreateChild("Bare");
        animators.push_back(o->AddComponent<Animator>());
        animators.back()->SetController(ctl);
    }
    // The first frame takes Off to On. Active stays true, so the working way back to Off cannot
    // fire, and the 0.3 s played end before the exit time 0.5 of the first two bad transitions.
    for (Animator* a : animators) a->SetBool("Active", true);
    Step(0.1f, 3);

    // A total of one, with one match for the file and one for the item, proves that a single
    // message carries both names.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u) << c.label;
    EXPECT_EQ(log.Count(LogLevel::Warning, "Animators/Bad"), 1u) << c.label;
    EXPECT_EQ(log.Count(LogLevel::Warning, c.item), 1u) << c.label;
    for (size_t i = 0; i < animators.size(); ++i) {
        EXPECT_EQ(animators[i]->CurrentStateName(), "On") << c.label;
        EXPECT_FLOAT_EQ(probes[i]->alpha, 1.0f) << c.label;
    }
}

// The "Extra" states have no transition leading to them and are never played, so their warnings
// must come without the state being entered. A curve whose path is wrong is reported by that path;
// the other curve cases are reported by their property, even where the path leads to the object
// that lacks the component.
INSTANTIATE_TEST_SUITE_P(
    Items, BadInputTest,
    ::testing::Values(
        BadCase{"transition to an unknown state", "", R"({"from": "On", "to": "Nowhere", "exitTime": 0.5})", "", "'Nowhere'"},
        BadCase{"transition from an unknown state", "", R"({"from": "Ghost", "to": "Off", "exitTime": 0.5})", "", "'Ghost'"},
        BadCase{"condition on an unknown parameter", "",
                R"({"from": "On", "to": "Off", "conditions": [{"parameter": "Missing"}]})", "", "'Missing'"},
        BadCase{"condition mode that does not fit", "",
                R"({"from": "On", "to": "Off", "conditions": [{"parameter": "Active", "mode": "greater", "threshold": 1}]})",
                "", "'greater'"},
        BadCase{"state with an unknown clip", R"({"name": "Extra", "clip": "NoSuchClip"})", "", "", "'NoSuchClip'"},
        BadCase{"state with an unknown speed parameter", R"({"name": "Extra", "speedParameter": "Tempo"})", "", "", "'Tempo'"},
        BadCase{"curve on an unknown path", "", "", R"({"path": "Body/Nope", "property": "active", "curve": {"keys": [[0, 1]]}})",
                "'Body/Nope'"},
        BadCase{"curve on an unknown component type", "", "",
                R"({"path": "Body", "property": "Lazer.active", "curve": {"keys": [[0, 1]]}})", "'Lazer.active'"},
        BadCase{"curve on an unknown field", "", "", R"({"property": "Probe.glow", "curve": {"keys": [[0, 1]]}})",
                "'Probe.glow'"},
        BadCase{"curve on a field that cannot be animated", "", "", R"({"property": "Probe.label", "curve": {"keys": [[0, 1]]}})",
                "'Probe.label'"},
        BadCase{"curve on a colour without a channel", "", "", R"({"property": "Probe.tint", "curve": {"keys": [[0, 1]]}})",
                "'Probe.tint'"},
        BadCase{"curve on an unknown transform channel", "", "",
                R"({"property": "localPosition.q", "curve": {"keys": [[0, 1]]}})", "'localPosition.q'"},
        BadCase{"curve on an object without the component", "", "",
                R"({"path": "Bare", "property": "Probe.alpha", "curve": {"keys": [[0, 1]]}})", "'Probe.alpha'"}));

// Ten frames of 0.125 s make 1.25 s, so the 0.5 s loop meets Explode at 0.1, 0.6 and 1.1 and
// PlaySound at 0.2, 0.7 and 1.2. The three misses give one warning, and they do not stop the event
// behind them from reaching the Probe.
TEST_F(AnimationTest, EventWithoutAnyReceiverWarnsOnce) {
    Log::Capture log;
    Animator* a = MakeAnimated(R"({"clips": {"L": {"length": 0.5, "loop": true,
        "events": [{"time": 0.1, "function": "Explode"}, {"time": 0.2, "function": "PlaySound"}]}},
      "states": [{"name": "L", "clip": "L"}]})");
    Probe* probe = a->GetComponent<Probe>();
    Step(0.125f, 10);   // passes at 0, 0.5 and 1.0
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "'Explode'"), 1u);
    EXPECT_EQ(std::count(probe->calls.begin(), probe->calls.end(), "PlaySound"), 3);
}

TEST_F(AnimationTest, UnknownDefaultStateWarnsAndFallsBackToTheFirstState) {
    // The default state is already resolved inside MakeAnimated, so the capture has to exist
    // before that call.
    Log::Capture log;
    Animator* a = MakeAnimated(R"({"default": "Absent", "states": [{"name": "First"}, {"name": "Second"}]})");
    EXPECT_EQ(log.Count(LogLevel::Warning, "'Absent'"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Animators/Inline"), 1u);
    EXPECT_EQ(a->CurrentStateName(), "First");
}

// The one warning belongs to the name and not to the call: six calls through two different setters
// share it. The controller is built before the capture starts, so only the calls themselves are
// counted.
TEST_F(AnimationTest, ParameterSetOrReadByAWrongNameOrTypeWarnsOnce) {
    Animator* a = MakeAnimated(R"({"parameters": [{"name": "Active", "type": "bool"}], "states": [{"name": "Idle"}]})");
    Log::Capture log;
    for (int i = 0; i < 3; ++i) {
        a->SetBool("Nope", true);
        a->SetTrigger("Nope");
    }
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "'Nope'"), 1u);
    // Reading an unknown bool gives false and adds nothing to the warning already given.
    EXPECT_FALSE(a->GetBool("Nope"));
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);

    // Emptying the capture lets the count start from zero for the second kind of mistake, a known
    // name used with the wrong type.
    log.Clear();
    for (int i = 0; i < 3; ++i) a->SetFloat("Active", 2.0f);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "'Active' is a bool"), 1u);
    EXPECT_FALSE(a->GetBool("Active"));   // the wrong-typed call changed nothing
}

TEST_F(AnimationTest, PlayingAnUnknownStateWarnsOnceAndKeepsTheCurrentOne) {
    Animator* a = MakeAnimated(R"({"states": [{"name": "Idle"}, {"name": "Run"}]})");
    // Starting at 0.25 instead of 0 makes a restart of Run visible. No frame is stepped
    // afterwards, so the time must still be exactly 0.25 at the end.
    a->Play("Run", 0, 0.25f);
    Log::Capture log;
    a->Play("Fly");
    a->Play("Fly");
    // The state exists but the controller has only layer 0, so this is reported apart from the
    // unknown state name.
    a->Play("Run", 3);
    EXPECT_EQ(log.Count(LogLevel::Warning, "'Fly'"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "no layer 3"), 1u);
    EXPECT_EQ(a->CurrentStateName(), "Run");
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.25f);
}

TEST_F(AnimationTest, ControllerThatIsNotValidJsonWarnsWithTheLine) {
    Log::Capture log;
    auto ctl = Parse("{\n  \"states\": [\n    {\"name\": \"A\"},,\n  ]\n}", "Broken");
    EXPECT_EQ(ctl, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Animators/Broken"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "line 3"), 1u);
}

TEST_F(AnimationTest, MissingControllerWarnsOnceAndTheAnimatorStaysIdle) {
    Log::Capture log;
    std::vector<Animator*> animators;
    for (int i = 0; i < 2; ++i) {
        SceneObject* o = Make("Lost");
        animators.push_back(o->AddComponent<Animator>());
        animators.back()->SetController("DoesNotExist");
    }
    for (Animator* a : animators) {
        // Calls on an animator without a controller must do nothing and stay silent; the count at
        // the end would show a warning from either of them.
        a->SetBool("Active", true);
        a->Play("Anything");
        EXPECT_FALSE(a->IsReady());
        EXPECT_TRUE(a->Clips().empty());
    }
    Step(0.1f, 3);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Animators/DoesNotExist"), 1u);
    // Errors are added to the warnings so that the missing file cannot also be reported at a
    // second level.
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 1u);
}

TEST_F(AnimationTest, ControllerNamedInTheSceneLoadsWhenTheObjectWakes) {
    SceneObject* o = Make("Placed");
    // The object is switched off before the Animator is added, so the controller name can be
    // filled in first and is picked up on activation.
    o->SetActive(false);
    Probe* probe = o->AddComponent<Probe>();
    o->CreateChild("Body");
    Animator* a = o->AddComponent<Animator>();
    a->controller = "ExampleObstacle";   // as a scene file sets it
    o->SetActive(true);
    EXPECT_TRUE(a->IsReady());
    EXPECT_EQ(a->CurrentStateName(), "Waiting");
    a->SetTrigger("Break");
    // The first frame enters Break at time 0 and the other three bring it to 0.375 s, by which
    // point its PlaySound event has fired once.
    Step(0.125f, 4);
    EXPECT_EQ(probe->calls, std::vector<std::string>{"PlaySound"});
}

} // namespace
} // namespace kvx::test

namespace kvx::test {
namespace {

TEST_F(AnimationTest, ClipFileThatIsNotValidJsonWarnsOnceWithItsLine) {
    std::filesystem::path root = std::filesystem::path(KVX_TEST_BIN_DIR) / "animation_test_content";
    std::filesystem::create_directories(root / "Animators" / "Clips");
    std::ofstream(root / "Animators" / "Clips" / "Cracked.json") << "{\n  \"length\": 1,\n  \"curves\": [\n}\n";
    // The scratch folder is listed next to the normal content, so the clip name resolves to the
    // file just written.
    Resources::SetRoots({root.string(), KVX_TEST_CONTENT_DIR});
    Log::Capture log;
    Animator* a = MakeAnimated(R"({"states": [{"name": "Idle"}, {"name": "Cracked", "clip": "Cracked"}]})");
    a->Play("Cracked");
    Step(0.1f);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Animators/Clips/Cracked"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "line 4"), 1u);
    EXPECT_EQ(a->CurrentStateName(), "Cracked");   // the state still plays, without curves
    EXPECT_FLOAT_EQ(a->CurrentStateLength(), 1.0f);
    // The checks above use EXPECT, which carries on after a failure, so the folder is removed even
    // when one of them fails.
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace kvx::test
