// GameManager: the game director. It knows the content (six modes, three
// level arrays) and the player's standing across runs, which it reads from
// the player record and the cloud-synced store at start-up and writes back
// at once on every change.
//
// Contents: enums and records · designer data · run-time state · start-up
// and loading · modes and levels · settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/manager.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/color.h"
#include "engine/core/event.h"
#include "persistence/player_stats.h"

namespace kvx {

class GameManager : public Manager {
public:
    static GameManager* Instance;

    // Enums and records -------------------------------------------------------

    enum class GameModeType : int32_t { classic = 0, classicPlus = 1, blitz = 2, blitzPlus = 3, endless = 4, nightmare = 5 };
    enum class QualitySetting : int32_t { high = 0, medium = 1, low = 2 };
    enum class FrameRateTarget : int32_t { low = 0, high = 1 };   // 30 and 60 frames per second

    // One level. The first group is designer data; the rest is filled by Load:
    // the display name from the term levelId, the stored fields from the keys
    // levelId + "_" + field name (merged with the cloud).
    struct Level {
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

        static void RegisterFields(FieldBuilder<Level>& f);
    };

    // One game mode: designer data, then what Load fills (keys gameModeId + "_" + field).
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

    // Designer data (no code defaults) ------------------------------------------

    std::string facebookUrl, facebookFallbackUrl;   // an app link and its web fallback
    std::string twitterUrl, twitterFallbackUrl;
    std::string youtubeUrl, youtubeFallbackUrl;
    std::string discordUrl, discordFallbackUrl;
    std::string instagramUrl, instagramFallbackUrl;
    std::string moreGamesUrl;
    int diamondsPerLevel = 0;                       // collectables one level holds
    int crownsPerLevel = 0;
    std::vector<Level> levels, plusLevels, nightmareLevels;   // fixed in size after the scene loads
    std::vector<GameModeStats> gameModes;
    Ref<AudioManager> audioManager;                 // its master volume follows the sound switch
    std::vector<std::string> lowShaders, highShaders;   // shader variants prepared ahead of use, by name

    // Run-time state ------------------------------------------------------------

    Level* selectedLevel = nullptr;     // into one of the arrays, which never resize
    Ref<PlayerStats> playerStats;       // the record on this object
    bool rewardReady = false;           // one-shot flags of the last run
    bool perfectRun = false;
    bool gotNewHighscore = false;
    bool musicMuted = false;            // the menu music reads it
    std::string warmedShaders;          // "lowShaders" or "highShaders": the collection last asked for

    Event<> LevelStatsUpdated;          // after every SaveLevelData

    // Start-up and loading --------------------------------------------------------

    // Sets Instance, takes the PlayerStats beside it, loads the record, sets the frame rate.
    void Initialize() override;
    // The whole record in its fixed order: level arrays, modes, player settings,
    // the first-start defaults, the shader set, one more session. Every value
    // goes through its setter, so each load is stored again at once. Also run
    // on an external cloud change of the record.
    void Load();
    // Names and the nine stored fields of each level of one array, in array order.
    void LoadLevels(std::vector<Level>& levelArray);
    // Every stored field of the level through the merging save, keeping what each returns.
    void SaveLevelData(Level& level);

    // Modes and levels --------------------------------------------------------------

    std::vector<Level>& GetLevels(GameModeType mode);          // the array the mode plays
    Level* GetLevel(const std::string& levelId);                // in the current mode's array; null if absent
    GameModeStats* GetGameModeStats(GameModeType mode);         // first entry of that type; null if absent
    GameModeStats* GetCurrentGameModeStats();
    GameModeType GetCurrentGameModeType() const;                // from the record

    // Settings ----------------------------------------------------------------------

    void SetFrameRateTarget();                 // the engine's target: 60 for high, 30 otherwise
    void SetSoundMuteState(bool muted);        // the audio manager's master volume: 0 or 1
    void SetMusicMuteState(bool muted);        // kept for the menu music
    int GetSessions() const;

    void OnDestroy() override;
    static void RegisterType(TypeBuilder<GameManager>& t);

private:
    void WarmUpShaders();
};

} // namespace kvx
