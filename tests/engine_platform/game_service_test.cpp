/*
 * Runs LocalGameService through its public calls against a real database file in a temporary
 * folder. The fixture opens each service on the same file name with a clock the test moves by
 * hand, so several players, or several runs of one player, can share what is stored. Requests are
 * answered through callbacks that run from Poll, or from the world's step once the service is
 * attached to a world; the small helpers issue one request, poll and return the result. Sign-in
 * has to come first, because reports, scores, loads and views are refused while signed out. The
 * tests move from sign-in and storage failures to achievements, leaderboards, views and finally
 * reopening the file.
 */
#include "support/temp_dir.h"
#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/platform/local_game_service.h"
#include "engine/platform/services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvx {
namespace {

using test::TempDir;
using Strings = std::vector<std::string>;

constexpr int64_t kStart = 1'790'000'000'000;   // unix ms

class GameServiceTest : public ::testing::Test {
protected:
    // Each call uses the same games.db, so a later service sees what an earlier one stored. With
    // an empty player id the service plays as the player kept in the file, which the reopening
    // test depends on.
    std::unique_ptr<LocalGameService> Open(const std::string& playerId = {}, const std::string& name = {}) {
        LocalGameServiceOptions o;
        o.playerId = playerId;
        o.playerName = name;
        // Reads the fixture's now at the time of the call, so assigning now moves the clock of a
        // service that is already open. The service must not outlive the fixture.
        o.clockMs = [this] { return now; };
        return std::make_unique<LocalGameService>(dir.File("games.db"), o);
    }

    // The ASSERT macros need a void function and leave only that function: after a failure here
    // the calling test goes on with its next line.
    static void SignIn(LocalGameService& s) {
        // Starts as false, so a callback that Poll never ran fails the check just like a refused
        // sign-in.
        bool ok = false;
        s.SignIn([&](bool in, const std::string&) { ok = in; });
        s.Poll();
        ASSERT_TRUE(ok);
        ASSERT_TRUE(s.IsSignedIn());
    }

    // The callback writes to a local by reference, so Poll has to run before the return. If no
    // completion arrived, the caller gets a default-constructed result.
    static AchievementResult Increment(LocalGameService& s, const std::string& id, int steps) {
        AchievementResult out;
        s.IncrementAchievement(id, steps, [&](const AchievementResult& r) { out = r; });
        s.Poll();
        return out;
    }
    static AchievementResult Report(LocalGameService& s, const std::string& id, double percent) {
        AchievementResult out;
        s.ReportAchievementProgress(id, percent, [&](const AchievementResult& r) { out = r; });
        s.Poll();
        return out;
    }
    static AchievementResult Unlock(LocalGameService& s, const std::string& id) {
        AchievementResult out;
        s.UnlockAchievement(id, [&](const AchievementResult& r) { out = r; });
        s.Poll();
        return out;
    }
    static ScoreSubmitResult Submit(LocalGameService& s, const std::string& board, int64_t score) {
        ScoreSubmitResult out;
        s.SubmitScore(board, score, [&](const ScoreSubmitResult& r) { out = r; });
        s.Poll();
        return out;
    }
    // The default of six is the page size that the centring test works out row by row.
    static ScorePage Load(LocalGameService& s, const std::string& board, ScoreWindow window, int max = 6) {
        ScorePage out;
        s.LoadScores(board, window, max, [&](const ScorePage& p) { out = p; });
        s.Poll();
        return out;
    }
    // Reduces a page to its ranks in row order, so that one comparison checks both which rows came
    // back and how they are sorted.
    static std::vector<int64_t> Ranks(const ScorePage& p) {
        std::vector<int64_t> r;
        for (const LeaderboardScore& s : p.scores) r.push_back(s.rank);
        return r;
    }

