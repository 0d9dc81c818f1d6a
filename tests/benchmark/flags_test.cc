// Command-line flags: what is taken, what stays, the parsed values, the
// messages of numbers that do not parse, the usage exits and the environment
// readers.
#include "benchmark/flags.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "benchmark/environment.h"
#include "tests/benchmark/test_support.h"

namespace benchmark {
namespace {

using testing::FlagSaver;

// Runs InitFromCommandLine on "prog" + args; returns what is left after the
// program name.
std::vector<std::string> ParseAndKeep(const std::vector<std::string>& args) {
  std::vector<std::string> storage = {"prog"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(storage.size());
  InitFromCommandLine(&argc, argv.data());
  EXPECT_STREQ(argv[0], "prog");
  return std::vector<std::string>(argv.begin() + 1, argv.begin() + argc);
}

TEST(FlagsTest, TakesHarnessFlagsAndKeepsEverythingElse) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> left;
    // Checks on the values after parsing.
    void (*check)();
  };
  const Case kCases[] = {
      {{}, {}, [] {
         EXPECT_FALSE(flag_benchmark_list_tests);
         EXPECT_EQ(flag_benchmark_filter, ".");
         EXPECT_EQ(flag_benchmark_min_time, 0.5);
         EXPECT_EQ(flag_benchmark_repetitions, 1);
         EXPECT_EQ(flag_benchmark_format, "console");
         EXPECT_EQ(flag_benchmark_out, "");
         EXPECT_EQ(flag_benchmark_out_format, "json");
         EXPECT_EQ(flag_benchmark_color, "auto");
         EXPECT_FALSE(flag_benchmark_counters_tabular);
         EXPECT_EQ(flag_v, 0);
       }},
      {{"data.bin", "--benchmark_list_tests", "other"}, {"data.bin", "other"},
       [] { EXPECT_TRUE(flag_benchmark_list_tests); }},
      {{"--benchmark_list_tests=false"}, {}, [] { EXPECT_FALSE(flag_benchmark_list_tests); }},
      {{"--benchmark_list_tests="}, {}, [] { EXPECT_TRUE(flag_benchmark_list_tests); }},
      {{"--benchmark_filter=parse_.*", "--benchmark_min_time=0.25",
        "--benchmark_repetitions=3", "--benchmark_report_aggregates_only",
        "--benchmark_format=json", "--benchmark_out=/tmp/x.json", "--benchmark_out_format=csv",
        "--benchmark_counters_tabular=yes", "--v=2"},
       {},
       [] {
         EXPECT_EQ(flag_benchmark_filter, "parse_.*");
         EXPECT_EQ(flag_benchmark_min_time, 0.25);
         EXPECT_EQ(flag_benchmark_repetitions, 3);
         EXPECT_TRUE(flag_benchmark_report_aggregates_only);
         EXPECT_EQ(flag_benchmark_format, "json");
         EXPECT_EQ(flag_benchmark_out, "/tmp/x.json");
         EXPECT_EQ(flag_benchmark_out_format, "csv");
         EXPECT_TRUE(flag_benchmark_counters_tabular);
         EXPECT_EQ(flag_v, 2);
         EXPECT_EQ(harness_verbosity, 2);
       }},
      {{"--color_print=false"}, {}, [] { EXPECT_EQ(flag_benchmark_color, "false"); }},
      {{"--benchmark_color=no", "--benchmark_color=yes"}, {},
       [] { EXPECT_EQ(flag_benchmark_color, "yes"); }},
      {{"--benchmark_min_time="}, {}, [] { EXPECT_EQ(flag_benchmark_min_time, 0.0); }},
      {{"--benchmark_filter="}, {}, [] { EXPECT_EQ(flag_benchmark_filter, ""); }},
      // Not flags of ours: one dash, no value where one is needed, a longer
      // name that starts like a flag.
      {{"-benchmark_filter=x", "--benchmark_filter", "--benchmark_outx=1", "--vv=3"},
       {"-benchmark_filter=x", "--benchmark_filter", "--benchmark_outx=1", "--vv=3"},
       [] {
         EXPECT_EQ(flag_benchmark_filter, ".");
         EXPECT_EQ(flag_benchmark_out, "");
         EXPECT_EQ(flag_v, 0);
       }},
  };
  for (const Case& c : kCases) {
    FlagSaver saver;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ParseAndKeep(c.args), c.left) << ::testing::PrintToString(c.args);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    c.check();
  }
}

