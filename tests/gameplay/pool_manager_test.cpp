// The object pool: instances made ahead of time, handed out while inactive,
// grown one at a time when a pool runs dry, and taken back on request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "pool_test_support.h"

namespace kvx::test {
namespace {

// Compares each component on its own, with a tolerance of 0.0001.
bool Near(const glm::vec3& a, const glm::vec3& b) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(1e-4f))); }
// q and -q are the same rotation, so the sign of the dot product is dropped: a dot of -1 counts as
// equal. Both must have unit length. The tolerance works on the cosine of half the angle between
// them, so rotations up to about 1.6 degrees apart still pass.
bool Near(const glm::quat& a, const glm::quat& b) { return std::abs(std::abs(glm::dot(a, b)) - 1.0f) < 1e-4f; }

// Pools and templates are addressed by index here, in the order they were added. Each pool gets
// its templates before the next one is added, so a reference from AddPool is not used after the
// list has grown.
class PoolManagerTest : public PoolFixture {};

TEST_F(PoolManagerTest, initialize_stores_the_instance_and_builds_one_root_per_pool_under_the_manager) {
    PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
    AddTemplate(effects, "Effect_Shake", MakeTemplate("Shake"), 2);
    // This pool has no templates, yet it must get a root too.
    AddPool("Coins", ItemType::Coin);
    Start();

    EXPECT_EQ(PoolManager::Instance, manager);
    ASSERT_TRUE(manager->pools[0].root);
    ASSERT_TRUE(manager->pools[1].root);
    EXPECT_EQ(manager->pools[0].root->Owner()->Name(), "Effects");
    EXPECT_EQ(manager->pools[1].root->Owner()->Name(), "Coins");
    EXPECT_EQ(manager->pools[0].root->Parent(), manager->GetTransform());
    EXPECT_EQ(manager->pools[1].root->Parent(), manager->GetTransform());

    ASSERT_EQ(InPool(0, 0).size(), 2u);
    for (const Ref<PoolObject>& item : InPool(0, 0)) {
        ASSERT_TRUE(item);
        EXPECT_FALSE(item->Owner()->ActiveSelf());
        EXPECT_EQ(item->GetTransform()->Parent(), manager->pools[0].root.Get());
        EXPECT_EQ(item->objectRoot.Get(), manager->pools[0].root.Get());
    }
    // Two preloaded entries must be two objects, not one listed twice.
    EXPECT_NE(InPool(0, 0)[0].Get(), InPool(0, 0)[1].Get());
}

// Whether designers leave a template active or not, its copies wake only
// when they are first handed out, never while they wait in the pool.
TEST_F(PoolManagerTest, preloaded_instances_do_not_wake_until_handed_out) {
    for (bool templateActive : {true, false}) {
        SCOPED_TRACE(templateActive ? "active template" : "inactive template");
        PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
        std::string name = templateActive ? "Lit" : "Dark";
        SceneObject* original = MakeTemplate(name, templateActive);
        AddTemplate(effects, name, original, 3);
        // The count carries on from one round to the next, so each round measures from its own
        // starting value.
        int wakesBefore = WakeProbe::Wakes();
        Start();
        // A frame runs before the check, so that a wake put off until the next update would be
        // caught as well.
        Frame();
        EXPECT_EQ(WakeProbe::Wakes(), wakesBefore);

        PoolObject* item = manager->ActivateFromPool(ItemType::Effect, name, nullptr, glm::vec3(0.0f));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(WakeProbe::Wakes(), wakesBefore + 1);
        EXPECT_EQ(original->ActiveSelf(), templateActive);   // the template itself is left alone
        // Leaves only the next round's own pool for the next Start.
        manager->pools.clear();
    }
}

