// Trigger contacts: who is told, when, how often, and what keeps two
// colliders apart (solid pairs, disabled colliders, the layer matrix).
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "physics_test_support.h"

namespace kvx::test {
namespace {

// Expected strings read as the object that was told, then the one it was told about: "Runner<Zone"
// means a listener on Runner received Zone's collider. Take() hands over what was heard since the
// last call, so an empty result after a step means that step told nobody anything new.
class Triggers : public PhysicsTest {};

TEST_F(Triggers, an_overlap_tells_every_enabled_component_of_both_objects_about_the_other) {
    SceneObject* gate = Object("Gate", {0, 0, 0});
    BoxCollider* gateBox = AddBox(gate, {2, 2, 2}, true);
    Listen(gate);
    Listen(gate);
    Listen(gate)->SetEnabled(false);   // disabled components are not told
    SceneObject* runner = Object("Runner", {0.5f, 0, 0});
    SphereCollider* runnerBall = AddSphere(runner, 0.5f);
    Listen(runner);

    Step();
    // Gate has two enabled listeners and so hears twice, while the pair is a single entry in the
    // contact array below: deliveries count per component, contacts per pair.
    EXPECT_EQ(Take(), (Strings{"Gate<Runner", "Gate<Runner", "Runner<Gate"}));
    auto enters = PhysicsModule().TriggerEnters();
    ASSERT_EQ(enters.size(), 1u);
    EXPECT_EQ(enters[0].a.Get(), gateBox) << "the collider registered first comes first";
    EXPECT_EQ(enters[0].b.Get(), runnerBall);
}

TEST_F(Triggers, a_lasting_overlap_enters_once_and_leaving_and_coming_back_enters_again) {
    SceneObject* zone = Object("Zone", {0, 0, 0});
    AddSphere(zone, 1.0f, true);
    // The capsule stands upright beside the centre of the sphere, so along z they touch at 1.0 +
    // 0.25 = 1.25. The positions below are measured against that distance.
    SceneObject* runner = Object("Runner", {0, 0, 0.5f});
    AddCapsule(runner, 0.25f, 1.0f, 1);
    Listen(runner);

    Step();
    EXPECT_EQ(Take(), (Strings{"Runner<Zone"}));
    for (int i = 0; i < 5; ++i) {
        runner->GetTransform()->SetLocalPosition({0, 0, 0.5f - 0.1f * float(i)});   // moving, still inside
        Step();
    }
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(PhysicsModule().TriggerEnters().empty()) << "the contact array holds only this pass's enters";

    runner->GetTransform()->SetLocalPosition({0, 0, 1.3f});   // 0.05 clear of the sphere
    Step();
    // Leaving sends no message of its own; the drop in OverlapCount() is what shows that the pair
    // is gone.
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(PhysicsModule().OverlapCount(), 0u);

    runner->GetTransform()->SetLocalPosition({0, 0, 1.2f});   // 0.05 deep
    Step();
    EXPECT_EQ(Take(), (Strings{"Runner<Zone"}));
}

TEST_F(Triggers, a_pair_needs_a_trigger_and_two_triggers_report_each_other) {
    SceneObject* a = Object("A", {0, 0, 0});
    SceneObject* b = Object("B", {0.5f, 0, 0});
    BoxCollider* boxA = AddBox(a, {1, 1, 1});
    BoxCollider* boxB = AddBox(b, {1, 1, 1});
    Listen(a);
    Listen(b);
    Step();
    EXPECT_TRUE(Take().empty()) << "two solid colliders have nothing to report";

    // The boxes keep their places, 0.5 apart and 1 wide, so the flags alone turn a standing
    // overlap into an enter. With both flags set each side still hears once, not once per trigger.
    boxA->isTrigger = true;
    boxB->isTrigger = true;
    Step();
    EXPECT_EQ(Take(), (Strings{"A<B", "B<A"}));
}

TEST_F(Triggers, colliders_of_one_object_never_pair) {
    SceneObject* a = Object("A", {0, 0, 0});
    AddBox(a, {1, 1, 1}, true);
    AddSphere(a, 1.0f);
    Listen(a);
    Step();
    EXPECT_TRUE(Take().empty());
}

TEST_F(Triggers, disabled_colliders_and_inactive_objects_give_nothing_and_enter_once_enabled) {
    SceneObject* zone = Object("Zone", {0, 0, 0});
    BoxCollider* zoneBox = AddBox(zone, {2, 2, 2}, true);
    SceneObject* inactive = Object("Inactive", {0, 0, 0});
    inactive->SetActive(false);
    AddSphere(inactive, 0.5f);
    Listen(inactive);
    SceneObject* runner = Object("Runner", {0, 0, 0});
    SphereCollider* ball = AddSphere(runner, 0.5f);
    Listen(runner);
    // Disabling takes the ball out of the physics world, and the sphere on the inactive object is
    // not in it either. That leaves the zone's box as the one collider counted below.
    ball->SetEnabled(false);

    Step();
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(ball->IsRegistered());
    EXPECT_EQ(PhysicsModule().ColliderCount(), 1u);

    ball->SetEnabled(true);
    Step();
    EXPECT_EQ(Take(), (Strings{"Runner<Zone"}));

    // Disabling the trigger ends the overlap; enabling it again is a new one.
    zoneBox->SetEnabled(false);
    Step();
    zoneBox->SetEnabled(true);
    Step();
    EXPECT_EQ(Take(), (Strings{"Runner<Zone"}));

    // This sphere also overlaps Runner's ball, but both are solid, so Zone is the one partner it
    // hears of. Runner's own overlap with Zone has stood since the last pass and stays silent.
    inactive->SetActive(true);
    Step();
    EXPECT_EQ(Take(), (Strings{"Inactive<Zone"}));
}

TEST_F(Triggers, the_layer_matrix_keeps_excluded_layers_apart) {
    constexpr int kPlayer = 8, kPickups = 9;
    SceneObject* runner = Object("Runner", {0, 0, 0});
    runner->SetLayer(kPlayer);
    AddSphere(runner, 0.5f);
    Listen(runner);
    // Runner is 0.5 from Pickup and 0.6 from Twin, both less than the 1.0 of two radii. Pickup and
    // Twin are 1.1 apart and never touch, although both are triggers, so they cannot blur the
    // counts below.
    SceneObject* pickup = Object("Pickup", {0.5f, 0, 0});
    pickup->SetLayer(kPickups);
    AddSphere(pickup, 0.5f, true);
    SceneObject* sameLayer = Object("Twin", {-0.6f, 0, 0});
    sameLayer->SetLayer(kPlayer);
    AddSphere(sameLayer, 0.5f, true);

    PhysicsModule().SetLayerCollision(kPlayer, kPickups, false);
    EXPECT_FALSE(PhysicsModule().GetLayerCollision(kPickups, kPlayer)) << "the matrix is symmetric";
    EXPECT_TRUE(PhysicsModule().GetLayerCollision(kPlayer, kPlayer));
    Step();
    EXPECT_EQ(Take(), (Strings{"Runner<Twin"})) << "only the excluded pair is silenced";

    // Allowing the pair again lets the standing overlap enter.
    PhysicsModule().SetLayerCollision(kPickups, kPlayer, true);
    Step();
    EXPECT_EQ(Take(), (Strings{"Runner<Pickup"}));

    // Moving an object onto an excluded layer ends its overlaps.
    PhysicsModule().SetLayerCollision(kPlayer, 10, false);
    pickup->SetLayer(10);
    Step();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(PhysicsModule().OverlapCount(), 1u) << "Runner and Twin still overlap";
    pickup->SetLayer(kPickups);
    Step();
    EXPECT_EQ(Take(), (Strings{"Runner<Pickup"}));
}

TEST_F(Triggers, the_pass_runs_on_the_worlds_fixed_step_only) {
    SceneObject* zone = Object("Zone", {0, 0, 0});
    AddBox(zone, {2, 2, 2}, true);
    SceneObject* runner = Object("Runner", {0, 0, 0});
    AddSphere(runner, 0.5f);
    Listen(runner);

    // The unspent half is carried over: the second call brings the sum to one whole step, and
    // halving a float is exact, so no rounding can leave it short.
    world.Step(kStep * 0.5f, kStep * 0.5f);
    EXPECT_TRUE(Take().empty()) << "half a fixed step: no pass yet";
    world.Step(kStep * 0.5f, kStep * 0.5f);
    EXPECT_EQ(Take(), (Strings{"Runner<Zone"}));
}

TEST_F(Triggers, a_shape_that_changes_size_enters_and_leaves_like_one_that_moves) {
    // The runner's capsule shrinks while it jumps over a low obstacle.
    SceneObject* runner = Object("Runner", {0, 0, 0});
    CapsuleCollider* capsule = AddCapsule(runner, 0.3f, 1.8f, 1, true);
    capsule->center = {0, 0.9f, 0};
    Listen(runner);
    SceneObject* bar = Object("Bar", {0, 1.6f, 0});
    AddBox(bar, {2, 0.2f, 0.2f});

    Step();
    EXPECT_EQ(Take(), (Strings{"Runner<Bar"}));
    // The size is changed by plain assignments, with no call to announce it, so the pass has to
    // pick up the current height and centre by itself.
    capsule->height = 1.0f;   // top at 1.0, the bar starts at 1.5
    capsule->center = {0, 0.5f, 0};
    Step();
    EXPECT_EQ(PhysicsModule().OverlapCount(), 0u);
    capsule->height = 1.8f;
    capsule->center = {0, 0.9f, 0};
    Step();
    EXPECT_EQ(Take(), (Strings{"Runner<Bar"}));
}

TEST_F(Triggers, a_parent_scale_grows_the_shape_it_carries) {
    SceneObject* root = Object("Root", {0, 0, 0});
    root->GetTransform()->SetLocalScale({3, 3, 3});
    SceneObject* child = root->CreateChild("Ball");
    AddSphere(child, 0.5f, true);   // radius 1.5 once scaled
    // The radii add up to 1.5 + 0.5 = 2.0, so at 1.9 the shapes are 0.1 deep; with an unscaled
    // ball they would be 0.9 apart.
    SceneObject* runner = Object("Runner", {1.9f, 0, 0});
    AddSphere(runner, 0.5f);
    Listen(runner);
    Step();
    EXPECT_EQ(Take(), (Strings{"Runner<Ball"}));

    root->GetTransform()->SetLocalScale({2, 2, 2});   // radius 1: 0.4 apart
    Step();
    EXPECT_EQ(PhysicsModule().OverlapCount(), 0u);
}

// Destroys the other object when told about it.
class Breaker : public Component {
public:
    // The other collider is gone when this returns, so delivery has to check both sides again
    // before it tells the next component.
    void OnTriggerEnter(Collider* other) override { World::Get().DestroyImmediate(other->Owner()); }
};

TEST_F(Triggers, a_handler_that_destroys_the_other_object_stops_that_contact_and_no_other) {
    SceneObject* crusher = Object("Crusher", {0, 0, 0});
    AddBox(crusher, {4, 1, 1}, true);
    // Breaker has to be added before the listener: components hear in the order they were added,
    // and a listener ahead of it would record the contact first.
    crusher->AddComponent<Breaker>();
    Listen(crusher);
    SceneObject* a = Object("A", {-1, 0, 0});
    AddSphere(a, 0.4f);
    Listen(a);
    SceneObject* b = Object("B", {1, 0, 0});
    AddSphere(b, 0.4f);
    Listen(b);

    Step();
    EXPECT_TRUE(Take().empty()) << "the breaker runs first and removes each partner before anyone else hears";
    EXPECT_EQ(PhysicsModule().ColliderCount(), 1u);
    EXPECT_EQ(PhysicsModule().TriggerEnters().size(), 2u);
    // The array keeps both contacts of the pass although the second collider of each has been
    // destroyed, so a reader must expect null from Get().
    for (const TriggerContact& c : PhysicsModule().TriggerEnters()) EXPECT_EQ(c.b.Get(), nullptr);
    Step();
    EXPECT_TRUE(Take().empty());
}

// Enables a collider on another object from inside a contact.
class Spawner : public Component {
public:
    Collider* spawn = nullptr;
    void OnTriggerEnter(Collider*) override {
        if (spawn) spawn->SetEnabled(true);
    }
};

TEST_F(Triggers, a_collider_enabled_during_delivery_takes_part_from_the_next_pass) {
    SceneObject* zone = Object("Zone", {0, 0, 0});
    AddBox(zone, {4, 4, 4}, true);
    SceneObject* runner = Object("Runner", {0, 0, 0});
    AddSphere(runner, 0.5f);
    auto* spawner = runner->AddComponent<Spawner>();
    SceneObject* late = Object("Late", {1, 0, 0});
    spawner->spawn = AddSphere(late, 0.5f);
    spawner->spawn->SetEnabled(false);
    Listen(late);

    Step();
    EXPECT_TRUE(Take().empty());
    Step();
    EXPECT_EQ(Take(), (Strings{"Late<Zone"}));
}

TEST_F(Triggers, destroying_the_world_with_live_colliders_tears_down_cleanly) {
    // A world of the test's own, so that it can be destroyed here while two registered colliders
    // and a standing overlap are still alive in it.
    auto own = std::make_unique<World>();
    Scene* s = own->CreateScene("Temp");
    SceneObject* o = s->CreateObject("A");
    auto* c = o->AddComponent<SphereCollider>();
    c->isTrigger = true;
    s->CreateObject("B")->AddComponent<BoxCollider>();
    own->Step(kStep, kStep);
    EXPECT_EQ(own->Module<PhysicsWorld>().ColliderCount(), 2u);
    EXPECT_EQ(own->Module<PhysicsWorld>().OverlapCount(), 1u);
    own.reset();
    SUCCEED();
}

TEST_F(Triggers, once_warm_the_pass_and_the_queries_take_nothing_from_bullets_heap) {
    uint64_t start = PhysicsWorld::BulletAllocations();
    SceneObject* runner = Object("Runner", {0, 0, 0});
    AddCapsule(runner, 0.3f, 1.8f, 1, true);
    // The boxes cycle through x -1, 0 and 1. Those at x = 0 stand in the runner's path and those
    // at the sides leave 0.3 free, so overlaps begin and end as it moves.
    for (int i = 0; i < 40; ++i) AddBox(Object("Box", {float(i % 3) - 1.0f, 0, float(i)}), {0.8f, 0.8f, 0.8f});
    EXPECT_GT(PhysicsWorld::BulletAllocations(), start) << "registering takes broadphase proxies";

    RaycastHit hits[8];
    // 80 steps are two rounds over the 40 boxes. The warm-up and the measured run follow the same
    // path, so the second run needs no more room than the first.
    auto play = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            runner->GetTransform()->SetLocalPosition({0, 0, float(i % 40)});
            Step();
            PhysicsModule().RaycastAll({0, 2, float(i % 40)}, {0, -1, 0}, hits, 8, 3.0f);
            PhysicsModule().SphereCastNonAlloc({0, 1, float(i % 40)}, 0.5f, {0, 0, 1}, hits, 8, 10.0f);
        }
    };
    play(80);   // every pair and array at its working size
    uint64_t warm = PhysicsWorld::BulletAllocations();
    play(80);
    EXPECT_EQ(PhysicsWorld::BulletAllocations(), warm);
}

} // namespace
} // namespace kvx::test
