// Transforms: local and world poses through parents, Euler angles, the
// hierarchy (parenting, sibling order, paths).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/transform.h"
#include "test_support.h"

namespace kvx::test {
namespace {

using TransformTest = WorldTest;

// Checks transforms against values worked out by hand, comparing vectors by component and
// rotations by where they send the axes. Tests on the fixture build objects in its scene, change
// local or world values and read the results back through the parent chain, so they also cover the
// cached world matrices. The Euler tests call the static conversions and need no world. The last
// tests cover parenting, sibling order and lookup by path.
void ExpectVec(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << "z";
}

// Two rotations are the same when they move every axis the same way.
void ExpectSameRotation(const glm::quat& a, const glm::quat& b) {
    // A quaternion and its negative are the same rotation, so comparing the four components could
    // fail on equal rotations.
    for (glm::vec3 axis : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)}) ExpectVec(a * axis, b * axis);
}

// The difference of two angles in degrees, folded into [0, 180].
float AngleGap(float a, float b) {
    // For 359.98 and 0 the plain difference is 359.98; folded it is 0.02, so a reading just below
    // 360 counts as close to 0.
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180.0f ? 360.0f - d : d;
}

TEST_F(TransformTest, world_values_come_through_the_parent_chain) {
    Transform* p = scene->CreateObject("P")->GetTransform();
    p->SetLocalPosition({1, 2, 3});
    p->SetLocalEulerAngles({0, 90, 0});
    p->SetLocalScale(glm::vec3(2.0f));
    Transform* c = p->Owner()->CreateChild("C")->GetTransform();
    c->SetLocalPosition({1, 0, 0});
    c->SetLocalScale(glm::vec3(3.0f));

    // Yaw 90 turns local +X to world -Z; the parent's scale doubles the offset.
    ExpectVec(c->Position(), {1, 2, 1});
    ExpectVec(c->LossyScale(), {6, 6, 6});
    // The child has no turn of its own yet, so its world rotation is the parent's.
    ExpectSameRotation(c->Rotation(), p->Rotation());
    ExpectVec(c->LocalPosition(), {1, 0, 0});

    c->SetLocalEulerAngles({30, 0, 0});
    // The parent's rotation stands on the left because the child's own turn is applied first.
    ExpectSameRotation(c->Rotation(), Transform::EulerToQuat({0, 90, 0}) * Transform::EulerToQuat({30, 0, 0}));

    // Moving the grandparent moves the cached world matrix of every descendant.
    Transform* g = c->Owner()->CreateChild("G")->GetTransform();
    g->SetLocalPosition({0, 1, 0});
    // This read also fills G's cached matrix, so a missed refresh would return the old position
    // below. P is a root, so moving it by 10 on x shifts G by the same amount, whatever the scales
    // and turns between them.
    glm::vec3 before = g->Position();
    p->SetLocalPosition({11, 2, 3});
    ExpectVec(g->Position(), before + glm::vec3(10, 0, 0));
}

TEST_F(TransformTest, a_moved_parent_refreshes_a_child_after_only_the_parent_was_read) {
    Transform* a = scene->CreateObject("A")->GetTransform();
    Transform* b = a->Owner()->CreateChild("B")->GetTransform();
    Transform* c = b->Owner()->CreateChild("C")->GetTransform();
    // Fills C's cache first, so a later missed refresh shows as a stale value.
    ExpectVec(c->Position(), {0, 0, 0});
    a->SetLocalPosition({1, 0, 0});
    ExpectVec(b->Position(), {1, 0, 0});   // cleans A and B, leaves C dirty
    // C is still dirty from A's move when B changes. Its next read must pick up both: x = 1 from A
    // and y = 1 from B.
    b->SetLocalPosition({0, 1, 0});
    ExpectVec(c->Position(), {1, 1, 0});
    // C was cleaned by the read above, so this move has to mark it again through B.
    a->SetLocalPosition({2, 0, 0});
    ExpectVec(c->Position(), {2, 1, 0});
}

