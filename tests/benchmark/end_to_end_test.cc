// A registered fixture run through the command line as the driver runs it:
// console on standard output, then JSON and CSV, each also written to a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "benchmark/harness.h"
#include "tests/benchmark/test_support.h"

namespace benchmark {
namespace {

// Parses a few "payloads" in turn and counts their bytes, like the driver's
// fixtures; its dataset name needs escaping in JSON and quoting in CSV.
class PayloadFixture : public Fixture {
 public:
  PayloadFixture(const std::string& dataset, const char* suffix)
      : payloads_({"abc", "defgh", "ij"}) {
    SetFamilyName((dataset + suffix).c_str());
  }
  void BenchmarkBody(State& state) override {
    const size_t n = payloads_.size();
    size_t i = 0;
    int64_t total = 0;
    while (state.KeepRunning()) {
      size_t checksum = 0;
      for (char c : payloads_[i]) checksum += static_cast<unsigned char>(c);
      internal::KeepPointerAlive(&checksum);
      total += static_cast<int64_t>(payloads_[i].size());
      i = i + 1 == n ? 0 : i + 1;
    }
    state.SetBytesCount(total);
  }

 private:
  std::vector<std::string> payloads_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BenchmarkRegistry::Global().Clear();
    RegisterBenchmarkObject(new PayloadFixture("tiny", "_parse_new"));
    RegisterBenchmarkObject(new PayloadFixture("odd \"set\", v2", "_serialize"));
  }
  void TearDown() override { BenchmarkRegistry::Global().Clear(); }

  // Parses `args` as the driver's command line, runs, and returns standard
  // output; the dataset path stays behind.
  std::string RunCommandLine(std::vector<std::string> args) {
    args.insert(args.begin(), "quillrun");
    args.push_back("dataset.bin");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    int argc = static_cast<int>(argv.size());
    InitFromCommandLine(&argc, argv.data());
    EXPECT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "dataset.bin");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunAllBenchmarks(), 2u);
    err_ = ::testing::internal::GetCapturedStderr();
    return ::testing::internal::GetCapturedStdout();
  }

  testing::FlagSaver saver_;
  std::string err_;
  const std::string out_path_ = ::testing::TempDir() + "end_to_end_report";
};

TEST_F(EndToEndTest, ConsoleTableWithJsonFile) {
  const std::string out = RunCommandLine({"--benchmark_min_time=0.001", "--benchmark_color=false",
                                          "--benchmark_out=" + out_path_});
  EXPECT_EQ(err_.rfind("Run on (", 0), 0u) << err_;
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 5u) << out;
  const size_t width = std::string("odd \"set\", v2_serialize").size();
  EXPECT_EQ(lines[0], std::string(width + 40, '-'));
  EXPECT_EQ(lines[1], std::string("Benchmark") + std::string(width - 9, ' ') +
                          "          Time           CPU Iterations");
  EXPECT_EQ(lines[3].rfind("tiny_parse_new ", 0), 0u);
  EXPECT_EQ(lines[4].rfind("odd \"set\", v2_serialize ", 0), 0u);
  for (size_t row : {3u, 4u}) {
    EXPECT_EQ(lines[row].substr(width + 11, 3), " ns") << lines[row];
    EXPECT_EQ(lines[row].substr(width + 25, 3), " ns") << lines[row];
    EXPECT_NE(lines[row].find("B/s"), std::string::npos) << lines[row];
  }

  const nlohmann::json document = nlohmann::json::parse(ReadFile(out_path_));
  EXPECT_GE(document["context"]["num_cpus"].get<int>(), 1);
  const auto& runs = document["benchmarks"];
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["name"], "tiny_parse_new");
  EXPECT_EQ(runs[1]["name"], "odd \"set\", v2_serialize");
  for (const auto& run : runs) {
    EXPECT_GE(run["iterations"].get<int64_t>(), 1);
    EXPECT_EQ(run["time_unit"], "ns");
    EXPECT_GT(run["bytes_per_second"].get<int64_t>(), 0);
  }
  std::remove(out_path_.c_str());
}

TEST_F(EndToEndTest, JsonOnStdoutWithCsvFile) {
  const std::string out =
      RunCommandLine({"--benchmark_format=json", "--benchmark_min_time=0.001",
                      "--benchmark_repetitions=2", "--benchmark_out_format=csv",
                      "--benchmark_out=" + out_path_});
  EXPECT_EQ(err_, "");  // the JSON context goes to standard output
  const nlohmann::json document = nlohmann::json::parse(out);
  std::vector<std::string> names;
  for (const auto& run : document["benchmarks"]) names.push_back(run["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "tiny_parse_new", "tiny_parse_new", "tiny_parse_new_mean",
                       "tiny_parse_new_stddev", "odd \"set\", v2_serialize",
                       "odd \"set\", v2_serialize", "odd \"set\", v2_serialize_mean",
                       "odd \"set\", v2_serialize_stddev"}));
  EXPECT_EQ(document["benchmarks"][3]["iterations"], 0);

  // The CSV file starts with the context lines, then the table.
  const std::string file = ReadFile(out_path_);
  const size_t header = file.find("name,iterations,");
  ASSERT_NE(header, std::string::npos) << file;
  EXPECT_EQ(file.rfind("Run on (", 0), 0u);
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(testing::ParseCsv(file.substr(header), &rows));
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[5][0], "odd \"set\", v2_serialize");
  EXPECT_EQ(rows[4][0], "tiny_parse_new_stddev");
  for (const auto& row : rows) EXPECT_EQ(row.size(), 10u);
  EXPECT_EQ(rows[1][4], "ns");
  std::remove(out_path_.c_str());
}

TEST_F(EndToEndTest, CsvOnStdout) {
  const std::string out =
      RunCommandLine({"--benchmark_format=csv", "--benchmark_min_time=0.001"});
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(testing::ParseCsv(out, &rows)) << out;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][0], "tiny_parse_new");
  EXPECT_EQ(rows[2][0], "odd \"set\", v2_serialize");
  EXPECT_GT(std::stod(rows[2][5]), 0);  // bytes per second
  EXPECT_EQ(err_.rfind("Run on (", 0), 0u);
}

}  // namespace
}  // namespace benchmark
