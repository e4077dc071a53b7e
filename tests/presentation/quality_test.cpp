// Graphics quality: the first-start benchmark of the intro, and the material
// and object components that carry the quality into the scene.
#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader.h"
#include "gameplay/run_test_support.h"
#include "presentation/quality.h"
#include "presentation/register_types.h"
#include "presentation/sound_manager.h"

namespace kvx::test {
namespace {

using Quality = GameManager::QualitySetting;
using Target = GameManager::FrameRateTarget;

// Runs the first-start benchmark inside a whole run with frames of chosen length, then checks how
// materials and objects follow the quality setting. SetUp creates the checker with its two intro
// objects, runs one frame and requires high quality and the high frame-rate target as the starting
// point. A benchmark test then calls Setup and feeds frames through Measure until the checker has
// made its next decision; frames of 1/30 s play a device at 30 fps. The later tests leave the
// checker alone and change the quality through the game or directly on a component.
class QualityTest : public RunTest {
protected:
    void SetUp() override {
        // Registered first, because tests below call the checker's methods by name through the
        // type registry.
        RegisterPresentationTypes();
        Start(true);
        SceneObject* o = scene->CreateObject("CameraOffset");
        dots = scene->CreateObject("IntroDots");
        trails = scene->CreateObject("IntroTrails");
        checker = o->AddComponent<IntroQualityChecker>();
        checker->introDots = dots;
        checker->introTrails = trails;
        Frames(1);
        // The decisions tested below are steps down from these values, so a different start would
        // change what each of them means.
        ASSERT_EQ(game->GetCurrentQualitySetting(), Quality::high);      // the first start's values
        ASSERT_EQ(game->GetCurrentFrameRateTarget(), Target::high);
    }
    // The override outlives the fixture, so it is cleared here, where it also happens after a test
    // that ended early.
    void TearDown() override { SetGraphicsShaderLevelOverride(-1); }

    // Runs frames of one length until the current measurement has been checked.
    void Measure(float fps) {
        // The loop waits for the check count to change, so it needs no knowledge of the timers. At
        // 50 fps, 3 s of delay and 3 s of measuring take about 300 frames, well below the bound of
        // 2000. If isDone ends the loop without a check, the assertion fails.
        const int before = checker->checks;
        for (int i = 0; i < 2000 && checker->checks == before && !checker->isDone; ++i) Frames(1, 1.0f / fps);
        ASSERT_EQ(checker->checks, before + 1) << "no check within 2000 frames";
    }

