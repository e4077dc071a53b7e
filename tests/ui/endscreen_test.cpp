// The end screen over the run's real managers: what it shows after a failed,
// a completed and a perfect run and after a blitz chain, when it celebrates,
// how it drains a failed run's collectables, the offer panel, the
// leaderboard rows and where each button leads.
#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/platform/rating_prompt.h"
#include "engine/platform/services.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "ingame_test_support.h"
#include "services/game_service_manager.h"
#include "services/share_image.h"
#include "ui/menu_endscreen.h"

namespace kvx::test {
namespace {

using Offer = Menu_Endscreen::OfferState;

// Records what the game asks of the rating prompt.
class RecordingPrompt : public IRatingPrompt {
public:
    // The prompt keeps the texts it is given and hands the same ones back through Texts(), so a
    // caller that sets them can read them again.
    void SetTexts(const RatingPromptTexts& t) override { texts = t; }
    const RatingPromptTexts& Texts() const override { return texts; }
    bool ShouldShow(bool) const override { return true; }
    // Stores the force flag and reports success without showing anything. A test can then compare
    // the whole vector: {true, false} means one forced request followed by one that was not
    // forced.
    bool RequestShow(bool force) override {
        requests.push_back(force);
        return true;
    }
    void Answer(RatingChoice) override {}
    bool IsShowing() const override { return false; }
    // Of the prompt's answers, only this one can be changed by a test, through the public field.
    // ShouldShow and IsShowing are fixed.
    bool HasRatedVersion() const override { return rated; }

    RatingPromptTexts texts;
    std::vector<bool> requests;   // the force flag of each request
    bool rated = false;
};

// Puts a prompt into the platform services for one test.
struct UsePrompt {
    // Holds a plain pointer without taking ownership, so the prompt must outlive this object.
    // Declaring the prompt first and this second gives that order, since locals are destroyed in
    // reverse. The destructor sets the service to null and does not restore an earlier prompt.
    explicit UsePrompt(IRatingPrompt* p) { Services().ratingPrompt = p; }
    ~UsePrompt() { Services().ratingPrompt = nullptr; }
};

// A test calls BuildEnd first, because the pointers below are null until then. It describes the
// run with FinishRun, sets flags such as perfectRun or gotNewHighscore on the game, and then opens
// the screen with ShowEndscreen. Calling end->Setup() directly refreshes the screen for another
// run without the move-in.
class EndscreenTest : public IngameTest {
protected:

    // "Collected" and "In" each lead to a state of that name.
    std::shared_ptr<const AnimatorController> PerfectRunController() {
        // Both transitions start from Hidden, so once one trigger has been followed the other
        // can't move the animator on. Collected and Shown play the same clip, which leaves the
        // state name as the way to tell which trigger the screen fired: "Collected" gives
        // Collected, "In" gives Shown.
        const std::string text = R"({"parameters": [{"name": "Collected", "type": "trigger"}, {"name": "In", "type": "trigger"}],
          "clips": {"Hidden": {"length": 1, "loop": true, "curves": []}, "Badge": {"length": 1, "loop": true, "curves": []}},
          "states": [{"name": "Hidden", "clip": "Hidden"}, {"name": "Collected", "clip": "Badge"}, {"name": "Shown", "clip": "Badge"}],
          "transitions": [{"from": "Hidden", "to": "Collected", "conditions": [{"parameter": "Collected"}]},
                          {"from": "Hidden", "to": "Shown", "conditions": [{"parameter": "In"}]}]})";
        return AnimatorController::Parse(text, "PerfectRunBadge", "Animators/PerfectRunBadge", AnimationLibrary::Get());
    }

    ParticleSystem* AddParticles(SceneObject* parent, const std::string& name) {
        SceneObject* o = parent->CreateChild(name);
        // The object stays inactive until the fields are set, so activation sees playOnAwake as
        // false. IsPlaying() then turns true only if the screen starts the particles itself.
        o->SetActive(false);
        auto* p = o->AddComponent<ParticleSystem>();
        p->playOnAwake = false;
        p->looping = false;
        p->duration = 10.0f;   // stays "playing" for the whole test once started
        o->SetActive(true);
        return p;
    }

