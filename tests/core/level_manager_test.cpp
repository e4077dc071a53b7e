// Level loading and run set-up: preparing a loaded level for its fly-in,
// the tile update around the runner, rotation, field of view, the shared
// materials, pause and music, checkpoints and the death display.
#include "core/level_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "gameplay/run_test_support.h"
#include "support/counting_new.h"

namespace kvx {
namespace {

using test::LevelLayout;
using test::Mode;
using test::State;

// Track length of one beat in world units. Beats given to the helpers become z by this factor, so
// beat 4 lies at z = 6. The level's beatOffset is already in units and is not multiplied by it.
constexpr float kBeat = 1.5f;

// A quaternion and its negative describe the same rotation, so the sign of the dot product is
// dropped. Both inputs must be unit length. For two rotations an angle a apart the dot is
// cos(a/2), so the default tolerance accepts about 1.6 degrees of difference and the 1e-3 used by
// some tests about 5 degrees.
bool SameRotation(const glm::quat& a, const glm::quat& b, float tolerance = 1e-4f) {
    return std::abs(std::abs(glm::dot(a, b)) - 1.0f) < tolerance;
}

class LevelManagerTest : public test::RunTest {
protected:
    // Level_1 holds objects at these beats; the run starts there.
    void StartWithObjects(std::vector<float> beats, LevelLayout layout = {}) {
        // The layout is a private copy, and any objectBeats the caller set in it are replaced by
        // the first argument.
        layout.objectBeats = std::move(beats);
        // The builder has to be registered before Select, which loads the scene by this name and
        // has the manager prepare it.
        RegisterLevel("Level_1", layout);
        Start();
        Select(0);
    }
    // Indexes follow the order in the level's list, not the position on the track. A level must be
    // loaded, and the raw pointer is good only until that level is unloaded.
    LevelObject* Object(size_t i) const { return levels->GetLoadedLevel()->levelObjects[i].Get(); }
    void RunnerAtBeat(float beat) { followRoot->SetLocalPosition(glm::vec3(0.0f, 0.0f, beat * kBeat)); }
    // The tile update with the lookahead already grown to tweenInBeat.
    void FullLookahead() {
        // 0.25 s is where the growth of the lookahead ends. Passing a zero step afterwards keeps
        // it there, so the result depends only on where the runner stands.
        levels->startTween = 0.25f;
        levels->UpdateTiles(0.0f);
    }
};

// Preparing a loaded level -------------------------------------------------------------------

TEST_F(LevelManagerTest, ALoadedLevelIsPlacedByItsBeatOffsetAndItsObjectsWaitHidden) {
    LevelLayout layout;
    // The offset is in world units: 3.0 is two beats, and the level root moves back by exactly
    // that much.
    layout.beatOffset = 3.0f;
    StartWithObjects({2.0f, 4.0f}, layout);
    Level* level = levels->GetLoadedLevel();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Owner()->GetScene()->Name(), "Level_1");
    EXPECT_EQ(level->GetTransform()->LocalPosition(), glm::vec3(0.0f, 0.0f, -3.0f));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(Object(i)->Owner()->ActiveSelf());
        // Targets are local to the level root: beats 2 and 4 give z = 3 and 6. In world space the
        // offset of 3 would make them 0 and 3.
        EXPECT_EQ(Object(i)->targetPos, glm::vec3(0.0f, 0.0f, (i == 0 ? 2.0f : 4.0f) * kBeat));
        EXPECT_EQ(Object(i)->startPos, Object(i)->targetPos);   // no start transform: it appears in place
    }
}

TEST_F(LevelManagerTest, TheRotateRootsAreTheManagersOwnFollowedByTheLevels) {
    Start();
    // Taken before any level is loaded, so the list holds just the manager's own root. That entry
    // must stay first through every load.
    Transform* mainRoot = levels->rotateRoots.front().Get();
    world.RegisterSceneBuilder("Level_2", [this](Scene& s) {
        BuildLevel(s, LevelLayout{});
        Level* level = s.Roots().front()->GetComponent<Level>();
        level->rotateRoots = {s.Roots().front()->CreateChild("TurnA")->GetTransform(),
                              s.Roots().front()->CreateChild("TurnB")->GetTransform()};
        return true;
    });
    Select(1);
    ASSERT_EQ(levels->rotateRoots.size(), 3u);
    EXPECT_EQ(levels->rotateRoots[0].Get(), mainRoot);
    EXPECT_EQ(levels->rotateRoots[1]->Name(), "TurnA");
    EXPECT_EQ(levels->rotateRoots[2]->Name(), "TurnB");
    Select(0);   // the next level replaces the first level's roots
    // Roots left over from the replaced level would point into a scene that is gone, so the list
    // has to shrink back to the manager's own root instead of growing with each load.
    EXPECT_EQ(levels->rotateRoots.size(), 1u);
}

