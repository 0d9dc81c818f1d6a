// The JSON reporter: one document with a "context" object and a "benchmarks"
// array holding one object per result row.
#ifndef BENCHMARK_JSON_REPORTER_H_
#define BENCHMARK_JSON_REPORTER_H_

#include <cstdint>
#include <string>

#include "benchmark/reporter.h"

namespace benchmark {

// "\"key\": value" with the key escaped and the value in decimal.
std::string FormatJsonInt(const std::string& key, int64_t value);

class JSONReporter : public BenchmarkReporter {
 public:
  bool WriteContext(const MachineContext& context) override;
  void WriteRuns(const std::vector<RunReport>& reports) override;
  // Closes the array and the document.
  void Finish() override;

 private:
  void WriteRow(const RunReport& report);

  bool first_batch_ = true;
};

}  // namespace benchmark

#endif  // BENCHMARK_JSON_REPORTER_H_
