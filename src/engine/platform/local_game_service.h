// LocalGameService: the desktop's game service, kept in one SQLite file
// (<dataDir>/games.db by the app's wiring).
//
//   meta(name, value)            "schema" 1; "local_player" the id of this file's own player
//   players(id, name)            everyone with a score or progress in the file
//   achievements(id, name, description, total_steps)
//                                the definitions, listed in the order first defined
//   achievement_progress(player, id, steps, unlocked, unlocked_time)
//                                steps 0..total_steps; unlocked 0/1; unlocked_time unix ms, 0 while locked
//   scores(leaderboard, player, score, time)
//                                the best score of each player per board; time unix ms of that score
//
// Several local profiles may share a file (a playerId in the options picks
// one); without one, the file's own player is used, made on the first open.
// Every read and write is one prepared statement on the main thread, a few
// tens of microseconds; nothing here runs per frame apart from Poll, which
// with nothing queued only looks at an empty vector.
//
// A file that cannot be opened is logged once (by SqliteDb); the service then
// stays signed out and every call fails with the reason.
#pragma once

#include "engine/core/sqlite_db.h"
#include "engine/platform/game_service.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvx {

struct LocalGameServiceOptions {
    std::string playerId;                 // empty: the file's own player
    std::string playerName;               // empty: the stored name, else the login name, else "Player"
    std::function<int64_t()> clockMs;     // unix milliseconds; empty: the system clock
};

class LocalGameService final : public IGameService {
public:
    static constexpr int kMaxNameBytes = 64;   // player names are cut to this (at a UTF-8 boundary)

    explicit LocalGameService(std::string databasePath, LocalGameServiceOptions options = {});
    ~LocalGameService() override;
    LocalGameService(const LocalGameService&) = delete;
    LocalGameService& operator=(const LocalGameService&) = delete;

    bool IsStored() const { return db.IsOpen(); }       // false: the file could not be opened
    const std::string& Path() const { return path; }
    bool SetPlayerName(const std::string& name);        // stored; false when empty or not stored

    void SignIn(SignInCallback done) override;
    void SignOut() override;
    bool IsSignedIn() const override { return signedIn; }
    GameServicePlayer LocalPlayer() const override { return player; }

    bool DefineAchievement(const AchievementDefinition& definition) override;
    void UnlockAchievement(const std::string& id, AchievementCallback done) override;
    void IncrementAchievement(const std::string& id, int steps, AchievementCallback done) override;
    void ReportAchievementProgress(const std::string& id, double percent, AchievementCallback done) override;
    std::vector<Achievement> GetAchievements() const override;

    void SubmitScore(const std::string& leaderboardId, int64_t score, SubmitCallback done) override;
    void LoadScores(const std::string& leaderboardId, ScoreWindow window, int maxResults, ScoresCallback done) override;

    bool ShowAchievements() override;
    bool ShowLeaderboard(const std::string& leaderboardId) override;

    void Poll() override;

private:
    enum class StepRule { Unlock, Add, AtLeast };

    bool CreateSchema();
    void Close();
    void ResolvePlayer();
    int64_t Now() const;
    void Queue(std::function<void()> fn) { queued.push_back(std::move(fn)); }
    AchievementResult UpdateAchievement(const std::string& id, StepRule rule, int64_t value);
    bool ReadAchievement(const std::string& id, Achievement* out) const;
    int64_t RankOf(const std::string& leaderboardId, const std::string& playerId, int64_t score, int64_t timeMs) const;
    bool ReadPlayerScore(const std::string& leaderboardId, LeaderboardScore* out) const;

    std::string path;
    LocalGameServiceOptions options;
    GameServicePlayer player;
    bool signedIn = false;
    uint64_t signOuts = 0;                       // a sign-in queued before a SignOut is cancelled
    std::vector<std::function<void()>> queued;   // completions and events for the next Poll

    SqliteDb db;   // declared before the statements, which must go first
    mutable SqliteStatement qDefine, qClampSteps, qReadAchievement, qListAchievements, qWriteProgress;
    mutable SqliteStatement qPlayerScore, qWriteScore, qRank, qCount, qPage, qUpsertPlayer;
};

} // namespace kvx
