// Clock readings, sleeps and the fatal clock exit.
#include "benchmark/timers.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "benchmark/clock_source.h"
#include "benchmark/stream_init.h"

namespace benchmark {
namespace {

double ReadSecondsOrExit(clockid_t clock, const char* failure) {
  timespec now{};
  if (!internal::CurrentClockSource().ReadClock(clock, &now)) ExitWithError(failure);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SleepFor(timespec request) {
  internal::ClockSource& clocks = internal::CurrentClockSource();
  // The same timespec is request and remainder, so an interrupted sleep
  // continues with what is left.
  while (clocks.Sleep(&request, &request) != 0) {
    if (errno != EINTR) return;
  }
}

}  // namespace

double MonotonicSeconds() {
  timespec now{};
  if (!internal::CurrentClockSource().ReadClock(CLOCK_MONOTONIC, &now)) {
    ExitWithError("clock_gettime(CLOCK_MONOTONIC, ...) failed");
  }
  const int64_t nanoseconds = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  return static_cast<double>(nanoseconds) / 1e9;
}

double ThreadCpuSeconds() {
  return ReadSecondsOrExit(CLOCK_THREAD_CPUTIME_ID,
                           "clock_gettime(CLOCK_THREAD_CPUTIME_ID, ...) failed");
}

double ProcessCpuSeconds() {
  return ReadSecondsOrExit(CLOCK_PROCESS_CPUTIME_ID,
                           "clock_gettime(CLOCK_PROCESS_CPUTIME_ID, ...) failed");
}

void ExitWithError(const char* message) {
  std::cerr << "ERROR: " << message << std::endl;
  std::exit(1);
}

std::string LocalDateTimeText() {
  timespec now{};
  if (!internal::CurrentClockSource().ReadClock(CLOCK_REALTIME, &now)) {
    now.tv_sec = 0;
  }
  const time_t seconds = now.tv_sec;
  tm local{};
  char buffer[128] = {};
  if (localtime_r(&seconds, &local) == nullptr) return std::string();
  strftime(buffer, sizeof(buffer), "%F %T", &local);
  return std::string(buffer);
}

void PauseMicroseconds(int us) {
  timespec request{};
  request.tv_sec = us / 1000000;
  request.tv_nsec = static_cast<long>(us % 1000000) * 1000;
  SleepFor(request);
}

void PauseMilliseconds(int ms) {
  timespec request{};
  request.tv_sec = ms / 1000;
  request.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
  SleepFor(request);
}

void PauseSeconds(double s) {
  const double us = s * 1000000.0;
  // A count outside the int range (or not a number) cannot be converted;
  // such a sleep is clamped to what an int holds.
  if (!(us > 0.0)) return;
  PauseMicroseconds(us >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(us));
}

}  // namespace benchmark