TEST_F(LevelManagerTest, StartPosesComeFromTheStartTransformOrTheSeededGenerator) {
    // The builder runs anew for each load, so the start transforms are already set when the
    // manager prepares the level, and the second load below gets fresh objects.
    world.RegisterSceneBuilder("Level_1", [this](Scene& s) {
        BuildLevel(s, LevelLayout{});
        Level* level = s.Roots().front()->GetComponent<Level>();
        const glm::quat turned = Transform::EulerToQuat(glm::vec3(0.0f, 90.0f, 0.0f));
        for (int i = 0; i < 3; ++i) {
            SceneObject* o = s.Roots().front()->CreateChild("Flyer" + std::to_string(i));
            o->GetTransform()->SetLocalPosition(glm::vec3(1.5f, 0.0f, 6.0f));
            o->GetTransform()->SetLocalRotation(turned);
            SceneObject* start = o->CreateChild("Start");
            LevelObject* object = o->AddComponent<LevelObject>();
            object->objectTransform = o->GetTransform();
            object->startTransform = start->GetTransform();
            level->levelObjects.push_back(object);
        }
        // 0: start at zero and unturned: random. 1: an offset and a turn of its own. 2: turned only.
        Transform* offset = level->levelObjects[1]->startTransform.Get();
        offset->SetLocalPosition(glm::vec3(1.0f, 2.0f, 0.0f));
        offset->SetLocalRotation(Transform::EulerToQuat(glm::vec3(30.0f, 0.0f, 0.0f)));
        level->levelObjects[2]->startTransform->SetLocalRotation(Transform::EulerToQuat(glm::vec3(0.0f, 0.0f, 45.0f)));
        return true;
    });
    Start();
    // Seeded straight before the load, because preparing the level draws the random poses. The
    // second load is seeded at the same point, otherwise the two sequences would not line up.
    world.random.Seed(7);
    Select(0);
    LevelObject* random = Object(0);
    LevelObject* placed = Object(1);
    LevelObject* turned = Object(2);

    // The lift is measured in the level's space. The object is turned 90 degrees about y, so a
    // lift turned with it would carry its 2 units of z over to x; finding them on z shows that the
    // random lift is not turned.
    const glm::vec3 lift = random->startPos - random->targetPos;
    EXPECT_GE(lift.x, -0.1f);
    EXPECT_LE(lift.x, 0.1f);
    EXPECT_GE(lift.y, 0.5f);
    EXPECT_LE(lift.y, 2.0f);
    EXPECT_FLOAT_EQ(lift.z, 2.0f);
    EXPECT_FALSE(SameRotation(random->startRot, random->targetRot));
    // The pose is written to the object, which then waits hidden.
    EXPECT_EQ(random->objectTransform->LocalPosition(), random->startPos);
    EXPECT_FALSE(random->Owner()->ActiveSelf());

    // The offset is turned with the object: (1, 2, 0) turned 90 degrees about y is (0, 2, -1).
    const glm::vec3 expected = glm::vec3(1.5f, 0.0f, 6.0f) + glm::vec3(0.0f, 2.0f, -1.0f);
    // Compared by distance and not exactly, since the turn by 90 degrees goes through a quaternion
    // and leaves small rounding errors.
    EXPECT_NEAR(glm::length(placed->startPos - expected), 0.0f, 1e-4f);
    // A turned start transform gives its rotation in the world, as it was before the pose was written.
    const glm::quat objectTurn = Transform::EulerToQuat(glm::vec3(0.0f, 90.0f, 0.0f));
    EXPECT_TRUE(SameRotation(placed->startRot, objectTurn * Transform::EulerToQuat(glm::vec3(30.0f, 0.0f, 0.0f))));
    // Turned but at zero: the random lift, and the start transform's own rotation in the world.
    const glm::vec3 turnedLift = turned->startPos - turned->targetPos;
    EXPECT_GE(turnedLift.y, 0.5f);
    EXPECT_LE(turnedLift.y, 2.0f);
    EXPECT_FLOAT_EQ(turnedLift.z, 2.0f);
    EXPECT_TRUE(SameRotation(turned->startRot, objectTurn * Transform::EulerToQuat(glm::vec3(0.0f, 0.0f, 45.0f))));

    // The same seed gives the same poses: runs are repeatable.
    const glm::vec3 firstPos = random->startPos;
    const glm::quat firstRot = random->startRot;
    levels->UnloadCurrentLevel();
    // The unload needs one frame to drop the scene. After it the same level can be built again
    // from nothing.
    Frames(1);
    world.random.Seed(7);
    Select(0);
    EXPECT_EQ(Object(0)->startPos, firstPos);
    EXPECT_TRUE(SameRotation(Object(0)->startRot, firstRot));
}

TEST_F(LevelManagerTest, ScenesThatAreNoLevelsAreIgnored) {
    StartWithObjects({1.0f});
    Level* loaded = levels->GetLoadedLevel();
    // An additive load reaches the manager just like a level does, but this scene has no Level in
    // it, so the current level must stay as it is.
    world.LoadScene("Background_Neon", LoadSceneMode::Additive);
    EXPECT_EQ(levels->GetLoadedLevel(), loaded);
}

TEST_F(LevelManagerTest, AskingForTheLevelThatIsAlreadyLoadedLoadsNothing) {
    Start();
    Select(0);
    ASSERT_EQ(builds["Level_1"], 1);
    Level* loaded = levels->GetLoadedLevel();
    // The build counter catches a reload that the pointer alone might miss, since a new level
    // could end up at the same address. The four frames give a load, if one had been asked for,
    // time to finish.
    levels->CheckLoadedLevel("Level_1");
    Frames(4);
    EXPECT_EQ(builds["Level_1"], 1);
    EXPECT_EQ(levels->GetLoadedLevel(), loaded);

    // Another level replaces it: only one level scene is loaded at a time.
    levels->CheckLoadedLevel("Level_2");
    Frames(4);
    EXPECT_EQ(builds["Level_2"], 1);
    EXPECT_EQ(levels->GetLoadedLevel()->Owner()->GetScene()->Name(), "Level_2");
    EXPECT_EQ(world.GetSceneByName("Level_1"), nullptr);
}

