/*
 * Keeps achievements and best scores in a SQLite file and answers requests through a queue. A
 * report, score or load call works on the database at once, then queues a closure holding the
 * finished result; Poll runs the closures in order, so callbacks and events stay out of the call
 * that caused them. The constructor opens the file and prepares statements that the methods share,
 * so each is reset after its rows are read. Without an open database SignIn cannot succeed, and
 * signedIn, staying false, turns the other player calls away.
 */
#include "engine/platform/local_game_service.h"

#include "engine/core/log.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

namespace kvx {

namespace {

// Safe to run at every start, as each statement leaves existing tables and rows alone. The key
// (leaderboard, player) is what limits a player to one score per board, and scores_by_rank has the
// same column order that the rank and page queries sort by.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS players(id TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS achievements(id TEXT PRIMARY KEY, name TEXT NOT NULL,
    description TEXT NOT NULL, total_steps INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS achievement_progress(player TEXT NOT NULL, id TEXT NOT NULL,
    steps INTEGER NOT NULL, unlocked INTEGER NOT NULL, unlocked_time INTEGER NOT NULL,
    PRIMARY KEY(player, id));
CREATE TABLE IF NOT EXISTS scores(leaderboard TEXT NOT NULL, player TEXT NOT NULL,
    score INTEGER NOT NULL, time INTEGER NOT NULL, PRIMARY KEY(leaderboard, player));
CREATE INDEX IF NOT EXISTS scores_by_rank ON scores(leaderboard, score DESC, time, player);
INSERT OR IGNORE INTO meta(name, value) VALUES('schema', '1');
)sql";

// Player ids must differ between files, which the engine's seeded generator
// is made not to do; so they come from the operating system's entropy.
std::string NewPlayerId() {
    // Four 32-bit draws, each padded to eight hex digits, give "local-" plus 32 digits. part has a
    // ninth byte for the terminating zero.
    std::random_device rd;
    std::string id = "local-";
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(rd()));
        id += part;
    }
    return id;
}

// The environment comes first and the password database second. An empty result is allowed;
// ResolvePlayer then falls back to a fixed name.
std::string LoginName() {
    if (const char* user = std::getenv("USER"); user && *user) return user;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    return {};
}

// Trims spaces and control characters at both ends, and cuts at a UTF-8 boundary.
std::string CleanName(std::string name) {
    // The parameter is unsigned so that UTF-8 bytes from 0x80 up do not compare as negative and
    // get trimmed as blanks.
    auto blank = [](unsigned char c) { return c <= ' ' || c == 0x7f; };
    while (!name.empty() && blank(static_cast<unsigned char>(name.back()))) name.pop_back();
    size_t start = 0;
    while (start < name.size() && blank(static_cast<unsigned char>(name[start]))) ++start;
    name.erase(0, start);
    if (name.size() > static_cast<size_t>(LocalGameService::kMaxNameBytes)) {
        // name[cut] is the first byte to go. If it is a continuation byte (10xxxxxx), the cut
        // would split a character, so it moves back to the lead byte: with C3 A9 and cut on A9,
        // both bytes are dropped.
        size_t cut = LocalGameService::kMaxNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name;
}

AchievementResult Failure(std::string error) {
    AchievementResult r;
    r.error = std::move(error);
    return r;
}

} // namespace

LocalGameService::LocalGameService(std::string databasePath, LocalGameServiceOptions opts)
    : path(std::move(databasePath)), options(std::move(opts)) {
    // On failure the object stays usable but closed: the player is filled from the options alone,
    // with no id or name made up, and SignIn reports the storage as unavailable.
    if (db.Open(path) == SqliteDb::OpenResult::Failed || !CreateSchema()) {
        // A database that is open here means the tables or statements failed, not the opening. The
        // message has to be read before Close.
        if (db.IsOpen()) Log::Error(Str(path, ": game service tables could not be made: ", db.ErrorMessage()));
        Close();
        player.id = options.playerId;
        player.name = CleanName(options.playerName);
        return;
    }
    ResolvePlayer();
}

LocalGameService::~LocalGameService() { Close(); }

void LocalGameService::Close() {
    // Statements go before the database that made them.
    for (SqliteStatement* s : {&qDefine, &qClampSteps, &qReadAchievement, &qListAchievements, &qWriteProgress,
                               &qPlayerScore, &qWriteScore, &qRank, &qCount, &qPage, &qUpsertPlayer})
        *s = SqliteStatement();
    db.Close();
}

