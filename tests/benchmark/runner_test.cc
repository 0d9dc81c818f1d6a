// The runner: iteration growth against a hand-driven clock, the minimum time
// on real clocks, repetitions and aggregates, threads, the records handed to
// both reporters, list mode, the filter, and the fatal set-up errors.
#include "benchmark/runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark/console_reporter.h"
#include "benchmark/fixture.h"
#include "benchmark/flags.h"
#include "benchmark/registry.h"
#include "tests/benchmark/test_support.h"

namespace benchmark {
namespace {

using testing::FlagSaver;
using testing::ManualClock;
using testing::RecordingReporter;

// Each iteration takes one microsecond of the manual clock; the limits of
// every try are recorded.
class MicrosecondBody : public Fixture {
 public:
  // Both pointers are borrowed from the test. The family itself lives until the registry is
  // cleared, which may be after they are gone, so they may be used only while the benchmark runs.
  MicrosecondBody(const char* name, ManualClock* clock, std::vector<uint64_t>* tries)
      : clock_(clock), tries_(tries) {
    SetFamilyName(name);
  }
  void BenchmarkBody(State& state) override {
    // One entry per try, however many threads take part, and no two threads push at once.
    if (state.thread_index == 0) tries_->push_back(state.iteration_limit());
    int64_t bytes = 0;
    while (state.KeepRunning()) {
      clock_->AdvanceNanoseconds(1000);
      bytes += 10;
    }
    // Ten bytes per microsecond, so the expected rate is 10e6 bytes per second for any iteration
    // count.
    state.SetBytesCount(bytes);
  }

 private:
  ManualClock* clock_;
  std::vector<uint64_t>* tries_;
};

// A body that really works a little, for the real clocks.
class SpinBody : public Fixture {
 public:
  explicit SpinBody(const char* name) { SetFamilyName(name); }
  void BenchmarkBody(State& state) override {
    // Volatile keeps the compiler from removing the work, without which the loop might take almost
    // no time.
    volatile uint64_t sink = 0;
    while (state.KeepRunning()) {
      for (int i = 0; i < 50; ++i) sink = sink + i;
    }
    // One item per iteration, so the item rate multiplied by the CPU time gives back the iteration
    // count.
    state.SetItemsCount(static_cast<int64_t>(state.iteration_count()));
  }
};

// Sets its label before failing, to show that the label is still reported. The loop relies on
// KeepRunning returning false after the error.
class FailingBody : public Fixture {
 public:
  FailingBody() { SetFamilyName("fails"); }
  void BenchmarkBody(State& state) override {
    state.SetRunLabel("lbl");
    while (state.KeepRunning()) state.FailWithError("no luck");
  }
};

// Tests assign the global flags and do not set them back themselves; saver_ lives exactly as long
// as one test. The registry is emptied on both sides for the same reason.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override { BenchmarkRegistry::Global().Clear(); }
  void TearDown() override { BenchmarkRegistry::Global().Clear(); }

  // Runs with a recording display reporter whose streams are captured.
  size_t Run(RecordingReporter* display, BenchmarkReporter* file = nullptr) {
    // The streams belong to the fixture, so text from several runs in one test adds up unless it
    // is cleared.
    display->SetOutputStream(&out_);
    display->SetErrorStream(&err_);
    return RunMatchingBenchmarks(display, file);
  }

  FlagSaver saver_;
  std::ostringstream out_, err_;
};

// One iteration is one microsecond. 10000 iterations take 0.01 s, below a tenth of the 0.5 s
// minimum, so the count grows tenfold again. The final 700000 take 0.7 s, which is past the
// minimum and ends the search.
TEST_F(RunnerTest, GrowsTenfoldThenAimsPastTheMinimumTime) {
  ManualClock clock;
  std::vector<uint64_t> tries;
  RegisterBenchmarkObject(new MicrosecondBody("grow", &clock, &tries));
  RecordingReporter display;
  EXPECT_EQ(Run(&display), 1u);
  // 0.1 s is more than a tenth of 0.5 s: the last step is 0.5 x 1.4 / 0.1.
  EXPECT_EQ(tries, (std::vector<uint64_t>{1, 10, 100, 1000, 10000, 100000, 700000}));
  const auto runs = display.AllRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].name, "grow");
  EXPECT_EQ(runs[0].iterations, 700000);
  EXPECT_NEAR(runs[0].cpu_seconds, 0.7, 1e-9);
  EXPECT_NEAR(runs[0].real_seconds, 0.7, 1e-9);
  EXPECT_NEAR(runs[0].bytes_per_second, 10e6, 1e-3);
  // The context and Finish come once per run of the runner, not once per try.
  EXPECT_EQ(display.contexts.size(), 1u);
  EXPECT_EQ(display.finish_calls, 1);
}