    // Builds the pieces in dependency order: audio and services first, then the end screen with
    // its widgets, then the popups and the run's managers through Build. The level and mode data
    // are filled in last, because they are written into the game that Build provides.
    void BuildEnd(Mode mode) {
        world.Module<AudioSystem>().autoRender = false;   // voices stay where Play left them
        SceneObject* audioObject = scene->CreateObject("AudioManager");
        audioObject->SetActive(false);
        audio = audioObject->AddComponent<AudioManager>();
        audio->manifest = "";
        audioObject->SetActive(true);
        SoundDef win;
        win.name = Menu_Endscreen::kWinSound;
        win.maxInstances = 0;
        audio->SetSound(win, {AudioClip::FromSamples(win.name, 1, std::vector<float>(480000, 0.1f))});

        services = Make<GameServiceManager>("GameServiceManager");
        // One achievement for each of the two levels, one for each level's perfect run and one for
        // each blitz mode, so tests can check that the right one unlocks and its neighbours stay
        // locked.
        for (const char* id : {"LEVEL1", "LEVEL2", "ACHIEVEMENT_PERFECTRUN1", "ACHIEVEMENT_PERFECTRUN2",
                               "ACHIEVEMENT_PERFECTRUN_BLITZ", "ACHIEVEMENT_PERFECTRUN_BLITZPLUS"}) {
            GameServiceManager::Achievement a;
            a.id = id;
            services->achievements.push_back(a);
        }
        services->Initialize();   // Instance, before the screens subscribe

        end = MakeMenu<Menu_Endscreen>("MENU_ENDSCREEN", 0.2f, 0.2f);
        SceneObject* root = end->Owner();
        end->statusLabel = AddLabel(root, "Status");
        end->percentLabel = AddLabel(root, "Percent");
        end->diamondsCollectedLabel = AddLabel(root, "Diamonds");
        end->crownsCollectedLabel = AddLabel(root, "Crowns");
        end->highscoreLabel = AddLabel(root, "Highscore");
        end->percentSlider = root->CreateChild("Slider")->AddComponent<Slider>();
        end->fadeColor = root->CreateChild("Fade")->AddComponent<Image>();
        end->winColor = Color{0.1f, 0.9f, 0.5f, 1.0f};
        end->failedColor = Color{0.9f, 0.1f, 0.2f, 1.0f};
        end->infoRect = root->CreateChild("Info")->AddComponent<RectTransform>();
        end->playButton = root->CreateChild("Play");
        end->playAgainRoot = root->CreateChild("PlayAgain");
        end->playNextLevelRoot = root->CreateChild("PlayNext");
        end->leaderboardButton = root->CreateChild("Leaderboard");
        end->followAnimator = AddElement(root, "Follow", 0.2f, 0.2f);
        end->rateAnimator = AddElement(root, "Rate", 0.2f, 0.2f);
        end->perfectRunInfoAnimator = AddElement(root, "PerfectRunInfo", 0.2f, 0.2f);
        end->perfectRunAnimator = root->CreateChild("PerfectRun")->AddComponent<Animator>();
        end->perfectRunAnimator->SetController(PerfectRunController());
        end->loseDiamondsParticle = AddParticles(root, "LoseDiamonds");
        end->loseCrownsParticle = AddParticles(root, "LoseCrowns");
        end->winLevelParticles = {Ref<ParticleSystem>(AddParticles(root, "Win"))};
        // Three rows, one more than the two scores the leaderboard test sends, so that an unused
        // row is there to check.
        for (int i = 0; i < 3; ++i) {
            SceneObject* row = root->CreateChild(Str("Row", i));
            auto* entry = row->AddComponent<Menu_Endscreen_LeaderboardEntry>();
            entry->playerColor = Color{1.0f, 0.9f, 0.2f, 1.0f};
            entry->othersColor = Color{0.2f, 0.2f, 0.3f, 1.0f};
            entry->nameLabel = AddLabel(row, "Name");
            entry->scoreLabel = AddLabel(row, "Score");
            entry->positionLabel = AddLabel(row, "Position");
            entry->profileImage = row->CreateChild("Picture")->AddComponent<RawImage>();
            entry->frame = row->CreateChild("Frame")->AddComponent<Image>();
            entry->loadingAnimation = row->CreateChild("Loading");
            end->leaderboardEntries.emplace_back(entry);
        }

        for (const char* id : {"POPUP_LEVELSTATS", "POPUP_FOLLOW", "POPUP_PERFECTRUNINFO"}) MakePopup(id, 0.1f, 0.1f);

        Build(mode);
        // The per-level amounts behind the "n/20" and "n/3" labels. Over the two levels of a blitz
        // mode they add up to 40 diamonds and 6 crowns.
        game->diamondsPerLevel = 20;
        game->crownsPerLevel = 3;
        for (GameManager::Level& l : game->levels) l.name = l.levelId == "LEVEL1" ? "Neon Pulse" : "Dune Drive";
        for (auto [type, id] : {std::pair{Mode::classic, "GAMEMODE_CLASSIC"}, std::pair{Mode::blitz, "GAMEMODE_BLITZ"},
                                std::pair{Mode::blitzPlus, "GAMEMODE_BLITZ+"}}) {
            GameManager::GameModeStats s;
            s.type = type;
            s.gameModeId = id;
            s.name = id;
            s.levels = 2;
            game->gameModes.push_back(s);
        }
        // Copied after the names are set, so the plus list carries them too. Later changes to
        // levels, such as notYetAvailable, do not reach this copy.
        game->plusLevels = game->levels;
        game->SelectLevel(&game->GetLevels(mode)[0], true, mode);
        Step(kFrame);
    }

