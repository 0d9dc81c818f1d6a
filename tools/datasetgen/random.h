// A small deterministic pseudo-random generator (xoshiro256**, seeded through
// splitmix64). The dataset files must be byte-identical on every machine and
// library version, so every draw is computed here rather than through the
// standard distributions, whose outputs are implementation-defined.
#ifndef TOOLS_DATASETGEN_RANDOM_H_
#define TOOLS_DATASETGEN_RANDOM_H_

#include <cstdint>
#include <string_view>

namespace datasetgen {

class Random {
 public:
  explicit Random(uint64_t seed) {
    for (uint64_t& word : state_) word = SplitMix(&seed);
  }

  // A generator for one named stream of `seed`: datasets draw from separate
  // streams, so adding or resizing one leaves the others unchanged.
  static Random ForStream(uint64_t seed, std::string_view name) {
    uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (char c : name) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001b3u;
    }
    return Random(seed ^ hash);
  }

  uint64_t Next() {
    const uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }

  // Uniform in [0, bound); 0 when bound is 0. The modulo bias is far below
  // anything a benchmark dataset can notice.
  uint64_t Below(uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }

  // Uniform in [low, high], both inclusive.
  int64_t Between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(Below(static_cast<uint64_t>(high - low) + 1));
  }

  // True with the given chance in percent.
  bool Percent(int percent) { return static_cast<int>(Below(100)) < percent; }

 private:
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  static uint64_t SplitMix(uint64_t* x) {
    uint64_t z = (*x += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }

  uint64_t state_[4];
};

}  // namespace datasetgen

#endif  // TOOLS_DATASETGEN_RANDOM_H_
