// The level map and the game-mode chooser over the run's real managers: the
// selection moves with arrows and swipes and stops at the ends, the follow
// slot after the last level shows the coming-soon background, the labels
// show a level's (or a blitz mode's) record, a mode chosen in the popup lays
// the map out again at once, play starts a run on the selected level, and the
// hexagon cover runs its phases on the scaled clock.
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "core/level_manager.h"
#include "engine/core/localization.h"
#include "engine/input/input.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/text/label.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/player.h"
#include "persistence/player_stats.h"
#include "presentation/menu_music.h"
#include "ui/menu_main.h"
#include "ui/popup_game_modes.h"
#include "ui_test_support.h"

namespace kvx::test {
namespace {

using Mode = GameManager::GameModeType;
using State = GameplayManager::GameplayState;
// One frame at 60 steps a second, for the tests that need frame-sized steps.
constexpr float kFrame = 1.0f / 60.0f;

class MainMenuTest : public ScreenTest {
protected:

    // A minimal controller declaring the two flags the tests read back. It has a single looping
    // state and no transitions, so setting a flag changes nothing but the flag.
    std::shared_ptr<const AnimatorController> StateController() {
        const std::string text = R"({"parameters": [{"name": "FollowState", "type": "bool", "default": false},
                                                    {"name": "NotAvailableState", "type": "bool", "default": false}],
          "clips": {"Level": {"length": 0.5, "curves": []}},
          "states": [{"name": "Level", "clip": "Level", "loop": true}], "transitions": []})";
        return AnimatorController::Parse(text, "MainMenuStateTest", "Animators/MainMenuStateTest", AnimationLibrary::Get());
    }

    // The display name is derived from the id, so a test can expect "LEVEL2 name" for LEVEL2. All
    // levels share one level scene, while the background is a parameter because the cover and the
    // scene checks depend on which background a level asks for.
    static GameManager::Level MakeLevel(const std::string& id, const std::string& background) {
        GameManager::Level l;
        l.levelId = id;
        l.name = id + " name";
        l.backgroundScene = background;
        l.levelScene = "MainMenuTest_Level";
        l.hasBackground = true;
        return l;
    }

    Label* AddLabel(SceneObject* parent, const std::string& name) { return parent->CreateChild(name)->AddComponent<Label>(); }

    // The director with three classic levels, two plus levels and one
    // nightmare level, the map built as the layout builds it, and the managers.
    void Build(Mode mode, int lastLevelPlayed = 0) {
        // English is set first, as the labels are compared with texts in the current language.
        Localization::Get().SetLanguage("en");
        SceneObject* director = scene->CreateObject("GameManager");
        stats = director->AddComponent<PlayerStats>();
        game = director->AddComponent<GameManager>();
        game->playerStats = stats;
        game->levels = {MakeLevel("LEVEL1", "Background_TestNeon"), MakeLevel("LEVEL2", "Background_TestDesert"),
                        MakeLevel("LEVEL3", "Background_TestTide")};
        game->plusLevels = {MakeLevel("LEVEL1_PLUS", "Background_TestNeon"), MakeLevel("LEVEL2_PLUS", "Background_TestDesert")};
        game->nightmareLevels = {MakeLevel("LEVEL1_NIGHTMARE", "Background_TestTide")};
        const std::pair<Mode, const char*> modes[] = {{Mode::classic, "GAMEMODE_CLASSIC"},   {Mode::classicPlus, "GAMEMODE_CLASSIC+"},
                                                      {Mode::blitz, "GAMEMODE_BLITZ"},       {Mode::blitzPlus, "GAMEMODE_BLITZ+"},
                                                      {Mode::endless, "GAMEMODE_ENDLESS"},   {Mode::nightmare, "GAMEMODE_NIGHTMARE"}};
        for (const auto& [type, id] : modes) {
            GameManager::GameModeStats s;
            s.type = type;
            s.gameModeId = id;
            // The count is 3 for each mode, though the plus list has two levels and the nightmare
            // list one. The map lengths expected further down follow the level lists, not this
            // number.
            s.levels = 3;
            game->gameModes.push_back(s);
        }
        GameManager::Instance = game;
        // The director's own start-up is not run here; its background bookkeeping is.
        world.sceneLoaded.Add([ref = Ref<GameManager>(game)](Scene* s, LoadSceneMode m) {
            if (GameManager* g = ref.Get()) g->BackgroundLoaded(s, m);
        });
        // Mode and position are stored before the managers start and before the map is shown,
        // because the map takes its opening selection from them: a stored 2 in classic opens on
        // LEVEL3.
        stats->SetGameMode(static_cast<int>(mode));
        stats->SetLastLevelPlayed(lastLevelPlayed);
        stats->SetHasDownloadedOrbitra(true);   // no sibling-game prompt unless a test asks for it
        // Each scene name gets a builder that adds nothing and reports success, so loads by name
        // work without scene data. The coming-soon background is in the list although no level
        // refers to it; the follow slot asks for it.
        for (const char* s : {"Background_TestNeon", "Background_TestDesert", "Background_TestTide", "Background_ComingSoon",
                              "MainMenuTest_Level"})
            world.RegisterSceneBuilder(s, [](Scene&) { return true; });

        menu = MakeMenu<Menu_MainMenu>("MENU_MAINMENU", 0.2f, 0.2f);
        SceneObject* root = menu->Owner();
        menu->menuAnimator = root->AddComponent<Animator>();
        menu->menuAnimator->SetController(StateController());
        menu->nextButton = AddElement(root, "NextButton", 0.2f, 0.2f);
        menu->previousButton = AddElement(root, "PreviousButton", 0.2f, 0.2f);
        menu->perfectRunIcon = AddElement(root, "PerfectRun", 0.2f, 0.2f);
        menu->levelLabel = AddLabel(root, "Level");
        menu->percentLabel = AddLabel(root, "Percent");
        menu->collectablesLabel = AddLabel(root, "Collectables");
        menu->gameModeLabel = AddLabel(root, "Mode");
        SceneObject* dots = root->CreateChild("Dots");
        // The layout group is not handed to the menu here. The start-up test expects the menu to
        // have found it by itself.
        dots->AddComponent<GridLayoutGroup>();
        menu->scrollDotRoot = dots;
        Animator* dotAnimator = AddElement(dots, "LevelDot", 0.1f, 0.1f);
        auto* dot = dotAnimator->Owner()->AddComponent<Menu_MainMenu_LevelDot>();
        dot->dotAnimator = dotAnimator;
        // The template sits among the dots it is the pattern for. Start-up switches it off, so it
        // does not count as a visible dot.
        menu->levelDotTemplate = dot;
        menu->rateRoot = root->CreateChild("Rate");
        menu->gameModeTipRoot = root->CreateChild("Tip");
        menu->OrbitraButton = root->CreateChild("Orbitra");
        camera = scene->CreateObject("MenuCamera")->GetTransform();
        menu->cameraTransform = camera;
        SceneObject* cover = root->CreateChild("Transition");
        // With the sweep running from -20 to 20, these three positions lie at a quarter, a half
        // and three quarters of the way, which gives the cover tests round start delays.
        for (float x : {-10.0f, 0.0f, 10.0f}) {
            Transform* tile = cover->CreateChild(Str("Hex", x))->GetTransform();
            tile->SetLocalPosition({x, 0.0f, 0.0f});
            menu->transitionHexagons.push_back({Ref<Transform>(tile), 0.0f});
        }
        // The curve has the same height on both sides of zero, so it cannot tell left from right.
        // The sign of the peek has to come from the menu, which the drag test checks on both
        // sides.
        menu->scrollCurve = AnimationCurve({{-1.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f}});

        // The run screen and the last two popups are bare targets: they are there so that pushing
        // them by id works and the active id can be read.
        MakeMenu("MENU_INGAME", 0.2f, 0.2f);
        modesPopup = MakePopup<Popup_GameModes>("POPUP_GAMEMODES", 0.2f, 0.2f);
        MakePopup("POPUP_LEVELSTATS", 0.2f, 0.2f);
        MakePopup("POPUP_DOWNLOADORBITRA", 0.2f, 0.2f);

        gameplay = Make<GameplayManager>("GameplayManager");
        swipes = Make<SwipeManager>("SwipeManager");
        levelManager = Make<LevelManager>("LevelManager");
        // Starting comes last, once the map's references are all in place. After this call the
        // dots already exist, although the map has not been shown yet.
        StartManagers(gameplay, swipes, levelManager);
    }

    // Pushes the map and lets it move in and its first uncovering run out.
    void ShowMap() {
        // The time covers the uncovering, which needs 0.3 / 0.4 = 0.75 s at its slower speed plus
        // the switch delay before it. A failed ASSERT in here leaves this helper, not the calling
        // test, so the test goes on and may report further failures.
        ui->PushIn("MENU_MAINMENU");
        StepFor(1.2f);
        ASSERT_EQ(ActiveMenuId(), "MENU_MAINMENU");
    }

    // Lets a started cover run through both phases.
    void FinishTransition() { StepFor(1.3f); }

    bool Bool(const Ref<Animator>& a, const char* name) const { return a->GetBool(name); }

    // Counts the dots' own active flags and treats a missing dot as hidden. The state of the
    // parent plays no part, so in blitz, where the dot root is off, the count is still the map
    // length plus one.
    int VisibleDots() const {
        int n = 0;
        for (const auto& l : menu->levels) n += l.levelDot && l.levelDot->Owner()->ActiveSelf() ? 1 : 0;
        return n;
    }

    bool SceneLoaded(const std::string& name) const { return world.GetSceneByName(name) != nullptr; }

    GameManager* game = nullptr;
    PlayerStats* stats = nullptr;
    GameplayManager* gameplay = nullptr;
    SwipeManager* swipes = nullptr;
    LevelManager* levelManager = nullptr;
    Menu_MainMenu* menu = nullptr;
    Popup_GameModes* modesPopup = nullptr;
    Transform* camera = nullptr;
};