TEST_F(TransformTest, world_setters_and_point_conversions_invert_each_other) {
    Transform* p = scene->CreateObject("P")->GetTransform();
    p->SetLocalPosition({5, -1, 2});
    p->SetLocalEulerAngles({20, 40, 60});
    p->SetLocalScale(glm::vec3(0.5f));
    Transform* c = p->Owner()->CreateChild("C")->GetTransform();

    // The parent is moved, turned and scaled, so a setter that stored the world value as the local
    // one would fail here.
    c->SetPosition({1, 2, 3});
    ExpectVec(c->Position(), {1, 2, 3});
    glm::quat target = Transform::EulerToQuat({10, 200, -30});
    c->SetRotation(target);
    ExpectSameRotation(c->Rotation(), target);
    c->SetEulerAngles({0, 45, 0});
    ExpectSameRotation(c->Rotation(), Transform::EulerToQuat({0, 45, 0}));

    glm::vec3 point(0.3f, -4, 7);
    ExpectVec(p->InverseTransformPoint(p->TransformPoint(point)), point);
    // p is scaled by 0.5 but Forward has length 1, so this fails if the scale is applied to a
    // direction.
    ExpectVec(p->TransformDirection({0, 0, 1}), p->Forward());

    c->Translate({1, 0, 0});
    // The step is along world X. c has a yaw of 45 here, so a step along its own X would end near
    // (1.71, 2, 2.29).
    ExpectVec(c->Position(), {2, 2, 3});
}

TEST_F(TransformTest, forward_up_and_right_follow_the_world_rotation) {
    Transform* t = scene->CreateObject("T")->GetTransform();
    ExpectVec(t->Forward(), {0, 0, 1});
    ExpectVec(t->Up(), {0, 1, 0});
    ExpectVec(t->Right(), {1, 0, 0});

    t->SetLocalEulerAngles({0, 90, 0});   // yaw right
    ExpectVec(t->Forward(), {1, 0, 0});
    ExpectVec(t->Right(), {0, 0, -1});
    t->SetLocalEulerAngles({90, 0, 0});   // pitch down
    ExpectVec(t->Forward(), {0, -1, 0});
    ExpectVec(t->Up(), {0, 0, 1});
    t->SetLocalEulerAngles({0, 0, 90});   // roll
    ExpectVec(t->Right(), {0, 1, 0});
    ExpectVec(t->Up(), {-1, 0, 0});

    // t still has its roll of 90, so its right is world +Y, and that is where the child's forward
    // ends up.
    Transform* child = t->Owner()->CreateChild("C")->GetTransform();
    child->SetLocalEulerAngles({0, 90, 0});
    ExpectVec(child->Forward(), t->Right());   // a child's yaw turns inside the rolled parent
}

TEST(TransformEuler, angles_apply_z_then_x_then_y) {
    // Pitch then yaw: the nose goes down first, then turning does not lift it.
    glm::quat q = Transform::EulerToQuat({90, 90, 0});
    // In the other order yaw would take +Z to +X, which pitch leaves alone, giving (1, 0, 0).
    ExpectVec(q * glm::vec3(0, 0, 1), {0, -1, 0});
    ExpectVec(q * glm::vec3(1, 0, 0), {0, 0, -1});
    // Roll before pitch: a rolled-over up vector stays sideways when pitched.
    glm::quat r = Transform::EulerToQuat({90, 0, 90});
    // With pitch first, up would go to +Z and roll would leave it there, giving (0, 0, 1).
    ExpectVec(r * glm::vec3(0, 1, 0), {-1, 0, 0});
}

struct EulerCase {
    glm::vec3 in;
    glm::vec3 expected;   // in [0, 360)
};