    // Posts one score for each (player id, score), each player signed in on its own connection.
    void Seed(const std::string& board, const std::vector<std::pair<std::string, int64_t>>& scores) {
        // The service of each player is destroyed at the end of its round, before the next one
        // opens the file. A failed submit ends the seeding, and the players after it get no score.
        for (const auto& [player, score] : scores) {
            auto s = Open(player, "Name " + player);
            SignIn(*s);
            ASSERT_TRUE(Submit(*s, board, score).ok);
            // One millisecond between posts gives equal scores different times, so the player
            // listed first here is also the earlier one in a tie.
            now += 1;
        }
    }

    TempDir dir{"kvx-games"};
    // Unix ms, read by the clock given to services in Open. gtest builds a new fixture for each
    // test, so it starts at kStart again.
    int64_t now = kStart;
};

// Sign-in ---------------------------------------------------------------------

// Records the order of the service's completions against the frame's Update.
struct FrameRecorder : Component {
    // Borrowed from the test and used unchecked in Update, so it must be set before the world's
    // first step.
    Strings* calls = nullptr;
    void Update() override { calls->push_back("Update"); }
};

// Drives the service only through World::Step, with no direct Poll, to show that attaching the
// services is enough to deliver completions, and at which point of the frame they arrive.
TEST_F(GameServiceTest, sign_in_completes_from_the_worlds_pre_update_on_the_main_thread_before_the_frames_logic) {
    auto service = Open();
    World world;
    Services().gameService = service.get();
    // Clears the global pointer however the scope is left. Locals are destroyed in reverse order,
    // so this happens before the world and the service go away, and later tests do not find a
    // dangling pointer.
    struct Detach {
        ~Detach() { Services().gameService = nullptr; }
    } detach;
    AttachServicesToWorld(world);
    Strings calls;
    world.CreateScene("S")->CreateObject("O")->AddComponent<FrameRecorder>()->calls = &calls;

    const std::thread::id mainThread = std::this_thread::get_id();
    // A default-constructed id equals that of no running thread, so the comparison below also
    // fails if the callback never ran.
    std::thread::id callbackThread;
    bool stateInCallback = false;
    service->SignInChanged.Add([&](bool in) { calls.push_back(in ? "Changed(in)" : "Changed(out)"); });
    service->SignIn([&](bool ok, const std::string& error) {
        calls.push_back(ok ? "SignedIn" : "Failed:" + error);
        callbackThread = std::this_thread::get_id();
        stateInCallback = service->IsSignedIn();
    });
    EXPECT_TRUE(calls.empty()) << "completions never run inside the call";
    EXPECT_FALSE(service->IsSignedIn()) << "signed in only when the result arrives";

    world.Step(1.0f / 60, 1.0 / 60);
    // One step delivers the caller's own callback first, then the event, and only then the
    // components' Update, so the logic of that frame already works with the new state.
    EXPECT_EQ(calls, (Strings{"SignedIn", "Changed(in)", "Update"}));
    EXPECT_EQ(callbackThread, mainThread);
    // The state is switched before the callback is called, so a callback may rely on IsSignedIn.
    EXPECT_TRUE(stateInCallback);
    EXPECT_TRUE(service->IsSignedIn());

    calls.clear();
    // Signing out is split in two: the state flips inside the call, while listeners hear of it in
    // the next step. Between the two, IsSignedIn is already false although no event has come.
    service->SignOut();
    EXPECT_FALSE(service->IsSignedIn()) << "signing out takes effect at once";
    EXPECT_TRUE(calls.empty());
    world.Step(1.0f / 60, 1.0 / 60);
    EXPECT_EQ(calls, (Strings{"Changed(out)", "Update"}));
}

TEST_F(GameServiceTest, a_sign_out_before_the_sign_in_arrives_cancels_it_and_repeated_sign_ins_both_succeed) {
    auto service = Open();
    int changes = 0;
    service->SignInChanged.Add([&](bool) { ++changes; });
    // An optional tells a callback that was never called from one called with false; a plain bool
    // would mix up the two.
    std::optional<bool> result;
    std::string error;
    service->SignIn([&](bool ok, const std::string& e) { result = ok, error = e; });
    // Comes before any Poll, so the sign-in is still pending. It is not dropped silently: its
    // callback still runs in the next Poll, with false and a reason.
    service->SignOut();
    service->Poll();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    EXPECT_EQ(error, "sign-in cancelled");
    EXPECT_FALSE(service->IsSignedIn());
    // The player was signed out before and after, so there is no change to announce.
    EXPECT_EQ(changes, 0);

    // Two sign-ins in a row both succeed; the state changes once.
    std::vector<bool> results;
    service->SignIn([&](bool ok, const std::string&) { results.push_back(ok); });
    service->SignIn([&](bool ok, const std::string&) { results.push_back(ok); });
    service->Poll();
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
    // The first of the two completions changes the state and raises the event; the second finds
    // the player signed in already and still reports success.
    EXPECT_EQ(changes, 1);
}

TEST_F(GameServiceTest, signed_out_every_report_score_load_and_view_is_refused_and_nothing_is_kept_for_later) {
    auto service = Open();
    // Defining works while signed out. It is done first so that the refusals below come from the
    // missing sign-in and not from an unknown id.
    ASSERT_TRUE(service->DefineAchievement({"A", "Runner", "Run", 1}));
    EXPECT_EQ(Unlock(*service, "A").error, IGameService::kNotSignedIn);
    EXPECT_EQ(Increment(*service, "A", 1).error, IGameService::kNotSignedIn);
    EXPECT_EQ(Report(*service, "A", 100).error, IGameService::kNotSignedIn);
    const ScoreSubmitResult submit = Submit(*service, "board", 10);
    EXPECT_FALSE(submit.ok);
    EXPECT_EQ(submit.error, IGameService::kNotSignedIn);
    const ScorePage page = Load(*service, "board", ScoreWindow::Top);
    EXPECT_FALSE(page.ok);
    EXPECT_EQ(page.error, IGameService::kNotSignedIn);
    // The definition does exist, as the list of one after sign-in shows; while signed out the list
    // is simply empty.
    EXPECT_TRUE(service->GetAchievements().empty());
    EXPECT_FALSE(service->ShowAchievements());
    EXPECT_FALSE(service->ShowLeaderboard("board"));

    SignIn(*service);
    const std::vector<Achievement> list = service->GetAchievements();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].unlocked) << "a refused unlock is not replayed after sign-in";
    // The refused score of 10 left no row behind, so the board counts zero scores.
    EXPECT_EQ(Load(*service, "board", ScoreWindow::Top).totalScores, 0);
}

