// Popup_FlashNotice ("POPUP_FLASHNOTICE"): at the first start on a device,
// before the intro plays, a word about flashing lights with the reduced
// flashing option one press away. Either button (and the back key) closes
// it; "reduce" also switches reduced flashing on. However it closes (another
// popup pushing it out too), it counts as answered: the notice is remembered
// as seen (a device setting) and the intro starts.
#pragma once

#include "ui/popup.h"

namespace kvx {

class Popup_FlashNotice : public Popup {
public:
    void OnClickReduceFlashing();
    void OnClickContinue();
    void OnClickClose() override { OnClickContinue(); }
    void Tick() override;
    void OnDisable() override;   // popped out: answered

    static void RegisterType(TypeBuilder<Popup_FlashNotice>& t);

private:
    bool closing = false;        // it has begun to pop out
};

} // namespace kvx