TEST_F(LevelManagerTest, UnloadingForgetsTheLevelAndDropsItsScene) {
    Start();
    Select(0);
    levels->UnloadCurrentLevel();
    // The manager's reference is cleared at once, while the scene itself lasts until the next
    // frame. Code that runs in between must go by GetLoadedLevel and not by the scene's name.
    EXPECT_EQ(levels->GetLoadedLevel(), nullptr);
    Frames(1);
    EXPECT_EQ(world.GetSceneByName("Level_1"), nullptr);
    // Without a level, the operations that need one do nothing.
    levels->UpdateTiles(0.1f);
    levels->StopMusic();
    levels->SkipMusicTo(3.0f);
    gameplay->SetState(State::restart);
    // restart is passed through and not stayed in: with no level to reset, the state still moves
    // on to waiting within the same call.
    EXPECT_EQ(gameplay->GetGameplayState(), State::waiting);
}

// The tiles ------------------------------------------------------------------------------------

TEST_F(LevelManagerTest, AnObjectWithoutAStartTransformAppearsInPlaceScalingFromZero) {
    StartWithObjects({2.0f});
    LevelObject* object = Object(0);
    // t = L - 0.25 + P - (delay + T + 0.25) = 8 - 0.25 + P - 3.25: half-way at P = -4.
    RunnerAtBeat(-4.0f);
    FullLookahead();
    EXPECT_TRUE(object->Owner()->ActiveSelf());
    EXPECT_NEAR(object->GetTransform()->LocalScale().x, 0.5f, 1e-5f);
    EXPECT_EQ(object->GetTransform()->LocalPosition(), object->targetPos);
    EXPECT_FALSE(object->inPlace);

    // Here t = 6.5 - 3.5 - 2 = 1. Scale and position are then compared exactly, so the last step
    // must land on the target values and not merely near them. The lookahead is still full from
    // the call above.
    RunnerAtBeat(-3.5f);
    levels->UpdateTiles(0.0f);
    EXPECT_EQ(object->GetTransform()->LocalScale(), glm::vec3(1.0f));
    EXPECT_EQ(object->GetTransform()->LocalPosition(), object->targetPos);
    EXPECT_TRUE(object->inPlace);
}

TEST_F(LevelManagerTest, AFlyerMovesFromItsStartToItsTargetDuringOneBeat) {
    StartWithObjects({2.0f});
    LevelObject* object = Object(0);
    // Written after loading, because preparing the level has just set startPos equal to targetPos
    // for an object without a start transform.
    object->startPos = object->targetPos + glm::vec3(0.0f, 2.0f, 2.0f);
    // Scaling is separate from moving. With it off the object keeps full size on its way, so the
    // height alone shows the progress.
    object->scaleInWithTween = false;
    struct Case {
        float playerBeat, t;
    };
    // The cases run forward along the track, as the same object is carried from one to the next.
    // For the first one the formula gives 6.5 - 4.75 - 2 = -0.25, which counts as not started.
    for (const Case& c : {Case{-4.75f, 0.0f}, Case{-4.25f, 0.25f}, Case{-3.75f, 0.75f}}) {
        SCOPED_TRACE(c.playerBeat);
        RunnerAtBeat(c.playerBeat);
        FullLookahead();
        EXPECT_EQ(object->Owner()->ActiveSelf(), c.t > 0.0f);
        if (c.t > 0.0f) {
            // The start is 2 units above the target, so the remaining height is 2 * (1 - t): 1.5
            // at t = 0.25 and 0.5 at t = 0.75.
            EXPECT_NEAR(object->GetTransform()->LocalPosition().y, 2.0f * (1.0f - c.t), 1e-4f);
            EXPECT_EQ(object->GetTransform()->LocalScale(), glm::vec3(1.0f));
        }
    }
}

TEST_F(LevelManagerTest, InTheFirstQuarterSecondTheLookaheadGrowsFromZero) {
    StartWithObjects({0.0f, 8.0f});
    LevelObject* near = Object(0);
    LevelObject* ahead = Object(1);
    RunnerAtBeat(0.0f);

    // The runner stands at beat 0, so t = L - 1.5 - T. The near object needs L above 1.5 to show
    // and 2.5 to be in place; one frame gives only 0.53.
    levels->UpdateTiles(1.0f / 60.0f);   // L = 8 * 4/60: nothing reaches yet
    EXPECT_FALSE(near->Owner()->ActiveSelf());
    for (int i = 0; i < 5; ++i) levels->UpdateTiles(1.0f / 60.0f);   // 0.1 s: L = 3.2
    EXPECT_TRUE(near->Owner()->ActiveSelf());
    EXPECT_TRUE(near->inPlace);
    EXPECT_FALSE(ahead->Owner()->ActiveSelf());

    // Thirty-six frames in all are 0.6 s, well past the 0.25 s of growth. The timer may overshoot
    // by at most the frame that crosses the limit. For the object at beat 8 the full lookahead
    // gives t = 8 - 1.5 - 8 = -1.5, so time alone never brings it in.
    for (int i = 0; i < 30; ++i) levels->UpdateTiles(1.0f / 60.0f);
    EXPECT_LT(levels->startTween, 0.25f + 1.0f / 60.0f);   // it stops growing
    EXPECT_FALSE(ahead->Owner()->ActiveSelf());             // 8 beats ahead waits for the runner
}