    SceneObject* dots = nullptr;
    SceneObject* trails = nullptr;
    IntroQualityChecker* checker = nullptr;
};

// The shader level decides inside Setup, before a frame is timed. The benchmark is over at that
// point but the intro is not, so the gameplay state stays at intro. The frames that follow must
// leave both counters at zero.
TEST_F(QualityTest, a_device_at_shader_level_20_goes_low_at_30_fps_at_once_without_measuring) {
    SetGraphicsShaderLevelOverride(20);
    checker->Setup(false);
    EXPECT_EQ(game->GetCurrentQualitySetting(), Quality::low);
    EXPECT_EQ(game->GetCurrentFrameRateTarget(), Target::low);
    EXPECT_EQ(world.time.targetFrameRate, 30);
    EXPECT_TRUE(checker->isDone);
    EXPECT_EQ(gameplay->GetGameplayState(), State::intro);
    Frames(400);
    EXPECT_EQ(checker->frames, 0);
    EXPECT_EQ(checker->checks, 0);
}

// One check at 50 fps lowers nothing and ends the test. The later frames at 10 fps would pull the
// quality down if measuring still went on.
TEST_F(QualityTest, a_first_measurement_of_50_fps_keeps_high_quality_and_target_and_ends) {
    SetGraphicsShaderLevelOverride(50);
    checker->Setup(false);
    EXPECT_FLOAT_EQ(checker->startTimer, 3.0f);
    EXPECT_FLOAT_EQ(checker->calculateTimer, 3.0f);
    EXPECT_TRUE(checker->runTest);
    Measure(50.0f);
    EXPECT_TRUE(checker->isDone);
    EXPECT_EQ(game->GetCurrentQualitySetting(), Quality::high);
    EXPECT_EQ(game->GetCurrentFrameRateTarget(), Target::high);
    // The check reset the mean; nothing is measured after the end.
    Frames(100, 1.0f / 10.0f);
    EXPECT_EQ(checker->frames, 0);
    EXPECT_EQ(game->GetCurrentQualitySetting(), Quality::high);
}

TEST_F(QualityTest, thirty_then_thirty_eight_fps_settles_on_medium_at_a_30_fps_target) {
    SetGraphicsShaderLevelOverride(50);
    checker->Setup(false);
    // A slow first check lowers the quality by one step, from high to medium, and arms a second
    // round instead of ending the test.
    Measure(30.0f);
    EXPECT_EQ(game->GetCurrentQualitySetting(), Quality::medium);
    EXPECT_FALSE(checker->isDone);
    EXPECT_FLOAT_EQ(checker->startTimer, 0.5f);   // startDelay before the second measurement
    EXPECT_FLOAT_EQ(checker->calculateTimer, 3.0f);
    EXPECT_EQ(game->GetCurrentFrameRateTarget(), Target::high);   // only the second measurement lowers it

    // 38 fps on the second check is enough to keep medium but not the high target. The low target
    // shows up in the world's time as 30.
    Measure(38.0f);
    EXPECT_TRUE(checker->isDone);
    EXPECT_EQ(game->GetCurrentQualitySetting(), Quality::medium);
    EXPECT_EQ(game->GetCurrentFrameRateTarget(), Target::low);
    EXPECT_EQ(world.time.targetFrameRate, 30);
}

// Quality falls one step for each slow check: 30 fps takes it from high to medium, and 20 fps from
// medium to low.
TEST_F(QualityTest, a_second_slow_measurement_ends_the_test_at_low_quality) {
    SetGraphicsShaderLevelOverride(50);
    checker->Setup(false);
    Measure(30.0f);
    Measure(20.0f);
    EXPECT_EQ(game->GetCurrentQualitySetting(), Quality::low);
    EXPECT_EQ(game->GetCurrentFrameRateTarget(), Target::low);
    EXPECT_TRUE(checker->isDone);   // nothing below low: the test does not go on checking every frame
    // A checker that went on checking every frame would raise the count past 2 here.
    Frames(50, 1.0f / 20.0f);
    EXPECT_EQ(checker->checks, 2);
}

TEST_F(QualityTest, the_mean_counts_only_the_frames_from_the_end_of_the_start_delay) {
    SetGraphicsShaderLevelOverride(50);
    checker->Setup(false);
    while (checker->startTimer > 0.45f) Frames(1, 0.4f);   // slow frames while the delay runs
    // The loop above uses a 0.4 s frame only while more than 0.45 s are left, so a slow frame
    // cannot end the delay and become the first one measured.
    EXPECT_EQ(checker->frames, 0);
    while (checker->startTimer > 0.0f) Frames(1, 1.0f / 60.0f);
    // The frame that ends the delay is the first one measured.
    EXPECT_EQ(checker->frames, 1);
    EXPECT_NEAR(checker->currentAvgFPS, 60.0f, 0.01f);
    // Even values of i run at 40 fps and odd ones at 60, five frames of each. With the frame
    // already counted, the mean is (360 + 200) / 11, about 50.9. It is a mean of the rates; 11
    // frames over their total time of 0.225 s would give about 48.9.
    for (int i = 0; i < 10; ++i) Frames(1, i % 2 ? 1.0f / 60.0f : 1.0f / 40.0f);
    EXPECT_EQ(checker->frames, 11);
    EXPECT_NEAR(checker->currentAvgFPS, (6 * 60.0f + 5 * 40.0f) / 11.0f, 0.01f);
}

// With true, Setup treats the intro as already seen. The two intro objects go completely, while
// CameraOffset stays and loses only its checker component.
TEST_F(QualityTest, a_watched_intro_removes_the_benchmark_and_its_objects) {
    checker->Setup(true);
    Frames(1);
    EXPECT_EQ(world.Find("IntroDots"), nullptr);
    EXPECT_EQ(world.Find("IntroTrails"), nullptr);
    EXPECT_EQ(world.Find("CameraOffset")->GetComponent<IntroQualityChecker>(), nullptr);
    EXPECT_NE(gameplay->GetGameplayState(), State::intro);
}

TEST_F(QualityTest, the_end_of_the_intro_shows_the_main_menu_and_stores_that_it_was_seen) {
    // These lines build the state of a player in the middle of the intro: not yet seen, being
    // watched, and its scene loaded beside the one of the run.
    game->playerStats->SetHasSeenIntro(false);
    game->isWatchingIntro = true;
    ASSERT_NE(world.LoadScene("Level_Intro", LoadSceneMode::Additive), nullptr);
    checker->Setup(false);
    ui->PushIn("MENU_INGAME");   // whatever was up before: the intro shows the main menu
    Frames(120);
    // Cleared so that a main menu found in the list below was shown after this point and not
    // during the set-up.
    ShownScreens().clear();
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(checker, "Finished"));
    Frames(120);
    EXPECT_EQ(world.GetSceneByName("Level_Intro"), nullptr);
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
    EXPECT_TRUE(game->playerStats->GetHasSeenIntro());
    EXPECT_FALSE(game->IsWatchingIntro());
    EXPECT_EQ(world.Find("IntroDots"), nullptr);
    EXPECT_EQ(world.Find("CameraOffset")->GetComponent<IntroQualityChecker>(), nullptr);
    EXPECT_NE(std::find(ShownScreens().begin(), ShownScreens().end(), "MENU_MAINMENU"), ShownScreens().end());
}

TEST_F(QualityTest, the_intro_animation_rearms_the_measurement_by_name) {
    SetGraphicsShaderLevelOverride(50);
    checker->Setup(false);
    // Measuring once first leaves isDone set, so the test shows that ResetTimer clears it.
    Measure(50.0f);
    ASSERT_TRUE(checker->isDone);
    // One string carries both times: "0.25, 2" means a delay of 0.25 s and 2 s of measuring. With
    // a single number, as in "1" below, it sets the delay and the measuring time falls back to
    // calculationTime.
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(checker, "ResetTimer", std::string("0.25, 2")));
    EXPECT_FALSE(checker->isDone);
    EXPECT_FLOAT_EQ(checker->startTimer, 0.25f);
    EXPECT_FLOAT_EQ(checker->calculateTimer, 2.0f);
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(checker, "ResetTimer", std::string("1")));
    EXPECT_FLOAT_EQ(checker->startTimer, 1.0f);
    EXPECT_FLOAT_EQ(checker->calculateTimer, checker->calculationTime);
}

