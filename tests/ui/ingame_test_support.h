// The in-run menu and the checkpoint popup over the run's real managers:
// GameplayManager, SwipeManager, LevelManager (pause sets the time scale)
// and DebugManager under a LogicSystem, and a director whose mode the tests
// choose. The screens are built in code like the layout builds them.
#pragma once

#include <string>

#include "core/debug_manager.h"
#include "core/game_manager.h"
#include "core/level_manager.h"
#include "engine/core/localization.h"
#include "engine/input/input.h"
#include "engine/ui/text/label.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/player.h"
#include "persistence/player_stats.h"
#include "ui/menu_ingame.h"
#include "ui/popup_checkpoint.h"
#include "ui_test_support.h"

namespace kvx::test {

class IngameTest : public ScreenTest {
protected:
    static constexpr float kFrame = 1.0f / 60.0f;
    using State = GameplayManager::GameplayState;
    using Mode = GameManager::GameModeType;

    // "Playing" leaves the intro state; taking it back replays the intro.
    std::shared_ptr<const AnimatorController> IntroController(float introLength) {
        const std::string name = Str("Intro_", introLength);
        const std::string text = Str(R"({"parameters": [{"name": "Playing", "type": "bool", "default": false}],
          "clips": {"HudIntro": {"length": )", introLength, R"(, "curves": []}, "HudPlaying": {"length": 1, "loop": true, "curves": []}},
          "states": [{"name": "Intro", "clip": "HudIntro"}, {"name": "Playing", "clip": "HudPlaying"}],
          "transitions": [{"from": "Intro", "to": "Playing", "conditions": [{"parameter": "Playing", "mode": "true"}]},
                          {"from": "Playing", "to": "Intro", "conditions": [{"parameter": "Playing", "mode": "false"}]}]})");
        return AnimatorController::Parse(text, name, "Animators/" + name, AnimationLibrary::Get());
    }

    Label* AddLabel(SceneObject* parent, const std::string& name) {
        return parent->CreateChild(name)->AddComponent<Label>();
    }

    // Builds the director, the in-run menu and the checkpoint popup, then starts the managers.
    void Build(Mode mode, float introLength = 0.5f) {
        Localization::Get().SetLanguage("en");
        SceneObject* director = scene->CreateObject("GameManager");
        stats = director->AddComponent<PlayerStats>();
        game = director->AddComponent<GameManager>();
        game->playerStats = stats;
        for (const char* id : {"LEVEL1", "LEVEL2"}) {
            GameManager::Level l;
            l.levelId = id;
            l.backgroundScene = "UITest_Background";
            l.levelScene = "UITest_Level";
            l.hasBackground = true;
            game->levels.push_back(l);
        }
        GameManager::Instance = game;
        stats->SetGameMode(static_cast<int>(mode));
        world.RegisterSceneBuilder("UITest_Background", [](Scene&) { return true; });
        world.RegisterSceneBuilder("UITest_Level", [](Scene&) { return true; });

        menu = MakeMenu<Menu_Ingame>("MENU_INGAME", 0.2f, 0.2f);
        SceneObject* root = menu->Owner();
        menu->menuAnimator = root->AddComponent<Animator>();
        menu->menuAnimator->SetController(IntroController(introLength));
        menu->pauseAnimator = AddElement(root, "PausePanel", 0.2f, 0.2f);
        menu->shieldButtonAnimator = AddElement(root, "ShieldButton", 0.2f, 0.2f);
        menu->shieldLabel = AddLabel(menu->shieldButtonAnimator->Owner(), "Amount");
        menu->percentageLabel = AddLabel(root, "Progress");
        menu->pauseTimerLabel = AddLabel(root, "Countdown");
        menu->swipeToStartRoot = root->CreateChild("SwipeToStart");
        MakeMenu("MENU_MAINMENU", 0.2f, 0.2f);

        checkpoint = MakePopup<Popup_Checkpoint>("POPUP_CHECKPOINT");
        checkpoint->buyButtonRoot = checkpoint->Owner()->CreateChild("UseButton");
        checkpoint->buyButtonRoot->SetActive(false);
        checkpoint->descLabel = AddLabel(checkpoint->Owner(), "Description");
        checkpoint->useCheckpointLabel = AddLabel(checkpoint->buyButtonRoot.Get(), "Caption");
        MakePopup("POPUP_OPTIONS");

        debug = Make<DebugManager>("DebugManager");
        gameplay = Make<GameplayManager>("GameplayManager");
        swipes = Make<SwipeManager>("SwipeManager");
        levels = Make<LevelManager>("LevelManager");
        StartManagers(debug, gameplay, swipes, levels);
    }

    // Pushes the in-run menu and lets it move in.
    void PushIngame() {
        ui->PushIn("MENU_INGAME");
        StepFor(0.2f);
        ASSERT_EQ(ActiveMenuId(), "MENU_INGAME");
    }

    void FlickUp() { Input::Get().InjectGesture(GestureKind::Flick, SwipeDirection::Up); }

    // Runs until the run has started (or the time has gone); true when it did.
    bool RunUntilPlaying(float seconds) {
        for (float t = 0.0f; t < seconds; t += kFrame) {
            Step(kFrame);
            if (menu->isPlaying) return true;
        }
        return false;
    }

    GameManager* game = nullptr;
    PlayerStats* stats = nullptr;
    DebugManager* debug = nullptr;
    GameplayManager* gameplay = nullptr;
    SwipeManager* swipes = nullptr;
    LevelManager* levels = nullptr;
    Menu_Ingame* menu = nullptr;
    Popup_Checkpoint* checkpoint = nullptr;
};

} // namespace kvx::test
