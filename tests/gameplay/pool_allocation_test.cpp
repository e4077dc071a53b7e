// Handing out a free instance and taking it back allocates nothing: the
// instances were all made at start-up.
#include <atomic>
#include <cstdlib>
#include <new>

#include "pool_test_support.h"

// Counts every allocation of the test binary while armed.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<size_t> gAllocations{0};

// A place to break in a debugger when the count is not zero.
[[gnu::noinline]] void AllocatedWhileCounting() { gAllocations.fetch_add(1, std::memory_order_relaxed); }

void* Allocate(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) AllocatedWhileCounting();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
