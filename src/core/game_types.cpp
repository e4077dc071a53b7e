/*
 * Describes the shared enums and the two progress records to the type registry, so that they can
 * be reached by text name. The two RegisterFields functions pair each name with a member pointer,
 * and RegisterSharedTypes enters the types themselves under their manager-qualified names. The
 * names and numbers are written out by hand, so a change to a type in the header has to be
 * repeated here.
 */
#include "core/game_types.h"

#include "engine/core/type_registry.h"

namespace kvx {

// Lists the designer data first, then the name and the stored progress. The text is independent of
// the member: renaming the member alone leaves the registered name as it was, and data using that
// name keeps its meaning.
void LevelRecord::RegisterFields(FieldBuilder<LevelRecord>& f) {
    f.Field("levelId", &LevelRecord::levelId);
    f.Field("backgroundId", &LevelRecord::backgroundId);
    f.Field("levelScene", &LevelRecord::levelScene);
    f.Field("backgroundScene", &LevelRecord::backgroundScene);
    f.Field("menuMusic", &LevelRecord::menuMusic);
    f.Field("levelColor", &LevelRecord::levelColor);
    f.Field("notYetAvailable", &LevelRecord::notYetAvailable);
    f.Field("hasBackground", &LevelRecord::hasBackground);
    f.Field("hasMusic", &LevelRecord::hasMusic);
    // Filled by Load; registered so that tools and the harness can read them.
    f.Field("name", &LevelRecord::name);
    f.Field("percentageCompleted", &LevelRecord::percentageCompleted);
    f.Field("diamondsCollected", &LevelRecord::diamondsCollected);
    f.Field("crownsCollected", &LevelRecord::crownsCollected);
    f.Field("perfectRunCompleted", &LevelRecord::perfectRunCompleted);
    f.Field("rewardRecieved", &LevelRecord::rewardRecieved);
    f.Field("totalRetries", &LevelRecord::totalRetries);
    f.Field("timeSpentInSeconds", &LevelRecord::timeSpentInSeconds);
    f.Field("checkpointsUsed", &LevelRecord::checkpointsUsed);
    f.Field("shieldsUsed", &LevelRecord::shieldsUsed);
}

void GameModeStats::RegisterFields(FieldBuilder<GameModeStats>& f) {
    f.Field("type", &GameModeStats::type);
    f.Field("gameModeId", &GameModeStats::gameModeId);
    // A plain count of levels, not the level records, which GameManager holds in its own arrays.
    f.Field("levels", &GameModeStats::levels);
    f.Field("androidLeaderboardId", &GameModeStats::androidLeaderboardId);
    f.Field("iOSLeaderboardId", &GameModeStats::iOSLeaderboardId);
    f.Field("name", &GameModeStats::name);
    f.Field("highscore", &GameModeStats::highscore);
    f.Field("diamondsCollected", &GameModeStats::diamondsCollected);
    f.Field("crownsCollected", &GameModeStats::crownsCollected);
    f.Field("perfectRunCompleted", &GameModeStats::perfectRunCompleted);
    f.Field("totalRetries", &GameModeStats::totalRetries);
    f.Field("timeSpentInSeconds", &GameModeStats::timeSpentInSeconds);
}

void RegisterSharedTypes() {
    // Enums go before the records that hold them; the names are the managers' own.
    TypeRegistry& r = TypeRegistry::Get();
    // Each number must equal its enumerator's value in the header; swapping two here would make
    // the text "blitz" stand for another mode.
    r.RegisterEnum<GameModeType>("GameManager.GameModeType", {{"classic", 0},
                                                              {"classicPlus", 1},
                                                              {"blitz", 2},
                                                              {"blitzPlus", 3},
                                                              {"endless", 4},
                                                              {"nightmare", 5}});
    r.RegisterEnum<QualitySetting>("GameManager.QualitySetting", {{"high", 0}, {"medium", 1}, {"low", 2}});
    // The numbering runs opposite to the quality setting above: here 0 is low, there 0 is high.
    r.RegisterEnum<FrameRateTarget>("GameManager.FrameRateTarget", {{"low", 0}, {"high", 1}});
    r.RegisterRecord<LevelRecord>("GameManager.Level");
    // Its type field is a GameModeType, which is why that enum has to be registered by this point.
    r.RegisterRecord<GameModeStats>("GameManager.GameModeStats");
    // The prefix changes with the manager that exposes the type, so these names are not under
    // GameManager.
    r.RegisterEnum<GameplayState>("GameplayManager.GameplayState",
                                  {{"waiting", 0}, {"playing", 1}, {"died", 2}, {"dead", 3},
                                   {"useCheckpoint", 4}, {"gameOver", 5}, {"restart", 6}, {"intro", 7}});
    r.RegisterEnum<CollectType>("GameplayManager.CollectType", {{"diamond", 0}, {"crown", 1}});
    r.RegisterEnum<FlashType>("ScreenEffects.FlashType", {{"whiteQuick", 0}, {"redSlow", 1}});
}

} // namespace kvx
