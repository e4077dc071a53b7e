// Background: the beat pulses, the decoration fade, the sky that follows the
// runner, the colours kept through restarts and checkpoints, the cheap
// shaders of low quality, and the edit-time filling of its lists.
#include <atomic>
#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/register_types.h"
#include "engine/render/render_extra_types.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_render_settings.h"
#include "engine/render/shader.h"
#include "gameplay/background.h"
#include "gameplay/beat_motion.h"
#include "presentation/register_types.h"
#include "run_test_support.h"

// The allocation counter of this binary lives in pool_allocation_test.cpp
// (support/counting_new.h replaces operator new once per binary); these are
// the same inline variables.
namespace kvx::test {
// An inline variable with the same name and namespace is one object across the whole program, so
// its type and initial value here must stay identical to the definition used by the counting
// operator new.
inline std::atomic<bool> gCounting{false};
inline std::atomic<size_t> gAllocations{0};
} // namespace kvx::test

namespace kvx::test {
namespace {

using BeatType = BeatManager::BeatType;

// Red differs from both the white default tint and the night fog, so a test that reads it back
// knows the value came from the checkpoint and not from a default.
const Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
const Color kNight{0.05f, 0.02f, 0.2f, 1.0f};

// Builds a small background inside a running level. The root stays inactive until its lists, fog
// colour and sky are filled in, so activation already finds the finished setup; filling them after
// SetActive(true) would test a different start.
class BackgroundTest : public RunTest {
protected:
    void SetUp() override {
        Start();
        bgScene = world.CreateScene("Background_Test");
        SceneObject* root = bgScene->CreateObject("Background");
        root->SetActive(false);
        settings = root->AddComponent<RenderSettings>();
        bg = root->AddComponent<Background>();
        bg->defaultFogColor = kNight;
        tint = Material::Make("Kovalux/World");
        tint2 = Material::Make("Kovalux/World");
        bg->backgroundMaterialAssets = {tint, tint2};
        // The order matters: index 0 holds the type that skips bar positions 2 and 3, and index 1
        // is used below as one that pulses on every position.
        for (BeatType t : {BeatType::first, BeatType::second, BeatType::third, BeatType::fourth}) {
            Background::BeatMaterial b;
            b.beats = t;
            b.materialAsset = Material::Make("Kovalux/World");
            bg->beatMaterials.push_back(b);
        }
        decor = Material::Make("Kovalux/World");
        bg->decoreMaterialAssets = {decor};
        sky = root->CreateChild("Sky")->GetTransform();
        bg->skybox = sky;
        root->SetActive(true);
        Frames(1);   // the background's first update
    }

    // Reads the value back from the material, which shows that the pulse reached the shader
    // parameter and not just the fields of the entry.
    static float Strength(const Background::BeatMaterial& b) { return b.materialAsset->GetFloat("_BeatStrength"); }
    // The colour the renderer draws with. It is separate from the scene's settings->fogColor, so
    // the tests check both.
    Color Fog() { return world.Module<Renderer>().lighting.fogColor; }

