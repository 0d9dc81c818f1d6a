// The seam between the harness and the system clocks: clock readings, sleeps
// and the processor's tick counter go through one replaceable object, so
// tests can drive time by hand.
#ifndef BENCHMARK_CLOCK_SOURCE_H_
#define BENCHMARK_CLOCK_SOURCE_H_

#include <cstdint>
#include <ctime>

namespace benchmark::internal {

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  // Reads `clock` (CLOCK_MONOTONIC, CLOCK_REALTIME, CLOCK_THREAD_CPUTIME_ID,
  // CLOCK_PROCESS_CPUTIME_ID) into `out`; false when it cannot be read.
  virtual bool ReadClock(clockid_t clock, timespec* out) = 0;
  // nanosleep: 0 when the whole request was slept, -1 with errno set
  // otherwise (EINTR leaves the time still to sleep in `remaining`).
  virtual int Sleep(const timespec* request, timespec* remaining) = 0;
  // A free-running high-resolution tick counter (cycles where the processor
  // offers one).
  virtual uint64_t ReadTicks() = 0;
};

// The real clocks of this machine.
ClockSource& SystemClockSource();
// The clocks in use: the system's unless a test replaced them.
ClockSource& CurrentClockSource();
// Replaces the clocks in use and returns the previous ones; null restores the
// system clocks. Call only while no benchmark runs.
ClockSource* SetClockSourceForTesting(ClockSource* source);

}  // namespace benchmark::internal

#endif  // BENCHMARK_CLOCK_SOURCE_H_
