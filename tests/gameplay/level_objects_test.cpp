// Level objects and decorations in small scenes: the run's managers as the
// objects find them (GameplayManager, LevelManager, SoundManager, PoolManager),
// animators running inline controllers, and the run's frame time set by hand
// for every frame so that the timers are exact.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "core/game_manager.h"
#include "core/level_manager.h"
#include "core/register_types.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/particle_system.h"
#include "engine/animation/register_types.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/render/register_types.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_render_settings.h"
#include "gameplay/background.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/level_decore.h"
#include "gameplay/level_object.h"
#include "gameplay/level_objects.h"
#include "gameplay/pool_manager.h"
#include "gameplay/pool_object.h"
#include "gameplay/register_types.h"
#include "presentation/sound_manager.h"
#include "support/fresh_managers.h"

// The allocation counter of this binary (tests/support/counting_new.h, included by
// the pool's allocation test, replaces operator new); the same inline definitions.
namespace kvx::test {
// Inline variables may be defined in several source files of one program and still are one object,
// provided the definitions are identical. Change this pair and the header's together. Allocations
// are meant to be counted only while this is true.
inline std::atomic<bool> gCounting{false};
// Atomic, like the switch above, because memory may be allocated on other threads while a test is
// counting.
inline std::atomic<size_t> gAllocations{0};
} // namespace kvx::test

namespace kvx::test {
namespace {

using State = GameplayManager::GameplayState;

// A strike lasts 0.5 s and calls the component's methods by name: the sound at 0.1 s, the blow at
// 0.2 s and the count at 0.4 s. A strike is therefore counted 0.4 s after its trigger, which the
// timings in the hammer tests rely on.
constexpr const char* kHammerController = R"({
  "parameters": [{"name": "Hammer", "type": "trigger"}],
  "clips": {"Strike": {"length": 0.5, "loop": false, "events": [
    {"time": 0.1, "function": "PlaySound"}, {"time": 0.2, "function": "Hammer"}, {"time": 0.4, "function": "HammeredOnce"}]}},
  "states": [{"name": "Idle"}, {"name": "Strike", "clip": "Strike"}],
  "transitions": [{"from": "*", "to": "Strike", "conditions": [{"parameter": "Hammer"}]},
                  {"from": "Strike", "to": "Idle", "exitTime": 1.0}]})";

// No transition leads out of Taken, so an object found in Waiting again has had its animator reset
// and did not simply run on.
constexpr const char* kCollectableController = R"({
  "parameters": [{"name": "InPlace", "type": "bool"}, {"name": "Collected", "type": "trigger"}],
  "states": [{"name": "Waiting"}, {"name": "Shown"}, {"name": "Taken"}],
  "transitions": [{"from": "Waiting", "to": "Shown", "conditions": [{"parameter": "InPlace", "mode": "true"}]},
                  {"from": "*", "to": "Taken", "conditions": [{"parameter": "Collected"}]}]})";

// Shared by decorations, laser rays, kill objects and portals. Type drives no transition here; it
// exists so that a test can read back the value that was set.
constexpr const char* kActiveController = R"({
  "parameters": [{"name": "Active", "type": "bool"}, {"name": "Type", "type": "float"}],
  "states": [{"name": "Off"}, {"name": "On"}],
  "transitions": [{"from": "Off", "to": "On", "conditions": [{"parameter": "Active", "mode": "true"}]},
                  {"from": "On", "to": "Off", "conditions": [{"parameter": "Active", "mode": "false"}]}]})";

// Without transitions the state never changes. The tile test looks only at the Hide parameter.
constexpr const char* kHideController = R"({
  "parameters": [{"name": "Hide", "type": "bool"}],
  "states": [{"name": "Shown"}, {"name": "Hidden"}]})";

// Swinging cannot return to Start by itself, so finding Start after a restart proves a reset.
constexpr const char* kSwingController = R"({
  "parameters": [{"name": "Swing", "type": "trigger"}],
  "states": [{"name": "Start", "loop": true}, {"name": "Swinging", "loop": true}],
  "transitions": [{"from": "Start", "to": "Swinging", "conditions": [{"parameter": "Swing"}]}]})";

// Builds a small world with the managers that level objects look up, one collider tagged as the
// runner and one tagged as an obstacle. Tests add the object under test, call its methods directly
// or step frames, and read its fields.
class LevelObjectsTest : public ::testing::Test {
protected:
    LevelObjectsTest() {
        RegisterAnimationTypes();
        RegisterGameplayTypes();
        world.Module<PhysicsWorld>();
        scene = world.CreateScene("Main");
        gameplay = Make<GameplayManager>("GameplayManager");
        gameplay->Initialize();
        // Set directly, without SetState, so none of the entry actions of a real start run; there
        // is no loaded level or music here for them to work on.
        gameplay->currentState = State::playing;
        sounds = Make<SoundManager>("SoundManager");
        sounds->Initialize();
        levels = Make<LevelManager>("LevelManager");
        // Assigned by hand, in contrast to the two managers above, which are initialised. The
        // objects find the level manager through this pointer.
        LevelManager::Instance = levels;
        player = scene->CreateObject("Player");
        // Level objects tell the runner from other colliders by this tag. The same component on an
        // object tagged otherwise must leave collectables, rotators and switchers alone.
        player->SetTag("Player");
        playerCollider = player->AddComponent<BoxCollider>();
        other = scene->CreateObject("Rock");
        other->SetTag("Obstacle");
        otherCollider = other->AddComponent<BoxCollider>();
    }

    template <typename T>
    T* Make(const std::string& name) {
        // The new object is active from the start, so the component wakes before the caller can
        // set a field. Anything that computes values on waking needs the order used in MakeHammer
        // instead.
        return scene->CreateObject(name)->AddComponent<T>();
    }

    // The hammer and cannon tests put the animator on the object that carries the component, since
    // their clip events name that component's methods.
    static Animator* AddAnimator(SceneObject* o, const char* json) {
        auto* a = o->AddComponent<Animator>();
        a->SetController(AnimatorController::Parse(json, "Test", "Animators/Test", AnimationLibrary::Get()));
        return a;
    }

    // One frame whose run time is dt (the engine's frame time too).
    void Frame(float dt) {
        // Written before the step, because the objects read the run's frame time during their
        // update.
        gameplay->gameplayDeltaTime = dt;
        world.Step(dt, dt);
    }
    void Run(float seconds, float dt = 1.0f / 60.0f) {
        // The small margin absorbs rounding in the summed time, which could otherwise add a frame
        // at the end. One second at 0.125 s gives exactly eight frames.
        for (float t = 0.0f; t < seconds - 1e-6f; t += dt) Frame(dt);
    }

    size_t Queued(const std::string& sound) const {
        size_t n = 0;
        // The comparison counts as one or zero, so the result is the number of slots holding this
        // sound and a repeated request shows up as 2.
        for (const auto& slot : sounds->soundsToPlay) n += slot.sound == sound;
        return n;
    }

    // A pool with one "Effect_Shake" template.
    PoolManager* MakeShakePool() {
        // The pool has to be filled in completely before Initialize and Startup, which work from
        // its list of templates.
        SceneObject* templ = scene->CreateObject("ShakeTemplate");
        templ->AddComponent<PoolObject_ShakeTrigger>();
        auto* pools = Make<PoolManager>("Pools");
        PoolManager::pool p;
        p.poolName = "Effects";
        p.type = PoolManager::ItemType::Effect;
        PoolManager::pool::objects entry;
        entry.name = "Effect_Shake";
        entry.templateObject = templ;
        // One instance is made in advance. A second shake while the first is still out needs
        // another, which the test with two strikes relies on.
        entry.preloadAmount = 1;
        p.templates.push_back(std::move(entry));
        pools->pools.push_back(std::move(p));
        pools->Initialize();
        pools->Startup();
        return pools;
    }