TEST_F(RunnerTest, FixedIterationsRepetitionsAndAggregates) {
  // The settings come from flags here, so the names stay "rep" without a suffix. Only the first
  // repetition searches for a count: three repetitions make 7 + 2 tries.
  struct Case {
    int repetitions;
    bool aggregates_only;
    std::vector<std::string> names;
    std::vector<uint64_t> tries;
  };
  const Case kCases[] = {
      {3, false, {"rep", "rep", "rep", "rep_mean", "rep_stddev"}, {1, 10, 100, 1000, 10000, 100000, 700000, 700000, 700000}},
      {2, true, {"rep_mean", "rep_stddev"}, {1, 10, 100, 1000, 10000, 100000, 700000, 700000}},
      {0, false, {}, {}},
  };
  for (const Case& c : kCases) {
    // Also drops the previous row's family, whose pointers refer to locals that no longer exist.
    BenchmarkRegistry::Global().Clear();
    ManualClock clock;
    std::vector<uint64_t> tries;
    RegisterBenchmarkObject(new MicrosecondBody("rep", &clock, &tries));
    flag_benchmark_repetitions = c.repetitions;
    flag_benchmark_report_aggregates_only = c.aggregates_only;
    RecordingReporter display;
    Run(&display);
    std::vector<std::string> names;
    for (const auto& run : display.AllRuns()) names.push_back(run.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(tries, c.tries);
    ASSERT_EQ(display.batches.size(), 1u);  // even an empty list is handed over
  }

  BenchmarkRegistry::Global().Clear();
  ManualClock clock;
  std::vector<uint64_t> tries;
  RegisterBenchmarkObject(new MicrosecondBody("fixed", &clock, &tries))
      ->SetIterations(42)
      ->SetRepetitions(2)
      ->SetAggregatesOnly(false);
  flag_benchmark_report_aggregates_only = true;  // the family's own mode wins
  RecordingReporter display;
  Run(&display);
  // A fixed count needs no search, so each repetition is a single try.
  EXPECT_EQ(tries, (std::vector<uint64_t>{42, 42}));
  // Two repetitions, the mean and the standard deviation.
  ASSERT_EQ(display.AllRuns().size(), 4u);
  EXPECT_EQ(display.AllRuns()[0].name, "fixed/iterations:42/repeats:2");
  // The column leaves room for the longest aggregate suffix, "_stddev", which has seven
  // characters.
  EXPECT_EQ(display.contexts[0].name_width, std::string("fixed/iterations:42/repeats:2").size() + 7);
}

// A body that never enters its loop: no time passes, whatever the count.
class Idle : public Fixture {
 public:
  explicit Idle(std::vector<uint64_t>* tries) : tries_(tries) { SetFamilyName("idle"); }
  void BenchmarkBody(State& state) override { tries_->push_back(state.iteration_limit()); }

 private:
  std::vector<uint64_t>* tries_;
};

// Each try waits three seconds of wall time but uses no CPU time.
class Waiting : public Fixture {
 public:
  explicit Waiting(ManualClock* clock) : clock_(clock) { SetFamilyName("waiting"); }
  void BenchmarkBody(State& state) override {
    bool first = true;
    while (state.KeepRunning()) {
      // Only on the first iteration, so the wait belongs to the try and does not grow with the
      // count.
      if (first) clock_->AdvanceWallNanoseconds(3000000000);
      first = false;
    }
  }

 private:
  ManualClock* clock_;
};

// With no time measured, the count can only grow tenfold until it reaches 1000000000, and that try
// is reported although the minimum time was never met. The second family shows that enough wall
// time ends the search even without CPU time.
TEST_F(RunnerTest, StopsAtTheIterationCeilingAndOnSlowRealTime) {
  ManualClock clock;
  std::vector<uint64_t> tries;
  RegisterBenchmarkObject(new Idle(&tries));
  RegisterBenchmarkObject(new Waiting(&clock));
  RecordingReporter display;
  Run(&display);
  EXPECT_EQ(tries, (std::vector<uint64_t>{1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                          100000000, 1000000000}));
  const auto runs = display.AllRuns();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].iterations, 1000000000);
  EXPECT_EQ(runs[1].iterations, 1);  // 3 s of real time is past 5 x 0.5 s
  EXPECT_NEAR(runs[1].real_seconds, 3, 1e-9);
  EXPECT_EQ(runs[1].cpu_seconds, 0);
}

// Reports its own time: one microsecond per iteration, while the clocks
// stand still.
class ManualTimed : public Fixture {
 public:
  ManualTimed() {
    SetFamilyName("manual");
    UseManualTime();
  }
  void BenchmarkBody(State& state) override {
    while (state.KeepRunning()) {
    }
    // Comes to one microsecond per iteration, which leads to the same 700000 as the clock-driven
    // family.
    state.AddManualTime(static_cast<double>(state.iteration_limit()) * 1e-6);
  }
};

