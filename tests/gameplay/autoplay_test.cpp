// The autoplay bot on the shipped levels: the real managers, the real player
// rig, the real level files, run headless with fixed frames and no drawing.
// Every level is finished perfectly: 100 %, every diamond and crown, no death.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "core/level_file.h"
#include "core/level_manager.h"
#include "engine/animation/register_types.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/physics/collider.h"
#include "engine/physics/register_types.h"
#include "engine/render/register_types.h"
#include "engine/render/render_extra_types.h"
#include "engine/ui/register_types.h"
#include "gameplay/autoplay.h"
#include "gameplay/level_objects.h"
#include "gameplay/pool_manager.h"
#include "gameplay/run_test_support.h"
#include "presentation/register_types.h"
#include "support/fresh_managers.h"

namespace kvx::test {
namespace {

// Plays the shipped levels in a headless world stepped at a fixed rate and checks how each run
// ends. MainScene assembles the scene as JSON, the fixture registers types and a builder for it,
// and Boot loads it and hooks counters to the death and stats events. PlayLevel then selects a
// level and steps frames until those counters or a time limit end the run. Boot has to come first,
// since the tests reach the managers through their Instance pointers, and the bot is enabled
// before the level is selected. ShippedLevels supplies one parameter per level for the tests that
// cover the whole set.
constexpr float kFrame = 1.0f / 60.0f;

// A file that cannot be opened gives an empty string rather than an error, so callers notice it
// only when they parse the text.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The main scene as the game runs it: the managers (the director's data from
// the Startup scene), the pools and the gameplay rig.
Json MainScene() {
    Json startup;
    std::string error;
    EXPECT_TRUE(SceneFile::ParseJson(ReadText(std::string(KVX_TEST_CONTENT_DIR) + "/Scenes/Startup.json"), startup, &error))
        << error;
    Json gameManager;
    // The director is looked up by name, but only among the children of the first root object in
    // the Startup scene.
    for (const Json& c : startup["objects"][0]["children"])
        if (c.value("name", "") == "GameManager") gameManager = c;
    EXPECT_FALSE(gameManager.is_null());
    const std::string player = "Gameplay/PlayerRoot/FollowRoot/Player";
    // The order of the children matters: the director must stay at index 3, because the audio
    // manager path is patched into that child's first component below. The paths in managerOrder
    // and in the level manager's fields start at the two root names, Managers and Gameplay, so
    // renaming an object means changing its paths too.
    Json managers = {
        {"name", "Managers"},
        {"components",
         {{{"type", "LogicSystem"},
           {"managerOrder",
            {"Managers/DebugManager", "Managers/CloudManager", "Managers/GameManager", "Managers/Pools",
             "Managers/GameplayManager", "Managers/SwipeManager", "Managers/BeatManager", "Managers/LevelManager"}}}}},
        {"children",
         {{{"name", "DebugManager"}, {"components", {{{"type", "DebugManager"}}}}},
          {{"name", "CloudManager"}, {"components", {{{"type", "CloudManager"}}}}},
          {{"name", "AudioManager"}, {"components", {{{"type", "AudioManager"}}}}},
          gameManager,
          {{"template", "Gameplay/Pools"}, {"name", "Pools"}},
          {{"name", "GameplayManager"}, {"components", {{{"type", "GameplayManager"}}}}},
          {{"name", "SwipeManager"}, {"components", {{{"type", "SwipeManager"}}}}},
          {{"name", "BeatManager"}, {"components", {{{"type", "BeatManager"}}}}},
          {{"name", "LevelManager"},
           {"components",
            {{{"type", "LevelManager"},
              {"player", player},
              {"playerCamera", player + "/CameraOffset/GameCamera"},
              {"rotateRoots", {"Gameplay/PlayerRoot"}},
              {"levelObjectsLayerMask", 1536},
              {"killMaterial", "Materials/Level/Kill"},
              {"killLaserMaterial", "Materials/Level/KillLaser"},
              {"fadeMaterial", "Materials/Level/Fade"},
              {"fadeLaserMaterial", "Materials/Level/FadeLaser"},
              {"rotateCurve", {{"keys", {{0, 0, 0, 0}, {1, 1, 0, 0}}}}}}}}}}}};
    // The director's audio manager lives beside it here.
    managers["children"][3]["components"][0]["audioManager"] = "Managers/AudioManager";
    return {{"name", "AutoplayMain"},
            {"objects", {managers, {{"template", "Gameplay/Gameplay"}, {"name", "Gameplay"}}}}};
}

class AutoplayTest : public ::testing::Test, public StoreTest {
protected:
    AutoplayTest() {
        Resources::SetRoots({KVX_TEST_CONTENT_DIR, std::string(KVX_TEST_BIN_DIR) + "/content"});
        // Scene files name components by type, so the types are registered before any scene is
        // loaded.
        RegisterPhysicsTypes();
        RegisterAnimationTypes();
        RegisterRenderTypes();
        RegisterRenderExtraTypes();
        RegisterUiTypes();
        RegisterAllTypes();
        RegisterPresentationTypes();
        RegisterLevelFiles();
        Services().analytics = &analytics;
        Services().gameService = &games;
        world.Module<AudioSystem>();
        // Built once and captured by value, so the builder owns its copy and still works after the
        // constructor has returned.
        const Json main = MainScene();
        world.RegisterSceneBuilder("AutoplayMain", [main](Scene& s) {
            std::string error;
            return SceneFile::LoadInto(s, main.dump(), "AutoplayMain", &error);
        });
    }
    // Scene sources belong to World as a class, not to this instance, so the entry would otherwise
    // outlast the test.
    ~AutoplayTest() override {
        World::RemoveSceneSource("levels");
    }

