/*
 * Drives the screen shown during a run, from the intro animation through play, pause and resume.
 * Setup resets the per-run state; Tick then works in a fixed order each frame: the resume
 * countdown, the gate that starts the level, and the progress text. Pausing keeps `paused` true
 * until the countdown started by OnClickPlay has run out and UnPause releases the level. A
 * checkpoint does not go through Setup: it clears isPlaying and swipedUp, which sends Tick back to
 * the start gate. Restart and home both call UnPause before they change the gameplay state.
 */
#include "ui/menu_ingame.h"

#include <cmath>
#include <cstdio>

#include "core/debug_manager.h"
#include "core/game_manager.h"
#include "core/level_manager.h"
#include "engine/core/localization.h"
#include "engine/core/world.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/player.h"
#include "presentation/menu_music.h"
#include "ui/ui_manager.h"

namespace kvx {

using GameModeType = GameManager::GameModeType;
using GameplayState = GameplayManager::GameplayState;

void Menu_Ingame::RegisterType(TypeBuilder<Menu_Ingame>& t) {
    RegisterMenuFields(t);
    t.Field("shieldLabel", &Menu_Ingame::shieldLabel);
    t.Field("percentageLabel", &Menu_Ingame::percentageLabel);
    t.Field("pauseTimerLabel", &Menu_Ingame::pauseTimerLabel);
    t.Field("menuAnimator", &Menu_Ingame::menuAnimator);
    t.Field("pauseAnimator", &Menu_Ingame::pauseAnimator);
    t.Field("shieldButtonAnimator", &Menu_Ingame::shieldButtonAnimator);
    t.Field("shieldEffect", &Menu_Ingame::shieldEffect);
    t.Field("swipeToStartRoot", &Menu_Ingame::swipeToStartRoot);
    t.Field("paused", &Menu_Ingame::paused);
    t.Field("isPlaying", &Menu_Ingame::isPlaying);
    t.Field("pauseTimer", &Menu_Ingame::pauseTimer);
    t.Field("forceDelayTimer", &Menu_Ingame::forceDelayTimer);
    t.Field("secondsText", &Menu_Ingame::secondsText);
    t.Field("lastScore", &Menu_Ingame::lastScore);
    t.Field("swipedUp", &Menu_Ingame::swipedUp);
    t.Field("isClassic", &Menu_Ingame::isClassic);
    t.Field("isBlitz", &Menu_Ingame::isBlitz);
    t.Field("isNightmare", &Menu_Ingame::isNightmare);
    t.Method("OnClickPause", &Menu_Ingame::OnClickPause);
    t.Method("OnClickPlay", &Menu_Ingame::OnClickPlay);
    t.Method("OnClickRestart", &Menu_Ingame::OnClickRestart);
    t.Method("OnClickHome", &Menu_Ingame::OnClickHome);
    t.Method("OnClickShield", &Menu_Ingame::OnClickShield);
    t.Method("UseCheckpoint", &Menu_Ingame::UseCheckpoint);
    t.Method("SetupTexts", &Menu_Ingame::SetupTexts);
    t.Method("SwipedUp", &Menu_Ingame::SwipedUp);
}

// The managers are looked up once, here: one whose Instance is still null gets no handler, as
// nothing later subscribes again.
void Menu_Ingame::Initialize() {
    Menu::Initialize();
    // The bubble belongs to the player's rig, which the screens' template cannot name.
    if (!shieldEffect) shieldEffect = World::Get().FindObjectOfType<ShieldEffect>(true);
    // The menu lives as long as these managers, so it never unsubscribes.
    if (GameplayManager* gm = GameplayManager::Instance) gm->MoveToCheckpoint.Add([this] { UseCheckpoint(); });
    if (GameManager* game = GameManager::Instance) game->ChangedLanguage.Add([this] { SetupTexts(); });
    if (SwipeManager* swipes = SwipeManager::Instance) swipes->FlickUp.Add([this] { SwipedUp(); });
    // Every glyph the label will show, laid out once so that the first run frame finds them
    // prepared; then emptied, so that a mode without progress (endless) never shows them.
    if (Label* l = percentageLabel.Get()) {
        l->SetText(kPreparedGlyphs);
        l->UpdateLayout();
        l->SetText("");
    }
}

void Menu_Ingame::Setup() {
    Menu::Setup();

    const GameModeType mode = GameManager::Instance ? GameManager::Instance->GetCurrentGameModeType() : GameModeType::classic;
    isBlitz = mode == GameModeType::blitz || mode == GameModeType::blitzPlus;
    isClassic = mode == GameModeType::classic || mode == GameModeType::classicPlus;
    isNightmare = mode == GameModeType::nightmare;
    // Tick skips a value equal to lastScore, so -1 makes even a first 0 get written.
    lastScore = -1;
    if (Animator* a = pauseAnimator.Get()) a->SetBool("Active", false);
    if (Animator* a = menuAnimator.Get()) a->SetBool("Playing", false);
    // Also stops an unfinished countdown, since Tick counts pauseTimer down only while paused is
    // true.
    paused = false;
    isPlaying = false;

    if (Label* l = shieldLabel.Get()) l->SetText(kShieldText);

    ClearAndDisable(pauseTimerLabel.Get());
    SetupTexts();
    // Reads isClassic, so it has to come after the mode flags above.
    CheckShieldButton();
    CheckShieldAmount();

    if (MenuMusic* music = MenuMusic::Instance) music->FadeToVolume(1.0f, 0.0f, 1.0f, true);

    swipedUp = isBlitz;   // blitz runs start without a swipe
    if (SceneObject* hint = swipeToStartRoot.Get()) hint->SetActive(!isBlitz);

    // Runs in unscaled time; until it is used up, Tick neither starts the level nor updates the
    // progress.
    forceDelayTimer = kForceDelay;
}

// Rounds to whole tenths and clamps at 0. Tick compares this number and CountdownText prints it,
// so the text changes exactly when the number does.
long long Menu_Ingame::CountdownTenths(float seconds) {
    // nearbyint rounds to even under the default rounding mode: 0.25 s shows 0.2.
    const double tenths = std::nearbyint(static_cast<double>(seconds) * 10.0);
    return tenths > 0.0 ? static_cast<long long>(tenths) : 0;
}

// Drops the decimal on whole seconds: 2.96 s gives 30 tenths and "3", 1.34 s gives 13 and "1.3",
// 0.04 s gives 0 and an empty text. Working from integers keeps the dot whatever the C locale is.
std::string Menu_Ingame::CountdownText(float seconds) {
    const long long whole = CountdownTenths(seconds);
    if (whole <= 0) return {};
    char buffer[32];
    if (whole % 10 == 0)
        std::snprintf(buffer, sizeof buffer, "%lld", whole / 10);
    else
        std::snprintf(buffer, sizeof buffer, "%lld.%lld", whole / 10, whole % 10);
    return buffer;
}

void Menu_Ingame::Tick() {
    Menu::Tick();
    const Time& time = World::Get().time;

    // OnClickPause leaves pauseTimer at 0, so a pause lasts until OnClickPlay sets a time.
    // Unscaled time keeps the countdown going whatever the time scale is.
    if (paused && pauseTimer > 0.0f) {
        pauseTimer -= time.unscaledDeltaTime;
        // The text changes ten times a second; it is built only then.
        const long long tenths = CountdownTenths(pauseTimer);
        if (tenths > 0) {
            if (Label* l = pauseTimerLabel.Get(); l && tenths != shownTenths) l->SetText(CountdownText(pauseTimer) + secondsText);
            shownTenths = tenths;
        } else {
            // The tenths can reach 0 before the timer does: with 0.04 s left the label is already
            // cleared, but the level stays paused until a later frame brings pauseTimer to 0 or
            // below.
            ClearAndDisable(pauseTimerLabel.Get());
            shownTenths = -1;
        }
        if (pauseTimer <= 0.0f) UnPause();
    }

    forceDelayTimer -= time.unscaledDeltaTime;
    Animator* intro = menuAnimator.Get();
    if (forceDelayTimer > 0.0f || !intro || !intro->IsReady()) return;

    GameplayManager* gm = GameplayManager::Instance;
    // The start gate. swipedUp stays set once a swipe arrives, so a swipe made during the intro
    // still counts when the animation ends. Setting isPlaying in the same frame keeps
    // PlaySelectedLevel from being called again on the next one; progress is first read a frame
    // later.
    if (!isPlaying) {
        const bool popupShown = UIManager::Instance && UIManager::Instance->IsAnyPopupActive();
        if (!popupShown && intro->GetCurrentStateInfo(0).normalizedTime >= 1.0f && swipedUp && gm &&
            gm->GetGameplayState() == GameplayState::waiting) {
            isPlaying = true;
            intro->SetBool("Playing", true);
            gm->PlaySelectedLevel();
        }
        return;
    }

    if (!gm) return;
    int value = -1;
    const char* suffix = "%";
    if (isClassic || isNightmare) {
        // Rounded down, so 0.999 shows 99% and 100% appears only at full completion.
        value = static_cast<int>(std::floor(gm->GetPercentCompleted() * 100.0f));
    } else if (isBlitz) {
        value = gm->GetCurrentScore();
        suffix = "p";
    } else {
        return;   // endless shows no progress
    }
    if (value == lastScore) return;
    lastScore = value;
    if (Label* l = percentageLabel.Get()) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%d%s", value, suffix);
        l->SetText(buffer);
    }
}

