// The runner: its speed from the tempo, lanes, jumps and glides, falling into
// gaps, what kills it, the end portal, camera shake, checkpoints, and the
// swipe callbacks that feed it. Each test builds a small world: a ground box
// on the "Track" layer, the run's managers and the runner's hierarchy.
#include "gameplay/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "core/debug_manager.h"
#include "core/game_manager.h"
#include "core/level_manager.h"
#include "core/register_types.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/particle_system.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_system.h"
#include "engine/core/layers.h"
#include "engine/core/resources.h"
#include "engine/animation/register_types.h"
#include "engine/core/scene.h"
#include "engine/core/scene_file.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/curved_world.h"
#include "engine/render/register_types.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/register_types.h"
#include "support/fresh_managers.h"
#include "ui/menu_animation.h"

// The allocation counter of this binary lives in pool_allocation_test.cpp
// (support/counting_new.h replaces operator new once per binary); these are
// the same inline variables.
namespace kvx::test {
// These must keep the same names and types as in the other test file, or the two declarations
// would no longer be one variable. Being atomic, the counter loses no allocation made on another
// thread.
inline std::atomic<bool> gCounting{false};
inline std::atomic<size_t> gAllocations{0};
} // namespace kvx::test

namespace kvx::test {
namespace {

using State = GameplayManager::GameplayState;

constexpr float kFrame = 1.0f / 60.0f;

class PlayerTest : public ::testing::Test {
protected:
    // Builds the world in dependency order: layers are registered before NameToLayer looks them
    // up, and the runner's hierarchy exists before the managers are initialised, because
    // LevelManager passes the initialisation on to the player.
    PlayerTest() {
        RegisterGameLayers();
        RegisterGameplayTypes();
        // The fixed step equals the frame that the tests pass to world.Step.
        world.time.fixedDeltaTime = kFrame;
        scene = world.CreateScene("Main");

        SceneObject* managers = scene->CreateObject("Managers");
        debug = managers->CreateChild("DebugManager")->AddComponent<DebugManager>();
        gameplay = managers->CreateChild("GameplayManager")->AddComponent<GameplayManager>();
        swipes = managers->CreateChild("SwipeManager")->AddComponent<SwipeManager>();
        levels = managers->CreateChild("LevelManager")->AddComponent<LevelManager>();

        // The track: tiles 6 wide and 20 long, their tops at y = 0, from z = -40 to 360.
        for (int i = 0; i < 20; ++i) AddTrackTile(-30.0f + 20.0f * static_cast<float>(i));

        BuildRunner();
        levels->player = player;

        // The manager order of the main scene: GameplayManager and SwipeManager before LevelManager.
        debug->Initialize();
        gameplay->Initialize();
        swipes->Initialize();
        levels->Initialize();   // initialises the player
        // Counts raises of PlayerDied over the whole test. Tests that loop over cases set it back
        // to 0 themselves.
        gameplay->PlayerDied.Add([this] { ++deaths; });
    }


    // A piece of track with its top at y = 0. Pieces stay short: a ray against one
    // box much longer than 50 units is not reliable.
    void AddTile(float centerZ, float length) {
        SceneObject* tile = scene->CreateObject("Track");
        tile->SetLayer(Layers::NameToLayer("Track"));
        // The box is 1 high, so a centre at -0.5 puts its top at 0.
        tile->GetTransform()->SetPosition(glm::vec3(0.0f, -0.5f, centerZ));
        BoxCollider* box = tile->AddComponent<BoxCollider>();
        box->size = glm::vec3(6.0f, 1.0f, length);
        // Remembered so that SetGround can switch this tile later.
        track.push_back(box);
    }
    void AddTrackTile(float centerZ) { AddTile(centerZ, 20.0f); }
    // Touches just the tiles added so far. A test can therefore switch the whole track off and
    // then add new tiles, which stay enabled, to lay out a gap.
    void SetGround(bool present) {
        for (BoxCollider* box : track) box->SetEnabled(present);
    }

    // The follow root carries the run along z, and the body beneath it takes the lane offset and
    // the jump height. The collider hangs beside the body, not under it, so it does not inherit
    // the body's height and the player has to move it across the lanes.
    void BuildRunner() {
        SceneObject* root = scene->CreateObject("PlayerRoot");
        player = root->AddComponent<Player>();
        // Only the Track layer counts as ground here. The boxes from MakeBox are on LevelObjects
        // and cannot hold the runner up.
        player->obstacleMask = static_cast<int>(Layers::Mask({"Track"}));

        SceneObject* follow = root->CreateChild("FollowRoot");
        SceneObject* body = follow->CreateChild("Body");
        SceneObject* rig = body->CreateChild("CameraOffset");
        rig->GetTransform()->SetLocalPosition(glm::vec3(0.0f, 1.6f, 0.0f));
        SceneObject* cam = rig->CreateChild("GameCamera");
        camera = cam->AddComponent<Camera>();
        SceneObject* particles = rig->CreateChild("Dust");
        // A rotation other than identity, so the portal test can tell whether the particles really
        // keep it.
        particles->GetTransform()->SetRotation(Transform::EulerToQuat(glm::vec3(0.0f, 30.0f, 0.0f)));
        dust = particles->AddComponent<ParticleSystem>();

        SceneObject* colliderObject = follow->CreateChild("Collider");
        colliderObject->SetLayer(Layers::NameToLayer("Player"));
        capsule = colliderObject->AddComponent<CapsuleCollider>();
        capsule->isTrigger = true;
        capsule->radius = 0.3f;
        capsule->height = 1.8f;
        // Half the height of 1.8, which puts the foot of the capsule on the ground. These are the
        // values it must return to after a jump or glide.
        capsule->center = glm::vec3(0.0f, 0.9f, 0.0f);
        colliderObject->AddComponent<PlayerCollider>()->player = player;

        player->followRoot = follow->GetTransform();
        player->playerNode = body->GetTransform();
        player->cameraNode = rig->GetTransform();
        player->playerCollider = capsule;
        player->rayPoint = rig->GetTransform();
        player->levelParticles.push_back(dust);
    }

    // A frame of the run, as LevelManager drives it: the run's frame time, then the player.
    void Tick(float dt = kFrame) {
        // The world itself is not stepped here, so no physics contact or input arrives during
        // Tick. Tests call the swipe methods and TriggerEntered by hand, or use world.Step when
        // they want the real path.
        gameplay->gameplayDeltaTime = dt;
        world.time.deltaTime = dt;
        player->Tick();
    }
    void Run(float seconds, float dt = kFrame) {
        // Rounded, not truncated: 0.35 / 0.05 may come out just under 7 in floats and would lose a
        // frame.
        const int frames = static_cast<int>(std::lround(seconds / dt));
        for (int i = 0; i < frames; ++i) Tick(dt);
    }

    // The start swipe: playing, and the player set up for the tempo.
    void StartRun(float bpm = 160.0f) {
        // Does not move the runner. Tests that start several runs call Restart first, and
        // checkpoint tests rely on the position being kept.
        gameplay->SetState(State::playing);
        player->Setup(bpm);
    }
    // Past the input block (0.2 s) and the immortal first second.
    void StartRunAndSettle(float bpm = 160.0f) {
        // At the default 160 bpm the runner has covered about 4.2 units when this returns.
        StartRun(bpm);
        Run(1.05f);
    }