bool LocalGameService::CreateSchema() {
    // The tables must exist before the statements below are prepared, since SQLite resolves table
    // names while compiling.
    if (!db.Exec(kSchema)) return false;
    // An upsert keeps the existing row and its rowid, so defining an achievement again at each
    // start does not move it in the list, which is ordered by rowid.
    qDefine = db.Prepare(
        "INSERT INTO achievements(id, name, description, total_steps) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, description = excluded.description, "
        "total_steps = excluded.total_steps");
    // Runs after a definition and touches every player's row: if the total drops from 10 to 5, a
    // stored 7 becomes 5. The unlocked flag is left as it was.
    qClampSteps = db.Prepare("UPDATE achievement_progress SET steps = MIN(steps, ?2) WHERE id = ?1");
    // The player is matched in the ON clause, so an achievement without progress still gives a
    // row, with zeros from COALESCE. In the WHERE clause the same test would hide it.
    qReadAchievement = db.Prepare(
        "SELECT a.id, a.name, a.description, a.total_steps, COALESCE(p.steps, 0), COALESCE(p.unlocked, 0), "
        "COALESCE(p.unlocked_time, 0) FROM achievements a "
        "LEFT JOIN achievement_progress p ON p.id = a.id AND p.player = ?2 WHERE a.id = ?1");
    qListAchievements = db.Prepare(
        "SELECT a.id, a.name, a.description, a.total_steps, COALESCE(p.steps, 0), COALESCE(p.unlocked, 0), "
        "COALESCE(p.unlocked_time, 0) FROM achievements a "
        "LEFT JOIN achievement_progress p ON p.id = a.id AND p.player = ?1 ORDER BY a.rowid");
    qWriteProgress = db.Prepare(
        "INSERT INTO achievement_progress(player, id, steps, unlocked, unlocked_time) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(player, id) DO UPDATE SET steps = excluded.steps, unlocked = excluded.unlocked, "
        "unlocked_time = excluded.unlocked_time");
    qPlayerScore = db.Prepare(
        "SELECT s.score, s.time, COALESCE(p.name, '') FROM scores s LEFT JOIN players p ON p.id = s.player "
        "WHERE s.leaderboard = ?1 AND s.player = ?2");
    // The closing WHERE keeps the stored row unless the new score is higher, so a tie keeps its
    // earlier time and with it the better rank. SubmitScore applies the same rule to set newBest.
    qWriteScore = db.Prepare(
        "INSERT INTO scores(leaderboard, player, score, time) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(leaderboard, player) DO UPDATE SET score = excluded.score, time = excluded.time "
        "WHERE excluded.score > scores.score");
    // Counts the entries strictly ahead of the given one. Its three levels must match qPage's
    // ORDER BY, or the rank of the player's own entry would disagree with the ranks in a page.
    qRank = db.Prepare(
        "SELECT COUNT(*) FROM scores WHERE leaderboard = ?1 AND (score > ?2 OR (score = ?2 AND "
        "(time < ?3 OR (time = ?3 AND player < ?4))))");
    qCount = db.Prepare("SELECT COUNT(*) FROM scores WHERE leaderboard = ?1");
    qPage = db.Prepare(
        "SELECT s.player, COALESCE(p.name, ''), s.score, s.time FROM scores s "
        "LEFT JOIN players p ON p.id = s.player WHERE s.leaderboard = ?1 "
        "ORDER BY s.score DESC, s.time ASC, s.player ASC LIMIT ?2 OFFSET ?3");
    qUpsertPlayer = db.Prepare(
        "INSERT INTO players(id, name) VALUES(?1, ?2) ON CONFLICT(id) DO UPDATE SET name = excluded.name");
    // One statement that failed to compile closes the whole store, which is why the other methods
    // use these without testing them. A new statement belongs in this list and in the one in
    // Close.
    for (SqliteStatement* s : {&qDefine, &qClampSteps, &qReadAchievement, &qListAchievements, &qWriteProgress,
                               &qPlayerScore, &qWriteScore, &qRank, &qCount, &qPage, &qUpsertPlayer})
        if (!*s) return false;
    return true;
}

