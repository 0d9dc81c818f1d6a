// Running instances: tries with growing iteration counts, repetitions,
// aggregate and fit rows, and the reporters' calls.
#include "benchmark/runner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "benchmark/colored_output.h"
#include "benchmark/complexity.h"
#include "benchmark/console_reporter.h"
#include "benchmark/csv_reporter.h"
#include "benchmark/flags.h"
#include "benchmark/json_reporter.h"
#include "benchmark/run_coordinator.h"
#include "benchmark/state.h"
#include "benchmark/statistics.h"
#include "benchmark/stream_init.h"
#include "benchmark/sysinfo.h"
#include "benchmark/timers.h"

namespace benchmark {
namespace {

// Runs the selected benchmark instances and reports them. RunMatchingBenchmarks sets up the
// reporters, expands the filter into instances and writes the context, then passes the instances
// in order to one InstanceRunner. That runner repeats tries with growing counts until one is
// accepted, turns its totals into a row, and sends the rows with aggregates and fits to the
// reporters. Within a try, RunInThread is the body of each thread and adds its figures to the
// coordinator's totals under a mutex. Fit rows collect across instances, so a family's instances
// must run consecutively.
constexpr double kMaxIterations = 1000000000;
// Aims 40% past the minimum time, so a next try that runs somewhat faster still reaches it.
constexpr double kGrowthFactor = 1.4;
// Keeps the division in NextIterations finite when a try measured no time.
constexpr double kSecondsFloor = 1e-9;
// A try at or below this share of the minimum time is a weak basis for prediction, so its growth
// is capped.
constexpr double kSignificantRatio = 0.1;
constexpr double kGrowthCap = 10;
constexpr double kFallbackMultiplier = 2.0;
constexpr double kRealTimeLimitFactor = 5;
constexpr size_t kMinNameWidth = 10;
// The length of "_stddev", the longer of the two suffixes ComputeAggregates appends.
constexpr size_t kRepetitionSuffixWidth = 7;

// A stream whose writes go nowhere.
class DiscardBuffer : public std::streambuf {
 protected:
  // Returning eof would put the stream into an error state; not_eof maps even that value to a
  // success.
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void FlushBoth(BenchmarkReporter* reporter) {
  if (reporter == nullptr) return;
  reporter->GetOutputStream().flush();
  reporter->GetErrorStream().flush();
}

bool ColorRequested() {
  if (flag_benchmark_color == "auto") return TerminalSupportsColor();
  return IsTruthyText(flag_benchmark_color.c_str());
}

// The next iteration count after a try that took `seconds` of `min_time`.
// Written so that an infinite or not-a-number minimum time still gives a
// finite count (never an undefined conversion).
uint64_t NextIterations(uint64_t iters, double seconds, double min_time) {
  // With a minimum of 0.5 s, a try of 100 iterations taking 0.2 s gives 0.7 / 0.2 = 3.5, so 350
  // come next. One taking 0.02 s would give 35, which the cap cuts to 10, so 1000 come next.
  double multiplier = min_time * kGrowthFactor / std::max(seconds, kSecondsFloor);
  // The negated comparison also holds for a not-a-number ratio, and fmin then returns the cap
  // rather than the not-a-number operand.
  if (!(seconds / min_time > kSignificantRatio)) multiplier = std::fmin(multiplier, kGrowthCap);
  if (!(multiplier > 1.0)) multiplier = kFallbackMultiplier;
  const double current = static_cast<double>(iters);
  // Guarantees progress at small counts: 1 iteration with a multiplier of 1.5 becomes 2.
  double next = std::max(multiplier * current, current + 1);
  // RunRepetition accepts a try at this ceiling whatever its time, which bounds the search.
  next = std::fmin(next, kMaxIterations);
  HarnessLog(3) << "Next iters: " << next << ", " << multiplier << "\n";
  return static_cast<uint64_t>(next + 0.5);
}

// Borrows the reporters and the list of fit rows, which must outlive it. The list carries state
// from one Run to the next until the family's last instance.
class InstanceRunner {
 public:
  InstanceRunner(BenchmarkReporter* display, BenchmarkReporter* file,
                 std::vector<RunReport>* complexity_rows)
      : display_(display), file_(file), complexity_rows_(complexity_rows) {}

