// Counts the heap allocations of a test binary, for tests that assert a
// steady state allocates nothing. It replaces the global operator new and
// delete, so include it in exactly one .cpp of a test binary.
//
//   { AllocationCounter count; RunFrames(); EXPECT_EQ(count.Count(), 0u); }
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kvx::test {

inline std::atomic<bool> gCounting{false};
inline std::atomic<size_t> gAllocations{0};

// A place to break in a debugger when the count is not zero.
[[gnu::noinline]] inline void AllocatedWhileCounting() { gAllocations.fetch_add(1, std::memory_order_relaxed); }

inline void* CountedAllocate(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) AllocatedWhileCounting();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

// Counts the allocations made while it lives.
class AllocationCounter {
public:
    AllocationCounter() {
        gAllocations = 0;
        gCounting = true;
    }
    ~AllocationCounter() { gCounting = false; }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    size_t Count() const { return gAllocations.load(); }
};

} // namespace kvx::test

void* operator new(std::size_t n) { return kvx::test::CountedAllocate(n); }
void* operator new[](std::size_t n) { return kvx::test::CountedAllocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
