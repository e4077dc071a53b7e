// MenuAnimation and PopupAnimation: one animated element of a menu or a
// popup. Each drives the bool "Active" of the animator on its own scene
// object, optionally after a delay, and tells its screen how long its move
// takes. The durations come from the controller's clips: a clip whose name
// contains "Out" gives the move-out length, else one containing "In" the
// move-in length ("Out" is tested first, so "FadeOutIn" counts as out).
//
//   MenuAnimation::PlayAnimation(MoveIn)   "Waiting" from 0, then "Active" true now or after moveInDelay
//   MenuAnimation::PlayAnimation(MoveOut)  "Active" false now or after moveOutDelay
//   MenuAnimation::ForceIn()               skips a pending move-in delay
//   PopupAnimation::PlayAnimation(...)     the same without "Waiting"; no 0.03 s margin
//
// Delays count down on the scaled frame time, so they stand still while the
// game is paused (time scale 0).
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kvx {

class Animator;

class MenuAnimation : public Component {
public:
    enum class moveState : int32_t { MoveIn = 0, MoveOut = 1 };

    static constexpr float kDurationMargin = 0.03f;   // seconds added to each clip length

    // Designer data.
    float moveInDelay = 0.0f;
    float moveOutDelay = 0.0f;

    // Run-time state.
    float moveInTimer = 0.0f;       // seconds left of the move-in delay
    float moveOutTimer = 0.0f;
    float pushInDuration = 0.0f;    // from the clips
    float pushOutDuration = 0.0f;
    Ref<Animator> myAnimator;

    void Initialize();                        // takes the animator beside it, reads the clip lengths
    float PlayAnimation(moveState state);     // seconds until this element's move is over
    bool HasMovedIn() const { return moveInTimer <= 0.0f; }
    void ForceIn();                           // "Active" true at once, no pending delay

    void OnEnable() override;
    void Update() override;

    static void RegisterType(TypeBuilder<MenuAnimation>& t);
};

class PopupAnimation : public Component {
public:
    enum class moveState : int32_t { PopIn = 0, PopOut = 1 };

    // Designer data.
    float popInDelay = 0.0f;
    bool popOutReversed = false;    // kept for scene data; the animator's own states decide
    float popOutDelay = 0.0f;

    // Run-time state.
    float popInTimer = 0.0f;
    float popOutTimer = 0.0f;
    Ref<Animator> myAnimator;
    float popInDuration = 0.0f;
    float popOutDuration = 0.0f;

    void Initialize();
    float PlayAnimation(moveState state);

    void OnEnable() override;
    void Update() override;

    static void RegisterType(TypeBuilder<PopupAnimation>& t);
};

} // namespace kvx
