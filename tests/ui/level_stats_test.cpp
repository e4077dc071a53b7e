// The statistics popup: the level page, the combined page over the mode's
// available levels and the blitz page, its tabs and share buttons, and the
// background pictures it loads while open and lets go when it closes.
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/image.h"
#include "ingame_test_support.h"
#include "services/share_image.h"
#include "support/shared_context.h"
#include "ui/popup_level_stats.h"

namespace kvx::test {
namespace {

// Checks the statistics popup by comparing the texts, badges and pictures it shows with the
// records held by the director. BuildStats puts the popup together in code, starts the managers
// and gives the levels and the blitz mode their names and totals; a test then writes its numbers
// into those records and calls Open. The order matters, because the pages are filled on opening
// and the tabs do not read the records again. Line and Time build the expected rich text from the
// same localized terms, so the comparisons do not depend on the wording of a language.
class LevelStatsTest : public IngameTest {
protected:

    // One looping state and no transitions: the controller exists for its "Combined" parameter,
    // which the tests read back with GetBool to see which tab was chosen. Nothing is animated by
    // it.
    std::shared_ptr<const AnimatorController> CategoryController() {
        const std::string text = R"({"parameters": [{"name": "Combined", "type": "bool", "default": false}],
          "clips": {"Level": {"length": 1, "loop": true, "curves": []}},
          "states": [{"name": "Level", "clip": "Level"}], "transitions": []})";
        return AnimatorController::Parse(text, "Category", "Animators/Category", AnimationLibrary::Get());
    }

    // Makes the popup with all its references first, since Build ends by starting the managers.
    // The names, totals and selection come after Build, because that is what creates the director
    // and its two levels.
    void BuildStats(Mode mode) {
        popup = MakePopup<Popup_LevelStats>("POPUP_LEVELSTATS", 0.1f, 0.1f);
        SceneObject* root = popup->Owner();
        SceneObject* level = root->CreateChild("Level");
        SceneObject* blitz = root->CreateChild("Blitz");
        // The single level page and the combined page share this root, so hiding it for a mode
        // page hides both; the tabs choose between the two through the animator.
        popup->levelPlayedRoot = level;
        popup->gameModeRoot = blitz;
        popup->titleLabel = AddLabel(root, "Title");
        popup->nameAndPercentLabel = AddLabel(level, "Name");
        popup->collectablesLabel = AddLabel(level, "Collectables");
        popup->statsLabel = AddLabel(level, "Stats");
        popup->backgroundImage = level->CreateChild("Picture")->AddComponent<Image>();
        popup->perfectRunBadge = level->CreateChild("Badge");
        popup->combinedPercentLabel = AddLabel(level, "CombinedName");
        popup->combinedCollectablesLabel = AddLabel(level, "CombinedCollectables");
        popup->combinedStatsLabel = AddLabel(level, "CombinedStats");
        popup->combinedPerfectRunAmount = AddLabel(level, "CombinedPerfectRuns");
        popup->combinedBackgroundImage = level->CreateChild("CombinedPicture")->AddComponent<Image>();
        popup->gameModeScoreLabel = AddLabel(blitz, "Score");
        popup->gameModeCollectablesLabel = AddLabel(blitz, "Collectables");
        popup->gameModeStatsLabel = AddLabel(blitz, "Stats");
        popup->gameModePerfectRunBadge = blitz->CreateChild("Badge");
        popup->gameModeBackgroundImage = blitz->CreateChild("Picture")->AddComponent<Image>();
        popup->categoryAnimator = root->AddComponent<Animator>();
        popup->categoryAnimator->SetController(CategoryController());

        Build(mode);
        // These two are the totals behind the slash: 20 diamonds and 3 crowns for one level,
        // multiplied by the number of levels on the combined and blitz pages.
        game->diamondsPerLevel = 20;
        game->crownsPerLevel = 3;
        game->levels[0].name = "Neon Pulse";
        game->levels[0].backgroundId = "neon";
        game->levels[1].name = "Dune Drive";
        game->levels[1].backgroundId = "desert";
        GameManager::GameModeStats blitzStats;
        blitzStats.type = Mode::blitz;
        blitzStats.gameModeId = "GAMEMODE_BLITZ";
        blitzStats.name = "Blitz";
        blitzStats.levels = 3;
        // The list keeps a copy, so a later change to the record has to go through
        // GetGameModeStats, as the blitz test does.
        game->gameModes.push_back(blitzStats);
        game->SelectLevel(&game->levels[0], false, mode);
    }