// The menu makes a stock of twelve entries and shows as many as the mode needs: three levels and
// the follow slot make four here.
TEST_F(MainMenuTest, start_up_makes_the_dots_and_shows_one_per_level_and_one_follow_slot) {
    Build(Mode::classic);
    ASSERT_EQ(menu->levels.size(), 12u);
    EXPECT_FALSE(menu->levelDotTemplate->Owner()->ActiveSelf());
    EXPECT_TRUE(menu->layoutGroup);
    EXPECT_EQ(menu->levelLength, 3);
    EXPECT_EQ(VisibleDots(), 4);
    // An entry refers to the level inside the director's own list, so the addresses must match; it
    // also carries the level's id.
    EXPECT_EQ(menu->levels[2].level.Get(), &game->levels[2]);
    EXPECT_EQ(menu->levels[2].level.levelId, "LEVEL3");
    // The follow slot has a dot but no level, and this null is what sets it apart from a playable
    // entry.
    EXPECT_EQ(menu->levels[3].level.Get(), nullptr);
}

// A right swipe takes the same step as the next arrow, a left swipe the same as the previous one.
// With three levels the index runs from 0 to 3, where 3 is the follow slot, and a step beyond
// either end leaves it unchanged.
TEST_F(MainMenuTest, arrows_and_swipes_move_the_selection_and_stop_at_both_ends) {
    Build(Mode::classic);
    ShowMap();
    EXPECT_EQ(menu->currentIndex, 0);
    EXPECT_FALSE(Bool(menu->previousButton, "Active"));
    EXPECT_TRUE(Bool(menu->nextButton, "Active"));

    menu->OnClickPrevious();   // nothing before the first level
    EXPECT_EQ(menu->currentIndex, 0);

    swipes->SwipeRight.Raise();
    EXPECT_EQ(menu->currentIndex, 1);
    menu->OnClickNext();
    EXPECT_EQ(menu->currentIndex, 2);
    EXPECT_FALSE(Bool(menu->menuAnimator, "FollowState"));
    swipes->SwipeRight.Raise();   // past the last level: the follow slot
    EXPECT_EQ(menu->currentIndex, 3);
    EXPECT_TRUE(Bool(menu->menuAnimator, "FollowState"));
    EXPECT_FALSE(Bool(menu->nextButton, "Active"));
    EXPECT_TRUE(Bool(menu->previousButton, "Active"));
    menu->OnClickNext();   // one more does nothing
    EXPECT_EQ(menu->currentIndex, 3);

    swipes->SwipeLeft.Raise();
    EXPECT_EQ(menu->currentIndex, 2);
    EXPECT_FALSE(Bool(menu->menuAnimator, "FollowState"));
    EXPECT_TRUE(Bool(menu->nextButton, "Active"));
}