TEST_F(GameServiceTest, a_file_that_cannot_be_opened_makes_sign_in_fail_with_the_reason) {
    // A plain file takes the place of the parent folder, so no path below it can be opened or
    // created.
    dir.Write("blocker", "a file, not a folder");
    LocalGameService service(dir.File("blocker") + "/games.db");
    // Construction goes through even without storage. IsStored tells at once, and a player learns
    // it from the sign-in that fails below.
    EXPECT_FALSE(service.IsStored());
    std::optional<bool> result;
    std::string error;
    service.SignIn([&](bool ok, const std::string& e) { result = ok, error = e; });
    service.Poll();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    // Looks only for the fixed part of the message, so further detail around it does not matter.
    EXPECT_NE(error.find("storage unavailable"), std::string::npos) << error;
    EXPECT_FALSE(service.IsSignedIn());
}

TEST_F(GameServiceTest, a_file_with_other_tables_of_the_same_names_is_logged_and_left_alone) {
    {
        // The inner scope ends this connection before the service opens the same file.
        SqliteDb other;
        ASSERT_NE(other.Open(dir.File("games.db")), SqliteDb::OpenResult::Failed);
        // An achievements table with the single column x cannot hold what the service needs, yet
        // its name is taken.
        ASSERT_TRUE(other.Exec("CREATE TABLE achievements(x); INSERT INTO achievements VALUES(1)"));
    }
    // Has to start before Open, because the tables are made while the service is being
    // constructed.
    Log::Capture log;
    auto service = Open();
    EXPECT_FALSE(service->IsStored());
    EXPECT_EQ(log.Count(LogLevel::Error, "game service tables could not be made"), 1u);
    std::optional<bool> result;
    service->SignIn([&](bool ok, const std::string&) { result = ok; });
    service->Poll();
    EXPECT_EQ(result, std::optional<bool>(false));
    SqliteDb check;
    // Open has more than two outcomes, so the check accepts whatever is not Failed.
    ASSERT_NE(check.Open(dir.File("games.db")), SqliteDb::OpenResult::Failed);
    SqliteStatement q = check.Prepare("SELECT x FROM achievements");
    // A statement that could not be prepared tests as false, so Step is not called on it. That
    // would be the case if the table had been replaced by one without the column x.
    ASSERT_TRUE(q && q.Step()) << "the other program's rows are kept";
    EXPECT_EQ(q.ColumnInt(0), 1);
}

