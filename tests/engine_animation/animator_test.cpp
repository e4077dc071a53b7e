/*
 * Builds animators from short controller JSON, steps the world by hand and compares the current
 * state, its normalised time and the driven fields with values worked out in advance. Parameters
 * or Play choose the state, Step advances the frames, and the pose is read back from a Probe
 * component or a transform. A transition taken on a condition alone enters its destination at that
 * frame's end, so the new state starts at time 0 and gains time only from the next frame. Many
 * steps are 0.125 or 0.25 s, which floats hold exactly, so exit points and clip ends are met on an
 * exact frame; sums of 0.1 are compared with a tolerance.
 */
#include <cmath>

#include "engine_animation/animation_test_support.h"

namespace kvx::test {
namespace {

// Off <-> On on the bool "Active"; any state -> Hit on the trigger "Hit";
// Hit runs once and goes back to Off. Each state holds alpha at its own value.
const char* kToggle = R"({
  "parameters": [{"name": "Active", "type": "bool"}, {"name": "Hit", "type": "trigger"}],
  "clips": {
    "Off": {"length": 1, "loop": true, "curves": [{"property": "Probe.alpha", "curve": {"keys": [[0, 0]]}}]},
    "On":  {"length": 1, "loop": true, "curves": [{"property": "Probe.alpha", "curve": {"keys": [[0, 1]]}}]},
    "Hit": {"length": 0.5, "curves": [{"property": "Probe.alpha", "curve": {"keys": [[0, 5]]}}]}
  },
  "default": "Off",
  "states": [{"name": "Off", "clip": "Off"}, {"name": "On", "clip": "On"}, {"name": "Hit", "clip": "Hit"}],
  "transitions": [
    {"from": "Off", "to": "On", "conditions": [{"parameter": "Active"}]},
    {"from": "On", "to": "Off", "conditions": [{"parameter": "Active", "mode": "false"}]},
    {"from": "*", "to": "Hit", "conditions": [{"parameter": "Hit"}]},
    {"from": "Hit", "to": "Off", "exitTime": 1}
  ]
})";

// The three clips of kToggle hold alpha at 0, 1 and 5, so alpha alone tells which pose was
// written. Each change of the bool must show in both the state name and alpha after a single
// frame, which means the transition and the new pose belong to the same update.
TEST_F(AnimationTest, BoolParameterSwitchesStatesAndAppliesTheirPose) {
    Probe* probe = nullptr;
    Animator* a = MakeAnimated(kToggle, nullptr, &probe);
    ASSERT_TRUE(a->IsReady());
    Step(0.1f);
    EXPECT_EQ(a->CurrentStateName(), "Off");
    EXPECT_FLOAT_EQ(probe->alpha, 0.0f);

    a->SetBool("Active", true);
    EXPECT_TRUE(a->GetBool("Active"));
    Step(0.1f);
    EXPECT_EQ(a->CurrentStateName(), "On");
    EXPECT_FLOAT_EQ(probe->alpha, 1.0f);

    a->SetBool("Active", false);
    Step(0.1f);
    EXPECT_EQ(a->CurrentStateName(), "Off");
    EXPECT_FLOAT_EQ(probe->alpha, 0.0f);
}

TEST_F(AnimationTest, TriggerIsConsumedOnceByTheTransitionThatUsesIt) {
    Probe* probe = nullptr;
    Animator* a = MakeAnimated(kToggle, nullptr, &probe);
    a->SetTrigger("Hit");
    // This frame only enters Hit, at time 0. The four frames that follow add up to 0.5 s, the
    // length of the clip, so the exit time 1 is reached exactly on the last of them.
    Step(0.125f);
    EXPECT_EQ(a->CurrentStateName(), "Hit");
    EXPECT_FLOAT_EQ(probe->alpha, 5.0f);

    // Hit lasts 0.5 s and returns to Off; the used trigger does not bring it back.
    Step(0.125f, 4);
    EXPECT_EQ(a->CurrentStateName(), "Off");
    // Eight more frames give a trigger that was not cleared ample chance to lead back to Hit.
    Step(0.125f, 8);
    EXPECT_EQ(a->CurrentStateName(), "Off");

    // A trigger that no transition can use yet waits: from Hit, "any state"
    // does not re-enter Hit itself, so the trigger fires again after Off.
    a->SetTrigger("Hit");
    Step(0.125f);
    EXPECT_EQ(a->CurrentStateName(), "Hit");
    // The trigger is set while Hit is already playing. Three frames reach 0.375 s, still short of
    // the end, and nothing uses it up in the meantime.
    a->SetTrigger("Hit");
    Step(0.125f, 3);
    EXPECT_EQ(a->CurrentStateName(), "Hit");
    Step(0.125f);   // reaches its end: Hit -> Off
    EXPECT_EQ(a->CurrentStateName(), "Off");
    Step(0.125f);   // the waiting trigger takes it back once
    EXPECT_EQ(a->CurrentStateName(), "Hit");
    // Four frames finish this second run of Hit. The next eight stay in Off, which shows that the
    // waiting trigger was spent by one transition.
    Step(0.125f, 4);
    Step(0.125f, 8);
    EXPECT_EQ(a->CurrentStateName(), "Off");

    // ResetTrigger withdraws a trigger before it is used.
    a->SetTrigger("Hit");
    a->ResetTrigger("Hit");
    Step(0.125f);
    EXPECT_EQ(a->CurrentStateName(), "Off");
}