// The clock is never advanced here. If growth followed it, the count would climb to the ceiling as
// the idle family's does.
TEST_F(RunnerTest, ManualTimeDecidesGrowthAndIsReportedAsRealTime) {
  ManualClock clock;
  RegisterBenchmarkObject(new ManualTimed);
  RecordingReporter display;
  Run(&display);
  const auto runs = display.AllRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].name, "manual/manual_time");
  EXPECT_EQ(runs[0].iterations, 700000);
  EXPECT_NEAR(runs[0].real_seconds, 0.7, 1e-9);
}

// The small minimum keeps the test quick. Real clocks vary from run to run, so only lower bounds
// are checked.
TEST_F(RunnerTest, TinyMinimumTimeOnRealClocks) {
  flag_benchmark_min_time = 1e-4;
  RegisterBenchmarkObject(new SpinBody("spin"));
  RecordingReporter display;
  Run(&display);
  const auto runs = display.AllRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_GE(runs[0].iterations, 1);
  // Reported because its CPU time passed the minimum, or because its wall
  // time passed five times the minimum on a busy machine.
  EXPECT_TRUE(runs[0].cpu_seconds >= 1e-4 || runs[0].real_seconds >= 5e-4)
      << runs[0].cpu_seconds << " / " << runs[0].real_seconds;
  EXPECT_GT(runs[0].items_per_second, 0);
  EXPECT_GE(display.contexts[0].num_cpus, 1);
}

// The fixed count applies to each thread: two threads report 200 iterations and three report 300.
TEST_F(RunnerTest, ThreadsSumIterationsAndMeetAtTheBarrier) {
  RegisterBenchmarkObject(new SpinBody("threads"))->SetIterations(100)->AddThreads(2)->AddThreads(3);
  RecordingReporter display;
  Run(&display);
  const auto runs = display.AllRuns();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].name, "threads/iterations:100/threads:2");
  EXPECT_EQ(runs[0].iterations, 200);
  EXPECT_EQ(runs[1].iterations, 300);
  // Items are summed over the threads and divided by CPU time, so multiplying by that time returns
  // 3 x 100.
  EXPECT_NEAR(runs[1].items_per_second * runs[1].cpu_seconds, 300, 1e-6);
}

// The error stops the search at the first try, whose limit is 1. The message and label are kept
// and the time stays zero.
TEST_F(RunnerTest, ErrorsAreReportedAfterOneTryWithoutTimes) {
  RegisterBenchmarkObject(new FailingBody);
  RecordingReporter display;
  Run(&display);
  const auto runs = display.AllRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].error_occurred);
  EXPECT_EQ(runs[0].error_message, "no luck");
  EXPECT_EQ(runs[0].label, "lbl");
  EXPECT_EQ(runs[0].iterations, 1);
  EXPECT_EQ(runs[0].real_seconds, 0);
}

TEST_F(RunnerTest, DisplayAndFileReportersGetTheSameRecords) {
  ManualClock clock;
  std::vector<uint64_t> tries;
  RegisterBenchmarkObject(new MicrosecondBody("a", &clock, &tries));
  RegisterBenchmarkObject(new MicrosecondBody("b", &clock, &tries))->SetIterations(5);
  const std::string path = ::testing::TempDir() + "runner_file_report.txt";
  // Required whenever a file reporter is passed: an empty name is a fatal error, as the last test
  // shows.
  flag_benchmark_out = path;
  RecordingReporter display, file;
  EXPECT_EQ(Run(&display, &file), 2u);
  ASSERT_EQ(file.batches.size(), 2u);
  ASSERT_EQ(display.batches.size(), 2u);
  // Each family is handed over as its own batch, in the same order to both reporters.
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(file.batches[i].size(), 1u);
    EXPECT_EQ(file.batches[i][0].name, display.batches[i][0].name);
    EXPECT_EQ(file.batches[i][0].iterations, display.batches[i][0].iterations);
    EXPECT_EQ(file.batches[i][0].cpu_seconds, display.batches[i][0].cpu_seconds);
  }
  EXPECT_EQ(file.contexts.size(), 1u);
  EXPECT_EQ(file.finish_calls, 1);
  std::remove(path.c_str());
}