    // Makes a trigger box for the player to meet. The tag decides what the contact means, and the
    // returned object gives tests the collider to hand to TriggerEntered.
    SceneObject* MakeBox(const std::string& name, const std::string& tag, glm::vec3 position, glm::vec3 size) {
        SceneObject* o = scene->CreateObject(name);
        o->SetTag(tag);
        o->SetLayer(Layers::NameToLayer("LevelObjects"));
        o->GetTransform()->SetPosition(position);
        BoxCollider* box = o->AddComponent<BoxCollider>();
        box->isTrigger = true;
        box->size = size;
        return o;
    }

    float BodyX() const { return player->playerNode->LocalPosition().x; }
    float BodyY() const { return player->playerNode->LocalPosition().y; }
    float RunnerZ() const { return player->followRoot->Position().z; }
    void PlaceRunnerAt(float z) { player->followRoot->SetPosition(glm::vec3(0.0f, 0.0f, z)); }
    float RigRoll() const {   // degrees, -180..180
        // Brings an angle given as 0 to 360 into the signed range: 315 becomes -45.
        const float z = Transform::QuatToEuler(player->cameraNode->LocalRotation()).z;
        return z > 180.0f ? z - 360.0f : z;
    }

    World world;

    // Declared after world, so it is destroyed before world.
    FreshManagers managers;
    // The raw pointers below refer to objects that belong to the world's scene. The fixture does
    // not delete them.
    Scene* scene = nullptr;
    DebugManager* debug = nullptr;
    GameplayManager* gameplay = nullptr;
    SwipeManager* swipes = nullptr;
    LevelManager* levels = nullptr;
    std::vector<BoxCollider*> track;
    int deaths = 0;   // PlayerDied raised
    Player* player = nullptr;
    Camera* camera = nullptr;
    ParticleSystem* dust = nullptr;
    CapsuleCollider* capsule = nullptr;
};

// Speed and tempo -------------------------------------------------------------------------

TEST_F(PlayerTest, one_beat_of_track_passes_per_beat_of_music) {
    struct Case {
        float bpm, unitsPerSecond;
    };
    // A beat is 1.5 units long, so the speed is bpm / 60 * 1.5: at 160 bpm, 2.667 beats a second
    // give 4 units.
    for (const Case c : {Case{160.0f, 4.0f}, Case{120.0f, 3.0f}, Case{90.0f, 2.25f}}) {
        SCOPED_TRACE(c.bpm);
        // Takes the runner back to the start, so that each tempo runs over the same stretch of
        // track.
        player->Restart();
        StartRun(c.bpm);
        EXPECT_FLOAT_EQ(player->runSpeed, c.unitsPerSecond);
        const float z0 = RunnerZ();
        Run(1.0f);
        EXPECT_NEAR(RunnerZ() - z0, c.unitsPerSecond, 1e-3f);
    }
}

TEST_F(PlayerTest, slow_songs_stretch_jumps_and_glides_by_up_to_a_quarter) {
    struct Case {
        float bpm, multiplier;
    };
    // The expected values lie on a line from 1 at 140 bpm to 1.25 at 120 bpm and stay flat outside
    // it. At 130 bpm, half-way, that gives 1.125.
    for (const Case c : {Case{180.0f, 1.0f}, Case{140.0f, 1.0f}, Case{130.0f, 1.125f}, Case{120.0f, 1.25f},
                         Case{80.0f, 1.25f}}) {
        SCOPED_TRACE(c.bpm);
        player->Setup(c.bpm);
        EXPECT_FLOAT_EQ(player->levelJumpMultiplier, c.multiplier);
        EXPECT_FLOAT_EQ(player->levelGlideMultiplier, c.multiplier);
    }
}

TEST_F(PlayerTest, at_120_bpm_a_jump_lasts_three_quarters_of_a_second) {
    StartRunAndSettle(120.0f);
    // A coarse step that divides the jump evenly: the 0.6 s jump times 1.25 is 0.75 s, or 15
    // frames.
    const float dt = 0.05f;
    player->SwipedUp();
    Tick(dt);
    EXPECT_FLOAT_EQ(player->jumpTimer, 0.75f);
    // Seven frames, after which 0.40 s of the jump are left. The next seven leave 0.05 s, and the
    // two after that end it.
    Run(0.35f, dt);
    EXPECT_GT(BodyY(), 0.5f) << "the body is in the air half-way through";
    Run(0.35f, dt);
    EXPECT_GT(player->jumpTimer, 0.0f) << "still jumping after 0.7 s";
    Run(0.1f, dt);
    EXPECT_LE(player->jumpTimer, 0.0f) << "landed by 0.8 s";
    Run(0.5f, dt);
    EXPECT_NEAR(BodyY(), 0.0f, 0.02f);
}

// Lanes -----------------------------------------------------------------------------------

TEST_F(PlayerTest, two_left_swipes_reach_the_left_lane_and_a_third_does_nothing) {
    StartRunAndSettle();
    // Starting from the right lane gives the left swipes two lanes to cross before the third one
    // meets the edge.
    player->SwipedRight();
    Tick();
    Run(0.6f);
    ASSERT_EQ(player->currentLane, 1);
    ASSERT_NEAR(BodyX(), 1.5f, 1e-3f);
    // Lanes are 1.5 apart. The third entry repeats the second because the lane index stops at -1.
    const float expected[3] = {0.0f, -1.5f, -1.5f};
    for (int swipe = 0; swipe < 3; ++swipe) {
        SCOPED_TRACE(swipe);
        player->SwipedLeft();
        Tick();
        // The lane index changes in the very frame that takes the swipe, while the body needs the
        // following run to get there.
        EXPECT_EQ(player->currentLane, swipe == 0 ? 0 : -1);
        Run(0.6f);
        EXPECT_NEAR(BodyX(), expected[swipe], 1e-3f);
    }
}

TEST_F(PlayerTest, swipes_in_the_first_fifth_of_a_second_are_ignored) {
    StartRun();
    Run(0.1f);
    // Both kinds of swipe are given at 0.1 s, so the test shows that the block covers lane changes
    // as well as jumps.
    player->SwipedRight();
    player->SwipedUp();
    Tick();
    EXPECT_EQ(player->currentLane, 0);
    EXPECT_LE(player->jumpTimer, 0.0f);
    Run(0.2f);
    // By now 19 frames, about 0.32 s, have passed, which is beyond the block.
    player->SwipedRight();
    Tick();
    EXPECT_EQ(player->currentLane, 1);
}

TEST_F(PlayerTest, the_camera_leans_into_a_lane_change_and_straightens_after_it) {
    StartRunAndSettle();
    player->SwipedRight();
    Tick();
    // Sampled while the body is still moving across, since the lean exists only around the lane
    // change.
    Run(0.1f);
    EXPECT_LT(player->tiltOffset, -1.0f) << "moving right rolls the camera to the right (negative z)";
    EXPECT_LT(RigRoll(), -1.0f);
    Run(2.0f);
    EXPECT_NEAR(player->tiltOffset, 0.0f, 0.1f);
    // The collider follows the body across, at ground level.
    EXPECT_NEAR(player->playerColliderTransform->LocalPosition().x, 1.5f, 1e-3f);
    // The height stays at 0 because the run has no jump in it. Only the sideways offset is taken
    // over.
    EXPECT_FLOAT_EQ(player->playerColliderTransform->LocalPosition().y, 0.0f);
}

// Jumps and glides ------------------------------------------------------------------------

TEST_F(PlayerTest, a_new_jump_may_start_only_in_the_last_tenth_of_a_second_of_the_old_one) {
    struct Case {
        float left;
        bool restarts;
    };
    // The limit itself belongs to the allowed range: exactly 0.1 s left restarts the jump, 0.15 s
    // does not.
    for (const Case c : {Case{0.15f, false}, Case{0.1f, true}, Case{0.0f, true}}) {
        SCOPED_TRACE(c.left);
        player->Restart();
        StartRunAndSettle();
        player->SwipedUp();
        Tick();
        // Written directly, as counting frames down would reach the limit only to within rounding.
        player->jumpTimer = c.left;
        player->SwipedUp();
        Tick(0.0f);   // a frame that takes no time: the swipe meets exactly c.left
        // At 160 bpm the multiplier is 1, so a restarted jump shows the full 0.6 s. A refused one
        // leaves the timer untouched, because the frame took no time.
        EXPECT_FLOAT_EQ(player->jumpTimer, c.restarts ? 0.6f : c.left);
    }
}

TEST_F(PlayerTest, a_down_swipe_during_a_jump_ends_it_and_glides_from_eight_tenths) {
    StartRunAndSettle();
    player->SwipedUp();
    Tick();
    Run(0.2f);
    // About 0.4 s of the jump are left here. Without this check the glide could be starting from
    // the ground, and the zero below would prove nothing.
    ASSERT_GT(player->jumpTimer, 0.0f);
    player->SwipedDown();
    Tick();
    EXPECT_FLOAT_EQ(player->jumpTimer, 0.0f);
    EXPECT_FLOAT_EQ(player->slideTimer, 0.8f * 0.6f);
    // Gliding, the capsule is low: 1 high around y 0.6.
    EXPECT_FLOAT_EQ(capsule->height, 1.0f);
    EXPECT_FLOAT_EQ(capsule->center.y, 0.6f);
    // Longer than the 0.48 s glide, so the capsule must be back at its normal size.
    Run(0.6f);
    EXPECT_FLOAT_EQ(capsule->height, 1.8f);
    EXPECT_FLOAT_EQ(capsule->center.y, 0.9f);
}

TEST_F(PlayerTest, a_glide_restarts_only_once_half_of_it_is_over) {
    StartRunAndSettle();
    player->SwipedDown();
    Tick();
    const float glide = 0.48f;   // 0.8 of 0.6 s
    Run(0.1f);                   // 0.38 left: more than half of 0.6
    player->SwipedDown();
    Tick();
    // The timer stands near 0.36 here. A restart would have put it back to 0.48, so staying below
    // 0.38 shows that the swipe was refused.
    EXPECT_LT(player->slideTimer, glide - 0.1f);
    Run(0.1f);                   // about 0.26 left: less than half
    player->SwipedDown();
    Tick();
    // The limit is half of the full 0.6 s, that is 0.3 s, and not half of the shortened 0.48 s
    // glide.
    EXPECT_FLOAT_EQ(player->slideTimer, glide);
}

TEST_F(PlayerTest, a_jump_lifts_the_capsule_while_it_lasts) {
    StartRunAndSettle();
    player->SwipedUp();
    Tick();
    // The capsule now spans 1.4 to 2.2 instead of 0 to 1.8, so it clears what stands low on the
    // track without the collider object itself leaving the ground.
    EXPECT_FLOAT_EQ(capsule->height, 0.8f);
    EXPECT_FLOAT_EQ(capsule->center.y, 1.8f);
    // Outlasts the 0.6 s jump, after which the normal capsule has to return.
    Run(0.7f);
    EXPECT_FLOAT_EQ(capsule->height, 1.8f);
    EXPECT_FLOAT_EQ(capsule->center.y, 0.9f);
}

// Sounds ----------------------------------------------------------------------------------

TEST_F(PlayerTest, each_move_plays_its_sound_at_once_and_a_landing_or_glide_end_once) {
    world.Module<AudioSystem>().autoRender = false;   // voices stay where Play left them: counts add up
    SceneObject* o = scene->CreateObject("AudioManager");
    // The object is inactive while the manager is added, so its manifest setting is in place
    // before the object is activated.
    o->SetActive(false);
    AudioManager* audio = o->AddComponent<AudioManager>();
    audio->manifest = "";
    o->SetActive(true);
    for (const char* name : {"sfx_changelane", "sfx_jump", "sfx_jump_land", "sfx_glide", "sfx_glide_end"}) {
        SoundDef d;
        d.name = name;
        d.maxInstances = 0;
        audio->SetSound(d, {AudioClip::FromSamples(name, 1, std::vector<float>(48000, 0.1f))});
    }
    // As no voice finishes here, the number playing is also the number of times the sound has been
    // started.
    auto count = [&](const char* name) { return audio->PlayingCount(name); };

    StartRunAndSettle();
    player->SwipedLeft();
    Tick();
    EXPECT_EQ(count("sfx_changelane"), 1u);

    player->SwipedUp();
    Tick();
    EXPECT_EQ(count("sfx_jump"), 1u);
    Run(0.3f);   // half-way
    EXPECT_EQ(count("sfx_jump_land"), 0u);
    Run(0.1f);   // past 60 % of the 0.6 s jump
    EXPECT_EQ(count("sfx_jump_land"), 1u);
    // Runs on past the end of the jump to show that the landing sound is not repeated.
    Run(0.5f);
    EXPECT_EQ(count("sfx_jump_land"), 1u);

    player->SwipedDown();
    Tick();
    EXPECT_EQ(count("sfx_glide"), 1u);
    Run(0.6f);
    EXPECT_EQ(count("sfx_glide_end"), 1u);

    // A lane change during a glide stands for its end: no glide-end sound after it.
    player->SwipedDown();
    Tick();
    player->SwipedRight();
    Tick();
    // Long enough for the glide to end, so a glide-end sound would have been counted by now.
    Run(0.6f);
    EXPECT_EQ(count("sfx_glide"), 2u);
    EXPECT_EQ(count("sfx_changelane"), 2u);
    EXPECT_EQ(count("sfx_glide_end"), 1u);
}

// Falling ---------------------------------------------------------------------------------

TEST_F(PlayerTest, with_no_ground_the_runner_sinks_at_seven_units_a_second_and_dies_below_minus_two) {
    StartRunAndSettle();
    SetGround(false);
    // 7 units a second over 0.1 s gives -0.7, and the second step doubles it.
    Tick(0.1f);
    EXPECT_FLOAT_EQ(player->fallLength, -0.7f);
    Tick(0.1f);
    EXPECT_FLOAT_EQ(player->fallLength, -1.4f);
    EXPECT_EQ(deaths, 0);
    int frames = 0;
    // From -1.4, a frame adds about -0.117: five frames reach -1.98 and the sixth -2.1. The limit
    // of 60 frames keeps the loop finite if no death comes.
    for (; frames < 60 && deaths == 0; ++frames) Tick();
    EXPECT_EQ(deaths, 1);
    EXPECT_LT(BodyY(), -2.0f);
    EXPECT_GT(BodyY(), -2.6f) << "it dies on the first frame below -2";
}

TEST_F(PlayerTest, ground_found_before_half_a_unit_lets_the_runner_rise_at_five_units_a_second) {
    StartRunAndSettle();
    SetGround(false);
    Tick(0.05f);
    // 0.05 s at 7 units a second. This is still above -0.5, so the fall can be undone.
    EXPECT_FLOAT_EQ(player->fallLength, -0.35f);
    SetGround(true);
    Tick(0.05f);
    // Rising 5 * 0.05 = 0.25 from -0.35 leaves -0.1. The next step would overshoot to 0.15, and
    // the check after it shows that the value stops at 0.
    EXPECT_NEAR(player->fallLength, -0.1f, 1e-5f);
    Tick(0.05f);
    EXPECT_FLOAT_EQ(player->fallLength, 0.0f);
    EXPECT_EQ(gameplay->GetGameplayState(), State::playing);
}

TEST_F(PlayerTest, past_half_a_unit_a_fall_cannot_be_stopped) {
    StartRunAndSettle();
    SetGround(false);
    // Sinks to -0.7 in one step, past the -0.5 limit.
    Tick(0.1f);
    SetGround(true);
    Tick(0.1f);
    // The ground is back, yet the fall goes on by another 0.7.
    EXPECT_FLOAT_EQ(player->fallLength, -1.4f);
}

TEST_F(PlayerTest, a_gap_in_the_track_swallows_the_runner) {
    // The track ends at z 10 and starts again at z 20.
    SetGround(false);
    // Added after the switch-off, so these two tiles are the only ground: this one ends at z 10,
    // and the next begins at z 20.
    AddTrackTile(0.0f);
    AddTrackTile(30.0f);
    StartRunAndSettle();
    // The runner is at about z 4.2 and does 4 units a second, so it reaches the edge after some
    // 1.5 s. Sinking 2 units takes about 0.3 s more, little over a unit of track, well before the
    // far side.
    for (int i = 0; i < 600 && deaths == 0; ++i) Tick();
    EXPECT_EQ(deaths, 1);
    EXPECT_GT(RunnerZ(), 10.0f);
    EXPECT_LT(RunnerZ(), 20.0f);
}

TEST_F(PlayerTest, a_jump_over_level_track_lands_without_starting_a_fall) {
    // The probes start 2 above the body and reach 3: the jump must be low enough
    // again when it stops holding the runner up (0.2 s before its end).
    for (const float bpm : {240.0f, 160.0f, 130.0f, 120.0f, 90.0f}) {
        SCOPED_TRACE(bpm);
        player->Restart();
        StartRunAndSettle(bpm);
        player->SwipedUp();
        float highest = 0.0f;
        // 90 frames are 1.5 s, twice the longest jump of 0.75 s, so the landing and a stretch of
        // running after it are covered too.
        for (int i = 0; i < 90; ++i) {
            Tick();
            highest = std::max(highest, BodyY());
            ASSERT_GE(player->fallLength, 0.0f) << "frame " << i;
        }
        EXPECT_GT(highest, 0.8f);
        // The bound on the highest point shows that there was a jump at all, and this one that it
        // came fully down.
        EXPECT_NEAR(BodyY(), 0.0f, 1e-3f);
    }
}

TEST_F(PlayerTest, a_jump_holds_the_runner_up_over_a_short_gap) {
    for (const bool jump : {false, true}) {
        SCOPED_TRACE(jump ? "jumping" : "running");
        // A gap of one and a half beats, from z 30 to 32.25.
        SetGround(false);
        // The switch-off before this also takes out the tiles of the previous round, so a round
        // stands on its own pair: z -10 to 30 and 32.25 to 72.25.
        AddTile(10.0f, 40.0f);
        AddTile(52.25f, 40.0f);
        player->Restart();
        // The running round ends in a death, which must not count in the jumping round.
        deaths = 0;
        StartRunAndSettle();
        while (RunnerZ() < 30.3f) Tick();
        if (jump) player->SwipedUp();
        // 6 units at 160 bpm, which brings a surviving runner to about z 36, well onto the second
        // piece.
        Run(1.5f);
        EXPECT_EQ(deaths, jump ? 0 : 1);
        if (jump) {
            EXPECT_FLOAT_EQ(player->fallLength, 0.0f);
        }
    }
}

TEST_F(PlayerTest, spectator_mode_ignores_gaps_and_obstacles) {
    debug->spectatorMode = true;
    StartRunAndSettle();
    SetGround(false);
    Run(1.0f);
    EXPECT_FLOAT_EQ(player->fallLength, 0.0f);
    SceneObject* wall = MakeBox("Wall", "Obstacle", glm::vec3(0.0f, 0.5f, RunnerZ()), glm::vec3(1.0f, 1.0f, 0.2f));
    // The immortal first second is over by now, so only spectator mode can be what spares the
    // runner.
    player->TriggerEntered(wall->GetComponent<BoxCollider>());
    EXPECT_EQ(gameplay->GetGameplayState(), State::playing);
}

// The first second ------------------------------------------------------------------------

TEST_F(PlayerTest, in_the_first_second_obstacles_do_nothing_and_the_runner_does_not_fall) {
    SetGround(false);
    // Deliberately without settling: the test looks at the time that StartRunAndSettle skips.
    StartRun();
    SceneObject* wall = MakeBox("Wall", "Obstacle", glm::vec3(0.0f, 0.5f, 0.0f), glm::vec3(1.0f, 1.0f, 0.2f));
    Run(0.9f);
    EXPECT_FLOAT_EQ(player->fallLength, 0.0f);
    player->TriggerEntered(wall->GetComponent<BoxCollider>());
    EXPECT_EQ(gameplay->GetGameplayState(), State::playing);
    // Brings the run to 1.1 s. With no ground the fall begins as soon as the first second is over.
    Run(0.2f);
    EXPECT_LT(player->fallLength, 0.0f);
}

// Obstacles and shields -------------------------------------------------------------------

TEST_F(PlayerTest, only_the_front_of_a_long_obstacle_kills) {
    struct Case {
        float depth, runnerZ;
        bool kills;
    };
    // A 2-deep obstacle centred at z 10 forgives from z 11.2 on; a thin one never forgives.
    for (const Case c : {Case{2.0f, 9.0f, true}, Case{2.0f, 11.1f, true}, Case{2.0f, 11.3f, false},
                         Case{0.2f, 11.3f, true}}) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " at z " << c.runnerZ);
        player->Restart();
        deaths = 0;
        StartRunAndSettle();
        // The obstacle is built at the same place for each case, and only its depth and the
        // runner's position differ.
        SceneObject* o = MakeBox("Obstacle", "Obstacle", glm::vec3(0.0f, 0.5f, 10.0f), glm::vec3(1.0f, 1.0f, c.depth));
        // Settling has moved the runner, so it is placed again just before the contact.
        PlaceRunnerAt(c.runnerZ);
        player->TriggerEntered(o->GetComponent<BoxCollider>());
        EXPECT_EQ(deaths, c.kills ? 1 : 0);
        // Removed at once, so that obstacles of earlier cases do not pile up at the same spot.
        world.DestroyImmediate(o);
    }
}