TEST_F(MainMenuTest, the_follow_slot_shows_the_coming_soon_background_and_cannot_be_played) {
    Build(Mode::classic, 2);
    ShowMap();
    ASSERT_EQ(menu->currentIndex, 2);
    menu->OnClickNext();
    // The swap of backgrounds happens once the screen is covered, so the scenes are checked after
    // the whole cover has run.
    FinishTransition();
    EXPECT_TRUE(SceneLoaded("Background_ComingSoon"));
    EXPECT_FALSE(SceneLoaded("Background_TestTide"));
    EXPECT_EQ(stats->GetLastLevelPlayed(), 3);   // the follow slot's position is remembered

    // The selection is cleared first, so that the null found below shows that neither play nor
    // statistics selected anything. The wait gives a wrongly pushed screen or popup time to
    // appear.
    game->selectedLevel = nullptr;
    menu->OnClickPlay();
    menu->OnClickStats();
    StepFor(0.4f);
    EXPECT_EQ(ActiveMenuId(), "MENU_MAINMENU");
    EXPECT_FALSE(ui->IsAnyPopupActive());
    EXPECT_EQ(game->GetSelectedLevel(), nullptr);

    menu->OnClickPrevious();   // back on a level: its own background again
    FinishTransition();
    EXPECT_TRUE(SceneLoaded("Background_TestTide"));
    EXPECT_FALSE(SceneLoaded("Background_ComingSoon"));
}