TEST_F(LevelManagerTest, ObjectsThreeBeatsBehindAreSwitchedOffAndLaterScansStartAtTheLastOfThem) {
    StartWithObjects({0.0f, 1.0f, 1.8f, 4.0f});
    levels->GetLoadedLevel()->levelObjects[2]->cullable = false;
    RunnerAtBeat(0.0f);
    // Twenty frames are 0.33 s, enough for the full lookahead. Even the object at beat 4 then has
    // t = 2.5, so all four are in place before the runner moves on.
    for (int i = 0; i < 20; ++i) levels->UpdateTiles(1.0f / 60.0f);
    for (size_t i = 0; i < 4; ++i) ASSERT_TRUE(Object(i)->inPlace) << i;

    // From beat 5 the objects lie 5, 4, 3.2 and 1 beats behind, and the limit is 3.
    RunnerAtBeat(5.0f);
    levels->UpdateTiles(1.0f / 60.0f);
    EXPECT_FALSE(Object(0)->Owner()->ActiveSelf());
    EXPECT_FALSE(Object(1)->Owner()->ActiveSelf());
    EXPECT_TRUE(Object(2)->Owner()->ActiveSelf());   // 3.2 beats behind, but not cullable
    EXPECT_TRUE(Object(3)->Owner()->ActiveSelf());
    // The index names the last object switched off, here beat 1. The one that is not cullable does
    // not move it on, so it stays within the scanned range.
    EXPECT_EQ(levels->startUpdateIndex, 1);

    // The next scan starts at index 1: the first object is not visited again.
    Object(0)->Owner()->SetActive(true);
    levels->UpdateTiles(1.0f / 60.0f);
    EXPECT_TRUE(Object(0)->Owner()->ActiveSelf());
}

TEST_F(LevelManagerTest, TheScanStopsAtTheFirstObjectStillTooFarAhead) {
    // Listed out of order on purpose: the one at beat 3 after the one at beat 40 is never reached.
    StartWithObjects({2.0f, 40.0f, 3.0f});
    RunnerAtBeat(0.0f);
    for (int i = 0; i < 30; ++i) levels->UpdateTiles(1.0f / 60.0f);
    EXPECT_TRUE(Object(0)->inPlace);
    EXPECT_FALSE(Object(1)->Owner()->ActiveSelf());
    EXPECT_FALSE(Object(2)->Owner()->ActiveSelf());
}

TEST_F(LevelManagerTest, DecorationsAreAwakeOnlyWithinSightOfTheRunner) {
    LevelLayout layout;
    layout.length = 500;
    layout.decoreBeats = {400.0f, 10.0f, 100.0f, 200.0f};   // any order: they are taken by z
    StartWithObjects({}, layout);
    const Level* level = levels->GetLoadedLevel();
    auto awake = [&] {
        std::vector<float> beats;
        // Distance is read from the world position. No beat offset is set here, so z / 1.5 gives
        // back the exact beats of the layout and the lists can be compared with ==.
        for (const Ref<LevelDecore>& d : level->levelDecore)
            if (d->Owner()->ActiveSelf()) beats.push_back(d->GetTransform()->Position().z / kBeat);
        // Sorted so that the comparison does not depend on the order in which the level keeps its
        // decorations.
        std::sort(beats.begin(), beats.end());
        return beats;
    };
    // From the start the runner sees 150 beats ahead.
    EXPECT_EQ(awake(), (std::vector<float>{10.0f, 100.0f}));
    EXPECT_EQ(levels->AwakeDecoreCount(), 2);
    // Beat 100 is 5 behind and stays awake, beat 10 is 95 behind and sleeps, beat 200 is 95 ahead
    // and wakes, and beat 400 is still 295 ahead.
    RunnerAtBeat(105.0f);   // 8 beats behind it they sleep again
    levels->UpdateDecore();
    EXPECT_EQ(awake(), (std::vector<float>{100.0f, 200.0f}));
    RunnerAtBeat(395.0f);
    levels->UpdateDecore();
    EXPECT_EQ(awake(), (std::vector<float>{400.0f}));
    // A restart puts the runner at the start, and the scenery there wakes again.
    gameplay->SetState(State::restart);
    // No frame and no UpdateDecore call lies between the restart and this check. The runner must
    // therefore be moved back before the decorations are scanned, all inside SetState; the other
    // order would leave the scenery at beat 400 awake.
    EXPECT_EQ(awake(), (std::vector<float>{10.0f, 100.0f}));
}

TEST_F(LevelManagerTest, TheBeatOffsetShiftsTheRunnersBeat) {
    LevelLayout layout;
    layout.beatOffset = 1.5f;   // one beat
    StartWithObjects({2.0f}, layout);
    // The runner's beat is (z + 1.5) / 1.5: at z = -7.5 it is -4, where an object
    // whose target is 2 beats into the level is half-way in (it would not have
    // started without the offset).
    RunnerAtBeat(-5.0f);
    FullLookahead();
    EXPECT_TRUE(Object(0)->Owner()->ActiveSelf());
    EXPECT_NEAR(Object(0)->GetTransform()->LocalScale().x, 0.5f, 1e-5f);
}

TEST_F(LevelManagerTest, ARunningFrameOfTheRunsManagersAllocatesNothing) {
    StartWithObjects({2.0f, 4.0f, 6.0f, 30.0f, 31.0f});
    // With materials present the values are written to them in each tick, so that path is part of
    // what is counted.
    levels->killMaterialAsset = Material::Make("Kovalux/World");
    levels->fadeMaterialAsset = Material::Make("Kovalux/World");
    Play();
    // A turn takes 40 frames and only 7 pass before counting begins, so the rotation is still
    // being worked out inside the counted loop.
    levels->RotateLevel(1);
    // These frames let whatever is allocated once at the start of a run happen before the counter
    // exists.
    Frames(5);
    followRoot->SetLocalPosition(glm::vec3(0.0f, 0.0f, 6.0f));
    Frames(2);
    {
        test::AllocationCounter count;
        for (int i = 0; i < 20; ++i) {
            // z runs from 6.0 to 7.9, which is beat 4 to about 5.3, so beat 5 is crossed at z =
            // 7.5 and the work done on a beat is counted too.
            followRoot->SetLocalPosition(glm::vec3(0.0f, 0.0f, 6.0f + 0.1f * static_cast<float>(i)));
            gameplay->Tick();
            beats->Tick();   // crosses beats on the way
            levels->Tick();
        }
        EXPECT_EQ(count.Count(), 0u);
    }
}