    // A finished run as the run leaves it: its numbers and the director's one-shot flags.
    void FinishRun(float percent, int diamonds, int crowns) {
        // Writes the result straight into the gameplay object instead of playing a run. Diamonds
        // and crowns go into both the single-level and the blitz fields, so the helper serves both
        // kinds of mode. The blitz score, the blitz percentage and the game's flags are left for
        // the test to set.
        gameplay->currentState = State::gameOver;
        gameplay->percentageCompleted = percent;
        gameplay->diamondsCollected = diamonds;
        gameplay->crownsCollected = crowns;
        gameplay->blitzTotalDiamonds = diamonds;
        gameplay->blitzTotalCrowns = crowns;
    }

    // Pushes the end screen and runs until it has moved in.
    void ShowEndscreen() {
        // Waits at most 60 frames, so a screen that fails to arrive ends in a failed assertion
        // rather than an endless loop. A fatal assertion in a helper returns from the helper only;
        // the calling test goes on to its next line.
        ui->PushIn("MENU_ENDSCREEN");
        for (int i = 0; i < 60 && ActiveMenuId() != "MENU_ENDSCREEN"; ++i) Step(kFrame);
        ASSERT_EQ(ActiveMenuId(), "MENU_ENDSCREEN");
    }

    // With rendering off, voices that have started do not run out, so this count works as the
    // number of win sounds played since BuildEnd. Waiting longer and still reading 1 shows that
    // the sound was not repeated.
    size_t WinSounds() const { return audio->PlayingCount(Menu_Endscreen::kWinSound); }
    bool Unlocked(const std::string& id) const {
        for (const auto& a : services->achievements)
            if (a.id == id) return a.isUnlocked;
        // An id that isn't in the list also reads as locked. An expectation that something stays
        // locked therefore means something only for ids registered in BuildEnd.
        return false;
    }
    bool Active(const Ref<SceneObject>& o) const { return o->ActiveSelf(); }

    AudioManager* audio = nullptr;
    GameServiceManager* services = nullptr;
    Menu_Endscreen* end = nullptr;
};

// Classic runs ----------------------------------------------------------------------------------

TEST_F(EndscreenTest, a_failed_run_shows_its_progress_then_loses_its_collectables_one_by_one) {
    BuildEnd(Mode::classic);
    // One crown and three diamonds, so the crowns run out at the first loss while diamonds are
    // still left to drain.
    FinishRun(0.427f, 3, 1);
    ShowEndscreen();

    EXPECT_EQ(end->statusLabel->GetText(), Localization::Get().GetText("MENU_ENDSCREEN_FAILED"));
    EXPECT_NE(end->statusLabel->GetText(), "MENU_ENDSCREEN_FAILED");   // the term has a text
    EXPECT_EQ(end->fadeColor->color, end->failedColor);
    // The label drops the fraction instead of rounding: 0.427 is 42.7 percent and shows 42, where
    // rounding would give 43. The slider below keeps the exact value.
    EXPECT_EQ(end->percentLabel->GetText(), "42<size=-25>%</size>");
    EXPECT_FLOAT_EQ(end->percentSlider->value, 0.427f);
    EXPECT_EQ(end->diamondsCollectedLabel->GetText(), "<sprite name=diamond> 3/20");
    EXPECT_EQ(end->crownsCollectedLabel->GetText(), "<sprite name=crown> 1/3");
    EXPECT_FALSE(end->highscoreLabel->Enabled());
    EXPECT_TRUE(Active(end->playAgainRoot));
    EXPECT_FALSE(Active(end->playNextLevelRoot));
    EXPECT_FALSE(Active(end->leaderboardButton));
    EXPECT_FALSE(Unlocked("LEVEL1"));

    StepFor(1.3f);
    EXPECT_EQ(end->diamondsCollected, 3);
    EXPECT_FALSE(end->loseDiamondsParticle->IsPlaying());
    StepFor(0.3f);   // past 1.5 s: the first diamond and the only crown go
    // Asks only for fewer than 3, because several diamonds may have gone by now and the exact pace
    // is not fixed here. The check half a second later expects the counter to have reached 0.
    EXPECT_LT(end->diamondsCollected, 3);
    EXPECT_EQ(end->crownsCollected, 0);
    EXPECT_TRUE(end->loseDiamondsParticle->IsPlaying());
    EXPECT_TRUE(end->loseCrownsParticle->IsPlaying());
    StepFor(0.5f);
    EXPECT_EQ(end->diamondsCollected, 0);
    EXPECT_EQ(end->diamondsCollectedLabel->GetText(), "<sprite name=diamond> 0/20");
    EXPECT_EQ(end->crownsCollectedLabel->GetText(), "<sprite name=crown> 0/3");
    EXPECT_EQ(end->loseCollectablesTimer, 0.0f);   // nothing left to drain
    StepFor(2.0f);
    EXPECT_EQ(WinSounds(), 0u);   // a failed run never celebrates
}