// Achievements ----------------------------------------------------------------

TEST_F(GameServiceTest, increments_clamp_at_the_total_and_unlock_once_at_the_time_of_the_unlock) {
    auto service = Open();
    SignIn(*service);
    ASSERT_TRUE(service->DefineAchievement({"DIE10", "Persistent", "Die 10 times", 10}));
    std::vector<std::string> unlockedEvents;
    service->AchievementUnlocked.Add([&](const Achievement& a) { unlockedEvents.push_back(a.id); });

    AchievementResult r = Increment(*service, "DIE10", 4);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.achievement.currentSteps, 4);
    EXPECT_FALSE(r.achievement.unlocked);
    // Zero stands for not unlocked yet.
    EXPECT_EQ(r.achievement.unlockedTimeMs, 0);
    EXPECT_DOUBLE_EQ(r.achievement.Percent(), 40.0);

    now = kStart + 5000;
    // 4 + 9 would be 13; the result is held at 10, and reaching the total is what unlocks.
    r = Increment(*service, "DIE10", 9);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.achievement.currentSteps, 10) << "clamped at the total";
    EXPECT_TRUE(r.achievement.unlocked);
    EXPECT_TRUE(r.newlyUnlocked);
    EXPECT_EQ(r.achievement.unlockedTimeMs, kStart + 5000);

    now = kStart + 9000;
    // A report on a finished achievement is accepted and changes nothing. It is no error, so a
    // game can keep counting without checking first.
    r = Increment(*service, "DIE10", 1);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.achievement.currentSteps, 10);
    EXPECT_FALSE(r.newlyUnlocked);
    EXPECT_EQ(r.achievement.unlockedTimeMs, kStart + 5000) << "the first unlock's time stays";
    r = Unlock(*service, "DIE10");
    EXPECT_FALSE(r.newlyUnlocked);
    // 10 percent of 10 steps would be 1 step, below the 10 already reached.
    r = Report(*service, "DIE10", 10);
    EXPECT_EQ(r.achievement.currentSteps, 10) << "an unlocked achievement stays complete";
    // Four reports came at or after the total: two increments, an unlock and a percentage. Only
    // the one that crossed the line raised the event.
    EXPECT_EQ(unlockedEvents, (Strings{"DIE10"}));

    const std::vector<Achievement> list = service->GetAchievements();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].unlockedTimeMs, kStart + 5000);
    EXPECT_EQ(list[0].name, "Persistent");
    EXPECT_EQ(list[0].description, "Die 10 times");
}

