// The in-run menu: when a run starts, what the progress label shows and
// when it is written, pause and the timed resume, restart and home, the
// shield button and the automatic pause.
#include <string>
#include <vector>

#include "ingame_test_support.h"

namespace kvx::test {
namespace {

// Pushing the menu with no flick and no further frames leaves its fields as setup wrote them, so
// this test pins down the starting values that the later tests rely on.
TEST_F(IngameTest, setup_prepares_a_fresh_waiting_run) {
    Build(Mode::classic);
    PushIngame();
    EXPECT_FALSE(menu->isPlaying);
    EXPECT_FALSE(menu->paused);
    EXPECT_FALSE(menu->swipedUp);
    EXPECT_TRUE(menu->isClassic);
    EXPECT_FALSE(menu->isBlitz);
    // No progress value is -1, so a run whose first value is 0 still counts as a change and gets
    // its label written.
    EXPECT_EQ(menu->lastScore, -1);
    EXPECT_EQ(menu->shieldLabel->GetText(), "<sprite name=unlimited>");
    EXPECT_EQ(menu->secondsText, "<size=-20>s</size>");
    EXPECT_EQ(menu->pauseTimerLabel->GetText(), "");
    EXPECT_FALSE(menu->pauseTimerLabel->Enabled());
    EXPECT_TRUE(menu->swipeToStartRoot->ActiveSelf());
    EXPECT_FALSE(menu->menuAnimator->GetBool("Playing"));
}

TEST_F(IngameTest, a_flick_up_starts_the_run_once_the_intro_and_the_start_delay_are_over) {
    Build(Mode::classic);
    PushIngame();
    StepFor(2.0f);
    EXPECT_FALSE(menu->isPlaying);   // no flick, no run
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);