// Settles id and name, each from the first source that has one. The id comes from the options,
// then the meta table, then a new random one that is stored for later runs. The name comes from
// the options, then the players table, then the login name, then "Player".
void LocalGameService::ResolvePlayer() {
    player.id = options.playerId;
    if (player.id.empty()) {
        SqliteStatement q = db.Prepare("SELECT value FROM meta WHERE name = 'local_player'");
        // Copied into a string before Reset, because SQLite's column text does not outlive the
        // row.
        if (q && q.Step()) player.id = std::string(q.ColumnText(0));
        q.Reset();
        if (player.id.empty()) {
            player.id = NewPlayerId();
            SqliteStatement w = db.Prepare("INSERT OR REPLACE INTO meta(name, value) VALUES('local_player', ?1)");
            // A failed write is only logged: the new id still serves this run, but it is not there
            // for the next one to find.
            if (!w || !w.BindText(1, player.id).Run())
                Log::Error(Str(path, ": could not store the local player: ", db.ErrorMessage()));
        }
    }
    std::string name = CleanName(options.playerName);
    if (name.empty()) {
        SqliteStatement q = db.Prepare("SELECT name FROM players WHERE id = ?1");
        if (q && q.BindText(1, player.id).Step()) name = std::string(q.ColumnText(0));
        q.Reset();
    }
    if (name.empty()) name = CleanName(LoginName());
    if (name.empty()) name = "Player";
    player.name = name;
    // Written at each start, because scores hold only player ids and the leaderboard queries take
    // the names from this table. A name given in the options therefore replaces one stored by
    // SetPlayerName.
    if (!qUpsertPlayer.BindText(1, player.id).BindText(2, player.name).Run())
        Log::Error(Str(path, ": could not store the player's name: ", db.ErrorMessage()));
}