TEST_F(PlayerTest, a_death_stops_time_shows_the_death_and_stops_the_particles) {
    StartRunAndSettle();
    EXPECT_TRUE(dust->emissionEnabled);
    SceneObject* wall = MakeBox("Wall", "Obstacle", glm::vec3(0.0f, 0.5f, RunnerZ()), glm::vec3(1.0f, 1.0f, 0.2f));
    int flashes = 0;
    gameplay->FullScreenFlash.Add([&](GameplayManager::FlashType t) {
        EXPECT_EQ(t, GameplayManager::FlashType::redSlow);
        ++flashes;
    });
    // Calls the contact handler directly. All effects are checked without another tick, so the
    // death has to be handled within this call.
    player->TriggerEntered(wall->GetComponent<BoxCollider>());
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(flashes, 1);
    EXPECT_FLOAT_EQ(camera->nearClip, 0.01f);
    EXPECT_FALSE(dust->emissionEnabled);
    EXPECT_TRUE(levels->IsPaused());
}

TEST_F(PlayerTest, an_obstacle_contact_through_the_physics_world_kills) {
    StartRunAndSettle();
    MakeBox("Wall", "Obstacle", glm::vec3(0.0f, 0.5f, RunnerZ() + 0.1f), glm::vec3(2.0f, 1.0f, 0.2f));
    // The contact comes from the physics step and not from a direct call, so this also covers the
    // layers, the trigger boxes and the PlayerCollider that links the capsule to the player.
    world.Step(kFrame, kFrame);
    EXPECT_EQ(deaths, 1);
}