    // Opens the popup and steps until it is the active one. Records must be written before this
    // call to appear on the pages.
    void Open() {
        ui->PopIn("POPUP_LEVELSTATS", false);
        StepFor(0.3f);
        ASSERT_EQ(ActivePopupId(), "POPUP_LEVELSTATS");
    }

    // Builds one expected statistics line: the caption in yellow, the value after the closing
    // colour tag. A term reading "Retries: <AMOUNT>" with the value 9 would give
    // "<color=yellow>Retries: </color>9" and a line break. The 8 is the length of the placeholder;
    // a term without it makes find return npos, and replace then throws.
    static std::string Line(const char* term, const std::string& value) {
        std::string t = Localization::Get().GetText(term);
        t.replace(t.find("<AMOUNT>"), 8, "</color>" + value);
        return "<color=yellow>" + t + "\n";
    }
    // Builds the expected duration with each unit in smaller type behind its number. It does no
    // carrying: the caller splits the seconds itself, so the popup's own arithmetic is tested
    // against numbers worked out by hand. Zero parts are written too, so 125 seconds is Time(0, 2,
    // 5).
    static std::string Time(int h, int m, int s) {
        Localization& l = Localization::Get();
        return Str(h, "<size=-20>", l.GetText("TIME_HOURS"), "</size> ", m, "<size=-20>", l.GetText("TIME_MINUTES"),
                   "</size> ", s, "<size=-20>", l.GetText("TIME_SECONDS"), "</size>");
    }

    // Null until BuildStats has run; the picture path test needs no popup, as it calls a static
    // function.
    Popup_LevelStats* popup = nullptr;
};

TEST_F(LevelStatsTest, the_level_page_shows_the_selected_levels_record) {
    BuildStats(Mode::classic);
    GameManager::Level& l = game->levels[0];
    // Every figure differs from the others, so a value that lands in the wrong label or line is
    // noticed.
    l.percentageCompleted = 0.87f;
    l.diamondsCollected = 14;
    l.crownsCollected = 2;
    l.timeSpentInSeconds = 3725;
    l.totalRetries = 9;
    l.checkpointsUsed = 4;
    l.shieldsUsed = 3;
    l.perfectRunCompleted = true;
    Open();

    EXPECT_TRUE(popup->levelPlayedRoot->ActiveSelf());
    EXPECT_FALSE(popup->gameModeRoot->ActiveSelf());
    EXPECT_EQ(popup->titleLabel->GetText(), Localization::Get().GetText("POPUP_LEVELSTATS_TITLE"));
    EXPECT_EQ(popup->nameAndPercentLabel->GetText(), "<color=black><size=-90>Neon Pulse<color=white></size>\n87%");
    EXPECT_EQ(popup->collectablesLabel->GetText(),
              "14/20 <sprite name=diamond>          2/3 <sprite name=crown>");
    EXPECT_TRUE(popup->perfectRunBadge->ActiveSelf());
    // 3,725 seconds: 1 hour, 2 minutes and 5 seconds.
    EXPECT_EQ(popup->statsLabel->GetText(),
              Line("POPUP_LEVELSTATS_TIME", Time(1, 2, 5)) + Line("POPUP_LEVELSTATS_RETRIES", "9") +
                  Line("POPUP_LEVELSTATS_CHECKPOINTS", "4") + Line("POPUP_LEVELSTATS_SHIELDS", "3"));
    EXPECT_FALSE(popup->categoryAnimator->GetBool("Combined"));   // opening does not switch the page
}

