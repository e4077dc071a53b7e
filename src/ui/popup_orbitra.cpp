/*
 * Binds the popup's picture and its two button handlers by name, and passes a download click to
 * the game manager when one exists.
 */
#include "ui/popup_orbitra.h"

#include "core/game_manager.h"

namespace kvx {

void Popup_Orbitra::RegisterType(TypeBuilder<Popup_Orbitra>& t) {
    RegisterPopupFields(t);
    t.Field("image", &Popup_Orbitra::image);
    t.Method("OnClickDownload", &Popup_Orbitra::OnClickDownload);
    t.Method("OnClickClose", &Popup_Orbitra::OnClickClose);
}

void Popup_Orbitra::OnClickDownload() {
    if (GameManager* game = GameManager::Instance) game->DownloadOrbitra();
}

} // namespace kvx