    static std::vector<PoolObject*> ActiveInstances(PoolManager* pools) {
        std::vector<PoolObject*> out;
        // Looks only at the first template of the first pool, the one MakeShakePool creates. Empty
        // references are skipped, and the returned pointers stay owned by the scene.
        for (const Ref<PoolObject>& r : pools->pools[0].templates[0].inPool)
            if (r && r->Owner()->ActiveSelf()) out.push_back(r.Get());
        return out;
    }

    // An amount of zero makes a hammer that strikes without end; a positive one limits the
    // strikes.
    LevelObject_Hammer* MakeHammer(float bpm, int beatsBetween, int amount) {
        Level* level = Make<Level>("Level");
        level->levelBPM = bpm;
        SceneObject* o = scene->CreateObject("Hammer");
        o->SetActive(false);   // fields first, as a scene load sets them, then awake
        auto* hammer = o->AddComponent<LevelObject_Hammer>();
        // Needed before waking, as the time between strikes is worked out then from the level's
        // tempo.
        hammer->level = level;
        hammer->beatsBetweenHammers = beatsBetween;
        hammer->hammerAmount = amount;
        hammer->hammerAnimator = AddAnimator(o, kHammerController);
        SceneObject* head = o->CreateChild("Head");
        // The head hangs 2 above the object, so a blow is expected at y = 2 and z = 30. That tells
        // a shake placed at the head from one placed at the object's origin.
        head->GetTransform()->SetLocalPosition({0.0f, 2.0f, 0.0f});
        hammer->hammerHead = head->GetTransform();
        o->GetTransform()->SetPosition({1.5f, 0.0f, 30.0f});
        o->SetActive(true);
        return hammer;
    }

    // Declared before the managers helper and therefore destroyed after it, as members go in
    // reverse order. The raw pointers below refer to objects that live in this world, so a test
    // must not delete them.
    World world;

    FreshManagers managers;
    Scene* scene = nullptr;
    GameplayManager* gameplay = nullptr;
    SoundManager* sounds = nullptr;
    LevelManager* levels = nullptr;
    SceneObject* player = nullptr;
    BoxCollider* playerCollider = nullptr;
    SceneObject* other = nullptr;
    BoxCollider* otherCollider = nullptr;
};

// Hammer -------------------------------------------------------------------------------

TEST(HammerInterval, is_the_tempo_over_sixty_times_a_quarter_times_the_beats) {
    struct Case { float bpm; int beats; float seconds; };
    // Worked out for the first case: 160 / 60 * 0.25 * 4 = 2.667 s. Zero beats give zero seconds.
    for (const Case& c : std::vector<Case>{{160.0f, 4, 160.0f / 60.0f}, {120.0f, 2, 1.0f}, {90.0f, 8, 3.0f}, {160.0f, 0, 0.0f}})
        EXPECT_NEAR(LevelObject_Hammer::TimeBetweenHammers(c.bpm, c.beats), c.seconds, 1e-5f) << c.bpm << " bpm, " << c.beats;
}

TEST_F(LevelObjectsTest, a_hammer_takes_its_interval_from_its_level_when_created) {
    LevelObject_Hammer* hammer = MakeHammer(120.0f, 2, 0);
    // 120 / 60 * 0.25 * 2 = 1 s, taken from the level's tempo without a single frame having run.
    EXPECT_NEAR(hammer->timeBetweenHammers, 1.0f, 1e-5f);
}

TEST_F(LevelObjectsTest, a_hammer_with_two_strikes_strikes_on_arrival_and_once_more_then_freezes) {
    // Created before the hammer runs, so that its blows find a pool to ask for shakes.
    PoolManager* pools = MakeShakePool();
    LevelObject_Hammer* hammer = MakeHammer(160.0f, 4, 2);   // 2.667 s between strikes
    Animator* anim = hammer->hammerAnimator.Get();
    Frame(1.0f / 60.0f);
    EXPECT_EQ(hammer->hammers, 0) << "no strike before it is in place";

    hammer->ObjectInPlace();
    EXPECT_TRUE(hammer->inPlace);
    // Two seconds are long enough for the first strike to be counted at 0.4 s and too short for
    // the second, which is due after 2.667 s.
    Run(2.0f);
    EXPECT_EQ(hammer->hammers, 1) << "the strike on arrival";
    EXPECT_FLOAT_EQ(anim->speed, 1.0f);
    // Time enough for several more strikes, so a count that stays at 2 shows the limit and not a
    // lack of time.
    Run(10.0f);
    EXPECT_EQ(hammer->hammers, 2);
    EXPECT_FLOAT_EQ(anim->speed, 0.0f) << "frozen mid-swing once the strikes are spent";

    // Every blow asked the pool for a shake at the head; only the first one sounded.
    std::vector<PoolObject*> shakes = ActiveInstances(pools);
    // Both shakes are still out because nothing returns them to the pool in this test, so the
    // number of active ones equals the number of blows.
    ASSERT_EQ(shakes.size(), 2u);
    for (PoolObject* s : shakes) {
        glm::vec3 p = s->GetTransform()->Position();
        EXPECT_NEAR(p.y, 2.0f, 1e-5f);
        EXPECT_NEAR(p.z, 30.0f, 1e-5f);
    }
    EXPECT_EQ(Queued("sfx_hammer"), 1u);
    // The sound is tied to the hammer's transform, so it comes from where the hammer stands.
    EXPECT_EQ(sounds->soundsToPlay[0].playAt.Get(), hammer->GetTransform());
}

TEST_F(LevelObjectsTest, an_endless_hammer_strikes_every_interval_only_while_the_run_plays) {
    LevelObject_Hammer* hammer = MakeHammer(160.0f, 4, 0);
    Animator* anim = hammer->hammerAnimator.Get();
    hammer->ObjectInPlace();
    Run(12.0f);   // triggers at 0, 2.67, 5.33, 8, 10.67 s; each counts 0.4 s later
    EXPECT_EQ(hammer->hammers, 5);

    gameplay->currentState = State::waiting;
    // Six seconds span more than two intervals. An unchanged count shows that the timer and the
    // animation both stand still outside the run.
    Run(6.0f);
    EXPECT_EQ(hammer->hammers, 5);
    EXPECT_FLOAT_EQ(anim->speed, 0.0f);

    // The intro runs it on the engine's own frame time, whatever the run's says.
    gameplay->currentState = State::intro;
    // 240 steps are 4 s, longer than the interval of 2.667 s, so at least one more strike must
    // fall within them.
    for (int i = 0; i < 240; ++i) {
        world.Step(1.0f / 60.0f, 1.0 / 60.0);
        // Zeroed after every step. A hammer that still used the run's frame time in the intro
        // would make next to no progress and miss the sixth strike.
        gameplay->gameplayDeltaTime = 0.0f;
    }
    EXPECT_GE(hammer->hammers, 6);
    EXPECT_FLOAT_EQ(anim->speed, 1.0f);
}

TEST_F(LevelObjectsTest, a_restarted_hammer_counts_again_from_zero) {
    LevelObject_Hammer* hammer = MakeHammer(160.0f, 4, 1);
    hammer->ObjectInPlace();
    // One second is past the 0.4 s mark at which a strike is counted, so there is something for
    // the restart to clear.
    Run(1.0f);
    ASSERT_EQ(hammer->hammers, 1);
    hammer->Restart();
    EXPECT_EQ(hammer->hammers, 0);
    EXPECT_FALSE(hammer->inPlace);
    // The timer starts again with a whole interval, not with the rest left over from the last
    // attempt.
    EXPECT_NEAR(hammer->timer, hammer->timeBetweenHammers, 1e-6f);
}

// Collectables --------------------------------------------------------------------------