// The record is filled in after Build and before the map is shown, so the labels have to be read
// from the level at that point.
TEST_F(MainMenuTest, a_level_shows_its_name_completion_collectables_and_perfect_run) {
    Build(Mode::classic, 1);
    GameManager::Level& level = game->levels[1];
    level.percentageCompleted = 0.736f;
    level.diamondsCollected = 12;
    level.crownsCollected = 2;
    level.perfectRunCompleted = true;
    ShowMap();
    EXPECT_EQ(menu->levelLabel->GetText(), "LEVEL2 name");
    // The percentage is cut off, not rounded: 0.736 gives 73.6 and shows as 73, so a level does
    // not read 100% before it is complete.
    EXPECT_EQ(menu->percentLabel->GetText(), "73%");
    EXPECT_EQ(menu->collectablesLabel->GetText(), "<sprite name=diamond> 12 <sprite name=crown> 2");
    EXPECT_TRUE(Bool(menu->perfectRunIcon, "Active"));
    EXPECT_EQ(menu->gameModeLabel->GetText(), Localization::Get().GetText("GAMEMODE_CLASSIC"));

    // A finished run updates the record; the map shows it on the callback.
    level.percentageCompleted = 1.0f;
    level.diamondsCollected = 20;
    game->LevelStatsUpdated.Raise();
    EXPECT_EQ(menu->percentLabel->GetText(), "100%");
    EXPECT_EQ(menu->collectablesLabel->GetText(), "<sprite name=diamond> 20 <sprite name=crown> 2");

    // The first level has an untouched record, so this also checks that nothing of the second
    // level's record stays on the labels.
    menu->OnClickPrevious();
    EXPECT_EQ(menu->percentLabel->GetText(), "0%");
    EXPECT_FALSE(Bool(menu->perfectRunIcon, "Active"));
}

// Switching the mode while the map is on screen lays it out inside the same call, which is why no
// time is stepped in the loop. Blitz and endless run over the classic list and have its length of
// three, blitz plus over the plus list with two.
TEST_F(MainMenuTest, each_mode_shows_its_record_arrows_and_dots) {
    struct Case {
        Mode mode;
        bool arrows, dots, collectables;
        int levelLength;
    };
    const Case cases[] = {
        {Mode::classic, true, true, true, 3},   {Mode::classicPlus, true, true, true, 2}, {Mode::blitz, false, false, true, 3},
        {Mode::blitzPlus, false, false, true, 2}, {Mode::endless, false, false, false, 3}, {Mode::nightmare, true, true, true, 1},
    };
    Build(Mode::classic);
    // These figures belong to the mode, not to a level. In blitz the labels show them in place of
    // a level's name, percentage and collectables.
    game->GetGameModeStats(Mode::blitz)->highscore = 1234;
    game->GetGameModeStats(Mode::blitz)->diamondsCollected = 45;
    game->GetGameModeStats(Mode::blitz)->crownsCollected = 7;
    ShowMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        game->SetGameMode(c.mode);
        EXPECT_EQ(menu->levelLength, c.levelLength);
        // The dots keep following the map length even in the modes that hide their root, as the
        // selection itself still exists there.
        EXPECT_EQ(VisibleDots(), c.levelLength + 1);
        EXPECT_EQ(menu->scrollDotRoot->ActiveSelf(), c.dots);
        // Endless is the one mode in this table that switches the collectables label off.
        EXPECT_EQ(menu->collectablesLabel->Enabled(), c.collectables);
        EXPECT_EQ(Bool(menu->nextButton, "Active"), c.arrows);   // index 0: only next can be lit
        EXPECT_FALSE(Bool(menu->previousButton, "Active"));
        EXPECT_EQ(menu->gameModeLabel->GetText(), Localization::Get().GetText(Menu_MainMenu::ModeTerm(c.mode)));
        EXPECT_EQ(menu->currentIndex, 0);
    }
    // The loop ended in nightmare, so the mode is set again to read the blitz labels.
    game->SetGameMode(Mode::blitz);
    EXPECT_EQ(menu->levelLabel->GetText(), Localization::Get().GetText("GAMEMODE_BLITZ"));
    EXPECT_EQ(menu->percentLabel->GetText(), "1234p");
    EXPECT_EQ(menu->collectablesLabel->GetText(), "<sprite name=diamond> 45 <sprite name=crown> 7");
    menu->OnClickNext();   // a swipe still moves the hidden selection, but the arrows stay dark
    EXPECT_FALSE(Bool(menu->previousButton, "Active"));
    EXPECT_FALSE(Bool(menu->nextButton, "Active"));
}

// The map starts at position 2, which the one-level nightmare map does not have. A mode change
// goes back to position 0, unlike a stored position that is too large, which ends on the follow
// slot.
TEST_F(MainMenuTest, choosing_a_mode_in_the_popup_stores_it_and_lays_the_map_out_at_once) {
    Build(Mode::classic, 2);
    ShowMap();
    menu->OnClickGameModes();
    // Opening the chooser also marks the tip as seen.
    EXPECT_TRUE(stats->GetGameModeTip());
    StepFor(0.4f);
    ASSERT_EQ(ActivePopupId(), "POPUP_GAMEMODES");

    // The checks down to the wait run with no time stepped, so storing the mode, laying out the
    // map and saving the position all have to happen inside this click.
    modesPopup->OnClickNightmare();
    EXPECT_EQ(stats->GetGameMode(), static_cast<int>(Mode::nightmare));
    EXPECT_EQ(menu->gameMode, Mode::nightmare);
    EXPECT_EQ(menu->levelLength, 1);
    EXPECT_EQ(VisibleDots(), 2);
    EXPECT_EQ(menu->currentIndex, 0);
    EXPECT_EQ(menu->levelLabel->GetText(), "LEVEL1_NIGHTMARE name");
    EXPECT_FALSE(menu->transitionIn);   // no cover: the background is chosen at once
    EXPECT_EQ(stats->GetLastLevelPlayed(), 0);
    // Closing the popup and loading the background take time, unlike the layout above.
    StepFor(0.4f);
    EXPECT_FALSE(ui->IsAnyPopupActive());
    EXPECT_TRUE(SceneLoaded("Background_TestTide"));

    // The stored mode is what the map shows the next time it is pushed in.
    menu->Setup();
    EXPECT_EQ(menu->gameMode, Mode::nightmare);
}

