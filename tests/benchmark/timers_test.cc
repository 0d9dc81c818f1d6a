// Clock readings, their fatal failure, the date text and resumed sleeps.
#include "benchmark/timers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "benchmark/clock_source.h"
#include "tests/benchmark/test_support.h"

namespace benchmark {
namespace {

TEST(TimersTest, RealClocksMoveForward) {
  const double wall = MonotonicSeconds();
  const double cpu = ThreadCpuSeconds();
  // The volatile sink keeps the loop from being optimised away, so some CPU time is spent between
  // the two readings.
  volatile double sink = 0;
  for (int i = 0; i < 100000; ++i) sink = sink + i;
  // Equal readings are allowed, since a coarse clock may not have ticked in between.
  EXPECT_GE(MonotonicSeconds(), wall);
  EXPECT_GE(ThreadCpuSeconds(), cpu);
  EXPECT_GT(ProcessCpuSeconds(), 0);
  // YYYY-MM-DD HH:MM:SS
  const std::string date = LocalDateTimeText();
  // Fatal on purpose: the checks below index up to position 16.
  ASSERT_EQ(date.size(), 19u) << date;
  for (size_t i : {4u, 7u}) EXPECT_EQ(date[i], '-') << date;
  EXPECT_EQ(date[10], ' ') << date;
  for (size_t i : {13u, 16u}) EXPECT_EQ(date[i], ':') << date;
}

// EXPECT_EXIT runs its block in a child process, so the ManualClock installed there never replaces
// the clock source of the test process.
TEST(TimersDeathTest, UnreadableCpuClockEndsTheProcess) {
  EXPECT_EXIT(
      {
        testing::ManualClock clock;
        clock.set_fail_clock(CLOCK_THREAD_CPUTIME_ID);
        ThreadCpuSeconds();
      },
      ::testing::ExitedWithCode(1), "ERROR: clock_gettime\\(CLOCK_THREAD_CPUTIME_ID, ...\\) failed\n");
  EXPECT_EXIT(
      {
        testing::ManualClock clock;
        clock.set_fail_clock(CLOCK_PROCESS_CPUTIME_ID);
        ProcessCpuSeconds();
      },
      ::testing::ExitedWithCode(1),
      "ERROR: clock_gettime\\(CLOCK_PROCESS_CPUTIME_ID, ...\\) failed\n");
}

// Sleeps that are interrupted twice, then finish; records every request.
class InterruptedSleeps : public internal::ClockSource {
 public:
  bool ReadClock(clockid_t, timespec*) override { return true; }
  uint64_t ReadTicks() override { return 0; }
  int Sleep(const timespec* request, timespec* remaining) override {
    requests.push_back(*request);
    // The current request is already counted, so calls one and two are interrupted. Clearing
    // requests starts that count again.
    if (requests.size() <= 2) {
      // The harness passes one timespec as request and remainder.
      const long left = request->tv_nsec / 2 + request->tv_sec * 250000000;
      // left is computed before this store, because clearing tv_sec through remaining also clears
      // it in request when both are one object. A request of 1 s leaves 250000000 ns, and that
      // leaves 125000000 ns.
      remaining->tv_sec = 0;
      remaining->tv_nsec = left;
      errno = EINTR;
      return -1;
    }
    if (fail_otherwise) {
      errno = EINVAL;
      return -1;
    }
    return 0;
  }
  std::vector<timespec> requests;
  bool fail_otherwise = false;
};

TEST(TimersTest, InterruptedSleepsResumeWithTheTimeLeft) {
  InterruptedSleeps sleeps;
  internal::ClockSource* previous = internal::SetClockSourceForTesting(&sleeps);
  PauseMilliseconds(1000);
  ASSERT_EQ(sleeps.requests.size(), 3u);
  EXPECT_EQ(sleeps.requests[0].tv_sec, 1);
  EXPECT_EQ(sleeps.requests[0].tv_nsec, 0);
  EXPECT_EQ(sleeps.requests[1].tv_nsec, 250000000);
  EXPECT_EQ(sleeps.requests[2].tv_nsec, 125000000);

  sleeps.requests.clear();
  PauseMicroseconds(1500001);
  // 1500001 microseconds split into 1 s and 500001 microseconds, which is 500001000 ns.
  EXPECT_EQ(sleeps.requests[0].tv_sec, 1);
  EXPECT_EQ(sleeps.requests[0].tv_nsec, 500001000);

  sleeps.requests.clear();
  sleeps.fail_otherwise = true;
  PauseSeconds(0.25);  // other failures end the sleep quietly
  // Two interrupted calls are resumed; the third fails with EINVAL and is not retried.
  EXPECT_EQ(sleeps.requests.size(), 3u);
  EXPECT_EQ(sleeps.requests[0].tv_nsec, 250000000);
  internal::SetClockSourceForTesting(previous);
}

}  // namespace
}  // namespace benchmark
