// The quillrun program as a process: usage, the exits on bad datasets and
// flags, error rows for datasets that cannot be measured, and a real run
// over the five dataset files the build makes.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "benchmarks.tvx.h"

namespace {

struct ProcessResult {
  int exit_status = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A folder of this run's own in the test's temporary folder (which may be
// the machine's common /tmp), made on first use; the environment below
// removes it, with every file the tests wrote there, when the tests end.
const std::string& RunFolder() {
  static const std::string folder = [] {
    std::string pattern = testing::TempDir() + "quillrun_test_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a folder " << pattern;
      return testing::TempDir();
    }
    return pattern + "/";
  }();
  return folder;
}

class RemoveRunFolder : public testing::Environment {
 public:
  void TearDown() override {
    if (RunFolder() != testing::TempDir()) std::filesystem::remove_all(RunFolder());
  }
};
[[maybe_unused]] testing::Environment* const remove_run_folder =
    testing::AddGlobalTestEnvironment(new RemoveRunFolder);

std::string TempPath(const std::string& name) { return RunFolder() + name; }

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ProcessResult RunQuillrun(const std::vector<std::string>& arguments) {
  const std::string out_path = TempPath("stdout");
  const std::string err_path = TempPath("stderr");
  std::string command = Quote(QUILLRUN_PATH);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  command += " >" + Quote(out_path) + " 2>" + Quote(err_path);
  const int status = std::system(command.c_str());
  ProcessResult result;
  if (status != -1 && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

std::string WriteTempFile(const std::string& name, const std::string& bytes) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string DatasetFile(const std::string& message_name,
                        const std::vector<std::string>& payloads = {}) {
  benchmarks::BenchmarkDataset dataset;
  dataset.set_name("d");
  dataset.set_message_name(message_name);
  for (const std::string& payload : payloads) dataset.add_payload(payload);
  std::string bytes;
  EXPECT_TRUE(dataset.SerializeToString(&bytes));
  return WriteTempFile("quillrun_dataset.tvxb", bytes);
}

// The five dataset files the build makes, in the order run_datasets.sh
// passes them, with their dataset names.
const std::vector<std::string> kDatasetNames = {
    "veltra_message1_tvx3", "veltra_message1_tvx2", "veltra_message2", "veltra_message3",
    "veltra_message4"};
const std::vector<std::string> kFixtureSuffixes = {"_parse_new", "_parse_reuse",
                                                   "_parse_newarena", "_serialize"};

TEST(QuillrunTest, WithoutADatasetPrintsUsageAndExitsWithOne) {
  const std::vector<std::string> argument_lists[] = {{}, {"--benchmark_min_time=0.01"}};
  for (const std::vector<std::string>& arguments : argument_lists) {
    ProcessResult result = RunQuillrun(arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err,
              "Usage: ./quillrun <input data>\n"
              "input data is in the format of \"benchmarks.tvx\"\n");
  }
}

TEST(QuillrunTest, UnknownMessageTypeExitsWithOne) {
  const std::string names[] = {"benchmarks.tvx3.VeltraMessage1 ", "benchmarks.tvx3.veltramessage1",
                               ""};
  for (const std::string& name : names) {
    ProcessResult result = RunQuillrun({DatasetFile(name)});
    EXPECT_EQ(result.exit_status, 1) << name;
    EXPECT_EQ(result.err, "Unknown message type: " + name);
  }
  // An empty file is an empty dataset, whose type name is empty.
  ProcessResult result = RunQuillrun({WriteTempFile("quillrun_empty.tvxb", "")});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "Unknown message type: ");
}

// The FATAL record is written as it stands, last (after the harness's word
// on a flag it could not read), and the run ends with status 1, not an abort.
TEST(QuillrunTest, UnreadableOrMalformedDatasetFailsACheckAndExitsWithOne) {
  struct Case {
    std::string argument;
    std::string expected_end;
  };
  const auto missing_file = [](const std::string& path) {
    return "[libtarvex FATAL :196] CHECK failed: file.is_open(): Couldn't find file '" + path +
           "', please make sure you are running this command from the benchmarks/ directory.\n";
  };
  const std::string missing = TempPath("no_such_file");
  const Case cases[] = {
      {missing, missing_file(missing)},
      // A flag that does not parse stays behind as a dataset path.
      {"--benchmark_repetitions=x", missing_file("--benchmark_repetitions=x")},
      {WriteTempFile("quillrun_truncated.tvxb", std::string("\x0a\x05" "ab", 4)),
       "[libtarvex FATAL :218] CHECK failed: dataset.ParseFromString(dataset_bytes): "},
      // A folder opens like a file; it must fail like a missing one.
      {testing::TempDir(), missing_file(testing::TempDir())},
      // A time the runner could never reach is a malformed flag, which stays
      // behind as a dataset path (and the run does not hang).
      {"--benchmark_min_time=nan", missing_file("--benchmark_min_time=nan")},
  };
  for (const Case& test : cases) {
    ProcessResult result = RunQuillrun({test.argument});
    EXPECT_EQ(result.exit_status, 1) << test.argument;
    EXPECT_TRUE(result.err.ends_with(test.expected_end)) << result.err;
  }
  // Datasets registered before the failing one are not run.
  ProcessResult result = RunQuillrun({DatasetFile("benchmarks.tvx2.VeltraMessage2"), missing});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, missing_file(missing));
}

// Datasets that cannot be measured fail their benchmarks through the
// harness's error rows, the other datasets still run, and the process exits
// with 1.
TEST(QuillrunTest, UnmeasurableDatasetsGiveErrorRowsAndExitWithOne) {
  struct Case {
    const char* what;
    std::vector<std::string> payloads;
    std::string error;
  };
  const Case cases[] = {
      {"a payload that does not parse",
       {"", std::string("\x0a\x05" "ab", 4)},
       "payload 1 of dataset 'd' does not parse"},
      {"no payloads", {}, "dataset 'd' holds no payloads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dataset = DatasetFile("benchmarks.tvx3.VeltraMessage1", c.payloads);
    ProcessResult result =
        RunQuillrun({"--benchmark_min_time=0.01", "--benchmark_format=json", dataset,
                     std::string(DATASET_DIR) + "/dataset.veltra_message1_tvx3.tvxb"});
    EXPECT_EQ(result.exit_status, 1) << result.err;
    const nlohmann::json report = nlohmann::json::parse(result.out);
    const nlohmann::json& runs = report.at("benchmarks");
    ASSERT_EQ(runs.size(), 8u);
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(runs[i].at("name").get<std::string>());
      const bool failed = i < 4;
      EXPECT_EQ(runs[i].value("error_occurred", false), failed);
      if (failed) {
        EXPECT_EQ(runs[i].at("error_message"), c.error);
      }
    }
  }
}

TEST(QuillrunTest, RunsTheFourFamiliesOfEveryDatasetInOrder) {
  std::vector<std::string> arguments = {"--benchmark_min_time=0.01", "--benchmark_format=json"};
  std::vector<std::string> expected;
  for (const std::string& dataset : kDatasetNames) {
    arguments.push_back(std::string(DATASET_DIR) + "/dataset." + dataset + ".tvxb");
    for (const std::string& suffix : kFixtureSuffixes) expected.push_back(dataset + suffix);
  }
  ProcessResult result = RunQuillrun(arguments);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const nlohmann::json report = nlohmann::json::parse(result.out);
  std::vector<std::string> names;
  for (const nlohmann::json& run : report.at("benchmarks")) {
    names.push_back(run.at("name").get<std::string>());
    EXPECT_FALSE(run.value("error_occurred", false)) << names.back();
    EXPECT_GT(run.at("bytes_per_second").get<double>(), 0) << names.back();
  }
  EXPECT_EQ(names, expected);
}

}  // namespace
