// Popup_Follow ("POPUP_FOLLOW"): the game's social pages. Each button opens
// one network through GameManager, which tries the network's own app first
// and falls back to its web page.
#pragma once

#include "engine/core/type_registry.h"
#include "ui/popup.h"

namespace kvx {

class Popup_Follow : public Popup {
public:
    void OnClickFacebook();
    void OnClickTwitter();
    void OnClickInstagram();
    void OnClickYoutube();
    void OnClickDiscord();

    static void RegisterType(TypeBuilder<Popup_Follow>& t);
};

} // namespace kvx
