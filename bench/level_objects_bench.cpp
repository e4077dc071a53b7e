// One world frame of a level's worth of level objects in place and running:
// 100 hammers, 100 pendulums, 100 disappearing tiles and 50 cannons, each with
// its animator, the sound queue and a shake pool. The frame's cost is mostly
// the animators; the objects themselves add a few comparisons and one
// animator parameter write each.
//
// Goals: 0 allocations per frame once warm ("allocs" per iteration); the
// objects' own share small next to their animators'. Measured on the shared
// development machine: 40 to 52 us a frame for the 350 objects and their
// animators; "allocs" shows about one allocation in ten thousand iterations,
// which a frame-by-frame count does not find inside any frame (it is the
// benchmark loop's own).
#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#include "bench_alloc.h"
#include "core/level_manager.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/register_types.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/level_objects.h"
#include "gameplay/pool_manager.h"
#include "gameplay/pool_object.h"
#include "gameplay/register_types.h"
#include "presentation/sound_manager.h"
#include "support/fresh_managers.h"

namespace {

using namespace kvx;

// Strike can be entered from any state on the Hammer trigger and raises its three events by
// function name at 0.1, 0.2 and 0.4 s. Exit time 1.0 lets the 0.5 s clip run to its end before
// Idle, so a strike lasts about 30 frames at 1/60 s.
constexpr const char* kHammer = R"({
  "parameters": [{"name": "Hammer", "type": "trigger"}],
  "clips": {"Strike": {"length": 0.5, "curves": [{"path": "", "property": "localEulerAngles.x",
                                                  "curve": {"keys": [[0, 0], [0.25, 90], [0.5, 0]]}}],
                       "events": [{"time": 0.1, "function": "PlaySound"}, {"time": 0.2, "function": "Hammer"},
                                  {"time": 0.4, "function": "HammeredOnce"}]}},
  "states": [{"name": "Idle"}, {"name": "Strike", "clip": "Strike"}],
  "transitions": [{"from": "*", "to": "Strike", "conditions": [{"parameter": "Hammer"}]},
                  {"from": "Strike", "to": "Idle", "exitTime": 1.0}]})";

// Both states play the same looping clip, so the swing curve is evaluated before and after the
// trigger alike. The first and last keys are both -60, so the loop closes without a jump.
constexpr const char* kSwing = R"({
  "parameters": [{"name": "Swing", "type": "trigger"}],
  "clips": {"Swing": {"length": 2, "loop": true, "curves": [{"path": "", "property": "localEulerAngles.z",
                                                            "curve": {"keys": [[0, -60], [1, 60], [2, -60]]}}]}},
  "states": [{"name": "Start", "clip": "Swing"}, {"name": "Swinging", "clip": "Swing"}],
  "transitions": [{"from": "Start", "to": "Swinging", "conditions": [{"parameter": "Swing"}]}]})";

// A bool drives both directions: true leads to Hidden, false leads back, and neither transition
// waits for an exit time. The single key holds the vertical scale at 0 for as long as Hidden
// lasts.
constexpr const char* kHide = R"({
  "parameters": [{"name": "Hide", "type": "bool"}],
  "clips": {"Hidden": {"length": 1, "curves": [{"path": "", "property": "localScale.y", "curve": {"keys": [[0, 0]]}}]}},
  "states": [{"name": "Shown"}, {"name": "Hidden", "clip": "Hidden"}],
  "transitions": [{"from": "Shown", "to": "Hidden", "conditions": [{"parameter": "Hide", "mode": "true"}]},
                  {"from": "Hidden", "to": "Shown", "conditions": [{"parameter": "Hide", "mode": "false"}]}]})";

// Fire has no curves, so a shot moves nothing and costs only its state changes and one PlaySound
// event.
constexpr const char* kShoot = R"({
  "parameters": [{"name": "Shoot", "type": "trigger"}],
  "clips": {"Fire": {"length": 0.5, "events": [{"time": 0.1, "function": "PlaySound"}]}},
  "states": [{"name": "Idle"}, {"name": "Fire", "clip": "Fire"}],
  "transitions": [{"from": "Idle", "to": "Fire", "conditions": [{"parameter": "Shoot"}]},
                  {"from": "Fire", "to": "Idle", "exitTime": 1.0}]})";