TEST_F(GameServiceTest, progress_reports_set_the_steps_of_the_percentage_and_never_lower_them) {
    auto service = Open();
    SignIn(*service);
    struct Case {
        int total;
        std::vector<double> percents;   // reported in order
        int steps;
        bool unlocked;
    };
    // Steps are the percentage of the total, rounded down: 50 % of 3 is 1.5 and gives 1, 66.7 % of
    // 3 is 2.001 and gives 2, 99.99 % of 10 is 9.999 and gives 9. Any allowance for floating-point
    // error has to stay small enough that the last one does not unlock. Results are held between 0
    // and the total, so -5 gives 0 and 110 % of 4 gives 4.
    const Case cases[] = {
        {10, {30}, 3, false},        // 30 % of 10 is 3, not 2.9999
        {3, {50}, 1, false},         // a part step rounds down
        {3, {66.7}, 2, false},
        {10, {60, 20}, 6, false},    // a lower report does not take progress back
        {10, {-5}, 0, false},
        {10, {99.99}, 9, false},
        {10, {100}, 10, true},
        {4, {110}, 4, true},         // the game reports 1.1 of a counted achievement as more than 100
        {1, {100}, 1, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets an achievement of its own (A0, A1 and so on), so progress from one case
        // cannot reach the next.
        const std::string id = "A" + std::to_string(n++);
        ASSERT_TRUE(service->DefineAchievement({id, id, "", c.total}));
        AchievementResult r;
        // Keeps only the last result. For 60 then 20, that is the answer to the lower report,
        // which still has to show 6 steps.
        for (double p : c.percents) r = Report(*service, id, p);
        ASSERT_TRUE(r.ok) << id << ": " << r.error;
        EXPECT_EQ(r.achievement.currentSteps, c.steps) << id;
        EXPECT_EQ(r.achievement.unlocked, c.unlocked) << id;
        // Can be compared with the unlocked flag because no case reports again after reaching the
        // total.
        EXPECT_EQ(r.newlyUnlocked, c.unlocked) << id;
    }
}

TEST_F(GameServiceTest, unknown_ids_bad_steps_and_bad_definitions_are_refused) {
    auto service = Open();
    SignIn(*service);
    // An empty name and description are accepted; the definitions refused below fail on an empty
    // id and on a total of 0.
    ASSERT_TRUE(service->DefineAchievement({"A", "", "", 5}));
    EXPECT_NE(Unlock(*service, "MISSING").error.find("unknown achievement"), std::string::npos);
    EXPECT_FALSE(Increment(*service, "A", -1).ok);
    // NaN compares false with every number, so limits at 0 and 100 alone would not catch it.
    EXPECT_FALSE(Report(*service, "A", std::nan("")).ok);
    // An increment of 0 reads the progress back: the refused reports above left it at 0.
    EXPECT_EQ(Increment(*service, "A", 0).achievement.currentSteps, 0);
    {
        Log::Capture log;
        EXPECT_FALSE(service->DefineAchievement({"", "x", "", 1}));
        EXPECT_FALSE(service->DefineAchievement({"B", "x", "", 0}));
        EXPECT_EQ(log.Count(LogLevel::Warning, "achievement definition refused"), 2u);
    }
    // Only A is listed; neither refused definition nor the unknown id of the unlock created an
    // entry.
    EXPECT_EQ(service->GetAchievements().size(), 1u);
}

TEST_F(GameServiceTest, achievements_list_in_the_order_first_defined_and_a_smaller_total_clamps_progress) {
    auto service = Open();
    SignIn(*service);
    // The ids are deliberately out of alphabetical order: a list sorted by id would start with
    // ALPHA.
    for (const char* id : {"ZETA", "ALPHA", "MID"}) ASSERT_TRUE(service->DefineAchievement({id, id, "", 10}));
    ASSERT_TRUE(Increment(*service, "ALPHA", 8).ok);
    ASSERT_TRUE(service->DefineAchievement({"ZETA", "Zeta renamed", "", 10}));   // a redefinition keeps its place
    // ALPHA has 8 of 10 steps; with the total lowered to 5 its progress becomes 5 of 5.
    ASSERT_TRUE(service->DefineAchievement({"ALPHA", "ALPHA", "", 5}));
    const std::vector<Achievement> list = service->GetAchievements();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "ZETA");
    EXPECT_EQ(list[0].name, "Zeta renamed");
    EXPECT_EQ(list[1].id, "ALPHA");
    EXPECT_EQ(list[1].currentSteps, 5);
    EXPECT_EQ(list[1].totalSteps, 5);
    EXPECT_EQ(list[2].id, "MID");
    // Redefining lowers the steps but does not unlock. An increment of 0 is enough as the next
    // report, and it finds 5 of 5.
    const AchievementResult r = Increment(*service, "ALPHA", 0);
    EXPECT_TRUE(r.newlyUnlocked) << "the next report of a clamped achievement at its total unlocks it";
}

