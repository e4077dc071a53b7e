// Animators and particle systems placed in scene files: designer fields by name.
#include "engine/core/scene_file.h"
#include "engine_animation/animation_test_support.h"

namespace kvx::test {
namespace {

// Loads a scene from text, checks that the fields arrived on the components, then runs both
// components to show that the loaded values take effect.
TEST_F(AnimationTest, SceneFileSetsAnimatorAndParticleFieldsByName) {
    const char* text = R"({"name": "Placed", "objects": [
      {"name": "Hammer", "components": [
          {"type": "Probe"},
          {"type": "Animator", "controller": "ExampleObstacle", "speed": 2, "updateMode": "unscaledTime",
           "keepStateOnDisable": true}],
       "children": [{"name": "Body"}]},
      {"name": "Sparks", "components": [
          {"type": "ParticleSystem", "duration": 2, "looping": false, "playOnAwake": false, "maxParticles": 64,
           "startLifetime": {"min": 1, "max": 2}, "startSpeed": {"min": 0, "max": 0}, "startColor": [1, 0, 0, 1],
           "shape": "sphere", "shapeRadius": 0.5, "simulationSpace": "world", "rateOverTime": 0,
           "bursts": [{"time": 0, "count": 5}, {"time": 1, "count": 7}]}]}]})";
    // Capturing starts before the load, so a warning or error raised while the fields are read
    // makes the count below non-zero.
    Log::Capture log;
    std::string error;
    ASSERT_TRUE(SceneFile::LoadInto(*scene, text, "Placed.json", &error)) << error;
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0u);

    SceneObject* hammer = world.Find("Hammer");
    ASSERT_NE(hammer, nullptr);
    Animator* a = hammer->GetComponent<Animator>();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsReady());
    EXPECT_FLOAT_EQ(a->speed, 2.0f);
    EXPECT_EQ(a->updateMode, AnimatorUpdateMode::UnscaledTime);
    EXPECT_TRUE(a->keepStateOnDisable);

    ParticleSystem* ps = world.Find("Sparks")->GetComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->shape, ParticleShape::Sphere);
    EXPECT_EQ(ps->simulationSpace, ParticleSpace::World);
    EXPECT_FLOAT_EQ(ps->startLifetime.max, 2.0f);
    ASSERT_EQ(ps->bursts.size(), 2u);
    EXPECT_EQ(ps->bursts[1].count, 7);
    // playOnAwake was read from the file as false, so loading the scene did not start the system.
    EXPECT_FALSE(ps->IsPlaying());

    // Both run from the scene's values: the animator on unscaled time at
    // double speed, the bursts on the cycle's clock.
    world.time.timeScale = 0.0f;
    // Scaled time stands still here, so the move to Rise can happen because the animator runs on
    // unscaled time.
    a->SetBool("Active", true);
    Step(0.125f);
    EXPECT_EQ(a->CurrentStateName(), "Rise");
    world.time.timeScale = 1.0f;
    ps->Play();
    Step(0.125f);
    EXPECT_EQ(ps->ParticleCount(), 5u);
    // Nine steps in all reach 1.125 s, past the burst at 1 s, so 5 + 7 = 12. The first five are
    // then 1 s old with lifetimes picked from 1 to 2 s, so further steps could start losing them.
    Step(0.125f, 8);
    EXPECT_EQ(ps->ParticleCount(), 12u);
    for (const Particle& p : ps->Particles()) EXPECT_EQ(p.startColor, Color(1, 0, 0, 1));

    // Particle methods are bound by name, for animation events and buttons.
    EXPECT_TRUE(TypeRegistry::Get().InvokeMethod(ps, "Clear"));
    EXPECT_EQ(ps->ParticleCount(), 0u);
    EXPECT_TRUE(TypeRegistry::Get().InvokeMethod(ps, "Emit", 3));
    EXPECT_EQ(ps->ParticleCount(), 3u);
    // The argument true asks for clearing as well; without it the three particles just emitted
    // would still be alive.
    EXPECT_TRUE(TypeRegistry::Get().InvokeMethod(ps, "Stop", true));
    EXPECT_FALSE(ps->IsAlive());
}

} // namespace
} // namespace kvx::test
