// Heap allocation counting for the benchmarks.
//
// bench_alloc.cpp replaces the global operator new and delete of the
// benchmark binary (every form: plain, array, nothrow, aligned) and counts
// each allocation. Memory taken with malloc directly, as some libraries do,
// is not seen. Counting is one relaxed atomic add per allocation.
#pragma once

#include <cstdint>

namespace kvx::bench {

// Allocations through operator new since the program started, all threads.
uint64_t AllocationCount();

// Prints the call stacks of the next count allocations to standard error
// (names need -rdynamic or a symbolizer; addresses always). For finding what
// allocates in a loop that should not: KVX_BENCH_ALLOC_TRACE=N sets the count
// for the benchmarks that read it.
void TraceNextAllocations(int count);
int TraceRequestFromEnvironment();   // KVX_BENCH_ALLOC_TRACE, or 0

// The allocations made while it lives; read Count() at the end of the timed part.
class AllocationScope {
public:
    AllocationScope() : start(AllocationCount()) {}
    uint64_t Count() const { return AllocationCount() - start; }

private:
    uint64_t start;
};

} // namespace kvx::bench