    // Plain pointers to objects that live in the world; bg must not be used after its owner has
    // been destroyed.
    Scene* bgScene = nullptr;
    RenderSettings* settings = nullptr;
    Background* bg = nullptr;
    // Shared with the lists in the background, so a tint set through these pointers is what the
    // background itself reads, and the reverse.
    std::shared_ptr<Material> tint, tint2, decor;
    Transform* sky = nullptr;
};

TEST_F(BackgroundTest, registers_itself_and_starts_from_the_defaults) {
    EXPECT_EQ(levels->GetCurrentBackground(), bg);
    // SetUp never assigns the follow transform, so finding the runner's root here shows that the
    // background fetched it by itself.
    EXPECT_EQ(bg->skyboxFollowTransform.Get(), followRoot);
    EXPECT_EQ(tint->GetColor("_Tint"), Color::White());
    EXPECT_FLOAT_EQ(tint->GetFloat("_Invert"), 0.0f);
    // Before any checkpoint is reached the stored colour is the default fog colour, not the white
    // of the tint.
    EXPECT_EQ(bg->checkpointColor, kNight);
    EXPECT_EQ(settings->fogColor, kNight);
    EXPECT_EQ(Fog(), kNight);
    for (const auto& b : bg->beatMaterials) EXPECT_FLOAT_EQ(Strength(b), 0.0f);
}

TEST_F(BackgroundTest, a_beat_type_pulses_on_the_bar_positions_below_its_number) {
    // "first" (2) minus the position is positive only for positions 0 and 1;
    // the later types exceed every position 0..3.
    struct Case { int material; std::vector<bool> pulses; };
    const std::vector<Case> cases = {
        {0, {true, true, false, false}},
        {1, {true, true, true, true}},
        {2, {true, true, true, true}},
        {3, {true, true, true, true}},
    };
    for (int position = 0; position < 4; ++position) {
        // No update runs between the raises to lower the flags, so they are cleared by hand;
        // otherwise a pulse from position 1 could still be seen at position 2, where the first
        // material must stay still.
        for (auto& b : bg->beatMaterials) b.beat = false;
        beats->Beat.Raise(position);
        for (const Case& c : cases)
            EXPECT_EQ(bg->beatMaterials[static_cast<size_t>(c.material)].beat, c.pulses[static_cast<size_t>(position)])
                << "material " << c.material << ", bar position " << position;
    }
}

TEST_F(BackgroundTest, a_pulse_rises_at_forty_and_decays_at_eight_per_second_smoothed) {
    Background::BeatMaterial& b = bg->beatMaterials[1];
    // Sets the request directly, without the beat event, so the steps below depend on nothing but
    // the time passed to UpdateBeatMaterials.
    b.beat = true;
    struct Step { float intensity, tween; bool rising; };
    // dt = 1/80 s: k = 0.1, so a rise of 0.5 and a decay of 0.1 per step; the
    // tween follows by a tenth of the gap.
    const std::vector<Step> steps = {
        {0.5f, 0.05f, true}, {1.0f, 0.145f, false}, {0.9f, 0.2205f, false}, {0.8f, 0.27845f, false},
    };
    // The intensity moves first and the tween then follows the new value: step one gives 0 + 0.1 *
    // (0.5 - 0) = 0.05, step two 0.05 + 0.1 * (1.0 - 0.05) = 0.145. Reaching 1 ends the rise and
    // lowers the flag, so step three already decays to 0.9. The shader receives twice the tween,
    // 0.29 after step two.
    for (const Step& s : steps) {
        bg->UpdateBeatMaterials(1.0f / 80.0f);
        EXPECT_NEAR(b.intensity, s.intensity, 1e-5f);
        EXPECT_NEAR(b.intensityTween, s.tween, 1e-5f);
        EXPECT_EQ(b.beat, s.rising);
        EXPECT_NEAR(Strength(b), 2.0f * s.tween, 1e-5f);
    }
    // Long after, both are back at zero and stay there.
    for (int i = 0; i < 200; ++i) bg->UpdateBeatMaterials(1.0f / 80.0f);
    // The intensity falls by a fixed amount and stops at exactly zero. The tween only keeps nine
    // tenths of its gap each step, so it comes close without having to arrive, hence the
    // tolerance.
    EXPECT_FLOAT_EQ(b.intensity, 0.0f);
    EXPECT_NEAR(b.intensityTween, 0.0f, 1e-4f);
    // A frame longer than 1/8 s snaps the tween to the intensity instead of overshooting.
    b.beat = true;
    // Half a second would give a rise of 20 and a follow factor of 4; both are limited to 1, so
    // intensity and tween land on 1 in this single call.
    bg->UpdateBeatMaterials(0.5f);
    EXPECT_FLOAT_EQ(b.intensity, 1.0f);
    EXPECT_FLOAT_EQ(b.intensityTween, 1.0f);
    EXPECT_FLOAT_EQ(Strength(b), 2.0f);
}

TEST_F(BackgroundTest, pulses_stand_still_while_the_run_is_paused) {
    Background::BeatMaterial& b = bg->beatMaterials[1];
    b.beat = true;
    world.time.timeScale = 0.0f;
    Frames(5);
    EXPECT_FLOAT_EQ(b.intensity, 0.0f);
    // The request survives the pause, so the pulse is still due once time moves again.
    EXPECT_TRUE(b.beat);
}

TEST_F(BackgroundTest, decorations_fade_in_over_a_second_while_playing_and_out_otherwise) {
    gameplay->currentState = State::playing;
    // Thirty frames of 1/60 s are half a second, so half the fade. The tolerance of 0.02 leaves
    // room for about one frame more or less.
    Frames(30, 1.0f / 60.0f);
    EXPECT_NEAR(bg->decoreOverride, 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(decor->GetFloat("_Override"), bg->decoreOverride);
    // Another full second would carry the value to 1.5, so this also checks the upper limit. The
    // 90 frames further down do the same for the lower one, starting from 0.75.
    Frames(60, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(bg->decoreOverride, 1.0f);
    gameplay->currentState = State::waiting;
    Frames(15, 1.0f / 60.0f);
    EXPECT_NEAR(bg->decoreOverride, 0.75f, 0.02f);
    Frames(90, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(bg->decoreOverride, 0.0f);
    EXPECT_FLOAT_EQ(decor->GetFloat("_Override"), 0.0f);
}

TEST_F(BackgroundTest, the_sky_stays_on_the_runner) {
    followRoot->SetPosition({1.5f, 0.0f, 42.0f});
    Frames(1);
    // Compared exactly and after a single frame: the sky takes over the world position at once,
    // with no easing behind the runner.
    EXPECT_EQ(sky->Position(), glm::vec3(1.5f, 0.0f, 42.0f));
}

TEST_F(BackgroundTest, after_a_death_and_a_checkpoint_return_tint_and_fog_are_the_checkpoints) {
    // A colour switcher changed the look before the checkpoint.
    tint->SetColor("_Tint", kRed);
    tint->SetFloat("_Invert", 1.0f);
    // Only tint was changed and tint2 is still white, so the stored look must come from the first
    // material of the list. The return to the checkpoint then writes it to both.
    gameplay->ReachedCheckpoint.Raise(0.5f);
    EXPECT_EQ(bg->checkpointColor, kRed);
    EXPECT_FLOAT_EQ(bg->checkpointInvert, 1.0f);

    // The run dies (the looks go back to the defaults) and returns to the checkpoint.
    gameplay->PlayerDied.Raise();
    // Death resets what is shown but must leave the stored checkpoint look alone, or the return
    // below would have nothing to restore.
    EXPECT_EQ(tint->GetColor("_Tint"), Color::White());
    EXPECT_EQ(Fog(), kNight);
    gameplay->MoveToCheckpoint.Raise();
    for (const auto& m : {tint, tint2}) {
        EXPECT_EQ(m->GetColor("_Tint"), kRed);
        EXPECT_FLOAT_EQ(m->GetFloat("_Invert"), 1.0f);
    }
    // The fog has to be written to the settings as well as to the renderer: the settings are
    // applied again in later frames and would otherwise bring back the old colour.
    EXPECT_EQ(settings->fogColor, kRed);
    EXPECT_EQ(Fog(), kRed);
    Frames(1);   // the scene's settings, applied again, keep it
    EXPECT_EQ(Fog(), kRed);
}

TEST_F(BackgroundTest, a_restart_forgets_the_checkpoint_colours) {
    tint->SetColor("_Tint", kRed);
    gameplay->ReachedCheckpoint.Raise(0.5f);
    // Puts a pulse in mid-flight without running a frame. The restart has to clear it itself,
    // since no update follows to let it decay.
    bg->beatMaterials[0].intensity = bg->beatMaterials[0].intensityTween = 0.7f;
    gameplay->RestartLevel.Raise();
    // Unlike a death, a restart also overwrites the stored look, so the red captured above is
    // gone.
    EXPECT_EQ(bg->checkpointColor, kNight);
    EXPECT_EQ(tint->GetColor("_Tint"), Color::White());
    EXPECT_FLOAT_EQ(bg->beatMaterials[0].intensityTween, 0.0f);
    EXPECT_FLOAT_EQ(Strength(bg->beatMaterials[0]), 0.0f);
    EXPECT_EQ(Fog(), kNight);
}

TEST_F(BackgroundTest, low_quality_swaps_only_materials_that_have_a_cheap_shader) {
    auto withCheap = Material::Make("Kovalux/World");
    auto withoutCheap = Material::Make("Kovalux/World");
    Background::LodMaterial a;
    a.materialAsset = withCheap;
    a.defaultShader = "Kovalux/World";
    a.lodShader = "Kovalux/World_Cheap";
    Background::LodMaterial b;
    // No lodShader is given for this one, which marks it as a material that keeps its shader at
    // every quality.
    b.materialAsset = withoutCheap;
    b.defaultShader = "Kovalux/World";
    bg->lodMaterials = {a, b};
    // These entries arrive after the background was activated, so they are resolved by hand before
    // the quality changes.
    bg->ResolveAssets();

    game->SetQualitySetting(GameManager::QualitySetting::low);
    EXPECT_EQ(withCheap->GetShader()->Name(), "Kovalux/World_Cheap");
    EXPECT_EQ(withoutCheap->GetShader()->Name(), "Kovalux/World");
    // Medium stands for leaving low quality: the swap is undone by going back to defaultShader, on
    // the same material object.
    game->SetQualitySetting(GameManager::QualitySetting::medium);
    EXPECT_EQ(withCheap->GetShader()->Name(), "Kovalux/World");
    EXPECT_EQ(withoutCheap->GetShader()->Name(), "Kovalux/World");
}

TEST_F(BackgroundTest, destroying_it_removes_every_subscription) {
    // The counts are compared relative to these values because other objects of the run may
    // subscribe to the same events.
    const size_t restart = gameplay->RestartLevel.Count(), died = gameplay->PlayerDied.Count(),
                 reached = gameplay->ReachedCheckpoint.Count(), move = gameplay->MoveToCheckpoint.Count(),
                 quality = game->QualityChanged.Count(), beat = beats->Beat.Count();
    // The immediate form is needed because the counts are read on the very next lines, with no
    // frame in between.
    world.DestroyImmediate(bg->Owner());
    EXPECT_EQ(gameplay->RestartLevel.Count(), restart - 1);
    EXPECT_EQ(gameplay->PlayerDied.Count(), died - 1);
    EXPECT_EQ(gameplay->ReachedCheckpoint.Count(), reached - 1);
    EXPECT_EQ(gameplay->MoveToCheckpoint.Count(), move - 1);
    EXPECT_EQ(game->QualityChanged.Count(), quality - 1);
    EXPECT_EQ(beats->Beat.Count(), beat - 1);
    EXPECT_EQ(levels->GetCurrentBackground(), nullptr);
    // The run's callbacks no longer reach it.
    gameplay->RestartLevel.Raise();
    beats->Beat.Raise(0);
}

TEST_F(BackgroundTest, a_steady_frame_allocates_nothing) {
    gameplay->currentState = State::playing;
    bg->beatMaterials[0].beat = true;
    // Lets work that happens only in the first playing frames, including any allocation it makes,
    // finish before the counting starts.
    Frames(3);
    gCounting = false;
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 10; ++i) {
        // Calls the background directly instead of running whole frames, so allocations elsewhere
        // in the engine do not count. Beats fall on i = 0, 3, 6 and 9, which gives the bar
        // positions 0, 3, 2 and 1, each one once.
        if (i % 3 == 0) bg->Beat(i % 4);
        bg->Update();
    }
    // Counting stops before the check, as the test framework may allocate on its own.
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0u);
}

TEST_F(BackgroundTest, setup_fills_the_lists_from_the_scene) {
    auto world1 = Material::Make("Kovalux/World");
    world1->SetName("Materials/Test/Ground");
    auto worldShader = Material::Make("Custom/WorldShader");
    worldShader->SetName("Materials/Test/Towers");
    auto unlit = Material::Make("Kovalux/Unlit");
    unlit->SetName("Materials/Test/Glow");
    SceneObject* props = bg->Owner()->CreateChild("Props");
    // The lists store material names, so each material was named first. The expected order is that
    // of first appearance: Ground and Glow here, then Towers from the inactive object.
    props->CreateChild("A")->AddComponent<MeshRenderer>()->SetSharedMaterials({world1, unlit});
    props->CreateChild("B")->AddComponent<MeshRenderer>()->SetSharedMaterial(world1);   // shared: listed once
    SceneObject* hidden = props->CreateChild("C");
    hidden->SetActive(false);
    hidden->AddComponent<MeshRenderer>()->SetSharedMaterial(worldShader);           // inactive ones count too
    settings->fogColor = kRed;

    bg->SetupBackground();
    EXPECT_EQ(bg->backgroundMaterials,
              (std::vector<std::string>{"Materials/Test/Ground", "Materials/Test/Glow", "Materials/Test/Towers"}));
    // The unlit material is in the background list but not in this one. For the two world shaders
    // the cheap name is the shader's own name with _Cheap added. An assertion, because the lines
    // below index into the list.
    ASSERT_EQ(bg->lodMaterials.size(), 2u);
    EXPECT_EQ(bg->lodMaterials[0].material, "Materials/Test/Ground");
    EXPECT_EQ(bg->lodMaterials[0].defaultShader, "Kovalux/World");
    EXPECT_EQ(bg->lodMaterials[0].lodShader, "Kovalux/World_Cheap");
    EXPECT_EQ(bg->lodMaterials[1].defaultShader, "Custom/WorldShader");
    EXPECT_EQ(bg->lodMaterials[1].lodShader, "Custom/WorldShader_Cheap");
    EXPECT_EQ(bg->defaultFogColor, kRed);
    // The resolved assets are the scene's own materials, so a quality switch reaches them.
    game->SetQualitySetting(GameManager::QualitySetting::low);
    EXPECT_EQ(world1->GetShader()->Name(), "Kovalux/World_Cheap");
    EXPECT_EQ(unlit->GetShader()->Name(), "Kovalux/Unlit");
}

} // namespace
} // namespace kvx::test

namespace kvx::test {
namespace {

// Builds on the plain run and not on BackgroundTest, so the background found is the one from the
// loaded scene and no hand-made one competes with it.
class BackgroundSceneTest : public RunTest {
protected:
    void SetUp() override {
        // The types are registered before any scene is loaded, so that the loader knows the
        // components the scene files name.
        RegisterRenderTypes();
        RegisterRenderExtraTypes();
        RegisterPresentationTypes();   // the scenes switch objects by quality
        Start();
    }
};

TEST_F(BackgroundSceneTest, the_shipped_background_scenes_load_with_every_material_resolved) {
    for (const char* name : {"Background_Desert", "Background_Tide"}) {
        // Declared inside the loop, so each scene is judged by its own messages only.
        Log::Capture log;
        // Additive loading keeps the run's own scene and its managers alive, which the new
        // background has to register with.
        Scene* s = world.LoadScene(name, LoadSceneMode::Additive);
        ASSERT_NE(s, nullptr) << name;
        Frames(1);
        EXPECT_EQ(log.Count(LogLevel::Error), 0u) << name << ": " << (log.Lines().empty() ? "" : log.Lines()[0]);
        Background* bg = nullptr;
        for (const auto& root : s->Roots())
            if (!bg) bg = root->GetComponentInChildren<Background>(true);
        ASSERT_NE(bg, nullptr) << name;
        EXPECT_EQ(levels->GetCurrentBackground(), bg) << name;
        // The two lists are parallel: entry i of the assets belongs to name i. The loop below
        // relies on equal sizes.
        ASSERT_EQ(bg->backgroundMaterialAssets.size(), bg->backgroundMaterials.size()) << name;
        for (size_t i = 0; i < bg->backgroundMaterials.size(); ++i)
            EXPECT_NE(bg->backgroundMaterialAssets[i], nullptr) << name << ": " << bg->backgroundMaterials[i];
        for (const auto& b : bg->beatMaterials) EXPECT_NE(b.materialAsset, nullptr) << name << ": " << b.material;
        for (const auto& l : bg->lodMaterials) EXPECT_NE(l.materialAsset, nullptr) << name << ": " << l.material;
        // The default stored in the component must match the fog of its scene, or a restart would
        // change the look the scene was loaded with.
        EXPECT_EQ(Background::SceneFogColor(s), bg->defaultFogColor) << name;
        // The frame after the request lets the unloading proceed before the next scene comes in.
        world.UnloadSceneAsync(s);
        Frames(1);
    }
}

} // namespace
} // namespace kvx::test

namespace kvx::test {
namespace {

// BeatMotion: background scenery that jumps, swells and turns on the beat.
class BeatMotionTest : public RunTest {
protected:
    void SetUp() override {
        Start();
        Scene* s = world.CreateScene("Background_Motion");
        SceneObject* o = s->CreateObject("Crystal");
        o->SetActive(false);
        // A rest position away from the origin shows that the kick is added to where the object
        // stood and does not replace it.
        o->GetTransform()->SetLocalPosition({2.0f, 3.0f, 100.0f});
        motion = o->AddComponent<BeatMotion>();
        motion->beats = BeatManager::BeatType::first;
        motion->punchOffset = {0.0f, 4.0f, 0.0f};
        motion->punchScale = {0.5f, 0.5f, 0.5f};
        motion->stepRotation = {0.0f, 90.0f, 0.0f};
        motion->decay = 0.25f;
        o->SetActive(true);
        Frames(1);
        t = o->GetTransform();
        gameplay->currentState = State::playing;
    }
    BeatMotion* motion = nullptr;
    Transform* t = nullptr;
};

TEST_F(BeatMotionTest, a_beat_of_its_type_kicks_it_and_it_settles_back_after_its_decay) {
    beats->Beat.Raise(0);
    // Applied without letting time pass, so the full kick is visible: 3 + 4 = 7 in height and 1 +
    // 0.5 = 1.5 in scale. A frame would already have let it decay.
    motion->Apply();
    EXPECT_NEAR(t->LocalPosition().y, 7.0f, 1e-4f);
    EXPECT_NEAR(t->LocalScale().x, 1.5f, 1e-4f);
    Frames(30, 1.0f / 60.0f);   // half a second: past its decay
    EXPECT_NEAR(t->LocalPosition().y, 3.0f, 1e-4f);
    EXPECT_NEAR(t->LocalScale().x, 1.0f, 1e-4f);
    // The turns add up: two beats, a half turn.
    beats->Beat.Raise(1);
    Frames(30, 1.0f / 60.0f);
    const float yaw = glm::degrees(glm::eulerAngles(t->LocalRotation()).y);
    // A quaternion and its negative describe the same turn, so the absolute dot product is
    // compared. The yaw is only printed on failure, as Euler angles are ambiguous near a half
    // turn.
    EXPECT_NEAR(std::abs(glm::dot(t->LocalRotation(), glm::quat(glm::radians(glm::vec3(0.0f, 180.0f, 0.0f))))), 1.0f, 1e-3f)
        << yaw;
}

TEST_F(BeatMotionTest, the_bar_positions_it_ignores_leave_it_still_and_a_restart_puts_it_back) {
    beats->Beat.Raise(2);   // "first" (2) pulses on bar positions 0 and 1 only
    Frames(1);
    EXPECT_FLOAT_EQ(motion->pulse, 0.0f);
    EXPECT_NEAR(t->LocalPosition().y, 3.0f, 1e-4f);
    beats->Beat.Raise(0);
    // Three frames are 0.05 s of a 0.25 s decay, so the object is still clearly off its rest
    // height when the restart comes.
    Frames(3, 1.0f / 60.0f);
    EXPECT_GT(t->LocalPosition().y, 3.5f);
    gameplay->RestartLevel.Raise();
    EXPECT_NEAR(t->LocalPosition().y, 3.0f, 1e-4f);
    // The turns collected from earlier beats are dropped too. A leftover quarter turn would give a
    // dot product of about 0.71.
    EXPECT_NEAR(glm::dot(t->LocalRotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f)), 1.0f, 1e-4f);
}

TEST_F(BeatMotionTest, it_stands_still_while_the_run_is_paused) {
    beats->Beat.Raise(0);
    // Stops in the middle of the kick, 1/30 s into a decay of 0.25 s; at rest the height would not
    // change whether or not the pause worked.
    Frames(2, 1.0f / 60.0f);
    const float y = t->LocalPosition().y;
    world.time.timeScale = 0.0f;
    Frames(10, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(t->LocalPosition().y, y);
}

} // namespace
} // namespace kvx::test
