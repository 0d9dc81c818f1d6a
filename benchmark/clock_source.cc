// The system side of the clock seam.
#include "benchmark/clock_source.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "benchmark/stream_init.h"

namespace benchmark::internal {
namespace {

// Answers clock, sleep and tick requests from the operating system and the processor. Callers
// reach it through CurrentClockSource, which reads one atomic pointer where null stands for the
// system clocks.
class SystemClocks final : public ClockSource {
 public:
  bool ReadClock(clockid_t clock, timespec* out) override {
    return clock_gettime(clock, out) == 0;
  }
  int Sleep(const timespec* request, timespec* remaining) override {
    return nanosleep(request, remaining);
  }
  uint64_t ReadTicks() override {
#if defined(__aarch64__)
    uint64_t ticks;
    asm volatile("mrs %0, cntvct_el0" : "=r"(ticks));
    return ticks;
#elif defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    // Widening before the multiplication keeps the arithmetic in 64 bits: 2 s and 5 ns become
    // 2000000005.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u +
           static_cast<uint64_t>(now.tv_nsec);
#endif
  }
};

std::atomic<ClockSource*> replaced_clocks{nullptr};

}  // namespace

ClockSource& SystemClockSource() {
  static SystemClocks clocks;
  return clocks;
}

ClockSource& CurrentClockSource() {
  // Loaded once, so the null test and the dereference see the same pointer.
  ClockSource* replaced = replaced_clocks.load(std::memory_order_acquire);
  return replaced != nullptr ? *replaced : SystemClockSource();
}

ClockSource* SetClockSourceForTesting(ClockSource* source) {
  // Only the pointer is kept, so the source must outlive its use; the result is null when nothing
  // was replaced.
  return replaced_clocks.exchange(source, std::memory_order_acq_rel);
}

}  // namespace benchmark::internal
