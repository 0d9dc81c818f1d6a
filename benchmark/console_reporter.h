// The console reporter: an aligned table of runs, with the context lines on
// the error stream and optional colour and counter columns.
#ifndef BENCHMARK_CONSOLE_REPORTER_H_
#define BENCHMARK_CONSOLE_REPORTER_H_

#include <cstddef>

#include "benchmark/reporter.h"

namespace benchmark {

class ConsoleReporter : public BenchmarkReporter {
 public:
  enum OutputOptions : int {
    kColor = 1,    // rows in colour
    kTabular = 2,  // user counters as columns
  };

  explicit ConsoleReporter(int options = 0) : options_(options) {}

  bool WriteContext(const MachineContext& context) override;
  void WriteRuns(const std::vector<RunReport>& reports) override;

 protected:
  virtual void WriteRow(const RunReport& report);
  virtual void WriteHeader(const RunReport& report);

 private:
  int options_;
  size_t name_width_ = 0;
  UserCounters last_counters_;
  bool header_printed_ = false;
};

}  // namespace benchmark

#endif  // BENCHMARK_CONSOLE_REPORTER_H_