// Zeroing pauseTimer cancels a countdown that is still running, so the level stays paused until
// play is pressed again.
void Menu_Ingame::OnClickPause() {
    paused = true;
    pauseTimer = 0.0f;
    if (Animator* a = pauseAnimator.Get()) a->SetBool("Active", true);
    if (LevelManager* lm = LevelManager::Instance) lm->PauseLevel();
}

// Only starts the countdown: `paused` stays true and the level is held until Tick calls UnPause.
// Resetting shownTenths makes the next Tick write the text even if the number equals the last one
// shown.
void Menu_Ingame::OnClickPlay() {
    if (Label* l = pauseTimerLabel.Get()) {
        l->SetText("");
        l->SetEnabled(true);
    }
    shownTenths = -1;
    pauseTimer = kResumeCountdown;
    if (Animator* a = pauseAnimator.Get()) a->SetBool("Active", false);
}

// Ends the pause at once, without a countdown. Tick calls it when the time is up, restart and home
// call it directly.
void Menu_Ingame::UnPause() {
    if (Animator* a = pauseAnimator.Get()) a->SetBool("Active", false);
    ClearAndDisable(pauseTimerLabel.Get());
    shownTenths = -1;
    paused = false;
    if (LevelManager* lm = LevelManager::Instance) lm->UnPauseLevel(true);
}

