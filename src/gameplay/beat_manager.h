// BeatManager counts beats from the runner's position (one beat per 1.5
// units of z) and raises Beat with the bar position 0..3. BeatDebugger is a
// metronome object that flashes on every beat.
//
// Both count the picture's beat: while a run plays, the runner's z moved on
// by the visual offset (GameManager::GetVisualOffsetMs) at the run's speed, so
// the background's pulses are drawn that much ahead of the run's own clock
// and are seen on the heard beat on a display that shows frames late. The
// run itself (contacts, progress, checkpoints) keeps the runner's own z.
#pragma once

#include <cstdint>

#include "core/manager.h"
#include "engine/core/event.h"
#include "engine/core/object.h"

namespace kvx {

class Animator;
class GameplayManager;
class Player;
class Transform;

class BeatManager : public Manager {
public:
    static BeatManager* Instance;

    enum class BeatType : int32_t { first = 2, second = 4, third = 8, fourth = 16 };

    Ref<Transform> player;          // the runner's follow root
    int totalBeats = 0;
    int beat = 1;                   // 1..4
    int checkpointsTotalBeats = 0;
    int checkpointBeat = 1;
    Event<int> Beat;                // bar position 0..3, compared numerically with BeatType

    void Initialize() override;
    void Startup() override;
    void Tick() override;
    void OnDestroy() override;     // Instance forgets a manager that is gone
    void IncreaseTotalBeats(int diff);
    void ReachedCheckpoint(float percentage);
    void MoveToCheckpoint();
    void Restart();
    // How far ahead of the runner's z the picture's beat is: the visual offset at the loaded
    // level's speed while a run plays, else 0.
    static float SeenAheadZ();

    static void RegisterType(TypeBuilder<BeatManager>& t);
};

class BeatDebugger : public Component {
public:
    Ref<Animator> beat;     // trigger "Beat"
    int step = 0;
    Ref<Player> player;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void Restart() { step = 0; }
    static void RegisterType(TypeBuilder<BeatDebugger>& t);
private:
    EventHandle restartHandle = 0;
    Ref<GameplayManager> subscribedTo;   // the handle belongs to this manager's callback
};

} // namespace kvx
