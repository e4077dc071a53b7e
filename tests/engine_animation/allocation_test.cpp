// The steady-state frame allocates nothing: once bound and playing, animators
// and particle systems step without touching the heap. This binary counts
// every operator new while a counter is armed. Animators run inside whole
// world frames, since the active flags they switch go through the world.
#include "engine_animation/animation_test_support.h"
#include "support/counting_new.h"

namespace kvx::test {
namespace {

// Counts calls without storing anything.
class Counter : public Component {
public:
    int beats = 0;
    void Beat(int) { ++beats; }
    static void RegisterType(TypeBuilder<Counter>& t) { t.Method("Beat", &Counter::Beat); }
};

const char* kBusy = R"({"parameters": [{"name": "On", "type": "bool"}, {"name": "Kick", "type": "trigger"},
                                       {"name": "Tempo", "type": "float", "default": 1}],
  "clips": {
    "Idle": {"length": 1, "loop": true, "curves": [
        {"property": "localPosition.y", "curve": {"keys": [[0, 0], [0.5, 1], [1, 0]]}},
        {"path": "Arm", "property": "localEulerAngles.z", "curve": {"keys": [[0, -30], [1, 30]]}},
        {"property": "Probe.alpha", "curve": {"keys": [[0, 0], [1, 1]]}}],
      "events": [{"time": 0.25, "function": "Beat", "int": 1}]},
    "Run": {"length": 0.5, "loop": true, "curves": [
        {"path": "Arm", "property": "active", "curve": {"keys": [[0, 1], [0.5, 0]]}},
        {"property": "Probe.tint.a", "curve": {"keys": [[0, 1], [0.5, 0]]}}],
      "events": [{"time": 0.1, "function": "Beat", "int": 2}]},
    "Kick": {"length": 0.25, "curves": [{"property": "localScale.x", "curve": {"keys": [[0, 1], [0.25, 2]]}}]}},
  "states": [{"name": "Idle", "clip": "Idle", "speedParameter": "Tempo"}, {"name": "Run", "clip": "Run"},
             {"name": "Kick", "clip": "Kick"}],
  "transitions": [
    {"from": "Idle", "to": "Run", "conditions": [{"parameter": "On"}], "duration": 0.1},
    {"from": "Run", "to": "Idle", "conditions": [{"parameter": "On", "mode": "false"}], "duration": 0.1},
    {"from": "*", "to": "Kick", "conditions": [{"parameter": "Kick"}]},
    {"from": "Kick", "to": "Idle", "exitTime": 1, "duration": 0.05}]})";

TEST_F(AnimationTest, BusyAnimatorsStepWithoutAllocating) {
    TypeRegistry::Get().Register<Counter>("Counter");
    auto ctl = Parse(kBusy);
    std::vector<Animator*> animators;
    Counter* counter = nullptr;
    for (int i = 0; i < 20; ++i) {
        SceneObject* o = Make("Busy");
        o->AddComponent<Probe>();
        counter = o->AddComponent<Counter>();
        o->CreateChild("Arm");
        animators.push_back(o->AddComponent<Animator>());
        animators.back()->SetController(ctl);
    }
    auto frame = [&](int f) {
        for (size_t i = 0; i < animators.size(); ++i) {
            Animator* a = animators[i];
            if (f % 17 == 0) a->SetBool("On", !a->GetBool("On"));
            if ((f + static_cast<int>(i)) % 29 == 0) a->SetTrigger("Kick");
            if (f % 40 == 0) a->Play("Idle", 0, 0.5f);
        }
        Step(1.0f / 60.0f);   // the whole frame, as the game runs it
    };
    for (int f = 0; f < 120; ++f) frame(f);   // warm up: every state, fade and event seen once
    int beatsBefore = counter->beats;
    size_t allocations = 0;
    {
        AllocationCounter count;
        for (int f = 120; f < 720; ++f) frame(f);
        allocations = count.Count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(counter->beats, beatsBefore);   // events really fired meanwhile
}

TEST_F(AnimationTest, ParticleStepsAllocateNothingAfterPlay) {
    SceneObject* o = Make("Sparks");
    o->SetActive(false);
    ParticleSystem* ps = o->AddComponent<ParticleSystem>();
    ps->maxParticles = 300;
    ps->rateOverTime = 400.0f;
    ps->bursts = {{0.0f, 50}, {0.5f, 50}};
    ps->startLifetime = {0.5f, 1.5f};
    ps->shape = ParticleShape::Sphere;
    ps->gravityModifier = 1.0f;
    o->SetActive(true);
    size_t allocations = 0;
    size_t peak = 0;
    {
        AllocationCounter count;
        for (int f = 0; f < 600; ++f) {
            ps->Step(1.0f / 60.0f);
            peak = std::max(peak, ps->ParticleCount());
            if (f == 300) {
                ps->Stop();
                ps->Play();
            }
        }
        allocations = count.Count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(peak, 300u);   // the pool filled up and was never exceeded
}

} // namespace
} // namespace kvx::test