TEST(FlagsTest, NumbersThatDoNotParseAreReportedAndStayInTheList) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case kCases[] = {
      {{"--benchmark_repetitions=3x"},
       "The value of flag --benchmark_repetitions is expected to be a 32-bit integer, "
       "but actually has value \"3x\".\n"},
      {{"--benchmark_repetitions=99999999999"},
       "The value of flag --benchmark_repetitions is expected to be a 32-bit integer, "
       "but actually has value \"99999999999\", which overflows.\n"},
      {{"--v=-2147483649"},
       "The value of flag --v is expected to be a 32-bit integer, "
       "but actually has value \"-2147483649\", which overflows.\n"},
      {{"--benchmark_repetitions=999999999999999999999"},
       "The value of flag --benchmark_repetitions is expected to be a 32-bit integer, "
       "but actually has value \"999999999999999999999\", which overflows.\n"},
      {{"--benchmark_min_time=0.5s"},
       "The value of flag --benchmark_min_time is expected to be a double, "
       "but actually has value \"0.5s\".\n"},
      // Times the runner could never reach, or that mean nothing.
      {{"--benchmark_min_time=nan"},
       "The value of flag --benchmark_min_time is expected to be a finite, non-negative "
       "double, but actually has value \"nan\".\n"},
      {{"--benchmark_min_time=inf"},
       "The value of flag --benchmark_min_time is expected to be a finite, non-negative "
       "double, but actually has value \"inf\".\n"},
      {{"--benchmark_min_time=1e400"},
       "The value of flag --benchmark_min_time is expected to be a finite, non-negative "
       "double, but actually has value \"1e400\".\n"},
      {{"--benchmark_min_time=-0.5"},
       "The value of flag --benchmark_min_time is expected to be a finite, non-negative "
       "double, but actually has value \"-0.5\".\n"},
  };
  for (const Case& c : kCases) {
    FlagSaver saver;
    std::vector<std::string> args = c.args;
    args.push_back("--benchmark_filter=later");  // still parsed afterwards
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ParseAndKeep(args), c.args);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(flag_benchmark_repetitions, 1);
    EXPECT_EQ(flag_benchmark_min_time, 0.5);
    EXPECT_EQ(flag_v, 0);
    EXPECT_EQ(flag_benchmark_filter, "later");
  }
}

TEST(FlagsTest, Int32TextAcceptsBlanksSignsAndBounds) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case kCases[] = {{"", 0}, {" 7", 7}, {"+12", 12}, {"-2147483648", INT32_MIN},
                         {"2147483647", INT32_MAX}};
  for (const Case& c : kCases) {
    int32_t out = -99;
    EXPECT_TRUE(ParseInt32Text("src", c.text, &out)) << c.text;
    EXPECT_EQ(out, c.value);
  }
}

TEST(FlagsTest, TruthyTextLooksAtTheFirstCharacter) {
  for (const char* yes : {"", "true", "yes", "1", "auto", "Y", "9"}) {
    EXPECT_TRUE(IsTruthyText(yes)) << yes;
  }
  for (const char* no : {"false", "no", "0", "FALSE", "N", " true", "-1", "f"}) {
    EXPECT_FALSE(IsTruthyText(no)) << no;
  }
}