// One comparison to try: the transition must be taken exactly when leaves is true. Threshold and
// value are floats for both parameter types, and the test casts the value for the int parameter,
// so the "I" rows have to use whole numbers.
struct ConditionCase {
    const char* parameter;   // "F" float or "I" int
    const char* mode;
    float threshold;
    float value;
    bool leaves;
};

class NumericConditionTest : public AnimationTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(NumericConditionTest, TransitionFollowsTheComparison) {
    const ConditionCase& c = GetParam();
    // The JSON declares both parameters, and the case only chooses which one the condition reads.
    // Idle is listed first and there is no "default", so the animator starts there.
    std::string json = Str(R"({"parameters": [{"name": "F", "type": "float"}, {"name": "I", "type": "int"}],
      "states": [{"name": "Idle"}, {"name": "Go"}],
      "transitions": [{"from": "Idle", "to": "Go", "conditions": [{"parameter": ")", c.parameter, R"(", "mode": ")", c.mode,
                           R"(", "threshold": )", c.threshold, "}]}]}");
    Log::Capture log;
    Animator* a = MakeAnimated(json);
    ASSERT_TRUE(a->IsReady());
    // The first letter decides which typed setter is used, since setting a parameter through the
    // wrong type changes nothing and logs a warning.
    if (c.parameter[0] == 'F') {
        a->SetFloat("F", c.value);
        EXPECT_FLOAT_EQ(a->GetFloat("F"), c.value);
    } else {
        a->SetInteger("I", static_cast<int>(c.value));
        EXPECT_EQ(a->GetInteger("I"), static_cast<int>(c.value));
    }
    Step(0.1f);
    EXPECT_EQ(a->CurrentStateName(), c.leaves ? "Go" : "Idle");
    // With no warnings logged, an Idle result comes from the comparison itself and not from a
    // condition that was rejected as unfit for its type.
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}

// Several rows set the value equal to the threshold, so that "greater" and "less" are shown to be
// strict: 0.5 against 0.5 and 2 against 2 must not leave Idle. The float equality rows use 1.5,
// which has an exact binary form, so the comparison does not depend on rounding.
INSTANTIATE_TEST_SUITE_P(Comparisons, NumericConditionTest,
                         ::testing::Values(ConditionCase{"F", "greater", 0.5f, 0.6f, true},
                                           ConditionCase{"F", "greater", 0.5f, 0.5f, false},
                                           ConditionCase{"F", "less", 0.5f, 0.4f, true},
                                           ConditionCase{"F", "less", 0.5f, 0.5f, false},
                                           ConditionCase{"F", "equals", 1.5f, 1.5f, true},
                                           ConditionCase{"F", "notEqual", 1.5f, 1.5f, false},
                                           ConditionCase{"I", "equals", 3, 3, true},
                                           ConditionCase{"I", "equals", 3, 2, false},
                                           ConditionCase{"I", "notEqual", 3, 2, true},
                                           ConditionCase{"I", "notEqual", 3, 3, false},
                                           ConditionCase{"I", "greater", 2, 3, true},
                                           ConditionCase{"I", "less", 2, 2, false}));

TEST_F(AnimationTest, ExitTimeTransitionWaitsForTheNormalisedTimeAndCarriesTheOverrun) {
    Animator* a = MakeAnimated(R"({"clips": {"A": {"length": 1}, "B": {"length": 2}},
      "states": [{"name": "A", "clip": "A"}, {"name": "B", "clip": "B"}],
      "transitions": [{"from": "A", "to": "B", "exitTime": 0.5}]})");
    // Three frames reach 0.375, below the exit time 0.5. The fourth lands on 0.5 exactly, which
    // already counts as reached and leaves no time over, so B starts at 0.
    Step(0.125f, 3);
    EXPECT_EQ(a->CurrentStateName(), "A");
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.375f);
    Step(0.125f);
    EXPECT_EQ(a->CurrentStateName(), "B");
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.0f);

    // Passing the exit point mid-frame starts B with the part of the frame after it.
    a->Play("A", 0, 0.25f);
    // A runs from 0.25 to 0.55 and passes its exit point by 0.05 s. B receives that remainder, and
    // as its clip lasts 2 s the normalised time is 0.05 / 2 = 0.025.
    Step(0.3f);
    EXPECT_EQ(a->CurrentStateName(), "B");
    EXPECT_NEAR(a->NormalizedTime(), 0.05f / 2.0f, 1e-5f);
}

