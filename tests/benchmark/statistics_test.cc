// Aggregate rows over repetitions and complexity fits over problem sizes.
#include "benchmark/statistics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "benchmark/complexity.h"

namespace benchmark {
namespace {

// Builds RunReports by hand and checks the summary rows computed from them; no benchmark is run.
// Repetitions of one benchmark go through ComputeAggregates, which returns a mean row and then a
// standard deviation row. Runs at several sizes go through ComputeComplexityFit, which returns a
// growth row and then an RMS row. Both return nothing when fewer than two usable runs are given.
// The input seconds are totals over all iterations, while the Adjusted times are per iteration in
// the row's own unit.
RunReport Repetition(double real_seconds, const char* label = "", bool error = false) {
  RunReport report;
  report.name = "bm";
  report.iterations = 1000;
  report.real_seconds = real_seconds;
  // CPU time and byte rate are different multiples of the real time, so a row that mixes up the
  // fields cannot pass.
  report.cpu_seconds = real_seconds * 2;
  report.bytes_per_second = real_seconds * 1e6;
  report.label = label;
  report.error_occurred = error;
  report.time_unit = TimeUnit::kUs;
  return report;
}

TEST(ComputeAggregatesTest, NeedsTwoRunsWithoutErrors) {
  EXPECT_TRUE(ComputeAggregates({}).empty());
  EXPECT_TRUE(ComputeAggregates({Repetition(1)}).empty());
  // Three runs are given but two failed, which leaves one: the minimum counts runs without errors.
  EXPECT_TRUE(
      ComputeAggregates({Repetition(1), Repetition(2, "", true), Repetition(3, "", true)}).empty());
}

TEST(ComputeAggregatesTest, MeanAndSampleStandardDeviationPerIteration) {
  // 1, 2 and 3 microseconds per iteration over 1000 iterations.
  const auto rows =
      ComputeAggregates({Repetition(1e-3, "L"), Repetition(2e-3, "L"), Repetition(3e-3, "L")});
  ASSERT_EQ(rows.size(), 2u);
  const RunReport& mean = rows[0];
  const RunReport& stddev = rows[1];
  EXPECT_EQ(mean.name, "bm_mean");
  EXPECT_EQ(mean.iterations, 1000);
  // The mean row keeps a total over its 1000 iterations, 2 ms, which AdjustedRealTime turns into 2
  // microseconds.
  EXPECT_NEAR(mean.real_seconds, 2e-3, 1e-15);
  EXPECT_NEAR(mean.cpu_seconds, 4e-3, 1e-15);
  EXPECT_NEAR(mean.AdjustedRealTime(), 2, 1e-9);  // microseconds per iteration
  EXPECT_NEAR(mean.bytes_per_second, 2000, 1e-9);
  EXPECT_EQ(mean.label, "L");
  EXPECT_EQ(mean.time_unit, TimeUnit::kUs);
  EXPECT_EQ(stddev.name, "bm_stddev");
  // The deviation is already per iteration: for 1, 2 and 3 microseconds it is sqrt((1 + 0 + 1) /
  // 2) = 1. Zero iterations marks such a row, and AdjustedRealTime must then convert the unit
  // without dividing.
  EXPECT_EQ(stddev.iterations, 0);
  EXPECT_NEAR(stddev.real_seconds, 1e-6, 1e-15);
  EXPECT_NEAR(stddev.AdjustedRealTime(), 1, 1e-9);
  // Rates are not divided by iterations: 1000, 2000 and 3000 deviate by 1000.
  EXPECT_NEAR(stddev.bytes_per_second, 1000, 1e-9);
  EXPECT_EQ(stddev.label, "L");
  EXPECT_FALSE(mean.error_occurred || mean.is_big_o || mean.is_rms);
}

TEST(ComputeAggregatesTest, DifferingLabelsAndCountersOfFailedRuns) {
  RunReport failed = Repetition(9, "c", true);
  failed.counters["only_failed"] = Counter(5, Counter::kRate);
  RunReport a = Repetition(1, "a");
  a.counters["n"] = Counter(2);
  RunReport b = Repetition(1, "a");
  b.counters["n"] = Counter(4);
  const auto rows = ComputeAggregates({a, b, failed});
  ASSERT_EQ(rows.size(), 2u);
  // The two good runs agree on "a", so it is the failed run's "c" that empties the label.
  EXPECT_EQ(rows[0].label, "");
  // (2 + 4) / 2 = 3. Counting the failed run as a zero would give 2.
  EXPECT_EQ(rows[0].counters.at("n").value, 3);
  // A counter seen just in a failed run keeps its name and flags in both rows, with value 0.
  EXPECT_EQ(rows[0].counters.at("only_failed").value, 0);
  EXPECT_EQ(rows[0].counters.at("only_failed").flags, Counter::kRate);
  EXPECT_EQ(rows[1].counters.at("only_failed").value, 0);
  // Sample deviation of 2 and 4: sqrt((1 + 1) / (2 - 1)).
  EXPECT_NEAR(rows[1].counters.at("n").value, std::sqrt(2.0), 1e-12);
}

RunReport SizedRun(const char* name, int n, double seconds_per_iteration) {
  RunReport report;
  report.name = name;
  report.iterations = 10;
  report.complexity_n = n;
  // Stored as a total over 10 iterations, so the fit has to divide by the iterations to get back
  // the time passed in.
  report.real_seconds = seconds_per_iteration * 10;
  report.cpu_seconds = seconds_per_iteration * 10;
  report.complexity = Complexity::kAuto;
  report.time_unit = TimeUnit::kUs;
  return report;
}

TEST(ComplexityFitTest, AutoFindsLinearGrowth) {
  // Each time is 2 ns x n: 16 / 8, 128 / 64 and 1024 / 512. The row names drop the part from the
  // slash on.
  const auto rows = ComputeComplexityFit(
      {SizedRun("F/8", 8, 16e-9), SizedRun("F/64", 64, 128e-9), SizedRun("F/512", 512, 1024e-9)});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "F_BigO");
  EXPECT_TRUE(rows[0].is_big_o);
  EXPECT_EQ(rows[0].complexity, Complexity::kLinear);
  // The coefficient row is in nanoseconds whatever unit the runs use; the RMS row keeps their
  // microseconds.
  EXPECT_EQ(rows[0].time_unit, TimeUnit::kNs);
  EXPECT_NEAR(rows[0].AdjustedCpuTime(), 2.0, 1e-9);  // printed as 2.00 N
  EXPECT_EQ(rows[1].name, "F_RMS");
  EXPECT_TRUE(rows[1].is_rms);
  EXPECT_EQ(rows[1].time_unit, TimeUnit::kUs);
  EXPECT_NEAR(rows[1].AdjustedCpuTime(), 0.0, 1e-9);
}

TEST(ComplexityFitTest, EqualTimesStayConstantAndOneRunGivesNothing) {
  EXPECT_TRUE(ComputeComplexityFit({SizedRun("F/1", 1, 5e-9)}).empty());
  const auto rows = ComputeComplexityFit({SizedRun("G/1", 1, 5e-9), SizedRun("G/1000", 1000, 5e-9)});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].complexity, Complexity::kConstant);
  EXPECT_NEAR(rows[0].AdjustedCpuTime(), 5.0, 1e-9);
}

