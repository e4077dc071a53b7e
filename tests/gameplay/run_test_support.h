// A world for the run's tests: real stores on a temp dir, the director with
// small level arrays, the run state machine, the beat clock and level loading
// under one LogicSystem (optionally the menu stack with recording screens),
// the audio module on the null device, and level scenes built in code.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/level_manager.h"
#include "engine/animation/register_types.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/platform/analytics.h"
#include "engine/platform/game_service.h"
#include "engine/render/camera.h"
#include "gameplay/beat_manager.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/level_object.h"
#include "gameplay/player.h"
#include "gameplay/register_types.h"
#include "persistence/store_fixture.h"
#include "presentation/quality.h"
#include "support/fresh_managers.h"
#include "ui/menu.h"
#include "ui/popup.h"
#include "services/game_service_manager.h"
#include "ui/ui_manager.h"

namespace kvx::test {

// Every event the game sends, in order.
class RecordingAnalytics final : public IAnalytics {
public:
    struct Sent {
        std::string name;
        AnalyticsParameters parameters;
        const AnalyticsValue* Find(std::string_view parameter) const {
            for (const auto& p : parameters)
                if (p.name == parameter) return &p.value;
            return nullptr;
        }
    };
    void SendEvent(std::string_view name, const AnalyticsParameters& parameters) override {
        sent.push_back({std::string(name), parameters});
    }
    std::vector<Sent> sent;
};

// A game service that records achievement steps and answers them at once.
class RecordingGameService final : public IGameService {
public:
    void SignIn(SignInCallback done) override { done(true, {}); }
    void SignOut() override {}
    bool IsSignedIn() const override { return true; }
    GameServicePlayer LocalPlayer() const override { return {"p", "Player"}; }
    bool DefineAchievement(const AchievementDefinition&) override { return true; }
    void UnlockAchievement(const std::string& id, AchievementCallback done) override { Increment(id, 1, done); }
    void IncrementAchievement(const std::string& id, int steps, AchievementCallback done) override {
        Increment(id, steps, done);
    }
    void ReportAchievementProgress(const std::string&, double, AchievementCallback) override {}
    std::vector<Achievement> GetAchievements() const override { return {}; }
    void SubmitScore(const std::string&, int64_t, SubmitCallback) override {}
    void LoadScores(const std::string&, ScoreWindow, int, ScoresCallback) override {}
    bool ShowAchievements() override { return false; }
    bool ShowLeaderboard(const std::string&) override { return false; }
    void Poll() override {}

    std::map<std::string, int> steps;   // id -> steps reported
    bool fail = false;                  // answer every report with an error

private:
    void Increment(const std::string& id, int n, const AchievementCallback& done) {
        AchievementResult r;
        r.ok = !fail;
        if (fail) r.error = "the service is down";
        else steps[id] += n;
        if (done) done(r);
    }
};

// Screens that note each time they are set up to be shown.
inline std::vector<std::string>& ShownScreens() {
    static std::vector<std::string> shown;
    return shown;
}
class RecordingMenu : public Menu {
public:
    void Setup() override {
        Menu::Setup();
        ShownScreens().push_back(menuID);
    }
    static void RegisterType(TypeBuilder<RecordingMenu>&) {}
};
class RecordingPopup : public Popup {
public:
    void Setup() override {
        Popup::Setup();
        ShownScreens().push_back(popupID);
    }
    static void RegisterType(TypeBuilder<RecordingPopup>&) {}
};

// What one level scene holds. Objects are placed at z = beat * 1.5 under the root.
struct LevelLayout {
    int length = 20;
    float bpm = 120.0f;
    float fov = 90.0f;
    float beatOffset = 0.0f;
    int tweenInBeat = 8;
    std::vector<float> objectBeats;
    std::vector<float> decoreBeats;   // plain decorations beside the track
    bool withMusic = true;
};

using Mode = GameManager::GameModeType;
using State = GameplayManager::GameplayState;

class RunTest : public ::testing::Test, public StoreTest {
protected:
    RunTest() {
        RegisterAnimationTypes();
        RegisterGameplayTypes();
        Services().analytics = &analytics;
        Services().gameService = &games;
        ShownScreens().clear();
        audio.autoRender = false;   // voices stay where they were put
        for (const char* name : {"Background_Neon", "Background_ComingSoon", "Level_Intro"})
            world.RegisterSceneBuilder(name, [](Scene& s) {
                s.CreateObject("Root");
                return true;
            });
        for (int i = 1; i <= 3; ++i) RegisterLevel("Level_" + std::to_string(i), LevelLayout{});
        scene = world.CreateScene("Main");
    }

    // A level scene "name" built from layout each time it loads.
    void RegisterLevel(const std::string& name, LevelLayout layout) {
        layouts[name] = layout;
        world.RegisterSceneBuilder(name, [this, name](Scene& s) {
            ++builds[name];
            BuildLevel(s, layouts[name]);
            return true;
        });
    }

