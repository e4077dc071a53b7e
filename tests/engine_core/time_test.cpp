// The clocks of the main loop: scaled, unscaled and real time, the cap on
// one frame, and fixed steps.
#include <gtest/gtest.h>

#include "test_support.h"

namespace kvx::test {
namespace {

// Counts its fixed steps and the delta it saw in them.
class FixedCounter : public Component {
public:
    int fixedSteps = 0;
    int updates = 0;
    // Written only in FixedUpdate, so this and inFixedStep keep their defaults until a fixed step
    // has run.
    float fixedDelta = 0.0f;
    bool inFixedStep = false;
    void FixedUpdate() override {
        ++fixedSteps;
        // The table test steps a second World beside the fixture's, so World::Get() has to give
        // the one being stepped for these reads to mean anything.
        fixedDelta = World::Get().time.deltaTime;
        inFixedStep = World::Get().time.inFixedStep;
    }
    void Update() override { ++updates; }
};

using TimeTest = WorldTest;

TEST_F(TimeTest, clocks_advance_by_the_frame_step) {
    // 60 steps of 1/60 s make one second, but kFrame is a rounded float, so the sums need a
    // tolerance.
    StepFrames(world, 60);
    EXPECT_NEAR(world.time.time, 1.0, 1e-4);
    EXPECT_NEAR(world.time.unscaledTime, 1.0, 1e-4);
    EXPECT_NEAR(world.time.realtimeSinceStartup, 1.0, 1e-4);
    EXPECT_FLOAT_EQ(world.time.deltaTime, kFrame);
    EXPECT_EQ(world.time.frameCount, 60u);
}

TEST_F(TimeTest, time_scale_zero_stops_scaled_time_and_fixed_steps_only) {
    auto* f = scene->CreateObject("F")->AddComponent<FixedCounter>();
    StepFrames(world, 10);
    int stepsBefore = f->fixedSteps;
    double timeBefore = world.time.time, fixedBefore = world.time.fixedTime;
    // Without this, a component that never stepped would pass the unchanged count below.
    ASSERT_GT(stepsBefore, 0);

    world.time.timeScale = 0.0f;
    StepFrames(world, 30);
    EXPECT_EQ(f->fixedSteps, stepsBefore);
    // 10 frames before the pause and 30 during it.
    EXPECT_EQ(f->updates, 40) << "per-frame calls go on while paused";
    EXPECT_DOUBLE_EQ(world.time.time, timeBefore);
    EXPECT_DOUBLE_EQ(world.time.fixedTime, fixedBefore);
    EXPECT_FLOAT_EQ(world.time.deltaTime, 0.0f);
    EXPECT_FLOAT_EQ(world.time.unscaledDeltaTime, kFrame);
    EXPECT_NEAR(world.time.unscaledTime, 40 * kFrame, 1e-4);
    EXPECT_NEAR(world.time.realtimeSinceStartup, 40 * kFrame, 1e-4);

    world.time.timeScale = 0.5f;
    world.Step(0.1f, 0.1);
    // 0.1 s at half speed adds 0.05 s. Measuring from timeBefore also shows that the paused frames
    // are not made up for later.
    EXPECT_NEAR(world.time.time - timeBefore, 0.05, 1e-6);
}

TEST_F(TimeTest, the_maximum_delta_caps_a_long_frame_but_not_unscaled_time) {
    world.time.maximumDeltaTime = 0.1f;
    world.Step(2.0f, 2.0);
    EXPECT_FLOAT_EQ(world.time.deltaTime, 0.1f);
    EXPECT_NEAR(world.time.time, 0.1, 1e-6);
    EXPECT_FLOAT_EQ(world.time.unscaledDeltaTime, 2.0f);
    EXPECT_NEAR(world.time.unscaledTime, 2.0, 1e-6);
    EXPECT_NEAR(world.time.realtimeSinceStartup, 2.0, 1e-6);
}

struct FixedCase {
    float fixedDelta;
    float frame;
    int frames;
    int expectedSteps;
};

TEST_F(TimeTest, fixed_steps_per_frame_follow_the_accumulated_scaled_time) {
    // The steps are the whole multiples of fixedDelta in the scaled time. In the last case 2 s is
    // cut to 0.333 s, and 0.333 / 0.02 = 16.7 gives 16 steps.
    const FixedCase cases[] = {
        {0.02f, 0.1f, 1, 5},            // several steps in one frame
        {0.02f, 0.01f, 1, 0},           // a short frame: none yet
        {0.02f, 0.01f, 4, 2},           // ... until time adds up
        {0.02f, 1.0f / 60.0f, 60, 50},  // 60 frames of a second at 50 steps a second
        {0.02f, 2.0f, 1, 16},           // capped by the maximum delta (1/3 s)
    };
    for (const FixedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "fixed " << c.fixedDelta << ", frame " << c.frame << " x" << c.frames);
        // A new World for each case, so time left over from one case cannot add a step to the
        // next.
        World w;
        w.time.fixedDeltaTime = c.fixedDelta;
        auto* f = w.CreateScene("S")->CreateObject("F")->AddComponent<FixedCounter>();
        StepFrames(w, c.frames, c.frame);
        EXPECT_EQ(f->fixedSteps, c.expectedSteps);
        // The case with no steps never wrote these fields.
        if (f->fixedSteps > 0) {
            EXPECT_FLOAT_EQ(f->fixedDelta, c.fixedDelta) << "deltaTime inside FixedUpdate is the fixed step";
            EXPECT_TRUE(f->inFixedStep);
        }
        EXPECT_FALSE(w.time.inFixedStep);
        EXPECT_NEAR(w.time.fixedTime, c.expectedSteps * c.fixedDelta, 1e-5);
    }
}

TEST_F(TimeTest, the_fixed_step_hook_follows_each_fixed_update_pass) {
    world.time.fixedDeltaTime = 0.02f;
    auto* f = scene->CreateObject("F")->AddComponent<FixedCounter>();
    std::vector<int> seen;
    // The hook holds references to locals, and world outlives them, so world must not be stepped
    // after this test body ends.
    world.fixedStep.Add([&] { seen.push_back(f->fixedSteps); });
    world.Step(0.06f, 0.06);
    // 0.06 s holds three steps of 0.02 s. A hook run before each pass would see 0, 1, 2, and one
    // run once a frame would see only 3.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace kvx::test
