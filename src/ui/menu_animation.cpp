/*
 * Plays the in and out moves of menu and popup elements through an animator flag. Initialize must
 * come first, as it stores the animator and reads the clip lengths. PlayAnimation then sets the
 * flag at once or starts a delay timer, and returns delay plus clip length for the screen to wait
 * on. Update runs the timers down and sets the flag when one expires. The two classes work alike
 * but keep separate timers and states.
 */
#include "ui/menu_animation.h"

#include <string_view>

#include "engine/animation/animator.h"
#include "engine/core/world.h"

namespace kvx {

namespace {

// The controller may not be loaded yet when the screen initialises (its
// object has just been deactivated); load it so that the clips are known.
Animator* ReadyAnimator(Component* self) {
    Animator* a = self->GetComponent<Animator>();
    if (a && !a->Controller() && !a->controller.empty()) a->SetController(a->controller);
    return a;
}

// In and out lengths of an animator's clips.
void ReadDurations(const Animator* a, float margin, float& in, float& out) {
    if (!a) return;
    // If several clips match one direction, the last in the list wins. A direction without a
    // matching clip keeps the value it had.
    for (const auto& clip : a->Clips()) {
        if (!clip) continue;
        const std::string_view name = clip->name;
        if (name.find("Out") != std::string_view::npos)
            out = clip->length + margin;
        else if (name.find("In") != std::string_view::npos)
            in = clip->length + margin;
    }
}

void SetActive(const Ref<Animator>& a, bool value) {
    if (Animator* p = a.Get()) p->SetBool("Active", value);
}

} // namespace

// MenuAnimation ------------------------------------------------------------------

void MenuAnimation::RegisterType(TypeBuilder<MenuAnimation>& t) {
    t.Field("moveInDelay", &MenuAnimation::moveInDelay);
    t.Field("moveOutDelay", &MenuAnimation::moveOutDelay);
    t.Field("moveInTimer", &MenuAnimation::moveInTimer);
    t.Field("moveOutTimer", &MenuAnimation::moveOutTimer);
    t.Field("pushInDuration", &MenuAnimation::pushInDuration);
    t.Field("pushOutDuration", &MenuAnimation::pushOutDuration);
    t.Field("myAnimator", &MenuAnimation::myAnimator);
    t.Method("ForceIn", &MenuAnimation::ForceIn);
}

void MenuAnimation::Initialize() {
    Animator* a = ReadyAnimator(this);
    myAnimator = a;
    ReadDurations(a, kDurationMargin, pushInDuration, pushOutDuration);
}

float MenuAnimation::PlayAnimation(moveState state) {
    Animator* a = myAnimator.Get();
    if (state == moveState::MoveIn) {
        // Restarting "Waiting" from its beginning lets the move-in play again whatever state the
        // last move left behind.
        if (a) a->Play("Waiting", 0, 0.0f);
        if (moveInDelay != 0.0f) {
            // The flag is held false during the delay, so that a value left true by the last move
            // does not start the element early.
            SetActive(myAnimator, false);
            moveInTimer = moveInDelay;
        } else {
            SetActive(myAnimator, true);
        }
        // A delay of 0.2 s and a 0.5 s clip give 0.2 + 0.53 = 0.73 s.
        return moveInDelay + pushInDuration;
    }
    // The flag stays as it is until the move-out delay is over, so the element remains in place
    // meanwhile.
    if (moveOutDelay != 0.0f)
        moveOutTimer = moveOutDelay;
    else
        SetActive(myAnimator, false);
    return moveOutDelay + pushOutDuration;
}

void MenuAnimation::ForceIn() {
    // Clearing the timer keeps Update from setting the flag a second time; a pending move-out
    // delay is not touched.
    moveInTimer = 0.0f;
    SetActive(myAnimator, true);
}

void MenuAnimation::OnEnable() {
    // Enabling drops delays left from an earlier showing. PlayAnimation therefore has to come
    // after the object is activated, or its delay would be wiped here.
    moveInTimer = 0.0f;
    moveOutTimer = 0.0f;
}

void MenuAnimation::Update() {
    const float dt = World::Get().time.deltaTime;
    // One timer runs at a time: a move-out delay starts counting only when no move-in delay is
    // left.
    if (moveInTimer > 0.0f) {
        moveInTimer -= dt;
        if (moveInTimer <= 0.0f) {
            SetActive(myAnimator, true);
            moveInTimer = 0.0f;
        }
    } else if (moveOutTimer > 0.0f) {
        moveOutTimer -= dt;
        if (moveOutTimer <= 0.0f) {
            SetActive(myAnimator, false);
            moveOutTimer = 0.0f;
        }
    }
}

// PopupAnimation -----------------------------------------------------------------

void PopupAnimation::RegisterType(TypeBuilder<PopupAnimation>& t) {
    t.Field("popInDelay", &PopupAnimation::popInDelay);
    t.Field("popOutReversed", &PopupAnimation::popOutReversed);
    t.Field("popOutDelay", &PopupAnimation::popOutDelay);
    t.Field("popInTimer", &PopupAnimation::popInTimer);
    t.Field("popOutTimer", &PopupAnimation::popOutTimer);
    t.Field("myAnimator", &PopupAnimation::myAnimator);
    t.Field("popInDuration", &PopupAnimation::popInDuration);
    t.Field("popOutDuration", &PopupAnimation::popOutDuration);
}

void PopupAnimation::Initialize() {
    Animator* a = ReadyAnimator(this);
    myAnimator = a;
    // No margin is added, so the durations are the bare clip lengths.
    ReadDurations(a, 0.0f, popInDuration, popOutDuration);
}

float PopupAnimation::PlayAnimation(moveState state) {
    if (state == moveState::PopIn) {
        // A popup element starts from whatever state its animator is in, since no state is
        // restarted here.
        if (popInDelay != 0.0f) {
            SetActive(myAnimator, false);
            popInTimer = popInDelay;
        } else {
            SetActive(myAnimator, true);
        }
        // A delay of 0.1 s and a 0.4 s clip give 0.5 s.
        return popInDelay + popInDuration;
    }
    if (popOutDelay != 0.0f)
        popOutTimer = popOutDelay;
    else
        SetActive(myAnimator, false);
    return popOutDelay + popOutDuration;
}

void PopupAnimation::OnEnable() {
    // As with menu elements, activation has to come before PlayAnimation for the delay to survive.
    popInTimer = 0.0f;
    popOutTimer = 0.0f;
}

void PopupAnimation::Update() {
    const float dt = World::Get().time.deltaTime;
    // The flag is written once, in the frame where the timer crosses zero; a timer at 0 is idle.
    if (popInTimer > 0.0f) {
        popInTimer -= dt;
        if (popInTimer <= 0.0f) {
            SetActive(myAnimator, true);
            popInTimer = 0.0f;
        }
    } else if (popOutTimer > 0.0f) {
        popOutTimer -= dt;
        if (popOutTimer <= 0.0f) {
            SetActive(myAnimator, false);
            popOutTimer = 0.0f;
        }
    }
}

} // namespace kvx
