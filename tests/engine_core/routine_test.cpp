// Timed routines: each kind of wait, where in the frame they resume, and
// when they stop with their object.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "test_support.h"

namespace kvx::test {
namespace {

using Strings = std::vector<std::string>;

// A component to own routines; records its Update and LateUpdate so that
// tests can see where in the frame a routine resumes.
class Host : public Component {
public:
    // Calls() is the log shared with the render and end-of-frame handlers and the routine bodies,
    // so one list shows their relative order.
    void Update() override { Calls().push_back("Update"); }
    void LateUpdate() override { Calls().push_back("LateUpdate"); }
};

// Sets a flag when the routine's frame is destroyed, finished or not.
struct FrameGuard {
    // The flag belongs to the test and must outlive the routine. Destroying a coroutine frame runs
    // the destructors of its live locals, which is how a test notices that a suspended routine was
    // released.
    bool* destroyed;
    ~FrameGuard() { *destroyed = true; }
};

class RoutineTest : public WorldTest {
protected:
    // The base fixture is built first, so world and scene are ready here. The two handlers mark
    // the later stages of a frame in the same log that Host writes to.
    RoutineTest() {
        object = scene->CreateObject("Host");
        host = object->AddComponent<Host>();
        world.render.Add([] { Calls().push_back("render"); });
        world.endOfFrame.Add([] { Calls().push_back("endOfFrame"); });
    }
    SceneObject* object;
    Host* host;
};

// The parameters are copied into the coroutine frame, but the int they point at is not, so it must
// outlive the wait. Tests preset it to -1, which means "not resumed yet".
Routine WaitScaled(float seconds, int* resumedAtFrame) {
    co_await WaitSeconds{seconds};
    *resumedAtFrame = static_cast<int>(World::Get().time.frameCount);
}

Routine WaitReal(float seconds, int* resumedAtFrame) {
    co_await WaitRealSeconds{seconds};
    *resumedAtFrame = static_cast<int>(World::Get().time.frameCount);
}

TEST_F(RoutineTest, a_routine_runs_at_once_up_to_its_first_wait) {
    bool ran = false;
    // The flag is passed as a parameter and not captured: a coroutine's parameters live in its
    // frame, while captures stay in the lambda object.
    auto body = [](bool* flag) -> Routine {
        *flag = true;
        // This statement is what makes the lambda a coroutine; there is nothing to wait for in it.
        co_return;
    };
    host->StartRoutine(body(&ran));
    EXPECT_TRUE(ran);
    EXPECT_EQ(world.RoutineCount(), 0u) << "a routine that never waits is finished at once";
}

TEST_F(RoutineTest, wait_seconds_uses_scaled_time_and_stands_still_at_time_scale_zero) {
    int resumed = -1;
    host->StartRoutine(WaitScaled(0.5f, &resumed));
    // At 60 frames a second, 0.5 s takes 30 frames, so 29 steps are one short. The next two go to
    // frame 31, which shows that the recorded 30 is the frame of resumption and not just the last
    // one stepped.
    StepFrames(world, 29);
    EXPECT_EQ(resumed, -1);
    StepFrames(world, 2);
    EXPECT_EQ(resumed, 30) << "resumed on the frame that reached half a second";

    int paused = -1;
    host->StartRoutine(WaitScaled(0.1f, &paused));
    world.time.timeScale = 0.0f;
    // These 120 frames far exceed the 6 that 0.1 s needs at full scale, so a wait that ignored the
    // scale would have ended here. Afterwards 7 steps leave one frame of slack for rounding.
    StepFrames(world, 120);
    EXPECT_EQ(paused, -1);
    world.time.timeScale = 1.0f;
    StepFrames(world, 7);
    EXPECT_NE(paused, -1);
}

TEST_F(RoutineTest, wait_real_seconds_runs_while_time_is_paused) {
    world.time.timeScale = 0.0f;
    int resumed = -1;
    // A quarter of a second is 15 frames of real time: still waiting after 14 steps, resumed on
    // the 15th although the scale is zero throughout.
    host->StartRoutine(WaitReal(0.25f, &resumed));
    StepFrames(world, 14);
    EXPECT_EQ(resumed, -1);
    StepFrames(world, 2);
    EXPECT_EQ(resumed, 15);
}

TEST_F(RoutineTest, a_zero_wait_resumes_on_the_next_frame_not_the_same_one) {
    int resumed = -1;
    // This step puts the frame count at 1, so the routine starts in frame 1 and has to record 2.
    world.Step(kFrame, kFrame);
    host->StartRoutine(WaitScaled(0.0f, &resumed));
    EXPECT_EQ(resumed, -1);
    world.Step(kFrame, kFrame);
    EXPECT_EQ(resumed, 2);
}

// One body passes through both the after-Update and the end-of-frame resume points. The separate
// log is filled by the last statement, so it proves that the body ran to its end.
Routine Steps(Strings* log) {
    Calls().push_back("routine start");
    co_await NextFrame{};
    Calls().push_back("routine next frame");
    co_await WaitEndOfFrame{};
    Calls().push_back("routine end of frame");
    co_await NextFrame{};
    Calls().push_back("routine done");
    log->push_back("finished");
}

TEST_F(RoutineTest, routines_resume_after_update_and_end_of_frame_waits_after_rendering) {
    Strings log;
    world.Step(kFrame, kFrame);
    // Drops what the first frame logged, so the list below begins with the routine's start.
    TakeCalls();
    host->StartRoutine(Steps(&log));
    world.Step(kFrame, kFrame);
    world.Step(kFrame, kFrame);
    // The end-of-frame wait resumes after rendering but before the endOfFrame event. The NextFrame
    // that follows it then resumes after the Update of the second frame, not later in the first.
    EXPECT_EQ(TakeCalls(), (Strings{"routine start", "Update", "routine next frame", "LateUpdate", "render",
                                    "routine end of frame", "endOfFrame", "Update", "routine done", "LateUpdate",
                                    "render", "endOfFrame"}));
    EXPECT_EQ(log, (Strings{"finished"}));
    EXPECT_EQ(world.RoutineCount(), 0u);
}

// The shared pointer is taken by value so that the frame holds its own share and the operation
// survives the suspension.
Routine AwaitLoad(std::shared_ptr<AsyncOperation> op, int* resumedAtFrame, bool* sawScene) {
    co_await op;
    *resumedAtFrame = static_cast<int>(World::Get().time.frameCount);
    *sawScene = op->GetScene() && op->GetScene()->IsLoaded();
}

TEST_F(RoutineTest, a_routine_can_wait_for_an_async_load) {
    world.RegisterSceneBuilder("Extra", [](Scene& s) {
        s.CreateObject("ExtraRoot");
        return true;
    });
    auto op = world.LoadSceneAsync("Extra", LoadSceneMode::Additive);
    int resumed = -1;
    bool sawScene = false;
    host->StartRoutine(AwaitLoad(op, &resumed, &sawScene));
    int frames = 0;
    // The limit of 10 keeps a load that never finishes from hanging the test. No step was made
    // before this loop, so frames equals the world's frame count, which the checks below rely on.
    while (!op->IsDone() && frames < 10) {
        EXPECT_EQ(resumed, -1);
        world.Step(kFrame, kFrame);
        ++frames;
    }
    ASSERT_TRUE(op->IsDone());
    EXPECT_EQ(resumed, -1) << "the load finishes at the end of a frame; the routine resumes in the next";
    world.Step(kFrame, kFrame);
    EXPECT_EQ(resumed, frames + 1);
    EXPECT_TRUE(sawScene);

    // Waiting for an operation that is already done does not suspend.
    int again = -1;
    host->StartRoutine(AwaitLoad(op, &again, &sawScene));
    // No step lies between the start and this check, so the recorded frame is still the current
    // one.
    EXPECT_EQ(again, frames + 1);
}

// The first tick comes at the start and one more with each resumption, so n frames give n + 1
// ticks. It never returns, so its guard fires when someone else stops it.
Routine Forever(int* ticks, bool* destroyed) {
    FrameGuard guard{destroyed};
    for (;;) {
        ++*ticks;
        co_await NextFrame{};
    }
}

TEST_F(RoutineTest, a_routine_stops_for_good_when_its_object_is_deactivated) {
    int ticks = 0;
    bool destroyed = false;
    host->StartRoutine(Forever(&ticks, &destroyed));
    StepFrames(world, 3);
    // One tick at the start plus one for each of 3 frames.
    EXPECT_EQ(ticks, 4);
    object->SetActive(false);
    EXPECT_TRUE(destroyed) << "stopped at once, not at the next frame";
    object->SetActive(true);
    StepFrames(world, 3);
    EXPECT_EQ(ticks, 4) << "reactivating does not bring a routine back";
    EXPECT_EQ(world.RoutineCount(), 0u);
}

TEST_F(RoutineTest, a_routine_stops_when_its_parent_object_is_deactivated) {
    SceneObject* child = object->CreateChild("Child");
    Host* childHost = child->AddComponent<Host>();
    int ticks = 0;
    bool destroyed = false;
    childHost->StartRoutine(Forever(&ticks, &destroyed));
    // The child itself is not switched off; losing its active parent is enough to end its routine,
    // again within the call.
    object->SetActive(false);
    EXPECT_TRUE(destroyed);
}

TEST_F(RoutineTest, a_routine_stops_when_its_object_is_destroyed) {
    int ticks = 0;
    bool destroyed = false;
    host->StartRoutine(Forever(&ticks, &destroyed));
    // Destroy waits for the end of the frame, unlike DestroyImmediate: tick 1 comes at the start,
    // tick 2 during the step, and then the frame goes away with the object.
    world.Destroy(object);
    world.Step(kFrame, kFrame);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(ticks, 2) << "it still runs in the frame of the deferred destroy";
    StepFrames(world, 2);
    EXPECT_EQ(ticks, 2);
}

TEST_F(RoutineTest, disabling_the_component_does_not_stop_its_routines) {
    int ticks = 0;
    bool destroyed = false;
    host->StartRoutine(Forever(&ticks, &destroyed));
    // Routines depend on the object being active, not on the component being enabled, so the count
    // goes on from 1 to 3 over two frames.
    host->SetEnabled(false);
    StepFrames(world, 2);
    EXPECT_EQ(ticks, 3);
    host->StopAllRoutines();
    EXPECT_TRUE(destroyed);
}

TEST_F(RoutineTest, a_routine_cannot_start_on_an_inactive_object) {
    object->SetActive(false);
    Log::Capture log;
    int ticks = 0;
    bool destroyed = false;
    host->StartRoutine(Forever(&ticks, &destroyed));
    // The body never begins, so its guard is never built and destroyed could not tell anything;
    // the tick count and the warning are checked instead.
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(world.RoutineCount(), 0u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "not active"), 1u);
}

// A routine that switches its own object off half-way, then waits again.
Routine HideSelf(Component* self, Strings* log, bool* destroyed) {
    FrameGuard guard{destroyed};
    co_await NextFrame{};
    log->push_back("before hiding");
    // SetActive stops this routine while it is executing. Its frame still holds the guard, the
    // parameters and the point to return to, so release has to wait until the body suspends.
    self->Owner()->SetActive(false);
    // Its frame must outlive the call that stopped it.
    log->push_back(*destroyed ? "frame destroyed while running" : "after hiding");
    co_await NextFrame{};
    log->push_back("never");
}

TEST_F(RoutineTest, a_routine_that_deactivates_its_own_object_ends_at_its_next_wait) {
    Strings log;
    bool destroyed = false;
    host->StartRoutine(HideSelf(host, &log, &destroyed));
    // The first step runs the body up to its second wait, where it ends. The other two would log
    // "never" if it were still scheduled.
    StepFrames(world, 3);
    EXPECT_EQ(log, (Strings{"before hiding", "after hiding"}));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(world.RoutineCount(), 0u);
}

// A routine that stops every routine of its component, itself included.
Routine StopAll(Component* self, Strings* log, bool* destroyed) {
    FrameGuard guard{destroyed};
    co_await NextFrame{};
    self->StopAllRoutines();
    log->push_back(*destroyed ? "frame destroyed while running" : "stopped");
    // Reaching this wait ends the routine, whatever its length. The test steps 10 frames, more
    // than the 1 + 6 it would take to get past it.
    co_await WaitSeconds{0.1f};
    log->push_back("never");
}

TEST_F(RoutineTest, a_routine_that_stops_its_own_component_routines_ends_at_its_next_wait) {
    Strings log;
    bool destroyed = false, otherDestroyed = false;
    int ticks = 0;
    host->StartRoutine(StopAll(host, &log, &destroyed));
    // A second routine on the same component shows that StopAllRoutines covers the others as well
    // as the caller.
    host->StartRoutine(Forever(&ticks, &otherDestroyed));
    StepFrames(world, 10);
    EXPECT_EQ(log, (Strings{"stopped"}));
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(otherDestroyed);
    EXPECT_EQ(world.RoutineCount(), 0u);
}

// Starts a second routine from inside the first.
Routine Parent(Component* self, int* childTicks, bool* childDestroyed, bool* destroyed) {
    FrameGuard guard{destroyed};
    co_await NextFrame{};
    // The list of routines grows here while the world is working through it, so the walk must cope
    // with additions.
    self->StartRoutine(Forever(childTicks, childDestroyed));
    co_await NextFrame{};
}

TEST_F(RoutineTest, a_routine_may_start_another_one_while_it_runs) {
    int childTicks = 0;
    bool childDestroyed = false, destroyed = false;
    host->StartRoutine(Parent(host, &childTicks, &childDestroyed, &destroyed));
    StepFrames(world, 4);
    EXPECT_TRUE(destroyed);
    // The child starts in frame 1 with its first tick and then resumes in frames 2, 3 and 4.
    // Resuming it in the same pass that started it would give 5. The parent ends in frame 2,
    // leaving one routine.
    EXPECT_EQ(childTicks, 4);
    EXPECT_EQ(world.RoutineCount(), 1u);
    object->SetActive(false);
    EXPECT_TRUE(childDestroyed);
}

Routine Throws() {
    // Waiting first makes the exception come out of a resumption inside the world's step rather
    // than out of StartRoutine.
    co_await NextFrame{};
    throw std::runtime_error("boom");
}

TEST_F(RoutineTest, a_routine_that_throws_is_logged_and_ended) {
    Log::Capture log;
    host->StartRoutine(Throws());
    // The exception must not leave the step. The second frame shows that the failed routine is not
    // resumed again, as there is still one error.
    StepFrames(world, 2);
    EXPECT_EQ(log.Count(LogLevel::Error, "boom"), 1u);
    EXPECT_EQ(world.RoutineCount(), 0u);
}

} // namespace
} // namespace kvx::test