  void Run(const BenchmarkInstance& instance) {
    const int repeats =
        instance.repetitions != 0 ? instance.repetitions : flag_benchmark_repetitions;
    bool aggregates_only = false;
    // With a single repetition there are no aggregates to show in its place, so the row is kept
    // whatever the mode says.
    if (repeats != 1) {
      switch (instance.aggregate_mode) {
        case AggregateMode::kUnset:
          aggregates_only = flag_benchmark_report_aggregates_only;
          break;
        case AggregateMode::kAggregatesOnly:
          aggregates_only = true;
          break;
        default:
          aggregates_only = false;
          break;
      }
    }
    // Shared by the repetitions: the first searches upwards from 1 and the later ones reuse the
    // count it found. A fixed count skips the search.
    uint64_t iters = instance.iterations != 0 ? instance.iterations : 1;
    std::vector<RunReport> reports;
    for (int repetition = 0; repetition < repeats; ++repetition) {
      RunRepetition(instance, repetition, &iters, &reports);
    }

    // Computed while the individual rows are still there, since they may be cleared below.
    std::vector<RunReport> extra_rows = ComputeAggregates(reports);
    // The fit needs the rows of the whole family, so it waits for the last instance. Clearing the
    // list afterwards keeps them out of the next family's fit.
    if (instance.complexity != Complexity::kNone && instance.last_in_family) {
      std::vector<RunReport> fit_rows = ComputeComplexityFit(*complexity_rows_);
      extra_rows.insert(extra_rows.end(), fit_rows.begin(), fit_rows.end());
      complexity_rows_->clear();
    }
    if (aggregates_only) reports.clear();
    reports.insert(reports.end(), extra_rows.begin(), extra_rows.end());

    display_->WriteRuns(reports);
    if (file_ != nullptr) file_->WriteRuns(reports);
    FlushBoth(display_);
    FlushBoth(file_);
  }

 private:
  void RunRepetition(const BenchmarkInstance& instance, int repetition, uint64_t* iters,
                     std::vector<RunReport>* reports) {
    const int threads = std::max(instance.threads, 1);
    for (;;) {
      HarnessLog(2) << "Running " << instance.name << " for " << *iters << "\n";
      internal::RunTotals totals = RunTry(instance, *iters, threads);
      // The threads ran side by side, so their summed wall time is averaged: four threads of 0.5 s
      // sum to 2 s and count as 0.5 s. CPU time stays a sum.
      totals.real_seconds /= static_cast<double>(threads);
      totals.manual_seconds /= static_cast<double>(threads);
      HarnessLog(2) << "Ran in " << totals.cpu_seconds << "/" << totals.real_seconds << "\n";

      // This one clock decides both when the count is high enough and what the rates are divided
      // by.
      const double seconds = instance.use_manual_time ? totals.manual_seconds
                             : instance.use_real_time ? totals.real_seconds
                                                      : totals.cpu_seconds;
      const double min_time =
          IsNearlyZero(instance.min_time) ? flag_benchmark_min_time : instance.min_time;
      // Fixed counts and later repetitions are accepted at once, as are errors and the largest
      // count. The last condition ends the search for a body that mostly waits: its CPU time may
      // hardly grow, but five times the minimum in wall time is enough.
      const bool reported = instance.iterations != 0 || repetition > 0 || seconds >= min_time ||
                            totals.has_error || *iters > 999999999 ||
                            (!instance.use_manual_time &&
                             totals.real_seconds >= kRealTimeLimitFactor * min_time);
      if (reported) {
        reports->push_back(BuildReport(instance, *iters, threads, totals, seconds));
        return;
      }
      *iters = NextIterations(*iters, seconds, min_time);
    }
  }