// Rotation, field of view, materials, progress --------------------------------------------------

TEST_F(LevelManagerTest, TwoQuickRightTurnsEndAtHalfATurn) {
    StartWithObjects({});
    Play();
    Transform* root = levels->rotateRoots.front().Get();
    levels->RotateLevel(1);
    Frames(10);   // a quarter of the way
    EXPECT_FALSE(SameRotation(root->Rotation(), glm::quat(1, 0, 0, 0)));
    // The second turn is added to the target of the first and not to the angle reached so far.
    // After a quarter of the turn that angle is 22.5 degrees, and adding 90 to it would end at
    // 112.5 instead of 180.
    levels->RotateLevel(1);
    Frames(60);
    EXPECT_TRUE(SameRotation(root->Rotation(), glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 0, 1))));
    // Zero turns the other way, again by a quarter: 180 back to 90.
    levels->RotateLevel(0);
    Frames(60);
    EXPECT_TRUE(SameRotation(root->Rotation(), glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1))));
}

TEST_F(LevelManagerTest, ATurnTakesTwoThirdsOfASecondAndStandsStillWhilePaused) {
    StartWithObjects({});
    Play();
    Transform* root = levels->rotateRoots.front().Get();
    levels->RotateLevel(1);
    Frames(20);   // 1/3 s: half-way on the linear curve
    EXPECT_TRUE(SameRotation(root->Rotation(), glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 0, 1)), 1e-3f));
    levels->PauseLevel();
    // Half a second would be more than enough to finish the turn, but pausing sets the time scale
    // to zero and the turn runs on scaled time.
    Frames(30);
    EXPECT_TRUE(SameRotation(root->Rotation(), glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 0, 1)), 1e-3f));
    levels->UnPauseLevel(true);
    // Twenty frames are left of the forty; the extra one absorbs rounding in the summed frame
    // times.
    Frames(21);
    EXPECT_TRUE(SameRotation(root->Rotation(), glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1))));
}

TEST_F(LevelManagerTest, TheViewWidensToTheLevelsFieldOfViewOnUnscaledTime) {
    LevelLayout layout;
    layout.fov = 95.0f;
    StartWithObjects({}, layout);
    Play();
    // The view goes from 75 to 95 in a quarter of a second at an even pace. Six steps of 1/48 s
    // are exactly half of that: 75 + 20 / 2 = 85.
    Frames(6, 1.0f / 48.0f);   // 0.125 s
    EXPECT_NEAR(levels->currentFOV, 85.0f, 1e-3f);
    EXPECT_NEAR(levels->playerCamera->fieldOfView, 85.0f, 1e-3f);
    EXPECT_NEAR(levels->backgroundCamera->fieldOfView, 85.0f, 1e-3f);
    Frames(20);
    EXPECT_FLOAT_EQ(levels->currentFOV, 95.0f);

    // The end portal widens it further, also while time stands still.
    levels->ReachedEndportal();
    // Pausing stops scaled time, so a widening that followed it would stay at 95. The 32.5 degrees
    // gained below can only come from unscaled time.
    levels->PauseLevel();
    Frames(30, 1.25f / 60.0f);   // 0.625 s
    EXPECT_NEAR(levels->currentFOV, 127.5f, 1e-2f);
}

TEST_F(LevelManagerTest, ProgressIsTheRunnersShareOfTheLevelWhileARunLasts) {
    StartWithObjects({});   // 20 beats
    Play();
    // Twenty beats are 30 units, so z = 15 is one half.
    followRoot->SetLocalPosition(glm::vec3(0.0f, 0.0f, 15.0f));
    Frames(1);
    EXPECT_FLOAT_EQ(gameplay->GetPercentCompleted(), 0.5f);
    gameplay->SetState(State::died);   // over: isPlaying false
    EXPECT_FALSE(levels->isPlaying);
    // At z = 27 the share would be 0.9. It must stay at 0.5, the value reached when the player
    // died, even if the runner is still moved afterwards.
    followRoot->SetLocalPosition(glm::vec3(0.0f, 0.0f, 27.0f));
    Frames(1);
    EXPECT_FLOAT_EQ(gameplay->GetPercentCompleted(), 0.5f);
}

TEST_F(LevelManagerTest, TheAnimatedKillAndFadeValuesReachTheSharedMaterials) {
    Start();
    // Four separate materials, so a value that reached only one of a pair would show up.
    levels->killMaterialAsset = Material::Make("Kovalux/World");
    levels->killLaserMaterialAsset = Material::Make("Kovalux/World");
    levels->fadeMaterialAsset = Material::Make("Kovalux/World");
    levels->fadeLaserMaterialAsset = Material::Make("Kovalux/World");
    // These two fields are what the kill animation moves. They are set after Start, so only the
    // manager's frame update can carry them over to the materials.
    levels->killMaterialOffset = 0.3f;
    levels->fadeMaterialOpacity = 0.6f;
    Frames(1);
    EXPECT_FLOAT_EQ(levels->killMaterialAsset->GetFloat("_Offset"), 0.3f);
    EXPECT_FLOAT_EQ(levels->killLaserMaterialAsset->GetFloat("_Offset"), 0.3f);
    EXPECT_FLOAT_EQ(levels->fadeMaterialAsset->GetFloat("_Opacity"), 0.6f);
    EXPECT_FLOAT_EQ(levels->fadeLaserMaterialAsset->GetFloat("_Opacity"), 0.6f);
}

TEST_F(LevelManagerTest, TheSceneNamesTheSharedMaterialsByPath) {
    Start();
    levels->killMaterial = "Materials/Level/Kill";
    // The path was set after Start, so Initialize is called again to turn it into a material.
    levels->Initialize();
    EXPECT_NE(levels->killMaterialAsset, nullptr);
    EXPECT_EQ(levels->fadeLaserMaterialAsset, nullptr);   // no path: no material
}