    void Boot(bool seenIntro = true) {
        ASSERT_NE(world.LoadScene("AutoplayMain"), nullptr);
        ASSERT_NE(GameManager::Instance, nullptr);
        ASSERT_NE(LevelManager::Instance, nullptr);
        ASSERT_TRUE(LevelManager::Instance->player);
        // Set after the load, which creates the director, but before the first frames run, because
        // an unseen intro starts loading during them.
        GameManager::Instance->playerStats->SetHasSeenIntro(seenIntro);
        Frames(2);
        // The in-run menu's part: a flick up while the run waits starts it.
        SwipeManager::Instance->FlickUp.Add([] {
            // Flicks in any other state pass through without starting a run.
            if (GameplayManager::Instance->GetGameplayState() == GameplayManager::GameplayState::waiting)
                GameplayManager::Instance->PlaySelectedLevel();
        });
        // Deaths add up from Boot onwards, whereas PlayLevel sets the recorded count back to zero
        // for its run.
        GameplayManager::Instance->PlayerDied.Add([this] { ++deaths; });
        GameManager::Instance->LevelStatsUpdated.Add([this] { ++recorded; });
    }

    // Selects the level and lets the bot play it to its end (or a death).
    void PlayLevel(GameManager::GameModeType mode, int index, const std::function<void()>& everyFrame = {},
                   int records = 1) {
        GameManager* game = GameManager::Instance;
        game->SetGameMode(mode);
        // A reference, because SelectLevel is given its address: a copy would hand over an object
        // outside the director's table.
        GameManager::Level& level = game->GetLevels(mode)[static_cast<size_t>(index)];
        game->SelectLevel(&level, true, mode);
        // Loading is spread over frames, so the world is stepped up to ten times, stopping as soon
        // as the level is there.
        for (int i = 0; i < 10 && !IsLoaded(level.levelScene); ++i) Frames(1);
        ASSERT_TRUE(IsLoaded(level.levelScene)) << level.levelScene;
        GameplayManager::Instance->SetState(GameplayManager::GameplayState::restart);
        // Cleared after the selection and restart, so stats updates raised by those do not pass
        // for a finished run.
        recorded = 0;
        const Level* loaded = LevelManager::Instance->GetLoadedLevel();
        // The level's length in beats becomes seconds, plus ten to spare, then frames. 300 beats
        // at 120 BPM take 150 s, so the limit is 160 * 60 = 9600 frames. It keeps a stuck run from
        // looping forever.
        const int limit = static_cast<int>((loaded->length * 60.0f / loaded->levelBPM + 10.0f) * 60.0f);
        // With allowedDeaths at 0 the first death ends the loop; at 1 the run may go on after one
        // death and stops at the second.
        for (int i = 0; i < limit && recorded < records && deaths <= allowedDeaths; ++i) {
            Frames(1);
            if (everyFrame) everyFrame();
        }
    }

    // The scene's name is compared as well, so another level that is still loaded does not count.
    bool IsLoaded(const std::string& scene) const {
        Level* l = LevelManager::Instance->GetLoadedLevel();
        return l && l->Owner()->GetScene() && l->Owner()->GetScene()->Name() == scene;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Step(kFrame, kFrame);
    }

