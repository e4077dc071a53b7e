// Popup_Orbitra ("POPUP_DOWNLOADORBITRA"): the maker's sibling game. The
// download button opens its store page (GameManager.DownloadOrbitra, which
// remembers that the player went there) and leaves the popup open.
#pragma once

#include "engine/core/object.h"
#include "engine/ui/image.h"
#include "ui/popup.h"

namespace kvx {

class Popup_Orbitra : public Popup {
public:
    // Designer data.
    Ref<Image> image;   // the game's picture; shown as set in the scene

    void OnClickDownload();

    static void RegisterType(TypeBuilder<Popup_Orbitra>& t);
};

} // namespace kvx