// The stored 7 is pulled back to the map length, here 1, which is the follow slot. From there one
// step back has to reach the real level, so the index itself must have been limited, not just the
// display.
TEST_F(MainMenuTest, a_stored_position_beyond_the_modes_map_is_kept_on_the_map) {
    Build(Mode::nightmare, 7);   // a position from another mode's longer map
    ShowMap();
    EXPECT_EQ(menu->currentIndex, 1);   // the follow slot of the one-level map
    EXPECT_TRUE(Bool(menu->menuAnimator, "FollowState"));
    menu->OnClickPrevious();
    EXPECT_EQ(menu->currentIndex, 0);
}

TEST_F(MainMenuTest, play_loads_the_selected_level_and_pushes_the_run_screen) {
    Build(Mode::classic, 1);
    ShowMap();
    menu->OnClickPlay();
    EXPECT_TRUE(menu->clickedPlay);
    EXPECT_EQ(game->GetSelectedLevel(), &game->levels[1]);
    EXPECT_EQ(stats->GetLastLevelPlayed(), 1);
    // The camera is moved aside by hand as if a peek were in progress. Play must bring x back to 0
    // and leave y alone, since the peek runs along x.
    camera->SetLocalPosition({0.7f, 1.0f, 0.0f});
    StepFor(0.6f);
    EXPECT_EQ(ActiveMenuId(), "MENU_INGAME");
    EXPECT_TRUE(SceneLoaded("MainMenuTest_Level"));
    EXPECT_FLOAT_EQ(camera->LocalPosition().x, 0.0f);   // the peek is over once play is pressed
    EXPECT_FLOAT_EQ(camera->LocalPosition().y, 1.0f);
}

TEST_F(MainMenuTest, play_does_nothing_on_a_level_that_is_not_yet_available) {
    Build(Mode::classic, 1);
    // The flag is set before the map is shown, as the showing is what passes it to the animator.
    // It has a parameter of its own: the level exists and has a place on the map, unlike the
    // follow slot.
    game->levels[1].notYetAvailable = true;
    ShowMap();
    EXPECT_TRUE(Bool(menu->menuAnimator, "NotAvailableState"));
    EXPECT_FALSE(Bool(menu->menuAnimator, "FollowState"));
    menu->OnClickPlay();
    StepFor(0.4f);
    EXPECT_EQ(ActiveMenuId(), "MENU_MAINMENU");
    // Build selects no level, so null here means that play turned back before selecting one.
    EXPECT_EQ(game->GetSelectedLevel(), nullptr);
}

TEST_F(MainMenuTest, play_in_blitz_starts_a_waiting_run_on_the_first_level) {
    Build(Mode::blitz);
    ShowMap();
    menu->OnClickNext();   // a swipe moves the hidden selection
    ASSERT_EQ(menu->currentIndex, 1);
    // The run is put into game over by hand, so that finding it waiting after the click proves
    // that play restarted it.
    gameplay->currentState = State::gameOver;
    menu->OnClickPlay();
    // Blitz starts at the first level whatever the hidden selection was, so play moves the index
    // from 1 back to 0 before it selects.
    EXPECT_EQ(menu->currentIndex, 0);
    EXPECT_EQ(game->GetSelectedLevel(), &game->levels[0]);
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    StepFor(0.6f);
    EXPECT_EQ(ActiveMenuId(), "MENU_INGAME");
}

TEST_F(MainMenuTest, statistics_select_the_shown_level_and_open_their_popup) {
    Build(Mode::classic, 2);
    ShowMap();
    menu->OnClickStats();
    // Selecting the level belongs to opening the statistics, and both are in place without a step
    // of time.
    EXPECT_EQ(game->GetSelectedLevel(), &game->levels[2]);
    EXPECT_EQ(ActivePopupId(), "POPUP_LEVELSTATS");
}

