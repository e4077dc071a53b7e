/*
 * Fills a small result screen from the finished run and leads on to a new run or the main menu.
 * Setup picks the score or the percentage by game mode and reads the values straight from
 * GameplayManager. It therefore has to run before a button puts the run into the restart state.
 */
#include "ui/menu_end_summary.h"

#include <cmath>
#include <string>

#include "core/game_manager.h"
#include "gameplay/gameplay_manager.h"
#include "ui/ui_manager.h"

namespace kvx {

using GameplayState = GameplayManager::GameplayState;

void Menu_EndSummary::RegisterType(TypeBuilder<Menu_EndSummary>& t) {
    RegisterMenuFields(t);
    t.Field("percentageLabel", &Menu_EndSummary::percentageLabel);
    t.Field("diamondsLabel", &Menu_EndSummary::diamondsLabel);
    t.Field("crownsLabel", &Menu_EndSummary::crownsLabel);
    t.Method("OnClickPlayAgain", &Menu_EndSummary::OnClickPlayAgain);
    t.Method("OnClickHome", &Menu_EndSummary::OnClickHome);
}

void Menu_EndSummary::Setup() {
    Menu::Setup();
    const GameplayManager* gm = GameplayManager::Instance;
    // Without a run the labels keep their former texts.
    if (!gm) return;
    using Mode = GameManager::GameModeType;
    // With no GameManager the run is shown as a classic one, in percent.
    const Mode mode = GameManager::Instance ? GameManager::Instance->GetCurrentGameModeType() : Mode::classic;
    const bool blitz = mode == Mode::blitz || mode == Mode::blitzPlus;
    if (Label* l = percentageLabel.Get()) {
        // Rounding down keeps 100% for a finished run: 0.999 shows as 99%.
        l->SetText(blitz ? std::to_string(gm->GetFinalScore()) + "p"
                         : std::to_string(static_cast<int>(std::floor(gm->GetPercentCompleted() * 100.0f))) + "%");
    }
    if (Label* l = diamondsLabel.Get()) l->SetText("<sprite name=diamond> " + std::to_string(gm->GetDiamondsCollected()));
    if (Label* l = crownsLabel.Get()) l->SetText("<sprite name=crown> " + std::to_string(gm->GetCrownsCollected()));
}

void Menu_EndSummary::OnBackKey() { OnClickHome(); }

void Menu_EndSummary::OnClickPlayAgain() {
    if (GameplayManager* gm = GameplayManager::Instance) {
        gm->SetState(GameplayState::restart);
        // The order matters: the run is reset first and is left in the waiting state when the game
        // menu comes in.
        gm->SetState(GameplayState::waiting);
    }
    if (UIManager* ui = UIManager::Instance) ui->PushIn("MENU_INGAME");
}

void Menu_EndSummary::OnClickHome() {
    // Going home stops at restart and does not ask for the waiting state.
    if (GameplayManager* gm = GameplayManager::Instance) gm->SetState(GameplayState::restart);
    if (UIManager* ui = UIManager::Instance) ui->PushIn("MENU_MAINMENU");
}

} // namespace kvx