int64_t LocalGameService::Now() const {
    if (options.clockMs) return options.clockMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The name in memory changes only after the write succeeds, so the two do not drift apart. Older
// scores show the new name too, as they are joined to it by id. False for a name that is blank
// after trimming.
bool LocalGameService::SetPlayerName(const std::string& name) {
    std::string clean = CleanName(name);
    if (clean.empty() || !db.IsOpen()) return false;
    if (!qUpsertPlayer.BindText(1, player.id).BindText(2, clean).Run()) {
        Log::Error(Str(path, ": could not store the player's name: ", db.ErrorMessage()));
        return false;
    }
    player.name = clean;
    return true;
}

// Sign-in ---------------------------------------------------------------------

void LocalGameService::SignIn(SignInCallback done) {
    if (!db.IsOpen()) {
        std::string error = "game service storage unavailable: " + path;
        Queue([done = std::move(done), error] {
            if (done) done(false, error);
        });
        return;
    }
    // The count at the time of the call is compared on delivery. If it is 3 here and SignOut makes
    // it 4 before Poll, the sign-in is cancelled; a SignIn made after that SignOut captures 4 and
    // goes through.
    const uint64_t signOutsBefore = signOuts;
    Queue([this, signOutsBefore, done = std::move(done)] {
        if (signOuts != signOutsBefore) {
            // SignOut came after this SignIn.
            if (done) done(false, "sign-in cancelled");
            return;
        }
        // Taken before the flag is set, so two sign-ins in one batch both report success but
        // SignInChanged is raised once.
        const bool changed = !signedIn;
        signedIn = true;
        if (done) done(true, std::string());
        if (changed) SignInChanged.Raise(true);
    });
}

void LocalGameService::SignOut() {
    const bool wasIn = signedIn;
    signedIn = false;
    // Counted even when nobody is signed in, as a sign-in may be waiting in the queue just then.
    ++signOuts;   // sign-ins still on their way complete as cancelled
    if (wasIn) Queue([this] {
        if (!signedIn) SignInChanged.Raise(false);
    });
}

// Achievements ----------------------------------------------------------------

bool LocalGameService::DefineAchievement(const AchievementDefinition& d) {
    // Needs no signed-in player, only an open database, so definitions can be made before SignIn.
    if (d.id.empty() || d.totalSteps < 1) {
        Log::Warning(Str("game service: achievement definition refused (id \"", d.id, "\", total steps ", d.totalSteps,
                         "): needs an id and at least 1 step"));
        return false;
    }
    if (!db.IsOpen()) return false;
    // The clamp follows the new total and is skipped when the definition itself could not be
    // stored.
    if (!qDefine.BindText(1, d.id).BindText(2, d.name).BindText(3, d.description).BindInt(4, d.totalSteps).Run() ||
        !qClampSteps.BindText(1, d.id).BindInt(2, d.totalSteps).Run()) {
        Log::Error(Str(path, ": could not store achievement \"", d.id, "\": ", db.ErrorMessage()));
        return false;
    }
    return true;
}

bool LocalGameService::ReadAchievement(const std::string& id, Achievement* out) const {
    qReadAchievement.BindText(1, id).BindText(2, player.id);
    const bool found = qReadAchievement.Step();
    if (found) {
        out->id = std::string(qReadAchievement.ColumnText(0));
        out->name = std::string(qReadAchievement.ColumnText(1));
        out->description = std::string(qReadAchievement.ColumnText(2));
        out->totalSteps = static_cast<int>(qReadAchievement.ColumnInt(3));
        // Held to the total here as well, so callers can rely on currentSteps not exceeding
        // totalSteps.
        out->currentSteps = static_cast<int>(std::min<int64_t>(qReadAchievement.ColumnInt(4), out->totalSteps));
        out->unlocked = qReadAchievement.ColumnInt(5) != 0;
        out->unlockedTimeMs = qReadAchievement.ColumnInt(6);
    }
    // Reset whether or not a row was found, so the shared statement is ready for the next bind.
    qReadAchievement.Reset();
    return found;
}

// The one place where progress changes; the three public calls differ only in rule and value. It
// writes at once and returns the new state, and newlyUnlocked tells the caller to raise the event
// later.
AchievementResult LocalGameService::UpdateAchievement(const std::string& id, StepRule rule, int64_t value) {
    // This also covers a closed database, because signedIn turns true only in a completion that
    // SignIn queues while the database is open.
    if (!signedIn) return Failure(kNotSignedIn);
    Achievement a;
    if (!ReadAchievement(id, &a)) return Failure("unknown achievement \"" + id + "\"");
    AchievementResult r;
    int64_t steps = a.currentSteps;
    // With 4 of 10 steps stored, Unlock gives 10, Add 8 gives 10, AtLeast 3 stays at 4 and AtLeast
    // 6 gives 6. The sum is made in 64 bits, so a large step count cannot overflow before min cuts
    // it.
    switch (rule) {
    case StepRule::Unlock: steps = a.totalSteps; break;
    case StepRule::Add: steps = std::min<int64_t>(a.totalSteps, steps + value); break;
    case StepRule::AtLeast: steps = std::max<int64_t>(steps, std::min<int64_t>(value, a.totalSteps)); break;
    }
    // An unlocked achievement counts as complete even if a later definition raised its total. It
    // keeps its first unlock time, since the next test skips it.
    if (a.unlocked) steps = a.totalSteps;
    if (steps >= a.totalSteps && !a.unlocked) {
        a.unlocked = true;
        a.unlockedTimeMs = Now();
        r.newlyUnlocked = true;
    }
    // The second condition matters when a lowered total left a locked achievement with all its
    // steps: the count does not change, yet the unlock must be written. When nothing changed, the
    // write is skipped.
    if (steps != a.currentSteps || r.newlyUnlocked) {
        a.currentSteps = static_cast<int>(steps);
        if (!qWriteProgress.BindText(1, player.id).BindText(2, id).BindInt(3, steps).BindInt(4, a.unlocked ? 1 : 0)
                 .BindInt(5, a.unlockedTimeMs).Run()) {
            Log::Error(Str(path, ": could not store achievement \"", id, "\": ", db.ErrorMessage()));
            // A fresh Failure has newlyUnlocked false, so no event is raised for an unlock that
            // was not stored.
            return Failure("storage failed");
        }
    }
    r.ok = true;
    r.achievement = std::move(a);
    return r;
}

void LocalGameService::UnlockAchievement(const std::string& id, AchievementCallback done) {
    AchievementResult r = UpdateAchievement(id, StepRule::Unlock, 0);
    // The state is already stored at this point, so GetAchievements shows it before the callback
    // runs. The closure owns its copy of the result, and the callback comes before the event.
    Queue([this, r = std::move(r), done = std::move(done)] {
        if (done) done(r);
        if (r.newlyUnlocked) AchievementUnlocked.Raise(r.achievement);
    });
}

void LocalGameService::IncrementAchievement(const std::string& id, int steps, AchievementCallback done) {
    // A negative count is turned away first, because Add would lower the progress. 0 is accepted
    // and reports the current state.
    AchievementResult r = steps < 0 ? Failure("steps must not be negative") : UpdateAchievement(id, StepRule::Add, steps);
    Queue([this, r = std::move(r), done = std::move(done)] {
        if (done) done(r);
        if (r.newlyUnlocked) AchievementUnlocked.Raise(r.achievement);
    });
}

void LocalGameService::ReportAchievementProgress(const std::string& id, double percent, AchievementCallback done) {
    AchievementResult r;
    // NaN has to be caught first: clamp would let it through, and converting it to an integer is
    // undefined.
    if (std::isnan(percent)) {
        r = Failure("progress is not a number");
    } else if (!signedIn) {
        r = Failure(kNotSignedIn);
    } else {
        // The total is needed to turn the percentage into steps, so the achievement is read here
        // and again in UpdateAchievement.
        Achievement a;
        if (!ReadAchievement(id, &a)) {
            r = Failure("unknown achievement \"" + id + "\"");
        } else {
            // Infinities end up at 0 or 100 as well. 50 % of 5 steps is 2.5 and counts as 2; at
            // 100 the total is taken directly, without arithmetic that could round.
            const double clamped = std::clamp(percent, 0.0, 100.0);
            // The small allowance keeps 3 of 10 steps reported as 30 % from reading as 2.
            const int64_t steps = clamped >= 100.0 ? a.totalSteps
                                                   : static_cast<int64_t>(std::floor(clamped / 100.0 * a.totalSteps + 1e-9));
            r = UpdateAchievement(id, StepRule::AtLeast, steps);
        }
    }
    Queue([this, r = std::move(r), done = std::move(done)] {
        if (done) done(r);
        if (r.newlyUnlocked) AchievementUnlocked.Raise(r.achievement);
    });
}

std::vector<Achievement> LocalGameService::GetAchievements() const {
    std::vector<Achievement> out;
    if (!signedIn || !db.IsOpen()) return out;
    qListAchievements.BindText(1, player.id);
    while (qListAchievements.Step()) {
        Achievement a;
        a.id = std::string(qListAchievements.ColumnText(0));
        a.name = std::string(qListAchievements.ColumnText(1));
        a.description = std::string(qListAchievements.ColumnText(2));
        a.totalSteps = static_cast<int>(qListAchievements.ColumnInt(3));
        a.currentSteps = static_cast<int>(std::min<int64_t>(qListAchievements.ColumnInt(4), a.totalSteps));
        a.unlocked = qListAchievements.ColumnInt(5) != 0;
        a.unlockedTimeMs = qListAchievements.ColumnInt(6);
        out.push_back(std::move(a));
    }
    qListAchievements.Reset();
    return out;
}

// Leaderboards ----------------------------------------------------------------

int64_t LocalGameService::RankOf(const std::string& board, const std::string& playerId, int64_t score, int64_t timeMs) const {
    qRank.BindText(1, board).BindInt(2, score).BindInt(3, timeMs).BindText(4, playerId);
    const int64_t better = qRank.Step() ? qRank.ColumnInt(0) : 0;
    qRank.Reset();
    // A rank is one more than the entries ahead. With 900, then 800 at time 10 and 800 at time 20,
    // the last has two ahead and ranks third.
    return better + 1;
}

bool LocalGameService::ReadPlayerScore(const std::string& board, LeaderboardScore* out) const {
    qPlayerScore.BindText(1, board).BindText(2, player.id);
    const bool found = qPlayerScore.Step();
    if (found) {
        out->playerId = player.id;
        out->score = qPlayerScore.ColumnInt(0);
        out->timeMs = qPlayerScore.ColumnInt(1);
        out->playerName = std::string(qPlayerScore.ColumnText(2));
        out->isPlayer = true;
    }
    qPlayerScore.Reset();
    // Worked out on each read and not stored, since a score from another player can move this one.
    // When nothing is found, out is left untouched.
    if (found) out->rank = RankOf(board, player.id, out->score, out->timeMs);
    return found;
}

void LocalGameService::SubmitScore(const std::string& board, int64_t score, SubmitCallback done) {
    ScoreSubmitResult r;
    if (!signedIn) {
        r.error = kNotSignedIn;
    } else if (board.empty()) {
        r.error = "no leaderboard id";
    } else {
        LeaderboardScore before;
        const bool had = ReadPlayerScore(board, &before);
        // A first score counts as best whatever its value, even 0 or below. An equal score does
        // not, so the stored time stays.
        r.newBest = !had || score > before.score;
        if (r.newBest && !qWriteScore.BindText(1, board).BindText(2, player.id).BindInt(3, score).BindInt(4, Now()).Run()) {
            Log::Error(Str(path, ": could not store a score on \"", board, "\": ", db.ErrorMessage()));
            r.error = "storage failed";
            r.newBest = false;
        } else {
            LeaderboardScore after;
            // Read back after the write so that best and rank describe the board as it now stands.
            // A lower score also arrives here and succeeds, with newBest false and the old best.
            if (ReadPlayerScore(board, &after)) {
                r.ok = true;
                r.best = after.score;
                r.rank = after.rank;
            } else {
                r.error = "storage failed";
                r.newBest = false;
            }
        }
    }
    Queue([r = std::move(r), done = std::move(done)] {
        if (done) done(r);
    });
}

void LocalGameService::LoadScores(const std::string& board, ScoreWindow window, int maxResults, ScoresCallback done) {
    ScorePage page;
    page.leaderboardId = board;
    if (!signedIn) {
        page.error = kNotSignedIn;
    } else if (board.empty()) {
        page.error = "no leaderboard id";
    } else {
        // A request for 0 becomes 1, and one for 100 becomes kMaxScoresPerLoad.
        const int64_t limit = std::clamp(maxResults, 1, kMaxScoresPerLoad);
        qCount.BindText(1, board);
        page.totalScores = qCount.Step() ? qCount.ColumnInt(0) : 0;
        qCount.Reset();
        LeaderboardScore mine;
        // Filled for either window, so the caller has the player's entry even when it lies outside
        // the page.
        if (ReadPlayerScore(board, &mine)) page.player = mine;
        int64_t offset = 0;
        if (window == ScoreWindow::AroundPlayer && page.player) {
            // Half the page above the player (the scores to beat), the rest below.
            const int64_t lastStart = std::max<int64_t>(0, page.totalScores - limit);
            // Of 100 scores with a limit of 10, rank 50 gives 50 - 1 - 5 = 44, so ranks 45 to 54
            // are loaded. Rank 2 gives -4 and starts at 0; rank 98 gives 92 and is held to 90,
            // which still fills the page.
            offset = std::clamp<int64_t>(page.player->rank - 1 - limit / 2, 0, lastStart);
        }
        qPage.BindText(1, board).BindInt(2, limit).BindInt(3, offset);
        while (qPage.Step()) {
            LeaderboardScore s;
            s.playerId = std::string(qPage.ColumnText(0));
            s.playerName = std::string(qPage.ColumnText(1));
            s.score = qPage.ColumnInt(2);
            s.timeMs = qPage.ColumnInt(3);
            // Counted from the offset, with no query per row: at offset 44 the first row has rank
            // 45.
            s.rank = offset + static_cast<int64_t>(page.scores.size()) + 1;
            s.isPlayer = s.playerId == player.id;
            page.scores.push_back(std::move(s));
        }
        // Step returns false at the end of the rows and on an error alike, so this tells them
        // apart. Rows read before an error are thrown away, so a partial page is not passed off as
        // whole.
        if (qPage.Failed()) {
            Log::Error(Str(path, ": could not read leaderboard \"", board, "\": ", db.ErrorMessage()));
            page.scores.clear();
            page.error = "storage failed";
        } else {
            page.ok = true;
        }
        qPage.Reset();
    }
    Queue([page = std::move(page), done = std::move(done)] {
        if (done) done(page);
    });
}

// Views and delivery ----------------------------------------------------------

bool LocalGameService::ShowAchievements() {
    if (!signedIn) return false;
    Queue([this] { ViewRequested.Raise(GameServiceViewRequest{GameServiceViewRequest::Kind::Achievements, {}}); });
    return true;
}

bool LocalGameService::ShowLeaderboard(const std::string& board) {
    if (!signedIn || board.empty()) return false;
    // board is captured by value, because the caller's string may be gone by the time Poll runs
    // this.
    Queue([this, board] { ViewRequested.Raise(GameServiceViewRequest{GameServiceViewRequest::Kind::Leaderboard, board}); });
    return true;
}

void LocalGameService::Poll() {
    if (queued.empty()) return;
    // What a completion queues waits for the next Poll, so one Poll always ends.
    std::vector<std::function<void()>> batch;
    // Swapping also lets a callback call Queue safely: it appends to the emptied member while the
    // loop walks batch, whose iterators stay valid.
    batch.swap(queued);
    for (auto& fn : batch) fn();
}

} // namespace kvx
