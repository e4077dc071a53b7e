// The physics module among 500 colliders laid out like a level: rows of
// obstacles in three lanes along +z, a few of them moving (hammers,
// pendulums), collectables and shake volumes as triggers, and the runner's
// trigger capsule moving forward every step.
//
// Goals: a trigger pass well under 50 us with 25 colliders moving (a fixed
// step is 20 ms); a sphere cast or a ray in a few microseconds; 0
// allocations per pass and per query once warm ("allocs" per iteration).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "bench_alloc.h"

namespace {

using namespace kvx;

// Heap allocations so far: operator new (the shared counting allocator)
// plus Bullet's own allocator, which goes to malloc and so is counted apart.
uint64_t Allocations() { return bench::AllocationCount() + PhysicsWorld::BulletAllocations(); }

constexpr int kColliders = 500;
constexpr int kTriggers = 60;   // collectables and shake volumes among them
constexpr float kBeat = 1.5f;

class Level {
public:
    explicit Level(int movingCount) {
        world.time.fixedDeltaTime = 0.02f;
        scene = world.CreateScene("Bench");
        // Track layout: one collider per lane and row; rows one beat apart.
        for (int i = 0; i < kColliders - 1; ++i) {
            int lane = i % 3 - 1, row = i / 3;
            SceneObject* o = scene->CreateObject("Obstacle");
            o->GetTransform()->SetLocalPosition({lane * kBeat, 0.5f, row * kBeat});
            if (i % (kColliders / kTriggers) == 0) {
                auto* s = o->AddComponent<SphereCollider>();
                s->radius = 0.4f;
                s->isTrigger = true;
            } else {
                auto* b = o->AddComponent<BoxCollider>();
                b->size = {1.0f, 1.0f, 0.3f};
            }
            if (static_cast<int>(moving.size()) < movingCount && i % 7 == 3) moving.push_back(o->GetTransform());
        }
        SceneObject* runner = scene->CreateObject("Runner");
        player = runner->GetTransform();
        auto* capsule = runner->AddComponent<CapsuleCollider>();
        capsule->radius = 0.3f;
        capsule->height = 1.8f;
        capsule->center = {0, 0.9f, 0};
        capsule->isTrigger = true;
        physics = &world.Module<PhysicsWorld>();
        physics->FixedStep();
    }

    // Moves the runner and the moving obstacles as a frame of play would.
    void Advance() {
        ++step;
        float z = std::fmod(step * 0.08f, (kColliders / 3) * kBeat);
        player->SetLocalPosition({0.0f, 0.0f, z});
        for (size_t i = 0; i < moving.size(); ++i) {
            glm::vec3 p = moving[i]->LocalPosition();
            p.y = 0.5f + 0.4f * std::sin(step * 0.1f + float(i));
            moving[i]->SetLocalPosition(p);
        }
    }

    World world;
    Scene* scene = nullptr;
    PhysicsWorld* physics = nullptr;
    Transform* player = nullptr;
    std::vector<Transform*> moving;
    int step = 0;
};

void BM_TriggerPass(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)));
    for (int i = 0; i < 200; ++i) {   // warm: pair cache, arrays and Bullet's stacks at their working size
        level.Advance();
        level.physics->FixedStep();
    }
    size_t enters = 0;
    uint64_t allocs = Allocations();
    for (auto _ : state) {
        level.Advance();
        level.physics->FixedStep();
        enters += level.physics->TriggerEnters().size();
    }
    allocs = Allocations() - allocs;
    const double n = static_cast<double>(state.iterations());
    state.counters["colliders"] = static_cast<double>(level.physics->ColliderCount());
    state.counters["moving"] = static_cast<double>(level.moving.size() + 1);
    state.counters["enters_per_pass"] = static_cast<double>(enters) / n;
    state.counters["allocs"] = static_cast<double>(allocs) / n;
}
BENCHMARK(BM_TriggerPass)->Arg(0)->Arg(25)->Unit(benchmark::kMicrosecond);

// A sync with nothing moved: what every query pays first while
// autoSyncTransforms is on.
void BM_SyncStill(benchmark::State& state) {
    Level level(0);
    for (auto _ : state) level.physics->SyncTransforms();
    state.counters["per_collider"] = benchmark::Counter(static_cast<double>(level.physics->ColliderCount()),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_SyncStill)->Unit(benchmark::kMicrosecond);

// A sphere cast ahead of the runner, 10 units, 16 hits at most.
// Arg: 1 = the cast syncs the 500 transforms first (the default), 0 = it does not.
void BM_SphereCast(benchmark::State& state) {
    Level level(25);
    level.physics->autoSyncTransforms = state.range(0) != 0;
    RaycastHit hits[16];
    int total = 0;
    for (int i = 0; i < 100; ++i) level.physics->SphereCastNonAlloc({0, 0.9f, i * 0.5f}, 0.5f, {0, 0, 1}, hits, 16, 10.0f);
    uint64_t allocs = Allocations();
    float z = 0.0f;
    for (auto _ : state) {
        z = z > 600.0f ? 0.0f : z + 0.37f;
        total += level.physics->SphereCastNonAlloc({0, 0.9f, z}, 0.5f, {0, 0, 1}, hits, 16, 10.0f);
        benchmark::DoNotOptimize(hits);
    }
    allocs = Allocations() - allocs;
    const double n = static_cast<double>(state.iterations());
    state.counters["hits_per_cast"] = total / n;
    state.counters["allocs"] = static_cast<double>(allocs) / n;
}
BENCHMARK(BM_SphereCast)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The runner's three ground probes: rays of 3 units down from 2 above the body.
// Arg: 1 = each ray syncs first (the default), 0 = it does not.
void BM_GroundProbes(benchmark::State& state) {
    Level level(25);
    level.physics->autoSyncTransforms = state.range(0) != 0;
    RaycastHit hit;
    int found = 0;
    for (int i = 0; i < 100; ++i) found += level.physics->Raycast({0, 2, i * 0.5f}, {0, -1, 0}, &hit, 3.0f);
    found = 0;
    uint64_t allocs = Allocations();
    float z = 0.0f;
    for (auto _ : state) {
        z = z > 600.0f ? 0.0f : z + 0.37f;
        const glm::vec3 from(0.0f, 2.0f, z);
        found += level.physics->Raycast(from, {0, -1, 0.27f}, &hit, 3.0f);
        found += level.physics->Raycast(from, {0, -1, 0}, &hit, 3.0f);
        found += level.physics->Raycast(from, {0, -1, -0.17f}, &hit, 3.0f);
    }
    allocs = Allocations() - allocs;
    const double n = static_cast<double>(state.iterations());
    state.counters["hits_per_frame"] = found / n;
    state.counters["allocs"] = static_cast<double>(allocs) / n;
}
BENCHMARK(BM_GroundProbes)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
