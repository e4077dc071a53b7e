// The fly-in of a level's objects around the runner (LevelManager's tile
// update) for levels of 500 to 50,000 objects, one every beat, with the runner
// half-way along: the scan starts at the last object switched off behind the
// runner and stops at the first one still too far ahead, so the figures must
// not grow with the level's length.
//
// Goals: the same time per update for every length (about a dozen objects
// visited: 3 behind, the lookahead of 8 ahead and the one that stops the
// scan); 0 allocations per update ("allocs" per iteration). Measured on the
// shared development machine: 0.29 us an update for 500, 5,000 and 50,000
// objects alike, with no allocation.
#include <benchmark/benchmark.h>

#include "bench_alloc.h"
#include "core/level_manager.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/level_object.h"
#include "gameplay/player.h"
#include "gameplay/register_types.h"
#include "support/fresh_managers.h"

namespace {

using namespace kvx;

class LongLevel {
public:
    explicit LongLevel(int objects) {
        RegisterGameplayTypes();
        scene = world.CreateScene("Bench");
        SceneObject* managers = scene->CreateObject("Managers");
        gameplay = managers->CreateChild("Gameplay")->AddComponent<GameplayManager>();
        gameplay->Initialize();
        levels = managers->CreateChild("Levels")->AddComponent<LevelManager>();
        SceneObject* rig = scene->CreateObject("PlayerRoot");
        follow = rig->CreateChild("FollowRoot")->GetTransform();
        Player* player = rig->AddComponent<Player>();
        player->followRoot = follow;
        levels->player = player;
        levels->Initialize();

        Scene* levelScene = world.CreateScene("Level_Bench");
        SceneObject* root = levelScene->CreateObject("Level");
        level = root->AddComponent<Level>();
        level->length = objects;
        for (int i = 0; i < objects; ++i) {
            SceneObject* o = root->CreateChild("Object");
            o->GetTransform()->SetLocalPosition(glm::vec3(0.0f, 0.0f, static_cast<float>(i) * 1.5f));
            LevelObject* object = o->AddComponent<LevelObject>();
            object->objectTransform = o->GetTransform();
            level->levelObjects.push_back(object);
        }
        levels->ForceLoadLevel(level, levelScene);
        // The runner half-way along, every object up to it flown in and those behind switched off.
        runnerZ = static_cast<float>(objects / 2) * 1.5f;
        follow->SetLocalPosition(glm::vec3(0.0f, 0.0f, runnerZ));
        levels->startTween = 0.25f;
        levels->startUpdateIndex = 0;
        levels->UpdateTiles(0.0f);
    }

    // One frame's update, the runner a sixtieth of a beat further on (wrapping within one beat).
    void Step() {
        step = (step + 1) % 60;
        follow->SetLocalPosition(glm::vec3(0.0f, 0.0f, runnerZ + 1.5f * static_cast<float>(step) / 60.0f));
        levels->UpdateTiles(1.0f / 60.0f);
    }

    World world;
    Scene* scene = nullptr;
    GameplayManager* gameplay = nullptr;
    LevelManager* levels = nullptr;
    Level* level = nullptr;
    Transform* follow = nullptr;
    float runnerZ = 0.0f;
    int step = 0;
};

void BM_TileUpdate(benchmark::State& state) {
    LongLevel track(static_cast<int>(state.range(0)));
    for (int i = 0; i < 120; ++i) track.Step();   // warm
    kvx::bench::AllocationScope allocations;
    for (auto _ : state) track.Step();
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations.Count()), benchmark::Counter::kAvgIterations);
    state.counters["startUpdateIndex"] = static_cast<double>(track.levels->startUpdateIndex);
    test::ClearManagerInstances();
}
BENCHMARK(BM_TileUpdate)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);

} // namespace
