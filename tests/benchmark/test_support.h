// Shared helpers of the harness tests: saving and restoring the flag values,
// a hand-driven clock, a recording reporter and a small CSV reader.
#ifndef TESTS_BENCHMARK_TEST_SUPPORT_H_
#define TESTS_BENCHMARK_TEST_SUPPORT_H_

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "benchmark/clock_source.h"
#include "benchmark/flags.h"
#include "benchmark/reporter.h"

namespace benchmark::testing {

// Restores every flag value when it goes out of scope.
class FlagSaver {
 public:
  FlagSaver()
      : list_tests_(flag_benchmark_list_tests),
        filter_(flag_benchmark_filter),
        min_time_(flag_benchmark_min_time),
        repetitions_(flag_benchmark_repetitions),
        aggregates_only_(flag_benchmark_report_aggregates_only),
        format_(flag_benchmark_format),
        out_(flag_benchmark_out),
        out_format_(flag_benchmark_out_format),
        color_(flag_benchmark_color),
        tabular_(flag_benchmark_counters_tabular),
        v_(flag_v),
        verbosity_(harness_verbosity) {}
  ~FlagSaver() {
    flag_benchmark_list_tests = list_tests_;
    flag_benchmark_filter = filter_;
    flag_benchmark_min_time = min_time_;
    flag_benchmark_repetitions = repetitions_;
    flag_benchmark_report_aggregates_only = aggregates_only_;
    flag_benchmark_format = format_;
    flag_benchmark_out = out_;
    flag_benchmark_out_format = out_format_;
    flag_benchmark_color = color_;
    flag_benchmark_counters_tabular = tabular_;
    flag_v = v_;
    harness_verbosity = verbosity_;
  }

 private:
  bool list_tests_;
  std::string filter_;
  double min_time_;
  int32_t repetitions_;
  bool aggregates_only_;
  std::string format_, out_, out_format_, color_;
  bool tabular_;
  int32_t v_, verbosity_;
};

// Wall and CPU clocks that move only when a test advances them; sleeps return
// at once and ticks advance by a fixed step per reading. Installed for its
// lifetime.
class ManualClock : public internal::ClockSource {
 public:
  ManualClock() { previous_ = internal::SetClockSourceForTesting(this); }
  ~ManualClock() override { internal::SetClockSourceForTesting(previous_); }

  // Moves the wall clock and the CPU clocks together.
  void AdvanceNanoseconds(int64_t ns) {
    wall_ns_ += ns;
    cpu_ns_ += ns;
  }
  // Moves only the wall clock, as waiting does.
  void AdvanceWallNanoseconds(int64_t ns) { wall_ns_ += ns; }
  void set_tick_step(uint64_t step) { tick_step_ = step; }
  void set_fail_clock(clockid_t clock) { failing_clock_ = clock; }

  bool ReadClock(clockid_t clock, timespec* out) override {
    if (clock == failing_clock_) return false;
    const bool cpu_clock = clock == CLOCK_THREAD_CPUTIME_ID || clock == CLOCK_PROCESS_CPUTIME_ID;
    const int64_t ns = cpu_clock ? cpu_ns_.load() : wall_ns_.load();
    out->tv_sec = ns / 1000000000;
    out->tv_nsec = ns % 1000000000;
    return true;
  }
  int Sleep(const timespec*, timespec*) override { return 0; }
  uint64_t ReadTicks() override { return ticks_ += tick_step_; }

 private:
  internal::ClockSource* previous_;
  std::atomic<int64_t> wall_ns_{1000000000};
  std::atomic<int64_t> cpu_ns_{1000000000};
  uint64_t tick_step_ = 0;
  uint64_t ticks_ = 0;
  clockid_t failing_clock_ = static_cast<clockid_t>(-1000);
};

// Keeps everything a reporter is handed.
class RecordingReporter : public BenchmarkReporter {
 public:
  bool WriteContext(const MachineContext& context) override {
    contexts.push_back(context);
    return true;
  }
  void WriteRuns(const std::vector<RunReport>& reports) override { batches.push_back(reports); }
  void Finish() override { ++finish_calls; }

  std::vector<RunReport> AllRuns() const {
    std::vector<RunReport> all;
    for (const auto& batch : batches) all.insert(all.end(), batch.begin(), batch.end());
    return all;
  }

  std::vector<MachineContext> contexts;
  std::vector<std::vector<RunReport>> batches;
  int finish_calls = 0;
};

// Reads CSV text with quoted fields ("" inside quotes is one quote). Returns
// false on a quote that does not close or text after a closing quote.
inline bool ParseCsv(const std::string& text, std::vector<std::vector<std::string>>* rows) {
  rows->clear();
  std::vector<std::string> row;
  std::string field;
  size_t i = 0;
  bool field_started = false;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' && !field_started) {
      ++i;
      for (;;) {
        if (i >= text.size()) return false;
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      field_started = true;
      if (i < text.size() && text[i] != ',' && text[i] != '\n') return false;
      continue;
    }
    if (c == ',') {
      row.push_back(field);
      field.clear();
      field_started = false;
    } else if (c == '\n') {
      row.push_back(field);
      rows->push_back(row);
      row.clear();
      field.clear();
      field_started = false;
    } else if (c == '"') {
      return false;  // a quote inside an unquoted field
    } else {
      field += c;
      field_started = true;
    }
    ++i;
  }
  if (field_started || !row.empty()) {
    row.push_back(field);
    rows->push_back(row);
  }
  return true;
}

}  // namespace benchmark::testing

#endif  // TESTS_BENCHMARK_TEST_SUPPORT_H_