// The level is chosen before the restart state is set, and Setup comes last to bring this screen
// back to its start gate.
void Menu_Ingame::OnClickRestart() {
    UnPause();
    GameplayManager* gm = GameplayManager::Instance;
    if (gm) gm->SaveSpentLifeAndShields();
    if (GameManager* game = GameManager::Instance) {
        const GameModeType mode = game->GetCurrentGameModeType();
        // A blitz chain starts again from its first level.
        const char* first = mode == GameModeType::blitzPlus ? "LEVEL1_PLUS" : mode == GameModeType::blitz ? "LEVEL1" : nullptr;
        // In the other modes `first` is null and the selected level is kept.
        if (first) {
            if (GameManager::Level* level = game->GetLevel(first)) game->SelectLevel(level, true, mode);
        }
    }
    if (gm) gm->SetState(GameplayState::restart);
    Setup();
}

// Unlike a restart, this leaves the selected level alone and does not call Setup; the level is
// unloaded before the main menu is pushed in.
void Menu_Ingame::OnClickHome() {
    UnPause();
    GameplayManager* gm = GameplayManager::Instance;
    if (gm) {
        gm->SaveSpentLifeAndShields();
        gm->SetState(GameplayState::restart);
    }
    if (LevelManager* lm = LevelManager::Instance) lm->UnloadCurrentLevel();
    if (UIManager* ui = UIManager::Instance) ui->PushIn("MENU_MAINMENU");
}

