// The per-thread state of one try of a benchmark: the run loop a body drives
// with KeepRunning, its timer, and what the body reports (bytes, items,
// complexity N, counters, label, errors).
#ifndef BENCHMARK_STATE_H_
#define BENCHMARK_STATE_H_

#include <cstdint>
#include <vector>

#include "benchmark/counters.h"

namespace benchmark {
namespace internal {

class RunCoordinator;

// Wall-clock, thread CPU and manually reported time of one thread of a try.
class IterationTimer {
 public:
  // Notes the wall clock, then the thread CPU clock.
  void Start();
  // Adds the wall-clock and CPU time since Start.
  void Stop();

  void AddManualSeconds(double seconds) { manual_seconds_ += seconds; }

  bool is_running() const { return is_running_; }
  double real_seconds() const { return real_seconds_; }
  double cpu_seconds() const { return cpu_seconds_; }
  double manual_seconds() const { return manual_seconds_; }

 private:
  bool is_running_ = false;
  double real_start_ = 0;
  double cpu_start_ = 0;
  double real_seconds_ = 0;
  double cpu_seconds_ = 0;
  double manual_seconds_ = 0;
};

// Takes a pointer and does nothing with it: a body can hand it a result so the
// compiler must assume the value is used.
void KeepPointerAlive(const volatile void* pointer);

}  // namespace internal

class State {
 public:
  // Neither `timer` nor `coordinator` is owned.
  State(uint64_t iteration_limit, const std::vector<int>& arguments, int32_t thread_index,
        int32_t threads, internal::IterationTimer* timer, internal::RunCoordinator* coordinator);

  // True while iterations remain. The first call starts the clocks (after
  // the threads of the try meet), the call after the last iteration stops
  // them (and the threads meet again).
  bool KeepRunning() {
    if (__builtin_expect(!is_started_, false)) BeginRunLoop();
    const uint64_t n = iteration_count_++;
    if (__builtin_expect(n < iteration_limit_, true)) return true;
    EndRunLoop();
    return false;
  }

  void SuspendTiming();
  void ContinueTiming();

  // Records an error: the loop ends at the next KeepRunning and the timer
  // stops now. Only the first message of a try is kept.
  void FailWithError(const char* message);
  void AddManualTime(double seconds);
  void SetRunLabel(const char* label);

  void SetBytesCount(int64_t bytes) { bytes_count_ = bytes; }
  void SetItemsCount(int64_t items) { items_count_ = items; }
  void SetComplexityN(int32_t n) { complexity_n_ = n; }

  // Counters the body adds for its report.
  UserCounters& counters() { return counters_; }
  const UserCounters& counters() const { return counters_; }

  bool is_started() const { return is_started_; }
  bool is_finished() const { return is_finished_; }
  bool has_error() const { return has_error_; }
  uint64_t iteration_count() const { return iteration_count_; }
  uint64_t iteration_limit() const { return iteration_limit_; }
  const std::vector<int>& arguments() const { return arguments_; }
  int64_t bytes_count() const { return bytes_count_; }
  int64_t items_count() const { return items_count_; }
  int32_t complexity_n() const { return complexity_n_; }

 private:
  void BeginRunLoop();
  void EndRunLoop();

  bool is_started_ = false;
  bool is_finished_ = false;
  uint64_t iteration_count_ = 0;
  std::vector<int> arguments_;
  int64_t bytes_count_ = 0;
  int64_t items_count_ = 0;
  int32_t complexity_n_ = 0;
  bool has_error_ = false;
  UserCounters counters_;

 public:
  // Index of this thread in the try (0 for the runner's own thread) and the
  // try's thread count.
  const int32_t thread_index;
  const int32_t threads;

 private:
  const uint64_t iteration_limit_;
  internal::IterationTimer* timer_;
  internal::RunCoordinator* coordinator_;
};

}  // namespace benchmark

#endif  // BENCHMARK_STATE_H_
