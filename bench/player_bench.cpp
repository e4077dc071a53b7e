// One frame of the runner (Player::Tick) on a level-sized track: 200 track
// tiles of one beat in three lanes plus 300 trigger obstacles, the runner
// moving, changing lanes, jumping and gliding. The frame's cost is mostly its
// ground probes (up to three ray casts into a one-hit buffer).
//
// Goals: a frame well under the physics world's own trigger pass; 0
// allocations per frame once warm ("allocs" per iteration). Measured on the
// development machine: about 11 us a frame, most of it the one sync of the
// 500 colliders before the probes (about 14 ns a collider), allocs 0.
#include <benchmark/benchmark.h>

#include "bench_alloc.h"
#include "core/debug_manager.h"
#include "core/register_types.h"
#include "engine/core/layers.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/player.h"
#include "support/fresh_managers.h"

namespace {

using namespace kvx;

constexpr float kBeat = 1.5f;

uint64_t Allocations() { return bench::AllocationCount() + PhysicsWorld::BulletAllocations(); }

class Run {
public:
    Run() {
        RegisterGameLayers();
        scene = world.CreateScene("Bench");
        gameplay = scene->CreateObject("Gameplay")->AddComponent<GameplayManager>();
        gameplay->Initialize();
        const int track = Layers::NameToLayer("Track");
        for (int row = 0; row < 200; ++row) {
            SceneObject* tile = scene->CreateObject("Tile");
            tile->SetLayer(track);
            tile->GetTransform()->SetPosition({0.0f, -0.5f, row * kBeat});
            tile->AddComponent<BoxCollider>()->size = {4.5f, 1.0f, kBeat};
        }
        for (int i = 0; i < 300; ++i) {
            SceneObject* o = scene->CreateObject("Obstacle");
            o->SetTag("Obstacle");
            o->GetTransform()->SetPosition({(i % 3 - 1) * kBeat, 0.5f, (i / 3) * 3.0f + 20.0f});
            BoxCollider* b = o->AddComponent<BoxCollider>();
            b->isTrigger = true;
            b->size = {1.0f, 1.0f, 0.3f};
        }

        SceneObject* root = scene->CreateObject("PlayerRoot");
        player = root->AddComponent<Player>();
        player->obstacleMask = static_cast<int>(Layers::Mask({"Track"}));
        SceneObject* follow = root->CreateChild("FollowRoot");
        SceneObject* body = follow->CreateChild("Body");
        SceneObject* rig = body->CreateChild("CameraOffset");
        rig->CreateChild("GameCamera")->AddComponent<Camera>();
        SceneObject* col = follow->CreateChild("Collider");
        CapsuleCollider* capsule = col->AddComponent<CapsuleCollider>();
        capsule->isTrigger = true;
        capsule->radius = 0.3f;
        capsule->height = 1.8f;
        capsule->center = {0.0f, 0.9f, 0.0f};
        player->followRoot = follow->GetTransform();
        player->playerNode = body->GetTransform();
        player->cameraNode = rig->GetTransform();
        player->playerCollider = capsule;
        player->Init();
        Start();
    }
    ~Run() { test::ClearManagerInstances(); }

    void Start() {
        player->Restart();
        gameplay->currentState = GameplayManager::GameplayState::playing;
        player->Setup(160.0f);
        frame = 0;
    }

    void Frame() {
        // A move every few frames, as a player gives them; back to the start before the track ends.
        if (frame % 24 == 0) player->SwipedUp();
        if (frame % 24 == 12) player->SwipedDown();
        if (frame % 40 == 5) player->SwipedLeft();
        if (frame % 40 == 25) player->SwipedRight();
        gameplay->gameplayDeltaTime = 1.0f / 60.0f;
        player->Tick();
        if (++frame == 60 * 60) Start();
    }

    World world;
    Scene* scene = nullptr;
    GameplayManager* gameplay = nullptr;
    Player* player = nullptr;
    int frame = 0;
};

void BM_PlayerFrame(benchmark::State& state) {
    Run run;
    for (int i = 0; i < 600; ++i) run.Frame();   // warm
    const uint64_t before = Allocations();
    for (auto _ : state) run.Frame();
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(Allocations() - before),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlayerFrame);

} // namespace
