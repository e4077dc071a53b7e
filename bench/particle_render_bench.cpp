// Particle quads: the CPU side of drawing particles, without GL.
//
// Goal: 20 systems of 300 live particles (camera-facing, turned and stretched)
// build their quads in under 0.3 ms per frame (measured: 0.26 ms for 5,900
// quads, a third of it the mesh's bounds pass), and "allocs/frame" (heap
// allocations per frame once the meshes are sized to their pools) is 0.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_alloc.h"
#include "engine/animation/particle_system.h"
#include "engine/animation/register_types.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/particle_renderer.h"
#include "engine/render/register_types.h"
#include "engine/render/render_extra_types.h"

namespace {

void BM_BuildQuadsOf20Systems(benchmark::State& state) {
    kvx::RegisterAnimationTypes();
    kvx::RegisterRenderTypes();
    kvx::RegisterRenderExtraTypes();
    kvx::World world;
    kvx::Scene* scene = world.CreateScene("Bench");
    kvx::SceneObject* eye = scene->CreateObject("Camera");
    eye->GetTransform()->SetLocalPosition({0, 3, -10});
    eye->GetTransform()->SetLocalEulerAngles({15, 10, 0});
    auto* cam = eye->AddComponent<kvx::Camera>();
    std::vector<kvx::ParticleSystem*> systems;
    std::vector<kvx::ParticleRenderer*> renderers;
    for (int i = 0; i < 20; ++i) {
        kvx::SceneObject* o = scene->CreateObject("Fx");
        o->GetTransform()->SetLocalPosition({float(i % 5) * 2.0f, 0.0f, float(i / 5) * 3.0f});
        auto* ps = o->AddComponent<kvx::ParticleSystem>();
        ps->Stop(true);   // it played on enable with the default pool
        ps->maxParticles = 300;
        ps->rateOverTime = 300.0f;
        ps->startLifetime = kvx::FloatRange(0.9f, 1.1f);
        ps->shape = kvx::ParticleShape::Sphere;
        ps->simulationSpace = i % 2 ? kvx::ParticleSpace::World : kvx::ParticleSpace::Local;
        ps->Play();
        ps->Simulate(1.5f);
        auto* pr = o->AddComponent<kvx::ParticleRenderer>();
        pr->renderMode = i % 3 == 0 ? kvx::ParticleRenderMode::StretchedBillboard : kvx::ParticleRenderMode::Billboard;
        pr->randomRotation = true;
        pr->alphaOverLifetime = kvx::AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 0.0f);
        systems.push_back(ps);
        renderers.push_back(pr);
    }
    // Warm up: every mesh reaches the largest count it will see.
    for (int f = 0; f < 120; ++f) {
        for (auto* ps : systems) ps->Step(1.0f / 60.0f);
        for (auto* pr : renderers) pr->BuildMesh(cam);
    }
    uint64_t allocs = 0, frames = 0;
    size_t quads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto* ps : systems) ps->Step(1.0f / 60.0f);
        state.ResumeTiming();
        kvx::bench::AllocationScope scope;
        for (auto* pr : renderers) pr->BuildMesh(cam);
        allocs += scope.Count();
        ++frames;
        quads = 0;
        for (auto* pr : renderers) quads += pr->QuadCount();
    }
    state.counters["allocs/frame"] = frames ? double(allocs) / double(frames) : 0.0;
    state.counters["quads"] = double(quads);
}
BENCHMARK(BM_BuildQuadsOf20Systems)->Unit(benchmark::kMicrosecond);

} // namespace
