// Bullet's answers checked against exact geometry over many seeded random
// poses: rays against turned and stretched boxes, and trigger overlaps of a
// sphere with a turned box and with a capsule. Cases within a hair of a
// boundary are skipped: both answers are right there.
#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "physics_test_support.h"

namespace kvx::test {
namespace {

constexpr float kMargin = 0.01f;   // how far from a boundary a case must be to count

glm::vec3 RandomVec(Random& r, float lo, float hi) { return {r.Range(lo, hi), r.Range(lo, hi), r.Range(lo, hi)}; }

glm::quat RandomRotation(Random& r) {
    return Transform::EulerToQuat({r.Range(0.0f, 360.0f), r.Range(0.0f, 360.0f), r.Range(0.0f, 360.0f)});
}

// Entry distance of a ray (unit dir) into a box of half extents h centred at
// the origin, in the box's frame; -1 when it misses. face gets the entry axis.
float SlabEntry(const glm::vec3& o, const glm::vec3& d, const glm::vec3& h, int* face) {
    float t0 = 0.0f, t1 = 1e9f;
    *face = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-9f) {
            if (std::abs(o[i]) > h[i]) return -1.0f;
            continue;
        }
        float a = (-h[i] - o[i]) / d[i], b = (h[i] - o[i]) / d[i];
        if (a > b) std::swap(a, b);
        if (a > t0) {
            t0 = a;
            *face = i;
        }
        t1 = std::min(t1, b);
        if (t0 > t1) return -1.0f;
    }
    return *face < 0 ? -1.0f : t0;
}

TEST_F(PhysicsTest, rays_against_turned_stretched_boxes_agree_with_an_exact_slab_test) {
    Random rng(7);
    SceneObject* o = Object("Box", {0, 0, 0});
    BoxCollider* box = AddBox(o, {1, 1, 1});
    int hits = 0, misses = 0;
    for (int i = 0; i < 400; ++i) {
        glm::vec3 size = RandomVec(rng, 0.2f, 3.0f);
        glm::vec3 scale = RandomVec(rng, 0.5f, 2.0f);
        glm::quat rot = RandomRotation(rng);
        glm::vec3 pos = RandomVec(rng, -5.0f, 5.0f);
        box->size = size;
        o->GetTransform()->SetLocalPosition(pos);
        o->GetTransform()->SetLocalRotation(rot);
        o->GetTransform()->SetLocalScale(scale);
        glm::vec3 origin = pos + glm::normalize(RandomVec(rng, -1.0f, 1.0f)) * 15.0f;
        glm::vec3 dir = glm::normalize(pos + RandomVec(rng, -2.0f, 2.0f) - origin);

        glm::vec3 h = 0.5f * size * scale;
        glm::vec3 lo = glm::inverse(rot) * (origin - pos), ld = glm::inverse(rot) * dir;
        int face, faceIn, faceOut;
        float t = SlabEntry(lo, ld, h, &face);
        float tIn = SlabEntry(lo, ld, h - kMargin, &faceIn);
        float tOut = SlabEntry(lo, ld, h + kMargin, &faceOut);
        if ((tIn < 0) != (tOut < 0)) continue;   // grazes an edge

        SCOPED_TRACE(::testing::Message() << "case " << i);
        RaycastHit hit;
        bool got = PhysicsModule().Raycast(origin, dir, &hit);
        ASSERT_EQ(got, t >= 0);
        if (!got) {
            ++misses;
            continue;
        }
        ++hits;
        // The hit lies on the surface wherever it is; near an edge, at a
        // grazing angle, that may be a little off along the ray, and the
        // normal may be either face's.
        glm::vec3 local = glm::inverse(rot) * (hit.point - pos);
        glm::vec3 q = glm::abs(local) - h;
        float surface = std::max({q.x, q.y, q.z});
        EXPECT_NEAR(surface, 0.0f, 1e-3f);
        bool nearEdge = false;
        for (int k = 0; k < 3; ++k)
            if (k != face && h[k] - std::abs(local[k]) < kMargin) nearEdge = true;
        if (nearEdge) continue;
        EXPECT_NEAR(hit.distance, t, 1e-3f);
        glm::vec3 want(0.0f);
        want[face] = local[face] > 0 ? 1.0f : -1.0f;
        want = rot * want;
        EXPECT_GT(glm::dot(hit.normal, want), 0.9999f);
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 50);
}

float SegmentDistance(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
    glm::vec3 ab = b - a;
    float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

TEST_F(PhysicsTest, trigger_overlaps_of_a_sphere_agree_with_exact_distances_to_boxes_and_capsules) {
    Random rng(11);
    SceneObject* ball = Object("Ball", {0, 0, 0});
    SphereCollider* sphere = AddSphere(ball, 0.5f, true);
    SceneObject* boxObject = Object("Box", {0, 0, 0});
    BoxCollider* box = AddBox(boxObject, {1, 1, 1});
    SceneObject* capsuleObject = Object("Capsule", {100, 0, 0});
    CapsuleCollider* capsule = AddCapsule(capsuleObject, 0.5f, 2.0f, 1);
    int overlaps = 0, apart = 0;
    for (int i = 0; i < 300; ++i) {
        bool useBox = i % 2 == 0;
        float radius = rng.Range(0.1f, 1.5f);
        glm::vec3 center = RandomVec(rng, -2.0f, 2.0f);
        glm::quat rot = RandomRotation(rng);
        float exact;
        if (useBox) {
            glm::vec3 size = RandomVec(rng, 0.2f, 3.0f);
            box->size = size;
            boxObject->GetTransform()->SetLocalPosition({0, 0, 0});
            boxObject->GetTransform()->SetLocalRotation(rot);
            capsuleObject->GetTransform()->SetLocalPosition({100, 0, 0});
            glm::vec3 local = glm::inverse(rot) * center;
            glm::vec3 h = 0.5f * size;
            glm::vec3 q = glm::abs(local) - h;
            float outside = glm::length(glm::max(q, glm::vec3(0.0f)));
            float inside = std::min(std::max({q.x, q.y, q.z}), 0.0f);
            exact = outside + inside - radius;
        } else {
            capsule->radius = rng.Range(0.1f, 1.0f);
            capsule->height = capsule->radius * 2.0f + rng.Range(0.0f, 3.0f);
            capsule->direction = rng.Range(0, 3);
            capsuleObject->GetTransform()->SetLocalPosition({0, 0, 0});
            capsuleObject->GetTransform()->SetLocalRotation(rot);
            boxObject->GetTransform()->SetLocalPosition({100, 0, 0});
            glm::vec3 axis(0.0f);
            axis[capsule->direction] = 0.5f * capsule->height - capsule->radius;
            axis = rot * axis;
            exact = SegmentDistance(center, -axis, axis) - capsule->radius - radius;
        }
        if (std::abs(exact) < kMargin) continue;
        sphere->radius = radius;
        ball->GetTransform()->SetLocalPosition(center);
        Step();
        SCOPED_TRACE(::testing::Message() << "case " << i << (useBox ? " box" : " capsule") << ", gap " << exact);
        ASSERT_EQ(PhysicsModule().OverlapCount(), exact < 0 ? 1u : 0u);
        (exact < 0 ? overlaps : apart)++;
    }
    EXPECT_GT(overlaps, 60);
    EXPECT_GT(apart, 60);
}

} // namespace
} // namespace kvx::test
