/*
 * Drives particle systems inside a test world by stepping simulated time, then checks how many
 * particles live and what state they hold. The shared fixture builds a system that is silent until
 * a test gives it a rate, a burst or a direct Emit, so expected counts can be worked out by hand.
 * Most time steps are 0.125 s, which a float holds exactly, so sums of steps land on cycle and
 * lifetime edges without drift. Rate and burst particles appear during a step, after Play, while
 * Emit adds them at once and needs no step. Two parameterised suites run one body over tables of
 * emission settings and shapes.
 */
#include <cmath>

#include "engine_animation/animation_test_support.h"

namespace kvx::test {
namespace {

class ParticleTest : public AnimationTest {
protected:
    // A system that emits nothing by itself until a test sets it up.
    ParticleSystem* MakeSystem(const std::string& name = "Particles") {
        SceneObject* o = Make(name);
        // The object is inactive while the component is added, so playOnAwake is already false
        // when SetActive(true) wakes the system. On an active object, a default system could start
        // before the fields below were set.
        o->SetActive(false);
        ParticleSystem* ps = o->AddComponent<ParticleSystem>();
        ps->playOnAwake = false;
        ps->rateOverTime = 0.0f;
        // Ten seconds outlasts the tests that keep this value, so there the live count equals the
        // total emitted.
        ps->startLifetime = 10.0f;
        ps->startSpeed = 0.0f;
        ps->shape = ParticleShape::Point;
        o->SetActive(true);
        return ps;
    }
};

// One burst of 10 is followed through its whole life. It also shows that a one-shot system stops
// playing by itself once its 0.5 s cycle is over and its last particle is gone.
TEST_F(ParticleTest, ParticlesDieWhenTheirLifetimeRunsOut) {
    ParticleSystem* ps = MakeSystem();
    ps->startLifetime = 1.0f;
    ps->looping = false;
    ps->duration = 0.5f;
    ps->bursts = {{0.0f, 10}};
    ps->Play();
    Step(0.1f);
    EXPECT_EQ(ps->ParticleCount(), 10u);
    // The step that creates a particle does not age it, so the full 1.0 s remains here, and 0.1 s
    // is left after nine more steps of 0.1 s.
    for (const Particle& p : ps->Particles()) EXPECT_NEAR(p.remainingLifetime, 1.0f, 1e-5f);
    Step(0.1f, 9);   // born at the end of the first step: 0.9 s old now
    EXPECT_EQ(ps->ParticleCount(), 10u);
    for (const Particle& p : ps->Particles()) EXPECT_NEAR(p.remainingLifetime, 0.1f, 1e-4f);
    Step(0.15f);
    EXPECT_EQ(ps->ParticleCount(), 0u);
    EXPECT_FALSE(ps->IsAlive());
    EXPECT_FALSE(ps->IsPlaying());
}

TEST_F(ParticleTest, LifetimeIsPickedWithinItsRange) {
    ParticleSystem* ps = MakeSystem();
    ps->startLifetime = {1.0f, 2.0f};
    ps->startSize = {0.5f, 0.75f};
    ps->Play();
    ps->Emit(200);
    // The bounds start outside the range on the wrong sides, so the first particle replaces both.
    float lo = 10.0f, hi = 0.0f;
    for (const Particle& p : ps->Particles()) {
        lo = std::min(lo, p.startLifetime);
        hi = std::max(hi, p.startLifetime);
        EXPECT_GE(p.startSize, 0.5f);
        EXPECT_LE(p.startSize, 0.75f);
    }
    EXPECT_GE(lo, 1.0f);
    EXPECT_LE(hi, 2.0f);
    EXPECT_GT(hi - lo, 0.5f);   // really spread, not one value
}

// One row of the emission table. The live count after the given steps is compared with a total
// worked out by hand, which holds because the fixture's 10 s lifetime exceeds the longest run, 17
// steps or 2.125 s.
struct CountCase {
    float rate;
    std::vector<ParticleBurst> bursts;
    bool looping;
    int steps;        // of 0.125 s, cycles of 1 s
    size_t expected;
};

class EmissionCountTest : public ParticleTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(EmissionCountTest, RateAndBurstsEmitTheirCountsOverTime) {
    const CountCase& c = GetParam();
    ParticleSystem* ps = MakeSystem();
    ps->duration = 1.0f;
    ps->looping = c.looping;
    ps->rateOverTime = c.rate;
    ps->bursts = c.bursts;
    ps->Play();
    Step(0.125f, c.steps);
    EXPECT_EQ(ps->ParticleCount(), c.expected);
}

// Fractions are carried between steps: at 10 per second a step owes 1.25 particles, and eight
// steps make exactly 10. With bursts of 5 and 3, 17 looping steps cover two whole cycles (16) plus
// the opening burst of the third (5), giving 21; without looping the total stays at 8.
INSTANTIATE_TEST_SUITE_P(
    Counts, EmissionCountTest,
    ::testing::Values(CountCase{8.0f, {}, true, 4, 4},               // half a second at 8 per second
                      CountCase{8.0f, {}, true, 16, 16},             // two cycles
                      CountCase{8.0f, {}, false, 16, 8},             // one cycle only
                      CountCase{10.0f, {}, true, 8, 10},             // a rate that does not divide the step
                      CountCase{3.0f, {}, true, 3, 1},               // 1.125 particles owed: one so far
                      CountCase{0.0f, {{0.0f, 5}, {0.5f, 3}}, true, 1, 5},
                      CountCase{0.0f, {{0.0f, 5}, {0.5f, 3}}, true, 5, 8},
                      CountCase{0.0f, {{0.0f, 5}, {0.5f, 3}}, true, 17, 21},   // bursts repeat each cycle
                      CountCase{0.0f, {{0.0f, 5}, {0.5f, 3}}, false, 17, 8},
                      CountCase{8.0f, {{0.25f, 2}}, true, 8, 10}));

// Half a second at 8 per second gives 4 particles. The half second spent switched off is not owed
// afterwards: the last four steps add 4, not 8, while the system counts as playing throughout.
TEST_F(ParticleTest, EmissionOffStopsNewParticlesOnly) {
    ParticleSystem* ps = MakeSystem();
    ps->rateOverTime = 8.0f;
    ps->Play();
    Step(0.125f, 4);
    ASSERT_EQ(ps->ParticleCount(), 4u);
    ps->emissionEnabled = false;
    Step(0.125f, 4);
    EXPECT_EQ(ps->ParticleCount(), 4u);
    EXPECT_TRUE(ps->IsPlaying());
    ps->emissionEnabled = true;
    Step(0.125f, 4);
    EXPECT_EQ(ps->ParticleCount(), 8u);
}

TEST_F(ParticleTest, StopWithoutClearLetsParticlesLiveOutAndWithClearEmptiesAtOnce) {
    for (bool clear : {false, true}) {
        ParticleSystem* ps = MakeSystem();
        ps->startLifetime = 1.0f;
        ps->rateOverTime = 8.0f;
        ps->Play();
        Step(0.125f, 4);
        ASSERT_EQ(ps->ParticleCount(), 4u);
        ps->Stop(clear);
        EXPECT_FALSE(ps->IsPlaying());
        EXPECT_FALSE(ps->IsEmitting());
        EXPECT_EQ(ps->ParticleCount(), clear ? 0u : 4u);
        EXPECT_EQ(ps->IsAlive(), !clear);
        // One particle is born per step, so at the stop their ages are 0.375, 0.25, 0.125 and 0 s.
        // Six steps add 0.75 s: the first two reach 1.125 and 1.0 s and die, since a particle
        // whose age equals its lifetime is gone. The others, at 0.875 and 0.75 s, need two more
        // steps.
        Step(0.125f, 6);   // no new ones; the two younger ones have life left
        EXPECT_EQ(ps->ParticleCount(), clear ? 0u : 2u) << "clear " << clear;
        Step(0.125f, 2);
        EXPECT_EQ(ps->ParticleCount(), 0u);
        EXPECT_FALSE(ps->IsAlive());
    }
}

TEST_F(ParticleTest, NonLoopingSystemPlaysUntilItsLastParticleDies) {
    ParticleSystem* ps = MakeSystem();
    ps->looping = false;
    ps->duration = 0.5f;
    ps->startLifetime = 1.0f;
    ps->bursts = {{0.0f, 3}};
    ps->Play();
    // Six steps reach 0.75 s, past the 0.5 s cycle, but the burst born at 0.125 s is just 0.625 s
    // old. IsPlaying therefore stays true after IsEmitting turns false, until four more steps
    // bring the particles to 1.125 s.
    Step(0.125f, 6);   // past the cycle: no longer emitting, particles still alive
    EXPECT_FALSE(ps->IsEmitting());
    EXPECT_TRUE(ps->IsPlaying());
    EXPECT_TRUE(ps->IsAlive());
    Step(0.125f, 4);
    EXPECT_FALSE(ps->IsAlive());
    EXPECT_FALSE(ps->IsPlaying());
    ps->Play();   // a finished system plays again from the start
    Step(0.125f);
    EXPECT_EQ(ps->ParticleCount(), 3u);
}

TEST_F(ParticleTest, PrewarmStartsAsIfACycleHadRun) {
    for (bool prewarm : {false, true}) {
        ParticleSystem* ps = MakeSystem();
        ps->duration = 1.0f;
        ps->rateOverTime = 10.0f;
        ps->startLifetime = 2.0f;
        ps->prewarm = prewarm;
        // The count is read straight after Play with no step in between, so whatever is alive here
        // was produced by the prewarm inside Play.
        ps->Play();
        // One cycle at 10 per second with a 2 s life leaves the cycle's 10 alive.
        EXPECT_EQ(ps->ParticleCount(), prewarm ? 10u : 0u);
        if (prewarm) {
            // The oldest particle is the one with the least life left, hence the minimum. Born 0.1
            // s into the simulated second, it is 0.9 s old, and 2.0 - 0.9 leaves 1.1 s.
            float oldest = 2.0f;
            for (const Particle& p : ps->Particles()) oldest = std::min(oldest, p.remainingLifetime);
            // Of all ages, as if emitted over the last second: the first came 0.1 s in.
            EXPECT_NEAR(oldest, 1.1f, 0.02f);
        }
    }
}

TEST_F(ParticleTest, LiveParticlesCanBeEditedInPlaceOrCopiedOutAndBack) {
    ParticleSystem* ps = MakeSystem();
    ps->startColor = Color(1, 0, 0, 1);
    ps->Play();
    ps->Emit(5);
    // Particles() gives access to the live storage, so the edit changes the system itself and must
    // survive the next step.
    for (Particle& p : ps->Particles()) p.startColor.a = 0.5f;
    Step(0.1f);
    for (const Particle& p : ps->Particles()) EXPECT_FLOAT_EQ(p.startColor.a, 0.5f);

    std::vector<Particle> buffer(16);
    // The buffer may be larger than the live count; the return value says how many entries were
    // filled, and entries past it are not live particles.
    size_t n = ps->GetParticles(buffer);
    ASSERT_EQ(n, 5u);
    for (size_t i = 0; i < n; ++i) buffer[i].startColor.a = 0.25f;
    ps->SetParticles(std::span<const Particle>(buffer.data(), 3));   // fewer back: the rest are gone
    EXPECT_EQ(ps->ParticleCount(), 3u);
    for (const Particle& p : ps->Particles()) {
        EXPECT_FLOAT_EQ(p.startColor.a, 0.25f);
        EXPECT_FLOAT_EQ(p.startColor.r, 1.0f);
    }
}

// The burst asks for 50 and the rate for about 50 more over half a second, yet 10 stay alive. The
// cap also cuts a SetParticles call that hands in 40.
TEST_F(ParticleTest, MaxParticlesCapsTheFixedPool) {
    ParticleSystem* ps = MakeSystem();
    ps->maxParticles = 10;
    ps->rateOverTime = 100.0f;
    ps->bursts = {{0.0f, 50}};
    ps->Play();
    // The address is taken before any particle exists, so the later comparison shows that the pool
    // was already in place after Play and was not reallocated while filling.
    const Particle* before = ps->Particles().data();
    Step(0.1f, 5);
    EXPECT_EQ(ps->ParticleCount(), 10u);
    EXPECT_EQ(ps->Particles().data(), before);   // the same storage: nothing grew
    std::vector<Particle> many(40);
    ps->SetParticles(many);
    EXPECT_EQ(ps->ParticleCount(), 10u);
}

TEST_F(ParticleTest, RandomStartColourLiesBetweenTheTwoColours) {
    ParticleSystem* ps = MakeSystem();
    ps->startColor = Color(0, 0, 0, 1);
    ps->startColor2 = Color(1, 0.5f, 0, 1);
    ps->randomStartColor = true;
    ps->Play();
    ps->Emit(100);
    bool spread = false;
    for (const Particle& p : ps->Particles()) {
        EXPECT_GE(p.startColor.r, 0.0f);
        EXPECT_LE(p.startColor.r, 1.0f);
        // Both end colours have green equal to half of red, so any single blend factor keeps that
        // ratio, while separate random values per channel would break it.
        EXPECT_NEAR(p.startColor.g, p.startColor.r * 0.5f, 1e-5f);   // one blend for all channels
        // Needs at least one colour well inside the range, which picking just one of the two end
        // colours could not give.
        spread |= p.startColor.r > 0.2f && p.startColor.r < 0.8f;
    }
    EXPECT_TRUE(spread);
}

struct ShapeCase {
    ParticleShape shape;
    const char* name;
};

class ShapeTest : public ParticleTest, public ::testing::WithParamInterface<ShapeCase> {};

// Particles are inspected right after Emit, before any step moves them, so positions are still the
// spawn points. With a speed of 1, the velocity is also the unit direction. The variable reach
// holds the largest distance seen as a fraction of the shape's extent, which catches a shape that
// fills just its middle.
TEST_P(ShapeTest, ParticlesStartInsideTheShape) {
    ParticleSystem* ps = MakeSystem();
    ps->shape = GetParam().shape;
    ps->shapeRadius = 2.0f;
    ps->shapeAngle = 30.0f;
    ps->shapeBoxSize = {1.0f, 2.0f, 4.0f};
    ps->startSpeed = 1.0f;
    ps->Play();
    ps->Emit(500);
    ASSERT_EQ(ps->ParticleCount(), 500u);
    float reach = 0.0f;
    for (const Particle& p : ps->Particles()) {
        const glm::vec3& x = p.position;
        EXPECT_NEAR(glm::length(p.velocity), 1.0f, 1e-4f);
        switch (ps->shape) {
        case ParticleShape::Point:
            EXPECT_FLOAT_EQ(glm::length(x), 0.0f);
            break;
        case ParticleShape::Sphere:
            EXPECT_LE(glm::length(x), 2.0f + 1e-4f);
            reach = std::max(reach, glm::length(x) / 2.0f);
            break;
        case ParticleShape::Cone: {
            // The cone spawns on a flat disc at z = 0 and fires around +z, so the angle to the
            // axis comes from velocity.z alone.
            EXPECT_FLOAT_EQ(x.z, 0.0f);
            EXPECT_LE(std::hypot(x.x, x.y), 2.0f + 1e-4f);
            // Rounding can push velocity.z slightly past 1, where acos returns NaN; the clamp
            // prevents that.
            float angle = glm::degrees(std::acos(std::clamp(p.velocity.z, -1.0f, 1.0f)));
            EXPECT_LE(angle, 30.0f + 1e-3f);
            reach = std::max(reach, std::hypot(x.x, x.y) / 2.0f);
            break;
        }
        case ParticleShape::Box:
            // The box size is the full edge length centred on the origin, so sizes 1, 2 and 4
            // allow offsets up to 0.5, 1 and 2.
            EXPECT_LE(std::fabs(x.x), 0.5f + 1e-5f);
            EXPECT_LE(std::fabs(x.y), 1.0f + 1e-5f);
            EXPECT_LE(std::fabs(x.z), 2.0f + 1e-5f);
            EXPECT_FLOAT_EQ(p.velocity.z, 1.0f);
            reach = std::max(reach, std::fabs(x.z) / 2.0f);
            break;
        }
    }
    if (ps->shape != ParticleShape::Point) {
        EXPECT_GT(reach, 0.9f);   // the whole volume is used
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeTest,
                         ::testing::Values(ShapeCase{ParticleShape::Point, "point"}, ShapeCase{ParticleShape::Sphere, "sphere"},
                                           ShapeCase{ParticleShape::Cone, "cone"}, ShapeCase{ParticleShape::Box, "box"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParticleTest, WorldSpaceParticlesStayBehindWhenTheSystemMoves) {
    ParticleSystem* local = MakeSystem("Local");
    ParticleSystem* worldPs = MakeSystem("World");
    worldPs->simulationSpace = ParticleSpace::World;
    for (ParticleSystem* ps : {local, worldPs}) {
        // The system emits at x = 3 and then moves to 10. A local particle stores its offset from
        // the system, which stays 0, while a world particle stores 3 and keeps it. Start speed is
        // 0, so nothing else shifts x.
        ps->GetTransform()->SetPosition({3.0f, 0.0f, 0.0f});
        ps->Play();
        ps->Emit(1);
        ps->GetTransform()->SetPosition({10.0f, 0.0f, 0.0f});
        Step(0.1f);
    }
    EXPECT_FLOAT_EQ(local->Particles()[0].position.x, 0.0f);    // local: it moved with the system
    EXPECT_FLOAT_EQ(worldPs->Particles()[0].position.x, 3.0f);  // world: where it was born
}

TEST_F(ParticleTest, GravityModifierPullsParticlesDown) {
    ParticleSystem* ps = MakeSystem();
    ps->gravityModifier = 0.5f;
    ps->Play();
    ps->Emit(1);
    Step(0.125f, 8);
    EXPECT_NEAR(ps->Particles()[0].velocity.y, -9.81f * 0.5f, 1e-3f);
    // One second at 4.905 m/s² falls about 2.45 m. Summing in eight steps gives roughly 2.15 or
    // 2.76 m depending on whether position or velocity is updated first, and the bound accepts
    // either.
    EXPECT_LT(ps->Particles()[0].position.y, -2.0f);
}

TEST_F(ParticleTest, PausedTimeFreezesTheSystem) {
    ParticleSystem* ps = MakeSystem();
    ps->rateOverTime = 8.0f;
    ps->startLifetime = 0.5f;
    ps->Play();
    Step(0.125f, 2);
    ASSERT_EQ(ps->ParticleCount(), 2u);
    world.time.timeScale = 0.0f;
    // Twenty steps would be 2.5 s of normal time, enough to outlive the 0.5 s lifetime and emit 20
    // more. With a time scale of 0 neither happens, and the clock stays at the 0.25 s reached
    // before.
    Step(0.125f, 20);
    EXPECT_EQ(ps->ParticleCount(), 2u);
    EXPECT_FLOAT_EQ(ps->Time(), 0.25f);
}

TEST_F(ParticleTest, SameWorldSeedGivesTheSameParticles) {
    auto run = [](uint64_t seed) {
        World w;
        // Seeding comes before the system is created, so any random draw made while it is set up
        // or emitting already follows from the seed. Each run has its own world, which keeps
        // earlier draws from leaking in.
        w.random.Seed(seed);
        Scene* s = w.CreateScene("Seeded");
        SceneObject* o = s->CreateObject("P");
        o->SetActive(false);
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->shape = ParticleShape::Sphere;
        ps->startSpeed = {1.0f, 3.0f};
        ps->playOnAwake = false;
        o->SetActive(true);
        ps->Play();
        ps->Emit(4);
        std::vector<float> out;
        for (const Particle& p : ps->Particles()) out.insert(out.end(), {p.position.x, p.position.y, p.velocity.z});
        return out;
    };
    EXPECT_EQ(run(42), run(42));
    EXPECT_NE(run(42), run(43));
}

TEST_F(ParticleTest, PlayOnAwakeStartsWhenActivatedAndDeactivatingClears) {
    // Built without MakeSystem, which turns playOnAwake off. The rate is set while the object is
    // still inactive, so it is in force when activation starts the system.
    SceneObject* o = Make("Auto");
    o->SetActive(false);
    ParticleSystem* ps = o->AddComponent<ParticleSystem>();
    ps->rateOverTime = 8.0f;
    o->SetActive(true);
    EXPECT_TRUE(ps->IsPlaying());
    Step(0.125f, 4);
    EXPECT_EQ(ps->ParticleCount(), 4u);
    o->SetActive(false);
    EXPECT_FALSE(ps->IsAlive());
}

} // namespace
} // namespace kvx::test
