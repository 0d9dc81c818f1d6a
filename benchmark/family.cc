// Benchmark family settings and argument ranges.
#include "benchmark/family.h"

#include <climits>
#include <cmath>

#include "benchmark/stream_init.h"
#include "benchmark/sysinfo.h"

namespace benchmark {

// Records how a benchmark family is to run: its arguments, threads, timing and complexity class.
// The setters only store values and return the family, while the range setters expand their bounds
// into explicit points at once through AppendRangePoints. Run is the one step that executes the
// body, by calling the stored function on the given State.
std::string ComplexityText(Complexity complexity) {
  switch (complexity) {
    case Complexity::kConstant:
      return "(1)";
    case Complexity::kLinear:
      return "N";
    case Complexity::kSquare:
      return "N^2";
    case Complexity::kCube:
      return "N^3";
    case Complexity::kLog:
      return "lgN";
    case Complexity::kLinearLog:
      return "NlgN";
    default:
      return "f(N)";
  }
}

bool IsNearlyZero(double x) { return std::fabs(x) < 2.220446049250313e-16; }

void AppendRangePoints(std::vector<int>* points, int lo, int hi, int factor) {
  points->push_back(lo);
  // Multiplying in 64 bits keeps the next power from overflowing when the
  // factor is large; the loop still ends at the INT_MAX / factor bound.
  const int64_t bound = factor > 0 ? INT_MAX / factor : 0;
  // A factor of 1 or less would never carry the power up to hi, so only the two ends are added.
  if (factor > 1) {
    // Powers start at 1, not at lo: 1 to 100 by 8 gives 1, 8, 64, 100, and 3 to 8 by 2 gives 3, 4,
    // 8. With factor 8 the last power that can pass the bound is 8^9 = 134217728.
    for (int64_t power = 1; power < bound && power < hi; power *= factor) {
      if (power > lo) points->push_back(static_cast<int>(power));
    }
  }
  if (hi != lo) points->push_back(hi);
}

namespace internal {

Benchmark::Benchmark(const char* name) : name_(name) {}

Benchmark::~Benchmark() = default;

// The name is copied into a std::string, so it must not be null but need not outlive the call.
void Benchmark::SetFamilyName(const char* name) { name_ = name; }

Benchmark* Benchmark::AddArgument(int x) {
  argument_tuples_.push_back({x});
  return this;
}

Benchmark* Benchmark::AddRange(int lo, int hi) {
  std::vector<int> points;
  // The factor is read now, so SetRangeFactor affects only the ranges added after it.
  AppendRangePoints(&points, lo, hi, range_factor_);
  for (int x : points) argument_tuples_.push_back({x});
  return this;
}

Benchmark* Benchmark::AddDenseRange(int start, int limit, int step) {
  // A step of zero or less would keep the loop below from reaching its limit, so nothing is added.
  if (step <= 0) return this;
  // The limit is included, and the 64-bit counter can step past a limit near INT_MAX without
  // overflowing.
  for (int64_t x = start; x <= limit; x += step) argument_tuples_.push_back({static_cast<int>(x)});
  return this;
}

Benchmark* Benchmark::AddRangeProduct(const std::vector<std::pair<int, int>>& ranges) {
  // The product starts from one empty tuple, which would otherwise be added as an instance without
  // arguments.
  if (ranges.empty()) return this;
  // Each new position varies slower than the ones before it, so the first
  // position varies fastest.
  std::vector<std::vector<int>> tuples(1);
  for (const auto& [lo, hi] : ranges) {
    std::vector<int> points;
    AppendRangePoints(&points, lo, hi, range_factor_);
    std::vector<std::vector<int>> extended;
    extended.reserve(tuples.size() * points.size());
    // Every point is paired with every tuple built so far: ranges 1 to 2 and 5 to 6 give (1,5),
    // (2,5), (1,6), (2,6).
    for (int point : points) {
      for (const std::vector<int>& tuple : tuples) {
        extended.push_back(tuple);
        extended.back().push_back(point);
      }
    }
    tuples = std::move(extended);
  }
  argument_tuples_.insert(argument_tuples_.end(), tuples.begin(), tuples.end());
  return this;
}

Benchmark* Benchmark::AddArguments(const std::vector<int>& tuple) {
  argument_tuples_.push_back(tuple);
  return this;
}

Benchmark* Benchmark::SetArgumentName(const std::string& name) {
  argument_names_ = {name};
  return this;
}

Benchmark* Benchmark::SetArgumentNames(const std::vector<std::string>& names) {
  argument_names_ = names;
  return this;
}

Benchmark* Benchmark::Customize(void (*customizer)(Benchmark* family)) {
  // The customizer runs immediately, so it sees only the settings made before this call.
  customizer(this);
  return this;
}

Benchmark* Benchmark::SetRangeFactor(int factor) {
  range_factor_ = factor;
  return this;
}

Benchmark* Benchmark::SetMinTime(double seconds) {
  min_time_ = seconds;
  return this;
}

Benchmark* Benchmark::SetIterations(size_t iterations) {
  iterations_ = iterations;
  return this;
}

Benchmark* Benchmark::SetRepetitions(int repetitions) {
  repetitions_ = repetitions;
  return this;
}

Benchmark* Benchmark::SetAggregatesOnly(bool aggregates_only) {
  // False is also an explicit choice, distinct from kUnset, so the command-line flag no longer
  // decides.
  aggregate_mode_ = aggregates_only ? AggregateMode::kAggregatesOnly
                                    : AggregateMode::kRunsAndAggregates;
  return this;
}

Benchmark* Benchmark::UseRealTime() {
  use_real_time_ = true;
  return this;
}

Benchmark* Benchmark::UseManualTime() {
  use_manual_time_ = true;
  return this;
}

Benchmark* Benchmark::SetComplexity(Complexity complexity) {
  complexity_ = complexity;
  return this;
}

Benchmark* Benchmark::SetComplexityFunction(ComplexityFunction function) {
  complexity_function_ = function;
  // Setting the class here makes the function count; a later SetComplexity replaces the class but
  // leaves the function stored.
  complexity_ = Complexity::kCustom;
  return this;
}

Benchmark* Benchmark::AddThreads(int threads) {
  threads_.push_back(threads);
  return this;
}

Benchmark* Benchmark::AddThreadRange(int min_threads, int max_threads) {
  // Thread counts double whatever the range factor is: 1 to 6 gives 1, 2, 4, 6.
  AppendRangePoints(&threads_, min_threads, max_threads, 2);
  return this;
}

Benchmark* Benchmark::AddDenseThreadRange(int min_threads, int max_threads, int stride) {
  if (stride <= 0) return this;
  for (int64_t t = min_threads; t < max_threads; t += stride) threads_.push_back(static_cast<int>(t));
  // The loop stops short of the maximum, so it is added exactly once here: 1 to 8 by 3 gives 1, 4,
  // 7, 8.
  threads_.push_back(max_threads);
  return this;
}

Benchmark* Benchmark::AddThreadsPerCpu() {
  // The processor count is taken once and shared by all families.
  static const int cpu_count = CpuCount();
  threads_.push_back(cpu_count);
  return this;
}

int Benchmark::ArgumentCount() const {
  // Only the first tuple is consulted, and nothing here checks that later ones have the same
  // length.
  if (!argument_tuples_.empty()) return static_cast<int>(argument_tuples_.front().size());
  if (!argument_names_.empty()) return static_cast<int>(argument_names_.size());
  return -1;
}

void FunctionBenchmark::Run(State& state) { function_(state); }

}  // namespace internal
}  // namespace benchmark