TEST_F(EndscreenTest, a_completed_run_celebrates_after_the_screen_has_settled_and_offers_the_next_level) {
    BuildEnd(Mode::classic);
    FinishRun(1.0f, 20, 3);
    ShowEndscreen();

    EXPECT_EQ(end->statusLabel->GetText(), Localization::Get().GetText("MENU_ENDSCREEN_COMPLETE"));
    EXPECT_EQ(end->fadeColor->color, end->winColor);
    EXPECT_EQ(end->percentLabel->GetText(), "100<size=-25>%</size>");
    EXPECT_TRUE(Unlocked("LEVEL1"));
    // Only the played level's achievement may unlock; finishing LEVEL1 must not touch the level it
    // leads to.
    EXPECT_FALSE(Unlocked("LEVEL2"));
    EXPECT_TRUE(Active(end->playNextLevelRoot));
    EXPECT_FALSE(Active(end->playAgainRoot));
    EXPECT_EQ(end->playedLevel.levelId, "LEVEL1");

    // Together with the next wait this brackets the celebration: still silent after 1.3 s, exactly
    // one sound by 1.7 s. The two seconds after that would reveal a second one.
    StepFor(1.3f);
    EXPECT_EQ(WinSounds(), 0u);
    StepFor(0.4f);
    EXPECT_EQ(WinSounds(), 1u);
    EXPECT_TRUE(end->winLevelParticles[0]->IsPlaying());
    StepFor(2.0f);
    EXPECT_EQ(WinSounds(), 1u);   // once
    EXPECT_EQ(end->diamondsCollected, 20);   // a completed run keeps what it collected
}

TEST_F(EndscreenTest, a_perfect_run_shows_its_badge_at_once_and_celebrates_after_the_pause) {
    BuildEnd(Mode::classic);
    FinishRun(1.0f, 20, 3);
    // Must be set before the screen opens, because the screen reads the flag while setting itself
    // up and clears it.
    game->perfectRun = true;
    ShowEndscreen();
    EXPECT_TRUE(Unlocked("ACHIEVEMENT_PERFECTRUN1"));
    // The trigger is set while the screen is shown, but the animator needs a frame to follow it
    // into the new state.
    Step(kFrame);
    EXPECT_EQ(end->perfectRunAnimator->CurrentStateName(), "Collected");

    StepFor(2.7f);   // 2 s of the badge, then part of the 1.2 s pause
    EXPECT_EQ(WinSounds(), 0u);
    // The badge and the pause add up to 3.2 s. The earlier wait stops at 2.7 s, before that point,
    // and this one reaches 3.5 s, after it.
    StepFor(0.8f);
    EXPECT_EQ(WinSounds(), 1u);
    EXPECT_FALSE(game->perfectRun);   // the director's flag was read once
}

TEST_F(EndscreenTest, a_level_perfected_before_shows_its_badge_without_the_collect_animation) {
    BuildEnd(Mode::classic);
    // The level remembers an earlier perfect run, while this run is complete but not perfect, with
    // 12 of 20 diamonds. The badge comes from the stored flag alone, so the achievement, which
    // belongs to a perfect run just made, stays locked.
    game->levels[0].perfectRunCompleted = true;
    FinishRun(1.0f, 12, 1);
    ShowEndscreen();
    Step(kFrame);
    EXPECT_EQ(end->perfectRunAnimator->CurrentStateName(), "Shown");
    EXPECT_FALSE(Unlocked("ACHIEVEMENT_PERFECTRUN1"));
}