TEST_F(GameServiceTest, each_player_of_a_shared_file_has_their_own_progress) {
    {
        auto a = Open("player-a");
        SignIn(*a);
        ASSERT_TRUE(a->DefineAchievement({"A", "", "", 3}));
        ASSERT_TRUE(Increment(*a, "A", 2).ok);
    }
    // Defines nothing itself, yet finds the achievement: definitions belong to the file, progress
    // to the player. The 2 steps of player-a must not show up here.
    auto b = Open("player-b");
    SignIn(*b);
    const std::vector<Achievement> list = b->GetAchievements();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].currentSteps, 0);
}

// Leaderboards ----------------------------------------------------------------

TEST_F(GameServiceTest, a_board_keeps_each_players_best_score) {
    auto service = Open("me", "Me");
    SignIn(*service);
    ScoreSubmitResult r = Submit(*service, "blitz", 50);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.newBest);
    EXPECT_EQ(r.best, 50);
    EXPECT_EQ(r.rank, 1);
    // Moves the clock so that each attempt has its own time; the 40 and the repeated 50 are both
    // posted at kStart + 1000.
    now += 1000;
    r = Submit(*service, "blitz", 40);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.newBest);
    EXPECT_EQ(r.best, 50);
    r = Submit(*service, "blitz", 50);
    EXPECT_FALSE(r.newBest) << "an equal score is not a new best";
    now += 1000;
    r = Submit(*service, "blitz", 70);
    EXPECT_TRUE(r.newBest);
    EXPECT_EQ(r.best, 70);

    const ScorePage page = Load(*service, "blitz", ScoreWindow::Top);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.totalScores, 1);
    ASSERT_EQ(page.scores.size(), 1u);
    EXPECT_EQ(page.scores[0].score, 70);
    // The 70 was posted at kStart + 2000. The stored time moves together with the best score, so
    // weaker or equal attempts do not touch it.
    EXPECT_EQ(page.scores[0].timeMs, kStart + 2000) << "the time of the best score";
    EXPECT_EQ(page.scores[0].playerName, "Me");
    EXPECT_TRUE(page.scores[0].isPlayer);
    EXPECT_EQ(Load(*service, "other", ScoreWindow::Top).totalScores, 0) << "boards are separate";
}

TEST_F(GameServiceTest, ranks_order_by_score_then_the_earlier_score) {
    // Seed posts these one millisecond apart in this order, so the 70 of early is 2 ms older than
    // the 70 of late and takes rank 2 ahead of it.
    Seed("b", {{"early", 70}, {"top", 100}, {"late", 70}, {"low", 5}});
    // Opened without a name: the name checked below was stored when Seed signed this player in.
    auto service = Open("late");
    SignIn(*service);
    const ScorePage page = Load(*service, "b", ScoreWindow::Top);
    ASSERT_EQ(page.scores.size(), 4u);
    Strings order;
    for (const LeaderboardScore& s : page.scores) order.push_back(s.playerId);
    EXPECT_EQ(order, (Strings{"top", "early", "late", "low"}));
    EXPECT_EQ(Ranks(page), (std::vector<int64_t>{1, 2, 3, 4}));
    // The player's own entry comes separately from the rows and carries the rank on the whole
    // board.
    ASSERT_TRUE(page.player.has_value());
    EXPECT_EQ(page.player->rank, 3);
    EXPECT_EQ(page.player->playerName, "Name late");
    EXPECT_TRUE(page.scores[2].isPlayer);
    EXPECT_FALSE(page.scores[1].isPlayer);
}

