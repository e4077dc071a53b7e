// Menu_Ingame ("MENU_INGAME"): the screen over a run. It waits for the intro
// animation and an upward flick (blitz runs start without one), then starts
// the run and shows its progress ("{0}%") or, in the blitz modes, its score
// ("{0}p"). It holds the pause panel with a 2 s resume countdown on unscaled
// time, restart and home, and in the classic modes the shield button, which
// switches on a shield whenever it is pressed (shields are unlimited).
//
// The run is paused when the app loses focus during play (no popup up, no
// menu moving) or when the system pauses the app, unless
// DebugManager.disablePauseIngame is set.
#pragma once

#include <string>

#include "engine/animation/animator.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/ui/text/label.h"
#include "presentation/effects.h"
#include "ui/menu.h"

namespace kvx {

class Menu_Ingame : public Menu {
public:
    static constexpr float kResumeCountdown = 2.0f;   // seconds of unscaled time
    static constexpr float kForceDelay = 0.75f;       // no run starts this soon after Setup
    static constexpr const char* kShieldText = "<sprite name=unlimited>";
    static constexpr const char* kPreparedGlyphs = "0123456789%p";

    // Designer data.
    Ref<Label> shieldLabel;
    Ref<Label> percentageLabel;
    Ref<Label> pauseTimerLabel;
    Ref<Animator> menuAnimator;           // bool "Playing"; its layer-0 state is the intro
    Ref<Animator> pauseAnimator;          // bool "Active": the pause panel
    Ref<Animator> shieldButtonAnimator;   // bool "Active"; its object is the shield button
    Ref<ShieldEffect> shieldEffect;       // the bubble around the player; unset: the loaded scenes' one
    Ref<SceneObject> swipeToStartRoot;

    // Run-time state.
    bool paused = false;
    bool isPlaying = false;
    float pauseTimer = 0.0f;              // seconds left of the resume countdown
    float forceDelayTimer = 0.0f;
    std::string secondsText;              // "<size=-20>" + "TIME_SECONDS" + "</size>"
    int lastScore = -1;                   // the value last written to percentageLabel; -1 = none
    bool swipedUp = false;
    bool isClassic = false;               // classic or classicPlus
    bool isBlitz = false;                 // blitz or blitzPlus
    bool isNightmare = false;

    void Initialize() override;
    void Setup() override;
    void Tick() override;

    void OnClickPause();
    void OnClickPlay();                   // resume: starts the countdown
    void OnClickRestart();
    void OnClickHome();
    void OnClickShield();

    void UseCheckpoint();                 // on GameplayManager.MoveToCheckpoint
    void SetupTexts();                    // on GameManager.ChangedLanguage
    void SwipedUp();                      // on SwipeManager.FlickUp

    void OnAppFocus(bool focused) override;
    void OnAppPause(bool pausedBySystem) override;

    // The countdown as shown: the seconds to the nearest tenth (ties to the
    // even tenth) in their shortest form, "" once that is 0 or less.
    static std::string CountdownText(float seconds);
    static long long CountdownTenths(float seconds);   // the shown value in tenths; 0 once nothing is shown

    static void RegisterType(TypeBuilder<Menu_Ingame>& t);

private:
    void UnPause();
    void CheckShieldButton();
    void CheckShieldAmount();
    static void ClearAndDisable(Label* label);

    long long shownTenths = -1;           // the countdown value pauseTimerLabel holds; -1 none
};

} // namespace kvx
