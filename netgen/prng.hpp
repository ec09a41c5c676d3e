// The generators' random numbers: splitmix64, so that a seed gives the same
// files on every platform and with every standard library (the std::
// distributions are not specified bit for bit).
#pragma once

#include <cstdint>

namespace netgen {

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // Uniform in [0, n) for n > 0; the modulo bias is below 2^-40 for the
  // ranges used here.
  std::uint64_t below(std::uint64_t n) { return next() % n; }

  // Uniform in [lo, hi], both included.
  long between(long lo, long hi) {
    return lo + static_cast<long>(below(static_cast<std::uint64_t>(hi - lo) + 1));
  }

  // True with probability per_mille / 1000.
  bool chance(unsigned per_mille) { return below(1000) < per_mille; }

 private:
  std::uint64_t state_;
};

}  // namespace netgen