// An exit time on a looping state is a point to be crossed in each pass, not a lower limit. With a
// plain "at least 0.75" check the state would change as soon as Active is set at 0.875; instead it
// has to wait for 1.75 in the second pass.
TEST_F(AnimationTest, LoopingExitTimeIsCheckedEachTimeThePassCrossesIt) {
    Animator* a = MakeAnimated(R"({"parameters": [{"name": "Active", "type": "bool"}],
      "clips": {"L": {"length": 1, "loop": true}},
      "states": [{"name": "L", "clip": "L"}, {"name": "B"}],
      "transitions": [{"from": "L", "to": "B", "exitTime": 0.75, "conditions": [{"parameter": "Active"}]}]})");
    Step(0.125f, 7);   // 0.875: past the exit point of the first pass
    a->SetBool("Active", true);
    Step(0.125f, 6);   // 1.625: not yet at the second pass's exit point
    EXPECT_EQ(a->CurrentStateName(), "L");
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 1.625f);
    // 1.625 + 0.125 = 1.75, the exit point of the second pass, now with the condition true.
    Step(0.125f);
    EXPECT_EQ(a->CurrentStateName(), "B");
}

// The transition from "*" is tried from the starting state A and later from B. None of the states
// has a clip, and 0.3 s of play reads as a normalised time of 0.3, so a state without a clip
// counts as one second long.
TEST_F(AnimationTest, AnyStateTransitionLeavesEveryStateButNotItself) {
    Animator* a = MakeAnimated(R"({"parameters": [{"name": "Level", "type": "int"}],
      "states": [{"name": "A"}, {"name": "B"}, {"name": "Top"}],
      "transitions": [{"from": "A", "to": "B", "exitTime": 0.5},
                      {"from": "*", "to": "Top", "conditions": [{"parameter": "Level", "mode": "greater", "threshold": 4}]}]})");
    a->SetInteger("Level", 5);
    Step(0.1f);
    EXPECT_EQ(a->CurrentStateName(), "Top");
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.0f);
    Step(0.1f, 3);   // the condition still holds, but Top does not restart itself
    // A restart on each frame would keep the time at 0, so 0.3 shows that the state was left
    // alone.
    EXPECT_NEAR(a->NormalizedTime(), 0.3f, 1e-5f);

    // Level has to drop first, or the any-state transition would pull the animator back to Top
    // right after Play.
    a->SetInteger("Level", 0);
    a->Play("A");
    // The second frame reaches A's exit time 0.5 and enters B at 0. The third plays 0.25 in B,
    // which has no exit of its own.
    Step(0.25f, 3);
    EXPECT_EQ(a->CurrentStateName(), "B");
    a->SetInteger("Level", 9);
    Step(0.1f);
    EXPECT_EQ(a->CurrentStateName(), "Top");
}

TEST_F(AnimationTest, TransitionOffsetStartsTheDestinationPartWayAndSelfTransitionsRestartWhenAllowed) {
    Animator* a = MakeAnimated(R"({"parameters": [{"name": "Go", "type": "trigger"}, {"name": "Again", "type": "trigger"}],
      "clips": {"B": {"length": 2}},
      "states": [{"name": "A"}, {"name": "B", "clip": "B"}],
      "transitions": [{"from": "A", "to": "B", "conditions": [{"parameter": "Go"}], "offset": 0.25},
                      {"from": "*", "to": "B", "conditions": [{"parameter": "Again"}], "canTransitionToSelf": true}]})");
    a->SetTrigger("Go");
    Step(0.125f);
    EXPECT_EQ(a->CurrentStateName(), "B");
    // The offset is normalised: 0.25 of the 2 s clip is 0.5 s in. The two frames below add another
    // 0.5 s, which is again 0.25.
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.25f);
    Step(0.25f, 2);
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.5f);
    a->SetTrigger("Again");
    // The restart shows because B stood at 0.5 before it. This transition has no offset, so B
    // begins at 0 and not at the 0.25 of the first one.
    Step(0.125f);
    EXPECT_EQ(a->CurrentStateName(), "B");
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.0f);   // re-entered from the start
}

