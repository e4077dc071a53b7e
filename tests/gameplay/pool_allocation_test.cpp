// Handing out a free instance and taking it back allocates nothing: the
// instances were all made at start-up.
#include "pool_test_support.h"
#include "support/counting_new.h"

namespace kvx::test {
namespace {

class PoolAllocationTest : public PoolFixture {};

TEST_F(PoolAllocationTest, handing_out_and_returning_free_instances_allocates_nothing) {
    PoolManager::pool& coins = AddPool("Coins", ItemType::Coin);
    AddTemplate(coins, "Coin", MakeTemplate("Coin"), 2);
    PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
    AddTemplate(effects, "Effect_Spark", MakeTemplate("Spark"), 1);
    AddTemplate(effects, "Effect_Shake", MakeTemplate("Shake"), 4);
    Start();
    SceneObject* lent = scene->CreateObject("Lent");

    // One round first, so that every instance has woken once and the world's
    // lists have their room; what follows is the steady state of a run.
    auto round = [&](PoolObject** out) {
        for (int i = 0; i < 4; ++i) {
            Transform* parent = i % 2 ? lent->GetTransform() : nullptr;
            out[i] = manager->ActivateFromPool(ItemType::Effect, "Effect_Shake", parent, glm::vec3(0, 0, float(i)));
        }
        for (int i = 0; i < 4; ++i) manager->DeactivateFromPool(out[i]);
    };
    PoolObject* first[4] = {};
    round(first);
    Frame();

    PoolObject* second[4] = {};
    gAllocations = 0;
    gCounting = true;
    round(second);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0u);

    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(second[i], nullptr);
        EXPECT_EQ(second[i], first[i]);
    }
    EXPECT_EQ(InPool(1, 1).size(), 4u);
}

// The counter does see an allocation when a dry pool grows, so the zero above is meaningful.
TEST_F(PoolAllocationTest, growing_a_dry_pool_is_seen_by_the_counter) {
    PoolManager::pool& effects = AddPool("Effects", ItemType::Effect);
    AddTemplate(effects, "Effect_Shake", MakeTemplate("Shake"), 0);
    Start();
    gAllocations = 0;
    gCounting = true;
    PoolObject* item = manager->ActivateFromPool(ItemType::Effect, "Effect_Shake", nullptr, glm::vec3(0.0f));
    gCounting = false;
    ASSERT_NE(item, nullptr);
    EXPECT_GT(gAllocations.load(), 0u);
}

} // namespace
} // namespace kvx::test
