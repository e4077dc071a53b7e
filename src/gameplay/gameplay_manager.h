// GameplayManager: the state of the current run. It counts what the run
// collected, its progress, shields and checkpoints, and in the blitz modes
// the totals of a chain of levels. Every other part of a run reacts to its
// callbacks. Checkpoint marks a checkpoint in a level scene.
//
// Contents: enums · run state · callbacks · operations · Checkpoint.
#pragma once

#include "core/game_types.h"
#include "core/manager.h"
#include "engine/core/event.h"
#include "engine/core/object.h"

namespace kvx {

class Animator;
class Collider;

class GameplayManager : public Manager {
public:
    static GameplayManager* Instance;

    // The run's shared types (core/game_types.h).
    using GameplayState = kvx::GameplayState;
    using CollectType = kvx::CollectType;
    using FlashType = kvx::FlashType;

    // Run state (nothing is set in the scene) ------------------------------------
    GameplayState currentState = GameplayState::waiting;
    float gameplayDeltaTime = 0.0f;        // scaled frame time; 0 while time stands still
    float fixedGameplayDeltaTime = 0.0f;
    bool hasUsedShield = false;
    bool hasUsedCheckpoint = false;
    bool died = false;
    int checkpointReached = 0;             // 0 = none
    float checkpointPercentage = 0.0f;
    int checkpointDiamonds = 0, checkpointCrowns = 0;
    float percentageCompleted = 0.0f;
    int diamondsCollected = 0, crownsCollected = 0;
    float playTime = 0.0f;
    float blitzPlayTime = 0.0f, blitzPercentageCompleted = 0.0f;
    int blitzCompletedScore = 0, blitzTotalDiamonds = 0, blitzTotalCrowns = 0;
    int shieldsActive = 0, shieldsSpent = 0;

    // Practice: a run of the selected level from a chosen beat, at its normal speed, that records
    // nothing (no statistics, no achievement progress, no analytics). A death goes straight back
    // to the start (or to the last checkpoint passed since), a restart to the start; the end
    // portal returns to the level map with the practice popup open again.
    bool practice = false;
    int practiceBeat = 0;

    // Callbacks -------------------------------------------------------------------
    Event<> StartLevel;
    Event<> RestartLevel;
    Event<> MoveToCheckpoint;
    Event<float> ReachedCheckpoint;
    Event<> PlayerDied;
    Event<> GameOver;
    Event<> ShieldBroke;
    Event<CollectType> CollectedItem;
    Event<FlashType> FullScreenFlash;

    // Operations ------------------------------------------------------------------
    void Initialize() override;
    void Tick() override;
    void FixedTick() override;
    void OnDestroy() override;     // Instance forgets a manager that is gone

    void SetState(GameplayState state);
    GameplayState GetGameplayState() const { return currentState; }
    void PlaySelectedLevel();
    void PercentageIncreased(float percentage);
    float GetPercentCompleted() const { return percentageCompleted; }
    void HitCheckpoint(int checkpointIndex, float percentage);
    float GetCheckpointPercentage() const { return checkpointPercentage; }
    void ShowCheckpointPopup();
    void CollectedDiamond();
    void CollectedCrown();
    void FlashScreen(FlashType type);
    int GetCurrentScore() const;
    int GetFinalScore() const { return blitzCompletedScore; }
    int GetDiamondsCollected() const;
    int GetCrownsCollected() const;
    float GetBlitzPercentageComplete() const { return blitzPercentageCompleted; }
    void ActivateShield();
    bool IsShieldActive() const { return shieldsActive - shieldsSpent > 0; }
    int GetShieldsCurrentlySpent() const { return shieldsSpent; }
    void SpendShield();
    void SaveSpentLifeAndShields();
    void Restart();
    // Practice from `beat` of the loaded level: the run waits there for its start flick.
    void StartPractice(int beat);
    void EndPractice() { practice = false; }

    static void RegisterType(TypeBuilder<GameplayManager>& t);

private:
    void EnterGameOver();
    void PlacePracticeStart();
    // Bound methods take numbers, not enums: the harness and buttons set a state by its value.
    void SetStateNumber(int state) { SetState(static_cast<GameplayState>(state)); }
};

// A checkpoint marker in a level scene.
class Checkpoint : public Component {
public:
    Ref<Animator> animator;      // bool "Active"
    int checkpointIndex = 1;     // 1 or more
    float percentage = 0.0f;     // computed when first updated

    void Start() override;
    void Restart();
    void OnTriggerEnter(Collider* other) override;

    static void RegisterType(TypeBuilder<Checkpoint>& t);
};

// CheckState() is called by the death animation as an animation event.
class CheckCheckpointState : public Component {
public:
    void CheckState();
    static void RegisterType(TypeBuilder<CheckCheckpointState>& t);
};

} // namespace kvx