TEST_F(EndscreenTest, next_is_offered_only_for_a_completed_run_with_an_available_level_after_it) {
    struct Case {
        float percent;
        int level;
        bool nextAnnounced;
        bool showsNext;
    };
    BuildEnd(Mode::classic);
    // The cases are, in order: complete with a level after it, just short of complete, complete
    // but the next level is only announced, and complete on the last level. Only the first offers
    // "next".
    for (const Case c : {Case{1.0f, 0, false, true}, Case{0.99f, 0, false, false}, Case{1.0f, 0, true, false},
                         Case{1.0f, 1, false, false}}) {
        SCOPED_TRACE(Str("percent ", c.percent, " level ", c.level, " announced ", c.nextAnnounced));
        // One screen serves all the cases, so each pass sets the availability, the level and the
        // result again. Otherwise the announced flag of the third case would still hold in the
        // fourth.
        game->levels[1].notYetAvailable = c.nextAnnounced;
        game->SelectLevel(&game->levels[static_cast<size_t>(c.level)], true, Mode::classic);
        FinishRun(c.percent, 0, 0);
        end->Setup();
        EXPECT_EQ(Active(end->playNextLevelRoot), c.showsNext);
        EXPECT_EQ(Active(end->playAgainRoot), !c.showsNext);
    }
}

TEST_F(EndscreenTest, a_first_completion_shares_the_level_complete_card_and_later_runs_the_statistics_card) {
    BuildEnd(Mode::classic);
    SceneObject* o = scene->CreateObject("ShareImage");
    ShareImage::Instance = o->AddComponent<ShareImage>();   // no camera: each card logs that it could not render

    FinishRun(1.0f, 20, 3);
    // This flag marks a first completion. Setup uses it up, which is why the second Setup below,
    // with nothing set again, counts as a later run.
    game->rewardReady = true;
    ShowEndscreen();
    EXPECT_TRUE(end->levelCompletedFirstTime);
    {
        // Each click gets a capture in a block of its own, so the counts cover that click alone.
        // The logged message is how the test tells which card was asked for.
        Log::Capture log;
        end->OnClickShare();
        EXPECT_EQ(log.Count("the level complete card"), 1u);
        EXPECT_EQ(log.Count("the level statistics card"), 0u);
    }
    end->Setup();   // the next run of the same level: the reward was given
    EXPECT_FALSE(end->levelCompletedFirstTime);
    {
        Log::Capture log;
        end->OnClickShare();
        EXPECT_EQ(log.Count("the level statistics card"), 1u);
        EXPECT_EQ(log.Count("the level complete card"), 0u);
    }
}

// Blitz ------------------------------------------------------------------------------------------

TEST_F(EndscreenTest, a_new_blitz_highscore_shows_its_label_and_plays_the_win_sound) {
    BuildEnd(Mode::blitz);
    // The 0.4 is the single-level progress and must not show up in blitz: the label takes the
    // score and the slider takes the chain's own percentage.
    FinishRun(0.4f, 25, 4);
    gameplay->blitzCompletedScore = 1234;
    gameplay->blitzPercentageCompleted = 1.5f;
    game->gotNewHighscore = true;
    ShowEndscreen();

    EXPECT_EQ(end->statusLabel->GetText(), Localization::Get().GetText("GAMEMODE_BLITZ"));
    EXPECT_EQ(end->percentLabel->GetText(), "1234<size=-25>p</size>");
    EXPECT_FLOAT_EQ(end->percentSlider->value, 0.75f);   // 1.5 of the mode's 2 levels
    // The limits cover the whole chain: 20 diamonds times 2 levels is 40, and 3 crowns times 2
    // levels is 6.
    EXPECT_EQ(end->diamondsCollectedLabel->GetText(), "<sprite name=diamond> 25/40");
    EXPECT_EQ(end->crownsCollectedLabel->GetText(), "<sprite name=crown> 4/6");
    EXPECT_TRUE(end->highscoreLabel->Enabled());
    EXPECT_TRUE(Active(end->leaderboardButton));
    EXPECT_TRUE(Active(end->playAgainRoot));
    EXPECT_FALSE(Active(end->playNextLevelRoot));
    EXPECT_EQ(end->loseCollectablesTimer, 0.0f);

    StepFor(1.3f);
    EXPECT_EQ(WinSounds(), 0u);
    StepFor(0.4f);
    EXPECT_EQ(WinSounds(), 1u);
    // The screen keeps its own pending flag, separate from the game's, and drops it once the
    // celebration has played.
    EXPECT_FALSE(end->gotNewHighscore);
}