TEST_F(LevelManagerTest, ARestartPutsViewRotationAndObjectsBackAtTheStart) {
    StartWithObjects({1.0f, 2.0f});
    Play();
    Frames(30);
    levels->RotateLevel(1);
    // Five of forty frames: the restart arrives in the middle of a turn and has to drop it, not
    // finish it.
    Frames(5);
    // Makes sure there is something to undo, otherwise the checks on hidden objects below could
    // pass without any reset.
    ASSERT_TRUE(Object(0)->inPlace);
    gameplay->SetState(State::restart);

    EXPECT_FALSE(levels->isPlaying);
    EXPECT_FALSE(levels->isPaused);
    EXPECT_EQ(levels->currentFOV, 75.0f);
    EXPECT_EQ(levels->playerCamera->fieldOfView, 75.0f);
    // A timer at or past its duration means that no widening is under way. Left running, it would
    // pull the view away from 75 again on the next frame.
    EXPECT_GE(levels->fovTimer, levels->fovDuration);
    // One is the end of a turn, so the next frame has nothing left to rotate.
    EXPECT_EQ(levels->rotationTimer, 1.0f);
    // Back at zero, the lookahead grows again and the new run gets the same fly-in as the first.
    EXPECT_EQ(levels->startTween, 0.0f);
    EXPECT_TRUE(SameRotation(levels->rotateRoots.front()->Rotation(), glm::quat(1, 0, 0, 0)));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(Object(i)->inPlace);
        EXPECT_FALSE(Object(i)->Owner()->ActiveSelf());
    }
}

// Pause and music ------------------------------------------------------------------------------

TEST_F(LevelManagerTest, UnpausingWithoutMusicRestoresTimeButLeavesTheMusicPaused) {
    StartWithObjects({});
    Play();
    ASSERT_TRUE(Music()->IsPlaying());
    levels->PauseLevel();
    EXPECT_EQ(world.time.timeScale, 0.0f);
    EXPECT_TRUE(levels->IsPaused());
    EXPECT_TRUE(Music()->IsPaused());

    // The flag decides about the music alone; time and the paused state are restored either way.
    levels->UnPauseLevel(false);
    EXPECT_EQ(world.time.timeScale, 1.0f);
    EXPECT_FALSE(levels->IsPaused());
    EXPECT_TRUE(Music()->IsPaused());

    // The level is no longer paused here, and the call must still resume the music. It may not
    // return early just because there is nothing to unpause.
    levels->UnPauseLevel(true);
    EXPECT_TRUE(Music()->IsPlaying());
}

TEST_F(LevelManagerTest, MutedMusicIsNotStartedByTheRun) {
    StartWithObjects({});
    // Muted before Play, since the switch is looked at when the run starts its song.
    game->playerStats->SetMusicMuted(true);
    Play();
    EXPECT_FALSE(Music()->IsPlaying());
    levels->UnPauseLevel(true);
    EXPECT_FALSE(Music()->IsPlaying());
    game->playerStats->SetMusicMuted(false);
    // The switch is read again on each call, so the song that was held back at the start can begin
    // here, in a level that was never paused.
    levels->UnPauseLevel(true);
    EXPECT_TRUE(Music()->IsPlaying());
}

TEST_F(LevelManagerTest, TheLevelsSongStopsWhenThePlayerDies) {
    StartWithObjects({});
    Play();
    gameplay->HitCheckpoint(1, 0.25f);   // the run waits at died
    gameplay->SetState(State::died);
    EXPECT_FALSE(Music()->IsPlaying());
    // Stopped and not merely paused: a source that was only paused would keep its place in the
    // song and could be resumed from there.
    EXPECT_FALSE(Music()->IsPaused());
}

// Checkpoints -------------------------------------------------------------------------------------

TEST_F(LevelManagerTest, ACheckpointResumesOnTheNearestWholeBeatWithHalvesToEven) {
    StartWithObjects({});
    struct Case {
        float percentage;
        int length;
        double seconds;   // at 120 BPM: half a second a beat
    };
    const Case cases[] = {
        {0.5f, 25, 6.0},   // 12.5 -> 12
        {0.5f, 27, 7.0},   // 13.5 -> 14
        {0.3f, 10, 1.5},   // 3
        {0.26f, 10, 1.5},  // 2.6 -> 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The length is changed on the loaded level, so the beat has to be worked out from the
        // current value when the checkpoint is used.
        levels->GetLoadedLevel()->length = c.length;
        Play();
        gameplay->HitCheckpoint(1, c.percentage);
        gameplay->SetState(State::died);
        levels->ResetToCheckpoint();
        EXPECT_NEAR(Music()->GetTime(), c.seconds, 1e-3);
        // The song is placed but held, so its time stands still and can be compared.
        EXPECT_TRUE(Music()->IsPaused());
        // Dying cleared this flag; it must be set again or the resumed run would no longer report
        // progress.
        EXPECT_TRUE(levels->isPlaying);
    }
}

