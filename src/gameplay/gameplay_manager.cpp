/*
 * Drives a run through its states: SetState stores the new state and runs its entry effects, some
 * of which call SetState again, so one death or restart can pass through several states before the
 * outer call returns. Pickups, shields and progress change the run's counters, which the game over
 * reads and a restart clears; the blitz totals outlive a restart between the levels of a chain.
 * Checkpoint hands its index and position to the manager, which keeps a snapshot of the counts to
 * resume from. CheckCheckpointState brings the death animation back to the manager, which then
 * resumes, offers the checkpoint or lets the death display go on.
 */
#include "gameplay/gameplay_manager.h"

#include <cmath>
#include <string>

#include "core/game_manager.h"
#include "core/level_manager.h"
#include "core/track_grid.h"
#include "engine/animation/animator.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/platform/analytics.h"
#include "engine/platform/game_service.h"
#include "engine/platform/services.h"
#include "services/game_service_manager.h"
#include "ui/ui_manager.h"

namespace kvx {

GameplayManager* GameplayManager::Instance = nullptr;

namespace {

using State = GameplayManager::GameplayState;
using Mode = GameManager::GameModeType;

// Achievement progress of the run's counters (deaths, shields and
// checkpoints used): one step each time, with the banner. Every report of the
// run goes through here; without the game services the step is only logged.
void ReportAchievementStep(GameServiceManager::AchievementType type, const char* what) {
    if (GameplayManager::Instance && GameplayManager::Instance->practice) return;   // practice counts for nothing
    GameServiceManager* services = GameServiceManager::Instance;
    if (!services) {
        Log::Warning(Str("GameplayManager: there are no game services; the ", what, " is not counted for achievements"));
        return;
    }
    services->IncreaseProgress(type, 1, true);
}

bool IsBlitz(Mode mode) { return mode == Mode::blitz || mode == Mode::blitzPlus; }

} // namespace

void GameplayManager::RegisterType(TypeBuilder<GameplayManager>& t) {
    t.Field("currentState", &GameplayManager::currentState);
    t.Field("gameplayDeltaTime", &GameplayManager::gameplayDeltaTime);
    t.Field("fixedGameplayDeltaTime", &GameplayManager::fixedGameplayDeltaTime);
    t.Field("hasUsedShield", &GameplayManager::hasUsedShield);
    t.Field("hasUsedCheckpoint", &GameplayManager::hasUsedCheckpoint);
    t.Field("died", &GameplayManager::died);
    t.Field("checkpointReached", &GameplayManager::checkpointReached);
    t.Field("checkpointPercentage", &GameplayManager::checkpointPercentage);
    t.Field("checkpointDiamonds", &GameplayManager::checkpointDiamonds);
    t.Field("checkpointCrowns", &GameplayManager::checkpointCrowns);
    t.Field("percentageCompleted", &GameplayManager::percentageCompleted);
    t.Field("diamondsCollected", &GameplayManager::diamondsCollected);
    t.Field("crownsCollected", &GameplayManager::crownsCollected);
    t.Field("playTime", &GameplayManager::playTime);
    t.Field("blitzPlayTime", &GameplayManager::blitzPlayTime);
    t.Field("blitzPercentageCompleted", &GameplayManager::blitzPercentageCompleted);
    t.Field("blitzCompletedScore", &GameplayManager::blitzCompletedScore);
    t.Field("blitzTotalDiamonds", &GameplayManager::blitzTotalDiamonds);
    t.Field("blitzTotalCrowns", &GameplayManager::blitzTotalCrowns);
    t.Field("shieldsActive", &GameplayManager::shieldsActive);
    t.Field("shieldsSpent", &GameplayManager::shieldsSpent);
    t.Field("practice", &GameplayManager::practice);
    t.Field("practiceBeat", &GameplayManager::practiceBeat);

    // Handlers the menus' buttons and the harness call by name.
    t.Method("PlaySelectedLevel", &GameplayManager::PlaySelectedLevel);
    t.Method("ShowCheckpointPopup", &GameplayManager::ShowCheckpointPopup);
    t.Method("ActivateShield", &GameplayManager::ActivateShield);
    t.Method("SaveSpentLifeAndShields", &GameplayManager::SaveSpentLifeAndShields);
    t.Method("CollectedDiamond", &GameplayManager::CollectedDiamond);
    t.Method("CollectedCrown", &GameplayManager::CollectedCrown);
    t.Method("SetState", &GameplayManager::SetStateNumber);
    t.Method("StartPractice", &GameplayManager::StartPractice);
    t.Method("EndPractice", &GameplayManager::EndPractice);
}

void GameplayManager::Initialize() { Instance = this; }

void GameplayManager::OnDestroy() {
    // The test keeps a newer manager registered when an older one is destroyed after it.
    if (Instance == this) Instance = nullptr;
}

void GameplayManager::Tick() {
    gameplayDeltaTime = World::Get().time.deltaTime;
    // Only the playing state adds time, so waiting for the start swipe and the death display cost
    // nothing. Resuming from a checkpoint does not reset it: the total includes the attempts
    // before.
    if (currentState == State::playing) playTime += gameplayDeltaTime;
}

void GameplayManager::FixedTick() { fixedGameplayDeltaTime = World::Get().time.fixedDeltaTime; }

// The state machine -------------------------------------------------------------------

void GameplayManager::SetState(GameplayState state) {
    // Stored before the effects run, so listeners of the events raised below read the new state.
    // When a case calls SetState again, the rest of the outer case still runs afterwards, under
    // whatever state the inner call left.
    currentState = state;
    LevelManager* level = LevelManager::Instance;
    GameManager* game = GameManager::Instance;

    switch (state) {
    case State::waiting:
    case State::intro: break;

    case State::playing:
        // After a checkpoint the music already waits at the checkpoint's time.
        if (!hasUsedCheckpoint && level) level->SkipMusicTo(0.0f);
        if (level) level->UnPauseLevel(true);
        if (level && level->GetLoadedLevel()) StartLevel.Raise();
        break;

    case State::died:
        if (game && game->GetSelectedLevel()) game->SetLastDeath(game->GetSelectedLevel()->levelId, percentageCompleted);
        if (level) level->PauseLevel();
        if (AudioManager* audio = AudioManager::Instance()) audio->Play("sfx_death", 1.0f);
        // With no checkpoint the run ends inside this call: dead and gameOver are passed through
        // and EnterGameOver has set waiting before PlayerDied is raised. With one, the state stays
        // died until the player's next step is settled through ShowCheckpointPopup.
        if (checkpointReached <= 0) SetState(State::dead);
        PlayerDied.Raise();
        break;

    case State::dead:
        // Must be set before gameOver is entered, because EnterGameOver reads it to stop a blitz
        // chain. A run that reaches gameOver without passing through here keeps it false and may
        // go on to the next level.
        died = true;
        GameOver.Raise();
        ReportAchievementStep(GameServiceManager::AchievementType::Die, "death");
        SetState(State::gameOver);
        break;

    case State::useCheckpoint:
        currentState = State::waiting;   // the next start swipe resumes from the checkpoint
        hasUsedCheckpoint = true;
        // Raised before the counts are put back, so its listeners still see what the runner held
        // at death.
        MoveToCheckpoint.Raise();
        diamondsCollected = checkpointDiamonds;
        crownsCollected = checkpointCrowns;
        if (level) level->ResetToCheckpoint();
        ReportAchievementStep(GameServiceManager::AchievementType::UseCheckpoint, "checkpoint");
        // ReportAchievementStep checks for practice itself, but this saved counter needs its own
        // test; a practice run gets a null level here and saves nothing.
        if (GameManager::Level* selected = game && !practice ? game->GetSelectedLevel() : nullptr) {
            selected->checkpointsUsed += 1;
            game->SaveLevelData(*selected);
        }
        break;

    case State::gameOver: EnterGameOver(); break;

    case State::restart:
        // The chain's totals start again only on the first level of the mode.
        if (!game || game->GetSelectedLevelIndex(game->GetCurrentGameModeType()) == 0) {
            blitzPlayTime = 0.0f;
            blitzPercentageCompleted = 0.0f;
            blitzCompletedScore = 0;
            blitzTotalDiamonds = 0;
            blitzTotalCrowns = 0;
        }
        // Clears the counters and raises RestartLevel while the state is still restart; waiting
        // follows only after the listeners are done.
        Restart();
        if (level) level->StopMusic();
        SetState(State::waiting);
        // Has to come last: Restart has just zeroed the checkpoint fields that this fills in. It
        // also sets hasUsedCheckpoint again, without which the next start would send the music
        // back to 0.
        if (practice) PlacePracticeStart();
        break;
    }
}

// The flag and the beat are set before the restart because its last step reads both to place the
// start. A negative beat becomes 0.
void GameplayManager::StartPractice(int beat) {
    practice = true;
    practiceBeat = std::max(beat, 0);
    SetState(State::restart);
}

// Leaves the run waiting at the level's beginning when no level is loaded or its length is not
// positive. Otherwise checkpointReached becomes at least 1, which makes a later death wait for
// ShowCheckpointPopup instead of ending the run.
void GameplayManager::PlacePracticeStart() {
    const LevelManager* levels = LevelManager::Instance;
    const Level* level = levels ? levels->GetLoadedLevel() : nullptr;
    if (!level || level->length <= 0) return;
    // The start stands in for a checkpoint: the run resumes there as from one.
    checkpointReached = std::max(checkpointReached, 1);
    // The beat as a fraction of the level: beat 48 of a level 192 beats long gives 0.25.
    checkpointPercentage = static_cast<float>(practiceBeat) / static_cast<float>(level->length);
    checkpointDiamonds = checkpointCrowns = 0;
    SetState(State::useCheckpoint);
}

void GameplayManager::EnterGameOver() {
    // Returning from this branch keeps a practice run out of the analytics, the recorded results
    // and the end screen below.
    if (practice) {
        // Through the end portal: back to the level map, to choose another start.
        SetState(State::waiting);
        EndPractice();
        if (UIManager* ui = UIManager::Instance) {
            ui->PushIn("MENU_MAINMENU");
            ui->PopIn("POPUP_PRACTICE", true);
        }
        return;
    }
    GameManager* game = GameManager::Instance;
    const Mode mode = game ? game->GetCurrentGameModeType() : Mode::classic;
    GameManager::Level* selected = game ? game->GetSelectedLevel() : nullptr;

    if (selected) {
        if (IAnalytics* analytics = Services().analytics) {
            // Analytics counts levels from 1, the mode's list from 0.
            const int index = game->GetSelectedLevelIndex(mode) + 1;
            // An exact comparison works because PercentageIncreased clamps progress to 1, so a
            // finished run holds exactly that value.
            if (percentageCompleted < 1.0f)
                analytics->SendLevelFail(index, selected->levelId, {{"percentage", percentageCompleted}});
            else
                analytics->SendLevelComplete(index, selected->levelId,
                                             {{"shieldsSpent", shieldsSpent}, {"usedCheckpoint", hasUsedCheckpoint}});
        }
    }

    // Set before the results are recorded, so the code called below no longer finds gameOver as
    // the state.
    SetState(State::waiting);

    switch (mode) {
    case Mode::classic:
    case Mode::classicPlus:
    case Mode::nightmare:
        // The last argument says whether the run had help: a resume from a checkpoint or a broken
        // shield.
        if (game)
            game->ClassicGameOver(percentageCompleted, diamondsCollected, crownsCollected, playTime,
                                  hasUsedCheckpoint || hasUsedShield);
        break;

    case Mode::blitz:
    case Mode::blitzPlus: {
        // A sum of fractions, not an average: two finished levels and a death halfway through the
        // third give 2.5.
        blitzPercentageCompleted += percentageCompleted;
        const int score = GetCurrentScore();   // already holds the earlier levels of the chain
        // Assigned rather than added, because the score includes the earlier total: a finished
        // level with 5 diamonds and 2 crowns makes 100 + 50 + 50 = 200, and half of the next with
        // 1 diamond makes 50 + 10 + 200 = 260. Use the local score from here on; until Restart
        // clears the run's counters, another GetCurrentScore call would count this level twice.
        blitzCompletedScore = score;
        blitzTotalDiamonds += diamondsCollected;
        blitzTotalCrowns += crownsCollected;
        blitzPlayTime += playTime;
        if (!game) break;
        std::vector<GameManager::Level>& array = game->GetLevels(mode);
        const int index = game->GetSelectedLevelIndex(mode);
        if (index + 1 < static_cast<int>(array.size()) && !died) {
            // The next level is selected before the restart, because the restart case looks at the
            // selected index and keeps the chain's totals when it is not 0.
            game->SelectLevel(&array[static_cast<size_t>(index) + 1], true, mode);
            SetState(State::restart);
            if (UIManager::Instance) UIManager::Instance->PushIn("MENU_INGAME");
            return;   // the chain goes on with the next level
        }
        game->BlitzGameOver(score, blitzTotalDiamonds, blitzTotalCrowns, blitzPlayTime);
        break;
    }

    case Mode::endless: return;   // nothing is recorded and no end screen opens
    }

    if (UIManager* ui = UIManager::Instance) {
        ui->PushIn("MENU_ENDSCREEN");
        ui->PushOutInstant();
    }
}

// Operations ---------------------------------------------------------------------------

void GameplayManager::PlaySelectedLevel() {
    SetState(State::playing);
    GameManager* game = GameManager::Instance;
    GameManager::Level* selected = game ? game->GetSelectedLevel() : nullptr;
    // The run is already under way here; only the analytics report needs a selected level and a
    // run that is not practice.
    if (!selected || practice) return;
    if (IAnalytics* analytics = Services().analytics)
        analytics->SendLevelStart(game->GetSelectedLevelIndex(game->GetCurrentGameModeType()) + 1, selected->levelId);
}

// Sets the progress rather than adding to it, so a smaller value lowers it. Values are held to
// 0..1, and a NaN becomes 0 because fmax returns its other argument.
void GameplayManager::PercentageIncreased(float percentage) {
    percentageCompleted = std::fmin(std::fmax(percentage, 0.0f), 1.0f);
}

// Takes the snapshot that useCheckpoint restores: with 7 diamonds here and 9 at death, the run
// resumes with 7. The latest call wins, whatever its index.
void GameplayManager::HitCheckpoint(int checkpointIndex, float percentage) {
    checkpointReached = checkpointIndex;
    checkpointPercentage = percentage;
    checkpointDiamonds = diamondsCollected;
    checkpointCrowns = crownsCollected;
    ReachedCheckpoint.Raise(percentage);
}

void GameplayManager::ShowCheckpointPopup() {
    if (practice) {
        // Practice goes on at once from its start, or from the last checkpoint passed.
        if (LevelManager::Instance) LevelManager::Instance->UnPauseLevel(false);
        SetState(State::useCheckpoint);
        return;
    }
    if (checkpointReached <= 0) {
        // Nothing to offer: time runs again for the death display, the music stays off.
        if (LevelManager::Instance) LevelManager::Instance->UnPauseLevel(false);
        return;
    }
    // Unlike the two cases above, this one does not unpause the level and leaves the state as it
    // is while the popup is open.
    if (UIManager::Instance) UIManager::Instance->PopIn("POPUP_CHECKPOINT");
}

// A diamond touched outside the playing state, such as during the death display, neither counts
// nor raises the event. The count goes up first, so listeners read the new number.
void GameplayManager::CollectedDiamond() {
    if (currentState != State::playing) return;
    ++diamondsCollected;
    CollectedItem.Raise(CollectType::diamond);
}

void GameplayManager::CollectedCrown() {
    if (currentState != State::playing) return;
    ++crownsCollected;
    CollectedItem.Raise(CollectType::crown);
}

void GameplayManager::FlashScreen(FlashType type) { FullScreenFlash.Raise(type); }

// One point per whole percent, with fractions dropped: progress 0.567 with 3 diamonds and 1 crown
// gives 56 + 30 + 25 = 111, plus the score of the chain's finished levels.
int GameplayManager::GetCurrentScore() const {
    return static_cast<int>(std::floor(percentageCompleted * 100.0f)) + 10 * diamondsCollected + 25 * crownsCollected +
           blitzCompletedScore;
}

// In the blitz modes this is the chain's total, which EnterGameOver raises at the end of each
// level; pickups in the current level do not show in it until then.
int GameplayManager::GetDiamondsCollected() const {
    const GameManager* game = GameManager::Instance;
    return game && IsBlitz(game->GetCurrentGameModeType()) ? blitzTotalDiamonds : diamondsCollected;
}

int GameplayManager::GetCrownsCollected() const {
    const GameManager* game = GameManager::Instance;
    return game && IsBlitz(game->GetCurrentGameModeType()) ? blitzTotalCrowns : crownsCollected;
}

void GameplayManager::ActivateShield() { ++shieldsActive; }

// Expects IsShieldActive to hold. That is the difference of two counters, so 2 activated and 1
// spent leave one shield, while spending with none left would make the next activation merely even
// out the count.
void GameplayManager::SpendShield() {
    hasUsedShield = true;
    ++shieldsSpent;
    ShieldBroke.Raise();
    ReportAchievementStep(GameServiceManager::AchievementType::UseShield, "shield");
}

// Zeroes both counters together, which also drops shields not yet spent. hasUsedShield stays set,
// so the run still counts as helped.
void GameplayManager::SaveSpentLifeAndShields() {
    shieldsActive = 0;
    shieldsSpent = 0;
}

// All values are cleared before RestartLevel is raised, so listeners find a fresh run. The blitz
// totals are left to the restart case, which knows whether a chain begins or continues.
void GameplayManager::Restart() {
    died = false;
    hasUsedShield = false;
    hasUsedCheckpoint = false;
    checkpointReached = 0;
    checkpointPercentage = 0.0f;
    shieldsActive = 0;
    shieldsSpent = 0;
    crownsCollected = 0;
    diamondsCollected = 0;
    playTime = 0.0f;
    percentageCompleted = 0.0f;
    RestartLevel.Raise();
}

// Checkpoint ---------------------------------------------------------------------------

void Checkpoint::RegisterType(TypeBuilder<Checkpoint>& t) {
    t.Field("animator", &Checkpoint::animator);
    t.Field("checkpointIndex", &Checkpoint::checkpointIndex);
    t.Field("percentage", &Checkpoint::percentage);
    t.Method("Restart", &Checkpoint::Restart);
}

void Checkpoint::Start() {
    Level* level = LevelManager::Instance ? LevelManager::Instance->GetLoadedLevel() : nullptr;
    if (!level) level = World::Get().FindObjectOfType<Level>(true);   // a level scene opened on its own
    // The marker's place along the track becomes a fraction of the level: beat 60 of 240 gives
    // 0.25. It is computed once, so moving the marker later does not change it.
    if (level && level->length > 0)
        percentage = track::BeatOf(GetTransform()->Position().z) / static_cast<float>(level->length);
    else
        Log::Warning(Str("Checkpoint on '", Owner()->Path(), "': no level with a length; its percentage stays ",
                         percentage));

    const GameManager* game = GameManager::Instance;
    if (game && IsBlitz(game->GetCurrentGameModeType())) Owner()->SetActive(false);   // blitz has no checkpoints
}

void Checkpoint::Restart() {
    // A marker switched off, as in the blitz modes, is skipped.
    if (!Owner()->ActiveInHierarchy()) return;
    if (Animator* a = animator.Get()) a->SetBool("Active", false);
}

// Colliders not tagged as the player are ignored. Entering again records the checkpoint anew with
// the counts held at that moment.
void Checkpoint::OnTriggerEnter(Collider* other) {
    if (!other || !other->Owner()->CompareTag("Player")) return;
    if (Animator* a = animator.Get()) a->SetBool("Active", true);
    if (GameplayManager::Instance) GameplayManager::Instance->HitCheckpoint(checkpointIndex, percentage);
}

// CheckCheckpointState -------------------------------------------------------------------

void CheckCheckpointState::RegisterType(TypeBuilder<CheckCheckpointState>& t) {
    t.Method("CheckState", &CheckCheckpointState::CheckState);
}

// Decides nothing itself: ShowCheckpointPopup chooses between resuming practice, letting the death
// display run on and offering the checkpoint.
void CheckCheckpointState::CheckState() {
    if (GameplayManager::Instance)
        GameplayManager::Instance->ShowCheckpointPopup();
    else
        Log::Warning("CheckCheckpointState: there is no GameplayManager; the checkpoint offer is skipped");
}

} // namespace kvx