// Follows one move through its phases with hand-sized steps: covering for 0.3 s, the swap and the
// switch delay, then the uncovering. The numbers depend on the three tile positions set in Build
// and on the duration of 0.3 s.
TEST_F(MainMenuTest, the_cover_grows_in_a_sweep_swaps_the_background_and_uncovers_at_four_tenths_speed) {
    Build(Mode::classic);
    // A material with no shader is enough, because the test just reads the tint colour back from
    // it.
    menu->transitionMaterial.Set(Material::Make(std::shared_ptr<Shader>()));
    ShowMap();
    ASSERT_GE(menu->transitionTimer, menu->transitionDuration);   // the start-up uncovering has run out
    for (const auto& t : menu->transitionHexagons) EXPECT_FLOAT_EQ(t.tile->LocalScale().x, 0.0f);

    // An offset is planted here to be found with its sign turned round at the moment of the swap.
    menu->camOffset = 0.5f;
    menu->OnClickNext();
    ASSERT_TRUE(menu->transitionIn);
    EXPECT_FLOAT_EQ(menu->transitionTimer, 0.0f);
    // The index of the wanted background changes at once, while the stored position waits for the
    // swap.
    EXPECT_EQ(menu->loadedBackgroundIndex, 1);
    // Moving forward, a tile's start delay grows with its x from -20 to 20.
    EXPECT_FLOAT_EQ(menu->transitionHexagons[0].startDelay, 0.3f * 0.25f);
    EXPECT_FLOAT_EQ(menu->transitionHexagons[1].startDelay, 0.3f * 0.5f);
    EXPECT_FLOAT_EQ(menu->transitionHexagons[2].startDelay, 0.3f * 0.75f);

    const float dt = 0.0375f;   // one step: the right tile (0.075 s to go) is half grown
    Step(dt);
    EXPECT_NEAR(menu->transitionTimer, dt, 1e-5f);
    // While covering, a tile grows over the duration less its start delay. The right tile has 0.3
    // - 0.225 = 0.075 s and is at 0.0375 / 0.075 = 0.5; the left one has 0.225 s and is at about
    // 0.17. The tile with the largest delay is thus the first to be full. The tint rises over the
    // whole 0.3 s, here to 0.125.
    EXPECT_NEAR(menu->transitionHexagons[2].tile->LocalScale().x, 0.5f, 1e-4f);
    EXPECT_NEAR(menu->transitionHexagons[0].tile->LocalScale().x, dt / 0.225f, 1e-4f);
    EXPECT_NEAR(menu->transitionMaterial.Get()->GetColor("_TintColor").a, dt / 0.3f, 1e-4f);
    EXPECT_EQ(stats->GetLastLevelPlayed(), 0);   // the background waits until the screen is covered

    // Seven steps of 0.0375 s make 0.2625 s, still covering; the extra 0.05 s brings it to 0.3125
    // s and past the end.
    for (int i = 0; i < 6; ++i) Step(dt);
    Step(0.05f);   // past 0.3 s: covered
    EXPECT_FALSE(menu->transitionIn);
    // The timer starts again from zero for the second phase instead of carrying over the 0.0125 s
    // of excess.
    EXPECT_FLOAT_EQ(menu->transitionTimer, 0.0f);
    EXPECT_FLOAT_EQ(menu->transitionSwitchDelay, Menu_MainMenu::kSwitchDelay);
    EXPECT_FLOAT_EQ(menu->camOffset, -0.5f);
    EXPECT_EQ(stats->GetLastLevelPlayed(), 1);
    for (const auto& t : menu->transitionHexagons) EXPECT_FLOAT_EQ(t.tile->LocalScale().x, 1.0f);

    // Switch delay, then the uncovering at 0.4 times the clock.
    Step(0.1f);
    EXPECT_FLOAT_EQ(menu->transitionTimer, 0.0f);
    Step(0.1f);
    EXPECT_NEAR(menu->transitionTimer, 0.04f, 1e-5f);
    EXPECT_NEAR(menu->transitionMaterial.Get()->GetColor("_TintColor").a, 1.0f - 0.04f / 0.3f, 1e-4f);
    // The tint is already fading, but 0.04 is below the smallest start delay of 0.075, so no tile
    // has begun to shrink.
    for (const auto& t : menu->transitionHexagons) EXPECT_FLOAT_EQ(t.tile->LocalScale().x, 1.0f);
    // With these seven the uncovering has had eight counted steps: 8 * 0.04 = 0.32, beyond the
    // duration of 0.3.
    for (int i = 0; i < 7; ++i) Step(0.1f);   // 0.8 s in all: past 0.3 on the slow clock
    EXPECT_GE(menu->transitionTimer, menu->transitionDuration);
    for (const auto& t : menu->transitionHexagons) EXPECT_FLOAT_EQ(t.tile->LocalScale().x, 0.0f);

    // Stopped clock: nothing moves.
    menu->OnClickNext();
    SetTimeScale(0.0f);
    for (int i = 0; i < 10; ++i) Step(kFrame);
    EXPECT_FLOAT_EQ(menu->transitionTimer, 0.0f);
    EXPECT_TRUE(menu->transitionIn);
}

TEST_F(MainMenuTest, moving_back_sweeps_the_other_way_and_a_move_to_the_same_background_starts_no_cover) {
    Build(Mode::classic, 1);
    ShowMap();
    menu->OnClickPrevious();
    // Going back mirrors the delays: the left tile now has the three-quarter share and the right
    // one the quarter.
    EXPECT_FLOAT_EQ(menu->transitionHexagons[0].startDelay, 0.3f * 0.75f);
    EXPECT_FLOAT_EQ(menu->transitionHexagons[2].startDelay, 0.3f * 0.25f);
    FinishTransition();
    // The method is called directly with the position already shown. The background is the same as
    // the one loaded, so the finished timer has to stay where it is.
    menu->UpdateSelectedLevel(0, false);   // a refresh of the same position starts nothing
    EXPECT_FALSE(menu->transitionIn);
    EXPECT_GE(menu->transitionTimer, menu->transitionDuration);
}

