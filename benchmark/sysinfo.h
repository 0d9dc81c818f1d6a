// What the report says about the machine: CPU count, clock rate and whether
// frequency scaling is active, read from /sys/devices/system/cpu/ and
// /proc/cpuinfo through the system-files seam.
#ifndef BENCHMARK_SYSINFO_H_
#define BENCHMARK_SYSINFO_H_

#include <cstdint>
#include <string>

namespace benchmark {

struct CpuInfoRecord {
  int32_t cpu_count = 1;
  // Ticks (cycles) per second.
  double clock_hz = 1.0;
};

// Each loads the process-wide record once, on the first call of any of them.
int CpuCount();
double CpuClockHz();
// Reads the governors afresh on every call: true unless every CPU's governor
// is "performance"; false when a governor file cannot be opened.
bool CpuScalingActive();

// Fills the process-wide record; run only once, through the accessors.
void LoadCpuInfo();

// Reads a record from the current files (and, when no file gives a clock
// rate, estimates it from the tick counter across a one-second sleep).
// Messages about /proc/cpuinfo go to standard error.
CpuInfoRecord ReadCpuInfo();

// The scaling test of CpuScalingActive over CPUs 0 to cpu_count - 1.
bool ScalingActiveForCpus(int cpu_count);

// True when `line` begins with `key`, compared byte-wise lower-cased when
// `ignore_case` is set.
bool LineHasKey(const std::string& line, const std::string& key, bool ignore_case);

// a + n in decimal + b.
std::string JoinPathParts(const char* a, int n, const char* b);

}  // namespace benchmark

#endif  // BENCHMARK_SYSINFO_H_
