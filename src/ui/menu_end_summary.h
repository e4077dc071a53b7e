// Menu_EndSummary ("MENU_ENDSCREEN"): an interim end screen until the full
// one exists. It shows how far the run went (or its blitz score), the
// diamonds and crowns it collected, and offers to play again or go home.
#pragma once

#include "engine/core/object.h"
#include "engine/ui/text/label.h"
#include "ui/menu.h"

namespace kvx {

class Menu_EndSummary : public Menu {
public:
    // Designer data.
    Ref<Label> percentageLabel;   // "73%", or "12p" in the blitz modes
    Ref<Label> diamondsLabel;     // "<sprite name=diamond> 4"
    Ref<Label> crownsLabel;       // "<sprite name=crown> 1"

    void Setup() override;        // reads the finished run
    void OnBackKey() override;    // home

    void OnClickPlayAgain();      // restart, waiting, "MENU_INGAME"
    void OnClickHome();           // restart, "MENU_MAINMENU"

    static void RegisterType(TypeBuilder<Menu_EndSummary>& t);
};

} // namespace kvx