TEST_F(LevelObjectsTest, a_diamond_touched_twice_counts_once_and_again_after_a_restart) {
    SceneObject* o = scene->CreateObject("Diamond");
    // Ten units away from the runner, who stands at the origin, so that nothing touches until the
    // test moves him.
    o->GetTransform()->SetPosition({0.0f, 0.0f, 10.0f});
    o->AddComponent<BoxCollider>()->isTrigger = true;
    auto* diamond = o->AddComponent<LevelObject_Collectable>();
    Animator* anim = AddAnimator(o, kCollectableController);
    diamond->collectableAnimator = anim;
    auto* particles = o->AddComponent<ParticleSystem>();
    diamond->particles = particles;
    diamond->ObjectInPlace();
    Frame(0.02f);
    EXPECT_EQ(anim->CurrentStateName(), "Shown");

    // Through the physics world: the runner passes the diamond, steps back and passes it again.
    auto pass = [&] {
        // Two frames at each place give the physics world time to notice the overlap and then its
        // end. Stepping back matters: without leaving the trigger, a second pass would raise no
        // new entry.
        player->GetTransform()->SetPosition({0.0f, 0.0f, 10.0f});
        Frame(0.02f);
        Frame(0.02f);
        player->GetTransform()->SetPosition({0.0f, 0.0f, 0.0f});
        Frame(0.02f);
        Frame(0.02f);
    };
    pass();
    pass();
    // The second entry does reach the diamond; it is the collected mark that keeps it from
    // counting again.
    EXPECT_EQ(gameplay->diamondsCollected, 1);
    EXPECT_TRUE(diamond->collected);
    EXPECT_FALSE(particles->emissionEnabled);
    EXPECT_EQ(anim->CurrentStateName(), "Taken");
    EXPECT_EQ(Queued("sfx_collectable_diamond"), 1u);

    diamond->Restart();
    EXPECT_FALSE(diamond->collected);
    EXPECT_TRUE(particles->emissionEnabled);
    // The controller has no way back from Taken, so the restart must have reset the animator, and
    // the InPlace parameter with it.
    EXPECT_EQ(anim->CurrentStateName(), "Waiting");
    EXPECT_FALSE(anim->GetBool("InPlace"));
    pass();
    // The diamond counts again although ObjectInPlace was not called after the restart: collecting
    // depends on the collected mark alone.
    EXPECT_EQ(gameplay->diamondsCollected, 2);
}

TEST_F(LevelObjectsTest, a_crown_counts_as_a_crown_and_sounds_like_one) {
    auto* crown = Make<LevelObject_Collectable>("Crown");
    crown->type = GameplayManager::CollectType::crown;
    // The handler is called directly, without physics. The obstacle's collider must leave the
    // crown uncollected, or the runner could no longer take it.
    crown->OnTriggerEnter(otherCollider);   // not the runner
    EXPECT_FALSE(crown->collected);
    crown->OnTriggerEnter(playerCollider);
    EXPECT_EQ(gameplay->crownsCollected, 1);
    EXPECT_EQ(gameplay->diamondsCollected, 0);
    EXPECT_EQ(Queued("sfx_collectable_crown"), 1u);
}

TEST_F(LevelObjectsTest, collectables_taken_outside_playing_are_not_counted) {
    for (State s : {State::waiting, State::died, State::gameOver, State::intro}) {
        gameplay->currentState = s;
        // A fresh diamond for every state, since one that has been touched stays collected and
        // would tell nothing about the next state.
        auto* diamond = Make<LevelObject_Collectable>("Diamond");
        diamond->OnTriggerEnter(playerCollider);
        // The object still counts itself as taken; it is the run that refuses the item. The two
        // are kept apart so that a diamond disappears even when it brings nothing.
        EXPECT_TRUE(diamond->collected) << int(s);
        EXPECT_EQ(gameplay->diamondsCollected, 0) << int(s);
    }
}

// Disappearing tile ---------------------------------------------------------------------