// The menu counts its first showing in each launch, whether or not the prompt appears, so ten
// launches give a count of 10. The prompt comes at 1 and 2 and then at 2 + 4 = 6 and 6 + 4 = 10.
TEST_F(MainMenuTest, the_sibling_game_prompt_comes_in_the_first_two_launches_and_then_every_fourth) {
    Build(Mode::classic);
    // Build marks the other game as downloaded, which keeps the prompt away, so the mark is taken
    // back before the first push.
    stats->SetHasDownloadedOrbitra(false);
    std::vector<int> shownAt;
    for (int launch = 1; launch <= 10; ++launch) {
        menu->shownOnce = false;   // a new launch: the first showing of the menu
        ui->PushIn("MENU_MAINMENU");
        // The prompt is opened during the push itself, so it is looked for before any time passes.
        if (ui->IsAnyPopupActive()) {
            EXPECT_EQ(ActivePopupId(), "POPUP_DOWNLOADORBITRA");
            shownAt.push_back(launch);
        }
        EXPECT_TRUE(menu->OrbitraButton->ActiveSelf());
        // Popup and menu each get time to finish moving before the next call. The menu is pushed
        // out at the end so that the next push counts as a new showing.
        StepFor(0.5f);
        if (Popup* p = ui->GetActivePopup().popup.Get()) p->PopOut();
        StepFor(0.5f);
        ui->PushOut();
        StepFor(0.5f);
    }
    EXPECT_EQ(shownAt, (std::vector<int>{1, 2, 6, 10}));
    EXPECT_EQ(stats->GetOrbitraPrompts(), 10);

    // Following the banner marks the game as downloaded, and the button goes in the same call.
    menu->OnClickOrbitraBanner();
    EXPECT_TRUE(stats->GetHasDownloadedOrbitra());
    EXPECT_FALSE(menu->OrbitraButton->ActiveSelf());
}

TEST_F(MainMenuTest, the_game_mode_tip_shows_from_the_second_session_until_the_chooser_is_opened) {
    Build(Mode::classic);
    stats->SetSessions(1);
    ShowMap();
    EXPECT_FALSE(menu->gameModeTipRoot->ActiveSelf());
    stats->SetSessions(2);
    // Setup is called directly to read the session count again without pushing the menu a second
    // time.
    menu->Setup();
    EXPECT_TRUE(menu->gameModeTipRoot->ActiveSelf());
    menu->OnClickGameModes();
    EXPECT_FALSE(menu->gameModeTipRoot->ActiveSelf());
    // A second Setup at the same session count shows that the tip is held back by the stored mark,
    // not merely hidden by the click.
    menu->Setup();
    EXPECT_FALSE(menu->gameModeTipRoot->ActiveSelf());
}

// The offset is worked out from the distance to the touch-down point as a share of the screen
// width, times the speed, and then goes through the curve. The finger starts at x 600.
TEST_F(MainMenuTest, dragging_peeks_through_the_curve_and_the_camera_springs_back_on_release) {
    Build(Mode::classic);
    ShowMap();
    Input& input = Input::Get();
    input.SetScreenSize(1000, 500);
    input.SetDpi(100.0f);   // speed 2
    // A slow drag: the finger rests between moves, so the recogniser sees no swipe until it lets go.
    const double t0 = world.time.realtimeSinceStartup;
    input.PointerDown(1, 600.0f, 250.0f, t0);
    Step(kFrame);
    input.PointerMove(1, 500.0f, 250.0f, t0 + 2.0);   // a tenth of the screen to the left
    Step(kFrame);
    // 100 of 1000 pixels to the left is 0.1, times the speed of 2 gives 0.2 on the curve.
    EXPECT_NEAR(menu->camOffset, menu->scrollCurve.Evaluate(0.2f), 1e-5f);
    input.PointerMove(1, 700.0f, 250.0f, t0 + 4.0);   // right of the touch: the other way
    Step(kFrame);
    // The finger is now 100 pixels right of where it first touched, not 200 from its last
    // position: the start point stays fixed, giving -0.2 and a negative offset.
    EXPECT_NEAR(menu->camOffset, -menu->scrollCurve.Evaluate(-0.2f), 1e-5f);
    // The camera takes over the offset one frame later, so it needs another step before the two
    // can be compared.
    Step(kFrame);
    EXPECT_NEAR(camera->LocalPosition().x, menu->camOffset, 1e-5f);
    input.PointerUp(1, 700.0f, 250.0f, t0 + 6.0);
    StepFor(2.0f);   // whatever the release started has run out, and the camera is back
    EXPECT_FLOAT_EQ(menu->camOffset, 0.0f);
    Step(kFrame);   // the camera follows the offset at the start of the next frame
    EXPECT_FLOAT_EQ(camera->LocalPosition().x, 0.0f);
}

