// Popup_GameModes ("POPUP_GAMEMODES"): the game-mode chooser. Each mode
// button stores the mode (GameManager.SetGameMode, which raises
// GameModeChanged, so an open level map lays itself out for the mode and
// swaps the background at once) and closes the popup.
#pragma once

#include "core/game_types.h"
#include "engine/core/type_registry.h"
#include "ui/popup.h"

namespace kvx {

class Popup_GameModes : public Popup {
public:
    void OnClickClassic();
    void OnClickClassicPlus();
    void OnClickBlitz();
    void OnClickBlitzPlus();
    void OnClickEndless();
    void OnClickNightmare();

    // Stores the mode and closes the popup.
    void ChooseMode(GameModeType mode);

    static void RegisterType(TypeBuilder<Popup_GameModes>& t);
};

} // namespace kvx
