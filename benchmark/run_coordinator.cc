// The try's barrier and end-of-run signalling.
#include "benchmark/run_coordinator.h"

#include "benchmark/stream_init.h"

namespace benchmark::internal {

// Synchronises the threads of a try, which meet at a reusable barrier and then count themselves
// finished. An arriving thread remembers the phase number, so a waiter woken without cause goes
// back to sleep.
bool PhaseBarrier::ArriveAndWait() {
  bool completed_by_me = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const int32_t phase = phase_;
    ++arrived_;
    if (arrived_ < running_threads_) {
      for (;;) {
        phase_changed_.wait(lock);
        if (phase_ > phase) break;
        if (arrived_ >= running_threads_) {
          completed_by_me = true;
          break;
        }
      }
    } else {
      completed_by_me = true;
    }
    if (completed_by_me) {
      phase_ = phase + 1;
      arrived_ = 0;
    }
  }
  if (completed_by_me) phase_changed_.notify_all();
  return completed_by_me;
}

void PhaseBarrier::Leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  --running_threads_;
  // The lower thread count may complete the phase, so a waiter must wake to check and finish it.
  if (arrived_ != 0) phase_changed_.notify_all();
}

void RunCoordinator::ThreadFinished() {
  if (alive_threads_.fetch_sub(1) == 1) {
    // Without this lock the notification could fall between the waiter's check and its sleep and
    // be lost.
    std::lock_guard<std::mutex> lock(end_mutex_);
    end_condition_.notify_all();
  }
}

void RunCoordinator::AwaitAllThreads() {
  std::unique_lock<std::mutex> lock(end_mutex_);
  end_condition_.wait(lock, [this] { return alive_threads_.load() == 0; });
}

}  // namespace benchmark::internal
