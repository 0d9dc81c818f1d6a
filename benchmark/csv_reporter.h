// The CSV reporter: one line per result row with ten fixed columns and one
// column per user counter seen in the first batch.
#ifndef BENCHMARK_CSV_REPORTER_H_
#define BENCHMARK_CSV_REPORTER_H_

#include <array>
#include <set>
#include <string>
#include <string_view>

#include "benchmark/reporter.h"

namespace benchmark {

// The fixed columns, in order.
inline constexpr std::array<std::string_view, 10> kCsvColumnNames = {
    "name",  "iterations",       "real_time",      "cpu_time",
    "time_unit", "bytes_per_second", "items_per_second", "label",
    "error_occurred", "error_message",
};

class CSVReporter : public BenchmarkReporter {
 public:
  bool WriteContext(const MachineContext& context) override;
  void WriteRuns(const std::vector<RunReport>& reports) override;

 private:
  void WriteRow(const RunReport& report);

  bool header_printed_ = false;
  std::set<std::string> counter_names_;
};

}  // namespace benchmark

#endif  // BENCHMARK_CSV_REPORTER_H_
