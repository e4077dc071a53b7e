// The interim main menu and end screen: play starts a run on the last played
// level of the mode, the end screen shows the run and leads back.
#include "ingame_test_support.h"
#include "ui/menu_end_summary.h"
#include "ui/menu_start.h"

namespace kvx::test {
namespace {

class InterimTest : public IngameTest {
protected:
    void BuildWith(Mode mode) {
        Build(mode);
        start = ui->menus[1].root->AddComponent<Menu_Start>();   // beside the plain MENU_MAINMENU
        ASSERT_EQ(ui->menus[1].menuID, "MENU_MAINMENU");
    }
    Menu_Start* start = nullptr;
};

TEST_F(InterimTest, play_starts_a_waiting_run_on_the_last_played_level) {
    BuildWith(Mode::classic);
    stats->SetLastLevelPlayed(1);
    game->levels.push_back(game->levels[0]);
    game->levels[2].notYetAvailable = true;
    ui->PushIn("MENU_MAINMENU");
    StepFor(0.3f);
    gameplay->currentState = State::gameOver;

    start->OnClickPlay();
    EXPECT_EQ(game->GetSelectedLevel(), &game->levels[1]);
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    StepFor(0.6f);
    EXPECT_EQ(ActiveMenuId(), "MENU_INGAME");

    stats->SetLastLevelPlayed(2);   // announced only: the first playable level stands in
    start->OnClickPlay();
    EXPECT_EQ(game->GetSelectedLevel(), &game->levels[0]);
}

TEST_F(InterimTest, the_end_screen_shows_the_run_and_leads_back) {
    BuildWith(Mode::classic);
    SceneObject* o = scene->CreateObject("ENDSUMMARY");
    auto* end = o->AddComponent<Menu_EndSummary>();
    end->percentageLabel = o->CreateChild("P")->AddComponent<Label>();
    end->diamondsLabel = o->CreateChild("D")->AddComponent<Label>();
    end->crownsLabel = o->CreateChild("C")->AddComponent<Label>();
    gameplay->percentageCompleted = 0.736f;
    gameplay->diamondsCollected = 4;
    gameplay->crownsCollected = 1;
    end->Setup();
    EXPECT_EQ(end->percentageLabel->GetText(), "73%");
    EXPECT_EQ(end->diamondsLabel->GetText(), "<sprite name=diamond> 4");
    EXPECT_EQ(end->crownsLabel->GetText(), "<sprite name=crown> 1");

    gameplay->currentState = State::gameOver;
    end->OnClickPlayAgain();
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    StepFor(0.3f);
    EXPECT_EQ(ActiveMenuId(), "MENU_INGAME");
    end->OnBackKey();   // home
    StepFor(0.6f);
    EXPECT_EQ(ActiveMenuId(), "MENU_MAINMENU");
}

} // namespace
} // namespace kvx::test