TEST_F(LevelStatsTest, a_level_never_played_shows_zero_everywhere) {
    BuildStats(Mode::classic);
    // Moves the selection made by BuildStats to the second level, whose record the test leaves
    // untouched. The totals 20 and 3 still appear, since they come from the director and not from
    // the level.
    game->SelectLevel(&game->levels[1], false, Mode::classic);
    Open();
    EXPECT_EQ(popup->nameAndPercentLabel->GetText(), "<color=black><size=-90>Dune Drive<color=white></size>\n0%");
    EXPECT_EQ(popup->collectablesLabel->GetText(), "0/20 <sprite name=diamond>          0/3 <sprite name=crown>");
    EXPECT_FALSE(popup->perfectRunBadge->ActiveSelf());
    EXPECT_EQ(popup->statsLabel->GetText(),
              Line("POPUP_LEVELSTATS_TIME", Time(0, 0, 0)) + Line("POPUP_LEVELSTATS_RETRIES", "0") +
                  Line("POPUP_LEVELSTATS_CHECKPOINTS", "0") + Line("POPUP_LEVELSTATS_SHIELDS", "0"));
}

TEST_F(LevelStatsTest, the_combined_page_sums_the_available_levels_of_the_mode) {
    BuildStats(Mode::classic);
    game->levels.push_back(game->levels[1]);
    game->levels[2].levelId = "LEVEL3";
    game->levels[2].notYetAvailable = true;   // announced only: left out
    // These values would show if the level were counted: the retries would be 111 instead of 11
    // and the mean 85 instead of 77 percent.
    game->levels[2].totalRetries = 100;
    game->levels[2].percentageCompleted = 1.0f;
    // Adding a level may have moved the list's elements, so the first level is selected again by
    // its present address. The references a and b are taken after the addition for the same
    // reason.
    game->SelectLevel(&game->levels[0], false, Mode::classic);
    GameManager::Level& a = game->levels[0];
    GameManager::Level& b = game->levels[1];
    a.percentageCompleted = 1.0f;
    b.percentageCompleted = 0.55f;
    a.diamondsCollected = 20;
    b.diamondsCollected = 7;
    a.crownsCollected = 3;
    a.totalRetries = 5;
    b.totalRetries = 6;
    a.timeSpentInSeconds = 3600;
    b.timeSpentInSeconds = 61;
    a.checkpointsUsed = 1;
    b.shieldsUsed = 2;
    a.perfectRunCompleted = true;
    Open();

    // The mean of 1.0 and 0.55 is 0.775, which is cut to 77 and not rounded to 78. This page puts
    // a space before the percent sign; the single level page does not.
    EXPECT_EQ(popup->combinedPercentLabel->GetText(), "<color=black><size=-90>Kovalux<color=white></size>\n77 %");
    // 20 + 7 diamonds out of 2 levels times 20, and 3 + 0 crowns out of 2 times 3.
    EXPECT_EQ(popup->combinedCollectablesLabel->GetText(),
              "27/40 <sprite name=diamond>          3/6 <sprite name=crown>");
    EXPECT_EQ(popup->combinedPerfectRunAmount->GetText(), "1/2");
    // 3600 + 61 = 3661 seconds, which is one hour, one minute and one second. Checkpoints come
    // from the first level alone and shields from the second, so both must be read from every
    // available level.
    EXPECT_EQ(popup->combinedStatsLabel->GetText(),
              Line("POPUP_LEVELSTATS_TIME", Time(1, 1, 1)) + Line("POPUP_LEVELSTATS_RETRIES", "11") +
                  Line("POPUP_LEVELSTATS_CHECKPOINTS", "1") + Line("POPUP_LEVELSTATS_SHIELDS", "2"));
}