void Menu_Ingame::OnClickShield() {
    if (Animator* a = shieldButtonAnimator.Get()) a->SetBool("Active", false);
    if (GameplayManager* gm = GameplayManager::Instance) gm->ActivateShield();
    CheckShieldAmount();
    if (ShieldEffect* effect = shieldEffect.Get()) effect->ActivateShield();
}

// forceDelayTimer is not restarted, so the next start waits only for the intro state, the swipe,
// the waiting gameplay state and any popup to close.
void Menu_Ingame::UseCheckpoint() {
    CheckShieldButton();
    CheckShieldAmount();
    if (Animator* a = menuAnimator.Get()) a->SetBool("Playing", false);
    if (Animator* a = pauseAnimator.Get()) a->SetBool("Active", false);
    isPlaying = false;
    swipedUp = false;   // the player swipes up again to go on
}

// Cached here so that Tick does no lookup; after a language change, a running countdown takes the
// new text at its next tenth.
void Menu_Ingame::SetupTexts() {
    secondsText = "<size=-20>" + Localization::Get().GetText("TIME_SECONDS") + "</size>";
}

void Menu_Ingame::SwipedUp() { swipedUp = true; }

// The button is the inverse of the shield: its "Active" is true only while no shield is active.
// The bubble is reset only in classic modes and only without an active shield, so a shield that is
// still active keeps its effect.
void Menu_Ingame::CheckShieldButton() {
    Animator* button = shieldButtonAnimator.Get();
    const bool shown = isClassic;
    if (button && button->Owner()) button->Owner()->SetActive(shown);
    const bool shieldActive = GameplayManager::Instance && GameplayManager::Instance->IsShieldActive();
    if (shown && !shieldActive) {
        if (ShieldEffect* effect = shieldEffect.Get()) {
            effect->DectivateShield();
            effect->Refresh();
        }
    }
    if (button) button->SetBool("Active", !shieldActive);
}

void Menu_Ingame::CheckShieldAmount() {
    if (Label* l = shieldLabel.Get()) l->SetText(kShieldText);
}

void Menu_Ingame::ClearAndDisable(Label* label) {
    if (!label) return;
    label->SetText("");
    label->SetEnabled(false);
}

// Skipped when already paused, because OnClickPause would cancel a running resume countdown.
void Menu_Ingame::OnAppFocus(bool focused) {
    if (focused) return;
    if (DebugManager::Instance && DebugManager::Instance->disablePauseIngame) return;
    const GameplayManager* gm = GameplayManager::Instance;
    const UIManager* ui = UIManager::Instance;
    if (!gm || gm->GetGameplayState() != GameplayState::playing) return;
    if (ui && (ui->IsAnyPopupActive() || ui->IsAnyMenuInTransition())) return;
    if (paused) return;
    OnClickPause();
}

// Does not test `paused`, so a system pause during the resume countdown cancels it and brings the
// pause panel back.
void Menu_Ingame::OnAppPause(bool pausedBySystem) {
    if (!pausedBySystem) return;
    if (DebugManager::Instance && DebugManager::Instance->disablePauseIngame) return;
    if (isPlaying) OnClickPause();
}

} // namespace kvx
