// Random messages of any type, filled through reflection from a fixed seed:
// the differential target's seeds. Values lean to the edges a parser or a
// presence test gets wrong (zero, -0.0, NaN, the extremes of each width,
// unknown numbers of an open enum, empty strings).
#ifndef TESTS_FUZZ_REFLECTIVE_FILL_H_
#define TESTS_FUZZ_REFLECTIVE_FILL_H_

#include <cstdint>

#include "veltra/tarvex/message.h"

namespace tarvex_fuzz {

// splitmix64: the same sequence on every machine.
class SeedRandom {
 public:
  explicit SeedRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t n) { return n == 0 ? 0 : Next() % n; }
  // True with probability percent / 100.
  bool Chance(int percent) { return static_cast<int>(Below(100)) < percent; }

 private:
  uint64_t state_;
};

// Sets each field of `message` (its extensions known to its pool included)
// with probability `percent`, repeated ones to 1 to 3 values, then with the
// same probability each declared oneof's member picked evenly, and fills
// sub-messages and groups `depth` levels down.
void FillRandomly(veltra::tarvex::Message* message, SeedRandom* random, int percent, int depth);

}  // namespace tarvex_fuzz

#endif  // TESTS_FUZZ_REFLECTIVE_FILL_H_
