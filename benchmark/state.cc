// The cold parts of the run loop: its beginning and end, timing control and
// error recording.
#include "benchmark/state.h"

#include <mutex>

#include "benchmark/run_coordinator.h"
#include "benchmark/stream_init.h"
#include "benchmark/timers.h"

namespace benchmark {
namespace internal {

// Times one thread's part of a try and handles the edges of its run loop. BeginRunLoop starts the
// clocks after the threads meet, and EndRunLoop stops them before they meet again. Labels and
// errors go straight to the coordinator's totals under results_mutex_.
void IterationTimer::Start() {
  is_running_ = true;
  real_start_ = MonotonicSeconds();
  cpu_start_ = ThreadCpuSeconds();
}

void IterationTimer::Stop() {
  is_running_ = false;
  real_seconds_ += MonotonicSeconds() - real_start_;
  cpu_seconds_ += ThreadCpuSeconds() - cpu_start_;
}

void KeepPointerAlive(const volatile void*) {}

}  // namespace internal

State::State(uint64_t iteration_limit, const std::vector<int>& arguments, int32_t thread_index,
             int32_t threads, internal::IterationTimer* timer,
             internal::RunCoordinator* coordinator)
    : arguments_(arguments),
      thread_index(thread_index),
      threads(threads),
      iteration_limit_(iteration_limit),
      timer_(timer),
      coordinator_(coordinator) {}

void State::BeginRunLoop() {
  is_started_ = true;
  coordinator_->barrier().ArriveAndWait();
  // A body may fail before its loop; the thread still joins the barrier but is not timed.
  if (!has_error_) timer_->Start();
}

void State::EndRunLoop() {
  // Stopped before the barrier, so waiting for slower threads is not measured.
  if (!has_error_) SuspendTiming();
  is_finished_ = true;
  // Undoes the last increment in KeepRunning: with a limit of 100 the count stands at 101 here.
  iteration_count_ = iteration_limit_;
  coordinator_->barrier().ArriveAndWait();
}

void State::SuspendTiming() { timer_->Stop(); }

void State::ContinueTiming() { timer_->Start(); }

void State::FailWithError(const char* message) {
  has_error_ = true;
  {
    std::lock_guard<std::mutex> lock(coordinator_->results_mutex_);
    if (!coordinator_->totals_.has_error) {
      coordinator_->totals_.error_message = message;
      coordinator_->totals_.has_error = true;
    }
  }
  iteration_count_ = iteration_limit_;
  // Stopping an idle timer would add the time since its last Start again.
  if (timer_->is_running()) timer_->Stop();
}

void State::AddManualTime(double seconds) { timer_->AddManualSeconds(seconds); }

void State::SetRunLabel(const char* label) {
  std::lock_guard<std::mutex> lock(coordinator_->results_mutex_);
  coordinator_->totals_.label = label;
}

}  // namespace benchmark
