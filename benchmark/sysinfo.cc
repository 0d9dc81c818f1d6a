// CPU count, clock rate and scaling state. Every file read goes through the
// system-files seam, and every read is bounded: a missing file, a failing
// read or an endless line falls back to the documented defaults.
#include "benchmark/sysinfo.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "benchmark/clock_source.h"
#include "benchmark/stream_init.h"
#include "benchmark/system_files.h"
#include "benchmark/timers.h"

namespace benchmark {
namespace {

constexpr size_t kLineBufferSize = 1024;
// A line longer than this is taken in pieces of this length.
constexpr size_t kMaxLinePiece = kLineBufferSize - 1;

CpuInfoRecord process_record;
std::once_flag process_record_once;

// Reads a whole-number frequency in kilohertz from a sysfs file; false when
// the file is missing, unreadable or holds anything but a number (optionally
// followed by a newline).
bool ReadKilohertzFile(const char* path, double* hz) {
  internal::FileSource& files = internal::CurrentFileSource();
  const int descriptor = files.Open(path);
  if (descriptor < 0) return false;
  char buffer[kLineBufferSize] = {};
  // At most size - 1 bytes, so the text always ends with a NUL; a failed read
  // leaves the buffer empty.
  files.Read(descriptor, buffer, sizeof(buffer) - 1);
  char* end = nullptr;
  const long value = std::strtol(buffer, &end, 10);
  files.Close(descriptor);
  if (buffer[0] == '\0' || (*end != '\0' && *end != '\n')) return false;
  *hz = static_cast<double>(value) * 1000.0;
  return true;
}

// The lines of one open file, cut at newlines and into pieces of at most
// kMaxLinePiece bytes. A failed read ends the input as the end of the file
// does.
class LineReader {
 public:
  LineReader(internal::FileSource& files, int descriptor)
      : files_(files), descriptor_(descriptor) {}

  bool Next(std::string* line) {
    for (;;) {
      const char* begin = buffer_ + start_;
      const size_t pending = end_ - start_;
      const void* newline = std::memchr(begin, '\n', pending);
      if (newline != nullptr) {
        const size_t length = static_cast<const char*>(newline) - begin;
        line->assign(begin, length);
        start_ += length + 1;
        return true;
      }
      if (pending >= kMaxLinePiece || (at_end_ && pending > 0)) {
        const size_t length = pending < kMaxLinePiece ? pending : kMaxLinePiece;
        line->assign(begin, length);
        start_ += length;
        return true;
      }
      if (at_end_) return false;
      std::memmove(buffer_, begin, pending);
      start_ = 0;
      end_ = pending;
      const long count = files_.Read(descriptor_, buffer_ + end_, sizeof(buffer_) - end_);
      if (count <= 0) {
        at_end_ = true;
      } else {
        end_ += static_cast<size_t>(count);
      }
    }
  }

 private:
  internal::FileSource& files_;
  const int descriptor_;
  char buffer_[kLineBufferSize];
  size_t start_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
};

// strtod of the text after the first ':' times 1e6; *valid when that text is
// not empty, was consumed whole and gives a rate above 0.
bool ParseMegaValue(const std::string& line, double* value, bool* valid) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  const std::string text = line.substr(colon + 1);
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end) * 1000000.0;
  *valid = !text.empty() && *end == '\0' && *value > 0;
  return true;
}

double EstimateClockHz() {
  internal::ClockSource& clocks = internal::CurrentClockSource();
  const uint64_t before = clocks.ReadTicks();
  PauseMilliseconds(1000);
  const uint64_t after = clocks.ReadTicks();
  return static_cast<double>(after - before);
}

}  // namespace

bool LineHasKey(const std::string& line, const std::string& key, bool ignore_case) {
  if (line.size() < key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(line[i]);
    unsigned char b = static_cast<unsigned char>(key[i]);
    if (ignore_case) {
      a = static_cast<unsigned char>(std::tolower(a));
      b = static_cast<unsigned char>(std::tolower(b));
    }
    if (a != b) return false;
  }
  return true;
}

