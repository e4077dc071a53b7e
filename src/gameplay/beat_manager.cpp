#include "gameplay/beat_manager.h"

#include <cmath>

#include "core/game_manager.h"
#include "core/level_manager.h"
#include "core/track_grid.h"
#include "engine/animation/animator.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/player.h"

namespace kvx {

BeatManager* BeatManager::Instance = nullptr;

void BeatManager::RegisterType(TypeBuilder<BeatManager>& t) {
    t.Field("player", &BeatManager::player);
    t.Field("totalBeats", &BeatManager::totalBeats);
    t.Field("beat", &BeatManager::beat);
    t.Field("checkpointsTotalBeats", &BeatManager::checkpointsTotalBeats);
    t.Field("checkpointBeat", &BeatManager::checkpointBeat);
    t.Method("Restart", &BeatManager::Restart);
}

void BeatManager::Initialize() { Instance = this; }

void BeatManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void BeatManager::Startup() {
    if (LevelManager* level = LevelManager::Instance)
        if (Player* p = level->player.Get()) player = p->followRoot;
    if (!player) Log::Warning("BeatManager: there is no runner's follow root; no beats are counted");

    if (GameplayManager* gameplay = GameplayManager::Instance) {
        // Managers live as long as the app, so the handlers are never removed;
        // the refs keep a test world that drops this object first safe.
        gameplay->MoveToCheckpoint.Add([self = Ref<BeatManager>(this)] {
            if (BeatManager* m = self.Get()) m->MoveToCheckpoint();
        });
        gameplay->ReachedCheckpoint.Add([self = Ref<BeatManager>(this)](float percentage) {
            if (BeatManager* m = self.Get()) m->ReachedCheckpoint(percentage);
        });
    }
}

float BeatManager::SeenAheadZ() {
    // The picture's beat leads the run's by the visual offset, while a run plays.
    const GameManager* game = GameManager::Instance;
    const GameplayManager* gameplay = GameplayManager::Instance;
    const LevelManager* levels = LevelManager::Instance;
    const Level* level = levels ? levels->GetLoadedLevel() : nullptr;
    if (!game || !gameplay || !level || gameplay->currentState != GameplayManager::GameplayState::playing) return 0.0f;
    const float runSpeed = track::RunSpeed(level->levelBPM);
    return static_cast<float>(game->GetVisualOffsetMs()) / 1000.0f * runSpeed;
}

void BeatManager::Tick() {
    const Transform* runner = player.Get();
    if (!runner) return;
    // A beat counts from the moment the runner is seen to enter it.
    const int b = static_cast<int>(std::ceil(track::BeatOf(runner->Position().z + SeenAheadZ())));
    if (b > totalBeats) {
        IncreaseTotalBeats(b - totalBeats);
    } else if (b < totalBeats) {
        Restart();   // the runner went back to the start of the track
    }
}

void BeatManager::IncreaseTotalBeats(int diff) {
    totalBeats += diff;
    // No modulo: several beats in one frame start the bar again at 1.
    beat = beat + diff <= 4 ? beat + diff : 1;
    Beat.Raise(beat - 1);
}

void BeatManager::ReachedCheckpoint(float /*percentage*/) {
    checkpointsTotalBeats = totalBeats;
    checkpointBeat = beat;
}

void BeatManager::MoveToCheckpoint() {
    totalBeats = checkpointsTotalBeats;
    beat = checkpointBeat;
}

void BeatManager::Restart() {
    totalBeats = 0;
    beat = 1;
    checkpointsTotalBeats = 0;
    checkpointBeat = 1;
}

// BeatDebugger ------------------------------------------------------------------------------

void BeatDebugger::RegisterType(TypeBuilder<BeatDebugger>& t) {
    t.Field("beat", &BeatDebugger::beat);
    t.Field("step", &BeatDebugger::step);
    t.Field("player", &BeatDebugger::player);
    t.Method("Restart", &BeatDebugger::Restart);
}

void BeatDebugger::Start() {
    if (!GameManager::Instance) return;   // a level scene opened on its own has no run
    if (!player) player = World::Get().FindObjectOfType<Player>(true);
    if (GameplayManager* gameplay = GameplayManager::Instance) {
        restartHandle = gameplay->RestartLevel.Add([self = Ref<BeatDebugger>(this)] {
            if (BeatDebugger* d = self.Get()) d->Restart();
        });
        subscribedTo = gameplay;
    }
}

void BeatDebugger::Update() {
    const Player* p = player.Get();
    if (!p) return;
    const Transform* runner = p->followRoot ? p->followRoot.Get() : p->GetTransform();
    const glm::vec3 at = runner->Position();
    GetTransform()->SetPosition(at);
    const int current = static_cast<int>(std::floor(track::BeatOf(at.z + BeatManager::SeenAheadZ())));
    if (current > step) {
        step = current;
        if (Animator* a = beat.Get()) a->SetTrigger("Beat");
    }
}

void BeatDebugger::OnDestroy() {
    if (GameplayManager* gameplay = subscribedTo.Get()) gameplay->RestartLevel.Remove(restartHandle);
    subscribedTo.Reset();
    restartHandle = 0;
}

} // namespace kvx