    // Runs as a member initialiser, so the device exists before the world is built and before the
    // constructor's body runs.
    Device& device = AddDevice("a");
    // Services() holds the addresses of these two. Declared before the world, they are destroyed
    // after it.
    RecordingAnalytics analytics;
    RecordingGameService games;
    World world;
    FreshManagers managers;
    int deaths = 0;
    int allowedDeaths = 0;
    int recorded = 0;
};

// Every level of the director's three tables, as the Startup scene lists them.
struct Shipped {
    std::string scene;
    GameManager::GameModeType mode;
    int index;
};

// Called while googletest lists the parameterised tests, before any fixture exists, so it reads
// the file by its full path instead of going through the resource roots.
std::vector<Shipped> ShippedLevels() {
    Json startup;
    std::string error;
    SceneFile::ParseJson(ReadText(std::string(KVX_TEST_CONTENT_DIR) + "/Scenes/Startup.json"), startup, &error);
    std::vector<Shipped> out;
    for (const Json& c : startup["objects"][0]["children"]) {
        if (c.value("name", "") != "GameManager") continue;
        const Json& g = c["components"][0];
        using M = GameManager::GameModeType;
        const std::pair<const char*, M> tables[] = {{"levels", M::classic}, {"plusLevels", M::classicPlus},
                                                    {"nightmareLevels", M::nightmare}};
        // The index restarts at 0 in each table, to match GetLevels(mode): the third entry of
        // plusLevels becomes classicPlus with index 2.
        for (const auto& [table, mode] : tables)
            for (size_t i = 0; i < g[table].size(); ++i)
                out.push_back({g[table][i]["levelScene"].get<std::string>(), mode, static_cast<int>(i)});
    }
    return out;
}

class ShippedLevelTest : public AutoplayTest, public ::testing::WithParamInterface<Shipped> {};

TEST_P(ShippedLevelTest, the_bot_finishes_it_perfectly) {
    const Shipped& s = GetParam();
    Boot();
    Autoplay* bot = Autoplay::Enable(world);
    ASSERT_NE(bot, nullptr);
    PlayLevel(s.mode, s.index);
    GameplayManager* gm = GameplayManager::Instance;
    // Names each missed pickup, which the bare totals below could not tell.
    for (const auto& o : LevelManager::Instance->GetLoadedLevel()->levelObjects)
        if (auto* c = dynamic_cast<LevelObject_Collectable*>(o.Get()); c && !c->collected)
            ADD_FAILURE() << o->Owner()->Name() << " was not collected";
    EXPECT_TRUE(bot->planComplete);
    EXPECT_EQ(deaths, 0) << "died at z " << LevelManager::Instance->player->followRoot->Position().z;
    EXPECT_EQ(recorded, 1) << "the run was not recorded";
    EXPECT_GE(gm->percentageCompleted, 1.0f);
    EXPECT_EQ(gm->diamondsCollected, 20);
    EXPECT_EQ(gm->crownsCollected, 3);
    EXPECT_FALSE(gm->died);
    const GameManager::Level& level = GameManager::Instance->GetLevels(s.mode)[static_cast<size_t>(s.index)];
    // Ties the parameter, read from the file at listing time, to the entry the running director
    // holds at the same mode and index.
    EXPECT_EQ(level.levelScene, s.scene);
    EXPECT_TRUE(level.perfectRunCompleted);
}

TEST_P(ShippedLevelTest, a_runner_who_does_nothing_dies_in_its_first_sixteen_bars) {
    const Shipped& s = GetParam();
    Boot();
    GameManager* game = GameManager::Instance;
    game->SetGameMode(s.mode);
    GameManager::Level& level = game->GetLevels(s.mode)[static_cast<size_t>(s.index)];
    game->SelectLevel(&level, true, s.mode);
    for (int i = 0; i < 10 && !IsLoaded(level.levelScene); ++i) Frames(1);
    ASSERT_TRUE(IsLoaded(level.levelScene));
    GameplayManager::Instance->SetState(GameplayManager::GameplayState::restart);
    Frames(2);
    // There is no bot to flick, so the run is started by the same call that Boot's flick handler
    // makes.
    GameplayManager::Instance->PlaySelectedLevel();
    const Level* loaded = LevelManager::Instance->GetLoadedLevel();
    // Sixteen bars of four beats are 64 beats. At 120 BPM that is 32 s, or 1920 frames.
    const int limit = static_cast<int>(64.0f * 60.0f / loaded->levelBPM * 60.0f);
    for (int i = 0; i < limit && deaths == 0; ++i) Frames(1);
    EXPECT_EQ(deaths, 1);
    // A beat is 1.5 units of z, so 64 beats end at z 96.
    EXPECT_LT(LevelManager::Instance->player->followRoot->Position().z, 64.0f * 1.5f);
    EXPECT_LT(GameplayManager::Instance->percentageCompleted, 0.25f);
}

// The scene name becomes the test's name, so it must be unique across the three tables and hold
// only letters, digits and underscores, or googletest rejects it.
INSTANTIATE_TEST_SUITE_P(EveryShippedLevel, ShippedLevelTest, ::testing::ValuesIn(ShippedLevels()),
                         [](const ::testing::TestParamInfo<Shipped>& i) { return i.param.scene; });

TEST_F(AutoplayTest, after_a_death_past_a_checkpoint_the_bot_continues_from_it_and_still_takes_everything) {
    Boot();
    Autoplay* bot = Autoplay::Enable(world);
    bot->useCheckpoints = true;
    // Without this PlayLevel would stop at the death the test causes itself.
    allowedDeaths = 1;
    bool killed = false;
    Player* player = LevelManager::Instance->player.Get();
    // Level_1's checkpoint is at beat 76; the runner is struck down 10 beats later.
    PlayLevel(GameManager::GameModeType::classic, 0, [&] {
        // The kill point is z 86 * 1.5 = 129 and the continue starts at 76 * 1.5 = 114, so the
        // runner passes it a second time. The flag keeps that pass from being fatal.
        if (!killed && player->followRoot->Position().z > 86.0f * 1.5f &&
            GameplayManager::Instance->GetGameplayState() == GameplayManager::GameplayState::playing) {
            killed = true;
            player->Die(nullptr);
        }
    }, 2);
    GameplayManager* gm = GameplayManager::Instance;
    EXPECT_TRUE(killed);
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(gm->hasUsedCheckpoint);
    // One plan from the start of the level and one from the checkpoint.
    EXPECT_EQ(bot->plans, 2);
    EXPECT_NEAR(bot->plannedFromZ, 76.0f * 1.5f, 0.01f);
    EXPECT_TRUE(bot->planComplete);
    EXPECT_EQ(recorded, 2) << "the continue and the finished run are both recorded";
    EXPECT_GE(gm->percentageCompleted, 1.0f);
    EXPECT_EQ(gm->diamondsCollected, 20);
    EXPECT_EQ(gm->crownsCollected, 3);
}

TEST_F(AutoplayTest, a_blitz_chain_is_played_through_as_each_next_level_loads) {
    Boot();
    Autoplay* bot = Autoplay::Enable(world);
    GameManager* game = GameManager::Instance;
    const auto mode = GameManager::GameModeType::blitz;
    game->SetGameMode(mode);
    game->SelectLevel(&game->GetLevels(mode)[0], true, mode);
    Frames(5);
    // Taken before the restart, so plans made while the first level was being selected are left
    // out of the difference.
    const int plansBefore = bot->plans;
    GameplayManager::Instance->SetState(GameplayManager::GameplayState::restart);
    const GameManager::GameModeStats* stats = game->GetGameModeStats(mode);
    ASSERT_NE(stats, nullptr);
    const int retries = stats->totalRetries;
    // The chain ends when the blitz result is recorded: one more retry of the mode.
    // It runs through all eight levels: at most 150 s of music each, and some loading.
    const int levels = static_cast<int>(game->GetLevels(mode).size());
    ASSERT_EQ(levels, 8);
    // For eight levels this is (1200 + 30) * 60 = 73800 frames.
    const int limit = (levels * 150 + 30) * 60;
    for (int i = 0; i < limit && stats->totalRetries == retries && deaths == 0; ++i) Frames(1);
    GameplayManager* gm = GameplayManager::Instance;
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(bot->plans - plansBefore, levels);   // once for each level of the chain, when it has loaded
    // Each finished level adds 1.0, so a full chain reads 8, not 1.
    EXPECT_FLOAT_EQ(gm->blitzPercentageCompleted, static_cast<float>(levels));
    EXPECT_EQ(gm->blitzTotalDiamonds, 20 * levels);
    EXPECT_EQ(gm->blitzTotalCrowns, 3 * levels);
    EXPECT_EQ(stats->totalRetries, retries + 1);
    EXPECT_TRUE(stats->perfectRunCompleted);
}

TEST_F(AutoplayTest, the_intro_flies_past_working_hammers_and_hands_its_end_to_the_quality_checker) {
    Boot(false);
    Frames(4);   // the intro loads over a few frames
    ASSERT_NE(world.GetSceneByName("Level_Intro"), nullptr);
    EXPECT_TRUE(GameManager::Instance->IsWatchingIntro());
    Frames(60 * 8);
    std::vector<LevelObject_Hammer*> hammers;
    world.FindObjectsOfType(hammers);
    ASSERT_FALSE(hammers.empty());
    // The hammers are sampled at this one moment, about eight seconds in, not counted over the
    // whole flight. Changing the frame count above can change the result even if the hammers work.
    int strikes = 0;
    for (LevelObject_Hammer* h : hammers) strikes += h->inPlace ? 1 : 0;
    EXPECT_GT(strikes, 0) << "no hammer came into place during the intro";
    // Some 18 s have passed after this, by which time the intro has to have unloaded itself.
    Frames(60 * 10);
    EXPECT_EQ(world.GetSceneByName("Level_Intro"), nullptr);
    EXPECT_FALSE(GameManager::Instance->IsWatchingIntro());
    // Boot set this to false, so the intro's end must have turned it on.
    EXPECT_TRUE(GameManager::Instance->playerStats->GetHasSeenIntro());
}

} // namespace
} // namespace kvx::test