TEST_F(PlayerTest, a_shield_absorbs_one_hit_and_gives_a_tenth_of_a_second) {
    StartRunAndSettle();
    gameplay->ActivateShield();
    int broke = 0;
    gameplay->ShieldBroke.Add([&] { ++broke; });
    SceneObject* wall = MakeBox("Wall", "Obstacle", glm::vec3(0.0f, 0.5f, RunnerZ()), glm::vec3(1.0f, 1.0f, 0.2f));
    Collider* col = wall->GetComponent<BoxCollider>();

    player->TriggerEntered(col);
    EXPECT_EQ(gameplay->GetGameplayState(), State::playing);
    EXPECT_EQ(broke, 1);
    EXPECT_EQ(gameplay->shieldsSpent, 1);
    EXPECT_FALSE(gameplay->IsShieldActive());
    // This short immunity keeps the same obstacle from killing right after it broke the shield.
    EXPECT_FLOAT_EQ(player->immortalTimer, 0.1f);

    player->TriggerEntered(col);   // still immune
    EXPECT_EQ(gameplay->GetGameplayState(), State::playing);
    // Longer than the 0.1 s of immunity. The shield is spent, so the next contact with the same
    // box kills.
    Run(0.15f);
    player->TriggerEntered(col);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(broke, 1);
}