std::string JoinPathParts(const char* a, int n, const char* b) {
  std::stringstream path;
  path << a << n << b;
  return path.str();
}

CpuInfoRecord ReadCpuInfo() {
  CpuInfoRecord record;
  bool clock_found = ReadKilohertzFile("/sys/devices/system/cpu/cpu0/tsc_freq_khz",
                                       &record.clock_hz);
  if (!clock_found) {
    clock_found = ReadKilohertzFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq",
                                    &record.clock_hz);
  }

  internal::FileSource& files = internal::CurrentFileSource();
  const int descriptor = files.Open("/proc/cpuinfo");
  if (descriptor < 0) {
    std::perror("/proc/cpuinfo");
    if (!clock_found) record.clock_hz = EstimateClockHz();
    return record;
  }

  double bogomips = 1.0;
  bool bogomips_found = false;
  long highest_cpu_id = 0;
  int64_t processor_lines = 0;
  LineReader lines(files, descriptor);
  std::string line;
  while (lines.Next(&line)) {
    double value = 0;
    bool valid = false;
    if (!clock_found && LineHasKey(line, "cpu MHz", true)) {
      if (ParseMegaValue(line, &value, &valid)) {
        record.clock_hz = value;
        clock_found = valid;
      }
    } else if (LineHasKey(line, "bogomips", true)) {
      if (ParseMegaValue(line, &value, &valid)) {
        bogomips = value;
        if (valid) bogomips_found = true;
      }
    } else if (line.compare(0, 9, "processor") == 0) {
      ++processor_lines;
      const size_t colon = line.find(':');
      if (colon != std::string::npos) {
        const std::string text = line.substr(colon + 1);
        char* end = nullptr;
        const long id = std::strtol(text.c_str(), &end, 10);
        if (!text.empty() && *end == '\0' && id > highest_cpu_id) highest_cpu_id = id;
      }
    }
  }
  files.Close(descriptor);

  if (!clock_found) record.clock_hz = bogomips_found ? bogomips : EstimateClockHz();

  if (processor_lines == 0) {
    std::fputs("Failed to read num. CPUs correctly from /proc/cpuinfo\n", stderr);
  } else {
    // Compared without adding to the id, which may be as large as a long.
    if (highest_cpu_id != processor_lines - 1) {
      std::fputs("CPU ID assignments in /proc/cpuinfo seem messed up."
                 " This is usually caused by a bad BIOS.\n",
                 stderr);
    }
    record.cpu_count = processor_lines > INT32_MAX ? INT32_MAX
                                                   : static_cast<int32_t>(processor_lines);
  }
  return record;
}

void LoadCpuInfo() { process_record = ReadCpuInfo(); }

int CpuCount() {
  std::call_once(process_record_once, LoadCpuInfo);
  return process_record.cpu_count;
}

double CpuClockHz() {
  std::call_once(process_record_once, LoadCpuInfo);
  return process_record.clock_hz;
}

bool ScalingActiveForCpus(int cpu_count) {
  internal::FileSource& files = internal::CurrentFileSource();
  for (int cpu = 0; cpu < cpu_count; ++cpu) {
    const std::string path =
        JoinPathParts("/sys/devices/system/cpu/cpu", cpu, "/cpufreq/scaling_governor");
    const int descriptor = files.Open(path.c_str());
    if (descriptor < 0) return false;
    char governor[16];
    size_t length = 0;
    while (length < sizeof(governor)) {
      const long count = files.Read(descriptor, governor + length, sizeof(governor) - length);
      if (count <= 0) break;
      length += static_cast<size_t>(count);
    }
    files.Close(descriptor);
    if (length < 11 || std::memcmp(governor, "performance", 11) != 0) return true;
  }
  return false;
}

bool CpuScalingActive() { return ScalingActiveForCpus(CpuCount()); }

}  // namespace benchmark