TEST_F(LevelObjectsTest, a_disappearing_tile_with_three_toggles_hides_shows_hides_and_stays_hidden) {
    SceneObject* o = scene->CreateObject("Tile");
    auto* tile = o->AddComponent<LevelObject_Disappearing>();
    Animator* anim = AddAnimator(o, kHideController);
    tile->tileAnimator = anim;
    tile->timeVisible = 0.5f;
    tile->timeInvisible = 0.25f;
    tile->toggleIterations = 3;

    // Four times the visible time passes first, so a timer that ran before ObjectInPlace would
    // show.
    Run(2.0f, 0.125f);
    EXPECT_FALSE(anim->GetBool("Hide")) << "nothing happens before it is in place";

    tile->ObjectInPlace();
    // Holds only the changes of Hide, not its value in every frame, so the expected list reads as
    // the order of the toggles.
    std::vector<bool> seen;
    bool last = anim->GetBool("Hide");
    // Forty frames are 5 s, while three toggles need 0.5 + 0.25 + 0.5 = 1.25 s. The remaining time
    // shows that the tile stays hidden. All the durations are exact in binary, so no toggle slips
    // by a frame.
    for (int i = 0; i < 40; ++i) {
        Frame(0.125f);
        if (anim->GetBool("Hide") != last) seen.push_back(last = anim->GetBool("Hide"));
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(tile->toggleCount, 3);

    // The tile must begin its cycle again: the count at zero, a whole visible period on the timer
    // and hiding as the next step.
    tile->Restart();
    EXPECT_FALSE(tile->visibleInLevel);
    EXPECT_EQ(tile->toggleCount, 0);
    EXPECT_FLOAT_EQ(tile->timer, 0.5f);
    EXPECT_TRUE(tile->hideNext);
}

// Rotator --------------------------------------------------------------------------------

TEST_F(LevelObjectsTest, a_rotator_whose_trigger_is_entered_twice_turns_the_level_once) {
    SceneObject* root = scene->CreateObject("RotateRoot");
    // The level manager turns the transforms in this list, so one empty root is enough to take the
    // rotation.
    levels->rotateRoots = {root->GetTransform()};
    auto* rotator = Make<LevelObject_Rotator>("Rotator");
    rotator->direction = LevelObject_Rotator::Direction::right;
    auto* trigger = Make<LevelObject_Rotator_Collider>("RotatorTrigger");
    trigger->rotator = rotator;

    trigger->OnTriggerEnter(otherCollider);
    EXPECT_FALSE(rotator->rotated) << "only the runner turns it";
    trigger->OnTriggerEnter(playerCollider);
    EXPECT_TRUE(rotator->rotated);
    EXPECT_FLOAT_EQ(levels->rotationTimer, 0.0f);
    // A turn sets the timer back to zero. Moving it to 1 by hand makes an unwanted second turn
    // visible.
    levels->rotationTimer = 1.0f;
    trigger->OnTriggerEnter(playerCollider);
    EXPECT_FLOAT_EQ(levels->rotationTimer, 1.0f) << "no second turn";
    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    // A quaternion and its negative describe the same rotation, so the absolute value of the dot
    // product is compared with 1. The expected turn to the right is a quarter about the z axis.
    EXPECT_NEAR(std::abs(glm::dot(levels->rotateTarget, quarter)), 1.0f, 1e-5f);
    EXPECT_EQ(Queued("sfx_rotate"), 1u);

    rotator->Restart();
    EXPECT_FALSE(rotator->rotated);
    trigger->OnTriggerEnter(playerCollider);
    EXPECT_FLOAT_EQ(levels->rotationTimer, 0.0f) << "a new attempt turns it again";
}

// Colour switcher ------------------------------------------------------------------------

class ColorSwitcherTest : public LevelObjectsTest {
protected:
    // Runs after the base constructor, so scene, managers and colliders already exist. The scene
    // starts with the background's default fog, which gives the blends a known starting point.
    ColorSwitcherTest() {
        SceneObject* o = scene->CreateObject("Background");
        o->SetActive(false);   // only its data: the switcher reads the materials and the default fog
        background = o->AddComponent<Background>();
        background->defaultFogColor = Color(0.2f, 0.2f, 0.4f);
        material = Material::Make("Kovalux/World");
        background->backgroundMaterialAssets = {material};
        // The switcher reaches the materials and the default fog through the level manager's
        // current background, so this must be set before it is triggered.
        levels->SetCurrentBackground(background);
        switcher = Make<LevelObject_ColorSwitcher>("Switcher");
        switcher->switchColor = Color(1.0f, 0.0f, 0.0f);
        switcher->switchDuration = 0.5f;
        gameplay->FullScreenFlash.Add([this](GameplayManager::FlashType t) {
            // Other kinds of flash are ignored, so the counter shows both that the switcher
            // flashed and that it used the quick white one.
            if (t == GameplayManager::FlashType::whiteQuick) ++flashes;
        });
        SetFog(background->defaultFogColor);
    }

    // Fog is set and read through the background's own functions, the same place in which the
    // switcher's result is looked for.
    void SetFog(const Color& c) { Background::SetSceneFogColor(scene, c); }
    Color Fog() const { return Background::SceneFogColor(scene); }

    // Alpha is left out on purpose: only red, green and blue are compared, and the text names the
    // part that failed.
    static void ExpectColor(const Color& got, const Color& want, const char* what) {
        EXPECT_NEAR(got.r, want.r, 1e-4f) << what;
        EXPECT_NEAR(got.g, want.g, 1e-4f) << what;
        EXPECT_NEAR(got.b, want.b, 1e-4f) << what;
    }

    Background* background = nullptr;
    std::shared_ptr<Material> material;
    LevelObject_ColorSwitcher* switcher = nullptr;
    int flashes = 0;
};

TEST_F(ColorSwitcherTest, blends_inversion_and_fog_towards_its_colour_over_its_duration) {
    switcher->OnTriggerEnter(playerCollider);
    EXPECT_TRUE(switcher->activated);
    EXPECT_EQ(flashes, 1);
    EXPECT_EQ(Queued("sfx_colorswitch"), 1u);

    const Color red(1.0f, 0.0f, 0.0f), fog0(0.2f, 0.2f, 0.4f);
    // Four frames of 0.125 s fill the 0.5 s. Halfway, at k = 0.5, the fog has to be (0.6, 0.1,
    // 0.2). The tint does not blend; only the inversion and the fog do.
    for (float k : {0.25f, 0.5f, 0.75f, 1.0f}) {
        Frame(0.125f);
        ExpectColor(material->GetColor("_Tint"), red, "tint is the colour at once");
        EXPECT_NEAR(material->GetFloat("_Invert"), k, 1e-5f);
        ExpectColor(Fog(), Color::Lerp(fog0, red, k), "fog");
    }
    Frame(0.125f);   // done: nothing moves any more
    EXPECT_NEAR(material->GetFloat("_Invert"), 1.0f, 1e-5f);
    ExpectColor(Fog(), red, "fog at the end");
}

TEST_F(ColorSwitcherTest, passed_a_second_time_in_the_same_run_it_does_nothing) {
    switcher->OnTriggerEnter(playerCollider);
    Run(1.0f, 0.125f);
    // Values the switcher would not leave behind by itself. If a second pass started another
    // blend, or the first were still writing, they would be overwritten.
    material->SetFloat("_Invert", 0.3f);
    SetFog(Color(0, 1, 0));

    switcher->OnTriggerEnter(playerCollider);
    // Twice the switch duration, enough for a whole blend to run if one had started.
    Run(1.0f, 0.125f);
    EXPECT_EQ(flashes, 1);
    EXPECT_EQ(Queued("sfx_colorswitch"), 1u);
    EXPECT_NEAR(material->GetFloat("_Invert"), 0.3f, 1e-6f);
    ExpectColor(Fog(), Color(0, 1, 0), "fog untouched");

    switcher->Restart();
    EXPECT_FALSE(switcher->activated);
    switcher->OnTriggerEnter(playerCollider);
    EXPECT_EQ(flashes, 2) << "a new attempt switches again";
}

TEST_F(ColorSwitcherTest, switching_back_blends_from_the_present_fog_to_the_defaults) {
    const Color green(0.0f, 1.0f, 0.0f), fog0(0.2f, 0.2f, 0.4f);
    // A fog other than the default, so that blending from the present colour can be told from
    // blending from the default one.
    SetFog(green);
    switcher->switchBackToDefault = true;
    switcher->OnTriggerEnter(playerCollider);
    ExpectColor(switcher->fromColor, green, "remembered fog");
    // Switching back runs from 1 down to 0: after 0.125 of 0.5 s, k is 0.75. The tint is then
    // (0.25, 1, 0.25) and the fog (0.05, 0.8, 0.1).
    Frame(0.125f);   // k = 0.75
    ExpectColor(material->GetColor("_Tint"), Color::Lerp(Color::White(), green, 0.75f), "tint");
    EXPECT_NEAR(material->GetFloat("_Invert"), 0.75f, 1e-5f);
    ExpectColor(Fog(), Color::Lerp(fog0, green, 0.75f), "fog");
    // The rest of the blend takes 0.375 s, so this passes its end and also shows that the values
    // settle on the defaults.
    Run(0.5f, 0.125f);
    ExpectColor(material->GetColor("_Tint"), Color::White(), "tint back to white");
    EXPECT_NEAR(material->GetFloat("_Invert"), 0.0f, 1e-5f);
    ExpectColor(Fog(), fog0, "fog back to the default");
}

TEST_F(ColorSwitcherTest, the_fog_reaches_the_render_settings_of_the_background_scene) {
    // With a settings component in the scene, the colour has to arrive in two places, the
    // component's own field and the renderer's lighting. Writing only the second would not last.
    auto* settings = Make<RenderSettings>("Lighting");
    settings->fogColor = Color(0.2f, 0.2f, 0.4f);
    switcher->OnTriggerEnter(playerCollider);
    Run(0.5f, 0.125f);
    ExpectColor(settings->fogColor, Color(1.0f, 0.0f, 0.0f), "the settings would write their own colour back");
    ExpectColor(world.Module<Renderer>().lighting.fogColor, Color(1.0f, 0.0f, 0.0f), "the renderer draws it");
}

// Death display --------------------------------------------------------------------------

class DeathDisplayTest : public LevelObjectsTest {
protected:
    // One visible piece with its collider. The tests tell the pieces of an object apart by the
    // collider that was hit and check what happened on the renderer.
    struct Part {
        MeshRenderer* renderer;
        BoxCollider* collider;
    };
    Part MakePart(SceneObject* parent, const std::string& name) {
        SceneObject* o = parent->CreateChild(name);
        auto* r = o->AddComponent<MeshRenderer>();
        // Shared, so that the checks can compare pointers: they ask whether it is the very same
        // material and not one that looks alike.
        r->SetSharedMaterial(own);
        return {r, o->AddComponent<BoxCollider>()};
    }
    // Just the collider is filled in, as the fading is decided by which collider the ray met.
    static RaycastHit HitOn(Collider* c) {
        RaycastHit h;
        h.collider = c;
        return h;
    }

    DeathDisplayTest() {
        // The fallbacks for parts that name no material of their own, handed out by the level
        // manager.
        levels->killMaterialAsset = kill;
        levels->fadeMaterialAsset = fade;
    }

    // Five separate objects with the same shader. They differ only in identity, which is all these
    // tests compare. They are created before the constructor's body runs, so it can already hand
    // two of them to the level manager.
    std::shared_ptr<Material> own = Material::Make("Kovalux/World"), kill = Material::Make("Kovalux/World"),
                              fade = Material::Make("Kovalux/World"), indication = Material::Make("Kovalux/World"),
                              decoFade = Material::Make("Kovalux/World");
};

TEST_F(DeathDisplayTest, a_killing_part_without_an_indication_material_is_painted_with_the_shared_kill_material) {
    auto* object = Make<LevelObject>("Saw");
    Part plain = MakePart(object->Owner(), "Blade"), marked = MakePart(object->Owner(), "Arm"),
         idle = MakePart(object->Owner(), "Base");
    object->killObjects.resize(3);
    object->killObjects[0].meshRenderer = plain.renderer;
    object->killObjects[0].killCollider = plain.collider;
    object->killObjects[1].meshRenderer = marked.renderer;
    object->killObjects[1].killCollider = marked.collider;
    // The second part alone has an indication material, so the test covers both the fallback and
    // the part's own choice.
    object->killObjects[1].indicationMaterialAsset = indication;
    object->killObjects[2].meshRenderer = idle.renderer;
    object->killObjects[2].killCollider = idle.collider;
    for (auto& k : object->killObjects) k.defaultMaterialAsset = own;

    object->ObjectKilledPlayer(plain.collider);
    EXPECT_EQ(plain.renderer->SharedMaterial(), kill);
    EXPECT_EQ(marked.renderer->SharedMaterial(), own) << "only the culprit lights up";
    EXPECT_TRUE(object->indicatingHit);
    // A second hit is accepted while the first is still shown, so the indicating mark blocks
    // fading but not further hits.
    object->ObjectKilledPlayer(marked.collider);
    EXPECT_EQ(marked.renderer->SharedMaterial(), indication);
    EXPECT_EQ(idle.renderer->SharedMaterial(), own);

    object->Restart();
    EXPECT_FALSE(object->indicatingHit);
    // The restart restores all the parts, including the one that was never painted.
    for (Part p : {plain, marked, idle}) EXPECT_EQ(p.renderer->SharedMaterial(), own);
}

TEST_F(DeathDisplayTest, a_part_without_a_default_material_gets_back_what_it_had) {
    auto* object = Make<LevelObject>("Saw");
    Part p = MakePart(object->Owner(), "Blade");
    object->killObjects.resize(1);
    object->killObjects[0].meshRenderer = p.renderer;
    object->killObjects[0].killCollider = p.collider;
    // No default material was given, so the object has to remember the present one before it
    // paints over it.
    object->ObjectKilledPlayer(p.collider);
    ASSERT_EQ(p.renderer->SharedMaterial(), kill);
    object->Restart();
    EXPECT_EQ(p.renderer->SharedMaterial(), own);
}

TEST_F(DeathDisplayTest, an_object_hit_by_the_camera_ray_turns_see_through_unless_it_killed_the_runner) {
    auto* object = Make<LevelObject>("Wall");
    Part a = MakePart(object->Owner(), "Left"), b = MakePart(object->Owner(), "Right");
    object->killObjects.resize(2);
    object->killObjects[0].meshRenderer = a.renderer;
    object->killObjects[0].killCollider = a.collider;
    object->killObjects[1].meshRenderer = b.renderer;
    object->killObjects[1].killCollider = b.collider;
    for (auto& k : object->killObjects) k.defaultMaterialAsset = own;

    // The order matters: a foreign collider first, then the two parts. A count of 1 ends before
    // the object's own colliders, a count of 2 reaches one of them.
    RaycastHit hits[3] = {HitOn(otherCollider), HitOn(b.collider), HitOn(a.collider)};
    object->FadeObjectsWithCollider(hits, 1);
    EXPECT_EQ(a.renderer->SharedMaterial(), own) << "only the first count hits are read";
    object->FadeObjectsWithCollider(hits, 2);
    EXPECT_EQ(a.renderer->SharedMaterial(), fade) << "the whole object fades";
    EXPECT_EQ(b.renderer->SharedMaterial(), fade);

    // The restart takes the fade material off again, so the hit that follows begins from the
    // normal look.
    object->Restart();
    object->ObjectKilledPlayer(a.collider);
    // All three hits are passed, both parts among them, so only the indication can be what stops
    // the fade.
    object->FadeObjectsWithCollider(hits, 3);
    EXPECT_EQ(a.renderer->SharedMaterial(), kill) << "nothing fades while it indicates the hit";
    EXPECT_EQ(b.renderer->SharedMaterial(), own);
}

TEST_F(DeathDisplayTest, a_decoration_fades_through_its_fade_collider_and_lights_its_killing_part) {
    SceneObject* o = scene->CreateObject("Arch");
    auto* deco = o->AddComponent<LevelDecore>();
    Part body = MakePart(o, "Body"), pillar = MakePart(o, "Pillar"), spike = MakePart(o, "Spike");
    // A decoration fades as a whole when the ray meets this one collider. Its other colliders,
    // such as the spike's, do not count.
    deco->fadeCollider = body.collider;
    deco->fadeObjects.resize(2);
    deco->fadeObjects[0].meshRenderer = body.renderer;
    deco->fadeObjects[0].fadeMaterialAsset = decoFade;
    deco->fadeObjects[1].meshRenderer = pillar.renderer;   // no fade material: the shared one
    deco->killObjects.resize(1);
    deco->killObjects[0].meshRenderer = spike.renderer;
    deco->killObjects[0].killCollider = spike.collider;
    deco->killObjects[0].indicateMaterialAsset = indication;

    // The spike belongs to the same decoration, yet a ray that meets it changes nothing.
    RaycastHit miss[1] = {HitOn(spike.collider)};
    deco->FadeObjectsWithCollider(miss, 1);
    EXPECT_EQ(body.renderer->SharedMaterial(), own);
    RaycastHit hit[1] = {HitOn(body.collider)};
    deco->FadeObjectsWithCollider(hit, 1);
    EXPECT_EQ(body.renderer->SharedMaterial(), decoFade);
    EXPECT_EQ(pillar.renderer->SharedMaterial(), fade);

    deco->ObjectKilledPlayer(spike.collider);
    EXPECT_EQ(spike.renderer->SharedMaterial(), indication);
    EXPECT_TRUE(deco->indicatingHit);

    deco->Restart();
    EXPECT_FALSE(deco->indicatingHit);
    for (Part p : {body, pillar, spike}) EXPECT_EQ(p.renderer->SharedMaterial(), own);
    // The order is the reverse of the previous test: fading comes first and the hit second.
    // Indicating a hit does not undo a fade that is already there.
    deco->FadeObjectsWithCollider(hit, 1);
    deco->ObjectKilledPlayer(spike.collider);
    EXPECT_EQ(body.renderer->SharedMaterial(), decoFade) << "faded before it was told of the hit";
}

// Animated decoration and lasers -----------------------------------------------------------

TEST_F(LevelObjectsTest, an_animated_decoration_plays_its_type_and_its_laser_rays_linger_a_fifth_of_a_second) {
    SceneObject* o = scene->CreateObject("LaserGate");
    o->GetTransform()->SetPosition({0.0f, 0.0f, 50.0f});   // the runner is far behind
    o->AddComponent<BoxCollider>()->isTrigger = true;
    auto* deco = o->AddComponent<LevelDecore_Animated>();
    Animator* anim = AddAnimator(o, kActiveController);
    deco->animator = anim;
    // The animator receives the type as a number through its Type parameter; middleOut has to
    // arrive as 2.
    deco->animationType = LevelDecore_Animated::Type::middleOut;
    SceneObject* beam = o->CreateChild("Beam");
    auto* laser = beam->AddComponent<Laser>();
    Animator* ray = AddAnimator(beam, kActiveController);
    deco->laserRays.resize(1);
    deco->laserRays[0].laser = laser;
    deco->laserRays[0].laserAnimator = ray;

    // The beam is on before the decoration is active, which shows that the rays are driven only
    // once the runner has passed.
    laser->active = true;
    Frame(0.0625f);
    EXPECT_FALSE(ray->GetBool("Active")) << "nothing before the runner passes";

    deco->OnTriggerEnter(playerCollider);
    EXPECT_TRUE(deco->active);
    EXPECT_TRUE(anim->GetBool("Active"));
    EXPECT_FLOAT_EQ(anim->GetFloat("Type"), 2.0f);

    Frame(0.0625f);
    EXPECT_TRUE(ray->GetBool("Active"));
    laser->active = false;
    // Frames of 0.0625 s are exact in binary and fall on both sides of the limit: 0.1875 s is
    // below 0.2 and the ray stays, 0.25 s is above and it goes off.
    for (int i = 0; i < 3; ++i) {   // 0.1875 s after the beam went off
        Frame(0.0625f);
        EXPECT_TRUE(ray->GetBool("Active")) << "frame " << i;
    }
    Frame(0.0625f);   // 0.25 s
    EXPECT_FALSE(ray->GetBool("Active"));

    laser->active = true;
    Frame(0.0625f);
    EXPECT_TRUE(ray->GetBool("Active"));
    // The beam was switched on again just before, so the restart itself has to clear the laser,
    // its animator and the decoration, without the lingering time.
    deco->Restart();
    EXPECT_FALSE(deco->active);
    EXPECT_FALSE(anim->GetBool("Active"));
    EXPECT_FALSE(ray->GetBool("Active"));
    EXPECT_FALSE(laser->active);
}

TEST_F(DeathDisplayTest, an_animated_decoration_lights_every_renderer_of_its_killing_override) {
    SceneObject* o = scene->CreateObject("Gate");
    auto* deco = o->AddComponent<LevelDecore_Animated>();
    Part left = MakePart(o, "Left"), right = MakePart(o, "Right");
    deco->animatedKillObjects.resize(1);
    // One collider stands for several renderers here, in contrast to the kill objects of the plain
    // decoration, which pair one with one.
    deco->animatedKillObjects[0].meshRenderers = {left.renderer, right.renderer};
    deco->animatedKillObjects[0].killCollider = left.collider;
    deco->animatedKillObjects[0].defaultMaterialAsset = own;
    deco->animatedKillObjects[0].indicateMaterialAsset = indication;

    // The right part has a collider but is not named as the killing one, so a hit on it lights
    // nothing, not even its own renderer.
    deco->ObjectKilledPlayer(right.collider);
    EXPECT_EQ(left.renderer->SharedMaterial(), own);
    deco->ObjectKilledPlayer(left.collider);
    EXPECT_EQ(left.renderer->SharedMaterial(), indication);
    EXPECT_EQ(right.renderer->SharedMaterial(), indication);
    EXPECT_TRUE(deco->indicatingHit);
    deco->Restart();
    EXPECT_EQ(left.renderer->SharedMaterial(), own);
    EXPECT_EQ(right.renderer->SharedMaterial(), own);
}

// The other objects ---------------------------------------------------------------------------

TEST_F(LevelObjectsTest, kill_objects_and_end_portals_show_when_in_place_and_hide_on_restart) {
    auto* killer = Make<LevelObject_KillObject>("Spikes");
    killer->animator = AddAnimator(killer->Owner(), kActiveController);
    auto* portal = Make<LevelObject_EndPortal>("Portal");
    portal->portalAnimator = AddAnimator(portal->Owner(), kActiveController);
    killer->ObjectInPlace();
    portal->ObjectInPlace();
    // Both must be in place. After the restart the check uses "or", so that either one still in
    // place makes it fail.
    EXPECT_TRUE(killer->inPlace && portal->inPlace);
    EXPECT_TRUE(killer->animator->GetBool("Active"));
    EXPECT_TRUE(portal->portalAnimator->GetBool("Active"));
    killer->Restart();
    portal->Restart();
    EXPECT_FALSE(killer->inPlace || portal->inPlace);
    EXPECT_FALSE(killer->animator->GetBool("Active"));
    EXPECT_FALSE(portal->portalAnimator->GetBool("Active"));
}

TEST_F(LevelObjectsTest, a_breakable_breaks_when_an_obstacle_enters_and_is_whole_again_after_a_restart) {
    SceneObject* o = scene->CreateObject("Crate");
    auto* crate = o->AddComponent<LevelObject_Breakable>();
    auto* solid = o->AddComponent<BoxCollider>();
    crate->breakCollider = solid;
    // Broken has no transition out of it, so the return to Waiting further down needs a reset by
    // Restart.
    Animator* anim = AddAnimator(o, R"({"parameters": [{"name": "Break", "type": "trigger"}],
      "states": [{"name": "Waiting"}, {"name": "Broken"}],
      "transitions": [{"from": "Waiting", "to": "Broken", "conditions": [{"parameter": "Break"}]}]})");
    crate->breakAnimator = anim;

    // The collider tagged as the runner must leave the crate solid; only the one tagged Obstacle
    // breaks it.
    crate->OnTriggerEnter(playerCollider);
    EXPECT_TRUE(solid->Enabled()) << "the runner does not break it";
    crate->OnTriggerEnter(otherCollider);
    EXPECT_FALSE(solid->Enabled());
    Frame(0.02f);
    EXPECT_EQ(anim->CurrentStateName(), "Broken");
    crate->Restart();
    EXPECT_TRUE(solid->Enabled());
    EXPECT_EQ(anim->CurrentStateName(), "Waiting");
}

