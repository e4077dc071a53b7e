/*
 * Enters the game-services types in the shared type registry: one enum, then the records, then the
 * components. Each C++ type is paired with a string name, and a nested type carries its owner's
 * name as a prefix. The function keeps no state of its own, so the order of its calls is what
 * matters.
 */
#include "services/register_types.h"

#include "engine/core/type_registry.h"
#include "services/achievement_banner.h"
#include "services/game_service_manager.h"
#include "services/screenshot_grab.h"
#include "services/share_image.h"

namespace kvx {

void RegisterServicesTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    // Enums before the records that hold them, records before the components.
    r.RegisterEnum<GameServiceManager::AchievementType>("GameServiceManager.AchievementType", {{"CompleteLevel", 0},
                                                                                               {"PerfectLevel", 1},
                                                                                               {"UseShield", 2},
                                                                                               {"UseCheckpoint", 3},
                                                                                               {"Die", 4}});
    r.RegisterRecord<GameServiceManager::Achievement>("GameServiceManager.Achievement");
    r.RegisterRecord<GameServiceManager::AchievementData>("GameServiceManager.AchievementData");
    r.RegisterRecord<GameServiceManager::Score>("GameServiceManager.Score");
    r.RegisterRecord<GameServiceManager::ScoreEntry>("GameServiceManager.ScoreEntry");
    r.RegisterRecord<GameServiceManager::Leaderboard>("GameServiceManager.Leaderboard");
    // Shares its short name with the GameServiceManager record registered above; the owner prefix
    // keeps the two entries apart.
    r.RegisterRecord<AchievementBanner::AchievementData>("AchievementBanner.AchievementData");
    // Components come last because the records and the enum they may hold are known by now.
    r.Register<GameServiceManager>("GameServiceManager");
    r.Register<AchievementBanner>("AchievementBanner");
    r.Register<ShareImage>("ShareImage");
    r.Register<ScreenshotGrab>("ScreenshotGrab");
}

} // namespace kvx
