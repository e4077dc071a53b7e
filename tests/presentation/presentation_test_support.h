// The presentation tests' world: the real audio module on the null device
// (nothing renders unless a test asks), the source and generated content
// roots, so that the real sound manifest and the synthesised songs load, and
// managers driven by a LogicSystem as in the game.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/logic_system.h"
#include "core/register_types.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/register_types.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/ui/register_types.h"
#include "persistence/register_types.h"
#include "presentation/register_types.h"
#include "support/fresh_managers.h"

namespace kvx::test {

namespace fs = std::filesystem;

inline std::string GeneratedContentRoot() { return std::string(KVX_TEST_BIN_DIR) + "/content"; }

// Sets the content roots before the world's first object exists, and puts them back after the world is gone.
struct ContentRoots {
    ContentRoots() {
        saved = Resources::Roots();
        Resources::SetRoots({KVX_TEST_CONTENT_DIR, GeneratedContentRoot()});
        RegisterAudioTypes();
        RegisterUiTypes();
        RegisterCoreTypes();
        RegisterPersistenceTypes();
        RegisterPresentationTypes();
    }
    ~ContentRoots() { Resources::SetRoots(saved); }
    std::vector<std::string> saved;
};

class PresentationTest : public ::testing::Test {
protected:
    PresentationTest() {
        audio.autoRender = false;   // voices stay where Play left them
        scene = world.CreateScene("Main");
    }

    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(GeneratedContentRoot()) / "Sound" / "sounds.json"))
            << "the generated audio is missing: build the kvx_generated_audio target";
        audioManager = scene->CreateObject("AudioManager")->AddComponent<AudioManager>();
        ASSERT_TRUE(audioManager->HasSound("sfx_laser"));
    }

    // Managers under a LogicSystem; Initialize runs here, Startup and the first Tick on the first Step.
    template <typename... M>
    void RunManagers(M*... managers) {
        SceneObject* o = scene->CreateObject("LogicSystem");
        o->SetActive(false);
        auto* logic = o->AddComponent<LogicSystem>();
        (logic->managerOrder.push_back(Ref<Manager>(managers)), ...);
        o->SetActive(true);
    }

    template <typename T>
    T* Make(const std::string& name) {
        return scene->CreateObject(name)->AddComponent<T>();
    }

    void Step(float seconds) { world.Step(seconds, seconds); }

    ContentRoots roots;   // first: the world's objects read content
    World world;
    FreshManagers managers;
    AudioSystem& audio = world.Module<AudioSystem>();
    Scene* scene = nullptr;
    AudioManager* audioManager = nullptr;
};

} // namespace kvx::test
