// The game's shared types: the modes, qualities and frame-rate targets, the
// records of one level and one mode with their stored progress, and the run's
// states. GameManager and GameplayManager name them as their own
// (GameManager::Level, GameplayManager::GameplayState); a header that needs
// only the types includes this one instead of a manager's.
//
// The scene files and the type registry know them by the manager's names
// ("GameManager.GameModeType", "GameManager.Level", ...).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/color.h"

namespace kvx {

template <typename T> class FieldBuilder;

enum class GameModeType : int32_t { classic = 0, classicPlus = 1, blitz = 2, blitzPlus = 3, endless = 4, nightmare = 5 };
enum class QualitySetting : int32_t { high = 0, medium = 1, low = 2 };
enum class FrameRateTarget : int32_t { low = 0, high = 1 };   // 30 and 60 frames per second

// One level (GameManager::Level). The first group is designer data; the rest
// is filled by GameManager::Load: the display name from the term levelId, the
// stored fields from the keys levelId + "_" + field name (merged with the cloud).
struct LevelRecord {
    std::string levelId;          // "LEVEL1": term of the name, prefix of the stored keys; contains "LEVEL"
    std::string backgroundId;     // key of the background art; menus build icon paths from it
    std::string levelScene;       // the level's scene, loaded additively
    std::string backgroundScene;  // the scene behind the menus and the run
    std::string menuMusic;
    Color levelColor;
    bool notYetAvailable = false; // announced, cannot be played
    bool hasBackground = false;   // false: the coming-soon background stands in
    bool hasMusic = false;        // false: the menu plays the coming-soon music

    std::string name;
    float percentageCompleted = 0.0f;   // best progress; 1 or more is completed
    int diamondsCollected = 0;          // best count in a completed run
    int crownsCollected = 0;
    bool perfectRunCompleted = false;
    bool rewardRecieved = false;        // the first completion has been recorded
    int totalRetries = 0;               // runs that ended on this level
    int timeSpentInSeconds = 0;
    int checkpointsUsed = 0;
    int shieldsUsed = 0;

    static void RegisterFields(FieldBuilder<LevelRecord>& f);
};

// One game mode (GameManager::GameModeStats): designer data, then what Load
// fills (keys gameModeId + "_" + field).
struct GameModeStats {
    GameModeType type = GameModeType::classic;
    std::string gameModeId;           // "GAMEMODE_CLASSIC": term of the name, prefix of the stored keys
    int levels = 0;                   // levels that one pass of the mode covers
    std::string androidLeaderboardId; // receives the mode's scores
    std::string iOSLeaderboardId;

    std::string name;
    int highscore = 0;
    int diamondsCollected = 0;
    int crownsCollected = 0;
    bool perfectRunCompleted = false;
    int totalRetries = 0;
    int timeSpentInSeconds = 0;

    static void RegisterFields(FieldBuilder<GameModeStats>& f);
};

// The run (GameplayManager::GameplayState and its callbacks' arguments).
enum class GameplayState : int32_t {
    waiting = 0, playing = 1, died = 2, dead = 3, useCheckpoint = 4, gameOver = 5, restart = 6, intro = 7
};
enum class CollectType : int32_t { diamond = 0, crown = 1 };
enum class FlashType : int32_t { whiteQuick = 0, redSlow = 1 };   // ScreenEffects.FlashType

// Registers the enums and records above with the type registry (again is harmless).
void RegisterSharedTypes();

} // namespace kvx
