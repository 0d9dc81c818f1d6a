// CPU count, clock rate and scaling state from substituted /proc and /sys
// files (present, missing, malformed, failing mid-read), and from this
// machine's real ones.
#include "benchmark/sysinfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "benchmark/system_files.h"
#include "tests/benchmark/test_support.h"

namespace benchmark {
namespace {

// Files held in memory. Reads hand out at most `chunk` bytes at a time, and a
// file listed in `failing_reads` fails its reads after the first one.
class FakeFiles : public internal::FileSource {
 public:
  // A FakeFiles is in force for exactly its own lifetime: the constructor installs it and the
  // destructor puts back the source it replaced. Nested instances therefore have to end in reverse
  // order, which block scope ensures.
  FakeFiles() { previous_ = internal::SetFileSourceForTesting(this); }
  ~FakeFiles() override { internal::SetFileSourceForTesting(previous_); }

  int Open(const char* path) override {
    auto found = contents.find(path);
    if (found == contents.end()) {
      // Mirrors open(): -1 with errno set, so callers can report the reason.
      errno = ENOENT;
      return -1;
    }
    // Every open starts at offset 0 with no reads counted, even for a path opened before.
    open_[next_descriptor_] = {path, 0, 0};
    return next_descriptor_++;
  }
  long Read(int descriptor, char* buffer, size_t size) override {
    // at() throws for a descriptor that was closed or never handed out, so a read after Close does
    // not go unnoticed.
    OpenFile& file = open_.at(descriptor);
    // The read count moves only for listed files, because the first condition short-circuits. The
    // first read sees 0 and succeeds; later ones fail with EIO.
    if (failing_reads.count(file.path) != 0 && file.reads++ > 0) {
      errno = EIO;
      return -1;
    }
    const std::string& content = contents.at(file.path);
    // Limited by the caller's buffer, the chunk and what is left. A 42-byte file with chunk 30 is
    // read as 30, 12 and then 0, which signals the end of the file.
    size_t count = std::min({size, chunk, content.size() - file.offset});
    content.copy(buffer, count, file.offset);
    file.offset += count;
    return static_cast<long>(count);
  }
  void Close(int descriptor) override { open_.erase(descriptor); }

  std::map<std::string, std::string> contents;
  // Only the presence of a path matters; the mapped number is not read.
  std::map<std::string, int> failing_reads;
  size_t chunk = 4096;
  // True when each successful Open has been matched by a Close, as Close erases the entry.
  bool AllClosed() const { return open_.empty(); }

