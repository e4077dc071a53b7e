// Ray and sphere casts: what they hit, where, with which normal, in which
// order, and what masks, distances, triggers and buffer sizes leave out.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/core/transform.h"
#include "physics_test_support.h"

namespace kvx::test {
namespace {

// Absolute tolerance for distances and for each vector component on its own. Where a test brackets
// a limit, such as ranges 8.9 and 9.1 around a face at 9, the gap is far wider than this, so
// rounding cannot turn the answer.
constexpr float kTol = 2e-3f;

// Compares component by component with non-fatal checks, so one failing run shows every component
// that is off; what says which vector it was.
void ExpectNear(const glm::vec3& got, const glm::vec3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, kTol) << what;
    EXPECT_NEAR(got.y, want.y, kTol) << what;
    EXPECT_NEAR(got.z, want.z, kTol) << what;
}

// A hit without a collider reads as "none", so a wrong result shows up as a failed name comparison
// and not as a null dereference.
std::string NameOf(const RaycastHit& h) { return h.collider ? h.collider->Owner()->Name() : "none"; }

// Reads only the first n entries, n being the count a query returned; entries left in the buffer
// by an earlier query are ignored. The order is kept, so comparing with a list checks the sorting
// too.
std::vector<std::string> Names(const RaycastHit* hits, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(NameOf(hits[i]));
    return out;
}

// A few shapes spread out so that each ray below meets exactly one.
class ShapeQueries : public PhysicsTest {
protected:
    // The builders write size, radius and trigger flag after the component was added, so every
    // test here also depends on physics picking up such later changes.
    ShapeQueries() {
        AddBox(Object("Crate", {0, 0, 10}), {2, 2, 2});
        SceneObject* turned = Object("Turned", {10, 0, 10});
        turned->GetTransform()->SetLocalEulerAngles({0, 30, 0});
        AddBox(turned, {2, 2, 2});
        AddSphere(Object("Ball", {-10, 0, 10}), 1.0f);
        AddCapsule(Object("Pill", {0, 10, 0}), 0.5f, 3.0f, 0);   // along X, caps centred at x = -1 and 1
        SceneObject* plank = Object("Plank", {0, -10, 0});
        plank->GetTransform()->SetLocalScale({4, 1, 1});
        AddBox(plank, {1, 1, 1});
        SceneObject* holder = Object("Holder", {-10, -10, 0});
        holder->GetTransform()->SetLocalScale({2, 2, 2});
        // The parent's scale of 2 acts on both radius and centre offset: 0.5 becomes 1, and the
        // offset of 1 along Y becomes 2, which lifts the centre from -10 to -8.
        SphereCollider* offset = AddSphere(holder->CreateChild("Offset"), 0.5f);
        offset->center = {0, 1, 0};   // world centre (-10, -8, 0), radius 1
        SceneObject* squashed = Object("Squashed", {30, 30, 30});
        squashed->GetTransform()->SetLocalScale({1, 3, 2});
        AddSphere(squashed, 0.5f);   // the largest axis scale wins: radius 1.5
        SceneObject* wide = Object("Wide", {-30, 30, 30});
        wide->GetTransform()->SetLocalScale({2, 1, 1});
        AddCapsule(wide, 0.5f, 2.0f, 1);   // radius 1 across, height 2 along Y: a ball of radius 1
    }
};

// One ray and the hit it must give, all in world space. The direction may have any length:
// distance is measured in world units and not in multiples of the direction.
struct RayCase {
    const char* name;
    glm::vec3 origin, direction;
    const char* collider;
    glm::vec3 point, normal;
    float distance;
};

// World direction of the turned box's local +X face. It uses the engine's own Euler conversion, so
// the expectation holds whichever way a positive angle turns.
glm::vec3 TurnedNormal() { return Transform::EulerToQuat({0, 30, 0}) * glm::vec3(1, 0, 0); }

TEST_F(ShapeQueries, rays_report_the_surface_point_normal_and_distance_of_each_shape) {
    const glm::vec3 n = TurnedNormal();
    const glm::vec3 turned(10, 0, 10);
    // Expected values come from right triangles. The ray at the ball passes 0.6 above the centre
    // of a unit sphere, so it enters 0.8 before the centre, at z 9.2, with normal (0, 0.6, -0.8).
    // On the pill's side, radius 0.5 and offset 0.3 leave a height of 0.4, hence y 10.4; the cap
    // works the same way from its centre at x = 1, giving 1.4. The turned box's ray starts 5 from
    // the centre and meets the face at 1, so it travels 4.
    const RayCase cases[] = {
        {"box face", {0.3f, 0.2f, 0}, {0, 0, 1}, "Crate", {0.3f, 0.2f, 9}, {0, 0, -1}, 9},
        {"box from below", {0.9f, -5, 10.9f}, {0, 1, 0}, "Crate", {0.9f, -1, 10.9f}, {0, -1, 0}, 4},
        {"rotated box face", turned + 5.0f * n, -n, "Turned", turned + n, n, 4},
        {"sphere off centre", {-10, 0.6f, 0}, {0, 0, 1}, "Ball", {-10, 0.6f, 9.2f}, {0, 0.6f, -0.8f}, 9.2f},
        {"capsule side", {0.8f, 20, 0.3f}, {0, -1, 0}, "Pill", {0.8f, 10.4f, 0.3f}, {0, 0.8f, 0.6f}, 9.6f},
        {"capsule cap", {5, 10.3f, 0}, {-1, 0, 0}, "Pill", {1.4f, 10.3f, 0}, {0.8f, 0.6f, 0}, 3.6f},
        {"scaled box end", {10, -10, 0.2f}, {-1, 0, 0}, "Plank", {2, -10, 0.2f}, {1, 0, 0}, 8},
        {"scaled sphere off its centre", {-10, -20, 0}, {0, 1, 0}, "Offset", {-10, -9, 0}, {0, -1, 0}, 11},
        {"unnormalised direction", {0, 0, 20}, {0, 0, -7}, "Crate", {0, 0, 11}, {0, 0, 1}, 9},
        {"sphere under uneven scale", {30, 30, 20}, {0, 0, 1}, "Squashed", {30, 30, 28.5f}, {0, 0, -1}, 8.5f},
        {"capsule scaled across", {-30, 30, 20}, {0, 0, 1}, "Wide", {-30, 30, 29}, {0, 0, -1}, 9},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        // Fatal, because the fields of hit mean nothing after a miss; a failure here also ends the
        // remaining rows.
        ASSERT_TRUE(PhysicsModule().Raycast(c.origin, c.direction, &hit));
        EXPECT_EQ(NameOf(hit), c.collider);
        ExpectNear(hit.point, c.point, "point");
        ExpectNear(hit.normal, c.normal, "normal");
        EXPECT_NEAR(hit.distance, c.distance, kTol);
    }
}

TEST_F(ShapeQueries, rays_that_pass_by_stop_short_or_have_no_direction_hit_nothing) {
    RaycastHit hit;
    hit.collider = nullptr;
    // The crate's side is at x = 1, so this ray clears it by 0.05.
    EXPECT_FALSE(PhysicsModule().Raycast({1.05f, 0, 0}, {0, 0, 1}, &hit)) << "just beside the crate";
    EXPECT_FALSE(PhysicsModule().Raycast({0, 0, 0}, {0, 0, 1}, &hit, 8.9f)) << "crate face at 9";
    EXPECT_TRUE(PhysicsModule().Raycast({0, 0, 0}, {0, 0, 1}, &hit, 9.1f));
    // A zero vector cannot be normalised; the query has to answer with a miss.
    EXPECT_FALSE(PhysicsModule().Raycast({0, 0, 0}, {0, 0, 0}, &hit));
    EXPECT_FALSE(PhysicsModule().Raycast({0, 0, 0}, {0, 0, -1}, &hit)) << "away from everything";
    // The ray starts at the crate's centre and no other shape lies further along it, so reporting
    // the crate's far face would be the only way to get a hit.
    EXPECT_FALSE(PhysicsModule().Raycast({0, 0, 10}, {0, 0, 1}, &hit)) << "a ray does not hit the collider it starts in";
}

TEST_F(ShapeQueries, the_bounds_of_each_shape_include_scale_rotation_and_centre) {
    struct BoundsCase {
        const char* object;
        glm::vec3 center, size;
    };
    // A square of side 2 turned by 30 degrees reaches cos 30 + sin 30 = 1.366 from its centre
    // along X and Z, so the box around it is about 2.732 wide. Turning about Y leaves the height
    // at 2.
    const float turnedSize = 2.0f * (std::cos(glm::radians(30.0f)) + std::sin(glm::radians(30.0f)));
    const BoundsCase cases[] = {
        {"Crate", {0, 0, 10}, {2, 2, 2}},
        {"Turned", {10, 0, 10}, {turnedSize, 2, turnedSize}},
        {"Pill", {0, 10, 0}, {3, 1, 1}},
        {"Plank", {0, -10, 0}, {4, 1, 1}},
        {"Holder/Offset", {-10, -8, 0}, {2, 2, 2}},
        {"Squashed", {30, 30, 30}, {3, 3, 3}},
        {"Wide", {-30, 30, 30}, {2, 2, 2}},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.object);
        // A child is looked up by its path from the parent, as in "Holder/Offset".
        SceneObject* o = world.Find(c.object);
        ASSERT_NE(o, nullptr);
        Aabb b = o->GetComponent<Collider>()->Bounds();
        ExpectNear(b.center, c.center, "center");
        // Squashed must measure 3 on every axis: the bounds follow the sphere of radius 1.5 that
        // is really tested, not the uneven scale of the transform.
        ExpectNear(b.Size(), c.size, "size");
    }
}