TEST_F(PoolManagerTest, two_requests_in_one_frame_with_one_preloaded_give_two_instances_and_grow_the_list) {
    PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
    AddTemplate(effects, "Effect_Shake", MakeTemplate("Shake"), 1);
    Start();
    ASSERT_EQ(InPool(0, 0).size(), 1u);

    PoolObject* first = manager->ActivateFromPool(ItemType::Effect, "Effect_Shake", nullptr, glm::vec3(1, 2, 3));
    // Nothing has given the first instance back, so no free one is left. The request makes one
    // more, which goes to the end of the list and is handed out at once: size 1 becomes 2.
    PoolObject* second = manager->ActivateFromPool(ItemType::Effect, "Effect_Shake", nullptr, glm::vec3(4, 5, 6));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(InPool(0, 0).size(), 2u);
    EXPECT_EQ(InPool(0, 0)[0].Get(), first);   // the preloaded one goes out first
    EXPECT_EQ(InPool(0, 0)[1].Get(), second);
    // ActiveInHierarchy asks more than ActiveSelf: the objects above the instance must be active
    // too, even when the request passes a null parent.
    EXPECT_TRUE(first->Owner()->ActiveInHierarchy());
    EXPECT_TRUE(second->Owner()->ActiveInHierarchy());
    EXPECT_TRUE(Near(first->GetTransform()->Position(), glm::vec3(1, 2, 3)));
    EXPECT_TRUE(Near(second->GetTransform()->Position(), glm::vec3(4, 5, 6)));
    // The grown instance was set up under the root like the preloaded one.
    EXPECT_EQ(second->objectRoot.Get(), manager->pools[0].root.Get());
}

TEST_F(PoolManagerTest, a_request_takes_the_first_free_instance_of_the_first_matching_pool_and_template) {
    // Both objects serve as templates in several entries, so only the pool's type and the entry's
    // name can tell those entries apart.
    SceneObject* shake = MakeTemplate("Shake");
    SceneObject* spark = MakeTemplate("Spark");
    PoolManager::pool& coins = AddPool("Coins", ItemType::Coin);
    AddTemplate(coins, "Effect_Shake", shake, 1);   // same name, other type
    PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
    AddTemplate(effects, "Effect_Spark", spark, 1);
    AddTemplate(effects, "Effect_Shake", shake, 3);
    PoolManager::pool& moreEffects = AddPool("MoreEffects", ItemType::Effect);
    AddTemplate(moreEffects, "Effect_Shake", shake, 1);
    Start();

    // Switching the object on is all it takes to mark it as in use; the pool keeps no separate
    // record. The request then passes pool 0 for its type, template 0 of pool 1 for its name and
    // instance 0 for being active, and ends at instance 1.
    InPool(1, 1)[0]->Owner()->SetActive(true);   // the first one is in use
    PoolObject* item = manager->ActivateFromPool(ItemType::Effect, "Effect_Shake", nullptr, glm::vec3(0.0f));
    EXPECT_EQ(item, InPool(1, 1)[1].Get());
    // Two instances were still free, so the list must not grow.
    EXPECT_EQ(InPool(1, 1).size(), 3u);
    EXPECT_FALSE(InPool(0, 0)[0]->Owner()->ActiveSelf());
    EXPECT_FALSE(InPool(2, 0)[0]->Owner()->ActiveSelf());
}

TEST_F(PoolManagerTest, a_request_with_a_parent_puts_the_instance_under_it_at_the_world_position) {
    PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
    AddTemplate(effects, "Effect_Shake", MakeTemplate("Shake"), 1);
    Start();
    SceneObject* holder = scene->CreateObject("Hammer");
    holder->GetTransform()->SetPosition(glm::vec3(10, 0, 0));
    // The offset and the turn make world and local coordinates differ. Taken as a local position,
    // (1, 2, 3) would end up at (13, 2, -1) in the world.
    holder->GetTransform()->SetEulerAngles(glm::vec3(0, 90, 0));

    PoolObject* item = manager->ActivateFromPool(ItemType::Effect, "Effect_Shake", holder->GetTransform(), glm::vec3(1, 2, 3));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetTransform()->Parent(), holder->GetTransform());
    EXPECT_TRUE(Near(item->GetTransform()->Position(), glm::vec3(1, 2, 3)));
    EXPECT_TRUE(item->Owner()->ActiveInHierarchy());
}

