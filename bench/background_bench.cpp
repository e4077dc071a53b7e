// One frame of a background (Background::Update) as a run plays: 16 beat
// materials pulsing on every beat, 12 decoration materials fading and the sky
// following the runner. It writes one shader value per listed material.
//
// Goals: a few hundred nanoseconds a frame; 0 allocations per frame once warm
// ("allocs" per iteration). Measured on the development machine: about 200 ns
// a frame, allocs 0.
#include <benchmark/benchmark.h>

#include "bench_alloc.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "gameplay/background.h"
#include "gameplay/gameplay_manager.h"
#include "support/fresh_managers.h"

namespace {

using namespace kvx;

class BackgroundRun {
public:
    BackgroundRun() {
        scene = world.CreateScene("Bench");
        gameplay = scene->CreateObject("Gameplay")->AddComponent<GameplayManager>();
        gameplay->Initialize();
        gameplay->currentState = GameplayManager::GameplayState::playing;
        SceneObject* root = scene->CreateObject("Background");
        bg = root->AddComponent<Background>();
        const BeatManager::BeatType types[] = {BeatManager::BeatType::first, BeatManager::BeatType::second,
                                               BeatManager::BeatType::third, BeatManager::BeatType::fourth};
        for (int i = 0; i < 16; ++i) {
            Background::BeatMaterial b;
            b.beats = types[i % 4];
            b.materialAsset = Material::Make("Kovalux/World");
            bg->beatMaterials.push_back(b);
        }
        for (int i = 0; i < 12; ++i) bg->decoreMaterialAssets.push_back(Material::Make("Kovalux/World"));
        bg->skybox = root->CreateChild("Sky")->GetTransform();
        follow = scene->CreateObject("FollowRoot")->GetTransform();
        bg->skyboxFollowTransform = follow;
        bg->Restart();
    }
    ~BackgroundRun() { test::ClearManagerInstances(); }

    void Frame() {
        // 160 beats per minute at 60 frames per second: a beat every 22.5 frames.
        if (frame % 22 == 0) bg->Beat(beat++ % 4);
        gameplay->gameplayDeltaTime = 1.0f / 60.0f;
        follow->SetPosition({0.0f, 0.0f, frame * 0.067f});
        bg->Update();
        if (++frame == 60 * 60) frame = 0;
    }

    World world;
    Scene* scene = nullptr;
    GameplayManager* gameplay = nullptr;
    Background* bg = nullptr;
    Transform* follow = nullptr;
    int frame = 0, beat = 0;
};

void BM_BackgroundFrame(benchmark::State& state) {
    BackgroundRun run;
    for (int i = 0; i < 120; ++i) run.Frame();   // warm: every property slot exists
    const uint64_t before = bench::AllocationCount();
    for (auto _ : state) run.Frame();
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(bench::AllocationCount() - before),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BackgroundFrame);

} // namespace