// The end portal --------------------------------------------------------------------------

TEST_F(PlayerTest, dying_inside_the_end_portal_finishes_the_level) {
    StartRunAndSettle();
    // With a checkpoint passed an ordinary death would wait in `died` for the checkpoint popup.
    gameplay->HitCheckpoint(1, 0.5f);
    // A local count with its own listener. It hides the fixture's member of the same name within
    // this test.
    int deaths = 0;
    gameplay->PlayerDied.Add([&] { ++deaths; });
    SceneObject* portal = MakeBox("Portal", "EndTrigger", glm::vec3(0.0f, 1.0f, RunnerZ()), glm::vec3(3.0f, 3.0f, 1.0f));
    player->TriggerEntered(portal->GetComponent<BoxCollider>());
    EXPECT_TRUE(player->enteredPortal);
    EXPECT_FLOAT_EQ(levels->targetFOV, 160.0f);
    EXPECT_FLOAT_EQ(levels->fovDuration, 1.25f);

    SceneObject* wall = MakeBox("Wall", "Obstacle", glm::vec3(0.0f, 0.5f, RunnerZ()), glm::vec3(1.0f, 1.0f, 0.2f));
    // The same contact that kills elsewhere. Inside the portal it ends the level instead, so
    // PlayerDied is not raised and time is not stopped.
    player->TriggerEntered(wall->GetComponent<BoxCollider>());
    EXPECT_EQ(deaths, 0);
    EXPECT_FALSE(gameplay->died);
    EXPECT_NE(gameplay->GetGameplayState(), State::died) << "a death with a checkpoint would wait here";
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting) << "gameOver hands over to waiting";
    EXPECT_FALSE(levels->IsPaused());
}

TEST_F(PlayerTest, in_the_end_portal_the_camera_rolls_to_minus_45_and_swipes_stop) {
    StartRunAndSettle();
    const glm::quat dustRotation = dust->GetTransform()->Rotation();
    SceneObject* portal = MakeBox("Portal", "EndTrigger", glm::vec3(0.0f, 1.0f, RunnerZ()), glm::vec3(3.0f, 3.0f, 1.0f));
    player->TriggerEntered(portal->GetComponent<BoxCollider>());
    Run(1.0f);
    EXPECT_NEAR(player->portalTimer, 1.0f, 1e-3f);
    // Given after a full second in the portal, far beyond the input block of a new run, so the
    // portal is what stops it.
    player->SwipedLeft();
    Tick();
    EXPECT_EQ(player->currentLane, 0);
    Run(2.0f);
    // About 3 s have passed since the portal was entered, so the timer stops at 2 and does not run
    // on.
    EXPECT_FLOAT_EQ(player->portalTimer, 2.0f);
    EXPECT_NEAR(RigRoll(), -45.0f, 0.5f);
    // The ambient particles keep their world rotation through the roll.
    const glm::quat now = dust->GetTransform()->Rotation();
    // A quaternion and its negative are the same rotation, hence the absolute value of the dot
    // product.
    EXPECT_NEAR(std::abs(glm::dot(now, dustRotation)), 1.0f, 1e-4f);
}

// Camera shake ----------------------------------------------------------------------------

TEST_F(PlayerTest, a_shake_trigger_shakes_less_the_further_it_is_from_the_camera) {
    struct Case {
        float ahead;       // trigger z minus camera z, at the camera's height
        float magnitude;
    };
    // Ahead of the camera the values fit 0.075 * (10 - distance), capped at 0.5: at 5 that is
    // 0.375, at 8 it is 0.15, and at 0 the 0.75 is cut to 0.5. Behind the camera, 1.5 still shakes
    // in full and 3 not at all.
    for (const Case c : {Case{0.0f, 0.5f}, Case{5.0f, 0.375f}, Case{8.0f, 0.15f}, Case{10.0f, 0.0f},
                         Case{14.0f, 0.0f}, Case{-1.5f, 0.5f}, Case{-3.0f, 0.0f}}) {
        SCOPED_TRACE(c.ahead);
        // Cleared so that the shake of one case cannot show up in the next.
        player->shakeMagnitute = 0.0f;
        const glm::vec3 cam = camera->GetTransform()->Position();
        SceneObject* o = scene->CreateObject("Shake");
        o->SetTag("ShakeTrigger");
        // Offset along z only, so the distance to the camera is exactly the value of the case.
        o->GetTransform()->SetPosition(cam + glm::vec3(0.0f, 0.0f, c.ahead));
        SphereCollider* sphere = o->AddComponent<SphereCollider>();
        sphere->isTrigger = true;
        player->TriggerEntered(sphere);
        EXPECT_NEAR(player->shakeMagnitute, c.magnitude, 1e-5f);
        world.DestroyImmediate(o);
    }
}