TEST_F(PoolManagerTest, an_unknown_type_or_name_logs_both_errors_and_returns_null) {
    PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
    AddTemplate(effects, "Effect_Shake", MakeTemplate("Shake"), 1);
    Start();

    struct Case {
        ItemType type;
        const char* name;
    };
    // The cases are a type with no pool, a known type with an unknown name, and both wrong at
    // once. They must all fail in the same way.
    for (const Case& c : {Case{ItemType::Coin, "Effect_Shake"}, Case{ItemType::Effect, "Effect_Nope"},
                          Case{ItemType::Obstacle, "Nothing"}}) {
        SCOPED_TRACE(c.name);
        Log::Capture log;
        EXPECT_EQ(manager->ActivateFromPool(c.type, c.name, nullptr, glm::vec3(0.0f)), nullptr);
        // A request that finds no free instance goes on to ExtendPool, which logs the first
        // message and returns null; ActivateFromPool then logs the second. The two texts differ in
        // their prefix and in the words "or type?".
        std::string extend = std::string("PoolManager: ERROR: Extend Pool failed, wrong prefabName or type?: ") + c.name;
        std::string activate = std::string("ERROR: Extend Pool failed, wrong prefabName: ") + c.name;
        // Stops the test here if a line is absent, since the checks below index both.
        ASSERT_EQ(log.Lines().size(), 2u);
        // Each line is "level: message"; the messages are exact.
        EXPECT_EQ(log.Lines()[0].substr(log.Lines()[0].size() - extend.size()), extend);
        // Taking as many characters from the end as the message has leaves out the level in front
        // and still compares the whole message.
        EXPECT_EQ(log.Lines()[1].substr(log.Lines()[1].size() - activate.size()), activate);
        EXPECT_EQ(log.Count(LogLevel::Error), 2u);
    }
    // Failed requests must leave the lists as they were.
    EXPECT_EQ(InPool(0, 0).size(), 1u);
}

TEST_F(PoolManagerTest, extend_pool_adds_one_inactive_set_up_instance_or_logs_and_returns_null) {
    PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
    AddTemplate(effects, "Effect_Shake", MakeTemplate("Shake"), 0);
    Start();
    EXPECT_TRUE(InPool(0, 0).empty());

    // Called directly, ExtendPool only adds to the list. The instance stays inactive and free, and
    // making it active is left to ActivateFromPool.
    PoolObject* item = manager->ExtendPool(ItemType::Effect, "Effect_Shake");
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(InPool(0, 0).size(), 1u);
    EXPECT_EQ(InPool(0, 0)[0].Get(), item);
    EXPECT_FALSE(item->Owner()->ActiveSelf());
    EXPECT_EQ(item->objectRoot.Get(), manager->pools[0].root.Get());
    EXPECT_EQ(item->GetTransform()->Parent(), manager->pools[0].root.Get());

    // The capture starts after the successful call, so it holds only what the failing one logs.
    // The name exists, but in a pool of another type.
    Log::Capture log;
    EXPECT_EQ(manager->ExtendPool(ItemType::Coin, "Effect_Shake"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "PoolManager: ERROR: Extend Pool failed, wrong prefabName or type?: Effect_Shake"), 1u);
    EXPECT_EQ(InPool(0, 0).size(), 1u);
}

TEST_F(PoolManagerTest, a_returned_instance_is_free_again_under_its_root_with_its_start_rotation_and_scale) {
    SceneObject* original = MakeTemplate("Shake");
    original->GetTransform()->SetLocalEulerAngles(glm::vec3(0, 0, 30));
    original->GetTransform()->SetLocalScale(glm::vec3(2, 2, 2));
    PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
    AddTemplate(effects, "Effect_Shake", original, 1);
    Start();
    PoolObject* item = InPool(0, 0)[0].Get();
    // Read while the instance still waits under its root, before any request has moved it. This is
    // the rotation it must come back to.
    glm::quat startRot = item->GetTransform()->Rotation();
    EXPECT_TRUE(Near(startRot, Transform::EulerToQuat(glm::vec3(0, 0, 30))));
    EXPECT_TRUE(Near(item->startScale, glm::vec3(2, 2, 2)));

    SceneObject* lent = scene->CreateObject("Spinner");
    lent->GetTransform()->SetEulerAngles(glm::vec3(45, 10, 0));
    // A turned parent with uneven scale changes the instance's world rotation and scale, so a
    // return that kept any of the parent's influence would show.
    lent->GetTransform()->SetLocalScale(glm::vec3(3, 1, 0.5f));
    ASSERT_EQ(manager->ActivateFromPool(ItemType::Effect, "Effect_Shake", lent->GetTransform(), glm::vec3(5, 0, 0)), item);
    // The instance itself is changed as well, so going back to the root alone is not enough to
    // pass.
    item->GetTransform()->SetLocalEulerAngles(glm::vec3(90, 0, 0));
    item->GetTransform()->SetLocalScale(glm::vec3(7, 7, 7));

    manager->DeactivateFromPool(item);
    EXPECT_FALSE(item->Owner()->ActiveSelf());
    EXPECT_EQ(item->GetTransform()->Parent(), manager->pools[0].root.Get());
    EXPECT_TRUE(Near(item->GetTransform()->Rotation(), startRot));
    EXPECT_TRUE(Near(item->GetTransform()->LocalScale(), glm::vec3(2, 2, 2)));

    // Free again: the next request hands out the same instance, and the pool does not grow.
    EXPECT_EQ(manager->ActivateFromPool(ItemType::Effect, "Effect_Shake", nullptr, glm::vec3(0.0f)), item);
    EXPECT_EQ(InPool(0, 0).size(), 1u);

    // The cast gives the null a type and so picks the overload that takes a PoolObject.
    manager->DeactivateFromPool(static_cast<PoolObject*>(nullptr));   // ignored
}

