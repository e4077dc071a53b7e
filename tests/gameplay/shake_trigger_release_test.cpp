// A camera-shake volume taken from the pool goes back to it once the runner
// has passed it, so hammers striking all run long reuse the same few.
#include <gtest/gtest.h>

#include "gameplay/pool_object.h"
#include "gameplay/run_test_support.h"

namespace kvx {
namespace {

class ShakeTriggerReleaseTest : public test::RunTest {};

TEST_F(ShakeTriggerReleaseTest, a_shake_volume_returns_to_its_pool_once_the_runner_is_ten_units_past_it) {
    Start();
    SceneObject* poolRoot = scene->CreateObject("Pool");
    SceneObject* o = poolRoot->CreateChild("Effect_Shake");
    auto* shake = o->AddComponent<PoolObject_ShakeTrigger>();
    shake->Setup();
    o->SetActive(false);

    // Lent out at a hammer's head, away from its root.
    SceneObject* hammer = scene->CreateObject("Hammer");
    o->GetTransform()->SetParent(hammer->GetTransform());
    o->GetTransform()->SetPosition(glm::vec3(0.0f, 1.0f, 30.0f));
    o->SetActive(true);

    followRoot->SetLocalPosition(glm::vec3(0.0f, 0.0f, 25.0f));   // the runner has not reached it
    Frames(2);
    EXPECT_TRUE(o->ActiveSelf());
    followRoot->SetLocalPosition(glm::vec3(0.0f, 0.0f, 39.0f));   // 9 units past: still kept
    Frames(2);
    EXPECT_TRUE(o->ActiveSelf());
    followRoot->SetLocalPosition(glm::vec3(0.0f, 0.0f, 41.0f));   // more than 10 past: free again
    Frames(2);
    EXPECT_FALSE(o->ActiveSelf());
    EXPECT_EQ(o->GetTransform()->Parent(), poolRoot->GetTransform());
}

} // namespace
} // namespace kvx