TEST_F(PlayerTest, a_shake_offsets_the_camera_and_dies_away) {
    // With both head bob curves flat at zero, the shake is all that moves the rig away from its
    // resting offset.
    player->headBobX = AnimationCurve::Constant(0.0f);
    player->headBobY = AnimationCurve::Constant(0.0f);
    StartRunAndSettle();
    player->shakeMagnitute = 0.4f;
    Run(0.1f);
    // The magnitude falls by one per second: 0.4 less six frames of 1/60 s is 0.3.
    EXPECT_NEAR(player->shakeMagnitute, 0.3f, 1e-4f) << "it wears off by the frame time";
    EXPECT_GT(glm::length(player->shakeOffset), 0.0f);
    EXPECT_LT(glm::length(player->shakeOffset), 0.4f);
    EXPECT_FLOAT_EQ(player->shakeOffset.z, 0.0f);
    const glm::vec3 rig = player->cameraNode->LocalPosition();
    EXPECT_NEAR(glm::distance(rig, player->cameraOffset + player->shakeOffset), 0.0f, 1e-5f);
    // Longer than the 0.3 s the shake has left.
    Run(0.5f);
    EXPECT_LE(player->shakeMagnitute, 0.0f);
}

// Restart and checkpoints -----------------------------------------------------------------

TEST_F(PlayerTest, a_restart_puts_the_runner_back_at_the_start) {
    const glm::vec3 start(0.0f, 0.0f, 0.0f);
    StartRunAndSettle();
    player->SwipedRight();
    player->SwipedUp();
    Tick();
    Run(0.3f);
    player->shakeMagnitute = 0.3f;
    // Called in the middle of a lane change, a jump and a shake, so that there is something of
    // each to undo.
    player->Restart();
    EXPECT_EQ(player->currentLane, 0);
    EXPECT_FLOAT_EQ(player->jumpTimer, 0.0f);
    EXPECT_FLOAT_EQ(player->immortalTimer, 0.2f);
    EXPECT_FLOAT_EQ(player->shakeMagnitute, 0.0f);
    EXPECT_EQ(player->playerNode->LocalPosition(), glm::vec3(0.0f));
    EXPECT_EQ(player->followRoot->LocalPosition(), start);
    EXPECT_EQ(player->cameraNode->LocalPosition(), glm::vec3(0.0f, 1.6f, 0.0f));
    EXPECT_FLOAT_EQ(camera->nearClip, 0.6f);
    EXPECT_FLOAT_EQ(capsule->height, 1.8f);
    EXPECT_FALSE(dust->emissionEnabled);
}

TEST_F(PlayerTest, moving_to_a_checkpoint_rounds_its_beat_half_to_even) {
    SceneObject* levelObject = scene->CreateObject("Level_Test");
    Level* level = levelObject->AddComponent<Level>();
    // The level is set by hand, without loading one. Its length in beats is what the percentage is
    // applied to.
    levels->loadedLevel = level;
    struct Case {
        int length;
        float percentage, beat;
    };
    // 8 * 0.3125 = 2.5 goes to 2, 8 * 0.4375 = 3.5 to 4 and 16 * 0.40625 = 6.5 to 6. These
    // fractions are exact in binary, so they are true halves. Rounding halves up would give 3 and
    // 7 for the first and third.
    for (const Case c : {Case{8, 0.3125f, 2.0f}, Case{8, 0.4375f, 4.0f}, Case{16, 0.40625f, 6.0f},
                         Case{16, 0.4f, 6.0f}, Case{100, 0.5f, 50.0f}}) {
        SCOPED_TRACE(testing::Message() << c.percentage << " of " << c.length);
        level->length = c.length;
        gameplay->checkpointPercentage = c.percentage;
        // A pending swipe from before the move must be dropped, or the runner would change lane on
        // its first frame after the checkpoint.
        player->SwipedLeft();
        gameplay->MoveToCheckpoint.Raise();
        EXPECT_EQ(player->followRoot->LocalPosition(), glm::vec3(0.0f, 0.0f, c.beat * 1.5f));
        EXPECT_EQ(player->currentLane, 0);
        EXPECT_FALSE(player->left);
        EXPECT_TRUE(dust->emissionEnabled);
    }
}

TEST_F(PlayerTest, a_checkpoint_keeps_the_follow_root_at_its_resting_height) {
    SceneObject* levelObject = scene->CreateObject("Level_Test");
    Level* level = levelObject->AddComponent<Level>();
    level->length = 10;
    levels->loadedLevel = level;
    // The main scene rests the runner 2 below the origin, on a track whose top is at y -2.
    player->followRoot->SetLocalPosition(glm::vec3(0.0f, -2.0f, 0.0f));
    // Initialised again because the resting position is captured in Init, and the fixture had
    // already done so at height 0.
    player->Init();
    SetGround(false);
    SceneObject* low = scene->CreateObject("LowTrack");
    low->SetLayer(Layers::NameToLayer("Track"));
    // Centred at -2.5 and 1 high, the tile has its top at -2. It covers z 0 to 20, and the run
    // from 7.5 gets to about 13.7.
    low->GetTransform()->SetPosition(glm::vec3(0.0f, -2.5f, 10.0f));
    low->AddComponent<BoxCollider>()->size = glm::vec3(6.0f, 1.0f, 20.0f);

    gameplay->checkpointPercentage = 0.5f;
    gameplay->MoveToCheckpoint.Raise();
    EXPECT_EQ(player->followRoot->LocalPosition(), glm::vec3(0.0f, -2.0f, 7.5f));
    // Starts without a Restart, so the runner goes on from the checkpoint.
    StartRunAndSettle();
    Run(0.5f);
    EXPECT_EQ(deaths, 0);
    EXPECT_FLOAT_EQ(player->fallLength, 0.0f) << "the runner stands on the track it rests on";
}

// Probes ----------------------------------------------------------------------------------

TEST_F(PlayerTest, a_direction_is_clear_until_something_on_the_ground_layers_is_in_reach) {
    // A wall of track 5 ahead at head height, and a level object (not ground) 2 ahead.
    SceneObject* wall = scene->CreateObject("Wall");
    wall->SetLayer(Layers::NameToLayer("Track"));
    // 2 high around y 2, so the wall covers the height of the rig at 1.6, where the probe starts.
    // Its near face is at z 4.75.
    wall->GetTransform()->SetPosition(glm::vec3(0.0f, 2.0f, 5.0f));
    wall->AddComponent<BoxCollider>()->size = glm::vec3(6.0f, 2.0f, 0.5f);
    MakeBox("Glass", "Untagged", glm::vec3(0.0f, 2.0f, 2.0f), glm::vec3(6.0f, 2.0f, 0.5f))
        ->GetComponent<BoxCollider>()
        ->isTrigger = false;
    // The level object is well within these 4 units but on another layer, and the wall is just out
    // of reach.
    EXPECT_TRUE(player->IsDirectionClear(glm::vec3(0.0f, 0.0f, 1.0f), 4.0f));
    // The direction is given with length 3 on purpose. A reach of 6 gets to the wall.
    EXPECT_FALSE(player->IsDirectionClear(glm::vec3(0.0f, 0.0f, 3.0f), 6.0f));
    EXPECT_TRUE(player->IsDirectionClear(glm::vec3(0.0f, 0.0f, -1.0f), 50.0f));
}

// Swipes ----------------------------------------------------------------------------------

