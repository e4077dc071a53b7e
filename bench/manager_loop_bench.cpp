// The manager loop in steady state: one LogicSystem holding 12 managers that
// override every phase, beside N ordinary components that override
// FixedUpdate, Update and LateUpdate. One iteration is one World::Step of
// 1/60 s with a fixed step of 1/60 s, so every frame has one fixed step.
//
// Figures: time per frame, and "allocs/frame" (heap allocations per frame,
// counted by bench_alloc). The goal for allocations is 0.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_alloc.h"
#include "core/logic_system.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace {

using namespace kvx;

constexpr int kManagers = 12;
constexpr int kWarmUpFrames = 10;
constexpr float kFrame = 1.0f / 60.0f;

// Trivial work in every phase, kept observable so that it is not folded away.
class BenchManager : public Manager {
public:
    uint64_t work = 0;
    void Initialize() override { ++work; }
    void Startup() override { ++work; }
    void FixedTick() override { ++work; }
    void Tick() override { ++work; }
    void LateTick() override { ++work; }
    static void RegisterType(TypeBuilder<BenchManager>&) {}
};

class BenchComponent : public Component {
public:
    uint64_t work = 0;
    void FixedUpdate() override { ++work; }
    void Update() override { ++work; }
    void LateUpdate() override { ++work; }
};

// A world with the managers on children of one "Managers" root and the
// components on roots of their own, as level objects are.
struct LoopScene {
    explicit LoopScene(int components) {
        world.time.fixedDeltaTime = kFrame;
        Scene* scene = world.CreateScene("Main");
        SceneObject* root = scene->CreateObject("Managers");
        root->SetActive(false);   // wake everything at once, as a scene load does
        auto system = std::make_unique<LogicSystem>();
        for (int i = 0; i < kManagers; ++i) {
            auto* m = root->CreateChild("Manager")->AddComponent<BenchManager>();
            managers.push_back(m);
            system->managerOrder.emplace_back(m);
        }
        root->AddComponent(std::move(system), CallbackMaskOf<LogicSystem>());
        root->SetActive(true);
        for (int i = 0; i < components; ++i)
            parts.push_back(scene->CreateObject("Part")->AddComponent<BenchComponent>());
        for (int i = 0; i < kWarmUpFrames; ++i) world.Step(kFrame, kFrame);
    }

    uint64_t Work() const {
        uint64_t w = 0;
        for (const BenchManager* m : managers) w += m->work;
        for (const BenchComponent* c : parts) w += c->work;
        return w;
    }

    World world;
    std::vector<BenchManager*> managers;
    std::vector<BenchComponent*> parts;
};

void BM_ManagerLoopFrame(benchmark::State& state) {
    bench::AllocationScope setup;
    LoopScene loop(static_cast<int>(state.range(0)));
    // Building the scene allocates; a non-zero figure here shows the counter sees operator new.
    state.counters["setupAllocs"] = static_cast<double>(setup.Count());
    bench::AllocationScope allocations;
    for (auto _ : state) loop.world.Step(kFrame, kFrame);
    uint64_t allocs = allocations.Count();
    benchmark::DoNotOptimize(loop.Work());
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    state.counters["updateList"] = static_cast<double>(loop.world.UpdateListSize());
}
BENCHMARK(BM_ManagerLoopFrame)->ArgName("components")->Arg(1000)->Arg(0);

} // namespace
