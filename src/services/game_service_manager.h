// GameServiceManager: the game's achievements and leaderboards.
//
// The achievement list is designer data. The game unlocks entries by id
// (CompleteAchievement, with the ids the builders below make) or by counting
// actions (IncreaseProgress for shields, checkpoints and deaths, whose
// counters are stored under "achievements_*" with a larger-wins cloud merge).
// Unlocks made during play show the in-game banner and send the analytics
// event; unlocks rebuilt at start-up do neither. Progress and blitz scores
// reach the platform game service only while the player is signed in;
// nothing is queued for later.
//
// Unlock state and progress live in memory and are rebuilt at every start
// (LoadProgress) from the counters and the saved level and mode records.
//
// Contents: enums and records · designer data · run-time state · start-up ·
// achievements · leaderboards · ids.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_types.h"
#include "core/manager.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/platform/game_service.h"

namespace kvx {

class AchievementBanner;
class Texture;

class GameServiceManager : public Manager {
public:
    static GameServiceManager* Instance;

    // Enums and records -----------------------------------------------------------

    enum class AchievementType : int32_t { CompleteLevel = 0, PerfectLevel = 1, UseShield = 2, UseCheckpoint = 3, Die = 4 };

    // One entry of the list. The first group is designer data.
    struct Achievement {
        std::string id;                  // the game's id; also the term of its title
        std::string description;         // term of the description; may hold "<DATA>"
        std::string iosId;               // id in the Apple service (kept, not read)
        std::string androidId;           // id in the platform game service, used for reports
        int achievementAmount = 0;       // counted types: the count needed; PerfectLevel: the level's 0-based position
        AchievementType achievementType = AchievementType::CompleteLevel;
        GameModeType gameModeType = GameModeType::classic;   // PerfectLevel's mode

        bool isUnlocked = false;         // run-time state
        double progress = 0.0;           // 0 to 1; the achievements popup shows it as a fill

        static void RegisterFields(FieldBuilder<Achievement>& f);
    };

    // The counted actions, stored under kShieldsUsedKey and the others.
    struct AchievementData {
        int shieldsUsed = 0;
        int checkpointsUsed = 0;
        int deaths = 0;

        static void RegisterFields(FieldBuilder<AchievementData>& f);
    };

    // A score as the game service reports it.
    struct Score {
        std::string userId;
        std::string userAlias;           // the name shown on the board
        int value = 0;                   // saturated to the int range
        int rank = 0;                    // 1-based

        static void RegisterFields(FieldBuilder<Score>& f);
    };

    // One row of the leaderboard around the player (the end screen shows them).
    struct ScoreEntry {
        Score score;
        bool isPlayer = false;           // the signed-in player's own row
        std::shared_ptr<Texture> profile;   // a picture for the row; filled by whoever has one, not by this manager

        static void RegisterFields(FieldBuilder<ScoreEntry>& f);
    };

    // The leaderboard the next LoadScoresAroundPlayer reads.
    struct Leaderboard {
        std::string id;                  // empty: none set up
        int maxResults = 6;

        static void RegisterFields(FieldBuilder<Leaderboard>& f);
    };

    static constexpr const char* kShieldsUsedKey = "achievements_shieldsUsed";
    static constexpr const char* kCheckpointsUsedKey = "achievements_checkpointsUsed";
    static constexpr const char* kDeathsKey = "achievements_deaths";
    static constexpr const char* kIconFolder = "UI/Achievements/";
    static constexpr int kLeaderboardRows = 6;

    // Designer data -------------------------------------------------------------

    std::vector<Achievement> achievements;
    Ref<AchievementBanner> achievementBanner;

    // Run-time state ------------------------------------------------------------

    AchievementData achievementData;
    std::vector<ScoreEntry> scoreEntries;   // sized by the first score result
    Leaderboard currentLeaderboard;

    Event<const std::vector<ScoreEntry>&> ScoresChanged;   // after every score result

    // Start-up ------------------------------------------------------------------