// Builds the whole level once and then advances it one frame per call. Objects are created
// inactive, wired to their level and animator, activated together and only then told that they are
// in place. The managers come first, because the objects are set up against them.
class Track {
public:
    Track() {
        RegisterAnimationTypes();
        RegisterGameplayTypes();
        scene = world.CreateScene("Bench");
        gameplay = Make<GameplayManager>("Gameplay");
        gameplay->Initialize();
        gameplay->currentState = GameplayManager::GameplayState::playing;
        sounds = Make<SoundManager>("Sounds");
        sounds->Initialize();

        SceneObject* shake = scene->CreateObject("ShakeTemplate");
        shake->AddComponent<PoolObject_ShakeTrigger>();
        pools = Make<PoolManager>("Pools");
        PoolManager::pool p;
        p.poolName = "Effects";
        p.type = PoolManager::ItemType::Effect;
        // The entry is moved into the pool and the pool into the manager, so each must be filled
        // in before its move, and the list must be complete before Initialize and Startup.
        PoolManager::pool::objects entry;
        entry.name = "Effect_Shake";
        entry.templateObject = shake;
        entry.preloadAmount = 128;   // every hammer may strike in the same frame
        p.templates.push_back(std::move(entry));
        pools->pools.push_back(std::move(p));
        pools->Initialize();
        pools->Startup();

        level = Make<Level>("Level");
        // Each controller is parsed once and shared as const by all objects of its kind.
        auto hammer = Parse(kHammer), swing = Parse(kSwing), hide = Parse(kHide), shoot = Parse(kShoot);
        for (int i = 0; i < 100; ++i) {
            auto* h = Place<LevelObject_Hammer>("Hammer", i, hammer);
            h->level = level;
            // Intervals run from 1 to 4 beats, 25 hammers each, so the hammers do not all share
            // one rhythm.
            h->beatsBetweenHammers = 1 + i % 4;
            h->hammerHead = h->GetTransform();
            auto* pd = Place<LevelObject_Pendulum>("Pendulum", i, swing);
            pd->level_ = level;
            auto* t = Place<LevelObject_Disappearing>("Tile", i, hide);
            // Visible times run from 0.20 to 0.29 s; tile 13 gets 0.23 s. With 0.3 s hidden, the
            // cycles differ in length and the tiles drift out of step.
            t->timeVisible = 0.2f + 0.01f * float(i % 10);
            t->timeInvisible = 0.3f;
            // About a billion toggles, so no tile runs out of them during a measurement.
            t->toggleIterations = 1 << 30;
            // Only even indices get a cannon: 50 of them, which brings the total to 350 objects.
            if (i % 2 == 0) Place<LevelObject_Cannon>("Cannon", i, shoot)->level = level;
        }
        for (SceneObject* o : objects) o->SetActive(true);
        // A separate pass, so every object is active before the first is put in place. The lookup
        // through the base class serves all four kinds.
        for (SceneObject* o : objects) o->GetComponent<LevelObject>()->ObjectInPlace();
    }
    // The body runs before the members are destroyed, so the manager instances are cleared while
    // the world still exists.
    ~Track() { test::ClearManagerInstances(); }

    void Frame() {
        gameplay->gameplayDeltaTime = 1.0f / 60.0f;
        world.Step(1.0f / 60.0f, 1.0 / 60.0);
        // Resetting every frame means the pool only has to cover one frame's strikes: 100 hammers
        // against 128 preloaded instances.
        pools->ResetPool(PoolManager::ItemType::Effect);   // the shakes' effects end at once
        for (auto& slot : sounds->soundsToPlay) slot.sound.clear();   // as the grid releases them
    }

    size_t ObjectCount() const { return objects.size(); }

private:
    template <typename T>
    T* Make(const std::string& name) {
        return scene->CreateObject(name)->AddComponent<T>();
    }

    static std::shared_ptr<const AnimatorController> Parse(const char* json) {
        return AnimatorController::Parse(json, "Bench", "Animators/Bench", AnimationLibrary::Get());
    }

    // The object is deactivated before its components are added, so the caller can still set
    // fields on the returned component before activation. Index 5 lands at x = 1.5, z = 7.5;
    // objects of different kinds with the same index share a position.
    template <typename T>
    T* Place(const std::string& name, int i, const std::shared_ptr<const AnimatorController>& ctl) {
        SceneObject* o = scene->CreateObject(name);
        o->SetActive(false);
        o->GetTransform()->SetPosition({float(i % 3 - 1) * 1.5f, 0.0f, float(i) * 1.5f});
        T* object = o->AddComponent<T>();
        Animator* a = o->AddComponent<Animator>();
        a->SetController(ctl);
        // Each kind names its animator field differently. The untaken branches are discarded for
        // each T, so fields that T lacks do not stop compilation.
        if constexpr (std::is_same_v<T, LevelObject_Hammer>) object->hammerAnimator = a;
        if constexpr (std::is_same_v<T, LevelObject_Pendulum>) object->pendulumAnimator = a;
        if constexpr (std::is_same_v<T, LevelObject_Disappearing>) object->tileAnimator = a;
        if constexpr (std::is_same_v<T, LevelObject_Cannon>) object->cannonAnimator = a;
        objects.push_back(o);
        return object;
    }

    World world;
    Scene* scene = nullptr;
    GameplayManager* gameplay = nullptr;
    SoundManager* sounds = nullptr;
    PoolManager* pools = nullptr;
    Level* level = nullptr;
    std::vector<SceneObject*> objects;
};

void BM_LevelObjectsFrame(benchmark::State& state) {
    Track track;
    for (int i = 0; i < 600; ++i) track.Frame();   // warm: every state, event and pool instance seen
    // Opened after the build and the 600 warm-up frames, so their allocations are not counted.
    bench::AllocationScope allocs;
    for (auto _ : state) track.Frame();
    state.counters["objects"] = static_cast<double>(track.ObjectCount());
    // The total is divided by the iterations: 3 allocations in 30,000 frames would show as 0.0001.
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocs.Count()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LevelObjectsFrame);

} // namespace
