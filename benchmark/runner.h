// The runner: expands the registered families into instances, grows each
// instance's iteration count until its measured time passes the minimum,
// adds aggregate and complexity rows, and hands every record to the display
// reporter and the optional file reporter.
#ifndef BENCHMARK_RUNNER_H_
#define BENCHMARK_RUNNER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "benchmark/registry.h"
#include "benchmark/reporter.h"

namespace benchmark {

namespace internal {
class RunCoordinator;
}  // namespace internal

// Runs every registered benchmark that matches --benchmark_filter with the
// reporters chosen by the flags. Returns the number of matching instances.
size_t RunAllBenchmarks();
size_t RunAllBenchmarks(BenchmarkReporter* display_reporter);

// Either reporter may be null: the display reporter is then created from
// --benchmark_format, the file reporter (when --benchmark_out names a file)
// from --benchmark_out_format. Ends the process with status 1 when a file
// reporter is given without --benchmark_out or the output file cannot be
// opened. Returns the number of matching instances (0 when the filter fails
// or matches nothing).
size_t RunMatchingBenchmarks(BenchmarkReporter* display_reporter,
                             BenchmarkReporter* file_reporter);

// The body of every thread of a try.
void RunInThread(const BenchmarkInstance& instance, uint64_t iterations, int32_t thread_index,
                 internal::RunCoordinator* coordinator);

// "console", "json" or "csv"; any other name writes "Unexpected format: '...'"
// to standard error and exits with status 1.
std::unique_ptr<BenchmarkReporter> CreateReporterByName(const std::string& name,
                                                        int output_options);

// The console options the flags ask for, without colour when
// `force_no_color` is set.
int ComputeOutputOptions(bool force_no_color);

// The harness log at `level`: "-- LOG(<level>): " on standard error's log
// stream when harness_verbosity is at least the level, else a stream that
// discards everything.
std::ostream& HarnessLog(int level);

}  // namespace benchmark

#endif  // BENCHMARK_RUNNER_H_
