/*
 * Keeps a list of achievements with their unlock state, shows new unlocks in a banner, and passes
 * progress and scores to a game service that may be absent. Start-up signs in if asked, defines
 * the list on the service, then rebuilds unlocks quietly from stored counters and the level and
 * mode records. During play, counted actions and completed ids both end in ReportProgress, which
 * sets the state, notifies the player and reports while signed in. Leaderboard reads are a
 * separate path: a board id must be set first, then a callback fills the rows and raises an event.
 */
#include "services/game_service_manager.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "core/game_manager.h"
#include "engine/core/localization.h"
#include "engine/core/log.h"
#include "engine/platform/analytics.h"
#include "engine/platform/services.h"
#include "persistence/cloud_manager.h"
#include "services/achievement_banner.h"

namespace kvx {

// Null until Initialize runs and again after OnDestroy.
GameServiceManager* GameServiceManager::Instance = nullptr;

namespace {

// Looked up afresh on each call, and null where the platform has no service, so callers test the
// result before using it.
IGameService* GameService() { return Services().gameService; }

// The search resumes after the inserted text, so a replacement that itself contains `what` is not
// expanded again. `what` must not be empty: an empty pattern matches at every position and the
// loop would not end.
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// The lambda takes unsigned char because toupper is undefined for negative values, which a plain
// char can hold.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// These spellings become part of the achievement ids built by ModePerfectRunAchievementId, so
// changing one changes the id that the list has to contain.
const char* ModeName(GameManager::GameModeType mode) {
    using Mode = GameManager::GameModeType;
    switch (mode) {
    case Mode::classic: return "classic";
    case Mode::classicPlus: return "classicPlus";
    case Mode::blitz: return "blitz";
    case Mode::blitzPlus: return "blitzPlus";
    case Mode::endless: return "endless";
    case Mode::nightmare: return "nightmare";
    }
    return "unknown";
}

// Clamps while still in 64 bits, before the cast: 3,000,000,000 becomes 2,147,483,647 instead of
// wrapping to a negative number.
int SaturatedInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// Registration ----------------------------------------------------------------------

void GameServiceManager::Achievement::RegisterFields(FieldBuilder<Achievement>& f) {
    f.Field("id", &Achievement::id);
    f.Field("description", &Achievement::description);
    f.Field("iosId", &Achievement::iosId);
    f.Field("androidId", &Achievement::androidId);
    f.Field("achievementAmount", &Achievement::achievementAmount);
    f.Field("achievementType", &Achievement::achievementType);
    f.Field("gameModeType", &Achievement::gameModeType);
    f.Field("isUnlocked", &Achievement::isUnlocked);
    f.Field("progress", &Achievement::progress);
}

void GameServiceManager::AchievementData::RegisterFields(FieldBuilder<AchievementData>& f) {
    f.Field("shieldsUsed", &AchievementData::shieldsUsed);
    f.Field("checkpointsUsed", &AchievementData::checkpointsUsed);
    f.Field("deaths", &AchievementData::deaths);
}

void GameServiceManager::Score::RegisterFields(FieldBuilder<Score>& f) {
    f.Field("userId", &Score::userId);
    f.Field("userAlias", &Score::userAlias);
    f.Field("value", &Score::value);
    f.Field("rank", &Score::rank);
}

// The row's `profile` picture is not registered; only the score and the player flag are.
void GameServiceManager::ScoreEntry::RegisterFields(FieldBuilder<ScoreEntry>& f) {
    f.Field("score", &ScoreEntry::score);
    f.Field("isPlayer", &ScoreEntry::isPlayer);
}

void GameServiceManager::Leaderboard::RegisterFields(FieldBuilder<Leaderboard>& f) {
    f.Field("id", &Leaderboard::id);
    f.Field("maxResults", &Leaderboard::maxResults);
}

void GameServiceManager::RegisterType(TypeBuilder<GameServiceManager>& t) {
    t.Field("achievements", &GameServiceManager::achievements);
    t.Field("achievementBanner", &GameServiceManager::achievementBanner);
    t.Field("achievementData", &GameServiceManager::achievementData);
    t.Field("scoreEntries", &GameServiceManager::scoreEntries);
    t.Field("currentLeaderboard", &GameServiceManager::currentLeaderboard);

    // Handlers bound on the scene (options toggle, end screen, menus).
    t.Method("Login", &GameServiceManager::Login);
    t.Method("Logout", &GameServiceManager::Logout);
    t.Method("ShowAchievements", &GameServiceManager::ShowAchievements);
    t.Method("OpenCurrentLeaderboard", &GameServiceManager::OpenCurrentLeaderboard);
    t.Method("SetupLeaderboard", &GameServiceManager::SetupLeaderboard);
    t.Method("LoadScoresAroundPlayer", &GameServiceManager::LoadScoresAroundPlayer);
    t.Method("LoadProgress", &GameServiceManager::LoadProgress);
}

// Start-up ----------------------------------------------------------------------------

void GameServiceManager::Initialize() { Instance = this; }

// Clears the pointer only if it still names this object, so destroying an older manager does not
// wipe out one that registered after it.
void GameServiceManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

// The list is defined before LoadProgress because the checks in there can already send reports to
// the service. Login only starts the sign-in, so nothing after it may assume that the player is
// signed in.
void GameServiceManager::Startup() {
    if (GameManager* game = GameManager::Instance; game && game->GetShouldAutoSignIn()) Login();
    DefineAchievements();
    LoadProgress(false);
}

void GameServiceManager::DefineAchievements() {
    IGameService* service = GameService();
    if (!service) return;
    Localization& text = Localization::Get();
    for (const Achievement& a : achievements) {
        // An entry without an androidId stays in the game only: ReportProgress skips it in the
        // same way.
        if (a.androidId.empty()) continue;
        AchievementDefinition d;
        d.id = a.androidId;
        d.name = text.GetText(a.id);
        d.description = ReplaceAll(text.GetText(a.description), "<DATA>", ListedData(a));
        // A counted goal of 10 deaths gives 10 steps, and an amount of 0 is raised to 1. Other
        // types get a single step because their achievementAmount is not a count; for a perfect
        // run it is a level position.
        d.totalSteps = IsCountedType(a.achievementType) ? std::max(a.achievementAmount, 1) : 1;
        service->DefineAchievement(d);
    }
}

// Every check here passes false for notifyPlayer, so achievements earned in earlier sessions come
// back without a banner or an analytics event. Running it again is harmless to unlocked entries,
// since nothing here resets isUnlocked.
void GameServiceManager::LoadProgress(bool /*reload*/) {
    if (CloudManager* cloud = CloudManager::Instance) {
        achievementData.checkpointsUsed = cloud->LoadInt(kCheckpointsUsedKey, true);
        achievementData.shieldsUsed = cloud->LoadInt(kShieldsUsedKey, true);
        achievementData.deaths = cloud->LoadInt(kDeathsKey, true);
    } else {
        Log::Error("GameServiceManager: there is no CloudManager; the achievement counters start from 0 and are not stored");
    }
    // These checks run even without a CloudManager, using whatever counts are in memory.
    CheckAchievementsOfType(AchievementType::UseCheckpoint, achievementData.checkpointsUsed, false);
    CheckAchievementsOfType(AchievementType::UseShield, achievementData.shieldsUsed, false);
    CheckAchievementsOfType(AchievementType::Die, achievementData.deaths, false);

    GameManager* game = GameManager::Instance;
    if (!game) return;
    SetupLevelAchievements(game->levels);
    for (const GameManager::GameModeStats& mode : game->gameModes)
        if (mode.perfectRunCompleted) CompleteAchievement(ModePerfectRunAchievementId(mode.type), false);
}

// One level can unlock two entries: completion goes by its own levelId, a perfect run by its
// position. The level at index 0 gives "ACHIEVEMENT_PERFECTRUN1", so reordering the levels would
// move perfect-run unlocks to other entries.
void GameServiceManager::SetupLevelAchievements(const std::vector<GameManager::Level>& levels) {
    for (size_t i = 0; i < levels.size(); ++i) {
        const GameManager::Level& level = levels[i];
        if (level.percentageCompleted >= 1.0f) CompleteAchievement(level.levelId, false);
        if (level.perfectRunCompleted) CompleteAchievement(PerfectRunAchievementId(static_cast<int>(i)), false);
    }
}

// Sign-in -------------------------------------------------------------------------------

void GameServiceManager::Login() {
    IGameService* service = GameService();
    if (!service) {
        Log::Warning("GameServiceManager: no game service on this platform; sign-in is not possible");
        return;
    }
    // The result is ignored because no signed-in flag is kept here; IsLoggedIn and ReportProgress
    // ask the service each time.
    service->SignIn([](bool, const std::string&) {});
}

void GameServiceManager::Logout() {
    if (IGameService* service = GameService()) service->SignOut();
}

bool GameServiceManager::IsLoggedIn() const {
    const IGameService* service = GameService();
    return service && service->IsSignedIn();
}

// Achievements ----------------------------------------------------------------------------

bool GameServiceManager::IsCountedType(AchievementType type) {
    // Decides whether achievementAmount is read as a count. A new counted type has to be added
    // here, in CounterOf, in CounterKey and in LoadProgress together.
    return type == AchievementType::UseShield || type == AchievementType::UseCheckpoint || type == AchievementType::Die;
}

// Returns a pointer into achievementData so that IncreaseProgress can update the counter in place;
// null means that the type has no counter.
int* GameServiceManager::CounterOf(AchievementType type) {
    switch (type) {
    case AchievementType::UseShield: return &achievementData.shieldsUsed;
    case AchievementType::UseCheckpoint: return &achievementData.checkpointsUsed;
    case AchievementType::Die: return &achievementData.deaths;
    case AchievementType::CompleteLevel:
    case AchievementType::PerfectLevel: break;
    }
    return nullptr;
}

// Must name a key for each type that CounterOf gives a counter, because IncreaseProgress passes
// the key to the store without testing it. The keys must also match those LoadProgress reads.
const char* GameServiceManager::CounterKey(AchievementType type) const {
    switch (type) {
    case AchievementType::UseShield: return kShieldsUsedKey;
    case AchievementType::UseCheckpoint: return kCheckpointsUsedKey;
    case AchievementType::Die: return kDeathsKey;
    case AchievementType::CompleteLevel:
    case AchievementType::PerfectLevel: break;
    }
    return nullptr;
}

void GameServiceManager::IncreaseProgress(AchievementType type, int amount, bool notifyPlayer) {
    int* counter = CounterOf(type);
    // Level types have no counter, so their check runs with 0 and cannot unlock anything; those
    // entries unlock through CompleteAchievement.
    if (!counter) {
        CheckAchievementsOfType(type, 0, notifyPlayer);
        return;
    }
    // With 9 deaths stored and an amount of 1, 10 is saved. If the store answers 12, then 12
    // becomes the counter and is what the achievements are checked against.
    const int value = *counter + amount;
    // The merged value may be larger: another device counted too.
    CloudManager* cloud = CloudManager::Instance;
    *counter = cloud ? cloud->Save(value, CounterKey(type), true) : value;
    CheckAchievementsOfType(type, *counter, notifyPlayer);
}

// Entries of one type share one count: at 10 deaths, goals of 10 and 50 get 1.0 and 0.2, so only
// the first unlocks.
void GameServiceManager::CheckAchievementsOfType(AchievementType type, int amountCollected, bool notifyPlayer) {
    for (Achievement& a : achievements) {
        if (a.achievementType != type) continue;
        // The casts come before the division, since integer division would give 0 until the goal
        // is reached. A goal of 0 or less gives 0, which avoids dividing by zero and never unlocks
        // the entry.
        const float progress =
            a.achievementAmount > 0 ? static_cast<float>(amountCollected) / static_cast<float>(a.achievementAmount) : 0.0f;
        ReportProgress(a, progress, notifyPlayer);
    }
}

// Can be called repeatedly for the same id: ReportProgress notifies only on the first unlock,
// though it reports to the service each time while signed in.
void GameServiceManager::CompleteAchievement(const std::string& achievementId, bool notifyPlayer) {
    for (Achievement& a : achievements)
        if (a.id == achievementId) ReportProgress(a, 1.0, notifyPlayer);
}

// Differs from DescriptionText in that it does not depend on the selected level, because the whole
// list is described at once during start-up.
std::string GameServiceManager::ListedData(const Achievement& a) {
    if (IsCountedType(a.achievementType)) return std::to_string(a.achievementAmount);
    GameManager* game = GameManager::Instance;
    if (!game) return {};
    // The service's list describes each entry by its own level: a level
    // achievement by its level id, a perfect run by its position in the mode.
    for (const GameManager::Level& level : game->levels)
        if (level.levelId == a.id) return level.name;
    const std::vector<GameManager::Level>& levels = game->GetLevels(a.gameModeType);
    // The position is 0-based, so 2 names the third level of the mode. A position outside the list
    // falls through to an empty text, and "<DATA>" then simply disappears from the description.
    if (a.achievementAmount >= 0 && static_cast<size_t>(a.achievementAmount) < levels.size())
        return levels[static_cast<size_t>(a.achievementAmount)].name;
    return {};
}

// Used for an unlock made in play, so a level achievement is described by the level selected at
// that moment. With no selected level the placeholder is replaced by nothing.
std::string GameServiceManager::DescriptionText(const Achievement& a) {
    std::string data;
    if (IsCountedType(a.achievementType)) {
        data = std::to_string(a.achievementAmount);
    } else if (GameManager* game = GameManager::Instance) {
        if (const GameManager::Level* level = game->GetSelectedLevel()) data = level->name;
    }
    return ReplaceAll(Localization::Get().GetText(a.description), "<DATA>", data);
}

// The common end of counted checks and direct completions, and the place where isUnlocked is set.
// `progress` is a fraction, where 1.0 is complete.
void GameServiceManager::ReportProgress(Achievement& achievement, double progress, bool notifyPlayer) {
    if (progress >= 1.0 && !achievement.isUnlocked) {
        // Set whether or not the player is notified, so an entry unlocked quietly at start-up does
        // not raise the banner when its goal is met again in play.
        achievement.isUnlocked = true;
        if (notifyPlayer) {
            const std::string title = Localization::Get().GetText(achievement.id);
            const std::string desc = DescriptionText(achievement);
            if (AchievementBanner* banner = achievementBanner.Get())
                banner->AchievementCompleted(title, desc, IconPath(achievement.achievementType));
            // Sends the game's own id rather than the localized title, so the event is the same in
            // every language.
            if (IAnalytics* analytics = Services().analytics) analytics->SendAchievementUnlocked(achievement.id);
        }
        progress = 1.0;
    }
    // Counting goes on past the goal (the 11th death of 10 is 1.1); the
    // popup's fill stops at complete, and an unlocked achievement stays full
    // whatever a later check of its type reports.
    achievement.progress = achievement.isUnlocked ? 1.0 : std::clamp(progress, 0.0, 1.0);

    // Local state is already updated by now, so being signed out costs only the report. The
    // percentage is capped: 11 deaths of 10 is 1.1, or 110, and goes out as 100.
    IGameService* service = GameService();
    if (service && service->IsSignedIn() && !achievement.androidId.empty())
        service->ReportAchievementProgress(achievement.androidId, std::min(progress * 100.0, 100.0),
                                           [](const AchievementResult&) {});
}

void GameServiceManager::ShowAchievements() {
    if (IGameService* service = GameService()) service->ShowAchievements();
}

// Leaderboards --------------------------------------------------------------------------------

void GameServiceManager::ReportScore(int score, const std::string& leaderboardId) {
    // Also covers a missing service, which is why the next line can use GameService() without its
    // own test.
    if (!IsLoggedIn()) return;
    GameService()->SubmitScore(leaderboardId, score, [](const ScoreSubmitResult& r) {
        if (r.ok) Log::Info("Score Reported");
        else Log::Warning(Str("Score Report Failed: ", r.error));
    });
}

void GameServiceManager::SetupLeaderboard(const std::string& leaderboardGID) {
    // Boards exist on the service once they hold a score, so any id names one.
    if (!GameService() || leaderboardGID.empty()) return;
    // Reached only with a service and a non-empty id; otherwise the board set earlier stays
    // current.
    currentLeaderboard.id = leaderboardGID;
    currentLeaderboard.maxResults = kLeaderboardRows;
}

void GameServiceManager::LoadScoresAroundPlayer() {
    IGameService* service = GameService();
    if (!service || currentLeaderboard.id.empty()) return;
    // The answer may arrive after this manager is gone, so the callback holds a Ref instead of
    // `this` and drops the page when Get returns null.
    Ref<GameServiceManager> self(this);
    service->LoadScores(currentLeaderboard.id, ScoreWindow::AroundPlayer, currentLeaderboard.maxResults,
                        [self](const ScorePage& page) {
                            if (GameServiceManager* m = self.Get()) m->OnScoresLoaded(page.scores, page.player, page.error);
                        });
}

void GameServiceManager::OnScoresLoaded(const std::vector<LeaderboardScore>& scores,
                                        const std::optional<LeaderboardScore>& userScore, const std::string& /*error*/) {
    // Only an empty list is sized. If the first page is empty, the next one sets the row count;
    // after a first page of 6, a page of 8 fills just those 6.
    if (scoreEntries.empty()) scoreEntries.resize(scores.size());
    // The rows were sized by the first result; a later, longer page fills what fits.
    const size_t rows = std::min(scores.size(), scoreEntries.size());
    for (size_t i = 0; i < rows; ++i) {
        const LeaderboardScore& s = scores[i];
        ScoreEntry& e = scoreEntries[i];
        e.score.userId = s.playerId;
        e.score.userAlias = s.playerName;
        e.score.value = SaturatedInt(s.score);
        e.score.rank = SaturatedInt(s.rank);
        // Matched by player id, since two players may show the same name. Without a score for the
        // player, no row is marked.
        e.isPlayer = userScore.has_value() && userScore->playerId == s.playerId;
    }
    // Raised for an empty or failed page too, so listeners must cope with a list that has no rows.
    ScoresChanged.Raise(scoreEntries);
}

void GameServiceManager::OpenCurrentLeaderboard() {
    IGameService* service = GameService();
    GameManager* game = GameManager::Instance;
    if (!service || !game) return;
    // Opens the board of the mode being played, which need not be the one SetupLeaderboard
    // remembered.
    if (const GameManager::GameModeStats* mode = game->GetCurrentGameModeStats())
        service->ShowLeaderboard(mode->androidLeaderboardId);
}

// Ids and names ----------------------------------------------------------------------------------

std::string GameServiceManager::LevelAchievementId(int levelIndex) { return "LEVEL" + std::to_string(levelIndex + 1); }

// Has no underscore before the number, which keeps level ids apart from the mode ids built below.
std::string GameServiceManager::PerfectRunAchievementId(int levelIndex) {
    return "ACHIEVEMENT_PERFECTRUN" + std::to_string(levelIndex + 1);
}

std::string GameServiceManager::ModePerfectRunAchievementId(GameManager::GameModeType mode) {
    return "ACHIEVEMENT_PERFECTRUN_" + ReplaceAll(Upper(ModeName(mode)), "+", "PLUS");
}

// IconPath builds resource paths from these names, so renaming one also changes the icon that is
// looked up.
const char* GameServiceManager::AchievementTypeName(AchievementType type) {
    switch (type) {
    case AchievementType::CompleteLevel: return "CompleteLevel";
    case AchievementType::PerfectLevel: return "PerfectLevel";
    case AchievementType::UseShield: return "UseShield";
    case AchievementType::UseCheckpoint: return "UseCheckpoint";
    case AchievementType::Die: return "Die";
    }
    return "Unknown";
}

// UseShield gives "UI/Achievements/USESHIELD"; the banner receives this path when an entry
// unlocks.
std::string GameServiceManager::IconPath(AchievementType type) { return kIconFolder + Upper(AchievementTypeName(type)); }

} // namespace kvx