TEST(TransformEuler, angles_read_back_from_a_rotation_in_the_range_0_to_360) {
    // At a pitch of 90, yaw and roll turn about the same line and only their difference counts:
    // yaw 30 with roll 20 reads back as yaw 10, roll 0. At -90, read as 270, they add up instead:
    // 30 + 20 = 50.
    const EulerCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{10, 20, 30}, {10, 20, 30}},
        {{45, -30, 170}, {45, 330, 170}},
        {{-80, 10, -20}, {280, 10, 340}},
        {{0, 359, 0}, {0, 359, 0}},
        {{30, 200, -45}, {30, 200, 315}},
        {{0, 0, 180}, {0, 0, 180}},
        {{89, 0, 0}, {89, 0, 0}},
        {{120, 0, 0}, {60, 180, 180}},     // past the pole: the same rotation, other angles
        {{90, 30, 0}, {90, 30, 0}},        // at the pole roll folds into yaw
        {{90, 30, 20}, {90, 10, 0}},
        {{-90, 30, 20}, {270, 50, 0}},
        {{360, 720, -360}, {0, 0, 0}},
    };
    for (const EulerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << c.in.x << ", " << c.in.y << ", " << c.in.z);
        glm::quat q = Transform::EulerToQuat(c.in);
        glm::vec3 out = Transform::QuatToEuler(q);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(out[i], 0.0f);
            // AngleGap cannot tell 360 from 0, so the range needs its own check.
            EXPECT_LT(out[i], 360.0f);
            EXPECT_LT(AngleGap(out[i], c.expected[i]), 0.05f) << "axis " << i << " read " << out[i];
        }
        // This is the tighter check: 0.05 degrees is about 0.0009 radians, while the axes are
        // compared within 0.0001.
        ExpectSameRotation(Transform::EulerToQuat(out), q);
    }
}

TEST_F(TransformTest, set_parent_keeps_the_world_pose_or_the_local_one) {
    Transform* p = scene->CreateObject("P")->GetTransform();
    p->SetLocalPosition({10, 0, 0});
    p->SetLocalEulerAngles({0, 90, 0});
    p->SetLocalScale(glm::vec3(2.0f));
    Transform* a = scene->CreateObject("A")->GetTransform();
    a->SetLocalPosition({1, 2, 3});
    a->SetLocalEulerAngles({0, 30, 0});

    a->SetParent(p, true);
    EXPECT_EQ(a->Parent(), p);
    ExpectVec(a->Position(), {1, 2, 3});
    ExpectSameRotation(a->Rotation(), Transform::EulerToQuat({0, 30, 0}));
    // p has scale 2, so a's local scale must become 0.5 to keep the world scale at 1.
    ExpectVec(a->LossyScale(), {1, 1, 1});
    // Only p is left as a root, since a has moved from the scene's list to its parent.
    EXPECT_EQ(scene->Roots().size(), 1u);

    Transform* b = scene->CreateObject("B")->GetTransform();
    b->SetLocalPosition({1, 0, 0});
    b->SetParent(p, false);
    ExpectVec(b->LocalPosition(), {1, 0, 0});
    // The local offset is doubled to 2 and turned from +X to -Z: (10, 0, 0) + (0, 0, -2).
    ExpectVec(b->Position(), {10, 0, -2});

    a->SetParent(nullptr, true);
    EXPECT_EQ(a->Parent(), nullptr);
    ExpectVec(a->Position(), {1, 2, 3});
    EXPECT_EQ(a->Owner()->GetScene(), scene);
    // p and a are the roots; b stays under p.
    EXPECT_EQ(scene->Roots().size(), 2u);
}

TEST_F(TransformTest, set_parent_refuses_a_cycle) {
    Transform* a = scene->CreateObject("A")->GetTransform();
    Transform* b = a->Owner()->CreateChild("B")->GetTransform();
    // b is already below a, so this would close a loop. The refusal must leave both existing links
    // as they were.
    a->SetParent(b);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(b->Parent(), a);
    a->SetParent(a);
    EXPECT_EQ(a->Parent(), nullptr);
}