    menu->OnClickRestart();   // Setup again: the 0.75 s start delay runs from here
    // The flick comes while the start delay is still running. It is kept in swipedUp and not
    // dropped, so the player need not swipe a second time.
    FlickUp();
    // 0.7 s is just short of the 0.75 s delay. With the flick already kept, the delay is what
    // still holds the run back.
    StepFor(0.7f);
    EXPECT_TRUE(menu->swipedUp);
    EXPECT_FALSE(menu->isPlaying);
    // Another 0.1 s takes the total to 0.8 s, past the 0.75 s delay.
    ASSERT_TRUE(RunUntilPlaying(0.1f));
    EXPECT_EQ(gameplay->GetGameplayState(), State::playing);
    EXPECT_TRUE(menu->menuAnimator->GetBool("Playing"));
}

TEST_F(IngameTest, a_long_intro_holds_the_start_until_it_has_finished) {
    // An intro of 1.5 s is twice the 0.75 s start delay, so here the intro and not the delay
    // decides when the run starts.
    Build(Mode::classic, 1.5f);
    ui->PushIn("MENU_INGAME");
    FlickUp();
    // At 1.4 s the start delay is long over but the intro still has 0.1 s to go. The 0.2 s allowed
    // next reaches 1.6 s.
    StepFor(1.4f);
    EXPECT_FALSE(menu->isPlaying);
    EXPECT_TRUE(RunUntilPlaying(0.2f));
}

TEST_F(IngameTest, no_run_starts_while_a_popup_is_shown_or_the_run_is_not_waiting) {
    Build(Mode::classic);
    PushIngame();
    ui->PopIn("POPUP_OPTIONS");
    FlickUp();
    // Two seconds is well past the 0.75 s delay and the flick is in, so the popup is the one
    // condition left that can hold the run.
    EXPECT_FALSE(RunUntilPlaying(2.0f));
    ui->GetActivePopup().popup->PopOut();
    StepFor(0.4f);
    ASSERT_FALSE(ui->IsAnyPopupActive());
    EXPECT_TRUE(menu->isPlaying);   // the flick was kept

    menu->OnClickRestart();
    // The field is written directly after the restart has set the state to waiting. Flick and
    // delay are both satisfied below, so the state alone must block the start.
    gameplay->currentState = State::gameOver;
    FlickUp();
    EXPECT_FALSE(RunUntilPlaying(2.0f));
}

// Blitz setup marks the swipe as already done, which is why no test has to flick in this mode and
// why the hint would make no sense on screen.
TEST_F(IngameTest, a_blitz_run_starts_without_a_swipe_and_hides_the_hint) {
    Build(Mode::blitz);
    PushIngame();
    EXPECT_TRUE(menu->isBlitz);
    EXPECT_TRUE(menu->swipedUp);
    EXPECT_FALSE(menu->swipeToStartRoot->ActiveSelf());
    EXPECT_TRUE(RunUntilPlaying(1.0f));
}

TEST_F(IngameTest, after_a_checkpoint_the_player_swipes_up_again) {
    Build(Mode::classic);
    PushIngame();
    FlickUp();
    ASSERT_TRUE(RunUntilPlaying(1.0f));
    // Entering this state must clear both isPlaying and swipedUp. If the old flick stayed set, the
    // run would go on by itself as soon as the delay ended.
    gameplay->SetState(State::useCheckpoint);
    EXPECT_FALSE(menu->isPlaying);
    EXPECT_FALSE(menu->swipedUp);
    EXPECT_FALSE(menu->menuAnimator->GetBool("Playing"));
    // Waiting two seconds without a flick shows that the swipe made before the checkpoint no
    // longer counts.
    EXPECT_FALSE(RunUntilPlaying(2.0f));
    FlickUp();
    EXPECT_TRUE(RunUntilPlaying(1.0f));
}

using Mode = GameManager::GameModeType;

// One mode with the values fed to the gameplay and the text expected on the label. The percent is
// a fraction from 0 to 1.
struct LabelCase {
    Mode mode;
    float percent;
    int diamonds;
    std::string expected;
};

class ProgressLabelTest : public IngameTest, public ::testing::WithParamInterface<LabelCase> {};

// The label is overwritten once the run is playing, then new values are set and a single frame is
// stepped. Whatever the label shows afterwards was written in that frame, or not written at all.
TEST_P(ProgressLabelTest, shows_the_modes_progress_or_score) {
    const LabelCase& c = GetParam();
    Build(c.mode);
    PushIngame();
    FlickUp();
    ASSERT_TRUE(RunUntilPlaying(1.0f));
    // A marker that no mode produces. Endless expects to find it untouched, which proves that its
    // progress label is left alone.
    menu->percentageLabel->SetText("unwritten");
    gameplay->percentageCompleted = c.percent;
    gameplay->diamondsCollected = c.diamonds;
    Step(kFrame);
    EXPECT_EQ(menu->percentageLabel->GetText(), c.expected);
}

// Percentages are cut and not rounded: 0.4299 gives 42%, where rounding would give 43%. The blitz
// modes show points instead: 0.42 with 3 diamonds gives 72p, which is 42 + 3 × 10. The classic row
// also has 3 diamonds, and they add nothing there.
INSTANTIATE_TEST_SUITE_P(Modes, ProgressLabelTest,
                         ::testing::Values(LabelCase{Mode::classic, 0.4299f, 3, "42%"},
                                           LabelCase{Mode::classicPlus, 1.0f, 0, "100%"},
                                           LabelCase{Mode::nightmare, 0.07f, 0, "7%"},
                                           LabelCase{Mode::blitz, 0.42f, 3, "72p"},
                                           LabelCase{Mode::blitzPlus, 0.0f, 0, "0p"},
                                           LabelCase{Mode::endless, 0.5f, 2, "unwritten"}));

// The comparison is made on the whole number shown, not on the raw fraction, so small progress
// within one percent does not touch the label.
TEST_F(IngameTest, the_progress_label_is_written_only_when_its_value_changes) {
    Build(Mode::classic);
    PushIngame();
    FlickUp();
    ASSERT_TRUE(RunUntilPlaying(1.0f));
    gameplay->percentageCompleted = 0.25f;
    Step(kFrame);
    ASSERT_EQ(menu->percentageLabel->GetText(), "25%");
    EXPECT_EQ(menu->lastScore, 25);
    // Replacing the text behind the menu's back makes a needless write visible, since it would
    // turn the marker back into 25%.
    menu->percentageLabel->SetText("kept");
    gameplay->percentageCompleted = 0.259f;   // still 25
    Step(kFrame);
    EXPECT_EQ(menu->percentageLabel->GetText(), "kept");
    gameplay->percentageCompleted = 0.26f;
    Step(kFrame);
    EXPECT_EQ(menu->percentageLabel->GetText(), "26%");
}

// Endless is used because its label is not written during a run, so glyphs left over from the
// preparation would stay in view with nothing to replace them.
TEST_F(IngameTest, the_prepared_glyphs_are_not_left_on_screen) {
    Build(Mode::endless);
    EXPECT_EQ(menu->percentageLabel->GetText(), "");
}

// Seconds left and the text for them, without the small "s" that the menu appends from
// secondsText.
struct CountdownCase {
    float seconds;
    const char* shown;
};

// 0.25 and 0.75 are exact in binary, so they are true ties: 0.25 goes down to 0.2 and 0.75 goes up
// to 0.8, each to the even digit. A whole result drops its decimal, so 1.98 becomes 2. A result of
// zero or below gives an empty text, which is why 0.04 shows nothing while 0.06 still shows 0.1.
TEST(MenuIngameCountdown, shows_tenths_rounded_to_even_in_the_shortest_form) {
    const std::vector<CountdownCase> cases = {{2.0f, "2"},    {1.98f, "2"},   {1.9f, "1.9"}, {1.0f, "1"},
                                              {0.25f, "0.2"}, {0.75f, "0.8"}, {0.06f, "0.1"}, {0.04f, ""},
                                              {0.0f, ""},     {-0.3f, ""},    {10.0f, "10"}};
    for (const CountdownCase& c : cases) EXPECT_EQ(Menu_Ingame::CountdownText(c.seconds), c.shown) << c.seconds;
}

// The time scale stays at 0 through the whole countdown, so the timer has to run on real time. On
// scaled time it would stand still and the game could not resume.
TEST_F(IngameTest, pause_stops_the_game_and_resume_counts_down_two_seconds_of_real_time) {
    Build(Mode::classic);
    PushIngame();
    FlickUp();
    ASSERT_TRUE(RunUntilPlaying(1.0f));

    menu->OnClickPause();
    EXPECT_TRUE(menu->paused);
    EXPECT_EQ(world.time.timeScale, 0.0f);
    EXPECT_TRUE(menu->pauseAnimator->GetBool("Active"));
    StepFor(3.0f);
    EXPECT_TRUE(menu->paused);   // no countdown until resume is pressed

    menu->OnClickPlay();
    EXPECT_FALSE(menu->pauseAnimator->GetBool("Active"));
    EXPECT_TRUE(menu->pauseTimerLabel->Enabled());
    std::vector<std::string> shown;
    float elapsed = 0.0f;
    // The limit of 3 s turns a countdown that does not end into a failed check instead of an
    // endless loop.
    while (menu->paused && elapsed < 3.0f) {
        Step(kFrame);
        elapsed += kFrame;
        const std::string& t = menu->pauseTimerLabel->GetText();
        // A text is stored only when it differs from the one before, so the list holds the
        // sequence of values and not one entry per frame.
        if (shown.empty() || shown.back() != t) shown.push_back(t);
        // The time scale must return to 1 in the same frame in which paused is cleared, so the two
        // are compared after every step.
        EXPECT_EQ(world.time.timeScale, menu->paused ? 0.0f : 1.0f);
    }
    EXPECT_FALSE(menu->paused);
    // The elapsed time is a sum of frame steps, so the end may fall a frame or two beside the
    // exact 2 s.
    EXPECT_NEAR(elapsed, 2.0f, 2 * kFrame);
    std::vector<std::string> expected;
    // Builds 2, 1.9, 1.8 and so on down to 0.1, each with the small "s". At 20 and 10 tenths the
    // decimal is left out, giving "2" and "1". With the empty text added below, the list has 21
    // entries, so a skipped or repeated tenth fails the comparison.
    for (int tenths = 20; tenths >= 1; --tenths)
        expected.push_back((tenths % 10 == 0 ? std::to_string(tenths / 10) : Str(tenths / 10, ".", tenths % 10)) +
                           "<size=-20>s</size>");
    expected.push_back("");
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(menu->pauseTimerLabel->Enabled());
    EXPECT_EQ(world.time.timeScale, 1.0f);
}

TEST_F(IngameTest, restart_in_blitz_goes_back_to_the_first_level_and_sets_up_again) {
    Build(Mode::blitz);
    // Starting from the second level makes the return to the first one visible.
    game->SelectLevel(&game->levels[1], true, Mode::blitz);
    PushIngame();
    ASSERT_TRUE(RunUntilPlaying(1.0f));
    // An active shield and a pause give the restart something to clear. In a plain run the checks
    // on both would pass even if restart ignored them.
    gameplay->ActivateShield();
    menu->OnClickPause();

    menu->OnClickRestart();
    EXPECT_EQ(game->GetSelectedLevel(), &game->levels[0]);
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    EXPECT_FALSE(gameplay->IsShieldActive());
    EXPECT_FALSE(menu->paused);
    EXPECT_FALSE(menu->isPlaying);
    EXPECT_EQ(world.time.timeScale, 1.0f);
    // No frame has been stepped since the restart, so the start delay still has its full length.
    EXPECT_NEAR(menu->forceDelayTimer, 0.75f, 1e-6f);
    EXPECT_TRUE(RunUntilPlaying(1.0f));   // blitz goes again by itself
}

TEST_F(IngameTest, home_ends_the_run_and_pushes_the_main_menu) {
    Build(Mode::classic);
    PushIngame();
    FlickUp();
    ASSERT_TRUE(RunUntilPlaying(1.0f));
    menu->OnClickPause();
    menu->OnClickHome();
    EXPECT_EQ(world.time.timeScale, 1.0f);
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);   // restart passes on to waiting
    // The time scale and the state change at once, but the switch to the main menu takes some
    // frames to complete.
    StepFor(0.5f);
    EXPECT_EQ(ActiveMenuId(), "MENU_MAINMENU");
}

