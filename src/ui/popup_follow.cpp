/*
 * Passes each social button on to the matching GameManager call and keeps no state of its own. The
 * handlers are registered by name for button bindings to find. OnClickClose is registered here
 * too, but its behaviour comes from Popup.
 */
#include "ui/popup_follow.h"

#include "core/game_manager.h"

namespace kvx {

void Popup_Follow::RegisterType(TypeBuilder<Popup_Follow>& t) {
    RegisterPopupFields(t);
    t.Method("OnClickFacebook", &Popup_Follow::OnClickFacebook);
    t.Method("OnClickTwitter", &Popup_Follow::OnClickTwitter);
    t.Method("OnClickInstagram", &Popup_Follow::OnClickInstagram);
    t.Method("OnClickYoutube", &Popup_Follow::OnClickYoutube);
    t.Method("OnClickDiscord", &Popup_Follow::OnClickDiscord);
    t.Method("OnClickClose", &Popup_Follow::OnClickClose);
}

void Popup_Follow::OnClickFacebook() {
    // Without a GameManager the press does nothing. None of these handlers calls PopOut, so the
    // popup stays open.
    if (GameManager* game = GameManager::Instance) game->ShowFacebook();
}

void Popup_Follow::OnClickTwitter() {
    if (GameManager* game = GameManager::Instance) game->ShowTwitter();
}

void Popup_Follow::OnClickInstagram() {
    if (GameManager* game = GameManager::Instance) game->ShowInstagram();
}

void Popup_Follow::OnClickYoutube() {
    if (GameManager* game = GameManager::Instance) game->ShowYoutube();
}

void Popup_Follow::OnClickDiscord() {
    if (GameManager* game = GameManager::Instance) game->ShowDiscord();
}

} // namespace kvx
