// The shipped gameplay rig (Templates/Gameplay/Gameplay) with its designer
// curves: its runner stands on a track whose top is at y 0, jumps and glides
// without starting a fall, and comes back onto the track at a checkpoint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/register_types.h"
#include "core/debug_manager.h"
#include "core/level_manager.h"
#include "engine/animation/register_types.h"
#include "engine/audio/register_types.h"
#include "engine/core/layers.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_file.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/register_types.h"
#include "engine/render/register_types.h"
#include "engine/render/render_extra_types.h"
#include "engine/ui/register_types.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/player.h"
#include "gameplay/register_types.h"
#include "persistence/register_types.h"
#include "presentation/register_types.h"
#include "support/fresh_managers.h"
#include "ui/register_types.h"

namespace kvx::test {
namespace {

using State = GameplayManager::GameplayState;
constexpr float kFrame = 1.0f / 60.0f;

class PlayerRigTest : public ::testing::Test {
protected:
    // Builds a world around the shipped template. The content root must be set before
    // InstantiateTemplate can find it, and the player must be handed to the LevelManager before
    // the managers are initialised.
    PlayerRigTest() {
        // Kept so that the destructor can put the resource roots back, since Resources is shared
        // by the tests of this binary.
        saved = Resources::Roots();
        Resources::SetRoots({KVX_TEST_CONTENT_DIR});
        RegisterAllGameTypes();

        scene = world.CreateScene("Main");
        SceneObject* managers = scene->CreateObject("Managers");
        gameplay = managers->CreateChild("GameplayManager")->AddComponent<GameplayManager>();
        swipes = managers->CreateChild("SwipeManager")->AddComponent<SwipeManager>();
        levels = managers->CreateChild("LevelManager")->AddComponent<LevelManager>();

        SceneObject* rig = SceneFile::InstantiateTemplate("Gameplay/Gameplay", nullptr, scene);
        // On a failed build the constructor leaves player null and the managers uninitialised. A
        // constructor cannot use a fatal ASSERT, so the tests check player first.
        if (!rig) return;
        player = rig->GetComponentInChildren<Player>();
        levels->player = player;
        gameplay->Initialize();
        swipes->Initialize();
        levels->Initialize();
        gameplay->PlayerDied.Add([this] { ++deaths; });

        // Three lanes of one-beat tiles, tops at y 0, over 300 units.
        for (int row = 0; row < 200; ++row) {
            SceneObject* tile = scene->CreateObject("Tile");
            tile->SetLayer(Layers::NameToLayer("Track"));
            tile->GetTransform()->SetPosition(glm::vec3(0.0f, -0.5f, 1.5f * static_cast<float>(row)));
            // Centred at y -0.5 and 1 high, a tile has its top at 0. A depth of 1.5 equals the
            // spacing of the rows, so the track has no gaps.
            tile->AddComponent<BoxCollider>()->size = glm::vec3(4.5f, 1.0f, 1.5f);
        }
    }
    ~PlayerRigTest() override {
        World::RemoveSceneSource("levels");
        Resources::SetRoots(saved);
    }

    // Drives the player directly with a fixed frame time. The world is not stepped, so results do
    // not depend on real time.
    void Tick() {
        gameplay->gameplayDeltaTime = kFrame;
        world.time.deltaTime = kFrame;
        player->Tick();
    }
    void Run(float seconds) {
        // Adding a half before the cast rounds to the nearest frame. 1.05 s is 63 frames, even if
        // the float product comes out just under 63.
        for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) Tick();
    }
    // The start swipe; a run from the start of the level restarts the runner first.
    void StartRun(float bpm, bool fromTheStart = true) {
        // After a checkpoint this must be skipped, because Restart would carry the runner back to
        // the start of the level.
        if (fromTheStart) player->Restart();
        gameplay->SetState(State::playing);
        player->Setup(bpm);
        Run(1.05f);
    }

    std::vector<std::string> saved;
    World world;
    FreshManagers managers;
    Scene* scene = nullptr;
    GameplayManager* gameplay = nullptr;
    SwipeManager* swipes = nullptr;
    LevelManager* levels = nullptr;
    Player* player = nullptr;
    int deaths = 0;
};

TEST_F(PlayerRigTest, the_shipped_runner_jumps_and_glides_at_every_tempo_without_starting_a_fall) {
    ASSERT_NE(player, nullptr) << "the rig template did not build";
    for (const float bpm : {200.0f, 160.0f, 140.0f, 120.0f, 100.0f}) {
        SCOPED_TRACE(bpm);
        StartRun(bpm);
        for (int move = 0; move < 6; ++move) {
            if (move % 2 == 0)
                player->SwipedUp();
            else
                player->SwipedDown();
            // Moves 0 and 3 add a left swipe, so one comes with a jump and one with a glide. The
            // left lane still lies on the tile, which reaches 2.25 to either side.
            if (move % 3 == 0) player->SwipedLeft();
            for (int i = 0; i < 60; ++i) {
                Tick();
                // Checked on every frame, because a short dip below 0 could have recovered by the
                // end of the move.
                ASSERT_GE(player->fallLength, 0.0f) << "move " << move << ", frame " << i;
            }
        }
        EXPECT_EQ(deaths, 0);
    }
}

TEST_F(PlayerRigTest, the_shipped_runner_is_back_on_the_track_after_a_checkpoint) {
    ASSERT_NE(player, nullptr) << "the rig template did not build";
    SceneObject* levelObject = scene->CreateObject("Level_Test");
    Level* level = levelObject->AddComponent<Level>();
    level->length = 100;
    // Set by hand, as no level is loaded here. The checkpoint position is worked out from its
    // length: 0.25 of 100 beats is beat 25, at z 37.5.
    levels->loadedLevel = level;
    // Read before the move, so the comparison below is with the height the template gave the
    // runner.
    const float restingHeight = player->followRoot->Position().y;
    gameplay->checkpointPercentage = 0.25f;
    gameplay->MoveToCheckpoint.Raise();
    EXPECT_FLOAT_EQ(player->followRoot->Position().z, 25.0f * 1.5f);
    EXPECT_FLOAT_EQ(player->followRoot->Position().y, restingHeight) << "at the height it runs at, not in the track";
    StartRun(160.0f, false);
    Run(1.0f);
    EXPECT_EQ(deaths, 0);
    EXPECT_FLOAT_EQ(player->fallLength, 0.0f);
}

} // namespace
} // namespace kvx::test
