// The one replacement of the global operator new/delete in kvx_bench.
#include "bench_alloc.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Routes the global new forms through two helpers that count the request, trace it if asked, then
// take memory from malloc or aligned_alloc. The helpers return null on failure; the throwing forms
// turn that into bad_alloc and the nothrow forms pass it on. Each delete form is a plain free,
// which accepts memory from both sources and leaves the counter alone, so the count is of
// allocations made, not of blocks alive.
std::atomic<uint64_t> gAllocations{0};
std::atomic<int> gTraceLeft{0};
thread_local bool tTracing = false;

// Writes the call stack of this allocation to standard error, without allocating.
void Trace(std::size_t size) {
    // Anything backtrace allocates through operator new comes back here; tTracing stops that
    // recursion on this thread while other threads can still trace.
    if (gTraceLeft.load(std::memory_order_relaxed) <= 0 || tTracing) return;
    // Several threads may pass the first test together, so the value before the subtraction
    // decides: with 1 left, one thread gets 1 and prints, the next gets 0 and leaves.
    if (gTraceLeft.fetch_sub(1) <= 0) return;
    tTracing = true;
    void* frames[24];
    const int n = backtrace(frames, 24);
    char line[64];
    const int len = std::snprintf(line, sizeof line, "--- allocation of %zu bytes:\n", size);
    if (len > 0) (void)!write(STDERR_FILENO, line, static_cast<size_t>(len));
    // Unlike backtrace_symbols, this writes straight to the descriptor and returns no malloc'd
    // array.
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
    tTracing = false;
}

void* Allocate(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    Trace(size);
    // malloc(0) may return null, which operator new would report as out of memory.
    return std::malloc(size ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    Trace(size);
    std::size_t a = static_cast<std::size_t>(align);
    // 100 bytes at alignment 64 become (100 + 63) / 64 * 64 = 128; 0 bytes become one full
    // alignment unit.
    std::size_t rounded = ((size ? size : 1) + a - 1) / a * a;   // aligned_alloc wants a multiple
    return std::aligned_alloc(a, rounded);
}

} // namespace

namespace kvx::bench {
uint64_t AllocationCount() { return gAllocations.load(std::memory_order_relaxed); }
void TraceNextAllocations(int count) {
    if (count > 0) {
        void* warm[1];
        backtrace(warm, 1);   // the first call loads the unwinder, which allocates
    }
    // Replaces what was left of an earlier request; 0 or less turns tracing off. Stored after the
    // warm-up call, so loading the unwinder uses up none of the count.
    gTraceLeft.store(count);
}
int TraceRequestFromEnvironment() {
    const char* v = std::getenv("KVX_BENCH_ALLOC_TRACE");
    return v ? std::atoi(v) : 0;
}
} // namespace kvx::bench

// Both halves are replaced, so free() here matches the malloc() above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = AllocateAligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, align);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

#pragma GCC diagnostic pop
