// Clocks and sleeps of the harness: the wall clock of the run loop, CPU time
// of the thread and the process, the local date and time of the report, and
// the fatal exit taken when a clock cannot be read. All readings go through
// the clock seam (clock_source.h).
#ifndef BENCHMARK_TIMERS_H_
#define BENCHMARK_TIMERS_H_

#include <string>

namespace benchmark {

// Monotonic wall-clock time in seconds (CLOCK_MONOTONIC, read as a 64-bit
// nanosecond count). Ends the process through ExitWithError when the clock
// cannot be read.
double MonotonicSeconds();

// CPU time consumed by the calling thread, in seconds. Ends the process with
// status 1 when the clock cannot be read.
double ThreadCpuSeconds();

// CPU time consumed by the whole process, in seconds. Ends the process with
// status 1 when the clock cannot be read.
double ProcessCpuSeconds();

// Writes "ERROR: " + message + "\n" to standard error and exits with status 1.
[[noreturn]] void ExitWithError(const char* message);

// The current local date and time as "YYYY-MM-DD HH:MM:SS".
std::string LocalDateTimeText();

// Sleep for the given time; a sleep interrupted by a signal goes on with the
// time left, any other failure ends it silently.
void PauseMilliseconds(int ms);
void PauseMicroseconds(int us);
void PauseSeconds(double s);

}  // namespace benchmark

#endif  // BENCHMARK_TIMERS_H_
