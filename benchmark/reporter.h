// The reporter interface: the result record of one run (or aggregate or fit
// row), the machine description handed over once per report, and the text
// helpers shared by the reporters.
#ifndef BENCHMARK_REPORTER_H_
#define BENCHMARK_REPORTER_H_

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "benchmark/colored_output.h"
#include "benchmark/counters.h"
#include "benchmark/family.h"

namespace benchmark {

inline const char* TimeUnitText(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::kMs:
      return "ms";
    case TimeUnit::kUs:
      return "us";
    default:
      return "ns";
  }
}

inline double TimeUnitMultiplier(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::kMs:
      return 1e3;
    case TimeUnit::kUs:
      return 1e6;
    default:
      return 1e9;
  }
}

// One result row.
struct RunReport {
  std::string name;
  std::string label;
  bool error_occurred = false;
  std::string error_message;
  // Over all threads of the run; 0 on standard-deviation and fit rows.
  int64_t iterations = 1;
  TimeUnit time_unit = TimeUnit::kNs;
  double real_seconds = 0;
  double cpu_seconds = 0;
  double bytes_per_second = 0;
  double items_per_second = 0;
  Complexity complexity = Complexity::kNone;
  ComplexityFunction complexity_function = nullptr;
  int complexity_n = 0;
  bool is_big_o = false;
  bool is_rms = false;
  UserCounters counters;

  // Seconds in the row's unit, per iteration unless `iterations` is 0.
  double AdjustedRealTime() const;
  double AdjustedCpuTime() const;
};

struct MachineContext {
  int num_cpus = 0;
  double mhz_per_cpu = 0;
  bool cpu_scaling_enabled = false;
  // Width of the console's name column.
  size_t name_width = 0;
};

class BenchmarkReporter {
 public:
  BenchmarkReporter() : out_stream_(&std::cout), err_stream_(&std::cerr) {}
  virtual ~BenchmarkReporter() = default;

  // Called once before any run; false stops the report.
  virtual bool WriteContext(const MachineContext& context) = 0;
  // Called once per instance with its runs and extra rows.
  virtual void WriteRuns(const std::vector<RunReport>& reports) = 0;
  virtual void Finish() {}

  // The streams the reporter writes to; not owned.
  std::ostream& GetOutputStream() const { return *out_stream_; }
  std::ostream& GetErrorStream() const { return *err_stream_; }
  void SetOutputStream(std::ostream* out) { out_stream_ = out; }
  void SetErrorStream(std::ostream* err) { err_stream_ = err; }

  // Writes the "Run on (...)" context lines to `out`.
  static void WriteMachineContext(std::ostream* out, const MachineContext& context);

 protected:
  std::ostream* out_stream_;
  std::ostream* err_stream_;
};

// Formats and writes the text without any colour escape; the colour is
// ignored. Same shape as PrintColored, so the console can pick either.
void PrintPlain(std::ostream& out, TermColor color, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

std::string ConcatThree(const char* a, const std::string& b, const char* c);

}  // namespace benchmark

#endif  // BENCHMARK_REPORTER_H_
