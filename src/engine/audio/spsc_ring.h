// SpscRing: a bounded single-producer single-consumer queue without locks.
// One thread pushes, one other thread pops; neither ever waits or allocates.
#pragma once

#include <atomic>
#include <cstddef>

namespace kvx {

template <typename T, size_t N>
class SpscRing {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "capacity must be a power of two");

public:
    // Producer. False when full: the item is not queued.
    bool Push(const T& item) {
        const size_t h = head.load(std::memory_order_relaxed);
        if (h - tail.load(std::memory_order_acquire) == N) return false;
        items[h & (N - 1)] = item;
        head.store(h + 1, std::memory_order_release);
        return true;
    }

    // Consumer. False when empty.
    bool Pop(T& out) {
        const size_t t = tail.load(std::memory_order_relaxed);
        if (t == head.load(std::memory_order_acquire)) return false;
        out = items[t & (N - 1)];
        tail.store(t + 1, std::memory_order_release);
        return true;
    }

    size_t Size() const { return head.load(std::memory_order_acquire) - tail.load(std::memory_order_acquire); }
    static constexpr size_t Capacity() { return N; }

private:
    alignas(64) std::atomic<size_t> head{0};   // written by the producer
    alignas(64) std::atomic<size_t> tail{0};   // written by the consumer
    alignas(64) T items[N]{};
};

} // namespace kvx