TEST_F(PlayerTest, flicks_move_the_runner_and_swipes_are_mirrored_for_the_level_map) {
    int swipeLeft = 0, swipeRight = 0;
    swipes->SwipeLeft.Add([&] { ++swipeLeft; });
    swipes->SwipeRight.Add([&] { ++swipeRight; });
    Input& input = Input::Get();

    // Gestures are injected into Input and delivered by the next world step. The flags can be read
    // afterwards because no Tick has taken them.
    input.InjectGesture(GestureKind::Flick, SwipeDirection::Left);
    input.InjectGesture(GestureKind::Flick, SwipeDirection::Up);
    world.Step(kFrame, kFrame);
    EXPECT_TRUE(player->left);
    EXPECT_TRUE(player->up);
    EXPECT_FALSE(player->right);
    EXPECT_FALSE(player->down);

    input.InjectGesture(GestureKind::Swipe, SwipeDirection::Left);
    world.Step(kFrame, kFrame);
    EXPECT_EQ(swipeRight, 1) << "a swipe to the left brings the next level";
    EXPECT_EQ(swipeLeft, 0);
    input.InjectGesture(GestureKind::Swipe, SwipeDirection::Right);
    world.Step(kFrame, kFrame);
    EXPECT_EQ(swipeLeft, 1);
}

TEST_F(PlayerTest, the_shipped_key_bindings_flick_the_runner) {
    const std::vector<std::string> saved = Resources::Roots();
    // The shipped content is needed only while the bindings are read, and the old roots go back at
    // once so that nothing else loads from it.
    Resources::SetRoots({KVX_TEST_CONTENT_DIR});
    Input& input = Input::Get();
    input.LoadBindings();   // Settings/InputBindings from the content
    Resources::SetRoots(saved);
    struct Case {
        Key key;
        // A pointer to member, so that one loop body can check a different flag for each key.
        bool Player::*flag;
    };
    for (const Case c : {Case{Key::Left, &Player::left}, Case{Key::A, &Player::left}, Case{Key::Right, &Player::right},
                         Case{Key::D, &Player::right}, Case{Key::Up, &Player::up}, Case{Key::W, &Player::up},
                         Case{Key::Space, &Player::up}, Case{Key::Down, &Player::down}, Case{Key::S, &Player::down}}) {
        SCOPED_TRACE(static_cast<int>(c.key));
        // Several keys share a flag, so one left over from the previous key would hide a binding
        // that does not work.
        player->ResetSwipes();
        input.PressKey(c.key);
        world.Step(kFrame, kFrame);
        input.ReleaseKey(c.key);
        world.Step(kFrame, kFrame);
        EXPECT_TRUE(player->*c.flag);
    }
}

TEST_F(PlayerTest, a_tick_clears_the_swipes_it_was_given) {
    StartRunAndSettle();
    player->SwipedLeft();
    // From the middle lane the two swipes cancel out, so the lane must come back to 0. Afterwards
    // no flag may be left for the next frame.
    player->SwipedRight();
    Tick();
    EXPECT_EQ(player->currentLane, 0) << "a left and a right swipe in one frame both apply";
    EXPECT_FALSE(player->left || player->right || player->up || player->down);
}

// Steady state ----------------------------------------------------------------------------

TEST_F(PlayerTest, a_running_frame_allocates_nothing) {
    StartRunAndSettle();
    auto moves = [&] {
        for (int i = 0; i < 120; ++i) {
            // Jumps and glides alternate every 15 frames, and lefts and rights every 20. The
            // runner thus leaves the middle lane and returns to it, and two rounds behave alike.
            if (i % 30 == 0) player->SwipedUp();
            if (i % 30 == 15) player->SwipedDown();
            if (i % 40 == 5) player->SwipedLeft();
            if (i % 40 == 25) player->SwipedRight();
            if (i == 60) player->shakeMagnitute = 0.3f;
            Tick();
        }
    };
    // The first round may allocate, for example where buffers grow to their working size. Only the
    // second, identical round is counted.
    moves();   // warm up
    gAllocations = 0;
    gCounting = true;
    moves();
    // Switched off before the checks, since the test framework may allocate on its own.
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0u);
    // A death would have cut the run short and left the count saying little.
    EXPECT_EQ(gameplay->GetGameplayState(), State::playing);
}

// Scene data ------------------------------------------------------------------------------

TEST_F(PlayerTest, a_runner_described_in_a_scene_file_captures_its_rig_when_initialised) {
    RegisterRenderTypes();
    RegisterAnimationTypes();
    // The references are paths from the root object, and some name objects that appear further
    // down in the same text.
    const std::string text = R"({"name": "Runner", "objects": [
      {"name": "Runner", "components": [{"type": "Player",
          "followRoot": "Runner/Follow", "playerNode": "Runner/Follow/Body",
          "cameraNode": "Runner/Follow/Body/Rig", "playerCollider": "Runner/Follow/Collider",
          "rayPoint": "Runner/Follow/Body/Rig", "levelParticles": ["Runner/Follow/Body/Rig/Dust"],
          "obstacleMask": 256, "laneSwitchDuration": 0.4, "jumpDuration": 0.5, "slideDuration": 0.7,
          "jumpCurve": {"keys": [[0, 0], [0.5, 1], [1, 0]]}}],
       "children": [{"name": "Follow", "position": [0, -2, 0], "children": [
          {"name": "Body", "children": [{"name": "Rig", "position": [0, 1.5, 0.2], "children": [
              {"name": "GameCamera", "components": [{"type": "Camera"}]},
              {"name": "Dust", "rotation": [0, 45, 0], "components": [{"type": "ParticleSystem"}]}]}]},
          {"name": "Collider", "components": [
              {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.3, "height": 1.7, "center": [0, 0.85, 0]},
              {"type": "PlayerCollider", "player": "Runner"}]}]}]}]})";
    // The text is captured by copy, so the builder does not depend on this function's local
    // variable.
    world.RegisterSceneBuilder("Runner", [text](Scene& s) {
        std::string error;
        const bool ok = SceneFile::LoadInto(s, text, "runner.json", &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    });
    // Additive, so that the fixture's scene and its managers stay loaded beside the new one.
    Scene* loaded = world.LoadScene("Runner", LoadSceneMode::Additive);
    ASSERT_NE(loaded, nullptr);
    Player* p = loaded->Find("Runner")->GetComponent<Player>();
    ASSERT_NE(p, nullptr);
    // Called by hand because the LevelManager holds the fixture's player and not this one. The
    // captured values below exist only after it.
    p->Init();

    EXPECT_EQ(p->obstacleMask, 256);
    EXPECT_FLOAT_EQ(p->laneSwitchDuration, 0.4f);
    EXPECT_FLOAT_EQ(p->jumpDuration, 0.5f);
    EXPECT_FLOAT_EQ(p->slideDuration, 0.7f);
    EXPECT_FLOAT_EQ(p->jumpCurve.Evaluate(0.5f), 1.0f);
    EXPECT_EQ(p->startPos, glm::vec3(0.0f, -2.0f, 0.0f));
    EXPECT_EQ(p->cameraOffset, glm::vec3(0.0f, 1.5f, 0.2f));
    EXPECT_FLOAT_EQ(p->defaultHeight, 1.7f);
    EXPECT_EQ(p->defaultCenter, glm::vec3(0.0f, 0.85f, 0.0f));
    ASSERT_NE(p->playerCamera.Get(), nullptr);
    EXPECT_EQ(p->playerCamera->Owner()->Name(), "GameCamera");
    EXPECT_EQ(p->playerColliderTransform->Owner()->Name(), "Collider");
    ASSERT_EQ(p->levelParticles.size(), 1u);
    EXPECT_NEAR(std::abs(glm::dot(p->particleLockRotation, Transform::EulerToQuat(glm::vec3(0.0f, 45.0f, 0.0f)))), 1.0f, 1e-5f);
}