// Rise: alpha goes linearly from 0 to 1 over 2 s; the state plays at twice the clip's speed.
const char* kRise = R"({"parameters": [{"name": "Tempo", "type": "float", "default": 1}],
  "clips": {"Rise": {"length": 2, "curves": [{"property": "Probe.alpha", "curve": {"keys": [[0, 0, 0.5, 0.5], [2, 1, 0.5, 0.5]]}}]}},
  "states": [{"name": "Idle"}, {"name": "Rise", "clip": "Rise", "speed": 2, "speedParameter": "Tempo"}]})";

// Play acts at once: the state, its time and the pose are checked without a Step in between. At
// 0.5 the clip is 1 s in, where the linear curve gives 0.5. The reported length is the clip's own
// 2 s and is not halved by the state's speed of 2.
TEST_F(AnimationTest, PlayStartsAStateAtANormalisedTimeAndWritesItsPose) {
    Probe* probe = nullptr;
    Animator* a = MakeAnimated(kRise, nullptr, &probe);
    a->Play("Rise", 0, 0.5f);
    EXPECT_EQ(a->CurrentStateName(), "Rise");
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.5f);
    EXPECT_FLOAT_EQ(a->CurrentStateLength(), 2.0f);
    EXPECT_NEAR(probe->alpha, 0.5f, 1e-5f);   // at once, before any frame

    // For a clip that does not loop, 1.0 means the last key and does not wrap round to the first.
    a->Play("Rise", 0, 1.0f);   // from its end
    EXPECT_NEAR(probe->alpha, 1.0f, 1e-5f);
}

TEST_F(AnimationTest, NormalisedTimeFollowsStateSpeedAnimatorSpeedAndSpeedParameter) {
    Probe* probe = nullptr;
    Animator* a = MakeAnimated(kRise, nullptr, &probe);
    a->Play("Rise");
    a->speed = 0.5f;
    Step(0.25f, 4);   // 1 s x 0.5 x 2 = 1 s of clip = half of it
    EXPECT_NEAR(a->NormalizedTime(), 0.5f, 1e-5f);
    EXPECT_NEAR(probe->alpha, 0.5f, 1e-5f);
    // The state's speed is reported without the animator's own 0.5; Tempo is still at its default
    // of 1 here.
    EXPECT_FLOAT_EQ(a->GetCurrentStateInfo().speed, 2.0f);

    // The same four frames that moved the state by half a clip must now add nothing.
    a->speed = 0.0f;   // frozen mid-way
    Step(0.25f, 4);
    EXPECT_NEAR(a->NormalizedTime(), 0.5f, 1e-5f);

    // A state that does not loop keeps counting past 1 while its pose holds the end.
    a->speed = 1.0f;
    a->SetFloat("Tempo", 2.0f);
    Step(0.25f, 4);   // 1 s x 1 x 2 x 2 = 4 s of clip
    // 4 s of a 2 s clip add 2.0 to the 0.5 already reached. The pose is held at the last key, so
    // alpha stays at 1.
    EXPECT_NEAR(a->NormalizedTime(), 2.5f, 1e-5f);
    EXPECT_NEAR(probe->alpha, 1.0f, 1e-5f);
    EXPECT_FALSE(a->GetCurrentStateInfo().loop);
}

// Both animators share one parsed controller and must still keep their own time. They differ only
// in their update mode and the object they sit on.
TEST_F(AnimationTest, UnscaledAnimatorRunsWhileScaledTimeStandsStill) {
    SceneObject* o = Make("Both");
    o->AddComponent<Probe>();
    Animator* scaled = o->AddComponent<Animator>();
    SceneObject* o2 = Make("Menu");
    o2->AddComponent<Probe>();
    Animator* unscaled = o2->AddComponent<Animator>();
    unscaled->updateMode = AnimatorUpdateMode::UnscaledTime;
    auto ctl = Parse(kRise);
    scaled->SetController(ctl);
    unscaled->SetController(ctl);
    scaled->Play("Rise");
    unscaled->Play("Rise");

    world.time.timeScale = 0.0f;
    Step(0.25f, 2);
    EXPECT_FLOAT_EQ(scaled->NormalizedTime(), 0.0f);
    // Two frames of 0.25 s at state speed 2 play 1 s of the 2 s clip, so the unscaled animator is
    // at 0.5 while the other has not moved.
    EXPECT_NEAR(unscaled->NormalizedTime(), 0.5f, 1e-5f);

    world.time.timeScale = 1.0f;
    // With the scale back at 1 both gain 0.25 x 2 / 2 = 0.25, and the scaled one does not catch up
    // on the time it stood still.
    Step(0.25f);
    EXPECT_NEAR(scaled->NormalizedTime(), 0.25f, 1e-5f);
    EXPECT_NEAR(unscaled->NormalizedTime(), 0.75f, 1e-5f);
}