TEST_F(LevelObjectsTest, a_cannon_waits_a_beat_and_a_half_of_tempo_then_shoots_whenever_ready) {
    Level* level = Make<Level>("Level");
    level->levelBPM = 120.0f;
    SceneObject* o = scene->CreateObject("Cannon");
    // Kept inactive until level and animator are set, because the timer is computed from the tempo
    // when the cannon wakes.
    o->SetActive(false);
    auto* cannon = o->AddComponent<LevelObject_Cannon>();
    cannon->level = level;
    Animator* anim = AddAnimator(o, R"({"parameters": [{"name": "Shoot", "type": "trigger"}],
      "clips": {"Fire": {"length": 0.5, "events": [{"time": 0.1, "function": "PlaySound"}]}},
      "states": [{"name": "Idle"}, {"name": "Fire", "clip": "Fire"}],
      "transitions": [{"from": "Idle", "to": "Fire", "conditions": [{"parameter": "Shoot"}]},
                      {"from": "Fire", "to": "Idle", "exitTime": 1.0}]})");
    cannon->cannonAnimator = anim;
    o->SetActive(true);
    EXPECT_FLOAT_EQ(cannon->timer, 3.0f);   // 120 / 60 * 1.5

    cannon->ObjectInPlace();
    // The shot on arrival does not wait for the timer. Its sound comes 0.1 s into the clip, well
    // within this second.
    Run(1.0f, 0.125f);
    EXPECT_EQ(Queued("sfx_laser"), 1u) << "the shot on arrival";
    // Now 2.5 s have passed, still short of the 3 s on the timer.
    Run(1.5f, 0.125f);
    EXPECT_EQ(Queued("sfx_laser"), 1u) << "still waiting for the timer";
    // This runs on to 4.5 s. The clip lasts 0.5 s, so the 1.5 s after the timer has run out leave
    // room for at least two more shots, three with the first. The exact number depends on how
    // frames fall, hence the lower bound.
    Run(2.0f, 0.125f);   // timer out at 3 s: shoots every time the animation is back in Idle
    EXPECT_GE(Queued("sfx_laser"), 3u);

    gameplay->currentState = State::waiting;
    Frame(0.125f);
    EXPECT_FLOAT_EQ(anim->speed, 0.0f);
    cannon->Restart();
    // A restart while frozen has to give back both the full timer and the normal speed, or the
    // next attempt would begin with a cannon that stands still.
    EXPECT_FLOAT_EQ(cannon->timer, 3.0f);
    EXPECT_FLOAT_EQ(anim->speed, 1.0f);
}

