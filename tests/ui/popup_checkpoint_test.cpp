// The checkpoint popup: its texts, and that using it continues the run from
// the checkpoint while closing it (or the back key) ends the run.
#include <string>

#include "engine/ui/event_system.h"
#include "ingame_test_support.h"

namespace kvx::test {
namespace {

class CheckpointTest : public IngameTest {
protected:
    // Brings a classic run to the point where the popup is offered: a checkpoint reached at the
    // given fraction, time stopped, and the popup fully in. The state matters for the tests that
    // use or close it, as both act on the run behind it.
    void Open(float percentage) {
        Build(Mode::classic);
        PushIngame();
        gameplay->HitCheckpoint(1, percentage);
        gameplay->checkpointPercentage = percentage;
        world.time.timeScale = 0.0f;   // the death stopped time
        ui->PopIn("POPUP_CHECKPOINT");
        // Stops after 60 frames, so a popup that cannot finish its entry while time stands still
        // fails the check below.
        for (int i = 0; i < 60 && ui->popupInTransition; ++i) Step(kFrame);
        ASSERT_FALSE(ui->popupInTransition);
    }
};

TEST_F(CheckpointTest, names_the_checkpoints_progress_and_offers_to_use_it) {
    // 0.4291 is cut to 42, as on the progress label in the run.
    Open(0.4291f);
    EXPECT_EQ(checkpoint->descLabel->GetText(), "Continue the run from your checkpoint at 42%?");
    EXPECT_EQ(checkpoint->useCheckpointLabel->GetText(), "Use now");
    EXPECT_TRUE(checkpoint->buyButtonRoot->ActiveSelf());
    // Open stopped time before the popup came in, so a scale of 1 here was set by the popup.
    EXPECT_EQ(world.time.timeScale, 1.0f);
}

TEST_F(CheckpointTest, the_description_follows_the_language) {
    Build(Mode::classic);
    ASSERT_TRUE(Localization::Get().SetLanguage("de"));
    // The text is built by a static function from the fraction, so no popup has to be open.
    EXPECT_EQ(Popup_Checkpoint::DescriptionText(0.5f), "Den Lauf vom Checkpoint bei 50% fortsetzen?");
    Localization::Get().SetLanguage("en");
}

TEST_F(CheckpointTest, using_it_continues_from_the_checkpoint_and_closes_it) {
    Open(0.5f);
    int moved = 0;
    gameplay->MoveToCheckpoint.Add([&moved] { ++moved; });
    checkpoint->OnClickUseCheckpoint();
    // The event must fire exactly once, as a second one would move the player again.
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    EXPECT_TRUE(gameplay->hasUsedCheckpoint);
    EXPECT_EQ(checkpoint->currentState, Popup::State::popOut);
    StepFor(0.4f);
    EXPECT_FALSE(ui->IsAnyPopupActive());
    EXPECT_FALSE(gameplay->died);
}

TEST_F(CheckpointTest, closing_it_ends_the_run) {
    Open(0.5f);
    int gameOvers = 0;
    gameplay->GameOver.Add([&gameOvers] { ++gameOvers; });
    // The popup set time running when it opened. It is stopped again so that the check below shows
    // that closing restores it too.
    world.time.timeScale = 0.0f;
    checkpoint->OnClickClose();
    EXPECT_EQ(world.time.timeScale, 1.0f);
    EXPECT_TRUE(gameplay->died);
    EXPECT_EQ(gameOvers, 1);
    EXPECT_EQ(checkpoint->currentState, Popup::State::popOut);
}

TEST_F(CheckpointTest, the_back_key_closes_it_like_the_close_button) {
    Open(0.5f);
    Input::Get().PressKey(Key::Back);
    // The key is held for one whole frame, because the press is noticed while the frame runs.
    Step(kFrame);
    Input::Get().ReleaseKey(Key::Back);
    EXPECT_TRUE(gameplay->died);
    EXPECT_EQ(checkpoint->currentState, Popup::State::popOut);
    // The popup takes the key for itself, so the same press must not also leave the game.
    EXPECT_FALSE(world.QuitRequested());
}

TEST_F(CheckpointTest, the_close_button_bound_by_name_reaches_the_popups_own_close) {
    // Popup registers a handler of the same name. The run ends only if the call reaches the
    // checkpoint popup's own version, which the next check shows.
    Open(0.5f);
    EXPECT_TRUE(TypeRegistry::Get().InvokeMethod(checkpoint, "OnClickClose"));
    EXPECT_TRUE(gameplay->died);
}

} // namespace
} // namespace kvx::test
