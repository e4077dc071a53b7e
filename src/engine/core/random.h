// Random: the engine's one seeded generator (PCG32). Nothing in the game uses
// an unseeded source, so a seed makes a run repeatable.
#pragma once

#include <cstdint>

namespace kvx {

class Random {
public:
    explicit Random(uint64_t seed = 0x853c49e6748fea9bULL) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t Next();                          // uniform 32 bits
    float Value();                            // [0, 1)
    float Range(float minInclusive, float maxInclusive);
    int Range(int minInclusive, int maxExclusive);

private:
    uint64_t state = 0;
    uint64_t inc = 0;
};

} // namespace kvx