TEST_F(LevelObjectsTest, a_pendulum_swings_at_three_quarters_of_the_tempo_and_stops_outside_the_run) {
    Level* level = Make<Level>("Level");
    level->levelBPM = 160.0f;
    SceneObject* o = scene->CreateObject("Pendulum");
    auto* pendulum = o->AddComponent<LevelObject_Pendulum>();
    pendulum->level_ = level;
    Animator* anim = AddAnimator(o, kSwingController);
    pendulum->pendulumAnimator = anim;
    SceneObject* trail = o->CreateChild("Trail");
    pendulum->trail = trail;

    pendulum->ObjectInPlace();
    Frame(0.02f);
    EXPECT_FLOAT_EQ(anim->speed, 2.0f);   // 160 / 60 * 0.75
    EXPECT_TRUE(trail->ActiveSelf());
    // A stopped pendulum is one with animation speed zero: it keeps its pose and goes on from
    // there. The intro, checked below, counts as running.
    for (State s : {State::waiting, State::died, State::gameOver}) {
        gameplay->currentState = s;
        Frame(0.02f);
        EXPECT_FLOAT_EQ(anim->speed, 0.0f) << int(s);
    }
    gameplay->currentState = State::intro;
    Frame(0.02f);
    EXPECT_FLOAT_EQ(anim->speed, 2.0f);

    // Turned a quarter about y, it swings along the track: the restart switches its trail off.
    for (float yaw : {90.0f, 270.0f}) {
        // Switched on again for each angle, since the restart of the round before has turned it
        // off and would hide a failure.
        trail->SetActive(true);
        pendulum->startRot = Transform::EulerToQuat({0.0f, yaw, 0.0f});
        pendulum->Restart();
        EXPECT_FALSE(trail->ActiveSelf()) << yaw;
        EXPECT_EQ(anim->CurrentStateName(), "Start");
    }
    trail->SetActive(true);
    // At an angle that is not a quarter turn to either side, the restart leaves the trail as it
    // was.
    pendulum->startRot = Transform::EulerToQuat({0.0f, 45.0f, 0.0f});
    pendulum->Restart();
    EXPECT_TRUE(trail->ActiveSelf());
}

