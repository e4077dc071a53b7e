// The sound managers and components set up from scene data, as designers
// place them: fields by name, references by path, managers in a LogicSystem.
#include <string>

#include "core/game_manager.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/transform.h"
#include "engine/ui/selectable.h"
#include "presentation/menu_music.h"
#include "presentation/sound_components.h"
#include "presentation/sound_manager.h"
#include "presentation_test_support.h"

namespace kvx::test {
namespace {

// Loads a scene from JSON text and checks that the sound managers and components it describes find
// each other and play. SetUp loads the text into the fixture's scene, requires a log without
// errors or warnings, then activates Managers and runs one frame. References in the text are paths
// from the scene's root, such as Managers/MenuMusic/Source1, so renaming or moving an object means
// changing each path that leads to it.
constexpr const char* kScene = R"({
  "name": "Main",
  "objects": [
    {"name": "Gameplay", "children": [{"name": "FollowRoot", "position": [0, 0, 2]}]},
    {"name": "Managers", "active": false,
     "components": [{"type": "LogicSystem", "managerOrder": ["Managers/SoundManager", "Managers/MenuMusic"]}],
     "children": [
       {"name": "SoundManager",
        "components": [{"type": "SoundManager", "followRoot": "Gameplay/FollowRoot", "cameraNode": null}]},
       {"name": "MenuMusic",
        "components": [{"type": "MenuMusic",
                        "source1": {"source": "Managers/MenuMusic/Source1", "fromVolume": 0},
                        "source2": {"source": "Managers/MenuMusic/Source2", "fromVolume": 0}}],
        "children": [
          {"name": "Source1", "components": [{"type": "AudioSource", "loop": true}]},
          {"name": "Source2", "components": [{"type": "AudioSource", "loop": true}]}
        ]}
     ]},
    {"name": "Hammer", "position": [1.5, 0, 3],
     "components": [{"type": "PlaySoundWithManager", "soundsToPlay": ["sfx_hammer"]}]},
    {"name": "CloseButton", "components": [{"type": "Button"}, {"type": "PlaySound", "sounds": ["sfx_exit"]}]}
  ]
})";

class SceneDataTest : public PresentationTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it adds the AudioManager that the sounds are counted
        // on below.
        PresentationTest::SetUp();
        Log::Capture log;
        std::string error;
        ASSERT_TRUE(SceneFile::LoadInto(*scene, kScene, "Main.json", &error)) << error;
        // Counted before Managers goes active, so the two checks cover the loading alone.
        EXPECT_EQ(log.Count(LogLevel::Error), 0u);
        EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
        // The text leaves this object inactive, so the LogicSystem wakes only once the whole scene
        // is loaded and its managers exist.
        scene->Find("Managers")->SetActive(true);
        Step(0.0f);
    }
};

TEST_F(SceneDataTest, the_managers_and_components_wire_up_from_the_scene_and_play) {
    ASSERT_NE(SoundManager::Instance, nullptr);
    ASSERT_NE(MenuMusic::Instance, nullptr);
    EXPECT_EQ(SoundManager::Instance->followRoot.Get(), scene->Find("Gameplay/FollowRoot")->GetTransform());
    EXPECT_EQ(SoundManager::Instance->index, 8);   // z = 2 on the first frame: step 8

    scene->Find("Hammer")->GetComponent<PlaySoundWithManager>()->PlaySound(0);
    // The request alone is not expected to sound yet: the root moves from z = 2 to 2.3 and a frame
    // runs before the playing sounds are counted.
    scene->Find("Gameplay/FollowRoot")->GetTransform()->SetPosition({0, 0, 2.3f});
    Step(1.0f / 60.0f);
    EXPECT_EQ(audioManager->PlayingCount("sfx_hammer"), 1u);

    GameManager::Level level;
    level.menuMusic = "Song_160";
    level.hasMusic = true;
    MenuMusic::Instance->SwitchSong(&level);
    AudioSource* source2 = scene->Find("Managers/MenuMusic/Source2")->GetComponent<AudioSource>();
    // Shows that the path in the text led to this very component. The first song goes to source2
    // because source1 counts as active at the start.
    EXPECT_EQ(MenuMusic::Instance->source2.source.Get(), source2);
    EXPECT_TRUE(source2->IsPlaying());
    // Half of the 0.5 s fade has passed, so the volume has risen from 0 to 0.25 / 0.5 = 0.5.
    Step(0.25f);
    EXPECT_FLOAT_EQ(source2->volume, 0.5f);

    // PlaySound sits on the same object as the Button and reacts to its press without being wired
    // up in the text. The count is read at once, with no frame in between, unlike the hammer's
    // sound.
    scene->Find("CloseButton")->GetComponent<Button>()->Press();
    EXPECT_EQ(audioManager->PlayingCount("sfx_exit"), 1u);
}

} // namespace
} // namespace kvx::test