TEST_F(PoolManagerTest, restarting_an_instance_that_was_never_set_up_does_nothing) {
    SceneObject* parent = scene->CreateObject("Parent");
    SceneObject* loose = parent->CreateChild("Loose");
    // Added by hand and not through a pool, so the component has no root and no stored start
    // values. Restart must not apply empty ones, which would move, turn or scale the object.
    PoolObject* item = loose->AddComponent<PoolObject>();
    loose->GetTransform()->SetEulerAngles(glm::vec3(10, 20, 30));
    loose->GetTransform()->SetLocalScale(glm::vec3(4, 4, 4));
    glm::quat rotation = loose->GetTransform()->Rotation();

    item->Restart();
    EXPECT_TRUE(loose->ActiveSelf());
    EXPECT_EQ(loose->GetTransform()->Parent(), parent->GetTransform());
    EXPECT_TRUE(Near(loose->GetTransform()->Rotation(), rotation));
    EXPECT_TRUE(Near(loose->GetTransform()->LocalScale(), glm::vec3(4, 4, 4)));

    Start();   // with no pools at all
    // Giving it back through the manager must be just as harmless: the object even stays active.
    manager->DeactivateFromPool(item);
    EXPECT_TRUE(loose->ActiveSelf());
}

TEST_F(PoolManagerTest, deactivate_by_scene_object_only_hides_it_unless_asked_to_reset_its_parent) {
    PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
    AddTemplate(effects, "Effect_Shake", MakeTemplate("Shake"), 1);
    Start();
    SceneObject* lent = scene->CreateObject("Lent");
    Transform* root = manager->pools[0].root.Get();

    struct Case {
        const char* what;
        ItemType type;
        bool resetParent;
        bool activeAfter;
        bool backUnderRoot;
    };
    // Without resetParent the object is only switched off and stays under the lent parent. With
    // it, the pool of the given type has to take the instance back; there is no Coin pool, so the
    // third case changes nothing and the instance stays active.
    for (const Case& c : {Case{"hide only", ItemType::Effect, false, false, false},
                          Case{"reset parent", ItemType::Effect, true, false, true},
                          Case{"reset parent, other type", ItemType::Coin, true, true, false}}) {
        SCOPED_TRACE(c.what);
        PoolObject* item = manager->ActivateFromPool(ItemType::Effect, "Effect_Shake", lent->GetTransform(), glm::vec3(0.0f));
        ASSERT_NE(item, nullptr);
        manager->DeactivateFromPool(item->Owner(), c.type, c.resetParent);
        EXPECT_EQ(item->Owner()->ActiveSelf(), c.activeAfter);
        EXPECT_EQ(item->GetTransform()->Parent() == root, c.backUnderRoot);
        // Brings the instance back to its root, inactive, whatever the case did to it. One
        // instance can then serve all three cases, and the count at the end stays 1.
        item->Restart();
    }
    manager->DeactivateFromPool(static_cast<SceneObject*>(nullptr), ItemType::Effect, true);   // ignored
    EXPECT_EQ(InPool(0, 0).size(), 1u);
}