TEST_F(AnimationTest, EventsFireOncePerCrossingIncludingEveryLoop) {
    SceneObject* o = nullptr;
    Probe* probe = nullptr;
    Animator* a = MakeAnimated(R"({"clips": {
        "Loop": {"length": 1, "loop": true, "events": [
          {"time": 0, "function": "Hit", "int": 7},
          {"time": 0.5, "function": "Say", "string": "mid"},
          {"time": 0.5, "function": "PlaySound"},
          {"time": 0.75, "function": "Scale", "float": 0.5}]},
        "Once": {"length": 0.5, "events": [{"time": 0.25, "function": "PlaySound"}]}},
      "states": [{"name": "Loop", "clip": "Loop"}, {"name": "Once", "clip": "Once"}]})",
                               &o, &probe);
    // The Listener joins after MakeAnimated has bound the controller and must still receive the
    // events.
    Listener* listener = o->AddComponent<Listener>();

    // The range is half open. The event at time 0 fires at 0 and at 1, but the one due at exactly
    // 2 is left for the next update, which is why two calls are expected and not three.
    Step(0.125f, 16);   // two passes: [0, 2)
    EXPECT_EQ(std::count(probe->calls.begin(), probe->calls.end(), "Hit:7"), 2);
    EXPECT_EQ(std::count(probe->calls.begin(), probe->calls.end(), "Say:mid"), 2);
    EXPECT_EQ(std::count(probe->calls.begin(), probe->calls.end(), "Scale:5"), 2);
    EXPECT_EQ(std::count(probe->calls.begin(), probe->calls.end(), "PlaySound"), 2);
    EXPECT_EQ(listener->sounds, 2);   // every component with the method gets the call
    ASSERT_GE(probe->calls.size(), 3u);
    // Events come out in order of time, and the two that share 0.5 in the order the clip lists
    // them.
    EXPECT_EQ(probe->calls[0], "Hit:7");
    EXPECT_EQ(probe->calls[1], "Say:mid");
    EXPECT_EQ(probe->calls[2], "PlaySound");

    // One long step across three passes fires each of their events.
    probe->calls.clear();
    // The clip lasts 1 s, so [2, 5) holds the event at time 0 at 2, 3 and 4 and the event at 0.5
    // at 2.5, 3.5 and 4.5. The call advances this animator directly, without a world step.
    a->Evaluate(3.0f);   // [2, 5)
    EXPECT_EQ(std::count(probe->calls.begin(), probe->calls.end(), "Hit:7"), 3);
    EXPECT_EQ(std::count(probe->calls.begin(), probe->calls.end(), "Say:mid"), 3);

    // A clip that does not loop fires once, however long it stays.
    a->Play("Once");
    // Clearing after Play leaves only the calls made by the frames below. They cover 2.5 s, five
    // times the clip's length, and pass 0.25 once.
    probe->calls.clear();
    Step(0.125f, 20);
    EXPECT_EQ(std::count(probe->calls.begin(), probe->calls.end(), "PlaySound"), 1);
}

// Everything the clip can drive, sampled a quarter and three quarters in.
const char* kPose = R"({"clips": {"Pose": {"length": 1, "curves": [
    {"path": "Body", "property": "active", "curve": {"keys": [[0, 1], [1, 0]]}},
    {"property": "Probe.alpha", "curve": {"keys": [[0, 0, 1, 1], [1, 1, 1, 1]]}},
    {"property": "Probe.active", "curve": {"keys": [[0, 0], [1, 1]]}},
    {"property": "Probe.count", "curve": {"keys": [[0, 0, 8, 8], [1, 8, 8, 8]]}},
    {"property": "Probe.weight", "curve": {"keys": [[0, 0, 2, 2], [1, 2, 2, 2]]}},
    {"path": "Body", "property": "Probe.tint.a", "curve": {"keys": [[0, 1, -1, -1], [1, 0, -1, -1]]}},
    {"path": "Body", "property": "Probe.offset.y", "curve": {"keys": [[0, 0, 4, 4], [1, 4, 4, 4]]}},
    {"path": "Body/Arm", "property": "localPosition.x", "curve": {"keys": [[0, 0, 2, 2], [1, 2, 2, 2]]}},
    {"path": "Body/Arm", "property": "localEulerAngles.y", "curve": {"keys": [[0, 0, 80, 80], [1, 80, 80, 80]]}},
    {"path": "Body/Arm", "property": "localScale.z", "curve": {"keys": [[0, 1, 2, 2], [1, 3, 2, 2]]}}]}},
  "states": [{"name": "Pose", "clip": "Pose"}]})";

