// Seeded random numbers for synthesis. Every sound draws from its own
// generator, derived from the run's seed and the sound's name, so that the
// output does not depend on the order in which sounds are made or on threads.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvx::synth {

// 64-bit FNV-1a of a name, mixed with a seed through a splitmix64 finaliser.
constexpr uint64_t HashName(std::string_view name, uint64_t seed) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : name) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ULL;
  }
  uint64_t z = h ^ (seed + 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// PCG32 (XSH RR): 64-bit state, 32-bit output, 8 bytes of state plus stream.
class Rng {
 public:
  explicit Rng(uint64_t seed, uint64_t stream = 0xda3e39cb94b95bdbULL)
      : state_(0), inc_((stream << 1u) | 1u) {
    Next();
    state_ += seed;
    Next();
  }

  // A generator for a named part of this one's work (a track, a variation).
  Rng Fork(std::string_view label) const { return Rng(HashName(label, state_), inc_ >> 1u); }

  uint32_t Next() {
    uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }
  double Uniform() { return Next() * (1.0 / 4294967296.0); }              // [0, 1)
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }  // [lo, hi)
  float Bipolar() { return static_cast<float>(Uniform() * 2.0 - 1.0); }      // white noise sample
  int Below(int n) { return static_cast<int>((static_cast<uint64_t>(Next()) * static_cast<uint64_t>(n)) >> 32); }
  bool Chance(double p) { return Uniform() < p; }

 private:
  uint64_t state_;
  uint64_t inc_;
};

}  // namespace kvx::synth
