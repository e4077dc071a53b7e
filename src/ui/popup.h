// Popup: the base of every dialog shown over a menu. UIManager opens one at
// a time (further requests wait in a first-in, first-out queue), calls
// Setup then PopIn, and ticks it while its scene object is active.
//
// Its PopupAnimation elements give the timing. The pop-in and pop-out
// deadlines are absolute times on the real-time clock, so a popup opens and
// closes while the game is paused; the optional popInDelay runs on the
// scaled clock and holds the popup back while the time scale is 0. A popup
// needs at least one PopupAnimation: without one it never completes a move.
//
// Derived popups extend Initialize, Setup and Tick, calling the base first;
// every close button calls PopOut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/animation/animator.h"   // complete types for the field codecs
#include "engine/core/type_registry.h"
#include "ui/menu_animation.h"

namespace kvx {


class Popup : public Component {
public:
    enum class State : int32_t { popIn = 0, popOut = 1, waiting = 2 };

    // Designer data.
    std::string popupID;              // "POPUP_CHECKPOINT", ...
    float popInDelay = 0.0f;          // scaled seconds before it starts to pop in
    bool fadeBackground = true;       // dim the screen behind it
    bool stillCamera = false;         // the popup camera animator's "Still"

    // Run-time state.
    std::vector<Ref<PopupAnimation>> popupAnimations;
    float popInTime = 0.0f;           // real time since start-up when the pop-in is over; 0 = none
    float popOutTime = 0.0f;
    State currentState = State::waiting;
    float delay = 0.0f;               // seconds left of popInDelay
    Ref<Animator> popupAnimator;      // on the popup's own object; may be absent

    virtual void Initialize();
    virtual void Setup();
    virtual void Tick();
    virtual void LateTick();
    virtual void PopIn();
    // Every close button; derived popups that must answer a close (the
    // checkpoint popup ends the run) override it.
    virtual void OnClickClose() { PopOut(); }
    // The back key while this popup is open and not moving: the close button.
    virtual void OnBackKey() { OnClickClose(); }

    void PopOut();

    template <typename T> static void RegisterPopupFields(TypeBuilder<T>& t);
    static void RegisterType(TypeBuilder<Popup>& t) { RegisterPopupFields(t); }
};

template <typename T>
void Popup::RegisterPopupFields(TypeBuilder<T>& t) {
    t.Field("popupID", &Popup::popupID);
    t.Field("popInDelay", &Popup::popInDelay);
    t.Field("fadeBackground", &Popup::fadeBackground);
    t.Field("stillCamera", &Popup::stillCamera);
    t.Field("popupAnimations", &Popup::popupAnimations);
    t.Field("popInTime", &Popup::popInTime);
    t.Field("popOutTime", &Popup::popOutTime);
    t.Field("currentState", &Popup::currentState);
    t.Field("delay", &Popup::delay);
    t.Field("popupAnimator", &Popup::popupAnimator);
    t.Method("PopOut", &Popup::PopOut);
    t.Method("OnClickClose", &Popup::OnClickClose);
}

} // namespace kvx
