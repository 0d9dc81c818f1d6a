// Adjusted times, the context text and the plain printer.
#include "benchmark/reporter.h"

#include <cstdarg>

#include "benchmark/stream_init.h"
#include "benchmark/string_format.h"
#include "benchmark/timers.h"

namespace benchmark {

// Scales a row's measured seconds to its time unit and writes the machine description and
// uncoloured text. A row with 0.002 s over 1000 iterations in microseconds gives 0.002 * 1e6 /
// 1000 = 2.
double RunReport::AdjustedRealTime() const {
  double time = real_seconds * TimeUnitMultiplier(time_unit);
  if (iterations != 0) time /= static_cast<double>(iterations);
  return time;
}

double RunReport::AdjustedCpuTime() const {
  double time = cpu_seconds * TimeUnitMultiplier(time_unit);
  // A row with 0 iterations already holds a per-iteration figure, so it is only converted to the
  // unit.
  if (iterations != 0) time /= static_cast<double>(iterations);
  return time;
}

void BenchmarkReporter::WriteMachineContext(std::ostream* out, const MachineContext& context) {
  *out << "Run on (" << context.num_cpus << " X " << context.mhz_per_cpu << " MHz CPU"
       << (context.num_cpus > 1 ? "s" : "") << ")\n";
  *out << LocalDateTimeText() << "\n";
  if (context.cpu_scaling_enabled) {
    *out << "***WARNING*** CPU scaling is enabled, the benchmark real time measurements may "
            "be noisy and will incur extra overhead.\n";
  }
}

void PrintPlain(std::ostream& out, TermColor, const char* format, ...) {
  va_list args;
  // The argument list is read once by FormatTextV and must be ended before returning.
  va_start(args, format);
  out << FormatTextV(format, args);
  va_end(args);
}

std::string ConcatThree(const char* a, const std::string& b, const char* c) {
  return std::string(a) + b + c;
}

}  // namespace benchmark