TEST_F(IngameTest, the_shield_button_switches_on_a_shield_every_time_it_is_pressed) {
    Build(Mode::classic);
    ShieldEffect* bubble = Make<ShieldEffect>("Shield");
    menu->shieldEffect = bubble;
    // The effect starts switched on, so the check after the push proves that setup turned it off.
    bubble->shieldActive = true;
    PushIngame();
    EXPECT_FALSE(bubble->shieldActive);   // no shield in a fresh run: the bubble is switched off
    Animator* button = menu->shieldButtonAnimator.Get();
    EXPECT_TRUE(button->Owner()->ActiveSelf());
    EXPECT_TRUE(button->GetBool("Active"));
    menu->OnClickShield();
    EXPECT_TRUE(gameplay->IsShieldActive());
    EXPECT_TRUE(bubble->shieldActive);
    EXPECT_FALSE(button->GetBool("Active"));
    EXPECT_EQ(menu->shieldLabel->GetText(), "<sprite name=unlimited>");
    menu->OnClickShield();
    // Presses add up: a second press while a shield is active gives a second shield and does not
    // replace or refuse the first.
    EXPECT_EQ(gameplay->shieldsActive, 2);

    // Two presses gave two shields, so two have to be spent before the button can come back.
    gameplay->SpendShield();
    gameplay->SpendShield();
    gameplay->SetState(State::useCheckpoint);   // the button comes back once no shield is left
    EXPECT_TRUE(button->GetBool("Active"));
}

