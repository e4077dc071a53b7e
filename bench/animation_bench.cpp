// Animators and particles in a busy frame.
//
// Goal: 500 animators (two layers' worth of work: transforms, an active flag,
// a cross-fade now and then, events) update in well under 1 ms per frame,
// so a level full of animated obstacles costs a small part of a 16 ms frame;
// 20 particle systems of 300 particles step in well under 0.2 ms. Both
// report "allocs/frame", heap allocations per frame once running: it must be 0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench_alloc.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/particle_system.h"
#include "engine/animation/register_types.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace {

// Times World::Step on two scenes, one of animated obstacles and one of particle emitters. Each
// benchmark builds its own world, steps it until the scene is running, then opens an
// AllocationScope, so setup stays out of both the time and the allocation count. The obstacles
// share one controller parsed from this JSON; its paths Arm and Arm/Tip must match the children
// made for each obstacle, and a curve without a path drives the obstacle itself. Frames advance by
// a fixed 1/60 s, whatever the real time.
const char* kObstacle = R"({"parameters": [{"name": "Active", "type": "bool"}, {"name": "Tempo", "type": "float", "default": 1}],
  "clips": {
    "Idle": {"length": 1, "loop": true, "curves": [
        {"property": "localPosition.y", "curve": {"keys": [[0, 0], [0.5, 1], [1, 0]]}},
        {"path": "Arm", "property": "localEulerAngles.z", "curve": {"keys": [[0, -30], [0.5, 30], [1, -30]]}}]},
    "Swing": {"length": 0.5, "loop": true, "curves": [
        {"path": "Arm", "property": "localEulerAngles.z", "curve": {"keys": [[0, -90], [0.25, 90], [0.5, -90]]}},
        {"path": "Arm", "property": "localScale.y", "curve": {"keys": [[0, 1], [0.25, 1.5], [0.5, 1]]}},
        {"path": "Arm/Tip", "property": "active", "curve": {"keys": [[0, 1], [0.4, 1], [0.41, 0]]}}]}},
  "states": [{"name": "Idle", "clip": "Idle", "speedParameter": "Tempo"}, {"name": "Swing", "clip": "Swing", "speedParameter": "Tempo"}],
  "transitions": [
    {"from": "Idle", "to": "Swing", "conditions": [{"parameter": "Active"}], "duration": 0.1},
    {"from": "Swing", "to": "Idle", "conditions": [{"parameter": "Active", "mode": "false"}], "duration": 0.1}]})";

void BM_FrameWith500Animators(benchmark::State& state) {
    kvx::RegisterAnimationTypes();
    kvx::World world;
    kvx::Scene* scene = world.CreateScene("Bench");
    auto ctl = kvx::AnimatorController::Parse(kObstacle, "Obstacle", "Animators/Obstacle", kvx::AnimationLibrary::Get());
    std::vector<kvx::Animator*> animators;
    for (int i = 0; i < 500; ++i) {
        kvx::SceneObject* o = scene->CreateObject("Obstacle");
        o->CreateChild("Arm")->CreateChild("Tip");
        auto* a = o->AddComponent<kvx::Animator>();
        a->SetController(ctl);
        // Tempo runs from 1.0 to 1.499 and is the speed parameter of both states, so the animators
        // drift out of phase instead of passing their keys in the same frame.
        a->SetFloat("Tempo", 1.0f + 0.001f * static_cast<float>(i));
        animators.push_back(a);
    }
    int frame = 0;
    auto step = [&] {
        // Half of the animators flip Active every 30 frames: the even ones at frames 0, 60 and
        // 120, the odd ones at 30 and 90. A fade of 0.1 s lasts about 6 frames, so the fades come
        // in bursts with plain playback between them.
        if (frame % 30 == 0)
            for (size_t i = frame % 60 == 0 ? 0 : 1; i < animators.size(); i += 2)
                animators[i]->SetBool("Active", !animators[i]->GetBool("Active"));
        world.Step(1.0f / 60.0f, 1.0 / 60.0);
        ++frame;
    };
    for (int i = 0; i < 120; ++i) step();   // every state and fade seen once
    kvx::bench::AllocationScope allocations;
    for (auto _ : state) step();
    state.counters["allocs/frame"] =
        static_cast<double>(allocations.Count()) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["animators"] = 500;
    // The inverted rate is the loop's time divided by iterations times 500: a 400 us frame prints
    // as 800 ns per animator.
    state.counters["per_animator"] =
        benchmark::Counter(500, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWith500Animators)->Unit(benchmark::kMicrosecond);

void BM_TwentyParticleSystems(benchmark::State& state) {
    kvx::RegisterAnimationTypes();
    kvx::World world;
    kvx::Scene* scene = world.CreateScene("Bench");
    std::vector<kvx::ParticleSystem*> systems;
    for (int i = 0; i < 20; ++i) {
        kvx::SceneObject* o = scene->CreateObject("Sparks");
        // Configured while inactive, so that activation finds all the values set, prewarm among
        // them.
        o->SetActive(false);
        auto* ps = o->AddComponent<kvx::ParticleSystem>();
        ps->maxParticles = 300;
        // 300 a second with lifetimes around 1 s keeps about 300 alive, right at maxParticles, so
        // the 20 systems hold about 6000.
        ps->rateOverTime = 300.0f;
        ps->startLifetime = {0.8f, 1.2f};
        ps->shape = kvx::ParticleShape::Cone;
        ps->gravityModifier = 0.5f;
        ps->prewarm = true;
        o->SetActive(true);
        systems.push_back(ps);
    }
    size_t live = 0;
    world.Step(1.0f / 60.0f, 1.0 / 60.0);
    kvx::bench::AllocationScope allocations;
    for (auto _ : state) {
        world.Step(1.0f / 60.0f, 1.0 / 60.0);
        // Counted afresh each iteration, so after the loop it holds the last frame's total;
        // per_particle divides by that, not by an average.
        live = 0;
        for (auto* ps : systems) live += ps->ParticleCount();
        benchmark::DoNotOptimize(live);
    }
    state.counters["allocs/frame"] =
        static_cast<double>(allocations.Count()) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["particles"] = static_cast<double>(live);
    state.counters["per_particle"] = benchmark::Counter(static_cast<double>(live),
                                                        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TwentyParticleSystems)->Unit(benchmark::kMicrosecond);

} // namespace