TEST_F(PlayerTest, the_run_state_of_the_player_can_be_read_by_name) {
    // The automation harness reads fields by their registered names.
    const TypeInfo* type = TypeRegistry::Get().Find("Player");
    ASSERT_NE(type, nullptr);
    for (const char* name : {"currentLane", "jumpTimer", "slideTimer", "switchLaneTimer", "inputBlockTimer",
                             "immortalTimer", "portalTimer", "bobTimer", "fallLength", "runSpeed",
                             "levelJumpMultiplier", "levelGlideMultiplier", "tiltOffset", "shakeMagnitute",
                             "shakeOffset", "enteredPortal", "hasPlayedLandSound", "hasPlayedGlideEndSound", "left",
                             "right", "up", "down", "startPos", "cameraOffset", "defaultHeight", "defaultCenter",
                             "particleLockRotation", "playerCamera", "playerColliderTransform", "switchLaneCurve",
                             "glideCurve", "laneChangeClipCurve", "headBobY", "headBobX", "fadeAnimator",
                             "cameraOffsetAnimator"}) {
        EXPECT_NE(type->FindField(name), nullptr) << name;
    }
    StartRunAndSettle();
    player->SwipedLeft();
    Tick();
    const FieldInfo* lane = type->FindField("currentLane");
    // Reads the value as the harness would: the registered field gives an untyped address inside
    // the object, which is cast to the type of the field.
    EXPECT_EQ(*static_cast<int*>(lane->address(type->Self(player))), -1);
    for (const char* method : {"SwipedUp", "SwipedDown", "SwipedLeft", "SwipedRight", "Setup", "Restart"})
        EXPECT_NE(type->FindMethod(method), nullptr) << method;
    ASSERT_TRUE(TypeRegistry::Get().InvokeMethod(player, "SwipedRight"));
    // No Tick follows the call, so the flag it set is still there to be read.
    EXPECT_TRUE(player->right);
}

// The small components --------------------------------------------------------------------

TEST_F(PlayerTest, a_tap_speeds_up_the_death_animation_and_then_skips_the_menu_delay) {
    // A minimal controller: the bool parameter takes it from Idle to Death, the state the
    // component has to recognise.
    const char* controller = R"({
        "parameters": [{"name": "Dead", "type": "bool"}],
        "states": [{"name": "Idle"}, {"name": "Death"}],
        "transitions": [{"from": "Idle", "to": "Death", "conditions": [{"parameter": "Dead", "mode": "true"}]}]
    })";
    SceneObject* o = scene->CreateObject("DeathAnimation");
    Animator* animator = o->AddComponent<Animator>();
    animator->SetController(AnimatorController::Parse(controller, "Death", "test", AnimationLibrary::Get()));
    MenuAnimation* menu = o->AddComponent<MenuAnimation>();
    SpeedUpOnInput* speedUp = o->AddComponent<SpeedUpOnInput>();
    world.Step(kFrame, kFrame);

    // Far longer than the steps of this test, so the menu can move in only if the delay is
    // skipped.
    menu->moveInTimer = 5.0f;   // a long pending move-in delay
    // A tap before the death animation plays changes nothing.
    Input::Get().PointerDown(1, 100.0f, 100.0f, world.time.realtimeSinceStartup);
    world.Step(kFrame, kFrame);
    Input::Get().PointerUp(1, 100.0f, 100.0f, world.time.realtimeSinceStartup);
    world.Step(kFrame, kFrame);
    EXPECT_FLOAT_EQ(animator->speed, 1.0f);
    EXPECT_FALSE(speedUp->touched);

    animator->SetBool("Dead", true);
    world.Step(kFrame, kFrame);
    ASSERT_TRUE(animator->GetCurrentStateInfo(0).IsName("Death"));
    // The earlier tap has not been saved up: reaching the death state alone does not change the
    // speed.
    EXPECT_FLOAT_EQ(animator->speed, 1.0f);

    Input::Get().PointerDown(2, 100.0f, 100.0f, world.time.realtimeSinceStartup);
    world.Step(kFrame, kFrame);
    EXPECT_FLOAT_EQ(animator->speed, 3.0f);
    EXPECT_TRUE(speedUp->touched);
    EXPECT_FALSE(menu->HasMovedIn());
    // At speed 3 a second of animation takes about 20 frames. The limit of 30 frames is half a
    // second, a tenth of the pending delay.
    for (int i = 0; i < 30 && !menu->HasMovedIn(); ++i) world.Step(kFrame, kFrame);   // 1 s of animation at speed 3
    EXPECT_TRUE(menu->HasMovedIn());

    // The next run must begin with the normal speed and with the tap forgotten.
    gameplay->RestartLevel.Raise();
    EXPECT_FLOAT_EQ(animator->speed, 1.0f);
    EXPECT_FALSE(speedUp->touched);
}

TEST_F(PlayerTest, an_aimed_object_stays_in_front_of_its_target_facing_away) {
    SceneObject* target = scene->CreateObject("Eye");
    SceneObject* o = scene->CreateObject("Billboard");
    o->GetTransform()->SetPosition(glm::vec3(0.0f, 0.0f, 5.0f));
    AimAtCamera* aim = o->AddComponent<AimAtCamera>();
    aim->aimTarget = target->GetTransform();
    // This step takes the distance from where the two objects stand, 5 units. It has to come
    // before the target moves.
    world.Step(kFrame, kFrame);
    EXPECT_FLOAT_EQ(aim->distance, 5.0f);

    target->GetTransform()->SetPosition(glm::vec3(1.0f, 2.0f, 0.0f));
    target->GetTransform()->SetRotation(Transform::EulerToQuat(glm::vec3(0.0f, 90.0f, 0.0f)));
    world.Step(kFrame, kFrame);
    const glm::vec3 p = o->GetTransform()->Position();
    // The object is expected at the remembered distance along the target's own forward axis,
    // whatever its position and rotation.
    const glm::vec3 expected = glm::vec3(1.0f, 2.0f, 0.0f) + target->GetTransform()->Forward() * 5.0f;
    EXPECT_NEAR(glm::distance(p, expected), 0.0f, 1e-4f);
    // Both look the same way, so the object in front of the target turns its back to it.
    EXPECT_NEAR(glm::dot(o->GetTransform()->Forward(), target->GetTransform()->Forward()), 1.0f, 1e-4f);
}

TEST_F(PlayerTest, the_curved_world_bends_around_the_game_camera_or_the_edit_camera) {
    SceneObject* curvedObject = scene->CreateObject("Curve");
    CurvedWorld* curved = curvedObject->AddComponent<CurvedWorld>();
    SceneObject* edit = scene->CreateObject("EditCamera");
    curvedObject->AddComponent<SetCurvedCamera>();
    // No GameManager has been made yet, so the camera is taken from the scene, where the object is
    // called EditCamera.
    world.Step(kFrame, kFrame);
    EXPECT_EQ(curved->Pivot(), edit->GetTransform()) << "a level opened on its own has no director";

    SceneObject* director = scene->CreateObject("Director");
    GameManager::Instance = director->AddComponent<GameManager>();
    // A second component, added once the director exists, makes the choice afresh. The edit camera
    // is still in the scene but must no longer win.
    scene->CreateObject("Other")->AddComponent<SetCurvedCamera>();
    world.Step(kFrame, kFrame);
    EXPECT_EQ(curved->Pivot(), camera->GetTransform());
}

} // namespace
} // namespace kvx::test