TEST_F(GameServiceTest, six_scores_centred_on_the_player_at_the_top_middle_and_bottom_of_a_board) {
    // Twenty players; p01 is first with 200, p20 last with 10.
    std::vector<std::pair<std::string, int64_t>> scores;
    for (int i = 1; i <= 20; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "p%02d", i);
        // Rank r has the score (21 - r) * 10, so rank 1 has 200 and rank 20 has 10. The row check
        // below uses the same formula to tie each score to its rank.
        scores.emplace_back(id, (21 - i) * 10);
    }
    Seed("blitz", scores);

    struct Case {
        const char* player;
        std::vector<int64_t> ranks;
        int playerRow;
    };
    // The page wants to start three ranks above the player, but no earlier than 1 and no later
    // than 15, the last start that still fills six rows of twenty. p10 starts at 10 - 3 = 7. p02
    // would start at -1 and is moved to 1. p19 would start at 16 and is moved back to 15, which
    // puts the player in row 19 - 15 = 4.
    const Case cases[] = {
        {"p01", {1, 2, 3, 4, 5, 6}, 0},          // top: no one above
        {"p02", {1, 2, 3, 4, 5, 6}, 1},
        {"p04", {1, 2, 3, 4, 5, 6}, 3},          // three above fit exactly
        {"p10", {7, 8, 9, 10, 11, 12}, 3},       // middle: three above, two below
        {"p18", {15, 16, 17, 18, 19, 20}, 3},
        {"p19", {15, 16, 17, 18, 19, 20}, 4},    // bottom: the page stops at the last score
        {"p20", {15, 16, 17, 18, 19, 20}, 5},
    };
    for (const Case& c : cases) {
        auto service = Open(c.player);
        SignIn(*service);
        const ScorePage page = Load(*service, "blitz", ScoreWindow::AroundPlayer, 6);
        ASSERT_TRUE(page.ok) << c.player << ": " << page.error;
        EXPECT_EQ(page.totalScores, 20);
        EXPECT_EQ(Ranks(page), c.ranks) << c.player;
        // Stops the test on a short page, since the loop below indexes six rows.
        ASSERT_EQ(page.scores.size(), 6u);
        for (int row = 0; row < 6; ++row) {
            // Checks the rows without the player as well, so exactly one row may be marked.
            EXPECT_EQ(page.scores[row].isPlayer, row == c.playerRow) << c.player << " row " << row;
            EXPECT_EQ(page.scores[row].score, (21 - page.scores[row].rank) * 10);
        }
        ASSERT_TRUE(page.player.has_value());
        EXPECT_EQ(page.player->playerId, c.player);
    }

    auto outsider = Open("nobody");
    SignIn(*outsider);
    const ScorePage top = Load(*outsider, "blitz", ScoreWindow::AroundPlayer, 6);
    EXPECT_EQ(Ranks(top), (std::vector<int64_t>{1, 2, 3, 4, 5, 6})) << "a player without a score sees the top";
    EXPECT_FALSE(top.player.has_value());
    // A limit above the size of the board returns the whole board without padding.
    EXPECT_EQ(Load(*outsider, "blitz", ScoreWindow::Top, 100).scores.size(), 20u);
    EXPECT_EQ(Load(*outsider, "blitz", ScoreWindow::Top, 0).scores.size(), 1u) << "at least one score is asked for";
}