TEST_F(TransformTest, moving_under_an_inactive_parent_disables_and_back_enables) {
    SceneObject* off = scene->CreateObject("Off");
    off->SetActive(false);
    SceneObject* on = scene->CreateObject("On");
    AddRecorder<QuietRecorder>(on, "On");
    // Drops the calls made while adding the recorder, so the next Take holds only what the move
    // caused.
    TakeCalls();
    on->GetTransform()->SetParent(off->GetTransform());
    EXPECT_FALSE(on->ActiveInHierarchy());
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"On.OnDisable"}));
    on->GetTransform()->SetParent(nullptr);
    EXPECT_TRUE(on->ActiveInHierarchy());
    // Awake must not appear again, as the component is only being enabled once more.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"On.OnEnable"}));
}

TEST_F(TransformTest, sibling_index_orders_children_and_roots) {
    SceneObject* p = scene->CreateObject("P");
    Transform* a = p->CreateChild("A")->GetTransform();
    Transform* b = p->CreateChild("B")->GetTransform();
    Transform* c = p->CreateChild("C")->GetTransform();
    EXPECT_EQ(a->SiblingIndex(), 0u);
    EXPECT_EQ(c->SiblingIndex(), 2u);

    c->SetSiblingIndex(0);
    EXPECT_EQ(p->GetTransform()->Child(0), c);
    EXPECT_EQ(p->GetTransform()->Child(1), a);
    EXPECT_EQ(p->GetTransform()->Child(2), b);
    // The order was C, A, B; it becomes C, B, A.
    a->SetSiblingIndex(99);   // past the end: last
    EXPECT_EQ(a->SiblingIndex(), 2u);
    EXPECT_EQ(p->GetTransform()->ChildCount(), 3u);
    EXPECT_EQ(p->GetTransform()->Child(3), nullptr);

    SceneObject* q = scene->CreateObject("Q");
    // Roots are numbered like children: P is 0, so Q starts at 1.
    EXPECT_EQ(q->GetTransform()->SiblingIndex(), 1u);
    q->GetTransform()->SetSiblingIndex(0);
    EXPECT_EQ(scene->Roots()[0].get(), q);
}

TEST_F(TransformTest, paths_find_objects_below_a_transform_a_scene_and_the_world) {
    SceneObject* a = scene->CreateObject("A");
    SceneObject* b = a->CreateChild("B");
    SceneObject* c = b->CreateChild("C");
    SceneObject* other = a->CreateChild("Other");
    other->SetActive(false);

    EXPECT_EQ(c->Path(), "A/B/C");
    EXPECT_EQ(a->GetTransform()->Find("B/C"), c->GetTransform());
    EXPECT_EQ(a->GetTransform()->Find("B/Missing"), nullptr);
    EXPECT_EQ(a->GetTransform()->Find("C"), nullptr) << "paths are relative, one level at a time";
    EXPECT_EQ(a->FindChild("Other"), other) << "inactive objects are found too";
    EXPECT_EQ(scene->Find("A/B/C"), c);
    EXPECT_EQ(scene->Find("A"), a);
    EXPECT_EQ(world.Find("A/B/C"), c);
    EXPECT_EQ(world.Find("A/B/Missing"), nullptr);
    // B exists, but a path from the world has to start at a root.
    EXPECT_EQ(world.Find("B"), nullptr);
    EXPECT_EQ(c->GetTransform()->Root(), a->GetTransform());
    // C is two levels below A, so distant descendants count as well.
    EXPECT_TRUE(c->GetTransform()->IsChildOf(a->GetTransform()));
    EXPECT_FALSE(a->GetTransform()->IsChildOf(c->GetTransform()));

    // Two roots with the same name: the path goes on in the one that has it.
    SceneObject* a2 = scene->CreateObject("A");
    SceneObject* d = a2->CreateChild("D");
    // The first A has no D, so a search that gave up after the first matching name would return
    // null.
    EXPECT_EQ(world.Find("A/D"), d);
    EXPECT_EQ(scene->Find("A/D"), d);
}

} // namespace
} // namespace kvx::test
