// IGameService: the platform's game service. A signed-in player, their
// achievements (with step progress) and leaderboards, and the service's own
// views (the achievement list, a leaderboard) as data the game draws.
//
// Threading. Call from the main thread. No completion runs inside the call
// that asked for it: results are queued and delivered, in call order, from
// Poll, which the world calls before every frame's logic (preUpdate, see
// AttachServicesToWorld). Events are raised from Poll too.
//
// Sign-in. SignIn completes on the next Poll: IsSignedIn() turns true just
// before the completion and SignInChanged(true) run. SignOut takes effect at
// once; SignInChanged(false) follows on the next Poll. Without a signed-in
// player every report, score and load fails with kNotSignedIn, as on a phone;
// nothing is queued for later.
//
// Achievements are defined before use (the console entry of a phone
// service): an id, a name, a description and its total steps (1 for an
// achievement that is simply unlocked). Progress only grows and stops at the
// total; reaching the total unlocks the achievement once, at that time.
//
// Leaderboards keep one score per player, the best (higher is better). Ranks
// are 1-based positions: by score, then the earlier time, then player id.
#pragma once

#include "engine/core/event.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvx {

// The player the service knows on this device.
struct GameServicePlayer {
    std::string id;     // stable across runs
    std::string name;   // shown on leaderboards
};

struct AchievementDefinition {
    std::string id;
    std::string name;
    std::string description;
    int totalSteps = 1;   // 1 or more
};

// One achievement as the signed-in player stands with it.
struct Achievement {
    std::string id;
    std::string name;
    std::string description;
    int currentSteps = 0;        // 0 to totalSteps
    int totalSteps = 1;
    bool unlocked = false;
    int64_t unlockedTimeMs = 0;  // unix milliseconds of the unlock; 0 while locked
    double Percent() const { return totalSteps > 0 ? 100.0 * currentSteps / totalSteps : 0.0; }
};

struct AchievementResult {
    bool ok = false;
    std::string error;           // why not, when !ok
    Achievement achievement;     // the state after the call (when ok)
    bool newlyUnlocked = false;  // this call unlocked it
};

struct LeaderboardScore {
    std::string playerId;
    std::string playerName;
    int64_t score = 0;
    int64_t rank = 0;        // 1-based
    int64_t timeMs = 0;      // unix milliseconds when this best score was posted
    bool isPlayer = false;   // the signed-in player's own entry
};

struct ScoreSubmitResult {
    bool ok = false;
    std::string error;
    bool newBest = false;    // the score replaced the player's stored one (or was the first)
    int64_t best = 0;        // the player's best score on the board after the call
    int64_t rank = 0;        // and its rank
};

enum class ScoreWindow {
    Top = 0,            // the best scores
    AroundPlayer = 1,   // the player in the middle; the top scores when the player has none
};

struct ScorePage {
    bool ok = false;
    std::string error;
    std::string leaderboardId;
    std::vector<LeaderboardScore> scores;     // in rank order
    std::optional<LeaderboardScore> player;   // the player's entry, wherever it ranks
    int64_t totalScores = 0;                  // scores on the board
};

// A view of the service the game is asked to open (and draws itself).
struct GameServiceViewRequest {
    enum class Kind { Achievements = 0, Leaderboard = 1 };
    Kind kind = Kind::Achievements;
    std::string leaderboardId;   // for Leaderboard
};

class IGameService {
public:
    static constexpr const char* kNotSignedIn = "not signed in";
    static constexpr int kMaxScoresPerLoad = 25;

    using SignInCallback = std::function<void(bool signedIn, const std::string& error)>;
    using AchievementCallback = std::function<void(const AchievementResult&)>;
    using SubmitCallback = std::function<void(const ScoreSubmitResult&)>;
    using ScoresCallback = std::function<void(const ScorePage&)>;

    virtual ~IGameService() = default;

    // Sign-in -----------------------------------------------------------------
    virtual void SignIn(SignInCallback done) = 0;          // completes on the next Poll
    virtual void SignOut() = 0;                            // at once
    virtual bool IsSignedIn() const = 0;
    virtual GameServicePlayer LocalPlayer() const = 0;     // known also while signed out

    // Achievements ------------------------------------------------------------
    virtual bool DefineAchievement(const AchievementDefinition& definition) = 0;   // false: bad definition or storage failed
    virtual void UnlockAchievement(const std::string& id, AchievementCallback done) = 0;
    virtual void IncrementAchievement(const std::string& id, int steps, AchievementCallback done) = 0;   // steps >= 0, clamps at the total
    virtual void ReportAchievementProgress(const std::string& id, double percent, AchievementCallback done) = 0;   // steps = floor(percent of total); never lowers
    virtual std::vector<Achievement> GetAchievements() const = 0;   // in definition order; empty while signed out

    // Leaderboards ------------------------------------------------------------
    virtual void SubmitScore(const std::string& leaderboardId, int64_t score, SubmitCallback done) = 0;
    // Up to maxResults scores (clamped to 1..kMaxScoresPerLoad).
    virtual void LoadScores(const std::string& leaderboardId, ScoreWindow window, int maxResults, ScoresCallback done) = 0;

    // Views: raise ViewRequested on the next Poll; false (and nothing raised) while signed out.
    virtual bool ShowAchievements() = 0;
    virtual bool ShowLeaderboard(const std::string& leaderboardId) = 0;

    // Delivers the queued completions and events. The world calls it every frame.
    virtual void Poll() = 0;

    Event<bool> SignInChanged;                           // signed in or out
    Event<const Achievement&> AchievementUnlocked;       // once per achievement
    Event<const GameServiceViewRequest&> ViewRequested;
};

} // namespace kvx
