// Test worlds for the game services: the store fixture's devices, a real
// local game service and analytics file in the test's temp dir, and the
// managers of the Startup scene built in code with a GameServiceManager.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/register_types.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/platform/json_lines_analytics.h"
#include "engine/platform/local_game_service.h"
#include "engine/render/register_types.h"
#include "engine/ui/register_types.h"
#include "persistence/store_fixture.h"
#include "services/achievement_banner.h"
#include "services/game_service_manager.h"
#include "services/register_types.h"
#include "support/fresh_managers.h"

namespace kvx::test {

using Type = GameServiceManager::AchievementType;
using Mode = GameManager::GameModeType;

inline void RegisterServicesTestTypes() {
    RegisterAllTypes();
    RegisterUiTypes();
    RegisterRenderTypes();
    RegisterAnimationTypes();
    RegisterServicesTypes();
}

inline GameServiceManager::Achievement MakeAchievement(const std::string& id, Type type, int amount,
                                                       const std::string& description = "ACHIEVEMENT_DESC_DIE",
                                                       Mode mode = Mode::classic) {
    GameServiceManager::Achievement a;
    a.id = id;
    a.description = description;
    a.androidId = "android_" + id;
    a.achievementAmount = amount;
    a.achievementType = type;
    a.gameModeType = mode;
    return a;
}

// One device with its game service and analytics file; the world polls and
// commits them every frame as the app does.
class ServicesTest : public StoreTest {
public:
    ServicesTest() {
        RegisterServicesTestTypes();
        AttachServicesToWorld(world);
        Services().gameService = &games;
        Services().analytics = &analytics;
    }

    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) world.Step(1.0f / 60.0f, 1.0 / 60.0);
    }
    // Signs in and waits for the service to say so.
    void SignIn() {
        games.SignIn([](bool, const std::string&) {});
        Frame();
    }
    std::string AnalyticsLog() const { return ReadFile(analyticsPath); }

    World world;

    FreshManagers managers;
    Device& device = AddDevice("a");
    LocalGameService games{temp.File("games.db"), {.playerName = "Tester"}};
    std::string analyticsPath = temp.File("analytics.jsonl");
    JsonLinesAnalytics analytics{analyticsPath};
};

// The managers of the Startup scene, built in code, with the game services
// last in the list; LogicSystem initialises them on activation.
struct ServicesRig {
    struct Options {
        std::vector<GameManager::Level> levels;
        std::vector<GameManager::GameModeStats> modes;
        std::vector<GameServiceManager::Achievement> achievements;
        bool withBanner = true;
    };

    ServicesRig(World& world, const Options& o) {
        Scene* scene = world.CreateScene("Rig");
        root = scene->CreateObject("Managers");
        root->SetActive(false);
        auto* logic = root->AddComponent<LogicSystem>();
        auto* debug = root->CreateChild("DebugManager")->AddComponent<DebugManager>();
        auto* cloud = root->CreateChild("CloudManager")->AddComponent<CloudManager>();
        SceneObject* g = root->CreateChild("GameManager");
        game = g->AddComponent<GameManager>();
        g->AddComponent<PlayerStats>();
        game->levels = o.levels;
        game->gameModes = o.modes;
        game->diamondsPerLevel = 20;
        game->crownsPerLevel = 3;
        services = root->CreateChild("GameServiceManager")->AddComponent<GameServiceManager>();
        services->achievements = o.achievements;
        if (o.withBanner) {
            banner = root->CreateChild("Banner")->AddComponent<AchievementBanner>();
            services->achievementBanner = Ref<AchievementBanner>(banner);
        }
        logic->managerOrder = {Ref<Manager>(debug), Ref<Manager>(cloud), Ref<Manager>(game), Ref<Manager>(services)};
        root->SetActive(true);
    }

    GameServiceManager::Achievement& Get(const std::string& id) {
        for (auto& a : services->achievements)
            if (a.id == id) return a;
        static GameServiceManager::Achievement none;
        ADD_FAILURE() << "no achievement " << id;
        return none;
    }

    SceneObject* root = nullptr;
    GameManager* game = nullptr;
    GameServiceManager* services = nullptr;
    AchievementBanner* banner = nullptr;
};

} // namespace kvx::test
