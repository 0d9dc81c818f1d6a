// Summing and finishing user counters.
#include "benchmark/counters.h"

#include "benchmark/stream_init.h"

namespace benchmark {

// Merges counters by name and turns their sums into final values. The flags are bits and can
// combine: 100 with both flags, 2 seconds and 4 threads gives 12.5. AddCounters must finish before
// FinishCounters, which overwrites the sums.
double Counter::FinalValue(double seconds, double threads) const {
  double v = value;
  if (flags & kRate) v /= seconds;
  if (flags & kThreadAverage) v /= threads;
  return v;
}

void AddCounters(UserCounters* into, const UserCounters& from) {
  // Adding comes before inserting; the other way round, new names would be counted twice.
  for (auto& [name, counter] : *into) {
    auto found = from.find(name);
    if (found != from.end()) counter.value += found->second.value;
  }
  for (const auto& [name, counter] : from) {
    into->emplace(name, counter);
  }
}

void FinishCounters(UserCounters* counters, double seconds, double threads) {
  for (auto& [name, counter] : *counters) {
    // The flags stay set, so a second call would divide again.
    counter.value = counter.FinalValue(seconds, threads);
  }
}

bool SameCounterNames(const UserCounters& a, const UserCounters& b) {
  if (&a == &b) return true;
  if (a.size() != b.size()) return false;
  for (const auto& entry : a) {
    if (b.find(entry.first) == b.end()) return false;
  }
  return true;
}

}  // namespace benchmark