TEST_F(PoolManagerTest, reset_pool_restarts_the_first_pool_of_the_type_or_only_the_named_templates) {
    SceneObject* shake = MakeTemplate("Shake");
    SceneObject* spark = MakeTemplate("Spark");
    PoolManager::pool& first = AddPool("First", ItemType::Effect);
    AddTemplate(first, "Effect_Shake", shake, 1);
    AddTemplate(first, "Effect_Spark", spark, 1);
    PoolManager::pool& second = AddPool("Second", ItemType::Effect);
    AddTemplate(second, "Effect_Shake", shake, 1);
    Start();
    // A reset shows only on active instances, so everything is switched on before each of the two
    // resets.
    auto activateAll = [&] {
        for (auto& p : manager->pools)
            for (auto& entry : p.templates)
                for (auto& item : entry.inPool) item->Owner()->SetActive(true);
    };
    // Looking at the first instance is enough, as each template here preloads just one.
    auto active = [&](size_t p, size_t t) { return InPool(p, t)[0]->Owner()->ActiveSelf(); };

    activateAll();
    manager->ResetPool(ItemType::Effect, "Effect_Shake");
    EXPECT_FALSE(active(0, 0));
    EXPECT_TRUE(active(0, 1));
    EXPECT_TRUE(active(1, 0));   // only the first pool of the type

    activateAll();
    // Without a name, both templates of the first pool are reset, but the second pool of the same
    // type is still left alone.
    manager->ResetPool(ItemType::Effect);
    EXPECT_FALSE(active(0, 0));
    EXPECT_FALSE(active(0, 1));
    EXPECT_TRUE(active(1, 0));

    // The instance in the second pool is still active from the last activateAll, so an unwanted
    // reset would show.
    manager->ResetPool(ItemType::Coin);   // no such pool: nothing happens
    EXPECT_TRUE(active(1, 0));
}

TEST_F(PoolManagerTest, reset_all_drops_destroyed_instances_and_returns_the_others) {
    PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
    AddTemplate(effects, "Effect_Shake", MakeTemplate("Shake"), 3);
    PoolManager::pool& coins = AddPool("Coins", ItemType::Coin);
    AddTemplate(coins, "Coin", MakeTemplate("Coin"), 1);
    Start();
    SceneObject* lent = scene->CreateObject("Lent");
    std::vector<PoolObject*> out;
    for (int i = 0; i < 3; ++i)
        out.push_back(manager->ActivateFromPool(ItemType::Effect, "Effect_Shake", lent->GetTransform(), glm::vec3(0.0f)));
    PoolObject* coin = manager->ActivateFromPool(ItemType::Coin, "Coin", lent->GetTransform(), glm::vec3(0.0f));
    ASSERT_NE(coin, nullptr);

    // The middle one is destroyed, so that entries on both sides of the gap have to survive in
    // order. The pointer in out[1] is dead from here on and must not be used again.
    world.DestroyImmediate(out[1]->Owner());
    manager->ResetAll();

    ASSERT_EQ(InPool(0, 0).size(), 2u);
    EXPECT_EQ(InPool(0, 0)[0].Get(), out[0]);
    EXPECT_EQ(InPool(0, 0)[1].Get(), out[2]);
    // The coin belongs to another pool, which shows that ResetAll goes beyond the first one.
    for (PoolObject* item : {out[0], out[2], coin}) {
        EXPECT_FALSE(item->Owner()->ActiveSelf());
        EXPECT_EQ(item->GetTransform()->Parent(), item->objectRoot.Get());
    }
    EXPECT_EQ(InPool(1, 0).size(), 1u);
}

TEST_F(PoolManagerTest, startup_deactivates_every_instance) {
    PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
    AddTemplate(effects, "Effect_Shake", MakeTemplate("Shake"), 2);
    // Initialize and Startup are called one by one so that the instances can be switched on in
    // between. Preloaded instances are inactive already, and without this step the check would
    // pass even if Startup did nothing.
    manager->Initialize();
    for (auto& item : InPool(0, 0)) item->Owner()->SetActive(true);
    manager->Startup();
    for (auto& item : InPool(0, 0)) EXPECT_FALSE(item->Owner()->ActiveSelf());
}

TEST_F(PoolManagerTest, a_template_without_a_pool_object_is_reported_and_yields_nothing) {
    SceneObject* bare = templates->CreateChild("Bare");
    PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
    AddTemplate(effects, "Bare", bare, 2);
    // The capture has to exist before Start, because the error is logged while the instances are
    // being made.
    Log::Capture log;
    Start();
    EXPECT_TRUE(InPool(0, 0).empty());
    // Two instances were asked for, but the fault is logged once and not once per instance.
    EXPECT_EQ(log.Count(LogLevel::Error, "has no PoolObject"), 1u);
    // No copy may be left behind under the root either, where no list would know of it.
    EXPECT_EQ(manager->pools[0].root->ChildCount(), 0u);
}

} // namespace
} // namespace kvx::test