TEST_F(AnimationTest, CurvesDriveTransformsActiveFlagsAndRegisteredFields) {
    SceneObject* root = Make("Root");
    Probe* probe = root->AddComponent<Probe>();
    SceneObject* body = root->CreateChild("Body");
    Probe* bodyProbe = body->AddComponent<Probe>();
    SceneObject* arm = body->CreateChild("Arm");
    // These two values are set before the controller binds and lie on channels that no curve
    // drives. If a curve wrote the whole vector instead of its own channel, the 5 and the 10 would
    // be lost.
    arm->GetTransform()->SetLocalPosition({0.0f, 5.0f, 0.0f});
    arm->GetTransform()->SetLocalEulerAngles({10.0f, 0.0f, 0.0f});
    Animator* a = root->AddComponent<Animator>();
    Log::Capture log;
    a->SetController(Parse(kPose));
    ASSERT_TRUE(a->IsReady());

    // The curves with tangents are straight lines, so the expected values are plain fractions at
    // 0.25: count 8 x 0.25 = 2, tint.a 1 - 0.25 = 0.75, the turn 80 x 0.25 = 20 and the scale 1 +
    // 2 x 0.25 = 1.5.
    Step(0.25f);
    EXPECT_TRUE(body->ActiveSelf());
    EXPECT_NEAR(probe->alpha, 0.25f, 1e-5f);
    EXPECT_FALSE(probe->active);
    EXPECT_EQ(probe->count, 2);
    EXPECT_NEAR(probe->weight, 0.5, 1e-5);
    EXPECT_NEAR(bodyProbe->tint.a, 0.75f, 1e-5f);
    EXPECT_FLOAT_EQ(bodyProbe->tint.r, 1.0f);   // other channels untouched
    EXPECT_NEAR(bodyProbe->offset.y, 1.0f, 1e-5f);
    Transform* t = arm->GetTransform();
    EXPECT_NEAR(t->LocalPosition().x, 0.5f, 1e-5f);
    EXPECT_NEAR(t->LocalPosition().y, 5.0f, 1e-5f);   // a channel no curve drives keeps its value
    EXPECT_NEAR(t->LocalScale().z, 1.5f, 1e-5f);
    EXPECT_NEAR(t->LocalScale().x, 1.0f, 1e-5f);
    glm::vec3 e = t->LocalEulerAngles();
    EXPECT_NEAR(e.y, 20.0f, 1e-3f);
    EXPECT_NEAR(e.x, 10.0f, 1e-3f);

    // Two more frames bring the clip to 0.75. Both flags have flipped, in opposite directions, and
    // count is 8 x 0.75 = 6. Body is now inactive, yet the curve on its child Arm has gone on to
    // 80 x 0.75 = 60.
    Step(0.25f, 2);
    EXPECT_FALSE(body->ActiveSelf());
    EXPECT_TRUE(probe->active);
    EXPECT_EQ(probe->count, 6);
    EXPECT_NEAR(t->LocalEulerAngles().y, 60.0f, 1e-3f);   // inactive objects are still animated
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}

// The duration is in seconds when fixedDuration is true, and otherwise a fraction of the source
// state's length.
struct FadeCase {
    bool fixedDuration;
    float duration;   // the source state lasts 2 s, so 0.5 normalised is 1 s
};

class CrossFadeTest : public AnimationTest, public ::testing::WithParamInterface<FadeCase> {};

