// The run loop, its timer, error recording, the barrier of a try's threads,
// and user counters.
#include "benchmark/state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "benchmark/counters.h"
#include "benchmark/run_coordinator.h"
#include "tests/benchmark/test_support.h"

namespace benchmark {
namespace {

using internal::IterationTimer;
using internal::PhaseBarrier;
using internal::RunCoordinator;

// Drives the run loop by hand and reads the outcome back from the objects around it. Each loop
// test creates a ManualClock, which takes effect without being passed on, then gives a State
// pointers to an IterationTimer and a one-thread RunCoordinator. Advancing the clock inside the
// loop makes elapsed times exact products: the timer holds the seconds, while the coordinator's
// totals_ holds label and error. The barrier and coordinator tests use real threads instead, and
// the counter tests work on plain maps.
TEST(StateTest, KeepRunningIsTrueExactlyLimitTimesAndTimesTheLoop) {
  for (uint64_t limit : {0u, 1u, 7u}) {
    testing::ManualClock clock;
    RunCoordinator coordinator(1);
    IterationTimer timer;
    State state(limit, {}, 0, 1, &timer, &coordinator);
    uint64_t iterations = 0;
    // The test never touches the timer: KeepRunning starts it before the first body runs and stops
    // it in the call that returns false. With limit 0 that is already the first call.
    while (state.KeepRunning()) {
      EXPECT_TRUE(timer.is_running());
      clock.AdvanceNanoseconds(1000);
      ++iterations;
    }
    EXPECT_EQ(iterations, limit);
    EXPECT_EQ(state.iteration_count(), limit);
    EXPECT_TRUE(state.is_finished());
    EXPECT_FALSE(timer.is_running());
    // With limit 7 this is 7 x 1000 ns = 7e-6 s. The manual clock feeds real and CPU time alike,
    // so both expect the same figure.
    EXPECT_NEAR(timer.real_seconds(), limit * 1e-6, 1e-12);
    EXPECT_NEAR(timer.cpu_seconds(), limit * 1e-6, 1e-12);
  }
}

TEST(StateTest, FailWithErrorStopsTheLoopAndKeepsTheFirstMessage) {
  testing::ManualClock clock;
  RunCoordinator coordinator(1);
  IterationTimer timer;
  State state(100, {}, 0, 1, &timer, &coordinator);
  state.FailWithError("first");
  state.FailWithError("second");
  EXPECT_FALSE(state.KeepRunning());  // loop begins without the timer and ends
  EXPECT_TRUE(state.is_finished());
  EXPECT_EQ(timer.real_seconds(), 0);
  EXPECT_TRUE(coordinator.totals_.has_error);
  EXPECT_EQ(coordinator.totals_.error_message, "first");

  IterationTimer running_timer;
  // Shares the coordinator that already holds "first", so the first message has to win across
  // States as well as within one.
  State running(100, {}, 0, 1, &running_timer, &coordinator);
  int iterations = 0;
  while (running.KeepRunning()) {
    clock.AdvanceNanoseconds(500);
    if (++iterations == 3) running.FailWithError("late");
    clock.AdvanceNanoseconds(500);  // after the error: not timed
  }
  EXPECT_EQ(iterations, 3);
  // Two full iterations of 1000 ns plus the 500 ns before the error make 2500 ns. The error stops
  // the timer at once, not at the next KeepRunning call.
  EXPECT_NEAR(running_timer.real_seconds(), 2.5e-6, 1e-12);
  EXPECT_EQ(coordinator.totals_.error_message, "first");
}

TEST(StateTest, LabelManualTimeAndSuspendedTiming) {
  testing::ManualClock clock;
  RunCoordinator coordinator(1);
  IterationTimer timer;
  State state(2, {4, 5}, 0, 1, &timer, &coordinator);
  EXPECT_EQ(state.arguments(), (std::vector<int>{4, 5}));
  state.SetRunLabel("one");
  state.SetRunLabel("two");
  while (state.KeepRunning()) {
    // The 1 ms of set-up dwarfs the 10 ns measured, so a single set-up leaking into the timer
    // would be obvious in the 20 ns total.
    state.SuspendTiming();
    clock.AdvanceNanoseconds(1000000);  // set-up work, not measured
    state.ContinueTiming();
    clock.AdvanceNanoseconds(10);
    state.AddManualTime(0.25);
  }
  // For labels the last call wins, the opposite of error messages, where the first one is kept.
  EXPECT_EQ(coordinator.totals_.label, "two");
  EXPECT_NEAR(timer.real_seconds(), 20e-9, 1e-12);
  // Manual time is a sum of its own, 2 x 0.25, and does not depend on the clock.
  EXPECT_DOUBLE_EQ(timer.manual_seconds(), 0.5);
}

TEST(PhaseBarrierTest, OneThreadCompletesEveryPhaseAtOnce) {
  PhaseBarrier barrier(1);
  EXPECT_TRUE(barrier.ArriveAndWait());
  // The second arrival shows that a completed phase leaves the barrier ready for the next one.
  EXPECT_TRUE(barrier.ArriveAndWait());
}

TEST(PhaseBarrierTest, ExactlyOneThreadCompletesEachPhase) {
  constexpr int kThreads = 4;
  constexpr int kPhases = 50;
  PhaseBarrier barrier(kThreads);
  std::atomic<int> completions{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // Of the four threads in a phase one gets true, so the 4 x 50 = 200 calls add up to 50. The
      // counter is atomic because the threads add to it concurrently.
      for (int p = 0; p < kPhases; ++p) completions += barrier.ArriveAndWait() ? 1 : 0;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(completions.load(), kPhases);
}

TEST(PhaseBarrierTest, LeavingLetsTheWaitingThreadCompleteThePhase) {
  PhaseBarrier barrier(2);
  bool completed = false;
  std::thread waiter([&] { completed = barrier.ArriveAndWait(); });
  // Whether the waiter has arrived yet or not, the phase completes once the
  // other thread leaves.
  barrier.Leave();
  // Joining orders the waiter's write to the plain bool before the read below.
  waiter.join();
  EXPECT_TRUE(completed);
}

TEST(RunCoordinatorTest, AwaitReturnsWhenEveryThreadFinished) {
  RunCoordinator coordinator(3);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back([&] { coordinator.ThreadFinished(); });
  // The calling thread is not one of the three counted. The joins are still needed, since a
  // std::thread destroyed while joinable terminates the process.
  coordinator.AwaitAllThreads();
  for (auto& thread : threads) thread.join();
}

TEST(CountersTest, AddKeepsTheFirstFlagsAndInsertsNewNames) {
  UserCounters into;
  AddCounters(&into, {{"x", Counter(1)}});
  // "x" is already there, so it becomes 1 + 2 = 3 and the incoming kRate is dropped. "B" is new
  // and is inserted.
  AddCounters(&into, {{"x", Counter(2, Counter::kRate)}, {"B", Counter(5)}});
  ASSERT_EQ(into.size(), 2u);
  EXPECT_EQ(into.begin()->first, "B");  // byte-wise: upper case first
  EXPECT_EQ(into["x"].value, 3);
  EXPECT_EQ(into["x"].flags, 0);
}

TEST(CountersTest, FinishDividesByTimeAndThreads) {
  UserCounters counters = {{"both", Counter(100, Counter::kRate | Counter::kThreadAverage)},
                           {"plain", Counter(7)},
                           {"rate", Counter(10, Counter::kRate)},
                           {"avg", Counter(8, Counter::kThreadAverage)}};
  // With 2 seconds and 4 threads, "both" is 100 / 2 / 4 = 12.5, "rate" 10 / 2 and "avg" 8 / 4.
  // "plain" has no flags and stays as it is.
  FinishCounters(&counters, 2, 4);
  EXPECT_EQ(counters["both"].value, 12.5);
  EXPECT_EQ(counters["plain"].value, 7);
  EXPECT_EQ(counters["rate"].value, 5);
  EXPECT_EQ(counters["avg"].value, 2);

  UserCounters zero_time = {{"r", Counter(3, Counter::kRate)}, {"z", Counter(0, Counter::kRate)}};
  // A zero time is divided by as it stands: 3 / 0 gives infinity and 0 / 0 gives NaN.
  FinishCounters(&zero_time, 0, 1);
  EXPECT_TRUE(std::isinf(zero_time["r"].value));
  EXPECT_TRUE(std::isnan(zero_time["z"].value));
}

TEST(CountersTest, SameNamesComparesTheNameSets) {
  EXPECT_TRUE(SameCounterNames({}, {}));
  EXPECT_TRUE(SameCounterNames({{"a", Counter(1)}}, {{"a", Counter(5)}}));
  // The smaller set is a leading part of the larger one, so comparing just the shared length would
  // not be enough.
  EXPECT_FALSE(SameCounterNames({{"a", Counter(1)}}, {{"a", Counter(1)}, {"b", Counter(1)}}));
  EXPECT_FALSE(SameCounterNames({{"a", Counter(1)}}, {{"b", Counter(1)}}));
}

}  // namespace
}  // namespace benchmark
