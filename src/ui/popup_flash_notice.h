// Popup_FlashNotice ("POPUP_FLASHNOTICE"): at the first start on a device,
// before the intro plays, a word about flashing lights with the reduced
// flashing option one press away. Either button (and the back key) closes
// it; "reduce" also switches reduced flashing on. Closing remembers that the
// notice was seen (a device setting) and starts the intro.
#pragma once

#include "ui/popup.h"

namespace kvx {

class Popup_FlashNotice : public Popup {
public:
    void OnClickReduceFlashing();
    void OnClickContinue();
    void OnClickClose() override { OnClickContinue(); }

    static void RegisterType(TypeBuilder<Popup_FlashNotice>& t);
};

} // namespace kvx
