/*
 * Stores the chosen game mode and closes the chooser; the button handlers differ only in the mode
 * they hand to ChooseMode.
 */
#include "ui/popup_game_modes.h"

#include "core/game_manager.h"

namespace kvx {

using GameModeType = GameManager::GameModeType;

void Popup_GameModes::RegisterType(TypeBuilder<Popup_GameModes>& t) {
    RegisterPopupFields(t);
    // Buttons find their handlers by these strings, so renaming one means changing the screen data
    // as well.
    t.Method("OnClickClassic", &Popup_GameModes::OnClickClassic);
    t.Method("OnClickClassicPlus", &Popup_GameModes::OnClickClassicPlus);
    t.Method("OnClickBlitz", &Popup_GameModes::OnClickBlitz);
    t.Method("OnClickBlitzPlus", &Popup_GameModes::OnClickBlitzPlus);
    t.Method("OnClickEndless", &Popup_GameModes::OnClickEndless);
    t.Method("OnClickNightmare", &Popup_GameModes::OnClickNightmare);
}

void Popup_GameModes::ChooseMode(GameModeType mode) {
    // The mode is stored before the popup starts to leave. Without a GameManager the choice is
    // dropped, but the popup still closes.
    if (GameManager* game = GameManager::Instance) game->SetGameMode(mode);
    PopOut();
}

void Popup_GameModes::OnClickClassic() { ChooseMode(GameModeType::classic); }
void Popup_GameModes::OnClickClassicPlus() { ChooseMode(GameModeType::classicPlus); }
void Popup_GameModes::OnClickBlitz() { ChooseMode(GameModeType::blitz); }
void Popup_GameModes::OnClickBlitzPlus() { ChooseMode(GameModeType::blitzPlus); }
void Popup_GameModes::OnClickEndless() { ChooseMode(GameModeType::endless); }
void Popup_GameModes::OnClickNightmare() { ChooseMode(GameModeType::nightmare); }

} // namespace kvx