// A holds alpha at 0 and B at 10, so alpha is ten times the weight of B and shows the progress of
// the fade directly.
TEST_P(CrossFadeTest, CrossFadeBlendsBothStatesOverItsDuration) {
    std::string json = Str(R"({"parameters": [{"name": "Go", "type": "bool"}],
      "clips": {"A": {"length": 2, "loop": true, "curves": [{"property": "Probe.alpha", "curve": {"keys": [[0, 0]]}}]},
                "B": {"length": 2, "loop": true, "curves": [{"property": "Probe.alpha", "curve": {"keys": [[0, 10]]}}]}},
      "states": [{"name": "A", "clip": "A"}, {"name": "B", "clip": "B"}],
      "transitions": [{"from": "A", "to": "B", "conditions": [{"parameter": "Go"}], "duration": )",
                           GetParam().duration, R"(, "fixedDuration": )", GetParam().fixedDuration ? "true" : "false", "}]}");
    Probe* probe = nullptr;
    Animator* a = MakeAnimated(json, nullptr, &probe);
    a->SetBool("Go", true);
    Step(0.25f);   // the fade starts
    EXPECT_TRUE(a->IsInTransition());
    // During the fade the source remains the current state, and the destination is reported only
    // as the next one.
    EXPECT_EQ(a->CurrentStateName(), "A");
    EXPECT_EQ(a->GetNextStateInfo().name, "B");
    // The frame that started the fade added no progress. These two make 0.5 s of the 1 s fade, so
    // alpha is 10 x 0.5 = 5; the one after them makes 0.75 s and 7.5.
    Step(0.25f, 2);
    EXPECT_NEAR(probe->alpha, 5.0f, 1e-4f);
    Step(0.25f);
    EXPECT_NEAR(probe->alpha, 7.5f, 1e-4f);
    Step(0.25f);
    EXPECT_FALSE(a->IsInTransition());
    EXPECT_EQ(a->CurrentStateName(), "B");
    EXPECT_NEAR(probe->alpha, 10.0f, 1e-4f);
    // B's clock ran from the start of the fade, so at its end B is 1 s into a 2 s clip. Starting B
    // only when the fade is over would give 0 here.
    EXPECT_NEAR(a->NormalizedTime(), 1.0f / 2.0f, 1e-4f);   // B has played through the fade
}

// Both rows come to a fade of 1 s, so one set of expected values serves for either way of giving
// the duration.
INSTANTIATE_TEST_SUITE_P(Durations, CrossFadeTest, ::testing::Values(FadeCase{true, 1.0f}, FadeCase{false, 0.5f}));

TEST_F(AnimationTest, PropertiesAStateDoesNotAnimateReturnToTheirBoundValue) {
    Probe* probe = nullptr;
    SceneObject* o = Make("Animated");
    probe = o->AddComponent<Probe>();
    // This has to be set before SetController, because the value found when the controller binds
    // is the one restored later. 0.3 is used since neither Lit nor a field at zero could produce
    // it.
    probe->alpha = 0.3f;
    Animator* a = o->AddComponent<Animator>();
    a->SetController(Parse(R"({"parameters": [{"name": "On", "type": "bool"}],
      "clips": {"Lit": {"curves": [{"property": "Probe.alpha", "curve": {"keys": [[0, 1]]}}]}},
      "states": [{"name": "Dark"}, {"name": "Lit", "clip": "Lit"}],
      "transitions": [{"from": "Dark", "to": "Lit", "conditions": [{"parameter": "On"}]},
                      {"from": "Lit", "to": "Dark", "conditions": [{"parameter": "On", "mode": "false"}]}]})"));
    a->SetBool("On", true);
    Step(0.1f);
    EXPECT_FLOAT_EQ(probe->alpha, 1.0f);
    a->SetBool("On", false);
    Step(0.1f);
    // Dark has no clip, so nothing in it writes alpha. The old value must be put back, or the 1
    // from Lit would stay.
    EXPECT_FLOAT_EQ(probe->alpha, 0.3f);
}

// The overlay blends over the result of the base layer by its weight: 0 + (10 - 0) x 0.5 = 5 for
// alpha. Its clip has no curve for count, so that keeps the base layer's full 4 and is not halved.
TEST_F(AnimationTest, UpperLayerOverridesWhatItAnimatesByItsWeight) {
    Probe* probe = nullptr;
    Animator* a = MakeAnimated(R"({"clips": {
        "Base": {"curves": [{"property": "Probe.alpha", "curve": {"keys": [[0, 0]]}},
                            {"property": "Probe.count", "curve": {"keys": [[0, 4]]}}]},
        "Top": {"curves": [{"property": "Probe.alpha", "curve": {"keys": [[0, 10]]}}]}},
      "layers": [{"states": [{"name": "Base", "clip": "Base"}]},
                 {"name": "Overlay", "weight": 0.5, "states": [{"name": "Top", "clip": "Top"}]}]})",
                               nullptr, &probe);
    Step(0.1f);
    EXPECT_EQ(a->LayerCount(), 2);
    EXPECT_EQ(a->CurrentStateName(1), "Top");
    EXPECT_NEAR(probe->alpha, 5.0f, 1e-5f);
    EXPECT_EQ(probe->count, 4);
}