TEST_F(EndscreenTest, a_blitz_chain_without_a_highscore_does_not_celebrate) {
    BuildEnd(Mode::blitz);
    FinishRun(0.4f, 5, 0);
    ShowEndscreen();
    EXPECT_FALSE(end->highscoreLabel->Enabled());
    StepFor(3.0f);
    EXPECT_EQ(WinSounds(), 0u);
    EXPECT_EQ(end->diamondsCollected, 5);   // blitz never drains
}

TEST_F(EndscreenTest, a_perfect_blitz_chain_completes_the_perfect_run_of_its_mode) {
    BuildEnd(Mode::blitz);
    for (auto [mode, id] : {std::pair{Mode::blitz, "ACHIEVEMENT_PERFECTRUN_BLITZ"},
                            std::pair{Mode::blitzPlus, "ACHIEVEMENT_PERFECTRUN_BLITZPLUS"}}) {
        SCOPED_TRACE(id);
        stats->SetGameMode(static_cast<int>(mode));
        FinishRun(1.0f, 40, 6);
        // Set again on each pass, because Setup clears the flag after reading it.
        game->perfectRun = true;
        end->Setup();
        EXPECT_TRUE(Unlocked(id));
        EXPECT_TRUE(Active(end->playAgainRoot));
    }
    // Checked after both modes: a perfect chain must not count as the perfect run of a single
    // level, even though LEVEL1 is the selected level throughout.
    EXPECT_FALSE(Unlocked("ACHIEVEMENT_PERFECTRUN1"));
}

TEST_F(EndscreenTest, an_unfinished_blitz_celebration_does_not_carry_over_into_the_next_end_screen) {
    BuildEnd(Mode::blitz);
    FinishRun(0.4f, 5, 0);
    game->gotNewHighscore = true;
    ShowEndscreen();   // left before its celebration
    stats->SetGameMode(static_cast<int>(Mode::classic));
    FinishRun(0.3f, 0, 0);
    // Setup has to drop the pending celebration itself. Otherwise the win sound of the blitz chain
    // would play over this failed classic run within the three seconds that follow.
    end->Setup();
    EXPECT_FALSE(end->gotNewHighscore);
    StepFor(3.0f);
    EXPECT_EQ(WinSounds(), 0u);
}

TEST_F(EndscreenTest, play_in_blitz_starts_the_chain_again_from_the_first_level) {
    BuildEnd(Mode::blitz);
    // Stands for a chain that had already moved on to its second level, so that going back to the
    // first is a visible change.
    game->SelectLevel(&game->levels[1], true, Mode::blitz);
    FinishRun(0.4f, 5, 0);
    ShowEndscreen();
    end->OnClickPlay();
    EXPECT_EQ(game->GetSelectedLevel(), &game->levels[0]);
    StepFor(0.5f);
    EXPECT_EQ(ActiveMenuId(), "MENU_INGAME");
}

// Buttons -----------------------------------------------------------------------------------------

TEST_F(EndscreenTest, next_selects_the_following_level_and_on_the_last_level_replays_it) {
    BuildEnd(Mode::classic);
    FinishRun(1.0f, 20, 3);
    ShowEndscreen();
    end->OnClickNext();
    EXPECT_EQ(game->GetSelectedLevel(), &game->levels[1]);
    StepFor(0.5f);
    EXPECT_EQ(ActiveMenuId(), "MENU_INGAME");

    // The second round plays LEVEL2, which the first click selected. Opening the screen again must
    // refresh playedLevel, and with no level after it the click keeps the same selection.
    FinishRun(1.0f, 20, 3);
    ShowEndscreen();
    EXPECT_EQ(end->playedLevel.levelId, "LEVEL2");
    end->OnClickNext();
    EXPECT_EQ(game->GetSelectedLevel(), &game->levels[1]);
}

TEST_F(EndscreenTest, play_replays_the_level_that_was_played) {
    BuildEnd(Mode::classic);
    game->SelectLevel(&game->levels[1], true, Mode::classic);
    FinishRun(0.5f, 2, 0);
    ShowEndscreen();
    game->SelectLevel(&game->levels[0], false, Mode::classic);   // the statistics popup may select another
    end->OnClickPlay();
    EXPECT_EQ(game->GetSelectedLevel(), &game->levels[1]);
    // Checked without stepping a frame: the click itself must take the gameplay out of gameOver.
    EXPECT_NE(gameplay->GetGameplayState(), State::gameOver);
}