TEST_F(LevelManagerTest, ACheckpointPutsTheLevelsTurnAndObjectsBackAroundTheRunner) {
    StartWithObjects({1.0f, 10.0f, 11.0f});
    Play();
    levels->RotateLevel(1);
    // Sixty frames finish the turn, so the checkpoint stores a full 90 degrees. The later turn to
    // 180 is the one that has to be undone.
    Frames(60);
    gameplay->HitCheckpoint(1, 0.5f);   // the turn at the checkpoint is remembered
    levels->RotateLevel(1);
    Frames(60);
    gameplay->SetState(State::died);

    // The runner must be in place before the state changes, because the tiles are updated within
    // that change and look at its position.
    RunnerAtBeat(10.0f);   // where the player puts the runner
    gameplay->SetState(State::useCheckpoint);

    EXPECT_EQ(levels->rotationTimer, 1.0f);
    EXPECT_TRUE(SameRotation(levels->rotateRoots.front()->Rotation(),
                             glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)), 1e-3f));
    // Equal start and target leave no part of a turn to play back.
    EXPECT_TRUE(SameRotation(levels->rotateStart, levels->rotateTarget));
    EXPECT_EQ(levels->currentFOV, 75.0f);
    EXPECT_EQ(levels->startUpdateIndex, 0);
    // The update right after the reset: the object behind is off, the ones at the runner in place.
    EXPECT_FALSE(Object(0)->Owner()->ActiveSelf());
    // No time passes after the reset, so the lookahead must be full at once. At zero it would give
    // t = 0 - 1.5 + 10 - 10 = -1.5 and the objects around the runner would be missing.
    EXPECT_TRUE(Object(1)->inPlace);
    EXPECT_TRUE(Object(2)->inPlace);
}

// The death display -------------------------------------------------------------------------------

TEST_F(LevelManagerTest, ADeathLightsUpTheCulpritAndMakesWhatIsInTheWaySeeThrough) {
    StartWithObjects({});
    auto kill = Material::Make("Kovalux/World");
    auto fade = Material::Make("Kovalux/World");
    auto own = Material::Make("Kovalux/World");
    levels->killMaterialAsset = kill;
    levels->fadeMaterialAsset = fade;
    Level* level = levels->GetLoadedLevel();
    auto addObstacle = [&](const std::string& name, float z) {
        SceneObject* o = level->Owner()->CreateChild(name);
        o->GetTransform()->SetPosition(glm::vec3(0.0f, 0.0f, z));
        BoxCollider* box = o->AddComponent<BoxCollider>();
        // The obstacles are triggers, so the search along the line must report triggers as well as
        // solid colliders.
        box->isTrigger = true;
        MeshRenderer* renderer = o->AddComponent<MeshRenderer>();
        // All three share one material. The display must swap the material on the renderer and not
        // change the shared one, or the obstacle further on would change with them.
        renderer->SetSharedMaterial(own);
        LevelObject* object = o->AddComponent<LevelObject>();
        LevelObject::KillObject part;
        // The pair links the collider that is hit to the renderer whose material is swapped.
        part.meshRenderer = renderer;
        part.killCollider = box;
        object->killObjects.push_back(part);
        level->levelObjects.push_back(object);
        return object;
    };
    LevelObject* inTheWay = addObstacle("InTheWay", 3.0f);
    LevelObject* culprit = addObstacle("Culprit", 8.0f);
    LevelObject* elsewhere = addObstacle("Elsewhere", 20.0f);

    // The line runs from z = 0 to 8.5: it passes the obstacles at 3 and 8 and ends well before 20.
    // The culprit lies on the line too and must still get the kill material, not the see-through
    // one.
    levels->PlayerWasKilledByObject(culprit->killObjects[0].killCollider.Get(), glm::vec3(0.0f),
                                    glm::vec3(0.0f, 0.0f, 8.5f));

    EXPECT_EQ(inTheWay->killObjects[0].meshRenderer->SharedMaterial(), fade);
    EXPECT_EQ(culprit->killObjects[0].meshRenderer->SharedMaterial(), kill);
    EXPECT_EQ(elsewhere->killObjects[0].meshRenderer->SharedMaterial(), own);

    // The hits go into one fixed buffer: a second death allocates nothing for them.
    test::AllocationCounter count;
    // A null collider stands for a death without a culprit and is accepted. What lies on the line
    // is still searched.
    levels->PlayerWasKilledByObject(nullptr, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 8.5f));
    EXPECT_EQ(count.Count(), 0u);
}

} // namespace
} // namespace kvx