TEST_F(IngameTest, without_a_shield_effect_in_its_data_the_menu_takes_the_players) {
    // The effect has to exist before Build, because the menu has already looked for it when Build
    // returns.
    ShieldEffect* bubble = Make<ShieldEffect>("PlayerShield");
    Build(Mode::classic);
    EXPECT_EQ(menu->shieldEffect.Get(), bubble);
}

// Each parameter pairs a mode with whether its shield button object is active.
class ShieldButtonTest : public IngameTest, public ::testing::WithParamInterface<std::pair<Mode, bool>> {};

TEST_P(ShieldButtonTest, is_shown_in_the_classic_modes_only) {
    Build(GetParam().first);
    PushIngame();
    EXPECT_EQ(menu->shieldButtonAnimator->Owner()->ActiveSelf(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Modes, ShieldButtonTest,
                         ::testing::Values(std::pair{Mode::classic, true}, std::pair{Mode::classicPlus, true},
                                           std::pair{Mode::blitz, false}, std::pair{Mode::blitzPlus, false},
                                           std::pair{Mode::endless, false}, std::pair{Mode::nightmare, false}));

TEST_F(IngameTest, losing_focus_while_playing_pauses_the_run) {
    Build(Mode::classic);
    PushIngame();
    FlickUp();
    ASSERT_TRUE(RunUntilPlaying(1.0f));
    world.SetFocus(false);
    // The pause takes hold inside the focus change itself. No frame is stepped before the check,
    // as an app in the background may not get one.
    EXPECT_TRUE(menu->paused);
    EXPECT_EQ(world.time.timeScale, 0.0f);
}

TEST_F(IngameTest, losing_focus_does_not_pause_with_a_popup_up_before_the_run_or_with_the_debug_switch) {
    Build(Mode::classic);
    PushIngame();
    world.SetFocus(false);   // waiting: not yet playing
    // Focus is given back after each loss so that the next loss is a real change again.
    world.SetFocus(true);
    EXPECT_FALSE(menu->paused);

    FlickUp();
    ASSERT_TRUE(RunUntilPlaying(1.0f));
    ui->PopIn("POPUP_OPTIONS");
    world.SetFocus(false);
    world.SetFocus(true);
    EXPECT_FALSE(menu->paused);
    ui->GetActivePopup().popup->PopOut();
    // Waits for the popup to leave, so that the debug switch is the only thing that can stop the
    // pause in the last part.
    StepFor(0.4f);

    debug->disablePauseIngame = true;
    world.SetFocus(false);
    world.SetFocus(true);
    // The debug switch has to cover the system pause as well as the loss of focus, so both are
    // tried under it.
    world.SetPaused(true);
    world.SetPaused(false);
    EXPECT_FALSE(menu->paused);
}

TEST_F(IngameTest, a_system_pause_pauses_a_started_run) {
    Build(Mode::classic);
    PushIngame();
    // A pause before the start must leave no trace. If paused were set here, the menu would stay
    // paused after the system resumes, with no run to go back to.
    world.SetPaused(true);
    world.SetPaused(false);
    EXPECT_FALSE(menu->paused);   // not started yet
    FlickUp();
    ASSERT_TRUE(RunUntilPlaying(1.0f));
    world.SetPaused(true);
    EXPECT_TRUE(menu->paused);
}

} // namespace
} // namespace kvx::test