TEST_F(EndscreenTest, home_and_the_back_key_go_to_the_main_menu_at_normal_speed) {
    BuildEnd(Mode::classic);
    for (int press = 0; press < 2; ++press) {
        // Needed on each pass, since leaving the screen has already moved the gameplay out of
        // gameOver. The first pass uses the home button, the second the back key.
        FinishRun(0.5f, 2, 0);
        ShowEndscreen();
        // Time is stopped before leaving, so the expectation of 1.0 below shows that the click or
        // key restores it.
        SetTimeScale(0.0f);
        if (press == 0) end->OnClickHome();
        else end->OnBackKey();
        EXPECT_EQ(world.time.timeScale, 1.0f);
        EXPECT_NE(gameplay->GetGameplayState(), State::gameOver);
        StepFor(0.5f);
        EXPECT_EQ(ActiveMenuId(), "MENU_MAINMENU");
    }
}

TEST_F(EndscreenTest, stats_follow_and_perfect_run_info_open_their_popups) {
    BuildEnd(Mode::classic);
    FinishRun(0.5f, 2, 0);
    ShowEndscreen();
    struct Case {
        void (Menu_Endscreen::*click)();
        const char* popup;
    };
    for (const Case c : {Case{&Menu_Endscreen::OnClickStats, "POPUP_LEVELSTATS"},
                         Case{&Menu_Endscreen::OnClickFollow, "POPUP_FOLLOW"},
                         Case{&Menu_Endscreen::OnClickPerfectRunInfo, "POPUP_PERFECTRUNINFO"}}) {
        SCOPED_TRACE(c.popup);
        (end->*c.click)();   // closes an open popup first
        // Long enough for the popup of the previous case to close and the new one to open, since
        // the cases follow one another without closing anything themselves.
        StepFor(0.6f);
        EXPECT_EQ(ActivePopupId(), c.popup);
    }
}

TEST_F(EndscreenTest, rate_asks_at_once_and_home_and_next_ask_only_once_the_third_level_is_completed) {
    RecordingPrompt prompt;
    UsePrompt use(&prompt);
    BuildEnd(Mode::classic);
    FinishRun(1.0f, 20, 3);
    ShowEndscreen();
    end->OnClickRate();
    EXPECT_EQ(prompt.requests, (std::vector<bool>{true}));

    end->OnClickHome();   // there is no "LEVEL3" in this mode yet
    EXPECT_EQ(prompt.requests.size(), 1u);

    game->levels.push_back(game->levels[1]);
    game->levels[2].levelId = "LEVEL3";
    // At 0.6 the third level exists but is not completed, so CheckRate must stay silent. Raising
    // it to 1.0 is the only change before the next request is expected.
    game->levels[2].percentageCompleted = 0.6f;
    end->CheckRate();
    EXPECT_EQ(prompt.requests.size(), 1u);
    game->levels[2].percentageCompleted = 1.0f;
    end->OnClickNext();
    EXPECT_EQ(prompt.requests, (std::vector<bool>{true, false}));   // under the prompt's own rules
}

TEST_F(EndscreenTest, a_player_who_has_rated_this_version_is_never_offered_to_rate) {
    RecordingPrompt prompt;
    UsePrompt use(&prompt);
    BuildEnd(Mode::classic);
    game->levels[0].percentageCompleted = 1.0f;
    ShowEndscreen();
    // The unrated pass is the control. It shows that 200 draws do produce the rate offer, so the
    // zero in the rated pass comes from the flag and not from chance.
    for (bool rated : {false, true}) {
        prompt.rated = rated;
        int rates = 0;
        for (int i = 0; i < 200; ++i) {
            end->Setup();
            rates += end->offerState == Offer::rate;
        }
        if (rated) EXPECT_EQ(rates, 0);
        else EXPECT_GT(rates, 0);
    }
}

// The offer panel -----------------------------------------------------------------------------------

