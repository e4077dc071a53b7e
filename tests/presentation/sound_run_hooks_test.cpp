// The sound queue in a run: it follows the player's nodes from LevelManager
// and starts again on a restart or a return to a checkpoint.
#include <functional>
#include <string>
#include <vector>

#include "core/logic_system.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "gameplay/run_test_support.h"
#include "presentation/register_types.h"
#include "presentation/sound_manager.h"

namespace kvx::test {
namespace {

// Runs a SoundManager inside a started run and checks its grid index and its queue. Tests move
// followRoot or cameraNode along z, advance one frame and read the index, or raise a gameplay
// event and look at the queue straight away.
class SoundRunTest : public RunTest {
protected:
    void SetUp() override {
        RegisterPresentationTypes();
        Start();
        // Its own LogicSystem after the run's: Startup finds the run's managers in place.
        SceneObject* o = scene->CreateObject("Sound");
        // Kept inactive while it is put together, so that LogicSystem starts only when
        // managerOrder is filled.
        o->SetActive(false);
        auto* logic = o->AddComponent<LogicSystem>();
        sounds = o->AddComponent<SoundManager>();
        logic->managerOrder = {sounds};
        o->SetActive(true);
        cameraNode = followRoot->Owner()->CreateChild("CameraNode")->GetTransform();
        player->cameraNode = cameraNode;
        Frames(1);
    }

    size_t Queued() const {
        size_t n = 0;
        // A slot with an empty name is free; each filled one adds 1.
        for (const auto& slot : sounds->soundsToPlay) n += !slot.sound.empty();
        return n;
    }

    SoundManager* sounds = nullptr;
    Transform* cameraNode = nullptr;
};

TEST_F(SoundRunTest, the_grid_follows_the_players_follow_root_when_the_scene_names_none) {
    followRoot->SetPosition({0.0f, 0.0f, 10.0f});
    cameraNode->SetPosition({0.0f, 0.0f, 3.0f});
    Frames(1);
    EXPECT_EQ(sounds->index, 40);
}

TEST_F(SoundRunTest, while_the_intro_is_watched_the_camera_node_leads) {
    game->isWatchingIntro = true;
    // The camera node is a child of followRoot, so the root moves first: moved second, it would
    // carry the camera node along.
    followRoot->SetPosition({0.0f, 0.0f, 20.0f});
    cameraNode->SetPosition({0.0f, 0.0f, 5.0f});
    Frames(1);
    EXPECT_EQ(sounds->index, SoundManager::StepAt(5.0f));
    game->SetHasSeenIntro();
    Frames(1);
    EXPECT_EQ(sounds->index, SoundManager::StepAt(20.0f));
}

TEST_F(SoundRunTest, a_restart_or_a_checkpoint_return_drops_pending_sounds_and_resets_the_grid) {
    struct Case { const char* name; std::function<void()> raise; };
    const std::vector<Case> cases = {
        {"RestartLevel", [&] { gameplay->RestartLevel.Raise(); }},
        {"MoveToCheckpoint", [&] { gameplay->MoveToCheckpoint.Raise(); }},
    };
    for (const Case& c : cases) {
        followRoot->SetPosition({0.0f, 0.0f, 10.0f});
        Frames(1);
        ASSERT_EQ(sounds->index, 40) << c.name;
        sounds->PlaySound("sfx_laser");
        sounds->PlaySound("sfx_hammer", followRoot);
        ASSERT_EQ(Queued(), 2u) << c.name;
        c.raise();
        // Checked without a frame in between, so the reset has to happen inside the event itself.
        EXPECT_EQ(Queued(), 0u) << c.name;
        EXPECT_EQ(sounds->index, 0) << c.name;
        // Puts root and index back to 0, so that the next case climbs to 40 from the same start.
        followRoot->SetPosition({0.0f, 0.0f, 0.0f});
        sounds->index = 0;
        Frames(1);
    }
}

} // namespace
} // namespace kvx::test