// Each round builds its own object, so the second does not inherit anything from the first. The
// state and the parameter are checked together: if Active survived a reset, the animator would go
// from Off back to On in the next frame.
TEST_F(AnimationTest, ReenablingStartsAgainFromTheDefaultsUnlessToldToKeepState) {
    for (bool keep : {false, true}) {
        SceneObject* o = nullptr;
        Animator* a = MakeAnimated(kToggle, &o);
        a->keepStateOnDisable = keep;
        a->SetBool("Active", true);
        Step(0.1f);
        ASSERT_EQ(a->CurrentStateName(), "On");
        o->SetActive(false);
        EXPECT_FALSE(a->IsReady());
        o->SetActive(true);
        // No frame is stepped after switching the object on, so the animator has to be ready and
        // in its state at once.
        EXPECT_TRUE(a->IsReady());
        EXPECT_EQ(a->CurrentStateName(), keep ? "On" : "Off") << "keep " << keep;
        EXPECT_EQ(a->GetBool("Active"), keep);
    }
}

// The names, lengths and timings below come from the ExampleObstacle controller in the content
// folder, so a change to that file has to be matched here.
TEST_F(AnimationTest, ControllerFromContentPlaysItsClipsAndEvents) {
    SceneObject* o = Make("Hammer");
    Probe* probe = o->AddComponent<Probe>();
    SceneObject* body = o->CreateChild("Body");
    Animator* a = o->AddComponent<Animator>();
    EXPECT_FALSE(a->IsReady());
    Log::Capture log;
    a->SetController("ExampleObstacle");
    ASSERT_TRUE(a->IsReady());

    std::vector<std::pair<std::string, float>> clips;
    for (const auto& c : a->Clips()) clips.emplace_back(c->name, c->length);
    std::vector<std::pair<std::string, float>> expected = {
        {"Waiting", 1.0f}, {"ExampleRise", 0.5f}, {"ExampleSwing", 2.0f}, {"Break", 0.5f}};
    // The whole list is compared, so the order of the clips matters as well as their names and
    // lengths. Clip names need not match state names: the state played below is called Rise, and
    // there is no clip of that name.
    EXPECT_EQ(clips, expected);

    a->SetBool("Active", true);
    // This frame enters Rise at time 0, where the object is at the bottom of its path, 2 units
    // down.
    Step(0.125f);
    EXPECT_EQ(a->CurrentStateName(), "Rise");
    EXPECT_NEAR(o->GetTransform()->LocalPosition().y, -2.0f, 1e-5f);
    a->SetFloat("Tempo", 2.0f);   // the rise takes 0.25 s now
    // At double tempo two frames complete the 0.5 s clip. That starts a fade to the next state, so
    // the current state is still Rise while IsInTransition is true.
    Step(0.125f, 2);
    EXPECT_EQ(a->CurrentStateName(), "Rise");
    EXPECT_TRUE(a->IsInTransition());
    Step(0.125f);
    EXPECT_EQ(a->CurrentStateName(), "Swing");
    EXPECT_NEAR(o->GetTransform()->LocalPosition().y, 0.0f, 1e-5f);

    a->SetTrigger("Break");
    Step(0.125f);
    EXPECT_EQ(a->CurrentStateName(), "Break");
    EXPECT_TRUE(body->ActiveSelf());
    Step(0.125f, 2);   // 0.25 s in: the body is still there, the event not yet due
    EXPECT_TRUE(body->ActiveSelf());
    EXPECT_TRUE(probe->calls.empty());
    // Break is now 0.375 s in. Between 0.25 and this point the body was switched off and the event
    // became due.
    Step(0.125f);
    EXPECT_FALSE(body->ActiveSelf());
    EXPECT_EQ(probe->calls, std::vector<std::string>{"PlaySound"});
    // The fourth frame after entering completes the 0.5 s of Break and returns to Waiting, where
    // the body is active again.
    Step(0.125f);
    EXPECT_EQ(a->CurrentStateName(), "Waiting");
    EXPECT_TRUE(body->ActiveSelf());
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}

// Being ready needs a controller and an enabled component. Both changes must take effect inside
// the call itself, so IsReady is read with no frame in between, and the Step while disabled checks
// that a switched-off animator can sit through an update.
TEST_F(AnimationTest, IsReadyOnlyWithABoundControllerOnAnActiveObject) {
    SceneObject* o = Make("Idle");
    Animator* a = o->AddComponent<Animator>();
    EXPECT_FALSE(a->IsReady());
    EXPECT_TRUE(a->CurrentStateName().empty());
    a->SetController(Parse(kToggle));
    EXPECT_TRUE(a->IsReady());
    a->SetEnabled(false);
    EXPECT_FALSE(a->IsReady());
    Step(0.1f);
    a->SetEnabled(true);
    EXPECT_TRUE(a->IsReady());
}

} // namespace
} // namespace kvx::test
