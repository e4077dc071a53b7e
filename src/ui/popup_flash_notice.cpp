/*
 * Turns the end of the notice's pop-out into the start of the intro: Tick notes that closing has
 * begun, and the OnDisable that follows records the notice as seen, then begins the intro.
 */
#include "ui/popup_flash_notice.h"

#include "core/game_manager.h"

namespace kvx {

void Popup_FlashNotice::RegisterType(TypeBuilder<Popup_FlashNotice>& t) {
    RegisterPopupFields(t);
    t.Method("OnClickReduceFlashing", &Popup_FlashNotice::OnClickReduceFlashing);
    t.Method("OnClickContinue", &Popup_FlashNotice::OnClickContinue);
    t.Method("OnClickClose", &Popup_FlashNotice::OnClickClose);
}

void Popup_FlashNotice::OnClickReduceFlashing() {
    if (GameManager* game = GameManager::Instance) game->SetReducedFlashing(true);
    OnClickContinue();
}

void Popup_FlashNotice::OnClickContinue() {
    // A second press during the pop-out does not start it again.
    if (currentState != State::popOut) PopOut();
}

void Popup_FlashNotice::Tick() {
    Popup::Tick();
    // Watching the state catches a pop-out that no button here began.
    if (currentState == State::popOut) closing = true;
}

void Popup_FlashNotice::OnDisable() {
    if (!closing) return;   // the app going away, not the notice closing
    closing = false;
    if (GameManager* game = GameManager::Instance) {
        game->SetHasSeenFlashNotice();
        game->BeginIntro();
    }
}

} // namespace kvx
