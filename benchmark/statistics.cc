// Sample mean and standard deviation of per-iteration times, rates and
// counters.
#include "benchmark/statistics.h"

#include <cmath>
#include <map>
#include <string>

#include "benchmark/stream_init.h"

namespace benchmark {
namespace {

// Condenses the repetitions of one instance into a mean row and a standard-deviation row. Sample
// keeps running sums, so no single values are stored. ComputeAggregates feeds it per-iteration
// times, rates and counters from the runs without errors, then builds both rows.
class Sample {
 public:
  void Add(double x) {
    ++count_;
    sum_ += x;
    sum_of_squares_ += x * x;
  }
  double Mean() const { return count_ == 0 ? 0.0 : sum_ / count_; }
  double StandardDeviation() const {
    if (count_ <= 1) return 0.0;
    const double n = count_;
    const double mean = Mean();
    // For 1, 2 and 3 the sums are 6 and 14, so this is 3/2 * (14/3 - 4) = 1.
    const double variance = n / (n - 1) * (sum_of_squares_ / n - mean * mean);
    // Rounding can push the variance of nearly equal values just below zero, where sqrt would give
    // not-a-number.
    return variance < 0 ? 0.0 : std::sqrt(variance);
  }

 private:
  int64_t count_ = 0;
  double sum_ = 0;
  double sum_of_squares_ = 0;
};

struct CounterSample {
  Counter first;
  Sample sample;
};

}  // namespace

std::vector<RunReport> ComputeAggregates(const std::vector<RunReport>& reports) {
  size_t errors = 0;
  for (const RunReport& report : reports) errors += report.error_occurred ? 1 : 0;
  // A deviation needs at least two successful runs.
  if (reports.size() - errors < 2) return {};

  const RunReport& first = reports.front();
  const int64_t iterations = first.iterations;

  std::map<std::string, CounterSample> counter_samples;
  for (const RunReport& report : reports) {
    for (const auto& [name, counter] : report.counters) {
      // emplace keeps the first counter seen under a name, whose flags the aggregate rows reuse.
      counter_samples.emplace(name, CounterSample{counter, Sample()});
    }
  }

  Sample real_time, cpu_time, bytes_rate, items_rate;
  for (const RunReport& report : reports) {
    if (report.error_occurred) continue;
    const double report_iterations = static_cast<double>(report.iterations);
    real_time.Add(report.real_seconds / report_iterations);
    cpu_time.Add(report.cpu_seconds / report_iterations);
    bytes_rate.Add(report.bytes_per_second);
    items_rate.Add(report.items_per_second);
    for (const auto& [name, counter] : report.counters) {
      // A counter absent from some runs is averaged only over those that have it.
      counter_samples[name].sample.Add(counter.value);
    }
  }

  RunReport mean;
  mean.name = first.name + "_mean";
  mean.iterations = iterations;
  // Multiplied back up because AdjustedRealTime divides by the iterations again.
  mean.real_seconds = real_time.Mean() * static_cast<double>(iterations);
  mean.cpu_seconds = cpu_time.Mean() * static_cast<double>(iterations);
  mean.bytes_per_second = bytes_rate.Mean();
  mean.items_per_second = items_rate.Mean();
  mean.time_unit = first.time_unit;
  mean.label = first.label;
  for (const RunReport& report : reports) {
    if (report.label != first.label) {
      mean.label.clear();
      break;
    }
  }

  RunReport stddev;
  stddev.name = first.name + "_stddev";
  stddev.label = mean.label;
  // The deviations are already per iteration; 0 tells the adjusted times not to divide.
  stddev.iterations = 0;
  stddev.real_seconds = real_time.StandardDeviation();
  stddev.cpu_seconds = cpu_time.StandardDeviation();
  stddev.bytes_per_second = bytes_rate.StandardDeviation();
  stddev.items_per_second = items_rate.StandardDeviation();
  stddev.time_unit = first.time_unit;

  for (const auto& [name, entry] : counter_samples) {
    mean.counters[name] = Counter(entry.sample.Mean(), entry.first.flags);
    stddev.counters[name] = Counter(entry.sample.StandardDeviation(), entry.first.flags);
  }
  return {mean, stddev};
}

}  // namespace benchmark