    void Initialize() override;          // sets Instance
    // Signs in when the player asked for it, tells the game service the list,
    // then LoadProgress.
    void Startup() override;
    // Rebuilds the unlocks from the stored counters and the level and mode
    // records, without the banner. `reload` is not used.
    void LoadProgress(bool reload);
    // Classic levels: a completed level unlocks its levelId, a perfect run
    // "ACHIEVEMENT_PERFECTRUN" + (position + 1).
    void SetupLevelAchievements(const std::vector<LevelRecord>& levels);

    // Sign-in -------------------------------------------------------------------

    void Login();                        // asks the game service to sign in; the result comes later
    void Logout();
    bool IsLoggedIn() const;             // a game service with a signed-in player

    // Achievements --------------------------------------------------------------

    // Counts an action: UseShield, UseCheckpoint and Die add `amount` to their
    // stored counter first; every type then checks its achievements.
    // The run calls it with (Die, 1, true), (UseCheckpoint, 1, true) and (UseShield, 1, true).
    void IncreaseProgress(AchievementType type, int amount, bool notifyPlayer);
    // Unlocks every entry with exactly this id; an unknown id does nothing.
    void CompleteAchievement(const std::string& achievementId, bool notifyPlayer);
    // Progress amountCollected / achievementAmount for every entry of the type (0 when the amount is 0).
    void CheckAchievementsOfType(AchievementType type, int amountCollected, bool notifyPlayer);
    // Unlocks at 1 or more (once: banner and analytics with notifyPlayer),
    // keeps the progress and reports it as a percentage while signed in.
    void ReportProgress(Achievement& achievement, double progress, bool notifyPlayer);
    // Opens the game service's achievement list.
    void ShowAchievements();

    // Leaderboards --------------------------------------------------------------

    // Posts a score to the board with that id, only while signed in; logs
    // "Score Reported" or "Score Report Failed" when the service answers.
    void ReportScore(int score, const std::string& leaderboardId);
    // Remembers the board (6 rows) for LoadScoresAroundPlayer.
    void SetupLeaderboard(const std::string& leaderboardGID);
    // Loads the rows around the player from the board set up; OnScoresLoaded gets them.
    void LoadScoresAroundPlayer();
    // Fills scoreEntries (sized by the first result) and raises ScoresChanged. `error` is not inspected.
    void OnScoresLoaded(const std::vector<LeaderboardScore>& scores, const std::optional<LeaderboardScore>& userScore,
                        const std::string& error);
    // Opens the game service's board of the current mode (its androidLeaderboardId).
    void OpenCurrentLeaderboard();

    // Ids and names -------------------------------------------------------------

    static std::string LevelAchievementId(int levelIndex);        // "LEVEL" + (index + 1)
    static std::string PerfectRunAchievementId(int levelIndex);   // "ACHIEVEMENT_PERFECTRUN" + (index + 1)
    // "ACHIEVEMENT_PERFECTRUN_" + the mode's enumeration name in upper case, "+" as "PLUS" (blitzPlus: ..._BLITZPLUS).
    static std::string ModePerfectRunAchievementId(GameModeType mode);
    static const char* AchievementTypeName(AchievementType type);   // "CompleteLevel", ...
    static std::string IconPath(AchievementType type);              // "UI/Achievements/COMPLETELEVEL", ...
    static bool IsCountedType(AchievementType type);                // UseShield, UseCheckpoint, Die

    // Tells the game service every listed achievement (a counted one with its
    // amount as its steps). The platform's console does this on a phone; the
    // desktop service wants it before the first report. Startup calls it.
    void DefineAchievements();

    void OnDestroy() override;
    static void RegisterType(TypeBuilder<GameServiceManager>& t);

private:
    int* CounterOf(AchievementType type);
    const char* CounterKey(AchievementType type) const;
    std::string DescriptionText(const Achievement& achievement);   // for the banner: <DATA> of the selected level
    std::string ListedData(const Achievement& achievement);        // for the service's list: <DATA> of its own level
};

} // namespace kvx
