// FreshManagers: every manager's Instance (and the share card's) is null when
// it is made and again when it goes. A game fixture holds one right after its
// World, so that it clears them before the world and its scenes go, and no
// test reaches the managers of the one before: a test that sets an Instance
// by hand, or a manager that was never initialised, would otherwise leave a
// pointer into a world that is gone.
#pragma once

#include "core/debug_manager.h"
#include "core/game_manager.h"
#include "core/level_manager.h"
#include "gameplay/beat_manager.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/player.h"
#include "gameplay/pool_manager.h"
#include "persistence/cloud_manager.h"
#include "presentation/menu_music.h"
#include "presentation/sound_manager.h"
#include "services/game_service_manager.h"
#include "services/share_image.h"
#include "ui/ui_manager.h"

namespace kvx::test {

inline void ClearManagerInstances() {
    DebugManager::Instance = nullptr;
    CloudManager::Instance = nullptr;
    GameManager::Instance = nullptr;
    LevelManager::Instance = nullptr;
    GameplayManager::Instance = nullptr;
    SwipeManager::Instance = nullptr;
    BeatManager::Instance = nullptr;
    PoolManager::Instance = nullptr;
    UIManager::Instance = nullptr;
    GameServiceManager::Instance = nullptr;
    SoundManager::Instance = nullptr;
    MenuMusic::Instance = nullptr;
    ShareImage::Instance = nullptr;
}

class FreshManagers {
public:
    FreshManagers() { ClearManagerInstances(); }
    ~FreshManagers() { ClearManagerInstances(); }
    FreshManagers(const FreshManagers&) = delete;
    FreshManagers& operator=(const FreshManagers&) = delete;
};

} // namespace kvx::test
