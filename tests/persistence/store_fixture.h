// Test worlds for the stored record: temp dirs made at run time, a real
// Settings per device and real SqliteCloudStores on one shared cloud dir.
// The game-core tests use it too.
#pragma once

#include "support/temp_dir.h"
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/debug_manager.h"
#include "core/game_manager.h"
#include "core/logic_system.h"
#include "core/register_types.h"
#include "engine/audio/register_types.h"
#include "engine/core/localization.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/platform/install_source.h"
#include "engine/platform/services.h"
#include "engine/platform/sqlite_cloud_store.h"
#include "gameplay/register_types.h"
#include "persistence/cloud_manager.h"
#include "persistence/player_stats.h"
#include "persistence/register_types.h"

namespace kvx::test {

namespace fs = std::filesystem;

using test::TempDir;

// One device of the player: its own data dir (stored settings and cloud
// cache) on the cloud dir that all devices share.
struct Device {
    Device(const std::string& dataDir, const std::string& cloudDir, const std::string& id)
        : cloud(cloudDir, dataDir + "/cloud_device.db", id) {
        settings.Open(dataDir);
    }
    void Use() {
        Services().settings = &settings;
        Services().cloud = &cloud;
    }
    // Pushes this device's writes, as the end of a frame does.
    void EndFrame() {
        settings.EndFrame();
        cloud.Flush();
    }
    // Picks up other devices' writes; each call is a later moment than the last.
    void Poll() {
        clock += 1.0;
        cloud.Poll(clock);
    }
    Settings settings;
    SqliteCloudStore cloud;
    double clock = 0.0;
};

inline void RegisterAllTypes() {
    RegisterCoreTypes();
    RegisterAudioTypes();
    RegisterPersistenceTypes();
    RegisterGameplayTypes();   // the Startup scene holds the run's managers
}

// Content roots, types, services and the install source for one test; it
// puts everything back when it ends.
class StoreTest {
public:
    StoreTest() {
        Resources::SetRoots({KVX_TEST_CONTENT_DIR});
        Localization::Get().Reload();
        RegisterAllTypes();
        SetInstallSourceOverride(InstallSource::Development);
    }
    ~StoreTest() {
        Services() = PlatformServices{};
        SetInstallSourceOverride(std::nullopt);
    }

    TempDir temp;
    std::string cloudDir = temp.Sub("cloud");
    // A new device on the shared cloud dir; it is the one the game uses until another is used.
    Device& AddDevice(const std::string& id) {
        devices.push_back(std::make_unique<Device>(temp.Sub("data-" + id), cloudDir, id));
        devices.back()->Use();
        return *devices.back();
    }

private:
    std::vector<std::unique_ptr<Device>> devices;
};

// The managers of the Startup scene built in code, so a test can pick which
// exist and how they are set before LogicSystem initialises them.
struct ManagerRig {
    struct Options {
        bool debugMode = false;
        bool disablePauseIngame = false;
        bool spectatorMode = false;
        bool withGameManager = true;
        bool withPlayerStats = true;
        std::vector<GameManager::Level> levels;
        std::vector<GameManager::GameModeStats> modes;
    };

    ManagerRig(World& world, const Options& o) {
        Scene* scene = world.CreateScene("Rig");
        root = scene->CreateObject("Managers");
        root->SetActive(false);   // LogicSystem initialises on activation, after the set-up below
        auto* logic = root->AddComponent<LogicSystem>();
        debug = root->CreateChild("DebugManager")->AddComponent<DebugManager>();
        debug->enableDebugMode = o.debugMode;
        debug->disablePauseIngame = o.disablePauseIngame;
        debug->spectatorMode = o.spectatorMode;
        cloud = root->CreateChild("CloudManager")->AddComponent<CloudManager>();
        audio = root->CreateChild("AudioManager")->AddComponent<AudioManager>();
        logic->managerOrder = {Ref<Manager>(debug), Ref<Manager>(cloud)};
        if (o.withGameManager) {
            SceneObject* g = root->CreateChild("GameManager");
            game = g->AddComponent<GameManager>();
            if (o.withPlayerStats) stats = g->AddComponent<PlayerStats>();
            game->levels = o.levels;
            game->gameModes = o.modes;
            game->audioManager = Ref<AudioManager>(audio);
            game->lowShaders = {"Track_Low"};
            game->highShaders = {"Track_High", "Glow_High"};
            logic->managerOrder.push_back(Ref<Manager>(game));
        }
        root->SetActive(true);
    }

    SceneObject* root = nullptr;
    DebugManager* debug = nullptr;
    CloudManager* cloud = nullptr;
    AudioManager* audio = nullptr;
    GameManager* game = nullptr;
    PlayerStats* stats = nullptr;
};

inline GameManager::Level MakeLevel(const std::string& id) {
    GameManager::Level l;
    l.levelId = id;
    l.levelScene = "Level1";
    l.backgroundScene = "Background_Neon";
    l.hasBackground = true;
    l.hasMusic = true;
    return l;
}

inline GameManager::GameModeStats MakeMode(GameManager::GameModeType type, const std::string& id) {
    GameManager::GameModeStats m;
    m.type = type;
    m.gameModeId = id;
    m.levels = 3;
    return m;
}

} // namespace kvx::test