  // Runs one try with a fresh coordinator, so the totals start from zero. The calling thread does
  // the work of index 0, hence one worker fewer than threads.
  internal::RunTotals RunTry(const BenchmarkInstance& instance, uint64_t iters, int threads) {
    auto coordinator = std::make_unique<internal::RunCoordinator>(threads);
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(threads - 1));
    for (int index = 1; index < threads; ++index) {
      workers.emplace_back(RunInThread, std::cref(instance), iters, index, coordinator.get());
    }
    RunInThread(instance, iters, 0, coordinator.get());
    coordinator->AwaitAllThreads();
    // The workers hold a raw pointer to the coordinator, so they must have ended before it is
    // destroyed.
    for (std::thread& worker : workers) worker.join();
    std::lock_guard<std::mutex> lock(coordinator->results_mutex_);
    return coordinator->totals_;
  }

  RunReport BuildReport(const BenchmarkInstance& instance, uint64_t iters, int threads,
                        const internal::RunTotals& totals, double seconds) {
    RunReport report;
    report.name = instance.name;
    report.label = totals.label;
    report.error_occurred = totals.has_error;
    report.error_message = totals.error_message;
    // The count covers all threads: 1000 iterations on 4 threads are reported as 4000.
    report.iterations = static_cast<int64_t>(iters) * threads;
    report.time_unit = instance.time_unit;
    // After an error the times, rates and counters keep their defaults, and the row stays out of
    // the complexity fit.
    if (!totals.has_error) {
      // Guards the division and leaves the rate at 0 when the body set no byte count.
      if (seconds > 0 && totals.bytes_count >= 1) {
        report.bytes_per_second = static_cast<double>(totals.bytes_count) / seconds;
      }
      if (seconds > 0 && totals.items_count >= 1) {
        report.items_per_second = static_cast<double>(totals.items_count) / seconds;
      }
      report.real_seconds =
          instance.use_manual_time ? totals.manual_seconds : totals.real_seconds;
      report.cpu_seconds = totals.cpu_seconds;
      report.complexity = instance.complexity;
      report.complexity_function = instance.complexity_function;
      report.complexity_n = totals.complexity_n;
      report.counters = totals.counters;
      FinishCounters(&report.counters, seconds, threads);
      // Copied last, so that the fit row carries the finished times and counters.
      if (instance.complexity != Complexity::kNone) complexity_rows_->push_back(report);
    }
    return report;
  }