TEST_F(RunnerTest, ListModePrintsNamesAndRunsNothing) {
  ManualClock clock;
  std::vector<uint64_t> tries;
  RegisterBenchmarkObject(new MicrosecondBody("x_parse", &clock, &tries));
  RegisterBenchmarkObject(new MicrosecondBody("x_serialize", &clock, &tries));
  const std::string path = ::testing::TempDir() + "runner_list.txt";
  {
    // Old content makes it visible that the output file is emptied even when nothing runs.
    std::ofstream stale(path);
    stale << "old content";
  }
  flag_benchmark_out = path;
  flag_benchmark_list_tests = true;
  RecordingReporter display;
  // Counts the names listed, although no benchmark was executed.
  EXPECT_EQ(Run(&display), 2u);
  EXPECT_EQ(out_.str(), "x_parse\nx_serialize\n");
  EXPECT_TRUE(tries.empty());
  // List mode bypasses the reporter apart from its output stream: no context and no Finish.
  EXPECT_TRUE(display.contexts.empty());
  EXPECT_EQ(display.finish_calls, 0);
  std::ifstream file(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "");  // truncated
  std::remove(path.c_str());
}

TEST_F(RunnerTest, FilterSelectsAndReportsMisses) {
  ManualClock clock;
  std::vector<uint64_t> tries;
  // Besides keeping the run short, the fixed count adds "/iterations:1" to the name. That is why
  // the filter ending in a slash can match.
  RegisterBenchmarkObject(new MicrosecondBody("ds_parse_new", &clock, &tries))->SetIterations(1);
  RegisterBenchmarkObject(new MicrosecondBody("ds_serialize", &clock, &tries))->SetIterations(1);
  struct Case {
    const char* filter;
    size_t matched;
    const char* err;
  };
  // An empty filter and "all" both select everything.
  const Case kCases[] = {
      {"", 2, ""},
      {"all", 2, ""},
      {"serial", 1, ""},
      {"^ds_parse_(new|reuse)/", 1, ""},
      {"nothing", 0, "Failed to match any benchmarks against regex: nothing\n"},
      {"[", 0, "Could not compile benchmark re: "},
  };
  for (const Case& c : kCases) {
    flag_benchmark_filter = c.filter;
    // Removes the previous row's message, which would otherwise be compared again.
    err_.str("");
    RecordingReporter display;
    EXPECT_EQ(Run(&display), c.matched) << c.filter;
    EXPECT_EQ(display.AllRuns().size(), c.matched);
    // Compares only as much as the row expects, because the reason after a pattern error is not
    // fixed text.
    EXPECT_EQ(err_.str().substr(0, std::string(c.err).size()), c.err);
    if (c.matched == 0) {
      // Without a match the run ends before the context is written.
      EXPECT_TRUE(display.contexts.empty());
    } else {
      EXPECT_EQ(err_.str(), "");
    }
  }
}

TEST_F(RunnerTest, ReportersByName) {
  EXPECT_NE(dynamic_cast<ConsoleReporter*>(CreateReporterByName("console", 0).get()), nullptr);
  EXPECT_NE(CreateReporterByName("json", 0), nullptr);
  EXPECT_NE(CreateReporterByName("csv", 0), nullptr);
  // The exit happens in a child process, so the test program itself continues.
  EXPECT_EXIT(CreateReporterByName("xml", 0), ::testing::ExitedWithCode(1),
              "Unexpected format: 'xml'");
  flag_benchmark_color = "false";
  flag_benchmark_counters_tabular = true;
  EXPECT_EQ(ComputeOutputOptions(false), ConsoleReporter::kTabular);
  flag_benchmark_color = "yes";
  EXPECT_EQ(ComputeOutputOptions(false), ConsoleReporter::kTabular | ConsoleReporter::kColor);
  // Passing true turns colour off even when the flag asks for it, and leaves the tabular option
  // alone.
  EXPECT_EQ(ComputeOutputOptions(true), ConsoleReporter::kTabular);
}

// The limit is inclusive: level 2 is written at verbosity 2, with its level in the prefix, and
// level 3 leaves nothing, not even the prefix.
TEST_F(RunnerTest, HarnessLogWritesOnlyAtOrBelowTheVerbosity) {
  harness_verbosity = 2;
  ::testing::internal::CaptureStderr();
  HarnessLog(2) << "shown " << 3 << "\n";
  HarnessLog(3) << "hidden\n";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "-- LOG(2): shown 3\n");
}

TEST_F(RunnerTest, FatalSetupErrorsExitWithStatusOne) {
  RecordingReporter display, file;
  flag_benchmark_out = "";
  EXPECT_EXIT(RunMatchingBenchmarks(&display, &file), ::testing::ExitedWithCode(1),
              "A custom file reporter was provided but --benchmark_out=<file> was not "
              "specified.");
  // The directory does not exist, so the file cannot be opened. This is fatal even without a
  // custom file reporter.
  flag_benchmark_out = "/nonexistent-directory/out.json";
  EXPECT_EXIT(RunMatchingBenchmarks(&display, nullptr), ::testing::ExitedWithCode(1),
              "invalid file name: '/nonexistent-directory/out.json\n");
}

}  // namespace
}  // namespace benchmark