 private:
  struct OpenFile {
    std::string path;
    size_t offset;
    int reads;
  };
  // Not owned; kept just to be reinstalled by the destructor.
  internal::FileSource* previous_;
  std::map<int, OpenFile> open_;
  // Starts after the three standard streams and is never reused, so a stale descriptor cannot
  // reach a newer file.
  int next_descriptor_ = 3;
};

// Both frequency files hold kilohertz, so "2400000" stands for 2.4e9 Hz.
constexpr char kTsc[] = "/sys/devices/system/cpu/cpu0/tsc_freq_khz";
constexpr char kMaxFreq[] = "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq";
constexpr char kCpuinfo[] = "/proc/cpuinfo";

std::string ArmCpuinfo() {
  std::string text;
  for (int id = 0; id < 8; ++id) {
    // There is no "cpu MHz" line and "BogoMIPS" is in mixed case, so the clock rate depends on the
    // bogomips fallback ignoring case.
    text += "processor\t: " + std::to_string(id) + "\nBogoMIPS\t: 38.40\nFeatures\t: fp asimd\n\n";
  }
  return text;
}

struct Result {
  CpuInfoRecord record;
  std::string err;
};

// Runs ReadCpuInfo with stderr captured, so its messages can be compared. The reader finds the
// fake through the installed file source; the parameter serves to check that no descriptor stays
// open, whichever path was taken.
Result Read(FakeFiles& files) {
  ::testing::internal::CaptureStderr();
  Result result{ReadCpuInfo(), ""};
  result.err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(files.AllClosed());
  return result;
}

TEST(CpuInfoTest, ClockComesFromSysfsThenCpuMhzThenBogomipsThenTheEstimate) {
  testing::ManualClock clock;
  clock.set_tick_step(123456789);  // ticks across the estimate's sleep
  const std::string x86 =
      "processor\t: 0\ncpu MHz\t\t: 2400.000\nbogomips\t: 4800.00\n"
      "processor\t: 1\ncpu MHz\t\t: 2400.000\nbogomips\t: 4800.00\n";
  struct Case {
    const char* what;
    std::map<std::string, std::string> contents;
    double clock_hz;
    int cpus;
  };
  // Each row removes or spoils a better source so the next one must answer. "2400000x" has
  // trailing text and is rejected, which leaves the maximum frequency of 3e9. An empty file counts
  // as no value. A cpu MHz of 0 is passed over for bogomips, 10 becoming 10e6. "fast" is no
  // number, so the estimate returns the tick step set above.
  const Case kCases[] = {
      {"tsc", {{kTsc, "2400000\n"}, {kCpuinfo, x86}}, 2.4e9, 2},
      {"tsc rejected", {{kTsc, "2400000x\n"}, {kMaxFreq, "3000000"}, {kCpuinfo, x86}}, 3e9, 2},
      {"empty tsc", {{kTsc, ""}, {kCpuinfo, x86}}, 2.4e9, 2},
      {"cpu MHz", {{kCpuinfo, x86}}, 2.4e9, 2},
      {"arm bogomips", {{kCpuinfo, ArmCpuinfo()}}, 38.4e6, 8},
      {"zero MHz", {{kCpuinfo, "processor : 0\ncpu MHz : 0.000\nbogomips : 10\n"}}, 10e6, 1},
      {"estimate", {{kCpuinfo, "processor : 0\ncpu MHz : fast\n"}}, 123456789, 1},
  };
  for (const Case& c : kCases) {
    FakeFiles files;
    files.contents = c.contents;
    const Result result = Read(files);
    EXPECT_DOUBLE_EQ(result.record.clock_hz, c.clock_hz) << c.what;
    EXPECT_EQ(result.record.cpu_count, c.cpus) << c.what;
    EXPECT_EQ(result.err, "") << c.what;
  }
}

TEST(CpuInfoTest, ProcessorLinesDecideTheCountWithTheirMessages) {
  testing::ManualClock clock;
  struct Case {
    const char* what;
    std::string cpuinfo;
    int cpus;
    const char* err;
  };
  // The count is the number of processor lines; the ids only decide whether a message appears. Ids
  // 0, 1 and 3 give three processors, but the highest id should then be 2, hence the complaint.
  // "Processor" does not match because this key is case-sensitive, and with no match the count
  // falls back to 1.
  const Case kCases[] = {
      {"gap in ids", "processor : 0\nprocessor : 1\nprocessor : 3\n", 3,
       "CPU ID assignments in /proc/cpuinfo seem messed up. This is usually caused by a bad "
       "BIOS.\n"},
      {"capital P", "Processor\t: ARMv7 Processor rev 4\n", 1,
       "Failed to read num. CPUs correctly from /proc/cpuinfo\n"},
      {"huge id", "processor : 99999999999999999999999\n", 1,
       "CPU ID assignments in /proc/cpuinfo seem messed up. This is usually caused by a bad "
       "BIOS.\n"},
      {"no final newline", "processor : 0\nprocessor : 1", 2, ""},
      {"empty", "", 1, "Failed to read num. CPUs correctly from /proc/cpuinfo\n"},
  };
  for (const Case& c : kCases) {
    FakeFiles files;
    // The frequency file settles the clock rate, so these cases depend on the processor lines
    // alone.
    files.contents = {{kTsc, "1000\n"}, {kCpuinfo, c.cpuinfo}};
    const Result result = Read(files);
    EXPECT_EQ(result.record.cpu_count, c.cpus) << c.what;
    EXPECT_EQ(result.err, c.err) << c.what;
  }
}

TEST(CpuInfoTest, LinesAreFoundAcrossReadBoundariesAndLongLines) {
  testing::ManualClock clock;
  // A 3000-byte line is taken in 1023-byte pieces; none of them starts a key.
  const std::string cpuinfo = "flags : " + std::string(3000, 'x') +
                              "\nprocessor : 0\ncpu MHz : 1234.5\nprocessor : 1\n";
  // The chunk must not affect the result. A chunk of 1 splits every line and key across reads,
  // while 5000 exceeds the whole text, so the reader's own request size becomes the limit.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{1023}, size_t{5000}}) {
    FakeFiles files;
    files.chunk = chunk;
    files.contents = {{kCpuinfo, cpuinfo}};
    const Result result = Read(files);
    EXPECT_EQ(result.record.cpu_count, 2) << chunk;
    EXPECT_DOUBLE_EQ(result.record.clock_hz, 1234.5e6) << chunk;
  }
  // A key at the start of the second piece of a long line is read as a line.
  FakeFiles files;
  // The 1023 y's fill the first piece exactly, which puts "processor" at the start of the second.
  files.contents = {{kTsc, "1\n"}, {kCpuinfo, std::string(1023, 'y') + "processor : 0\n"}};
  EXPECT_EQ(Read(files).record.cpu_count, 1);
}

TEST(CpuInfoTest, MissingOrFailingFilesFallBack) {
  testing::ManualClock clock;
  // With no usable file the estimate gives the tick step, so 1000 Hz is expected below.
  clock.set_tick_step(1000);
  {
    FakeFiles files;  // nothing exists
    const Result result = Read(files);
    EXPECT_EQ(result.record.cpu_count, 1);
    EXPECT_DOUBLE_EQ(result.record.clock_hz, 1000);
    // rfind with position 0 tests for a prefix. The text after it describes the system error and
    // is left open.
    EXPECT_EQ(result.err.rfind("/proc/cpuinfo: ", 0), 0u) << result.err;
  }
  {
    // The first read gives part of the file, the next ones fail: the loop
    // ends and the lines read so far count.
    FakeFiles files;
    // The first two lines take 28 bytes, so a 30-byte read ends in "pr" of the third. That
    // fragment is no key, and the count is 2.
    files.chunk = 30;
    files.contents = {{kCpuinfo, "processor : 0\nprocessor : 1\nprocessor : 2\n"},
                      {kTsc, "5\n"}};
    files.failing_reads = {{kCpuinfo, 1}, {kTsc, 1}};
    const Result result = Read(files);
    EXPECT_EQ(result.record.cpu_count, 2);
    // "5" arrived in the first read, so it is used as 5 kHz although any further read of that file
    // fails.
    EXPECT_DOUBLE_EQ(result.record.clock_hz, 5000);
  }
}

TEST(CpuScalingTest, EveryGovernorMustBePerformance) {
  const auto governor = [](int cpu) {
    return JoinPathParts("/sys/devices/system/cpu/cpu", cpu, "/cpufreq/scaling_governor");
  };
  EXPECT_EQ(governor(12), "/sys/devices/system/cpu/cpu12/cpufreq/scaling_governor");
  struct Case {
    const char* what;
    std::map<std::string, std::string> contents;
    bool active;
  };
  // "perf" is only the beginning of the required word and counts as another governor. If the file
  // of cpu0 is missing the answer is false, even though cpu1 reports powersave.
  const Case kCases[] = {
      {"all performance", {{governor(0), "performance\n"}, {governor(1), "performance\n"}}, false},
      {"one powersave", {{governor(0), "performance\n"}, {governor(1), "powersave\n"}}, true},
      {"short", {{governor(0), "perf"}, {governor(1), "performance\n"}}, true},
      {"cpu0 missing", {{governor(1), "powersave\n"}}, false},
  };
  for (const Case& c : kCases) {
    FakeFiles files;
    // "performance" and its newline are 12 bytes and come in four reads, so the governor name has
    // to be put together from several pieces.
    files.chunk = 3;
    files.contents = c.contents;
    EXPECT_EQ(ScalingActiveForCpus(2), c.active) << c.what;
    EXPECT_TRUE(files.AllClosed());
  }
}

TEST(LineHasKeyTest, PrefixWithOptionalCaseFolding) {
  EXPECT_TRUE(LineHasKey("BogoMIPS : 38.40", "bogomips", true));
  EXPECT_FALSE(LineHasKey("BogoMIPS : 38.40", "bogomips", false));
  // Line and key have equal length here. Below, the line is shorter than the key and must not
  // match, even though it agrees as far as it goes.
  EXPECT_TRUE(LineHasKey("cpu MHz", "cpu MHz", false));
  EXPECT_FALSE(LineHasKey("cpu", "cpu MHz", true));
}

TEST(SystemInformationTest, ThisMachineAnswers) {
  // No fake is in place here: each FakeFiles restored the earlier source when it was destroyed, so
  // these calls see the real files.
  EXPECT_GE(CpuCount(), 1);
  EXPECT_GT(CpuClockHz(), 0);
  // /proc/cpuinfo lists the online processors, which the C library counts
  // from /sys on its own.
  EXPECT_EQ(CpuCount(), sysconf(_SC_NPROCESSORS_ONLN));
  (void)CpuScalingActive();  // either answer is valid; it must not fail
}

}  // namespace
}  // namespace benchmark
