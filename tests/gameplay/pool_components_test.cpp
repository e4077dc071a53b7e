// The pooled components: the shake trigger sizes its collider when set up,
// ResetParticle gives its effect back once the particles stop, and a pool
// laid out in a scene file finds its templates by reference.
#include <gtest/gtest.h>

#include <string>

#include "core/logic_system.h"
#include "engine/animation/particle_system.h"
#include "engine/core/scene_file.h"
#include "engine/physics/collider.h"
#include "gameplay/reset_particle.h"
#include "pool_test_support.h"

namespace kvx::test {
namespace {

// Most tests list a template in a pool with AddPool and AddTemplate, then call Start to make the
// instances. InPool(p, t) gives the instances of template t in pool p. The scene file test gets
// its pools from loaded text instead.
class PoolComponentsTest : public PoolFixture {};

TEST_F(PoolComponentsTest, the_shake_trigger_sets_its_own_colliders_radius_when_set_up) {
    struct Case {
        const char* what;
        float radius;   // negative: leave the default
        float expected;
    };
    // The three radii tell the sources apart: a plain sphere has 0.5, a trigger left alone has
    // 1.0, and the designer's value is 2.5. A result of 0.5 would mean that set-up never wrote to
    // the collider.
    for (const Case& c : {Case{"default", -1.0f, 1.0f}, Case{"designer radius", 2.5f, 2.5f}}) {
        SCOPED_TRACE(c.what);
        SceneObject* original = MakeTemplate<PoolObject_ShakeTrigger>(std::string("Shake_") + c.what);
        auto* sphere = original->AddComponent<SphereCollider>();
        sphere->isTrigger = true;
        auto* trigger = original->GetComponent<PoolObject_ShakeTrigger>();
        // This points at the template's own sphere. Cloning has to redirect it to the copy's
        // sphere, or setting up an instance would resize the template.
        trigger->sphereCollider = sphere;
        if (c.radius >= 0.0f) trigger->radius = c.radius;
        // Drops the previous case's pool, so that index 0, 0 below is the pool of this case.
        manager->pools.clear();
        PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
        AddTemplate(effects, "Effect_Shake", original, 1);
        Start();

        auto* instance = dynamic_cast<PoolObject_ShakeTrigger*>(InPool(0, 0)[0].Get());
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(instance->sphereCollider);
        EXPECT_EQ(instance->sphereCollider->Owner(), instance->Owner());   // its own copy, not the template's
        EXPECT_FLOAT_EQ(instance->sphereCollider->radius, c.expected);
        EXPECT_FLOAT_EQ(sphere->radius, 0.5f);                             // the template keeps its value
    }
}

TEST_F(PoolComponentsTest, a_shake_trigger_without_a_collider_is_still_set_up) {
    PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
    AddTemplate(effects, "Effect_Shake", MakeTemplate<PoolObject_ShakeTrigger>("Shake"), 1);
    Start();
    ASSERT_EQ(InPool(0, 0).size(), 1u);
    // A set objectRoot shows that set-up ran to its end or at least past the root, even with
    // sphereCollider left null.
    EXPECT_EQ(InPool(0, 0)[0]->objectRoot.Get(), manager->pools[0].root.Get());
}

// A short, non-looping burst: a few particles that live a fraction of a second.
SceneObject* MakeBurstTemplate(PoolFixture& f, SceneObject* templates, bool particlesOnChild) {
    SceneObject* o = templates->CreateChild("Sparks");
    o->AddComponent<PoolObject>();
    // ResetParticle always sits on the top object, so with the emitter on a child it has to find
    // particles below itself.
    SceneObject* emitterObject = particlesOnChild ? o->CreateChild("Emitter") : o;
    auto* ps = emitterObject->AddComponent<ParticleSystem>();
    ps->looping = false;
    ps->duration = 0.1f;
    ps->startLifetime = 0.2f;
    // No steady emission: the five particles of the burst at time 0 are the only ones, so the
    // effect ends by itself after at most 0.1 + 0.2 = 0.3 s.
    ps->rateOverTime = 0.0f;
    ps->bursts.push_back({0.0f, 5});
    o->AddComponent<ResetParticle>();
    o->SetActive(false);
    (void)f;
    return o;
}

TEST_F(PoolComponentsTest, reset_particle_returns_its_effect_once_the_particles_stop) {
    for (bool onChild : {false, true}) {
        SCOPED_TRACE(onChild ? "particles on a child" : "particles beside it");
        manager->pools.clear();
        PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
        AddTemplate(effects, "Effect_Sparks", MakeBurstTemplate(*this, templates, onChild), 1);
        Start();
        SceneObject* lent = scene->CreateObject("Lent");

        for (int round = 0; round < 2; ++round) {   // a second round: the instance plays again when reused
            PoolObject* item = manager->ActivateFromPool(ItemType::Effect, "Effect_Sparks", lent->GetTransform(), glm::vec3(0.0f));
            ASSERT_NE(item, nullptr);
            auto* reset = item->Owner()->GetComponent<ResetParticle>();
            ASSERT_NE(reset, nullptr);
            EXPECT_EQ(reset->poolObject.Get(), item);
            ASSERT_TRUE(reset->particles);
            // IsChildOf has to hold in both cases, so it also counts a transform as a child of
            // itself when the particles sit beside the component.
            EXPECT_EQ(reset->particles->Owner()->GetTransform()->IsChildOf(item->GetTransform()), true);

            // One frame is about 0.017 s, far less than the 0.2 s a particle lives, so the effect
            // must still be out.
            Frame();
            EXPECT_TRUE(item->Owner()->ActiveSelf()) << "returned while its particles still live";
            EXPECT_GT(reset->particles->ParticleCount(), 0u);
            int frames = 0;
            // The limit of 120 frames, two seconds at 60 a second, turns an effect that never
            // comes back into a failed check instead of an endless loop. About 18 frames are
            // expected.
            while (item->Owner()->ActiveSelf() && frames < 120) {
                Frame();
                ++frames;
            }
            EXPECT_FALSE(item->Owner()->ActiveSelf());
            EXPECT_GT(frames, 5);   // 0.3 s of burst and lifetime at 60 frames a second
            EXPECT_EQ(item->GetTransform()->Parent(), manager->pools[0].root.Get());
            EXPECT_EQ(InPool(0, 0).size(), 1u);
        }
    }
}

TEST_F(PoolComponentsTest, a_pool_in_a_scene_file_clones_the_template_it_references) {
    // The scene text names this type as a string, so it is registered before the text is loaded.
    TypeRegistry::Get().Register<LogicSystem>("LogicSystem");
    const char* text = R"({"objects": [
      {"name": "Templates", "active": false, "children": [
        {"name": "ShakeTemplate", "components": [
          {"type": "SphereCollider", "isTrigger": true},
          {"type": "PoolObject_ShakeTrigger", "radius": 3.0, "sphereCollider": "Templates/ShakeTemplate"}]}]},
      {"name": "Logic", "components": [
        {"type": "PoolManager", "pools": [
          {"poolName": "Effects", "type": "Effect", "templates": [
            {"name": "Effect_Shake", "template": "Templates/ShakeTemplate", "preloadAmount": 2}]}]},
        {"type": "LogicSystem", "managerOrder": ["Logic"]}]}]})";
    // The lambda copies only the pointer. That is enough, because a string literal lives as long
    // as the program.
    world.RegisterSceneBuilder("Level", [text](Scene& s) {
        std::string error;
        bool ok = SceneFile::LoadInto(s, text, "level.json", &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    });
    ASSERT_NE(world.LoadScene("Level", LoadSceneMode::Additive), nullptr);
    Frame();

    // Start is not called in this test, so the instance has to come from the loaded scene, where
    // the LogicSystem lists "Logic" in its managerOrder.
    PoolManager* loaded = PoolManager::Instance;
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->pools.size(), 1u);
    EXPECT_EQ(loaded->pools[0].type, ItemType::Effect);
    ASSERT_EQ(loaded->pools[0].templates[0].inPool.size(), 2u);
    EXPECT_EQ(loaded->pools[0].root->Owner()->Path(), "Logic/Effects");

    PoolObject* item = loaded->ActivateFromPool(ItemType::Effect, "Effect_Shake", nullptr, glm::vec3(0, 1, 9));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->Owner()->ActiveInHierarchy());
    auto* trigger = dynamic_cast<PoolObject_ShakeTrigger*>(item);
    ASSERT_NE(trigger, nullptr);
    ASSERT_TRUE(trigger->sphereCollider);
    // The scene gives the sphere no radius; 3.0 comes from the trigger and reaches the collider
    // through set-up.
    EXPECT_FLOAT_EQ(trigger->sphereCollider->radius, 3.0f);
    EXPECT_TRUE(trigger->sphereCollider->IsRegistered());   // a live trigger volume once handed out
}

} // namespace
} // namespace kvx::test