TEST_F(LevelObjectsTest, steady_frames_of_running_objects_allocate_nothing) {
    PoolManager* pools = MakeShakePool();
    // 160 / 60 * 0.25 * 1 = 0.667 s, so two seconds of counted frames contain several strikes.
    LevelObject_Hammer* hammer = MakeHammer(160.0f, 1, 0);   // a strike every 0.667 s
    auto* tile = Make<LevelObject_Disappearing>("Tile");
    tile->tileAnimator = AddAnimator(tile->Owner(), kHideController);
    tile->timeVisible = tile->timeInvisible = 0.1f;
    // Far more toggles than the 4 s of this test can use up, so the tile stays busy while
    // allocations are counted.
    tile->toggleIterations = 1000;
    auto* pendulum = Make<LevelObject_Pendulum>("Pendulum");
    pendulum->pendulumAnimator = AddAnimator(pendulum->Owner(), kSwingController);
    hammer->ObjectInPlace();
    tile->ObjectInPlace();
    pendulum->ObjectInPlace();
    // Shakes go back to the pool every frame, as their effects would.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Frame(1.0f / 60.0f);
            // Returned shakes can be used again. If they stayed out, each blow would need a new
            // instance and the count could not be zero.
            pools->ResetPool(PoolManager::ItemType::Effect);
        }
    };
    frames(120);   // warm up: every state, event and shake instance seen once
    // The warm-up's names are emptied but the slots stay, so the list keeps the memory it has
    // already grown to.
    for (auto& slot : sounds->soundsToPlay) slot.sound.clear();
    const int strikes = hammer->hammers;

    // Reset before the switch goes on, and nothing but the frames runs in between: a test macro or
    // a log line in there could allocate and spoil the result.
    gAllocations = 0;
    gCounting = true;
    frames(120);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0u);
    // Guards against a hollow pass: if the objects stood still, a count of zero allocations would
    // mean nothing.
    EXPECT_GE(hammer->hammers, strikes + 2) << "the hammer struck while counted";
    // The count runs from the start, so warm-up and measured frames together are 4 s of toggles
    // about 0.1 s apart; 20 is a cautious lower limit.
    EXPECT_GE(tile->toggleCount, 20);
}

// Edit-time aids ---------------------------------------------------------------------------------

TEST_F(LevelObjectsTest, the_edit_helper_lays_a_marker_at_every_bar_and_replaces_them_when_the_level_changes) {
    auto* helper = Make<LevelEditHelper>("EditHelper");
    SceneObject* marker = scene->CreateObject("Separator");
    helper->separator = marker;
    helper->length = 10;
    helper->LevelChanged();
    // A marker stands at the start and at every fourth beat: floor(10 / 4) + 1 = 3, at z = -0.75,
    // 5.25 and 11.25.
    ASSERT_EQ(helper->separators.size(), 3u);   // floor(10 / 4) + 1
    for (size_t i = 0; i < 3; ++i) {
        SceneObject* s = helper->separators[i].Get();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetTransform()->Parent(), helper->GetTransform());
        EXPECT_NEAR(s->GetTransform()->LocalPosition().z, 6.0f * float(i) - 0.75f, 1e-5f);
    }
    // A shorter level must remove markers too: floor(4 / 4) + 1 = 2.
    helper->length = 4;
    helper->LevelChanged();
    EXPECT_EQ(helper->separators.size(), 2u);
    // Counting the children as well shows that the old markers are gone from the scene and not
    // just from the list.
    EXPECT_EQ(helper->GetTransform()->ChildCount(), 2u);
}

TEST_F(LevelObjectsTest, the_edit_helper_removes_itself_when_the_game_director_runs) {
    SceneObject* directorObject = scene->CreateObject("Director");
    // Inactive, so the director does not start up. The helper only needs to find that an instance
    // exists.
    directorObject->SetActive(false);
    auto* director = directorObject->AddComponent<GameManager>();
    GameManager::Instance = director;
    SceneObject* o = scene->CreateObject("EditHelper");
    o->AddComponent<LevelEditHelper>();
    // This reference turns empty when the object is destroyed, so it can be asked afterwards,
    // where a raw pointer would dangle.
    Ref<SceneObject> ref(o);
    Frame(0.02f);
    // Cleared before the check, so that a failure cannot leave the pointer set for other tests.
    GameManager::Instance = nullptr;
    EXPECT_FALSE(ref);
}

// Scene data ---------------------------------------------------------------------------------------

