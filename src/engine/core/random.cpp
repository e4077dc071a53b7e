/*
 * Produces the PCG32 sequence and derives floats and ranges from single draws of it.
 */
#include "engine/core/random.h"

namespace kvx {

void Random::Seed(uint64_t seed) {
    state = 0;
    // The increment must be odd for the generator's full period.
    inc = (seed << 1u) | 1u;
    Next();
    state += seed;
    Next();
}

uint32_t Random::Next() {
    uint64_t old = state;
    state = old * 6364136223846793005ULL + inc;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
}

// The top 24 bits fit a float exactly; the largest result is 16777215/16777216, below 1.
float Random::Value() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }

float Random::Range(float lo, float hi) { return lo + (hi - lo) * Value(); }

int Random::Range(int lo, int hi) {
    // An empty range uses no draw. Range(3, 7) has span 4 and gives 3 to 6.
    if (hi <= lo) return lo;
    uint32_t span = static_cast<uint32_t>(hi - lo);
    return lo + static_cast<int>(Next() % span);
}

} // namespace kvx