TEST_F(LevelStatsTest, a_mode_without_an_available_level_shows_zero_percent_on_the_combined_page) {
    BuildStats(Mode::classic);
    // With no level left to count, the mean has no divisor; the page must still print 0 rather
    // than the result of a division by zero. The totals behind the slash drop to 0 as well.
    for (GameManager::Level& l : game->levels) l.notYetAvailable = true;
    Open();
    EXPECT_EQ(popup->combinedPercentLabel->GetText(), "<color=black><size=-90>Kovalux<color=white></size>\n0 %");
    EXPECT_EQ(popup->combinedPerfectRunAmount->GetText(), "0/0");
    EXPECT_EQ(popup->combinedCollectablesLabel->GetText(), "0/0 <sprite name=diamond>          0/0 <sprite name=crown>");
}

TEST_F(LevelStatsTest, the_blitz_page_shows_the_modes_score_with_only_time_and_retries) {
    BuildStats(Mode::blitz);
    GameManager::GameModeStats* s = game->GetGameModeStats(Mode::blitz);
    s->highscore = 4321;
    s->diamondsCollected = 33;
    s->crownsCollected = 5;
    s->timeSpentInSeconds = 125;
    s->totalRetries = 8;
    Open();

    EXPECT_FALSE(popup->levelPlayedRoot->ActiveSelf());
    EXPECT_TRUE(popup->gameModeRoot->ActiveSelf());
    std::string title = Localization::Get().GetText("POPUP_GAMEMODESTATS_TITLE");
    // 10 is the length of the placeholder, which the popup replaces with the mode's name.
    title.replace(title.find("<GAMEMODE>"), 10, "Blitz");
    EXPECT_EQ(popup->titleLabel->GetText(), title);
    EXPECT_EQ(popup->gameModeScoreLabel->GetText(), "<color=black><size=-90>Blitz<color=white></size>\n4321<size=-70>p</size>");
    // The totals come from the mode's own count of 3 levels: 3 times 20 diamonds and 3 times 3
    // crowns, although the director holds just two levels here.
    EXPECT_EQ(popup->gameModeCollectablesLabel->GetText(),
              "33/60 <sprite name=diamond>          5/9 <sprite name=crown>");
    // The whole text is compared, so an additional checkpoint or shield line would fail.
    EXPECT_EQ(popup->gameModeStatsLabel->GetText(),
              Line("POPUP_LEVELSTATS_TIME", Time(0, 2, 5)) + Line("POPUP_LEVELSTATS_RETRIES", "8"));
    EXPECT_FALSE(popup->gameModePerfectRunBadge->ActiveSelf());
}

TEST_F(LevelStatsTest, the_tabs_switch_the_page_and_the_title_without_filling_it_again) {
    BuildStats(Mode::classic);
    game->levels[0].totalRetries = 2;
    Open();
    // A copy of the text as filled on opening, with 2 retries; it must be unchanged at the end,
    // after both tabs have been pressed.
    const std::string levelText = popup->statsLabel->GetText();
    game->levels[0].totalRetries = 50;   // not read again by the tabs
    popup->OnClickCombined();
    EXPECT_TRUE(popup->categoryAnimator->GetBool("Combined"));
    EXPECT_EQ(popup->titleLabel->GetText(), Localization::Get().GetText("POPUP_LEVELSTATS_TITLECOMB"));
    popup->OnClickSeparate();
    EXPECT_FALSE(popup->categoryAnimator->GetBool("Combined"));
    EXPECT_EQ(popup->titleLabel->GetText(), Localization::Get().GetText("POPUP_LEVELSTATS_TITLE"));
    EXPECT_EQ(popup->statsLabel->GetText(), levelText);
}