TEST(FlagsDeathTest, UsageExitsWithStatusZero) {
  const std::string usage_pattern = "prog \\[--benchmark_list_tests=\\{true\\|false\\}\\]";
  const std::vector<std::vector<std::string>> kExits = {
      {"--help"},
      {"x", "--help", "--benchmark_repetitions=2"},
      {"--benchmark_format=xml"},
      {"--benchmark_out_format=tsv"},
      {"--benchmark_color="},
      {"--color_print="},
  };
  for (const auto& args : kExits) {
    EXPECT_EXIT(
        {
          FlagSaver saver;
          std::vector<std::string> storage = {"prog"};
          storage.insert(storage.end(), args.begin(), args.end());
          std::vector<char*> argv;
          for (std::string& s : storage) argv.push_back(s.data());
          int argc = static_cast<int>(argv.size());
          // Write the usage to standard error too, where the death test can
          // see it, by replacing standard output with standard error.
          fflush(stdout);
          dup2(fileno(stderr), fileno(stdout));
          InitFromCommandLine(&argc, argv.data());
        },
        ::testing::ExitedWithCode(0), usage_pattern)
        << ::testing::PrintToString(args);
  }
}

// The usage names the program it was asked of, lines its flags up under the
// first and closes every bracket it opens.
TEST(FlagsTest, UsageTextNamesTheProgramAndListsEveryFlag) {
  EXPECT_EQ(ProgramName("build/release/benchmarks/quillrun"), "quillrun");
  EXPECT_EQ(ProgramName("wirewalk"), "wirewalk");
  EXPECT_EQ(ProgramName(""), "benchmark");
  EXPECT_EQ(ProgramName(nullptr), "benchmark");
  EXPECT_EQ(UsageText("quillrun"),
            "quillrun [--benchmark_list_tests={true|false}]\n"
            "         [--benchmark_filter=<regex>]\n"
            "         [--benchmark_min_time=<min_time>]\n"
            "         [--benchmark_repetitions=<num_repetitions>]\n"
            "         [--benchmark_report_aggregates_only={true|false}]\n"
            "         [--benchmark_format=<console|json|csv>]\n"
            "         [--benchmark_out=<filename>]\n"
            "         [--benchmark_out_format=<json|console|csv>]\n"
            "         [--benchmark_color={auto|true|false}]\n"
            "         [--benchmark_counters_tabular={true|false}]\n"
            "         [--v=<verbosity>]\n");
}

class MapEnvironment : public internal::EnvironmentSource {
 public:
  const char* GetVariable(const char* name) override {
    auto found = values.find(name);
    return found == values.end() ? nullptr : found->second.c_str();
  }
  bool StdoutIsTerminal() override { return false; }
  std::map<std::string, std::string> values;
};

TEST(FlagsTest, EnvironmentReadersFallBackToTheDefault) {
  MapEnvironment environment;
  internal::SetEnvironmentForTesting(&environment);
  EXPECT_EQ(EnvironmentNameOfFlag("benchmark_min_time"), "BENCHMARK_BENCHMARK_MIN_TIME");
  environment.values = {{"BENCHMARK_ON", "yes"}, {"BENCHMARK_OFF", "0"},
                        {"BENCHMARK_N", "42"},   {"BENCHMARK_BAD", "4x"},
                        {"BENCHMARK_S", "text"}};
  EXPECT_TRUE(BoolFromEnvironment("on", false));
  EXPECT_FALSE(BoolFromEnvironment("off", true));
  EXPECT_TRUE(BoolFromEnvironment("unset", true));
  EXPECT_EQ(Int32FromEnvironment("n", 1), 42);
  EXPECT_EQ(Int32FromEnvironment("unset", 5), 5);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Int32FromEnvironment("bad", 9), 9);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Environment variable BENCHMARK_BAD is expected to be a 32-bit integer, "
            "but actually has value \"4x\".\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "The default value 9 is used.\n");
  EXPECT_EQ(StringFromEnvironment("s", "d"), "text");
  EXPECT_EQ(StringFromEnvironment("unset", "d"), "d");
  internal::SetEnvironmentForTesting(nullptr);
}

TEST(FlagsTest, UnknownArgumentsAreListed) {
  std::string prog = "prog", a = "--x", b = "y";
  char* argv[] = {prog.data(), a.data(), b.data()};
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(ReportUnknownArguments(3, argv));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "prog: error: unrecognized command-line flag: --x\n"
            "prog: error: unrecognized command-line flag: y\n");
  EXPECT_FALSE(ReportUnknownArguments(1, argv));
}

}  // namespace
}  // namespace benchmark