  BenchmarkReporter* display_;
  BenchmarkReporter* file_;
  std::vector<RunReport>* complexity_rows_;
};

}  // namespace

std::ostream& HarnessLog(int level) {
  // Static, because callers receive a reference and keep writing to it after the return.
  static DiscardBuffer discard_buffer;
  static std::ostream discard(&discard_buffer);
  if (harness_verbosity < level) return discard;
  std::clog << "-- LOG(" << level << "): ";
  return std::clog;
}

std::unique_ptr<BenchmarkReporter> CreateReporterByName(const std::string& name,
                                                        int output_options) {
  if (name == "console") return std::make_unique<ConsoleReporter>(output_options);
  if (name == "json") return std::make_unique<JSONReporter>();
  if (name == "csv") return std::make_unique<CSVReporter>();
  std::cerr << "Unexpected format: '" << name << "'\n";
  std::exit(1);
}

int ComputeOutputOptions(bool force_no_color) {
  int options = 0;
  if (!force_no_color && ColorRequested()) options |= ConsoleReporter::kColor;
  if (flag_benchmark_counters_tabular) options |= ConsoleReporter::kTabular;
  return options;
}

void RunInThread(const BenchmarkInstance& instance, uint64_t iterations, int32_t thread_index,
                 internal::RunCoordinator* coordinator) {
  internal::IterationTimer timer;
  State state(iterations, instance.arguments, thread_index, instance.threads, &timer,
              coordinator);
  instance.family->Run(state);
  {
    std::lock_guard<std::mutex> lock(coordinator->results_mutex_);
    internal::RunTotals& totals = coordinator->totals_;
    // Labels and errors were already stored by State while the body ran; the remaining figures are
    // added here.
    totals.cpu_seconds += timer.cpu_seconds();
    totals.real_seconds += timer.real_seconds();
    totals.manual_seconds += timer.manual_seconds();
    totals.bytes_count += state.bytes_count();
    totals.items_count += state.items_count();
    totals.complexity_n += state.complexity_n();
    AddCounters(&totals.counters, state.counters());
  }
  // A body that returned without completing its run loop would otherwise leave the other threads
  // waiting at the barrier.
  coordinator->barrier().Leave();
  // Must follow the merge above, because the runner reads the totals once all threads have
  // reported in.
  coordinator->ThreadFinished();
}

size_t RunMatchingBenchmarks(BenchmarkReporter* display_reporter,
                             BenchmarkReporter* file_reporter) {
  const bool select_all = flag_benchmark_filter.empty() || flag_benchmark_filter == "all";
  const std::string filter = select_all ? std::string(".") : flag_benchmark_filter;

  // Declared before the owned reporters, so it is destroyed after them and their stream pointer
  // stays valid.
  std::ofstream output_file;
  std::unique_ptr<BenchmarkReporter> owned_display;
  std::unique_ptr<BenchmarkReporter> owned_file;
  if (display_reporter == nullptr) {
    owned_display = CreateReporterByName(flag_benchmark_format, ComputeOutputOptions(false));
    display_reporter = owned_display.get();
  }
  std::ostream& out = display_reporter->GetOutputStream();
  std::ostream& err = display_reporter->GetErrorStream();

  if (flag_benchmark_out.empty() && file_reporter != nullptr) {
    err << "A custom file reporter was provided but --benchmark_out=<file> was not specified."
        << std::endl;
    std::exit(1);
  }
  if (!flag_benchmark_out.empty()) {
    output_file.open(flag_benchmark_out, std::ios::out | std::ios::trunc);
    if (!output_file.is_open()) {
      err << "invalid file name: '" << flag_benchmark_out << std::endl;
      std::exit(1);
    }
    if (file_reporter == nullptr) {
      owned_file = CreateReporterByName(flag_benchmark_out_format, 0);
      file_reporter = owned_file.get();
    }
    // Both streams go to the file, so the file reporter's error text lands there too.
    file_reporter->SetOutputStream(&output_file);
    file_reporter->SetErrorStream(&output_file);
  }

  std::vector<BenchmarkInstance> instances;
  if (!FindBenchmarkInstances(filter, &instances, &err)) return 0;
  if (instances.empty()) {
    err << "Failed to match any benchmarks against regex: " << filter << "\n";
    return 0;
  }

  if (flag_benchmark_list_tests) {
    for (const BenchmarkInstance& instance : instances) out << instance.name << "\n";
    return instances.size();
  }

  MachineContext context;
  context.name_width = kMinNameWidth;
  bool repeated = flag_benchmark_repetitions > 1;
  for (const BenchmarkInstance& instance : instances) {
    context.name_width = std::max(context.name_width, instance.name.size());
    repeated = repeated || instance.repetitions > 1;
  }
  // Leaves room for the aggregate rows: a longest name of 24 characters gives a column of 31.
  if (repeated) context.name_width += kRepetitionSuffixWidth;
  context.num_cpus = CpuCount();
  context.mhz_per_cpu = CpuClockHz() / 1000000.0;
  context.cpu_scaling_enabled = CpuScalingActive();

  // If the display reporter declines, the file reporter's WriteContext is not called. No benchmark
  // runs when either declines, yet Finish is still called on both.
  if (display_reporter->WriteContext(context) &&
      (file_reporter == nullptr || file_reporter->WriteContext(context))) {
    FlushBoth(display_reporter);
    FlushBoth(file_reporter);
    std::vector<RunReport> complexity_rows;
    InstanceRunner runner(display_reporter, file_reporter, &complexity_rows);
    for (const BenchmarkInstance& instance : instances) runner.Run(instance);
  }
  display_reporter->Finish();
  if (file_reporter != nullptr) file_reporter->Finish();
  FlushBoth(display_reporter);
  FlushBoth(file_reporter);
  return instances.size();
}

size_t RunAllBenchmarks() { return RunMatchingBenchmarks(nullptr, nullptr); }

size_t RunAllBenchmarks(BenchmarkReporter* display_reporter) {
  return RunMatchingBenchmarks(display_reporter, nullptr);
}

}  // namespace benchmark