    void BuildLevel(Scene& s, const LevelLayout& layout) {
        SceneObject* root = s.CreateObject("Level");
        Level* level = root->AddComponent<Level>();
        level->length = layout.length;
        level->levelBPM = layout.bpm;
        level->levelFOV = layout.fov;
        level->beatOffset = layout.beatOffset;
        level->tweenInBeat = layout.tweenInBeat;
        if (layout.withMusic) {
            AudioSource* music = root->CreateChild("Music")->AddComponent<AudioSource>();
            // 60 s of a quiet tone: long enough to seek anywhere a test asks.
            music->SetClip(AudioClip::FromSamples("Song", 1, std::vector<float>(48000 * 60, 0.1f)));
            level->music = music;
        }
        int i = 0;
        for (float beat : layout.objectBeats) {
            SceneObject* o = root->CreateChild("Object" + std::to_string(i++));
            o->GetTransform()->SetLocalPosition(glm::vec3(0.0f, 0.0f, beat * 1.5f));
            LevelObject* object = o->AddComponent<LevelObject>();
            object->objectTransform = o->GetTransform();
            level->levelObjects.push_back(object);
        }
        i = 0;
        for (float beat : layout.decoreBeats) {
            SceneObject* o = root->CreateChild("Decore" + std::to_string(i++));
            o->GetTransform()->SetLocalPosition(glm::vec3(3.0f, 0.0f, beat * 1.5f));
            level->levelDecore.push_back(o->AddComponent<LevelDecore>());
        }
    }

    // The managers as the Startup scene orders them; Startup runs on the first frame.
    // before is called once the managers exist, before they initialise.
    void Start(bool withScreens = false, const std::function<void()>& before = {}) {
        SceneObject* managers = scene->CreateObject("Managers");
        managers->SetActive(false);
        auto* logic = managers->AddComponent<LogicSystem>();
        debug = managers->CreateChild("DebugManager")->AddComponent<DebugManager>();
        cloud = managers->CreateChild("CloudManager")->AddComponent<CloudManager>();
        SceneObject* g = managers->CreateChild("GameManager");
        game = g->AddComponent<GameManager>();
        g->AddComponent<PlayerStats>();
        for (int i = 1; i <= 3; ++i) {
            GameManager::Level l = MakeLevel("LEVEL" + std::to_string(i));
            l.levelScene = "Level_" + std::to_string(i);
            game->levels.push_back(l);
        }
        game->gameModes = {MakeMode(Mode::classic, "GAMEMODE_CLASSIC"), MakeMode(Mode::blitz, "GAMEMODE_BLITZ"),
                           MakeMode(Mode::endless, "GAMEMODE_ENDLESS")};
        game->diamondsPerLevel = 3;
        game->crownsPerLevel = 1;
        gameplay = managers->CreateChild("GameplayManager")->AddComponent<GameplayManager>();
        swipes = managers->CreateChild("SwipeManager")->AddComponent<SwipeManager>();
        beats = managers->CreateChild("BeatManager")->AddComponent<BeatManager>();
        levels = managers->CreateChild("LevelManager")->AddComponent<LevelManager>();
        levels->lockToMusic = false;   // the audio clock stands still here (voices stay where they were put)
        services = managers->CreateChild("GameServiceManager")->AddComponent<GameServiceManager>();

        // The runner: only its follow root, which the tests move by hand.
        SceneObject* rig = scene->CreateObject("PlayerRoot");
        followRoot = rig->CreateChild("FollowRoot")->GetTransform();
        player = rig->AddComponent<Player>();
        player->followRoot = followRoot;
        levels->player = player;
        levels->rotateRoots = {scene->CreateObject("RotateRoot")->GetTransform()};
        levels->rotateCurve = AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
        levels->playerCamera = scene->CreateObject("PlayerCamera")->AddComponent<Camera>();
        levels->backgroundCamera = scene->CreateObject("BackgroundCamera")->AddComponent<Camera>();

        logic->managerOrder = {debug, cloud, game, gameplay, swipes, beats, levels, services};
        if (withScreens) {
            for (const char* id : {"MENU_MAINMENU", "MENU_INGAME", "MENU_ENDSCREEN"})
                scene->CreateObject(id)->AddComponent<RecordingMenu>()->menuID = id;
            scene->CreateObject("POPUP_CHECKPOINT")->AddComponent<RecordingPopup>()->popupID = "POPUP_CHECKPOINT";
            ui = managers->CreateChild("UIManager")->AddComponent<UIManager>();
            logic->managerOrder.push_back(ui);
        }
        if (before) before();
        managers->SetActive(true);
        game->playerStats->SetHasSeenIntro(true);
        ShownScreens().clear();
        Frames(1);
        shownAtStart = ShownScreens();
        ShownScreens().clear();
    }

    // Selects level i of the mode's array, loads it and waits until it is there.
    void Select(int i, Mode mode = Mode::classic) {
        game->SetGameMode(mode);
        game->SelectLevel(&game->GetLevels(mode)[static_cast<size_t>(i)], true, mode);
        Frames(4);
        ASSERT_NE(levels->GetLoadedLevel(), nullptr);
    }

    // A run as the menus start one: restart, wait, play.
    void Play() {
        gameplay->SetState(State::restart);
        gameplay->PlaySelectedLevel();
    }

    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) world.Step(dt, dt);
    }

    AudioSource* Music() const {
        Level* l = levels->GetLoadedLevel();
        return l ? l->music.Get() : nullptr;
    }

    Device& device = AddDevice("a");
    RecordingAnalytics analytics;
    RecordingGameService games;
    World world;
    FreshManagers managers;
    AudioSystem& audio = world.Module<AudioSystem>();
    Scene* scene = nullptr;
    std::map<std::string, LevelLayout> layouts;
    std::map<std::string, int> builds;
    std::vector<std::string> shownAtStart;   // screens set up by the managers' Startup

    DebugManager* debug = nullptr;
    CloudManager* cloud = nullptr;
    GameManager* game = nullptr;
    GameplayManager* gameplay = nullptr;
    SwipeManager* swipes = nullptr;
    BeatManager* beats = nullptr;
    LevelManager* levels = nullptr;
    GameServiceManager* services = nullptr;
    UIManager* ui = nullptr;
    Player* player = nullptr;
    Transform* followRoot = nullptr;
};

} // namespace kvx::test