// GraphicsQualityMaterial and GraphicsQualityObject --------------------------------------

TEST_F(QualityTest, a_material_entry_requiring_medium_uses_its_high_variant_down_to_medium) {
    auto material = Material::Make("Kovalux/World");
    SceneObject* o = scene->CreateObject("Lods");
    // Kept inactive while the entry is filled in, so the component becomes active with a complete
    // list.
    o->SetActive(false);
    auto* lods = o->AddComponent<GraphicsQualityMaterial>();
    GraphicsQualityMaterial::MaterialLod entry;
    entry.qualitySettingRequired = Quality::medium;
    entry.materialAsset = material;
    entry.highShader = "Kovalux/World";
    entry.lowShader = "Kovalux/World_Cheap";
    // The list takes a copy, so a change made to entry after this line would not reach the
    // component.
    lods->lods = {entry};
    o->SetActive(true);
    Frames(1);   // subscribes and applies the current quality (high)

    struct Case { Quality quality; const char* shader; };
    // The requirement is a minimum: medium still meets it and keeps World, low falls below it and
    // takes World_Cheap. High comes last to test the way back up.
    for (const Case& c : std::vector<Case>{{Quality::medium, "Kovalux/World"},
                                           {Quality::low, "Kovalux/World_Cheap"},
                                           {Quality::high, "Kovalux/World"}}) {
        game->SetQualitySetting(c.quality);
        EXPECT_EQ(material->GetShader()->Name(), c.shader) << static_cast<int>(c.quality);
    }
}

TEST_F(QualityTest, a_missing_material_is_reported_and_the_next_entries_still_change) {
    auto material = Material::Make("Kovalux/World");
    SceneObject* o = scene->CreateObject("Lods");
    auto* lods = o->AddComponent<GraphicsQualityMaterial>();
    GraphicsQualityMaterial::MaterialLod missing, present;
    missing.qualitySettingRequired = present.qualitySettingRequired = Quality::high;
    present.materialAsset = material;
    present.highShader = missing.highShader = "Kovalux/World";
    present.lowShader = missing.lowShader = "Kovalux/Unlit";
    lods->lods = {missing, present};
    // No frame runs in this test, so the assets are resolved by hand before the quality is
    // applied.
    lods->ResolveAssets();
    Log::Capture log;
    // Medium is below the required high, so both entries ask for their low shader. The first has
    // no material and logs one error with its index; the loop then goes on, and the second entry
    // turns to Unlit.
    lods->GraphicsQualityChanged(Quality::medium);
    EXPECT_EQ(log.Count(LogLevel::Error, "Quality Material missing: Lods index: 0"), 1u);
    EXPECT_EQ(material->GetShader()->Name(), "Kovalux/Unlit");
}

TEST_F(QualityTest, an_object_requiring_high_is_shown_only_at_high_quality) {
    SceneObject* o = scene->CreateObject("Switch");
    auto* q = o->AddComponent<GraphicsQualityObject>();
    SceneObject* shown = scene->CreateObject("Decoration");
    auto* renderer = scene->CreateObject("Glow")->AddComponent<MeshRenderer>();
    q->qualitySettingRequired = Quality::high;
    // One component drives two kinds of target: a whole object through its active flag, and a
    // single renderer through its enabled flag.
    q->graphicsSceneObject = shown;
    q->graphicsObject = renderer;
    Frames(1);
    EXPECT_TRUE(shown->ActiveSelf());
    struct Case { Quality quality; bool on; };
    for (const Case& c : std::vector<Case>{{Quality::medium, false}, {Quality::low, false}, {Quality::high, true}}) {
        game->SetQualitySetting(c.quality);
        EXPECT_EQ(shown->ActiveSelf(), c.on) << static_cast<int>(c.quality);
        EXPECT_EQ(renderer->Enabled(), c.on) << static_cast<int>(c.quality);
    }
    // Gone with its object: a quality change no longer reaches it.
    world.DestroyImmediate(o);
    // The last case left the object shown at high. Low would hide it if the destroyed component
    // were still subscribed.
    game->SetQualitySetting(Quality::low);
    EXPECT_TRUE(shown->ActiveSelf());
}

} // namespace
} // namespace kvx::test