TEST_F(MainMenuTest, setting_up_the_cover_orders_the_tiles_by_x_plus_z) {
    Build(Mode::classic);
    // The cover hangs in front of the peek camera, shown only with the map.
    SceneObject* cover = camera->Owner()->FindChild("Transition");
    ASSERT_NE(cover, nullptr);
    EXPECT_FALSE(cover->ActiveSelf());
    ShowMap();
    EXPECT_TRUE(cover->ActiveSelf());
    const glm::vec3 places[] = {{3.0f, 0.0f, 1.0f}, {-2.0f, 0.0f, 0.5f}, {0.0f, 0.0f, -4.0f}, {1.0f, 0.0f, 0.0f}};
    // The sums of x and z are 4, -1.5, -4 and 1, given out of order on purpose. Each tile gets a
    // renderer because that is what the set-up collects; the three tiles from Build have none and
    // drop out, leaving four entries, not seven.
    for (const glm::vec3& p : places) {
        SceneObject* tile = cover->CreateChild(Str("Tile", p.x));
        tile->GetTransform()->SetLocalPosition(p);
        tile->AddComponent<MeshRenderer>();
    }
    // The list is built anew, not added to, and its start delays are zero until a move sets them.
    menu->SetupTransition();
    ASSERT_EQ(menu->transitionHexagons.size(), 4u);   // only the renderers' objects
    std::vector<float> keys;
    for (const auto& t : menu->transitionHexagons) {
        keys.push_back(t.tile->LocalPosition().x + t.tile->LocalPosition().z);
        EXPECT_FLOAT_EQ(t.startDelay, 0.0f);
    }
    EXPECT_EQ(keys, (std::vector<float>{-4.0f, -1.5f, 1.0f, 4.0f}));
    ui->PushIn("MENU_INGAME");
    StepFor(0.6f);
    EXPECT_FALSE(cover->ActiveSelf());
}

// While hidden, the map reacts neither to the mode change nor to the statistics event, so it keeps
// its old mode and length. The push reads the stored mode and keeps position 1, which the
// two-level plus map also has.
TEST_F(MainMenuTest, a_mode_chosen_while_the_map_is_hidden_is_shown_at_its_next_push_in) {
    Build(Mode::classic, 1);
    ShowMap();
    ui->PushIn("MENU_INGAME");
    StepFor(0.6f);
    ASSERT_EQ(ActiveMenuId(), "MENU_INGAME");
    game->SetGameMode(Mode::classicPlus);   // the end screen's chooser, say
    EXPECT_EQ(menu->gameMode, Mode::classic);
    EXPECT_EQ(menu->levelLength, 3);
    game->LevelStatsUpdated.Raise();   // hidden: nothing to refresh
    EXPECT_EQ(menu->currentIndex, 1);

    ui->PushIn("MENU_MAINMENU");
    StepFor(0.6f);
    EXPECT_EQ(menu->gameMode, Mode::classicPlus);
    EXPECT_EQ(menu->levelLength, 2);
    EXPECT_EQ(menu->levelLabel->GetText(), "LEVEL2_PLUS name");
}

// A text equal to its own term counts as missing, since that is how an untranslated key would look
// on screen. A new term or language has to be added to these lists to be covered.
TEST(MainMenuTerms, every_term_of_the_map_and_the_chooser_has_a_text_in_every_language) {
    ScreenRegistrations registrations;
    const char* terms[] = {"MENU_GAMEMODE", "MENU_GAMEMODETIP", "MENU_COMINGSOON", "MENU_COMINGSOON_DESC", "MENU_NOTAVAILABLE",
                           "BUTTON_RATE", "BUTTON_ORBITRA", "BUTTON_PLAY", "POPUP_GAMEMODES_TITLE", "GAMEMODE_CLASSIC",
                           "GAMEMODE_CLASSIC+", "GAMEMODE_BLITZ", "GAMEMODE_BLITZ+", "GAMEMODE_ENDLESS", "GAMEMODE_NIGHTMARE",
                           "GAMEMODE_CLASSIC_DESC", "GAMEMODE_CLASSIC+_DESC", "GAMEMODE_BLITZ_DESC", "GAMEMODE_BLITZ+_DESC",
                           "GAMEMODE_ENDLESS_DESC", "GAMEMODE_NIGHTMARE_DESC", "LEVEL1", "LEVEL2", "LEVEL3"};
    Localization& l = Localization::Get();
    for (const char* language : {"en", "de", "fr", "es", "pt-BR", "ru", "ja"}) {
        // A language that cannot be set ends the test, as the lookups after it would be made in
        // the previous language and could pass wrongly.
        ASSERT_TRUE(l.SetLanguage(language)) << language;
        for (const char* term : terms) {
            const std::string text = l.GetText(term);
            EXPECT_FALSE(text.empty()) << language << " " << term;
            EXPECT_NE(text, term) << language << " " << term;
        }
    }
    // The language is shared between tests, so it goes back to English.
    l.SetLanguage("en");
}

} // namespace
} // namespace kvx::test