TEST_F(EndscreenTest, no_offer_before_the_first_level_is_completed_and_the_panel_sits_low) {
    BuildEnd(Mode::classic);
    FinishRun(0.5f, 2, 0);
    ShowEndscreen();
    // The offer can differ from one Setup to the next, so a single "none" would prove little;
    // eight in a row must all give the low panel.
    for (int i = 0; i < 8; ++i) {
        end->Setup();
        EXPECT_EQ(end->offerState, Offer::none);
        EXPECT_FLOAT_EQ(end->infoRect->anchoredPosition.y, 150.0f);
        EXPECT_FALSE(end->followAnimator->GetBool("Active"));
        EXPECT_FALSE(end->rateAnimator->GetBool("Active"));
        EXPECT_FALSE(end->perfectRunInfoAnimator->GetBool("Active"));
        EXPECT_TRUE(Active(end->playButton));
    }
}

TEST_F(EndscreenTest, each_offer_shows_its_own_panel_and_lifts_the_information_panel) {
    BuildEnd(Mode::classic);
    game->levels[0].percentageCompleted = 1.0f;
    ShowEndscreen();
    struct Case {
        Offer offer;
        bool follow, rate, info;
        float y;
    };
    for (const Case c : {Case{Offer::follow, true, false, false, 300.0f}, Case{Offer::rate, false, true, false, 300.0f},
                         Case{Offer::perfectRunInfo, false, false, true, 300.0f},
                         Case{Offer::none, false, false, false, 150.0f}}) {
        SCOPED_TRACE(static_cast<int>(c.offer));
        // The state is set by hand and only SetupOfferState is called, because Setup would draw a
        // new offer over it. Each case also checks that the previous panel was switched off, and
        // the last one that the information panel drops from 300 back to 150.
        end->offerState = c.offer;
        end->SetupOfferState();
        EXPECT_EQ(end->followAnimator->GetBool("Active"), c.follow);
        EXPECT_EQ(end->rateAnimator->GetBool("Active"), c.rate);
        EXPECT_EQ(end->perfectRunInfoAnimator->GetBool("Active"), c.info);
        EXPECT_FLOAT_EQ(end->infoRect->anchoredPosition.y, c.y);
    }
}

TEST_F(EndscreenTest, offers_are_drawn_from_the_seeded_generator_and_perfect_run_info_only_in_classic_modes) {
    BuildEnd(Mode::blitz);
    game->levels[0].percentageCompleted = 1.0f;
    ShowEndscreen();
    // Indexed by the number behind the offer state, so each value has to stay below 7. A larger
    // enum needs a larger array.
    int seen[7] = {};
    for (int i = 0; i < 200; ++i) {
        end->Setup();
        ++seen[static_cast<int>(end->offerState)];
    }
    EXPECT_GT(seen[static_cast<int>(Offer::follow)], 0);
    EXPECT_GT(seen[static_cast<int>(Offer::none)], 0);
    EXPECT_EQ(seen[static_cast<int>(Offer::perfectRunInfo)], 0);   // blitz
}

// The leaderboard rows --------------------------------------------------------------------------------

TEST_F(EndscreenTest, leaderboard_rows_show_the_scores_that_arrive_and_empty_rows_past_them) {
    BuildEnd(Mode::blitz);
    std::vector<GameServiceManager::ScoreEntry> scores(2);
    scores[0].score.userAlias = "Mira";
    scores[0].score.value = 5120;
    scores[0].score.rank = 3;
    scores[1].score.userAlias = "You";
    scores[1].score.value = 4800;
    scores[1].score.rank = 4;
    scores[1].isPlayer = true;
    // Raises the event directly, without a request to the services. The end screen hasn't been
    // opened here, so the rows must fill as soon as the scores arrive.
    services->ScoresChanged.Raise(scores);

    const auto* first = end->leaderboardEntries[0].Get();
    EXPECT_EQ(first->nameLabel->GetText(), "Mira");
    EXPECT_EQ(first->scoreLabel->GetText(), "5120<size=-20>p");
    EXPECT_EQ(first->positionLabel->GetText(), "<size=-20>#</size>3");
    EXPECT_EQ(first->frame->color, first->othersColor);
    EXPECT_FALSE(first->profileImage->Enabled());   // no picture: the loading animation stands in
    EXPECT_TRUE(first->loadingAnimation->ActiveSelf());
    const auto* second = end->leaderboardEntries[1].Get();
    EXPECT_EQ(second->frame->color, second->playerColor);
    const auto* third = end->leaderboardEntries[2].Get();
    // With two scores for three rows, the last one is cleared to empty texts and takes the colour
    // of the other players.
    EXPECT_EQ(third->nameLabel->GetText(), "");
    EXPECT_EQ(third->scoreLabel->GetText(), "");
    EXPECT_EQ(third->frame->color, third->othersColor);
}

} // namespace
} // namespace kvx::test
