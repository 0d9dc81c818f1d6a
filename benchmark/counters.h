// User counters: named numbers a benchmark body records beside the built-in
// byte and item counts, summed over threads and finished into rates and
// per-thread averages once the run's time is known.
#ifndef BENCHMARK_COUNTERS_H_
#define BENCHMARK_COUNTERS_H_

#include <map>
#include <string>

namespace benchmark {

struct Counter {
  enum Flags : int {
    kDefaults = 0,
    // Divide by the run's measured seconds.
    kRate = 1,
    // Divide by the run's thread count.
    kThreadAverage = 2,
  };

  Counter(double v = 0.0, int f = kDefaults) : value(v), flags(f) {}

  // The value after the rate and thread-average divisions of `flags`.
  double FinalValue(double seconds, double threads) const;

  double value;
  int flags;
};

// Counters by name, in byte-wise name order: the order every reporter prints.
using UserCounters = std::map<std::string, Counter>;

// Adds the values of `from` into `into`; names new to `into` are inserted
// with their flags, known names keep the flags of `into`.
void AddCounters(UserCounters* into, const UserCounters& from);

// Replaces every value by its FinalValue.
void FinishCounters(UserCounters* counters, double seconds, double threads);

// True when both hold exactly the same names.
bool SameCounterNames(const UserCounters& a, const UserCounters& b);

}  // namespace benchmark

#endif  // BENCHMARK_COUNTERS_H_
