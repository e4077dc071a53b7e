/*
 * Drives a popup through popIn, waiting and popOut. PopIn and PopOut start the element animations
 * and store a real-time deadline; Tick compares the clock with it, settles the state and tells
 * UIManager. Setup must precede PopIn, because PopIn reads the delay that Setup loads. Neither
 * move finishes unless Tick keeps being called.
 */
#include "ui/popup.h"

#include "engine/animation/animator.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/strings.h"
#include "engine/core/world.h"
#include "ui/menu_animation.h"
#include "ui/ui_manager.h"

namespace kvx {

namespace {
float RealNow() { return static_cast<float>(World::Get().time.realtimeSinceStartup); }
} // namespace

void Popup::Initialize() {
    popupAnimator = GetComponent<Animator>();
    // Setup plays a state on this animator, so a controller that is named but not yet set is
    // attached here first.
    if (Animator* a = popupAnimator.Get(); a && !a->Controller() && !a->controller.empty())
        a->SetController(a->controller);
    popupAnimations.clear();
    if (!Owner()) return;
    std::vector<PopupAnimation*> found;
    Owner()->GetComponentsInChildren<PopupAnimation>(found, true);   // the popup is inactive by now
    for (PopupAnimation* a : found) {
        popupAnimations.emplace_back(a);
        a->Initialize();
    }
    if (popupAnimations.empty())
        Log::Warning(Str("popup ", popupID, " (", Owner()->Name(), ") has no PopupAnimation: it will never finish opening"));
}

void Popup::Setup() {
    delay = popInDelay;
    popInTime = 0.0f;
    popOutTime = 0.0f;
    if (Animator* a = popupAnimator.Get()) {
        a->Play("Waiting", 0, 0.0f);
        if (delay > 0.0f) a->SetBool("Active", false);
    }
}

void Popup::PopIn() {
    currentState = State::popIn;
    if (delay > 0.0f) return;   // Tick calls PopIn again once the delay has run
    for (const auto& ref : popupAnimations)
        if (PopupAnimation* a = ref.Get()) popInTime = RealNow() + a->PlayAnimation(PopupAnimation::moveState::PopIn);
}

void Popup::Tick() {
    if (delay > 0.0f) {
        delay -= World::Get().time.deltaTime;
        if (delay <= 0.0f) {
            if (Animator* a = popupAnimator.Get()) a->SetBool("Active", true);
            PopIn();
        }
        return;
    }
    const float now = RealNow();
    // A deadline of 0 means none is pending. Starting at 12.0 with an animation that returns 0.5
    // gives 12.5, and the first tick after that settles the popup.
    if (now > popInTime && popInTime != 0.0f && currentState == State::popIn) {
        currentState = State::waiting;
        popInTime = 0.0f;
        if (UIManager::Instance) UIManager::Instance->PopupHasPopedIn(this);
        return;
    }
    if (now > popOutTime && popOutTime != 0.0f && currentState == State::popOut) {
        // Deadline and state are settled before the call, so if UIManager reopens this popup from
        // inside it, the new values are not overwritten.
        popOutTime = 0.0f;
        currentState = State::waiting;
        if (UIManager::Instance) UIManager::Instance->PopupHasPopedOut(this);
    }
}

void Popup::LateTick() {}

void Popup::PopOut() {
    if (AudioManager* audio = AudioManager::Instance()) audio->Play("sfx_exit");
    currentState = State::popOut;
    for (const auto& ref : popupAnimations)
        if (PopupAnimation* a = ref.Get()) popOutTime = RealNow() + a->PlayAnimation(PopupAnimation::moveState::PopOut);
}

} // namespace kvx