TEST_F(ShapeQueries, a_collider_moved_by_its_transform_or_a_parent_is_found_at_its_new_place) {
    RaycastHit hit;
    SceneObject* crate = world.Find("Crate");
    // No step or sync follows the move; the raycast itself has to bring the new pose in.
    crate->GetTransform()->SetLocalPosition({0, 0, 30});
    ASSERT_TRUE(PhysicsModule().Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_EQ(NameOf(hit), "Crate");
    EXPECT_NEAR(hit.distance, 29.0f, kTol);
    // This ray covers z 5 to 25. The old front face at 9 lies within that, the new one at 29 does
    // not, so a hit could only come from a stale pose.
    EXPECT_FALSE(PhysicsModule().Raycast({0, 0, 5}, {0, 0, 1}, &hit, 20.0f)) << "nothing left at the old place";

    SceneObject* holder = world.Find("Holder");
    // Only the parent moves. The child sphere's centre goes to (-10, -8, 5) with radius 1, so its
    // lowest point is at y -9; at the old z of 0 this ray would miss it.
    holder->GetTransform()->SetLocalPosition({-10, -10, 5});
    ASSERT_TRUE(PhysicsModule().Raycast({-10, -20, 5}, {0, 1, 0}, &hit));
    EXPECT_EQ(NameOf(hit), "Offset");
    EXPECT_NEAR(hit.point.y, -9.0f, kTol);
}

// The same ray is cast twice after the move, and only the explicit sync between the casts may
// change the answer from 9 to 29.
TEST_F(ShapeQueries, with_auto_sync_off_a_move_shows_after_the_next_sync) {
    PhysicsModule().SyncTransforms();   // takes in the sizes the fixture set after adding
    PhysicsModule().autoSyncTransforms = false;
    world.Find("Crate")->GetTransform()->SetLocalPosition({0, 0, 30});
    RaycastHit hit;
    ASSERT_TRUE(PhysicsModule().Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_NEAR(hit.distance, 9.0f, kTol) << "still where Bullet last saw it";
    PhysicsModule().SyncTransforms();
    ASSERT_TRUE(PhysicsModule().Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_NEAR(hit.distance, 29.0f, kTol);
}

TEST_F(ShapeQueries, a_changed_designer_field_takes_effect_without_a_call) {
    auto* ball = world.Find("Ball")->GetComponent<SphereCollider>();
    // Plain writes to public fields, with no setter to announce them. Radius 2 puts the front at z
    // 10 - 2 = 8; moving the centre by 1 below then gives 11 - 2 = 9.
    ball->radius = 2.0f;
    RaycastHit hit;
    ASSERT_TRUE(PhysicsModule().Raycast({-10, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_NEAR(hit.distance, 8.0f, kTol);
    ball->center = {0, 0, 1};
    ASSERT_TRUE(PhysicsModule().Raycast({-10, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_NEAR(hit.distance, 9.0f, kTol);
}

// Five unit boxes on the z axis: faces towards the origin at 1.5, 3.5, ... 9.5.
class RowQueries : public PhysicsTest {
protected:
    // A layer index, not a mask: the queries below shift it into a bit with 1u << kHidden.
    static constexpr int kHidden = 8;

    // Each special box is left out for a different reason: Box1 by a custom mask, Box3 by the
    // trigger flag, Box4 by the default mask. The names in a result therefore tell which filter
    // acted.
    RowQueries() {
        for (int i = 0; i < 5; ++i) {
            SceneObject* o = Object("Box" + std::to_string(i), {0, 0, 2.0f + 2.0f * float(i)});
            boxes[i] = AddBox(o, {1, 1, 1});
        }
        boxes[1]->Owner()->SetLayer(kHidden);
        boxes[3]->isTrigger = true;
        boxes[4]->Owner()->SetLayer(2);   // "Ignore Raycast"
    }
    BoxCollider* boxes[5] = {};
};

TEST_F(RowQueries, raycast_all_returns_hits_nearest_first_filtered_by_mask_trigger_flag_and_distance) {
    RaycastHit hits[8];
    const glm::vec3 o(0, 0, 0), fwd(0, 0, 1);
    // The query is an argument of Names, so it has filled hits before Names reads them.
    EXPECT_EQ(Names(hits, PhysicsModule().RaycastAll(o, fwd, hits, 8)), (Strings{"Box0", "Box1", "Box2"}))
        << "the default mask skips Ignore Raycast; triggers are skipped";
    EXPECT_EQ(Names(hits, PhysicsModule().RaycastAll(o, fwd, hits, 8, kInfiniteDistance, Layers::kAll)),
              (Strings{"Box0", "Box1", "Box2", "Box4"}));
    EXPECT_EQ(Names(hits, PhysicsModule().RaycastAll(o, fwd, hits, 8, kInfiniteDistance, Layers::kAll,
                                               QueryTriggers::Collide)),
              (Strings{"Box0", "Box1", "Box2", "Box3", "Box4"}));
    // Reads the five hits left by the query just above, so no other query on this buffer may come
    // between.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(hits[i].distance, 1.5f + 2.0f * float(i), kTol);
    // Clearing one bit from a full mask lets Ignore Raycast back in, so Box4 appears, while Box3
    // stays out as a trigger.
    EXPECT_EQ(Names(hits, PhysicsModule().RaycastAll(o, fwd, hits, 8, kInfiniteDistance, ~(1u << kHidden))),
              (Strings{"Box0", "Box2", "Box4"}));
    // Box2's face is at 5.5, just out of reach.
    EXPECT_EQ(Names(hits, PhysicsModule().RaycastAll(o, fwd, hits, 8, 5.4f, Layers::kAll)), (Strings{"Box0", "Box1"}));
    RaycastHit first;
    // Box0 is nearer but not in the mask, so it must neither be returned nor block the ray.
    ASSERT_TRUE(PhysicsModule().Raycast(o, fwd, &first, kInfiniteDistance, 1u << kHidden));
    EXPECT_EQ(NameOf(first), "Box1");
}

TEST_F(RowQueries, a_buffer_smaller_than_the_hits_keeps_the_nearest_ones) {
    // Five boxes qualify for two places, so the query must compare distances and not just stop
    // when the buffer is full.
    RaycastHit hits[2];
    // From the far end, so that Bullet meets the boxes in no particular order.
    int n = PhysicsModule().RaycastAll({0, 0, 20}, {0, 0, -1}, hits, 2, kInfiniteDistance, Layers::kAll,
                                 QueryTriggers::Collide);
    EXPECT_EQ(Names(hits, n), (Strings{"Box4", "Box3"}));
    n = PhysicsModule().SphereCastNonAlloc({0, 0, -5}, 0.25f, {0, 0, 1}, hits, 2, kInfiniteDistance, Layers::kAll,
                                     QueryTriggers::Collide);
    EXPECT_EQ(Names(hits, n), (Strings{"Box0", "Box1"}));
    RaycastHit one[1];
    EXPECT_EQ(PhysicsModule().RaycastAll({0, 0, 0}, {0, 0, 1}, one, 0), 0) << "no room, no hits";
}

TEST_F(RowQueries, a_sphere_cast_obeys_mask_triggers_and_distance_like_a_ray) {
    RaycastHit hits[8];
    const glm::vec3 o(0, 0, 0), fwd(0, 0, 1);
    int n = PhysicsModule().SphereCastNonAlloc(o, 0.25f, fwd, hits, 8);
    EXPECT_EQ(Names(hits, n), (Strings{"Box0", "Box1", "Box2"}));
    // A swept sphere touches when its centre is still one radius away: 1.5 - 0.25 = 1.25 for the
    // first box.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(hits[i].distance, 1.25f + 2.0f * float(i), kTol);
    n = PhysicsModule().SphereCastNonAlloc(o, 0.25f, fwd, hits, 8, 5.2f, ~(1u << kHidden), QueryTriggers::Collide);
    EXPECT_EQ(Names(hits, n), (Strings{"Box0"})) << "Box1 is masked out and Box2 is met at 5.25";
    // Box2 is met at 5.25, so 5.3 lets it in where 5.2 did not.
    n = PhysicsModule().SphereCastNonAlloc(o, 0.25f, fwd, hits, 8, 5.3f, Layers::kAll);
    EXPECT_EQ(Names(hits, n), (Strings{"Box0", "Box1", "Box2"}));
}

// As for rays, but distance is how far the sphere's centre travels, while point lies on the
// surface that was struck. For the flat box face that is z 9 for the point and 9 - 0.5 = 8.5 for
// the distance.
struct SweepCase {
    const char* name;
    glm::vec3 origin;
    float radius;
    glm::vec3 direction;
    const char* collider;
    glm::vec3 point, normal;
    float distance;
};

TEST_F(ShapeQueries, sphere_casts_report_contact_points_and_normals_on_each_shape) {
    // In the edge case the centre passes 0.3 outside the edge at x = 1. With radius 0.5 it touches
    // when it is still 0.4 short in z, so it stops at 8.6, and the normal from edge to centre is
    // (0.3, 0, -0.4) / 0.5 = (0.6, 0, -0.8).
    const SweepCase cases[] = {
        {"box face", {0.2f, 0.1f, 0}, 0.5f, {0, 0, 1}, "Crate", {0.2f, 0.1f, 9}, {0, 0, -1}, 8.5f},
        {"box edge", {1.3f, 0, 0}, 0.5f, {0, 0, 1}, "Crate", {1, 0, 9}, {0.6f, 0, -0.8f}, 8.6f},
        {"sphere", {-10, 0, 0}, 0.5f, {0, 0, 1}, "Ball", {-10, 0, 9}, {0, 0, -1}, 8.5f},
        {"capsule side", {0.5f, 20, 0}, 0.25f, {0, -1, 0}, "Pill", {0.5f, 10.5f, 0}, {0, 1, 0}, 9.25f},
        {"capsule cap", {6, 10, 0}, 0.5f, {-1, 0, 0}, "Pill", {1.5f, 10, 0}, {1, 0, 0}, 4},
        {"scaled box", {10, -10, 0}, 0.5f, {-1, 0, 0}, "Plank", {2, -10, 0}, {1, 0, 0}, 7.5f},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hits[4];
        // The range of 15 keeps each sweep to one shape: without it the one down onto the pill
        // would go on to the plank below. The buffer has room for more, so an extra hit would show
        // in n.
        int n = PhysicsModule().SphereCastNonAlloc(c.origin, c.radius, c.direction, hits, 4, 15.0f);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(NameOf(hits[0]), c.collider);
        ExpectNear(hits[0].point, c.point, "point");
        ExpectNear(hits[0].normal, c.normal, "normal");
        EXPECT_NEAR(hits[0].distance, c.distance, kTol);
    }
}

TEST_F(ShapeQueries, a_sphere_cast_that_starts_overlapping_reports_that_collider_at_distance_zero) {
    RaycastHit hits[4];
    // Deep inside the crate, then overlapping the ball by 0.2.
    const glm::vec3 starts[] = {{0, 0, 10}, {-10, 0, 8.7f}};
    // With no first contact to describe, the hit takes fixed values: distance exactly zero, the
    // start centre as the point, and the reverse of the cast direction as the normal.
    for (const glm::vec3& start : starts) {
        int n = PhysicsModule().SphereCastNonAlloc(start, 0.5f, {0, 1, 0}, hits, 4, 3.0f);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(hits[0].distance, 0.0f);
        ExpectNear(hits[0].point, start, "point");
        ExpectNear(hits[0].normal, {0, -1, 0}, "normal");
    }
    // The centres are 1.6 apart and the radii add up to 1.5; moving up only widens the gap.
    EXPECT_EQ(PhysicsModule().SphereCastNonAlloc({-10, 0, 8.4f}, 0.5f, {0, 1, 0}, hits, 4, 3.0f), 0)
        << "0.1 clear of the ball, moving past it";
}

TEST_F(PhysicsTest, queries_through_the_physics_namespace_use_the_current_world) {
    AddSphere(Object("Ball", {0, 0, 5}), 1.0f);
    RaycastHit hit;
    // These functions take no world, so they must find the fixture's one by themselves; the
    // address comparison at the end confirms it is the same module.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_NEAR(hit.distance, 4.0f, kTol);
    RaycastHit hits[2];
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, hits, 2), 1);
    EXPECT_EQ(Physics::SphereCastNonAlloc({0, 0, 0}, 0.5f, {0, 0, 1}, hits, 2), 1);
    EXPECT_EQ(&Physics::Get(), &PhysicsModule());
}

} // namespace
} // namespace kvx::test