TEST_F(LevelStatsTest, share_sends_the_card_of_the_page_shown) {
    struct Case {
        Mode mode;
        bool combined;
        const char* card;
    };
    BuildStats(Mode::classic);
    ShareImage::Instance = scene->CreateObject("ShareImage")->AddComponent<ShareImage>();   // no camera: each card logs its name
    for (const Case c : {Case{Mode::classic, false, "the level statistics card"},
                         Case{Mode::classic, true, "the combined statistics card"},
                         Case{Mode::blitz, false, "the mode statistics card"}}) {
        SCOPED_TRACE(c.card);
        // The popup is not opened here. The mode is set first and Setup called after it, so that
        // the popup is filled for the mode of this case before a share button is pressed.
        stats->SetGameMode(static_cast<int>(c.mode));
        popup->Setup();
        // A new capture for each case, started after Setup, so the counts below cover the button
        // press alone.
        Log::Capture log;
        if (c.combined) popup->OnClickShareCombined();
        else popup->OnClickShare();
        // Exactly one message with the card's name and one failure: the press asked for the right
        // card, and did so once.
        EXPECT_EQ(log.Count(c.card), 1u);
        EXPECT_EQ(log.Count("Share Failed"), 1u);
    }
}

TEST_F(LevelStatsTest, close_and_the_back_key_close_the_popup) {
    BuildStats(Mode::classic);
    // The first round closes with the button, the second with the back key. Opening again in the
    // second round also shows that a closed popup can be used again.
    for (int press = 0; press < 2; ++press) {
        Open();
        if (press == 0) popup->OnClickClose();
        else popup->OnBackKey();
        // Closing takes time, so frames must pass before the popup stops being the active one and
        // its object is switched off.
        StepFor(0.3f);
        EXPECT_EQ(ActivePopupId(), "");
        EXPECT_FALSE(popup->Owner()->ActiveSelf());
    }
}

TEST_F(LevelStatsTest, the_level_picture_is_named_by_its_background_in_upper_case) {
    EXPECT_EQ(Popup_LevelStats::LevelPicturePath("neon"), "UI/BackgroundIcons/NEON");
    // The mixed-case name shows that the whole identifier is converted, not just its first letter.
    EXPECT_EQ(Popup_LevelStats::LevelPicturePath("comingSoon"), "UI/BackgroundIcons/COMINGSOON");
}

TEST_F(LevelStatsTest, pictures_are_loaded_on_each_opening_and_released_when_it_closes) {
    std::string error;
    RenderContext* context = SharedOffscreenContext(256, 256, &error);
    ASSERT_NE(context, nullptr) << "no off-screen GL context: " << error;
    // The renderer gets its off-screen context before the popup is built and opened, so that it is
    // there when the pictures are loaded.
    world.Module<Renderer>().SetContext(context);
    BuildStats(Mode::classic);
    // The second round shows that pictures released on closing are loaded again and not left
    // empty.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        Open();
        EXPECT_EQ(popup->loadedSprite, "UI/BackgroundIcons/NEON");
        EXPECT_EQ(popup->combinedLoadedSprite, "UI/BackgroundIcons/Combined");
        ASSERT_NE(popup->backgroundImage->GetSprite(), nullptr);
        ASSERT_NE(popup->combinedBackgroundImage->GetSprite(), nullptr);
        popup->OnClickClose();
        StepFor(0.3f);
        // The path is cleared together with the image's sprite, so an empty path means that no
        // picture is held.
        EXPECT_EQ(popup->loadedSprite, "");
        EXPECT_EQ(popup->combinedLoadedSprite, "");
        EXPECT_EQ(popup->backgroundImage->GetSprite(), nullptr);
        EXPECT_EQ(popup->combinedBackgroundImage->GetSprite(), nullptr);
    }

    // A background without a picture leaves the image empty.
    game->levels[0].backgroundId = "nowhere";
    Log::Capture log;
    Open();
    EXPECT_EQ(popup->loadedSprite, "");
    EXPECT_EQ(popup->backgroundImage->GetSprite(), nullptr);
    // The combined picture has a fixed path, so a level background without a picture does not
    // affect it.
    EXPECT_NE(popup->combinedBackgroundImage->GetSprite(), nullptr);
    // Detaches the shared context from this world's renderer once the last opening has been
    // checked.
    world.Module<Renderer>().SetContext(nullptr);
}

} // namespace
} // namespace kvx::test