TEST_F(GameServiceTest, a_board_smaller_than_the_page_shows_everyone) {
    // Three scores cannot fill six rows; the page starts at rank 1 and is simply shorter.
    Seed("small", {{"a", 30}, {"b", 20}, {"c", 10}});
    auto service = Open("b");
    SignIn(*service);
    const ScorePage page = Load(*service, "small", ScoreWindow::AroundPlayer, 6);
    EXPECT_EQ(Ranks(page), (std::vector<int64_t>{1, 2, 3}));
    ASSERT_EQ(page.scores.size(), 3u);
    EXPECT_TRUE(page.scores[1].isPlayer);
}

// Views and storage -------------------------------------------------------------

TEST_F(GameServiceTest, views_are_requested_from_the_next_poll) {
    auto service = Open();
    SignIn(*service);
    std::vector<GameServiceViewRequest> views;
    service->ViewRequested.Add([&](const GameServiceViewRequest& v) { views.push_back(v); });
    // The return value only says that the request was accepted. The event follows from Poll, in
    // the order of the requests.
    EXPECT_TRUE(service->ShowLeaderboard("blitz"));
    EXPECT_TRUE(service->ShowAchievements());
    EXPECT_TRUE(views.empty());
    service->Poll();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].kind, GameServiceViewRequest::Kind::Leaderboard);
    EXPECT_EQ(views[0].leaderboardId, "blitz");
    EXPECT_EQ(views[1].kind, GameServiceViewRequest::Kind::Achievements);
    // A leaderboard view needs an id, so an empty one is refused at the call even while signed in.
    EXPECT_FALSE(service->ShowLeaderboard(""));
}

TEST_F(GameServiceTest, the_local_player_progress_and_scores_survive_reopening_the_file) {
    std::string playerId;
    {
        // The inner scope destroys the service and with it its connection, so everything checked
        // afterwards has to come from the file.
        auto service = Open({}, "  Rin  ");
        playerId = service->LocalPlayer().id;
        EXPECT_FALSE(playerId.empty());
        EXPECT_EQ(service->LocalPlayer().name, "Rin") << "names are trimmed";
        SignIn(*service);
        ASSERT_TRUE(service->DefineAchievement({"A", "First", "", 3}));
        ASSERT_TRUE(service->DefineAchievement({"B", "Second", "", 1}));
        ASSERT_TRUE(Increment(*service, "A", 2).ok);
        now = kStart + 42;
        ASSERT_TRUE(Unlock(*service, "B").ok);
        ASSERT_TRUE(Submit(*service, "blitz", 1234).ok);
        service->SignOut();
        service->Poll();
    }
    // Neither id nor name is given: the stored player is used, and the empty name does not
    // overwrite Rin.
    auto service = Open();
    EXPECT_EQ(service->LocalPlayer().id, playerId) << "the file keeps its own player";
    EXPECT_EQ(service->LocalPlayer().name, "Rin");
    EXPECT_FALSE(service->IsSignedIn()) << "every run signs in again";
    SignIn(*service);
    const std::vector<Achievement> list = service->GetAchievements();
    ASSERT_EQ(list.size(), 2u);
    // The list is in the order of definition, so index 0 is A with 2 of 3 steps and index 1 is B,
    // unlocked at kStart + 42.
    EXPECT_EQ(list[0].currentSteps, 2);
    EXPECT_FALSE(list[0].unlocked);
    EXPECT_TRUE(list[1].unlocked);
    EXPECT_EQ(list[1].unlockedTimeMs, kStart + 42);
    const ScorePage page = Load(*service, "blitz", ScoreWindow::AroundPlayer);
    ASSERT_TRUE(page.player.has_value());
    EXPECT_EQ(page.player->score, 1234);

    EXPECT_TRUE(service->SetPlayerName("Rin II"));
    // Only whitespace remains nothing after trimming, so the name is refused and the one just set
    // stays.
    EXPECT_FALSE(service->SetPlayerName(" \t"));
    // Closes this service before the file is opened again, so the name below is read from storage
    // and not from a live object.
    service.reset();
    EXPECT_EQ(Open()->LocalPlayer().name, "Rin II");
}

} // namespace
} // namespace kvx