TEST_F(LevelObjectsTest, level_objects_read_their_fields_records_and_enums_from_a_scene_file) {
    // The fixture registers only the animation and gameplay types. The scene text also uses types
    // such as MeshRenderer and Level, and loading needs all of them known by name.
    RegisterRenderTypes();
    RegisterCoreTypes();
    // References between components are written as object paths such as "Hammer/Head", enums as
    // their names and colours as hex text. Empty material names and a null animator are included
    // because they must load without a message.
    constexpr const char* kLevel = R"({
      "name": "Level_Data",
      "objects": [
        {"name": "Level", "components": [{"type": "Level", "levelBPM": 120}]},
        {"name": "Hammer", "position": [0, 0, 12],
         "components": [{"type": "LevelObject_Hammer", "level": "Level", "hammerHead": "Hammer/Head",
                         "beatsBetweenHammers": 2, "hammerAmount": 3, "tweenInBeatDelay": 2, "cullable": false,
                         "objectTransform": "Hammer",
                         "killObjects": [{"meshRenderer": "Hammer/Head", "killCollider": "Hammer/Head",
                                          "defaultMaterial": "", "indicationMaterial": ""}]}],
         "children": [{"name": "Head", "tag": "Obstacle",
                       "components": [{"type": "MeshRenderer", "mesh": "box"}, {"type": "BoxCollider"}]}]},
        {"name": "Rotator", "components": [{"type": "LevelObject_Rotator", "direction": "right"}],
         "children": [{"name": "Trigger", "components": [{"type": "BoxCollider", "isTrigger": true},
                                                         {"type": "LevelObject_Rotator_Collider", "rotator": "Rotator"}]}]},
        {"name": "Switcher", "components": [{"type": "LevelObject_ColorSwitcher", "switchColor": "#FF8000",
                                              "switchBackToDefault": true, "switchDuration": 0.75}]},
        {"name": "Gate", "components": [{"type": "LevelDecore_Animated", "animationType": "endsIn",
                                          "laserRays": [{"laser": "Gate/Beam", "laserAnimator": null}]}],
         "children": [{"name": "Beam", "components": [{"type": "Laser"}]}]},
        {"name": "Tile", "components": [{"type": "LevelObject_Disappearing", "timeVisible": 0.5, "timeInvisible": 0.25,
                                          "toggleIterations": 3}]}
      ]
    })";
    Scene* level = world.CreateScene("Level_Data");
    // Set up before the load so that no message is missed. Any line at all is a failure below,
    // warnings included, and is printed to show which field was not understood.
    Log::Capture log;
    std::string error;
    ASSERT_TRUE(SceneFile::LoadInto(*level, kLevel, "Level_Data.json", &error)) << error;
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    for (const auto& line : log.Lines()) ADD_FAILURE() << line;

    auto* hammer = level->Find("Hammer")->GetComponent<LevelObject_Hammer>();
    ASSERT_NE(hammer, nullptr);
    EXPECT_EQ(hammer->level->levelBPM, 120.0f);
    EXPECT_NEAR(hammer->timeBetweenHammers, 1.0f, 1e-5f) << "120 / 60 * 0.25 * 2, from the level it names";
    EXPECT_EQ(hammer->hammerAmount, 3);
    EXPECT_FLOAT_EQ(hammer->tweenInBeatDelay, 2.0f);
    EXPECT_FALSE(hammer->cullable);
    ASSERT_EQ(hammer->killObjects.size(), 1u);
    // The path in the file has become a live pointer to the collider on exactly that child.
    EXPECT_EQ(hammer->killObjects[0].killCollider->Owner(), level->Find("Hammer/Head"));
    auto* rotator = level->Find("Rotator")->GetComponent<LevelObject_Rotator>();
    EXPECT_EQ(rotator->direction, LevelObject_Rotator::Direction::right);
    EXPECT_EQ(level->Find("Rotator/Trigger")->GetComponent<LevelObject_Rotator_Collider>()->rotator.Get(), rotator);
    auto* switcher = level->Find("Switcher")->GetComponent<LevelObject_ColorSwitcher>();
    EXPECT_TRUE(switcher->switchBackToDefault);
    EXPECT_FLOAT_EQ(switcher->switchDuration, 0.75f);
    // The middle byte of #FF8000 is hexadecimal 80, that is 128, so green has to be 128 / 255.
    EXPECT_NEAR(switcher->switchColor.g, 128.0f / 255.0f, 1e-3f);
    auto* gate = level->Find("Gate")->GetComponent<LevelDecore_Animated>();
    EXPECT_EQ(gate->animationType, LevelDecore_Animated::Type::endsIn);
    ASSERT_EQ(gate->laserRays.size(), 1u);
    EXPECT_EQ(gate->laserRays[0].laser->Owner(), level->Find("Gate/Beam"));
    EXPECT_EQ(level->Find("Tile")->GetComponent<LevelObject_Disappearing>()->toggleIterations, 3);
}

// Registration ------------------------------------------------------------------------------------

TEST(LevelObjectRegistry, every_level_object_is_known_by_name_with_its_fields_and_animation_events) {
    RegisterAnimationTypes();
    RegisterGameplayTypes();
    TypeRegistry& r = TypeRegistry::Get();
    struct Case { const char* type; std::vector<const char*> fields; std::vector<const char*> methods; };
    // Scene files, animation events and other users find these members by text, so this list keeps
    // the names fixed. A renamed member fails here instead of being lost silently on loading.
    const std::vector<Case> cases = {
        {"LevelObject_Hammer", {"tweenInBeatDelay", "killObjects", "inPlace", "indicatingHit", "level", "hammerAnimator",
                                "hammerHead", "beatsBetweenHammers", "hammerAmount", "hammers", "timer", "timeBetweenHammers"},
         {"PlaySound", "Hammer", "HammeredOnce"}},
        {"LevelObject_Cannon", {"level", "cannonAnimator", "timer", "startPos", "targetRot"}, {"PlaySound"}},
        {"LevelObject_Collectable", {"type", "collectableAnimator", "particles", "collected"}, {}},
        {"LevelObject_Pendulum", {"level_", "pendulumAnimator", "trail"}, {}},
        {"LevelObject_Disappearing", {"tileAnimator", "timeVisible", "timeInvisible", "toggleIterations", "toggleCount",
                                      "visibleInLevel", "timer", "hideNext"}, {}},
        {"LevelObject_Rotator", {"direction", "rotated"}, {}},
        {"LevelObject_Rotator_Collider", {"rotator"}, {}},
        {"LevelObject_ColorSwitcher", {"switchColor", "switchBackToDefault", "switchDuration", "fromColor", "switching",
                                       "timer", "activated"}, {}},
        {"LevelObject_Breakable", {"breakCollider", "breakAnimator"}, {}},
        {"LevelObject_Animator", {"animator"}, {}},
        {"LevelObject_KillObject", {"animator"}, {}},
        {"LevelObject_EndPortal", {"portalAnimator"}, {}},
        {"LevelObjectGizmo", {"gizmoMesh"}, {}},
        {"LevelEditHelper", {"separator", "length"}, {"LevelChanged"}},
        {"LevelDecore", {"killObjects", "fadeObjects", "fadeCollider", "animator", "indicatingHit"}, {}},
        {"LevelDecore_Animated", {"animationType", "laserRays", "animatedKillObjects", "active", "fadeObjects"}, {}},
        {"Laser", {"active"}, {}},
        {"PoolObject_Laser", {"laser"}, {}},
    };
    for (const Case& c : cases) {
        const TypeInfo* t = r.Find(c.type);
        // Stops the test at the first unknown type, since its fields could not be looked up
        // through a null pointer.
        ASSERT_NE(t, nullptr) << c.type;
        for (const char* f : c.fields) EXPECT_NE(t->FindField(f), nullptr) << c.type << "." << f;
        for (const char* m : c.methods) EXPECT_NE(t->FindMethod(m), nullptr) << c.type << "." << m;
    }
    // Enum fields must be tied to the enum's full registered name, owner included, because that is
    // what lets a scene file write a value such as "right".
    EXPECT_EQ(r.Find("LevelObject_Collectable")->FindField("type")->codec.typeName, "GameplayManager.CollectType");
    EXPECT_EQ(r.Find("LevelObject_Rotator")->FindField("direction")->codec.typeName, "LevelObject_Rotator.Direction");
    EXPECT_EQ(r.Find("LevelDecore_Animated")->FindField("animationType")->codec.typeName, "LevelDecore_Animated.Type");
    ASSERT_NE(r.FindRecord("LevelObject.KillObject"), nullptr);
    // The registered names differ from the C++ members, which end in Asset. They also differ from
    // each other: level objects say indicationMaterial and decorations indicateMaterial, and
    // existing data depends on both spellings.
    EXPECT_NE(r.FindRecord("LevelObject.KillObject")->FindField("indicationMaterial"), nullptr);
    EXPECT_NE(r.FindRecord("LevelDecore.KillObject")->FindField("indicateMaterial"), nullptr);
    EXPECT_NE(r.FindRecord("LevelDecore.FadeObject")->FindField("fadeMaterial"), nullptr);
    EXPECT_NE(r.FindRecord("LevelDecore_Animated.LaserRay")->FindField("laserTimer"), nullptr);
    EXPECT_NE(r.FindRecord("LevelDecore_Animated.KillObjectOverride")->FindField("meshRenderers"), nullptr);
}

} // namespace
} // namespace kvx::test
