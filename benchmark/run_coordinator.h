// What the threads of one try share: the summed results, the barrier at which
// they meet when their run loops begin and end, and the count of threads still
// running.
#ifndef BENCHMARK_RUN_COORDINATOR_H_
#define BENCHMARK_RUN_COORDINATOR_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "benchmark/counters.h"

namespace benchmark::internal {

// The results of one try, summed over its threads.
struct RunTotals {
  double real_seconds = 0;
  double cpu_seconds = 0;
  double manual_seconds = 0;
  int64_t bytes_count = 0;
  int64_t items_count = 0;
  int32_t complexity_n = 0;
  std::string label;          // the last label stored
  std::string error_message;  // the first error recorded
  bool has_error = false;
  UserCounters counters;
};

// A reusable barrier for a shrinking set of threads: each phase completes
// when every thread still taking part has arrived.
class PhaseBarrier {
 public:
  explicit PhaseBarrier(int32_t threads) : running_threads_(threads) {}

  // Waits until the phase completes; true for exactly the one thread that
  // completed it.
  bool ArriveAndWait();

  // Takes the calling thread out of later phases; a phase that was waiting
  // only for it completes.
  void Leave();

 private:
  std::mutex mutex_;
  std::condition_variable phase_changed_;
  int32_t running_threads_;
  int32_t phase_ = 0;
  int32_t arrived_ = 0;
};

// The thread manager of one try.
class RunCoordinator {
 public:
  explicit RunCoordinator(int32_t threads) : alive_threads_(threads), barrier_(threads) {}

  // Counts the calling thread finished; the last one wakes AwaitAllThreads.
  void ThreadFinished();
  // Blocks until every thread has called ThreadFinished.
  void AwaitAllThreads();

  PhaseBarrier& barrier() { return barrier_; }

  // Guards totals_.
  std::mutex results_mutex_;
  RunTotals totals_;

 private:
  std::atomic<int32_t> alive_threads_;
  PhaseBarrier barrier_;
  std::mutex end_mutex_;
  std::condition_variable end_condition_;
};

}  // namespace benchmark::internal

#endif  // BENCHMARK_RUN_COORDINATOR_H_