TEST(ComplexityFitTest, FixedClassAndCustomCurve) {
  const std::vector<int> sizes = {2, 4, 8};
  const std::vector<double> times = {4, 16, 64};
  FitResult square = FitComplexity(sizes, times, Complexity::kSquare);
  EXPECT_EQ(square.complexity, Complexity::kSquare);
  EXPECT_NEAR(square.coefficient, 1.0, 1e-12);
  EXPECT_NEAR(square.rms, 0.0, 1e-12);
  FitResult linear = FitComplexity(sizes, times, Complexity::kLinear);
  // Time per n is 2, 4 and 8 here, so no single linear factor fits and a clear residual has to
  // remain.
  EXPECT_GT(linear.rms, 0.1);

  RunReport a = SizedRun("C/2", 2, 3 * 8e-9);
  RunReport b = SizedRun("C/4", 4, 3 * 64e-9);
  for (RunReport* r : {&a, &b}) {
    r->complexity = Complexity::kCustom;
    // The curve is n cubed, 8 and 64 for the two sizes. The runs take three times that in
    // nanoseconds, hence the coefficient 3.
    r->complexity_function = [](int n) { return std::pow(n, 3.0); };
  }
  const auto rows = ComputeComplexityFit({a, b});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].complexity, Complexity::kCustom);
  EXPECT_NEAR(rows[0].AdjustedRealTime(), 3.0, 1e-9);
}

}  // namespace
}  // namespace benchmark