namespace kvx {
namespace {

// The intro and the splash ---------------------------------------------------------------------

class LevelIntroTest : public test::RunTest {};

TEST_F(LevelIntroTest, TheIntroFliesItsObjectsInOnTheEnginesClockAndPlaysItsSongWhateverTheSwitch) {
    world.RegisterSceneBuilder("Level_Intro", [this](Scene& s) {
        SceneObject* root = s.CreateObject("Intro");
        LevelIntro* intro = root->AddComponent<LevelIntro>();
        // Six units are four beats.
        intro->beatOffset = 6.0f;   // not used by the intro's own fly-in
        AudioSource* music = root->CreateChild("Music")->AddComponent<AudioSource>();
        music->SetClip(AudioClip::FromSamples("Intro", 1, std::vector<float>(48000, 0.1f)));
        intro->music = music;
        intro->player = root->CreateChild("Camera")->GetTransform();
        for (float beat : {1.0f, 30.0f}) {
            SceneObject* o = root->CreateChild("Object");
            o->GetTransform()->SetLocalPosition(glm::vec3(0.0f, 0.0f, beat * kBeat));
            LevelObject* object = o->AddComponent<LevelObject>();
            object->objectTransform = o->GetTransform();
            intro->levelObjects.push_back(object);
        }
        return true;
    });
    Start();
    // Muted on purpose: unlike a run, the intro plays its song regardless.
    game->playerStats->SetMusicMuted(true);
    gameplay->SetState(State::intro);
    // Loaded through the world and not through the manager, which still has to notice the scene
    // and take its Level over, here by way of the derived class.
    world.LoadScene("Level_Intro", LoadSceneMode::Additive);
    auto* intro = dynamic_cast<LevelIntro*>(levels->GetLoadedLevel());
    ASSERT_NE(intro, nullptr);   // prepared like any level
    EXPECT_FALSE(intro->levelObjects[0]->Owner()->ActiveSelf());

    // A third of a second, more than the 0.25 s in which the lookahead grows. The object at beat 1
    // is then in place and the one at beat 30 still out of reach.
    Frames(20);
    EXPECT_TRUE(intro->music->IsPlaying());
    EXPECT_TRUE(intro->levelObjects[0]->inPlace);
    EXPECT_FALSE(intro->levelObjects[1]->Owner()->ActiveSelf());
    EXPECT_GE(intro->startTween, 0.25f);   // the lookahead has grown
    // The run's own tiles are not driven during the intro.
    EXPECT_EQ(levels->startTween, 0.0f);
}

class SplashTest : public test::RunTest {};

TEST_F(SplashTest, TheSplashHoldsLoadsTheMainSceneAndRemovesItselfWhenDone) {
    int startups = 0;
    world.RegisterSceneBuilder("Startup", [&](Scene& s) {
        ++startups;
        s.CreateObject("Managers");
        return true;
    });
    Scene* first = world.CreateScene("Splash");
    SceneObject* o = first->CreateObject("Splash");
    Animator* animator = o->AddComponent<Animator>();
    // The logo loops until the bool Loaded is true and only then moves on to the short Done state,
    // so that parameter alone decides when the splash may end.
    auto ctl = AnimatorController::Parse(
        R"({"parameters": [{"name": "Loaded", "type": "bool", "default": false}],
            "clips": {"Logo": {"length": 0.5, "curves": []}, "Done": {"length": 0.1, "curves": []}},
            "states": [{"name": "Logo", "clip": "Logo", "loop": true}, {"name": "Done", "clip": "Done"}],
            "transitions": [{"from": "Logo", "to": "Done", "conditions": [{"parameter": "Loaded", "mode": "true"}]}]})",
        "Splash", "Animators/Splash", AnimationLibrary::Get());
    ASSERT_NE(ctl, nullptr);
    animator->SetController(ctl);
    Splash* splash = o->AddComponent<Splash>();
    splash->animator = animator;
    // A Ref turns false once its object is destroyed, which the raw pointer could not show. Both
    // later checks depend on it.
    const Ref<SceneObject> splashObject(o);

    // Half a second of a one-second hold. While it lasts the animator stands at speed 0 and the
    // logo does not move; the next 40 frames pass the end of the hold.
    Frames(30);   // half of the hold
    EXPECT_EQ(animator->speed, 0.0f);
    Frames(40);
    EXPECT_EQ(animator->speed, 1.0f);

    splash->StartLoading();   // the animation's event
    Frames(4);
    EXPECT_EQ(startups, 1);
    // The field and the animator's parameter are two steps: the field is set once the scene is
    // there, while the parameter waits for the second hold, as checked below.
    EXPECT_TRUE(splash->loaded);
    EXPECT_TRUE(splashObject);   // it survived the load that replaced its scene
    EXPECT_EQ(world.GetSceneByName("Splash"), nullptr);
    EXPECT_FALSE(animator->GetBool("Loaded"));

    Frames(40);   // the second hold, then "Loaded", then "Done"
    EXPECT_FALSE(splashObject);
}

} // namespace
} // namespace kvx

namespace kvx {
namespace {

// Fields and methods are looked up by string, so the compiler would not notice a missing or
// misspelled registration. A field added to one of these types needs its name added here as well.
TEST(LevelRegistration, EveryFieldOfLevelLoadingIsRegisteredByName) {
    test::RegisterAllTypes();
    struct Type {
        const char* name;
        std::vector<const char*> fields;
    };
    const std::vector<const char*> levelFields = {"beatOffset",  "tweenInBeat", "levelBPM",    "levelFOV",
                                                  "levelObjects", "levelDecore", "checkpoints", "rotateRoots",
                                                  "music",       "length"};
    // The intro must offer the fields it inherits under the same names, so its list starts as a
    // copy of the level's.
    std::vector<const char*> introFields = levelFields;
    introFields.insert(introFields.end(), {"player", "startTween", "startUpdateIndex"});
    const Type types[] = {
        {"Level", levelFields},
        {"LevelIntro", introFields},
        {"LevelManager",
         {"rotateRoots", "player", "playerCamera", "backgroundCamera", "glare", "levelObjectsLayerMask", "killMaterial",
          "killLaserMaterial", "fadeMaterial", "fadeLaserMaterial", "killAnimator", "killMaterialOffset",
          "fadeMaterialOpacity", "rotateCurve", "warmupCamera", "loadedLevel", "loadedBackground", "isPlaying",
          "isPaused", "rotateStart", "rotateTarget", "rotationTimer", "checkpointRotation", "startFov", "currentFOV",
          "targetFOV", "fovTimer", "fovDuration", "startTween", "startUpdateIndex"}},
        {"Splash", {"animator", "delay", "loaded"}},
    };
    for (const Type& type : types) {
        SCOPED_TRACE(type.name);
        const TypeInfo* info = TypeRegistry::Get().Find(type.name);
        // A missing type ends the test here, before info is used. This also lets the two lookups
        // after the loop use their types without a check.
        ASSERT_NE(info, nullptr);
        for (const char* f : type.fields) EXPECT_NE(info->FindField(f), nullptr) << f;
    }
    // The splash animation starts the loading through an event, so this method must be found by
    // its name.
    EXPECT_NE(TypeRegistry::Get().Find("Splash")->FindMethod("StartLoading"), nullptr);
    EXPECT_NE(TypeRegistry::Get().Find("LevelManager")->FindMethod("RotateLevel"), nullptr);
}

} // namespace
} // namespace kvx
