// The dataset files written from the repository's schemas, read back with an
// independent reader; reproducibility under a seed; and the errors of the
// command line and of the schema loading.
#include "tools/datasetgen/datasets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/tools/datasetgen/payload_checker.h"
#include "tools/datasetgen/command_line.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/source_tree.h"

namespace datasetgen {
namespace {

namespace fs = std::filesystem;

// The macro comes from the build and names the root of the source tree, where the tests find the
// real schemas.
const std::string kSourceDir = TARVEX_SOURCE_DIR;

// Each test gets an empty directory of its own and drives the tool through its command-line entry
// point in the same process. Run captures both output streams, Generate expects success, and Read
// and ReadDataset take the written files apart again.
class DatasetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // directories.
    root_ = fs::temp_directory_path() /
            ("datasetgen_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted earlier run with the same process id may have left, so tests that
    // check for missing files start from nothing.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  int Run(std::vector<std::string> args) {
    // The streams are emptied first, so after a call they hold the text of that call alone.
    out_.str("");
    err_.str("");
    return RunDatasetgen(args, out_, err_);
  }
  // Writes the benchmark datasets into `dir` under `seed`.
  void Generate(const std::string& dir, const std::string& seed) {
    // A failed ASSERT in this helper only leaves the helper. The calling test goes on, and its
    // later reads then fail too.
    ASSERT_EQ(Run({"-I", kSourceDir, "-I", kSourceDir + "/benchmarks",
                   "--out_dir=" + (root_ / dir).string(), "--seed=" + seed}),
              0)
        << err_.str();
  }
  // A file that cannot be opened reads as an empty string, with no error of its own.
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  struct Dataset {
    std::string name;
    std::string message_name;
    std::vector<std::string> payloads;
  };
  Dataset ReadDataset(const std::string& dir, const DatasetSpec& spec) {
    Dataset dataset;
    std::vector<std::pair<int, std::string>> fields;
    // The file is itself a sequence of length-delimited fields: 1 is the dataset name, 2 the
    // message type and 3 one payload, repeated. Any other number is reported as a failure.
    EXPECT_TRUE(ReadLengthDelimitedFields(Read(root_ / dir / DatasetFileName(spec)), &fields))
        << spec.name;
    for (auto& [number, bytes] : fields) {
      if (number == 1) dataset.name = bytes;
      else if (number == 2) dataset.message_name = bytes;
      else if (number == 3) dataset.payloads.push_back(bytes);
      else ADD_FAILURE() << spec.name << ": field " << number;
    }
    return dataset;
  }

  fs::path root_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(DatasetsTest, EveryPayloadIsAValidEncodingOfItsType) {
  Generate("out", "1");
  // The schemas are loaded a second time here, apart from the tool's run, so the payloads are
  // judged against the schema files and not against the tool's own view of them.
  tvxgen::DiskSourceTree tree({kSourceDir, kSourceDir + "/benchmarks"});
  tvxgen::Diagnostics diagnostics;
  tvxgen::SchemaSet schemas(&tree, &diagnostics);
  for (const DatasetSpec& spec : BenchmarkDatasets()) schemas.Load(spec.schema_file);
  ASSERT_TRUE(schemas.Resolve()) << diagnostics.ToString();
  PayloadChecker checker(schemas.files());

  // Pins the number of datasets, so an empty or shortened list cannot make the loop below pass
  // without checking anything.
  ASSERT_EQ(BenchmarkDatasets().size(), 5u);
  for (const DatasetSpec& spec : BenchmarkDatasets()) {
    SCOPED_TRACE(spec.name);
    // The tool has to report the path of each file it wrote on its normal output.
    EXPECT_NE(out_.str().find((root_ / "out" / DatasetFileName(spec)).string()),
              std::string::npos);
    const Dataset dataset = ReadDataset("out", spec);
    EXPECT_EQ(dataset.name, spec.name);
    EXPECT_EQ(dataset.message_name, spec.message_name);
    EXPECT_EQ(dataset.payloads.size(), static_cast<size_t>(spec.payload_count));
    // The type is looked up by full name over all loaded files, since the message may be declared
    // in a file that the schema imports.
    const tvxgen::Message* type = nullptr;
    for (const tvxgen::File* file : schemas.files()) {
      for (const tvxgen::Message* message : tvxgen::PostOrderMessages(*file)) {
        if (message->full_name == spec.message_name) type = message;
      }
    }
    ASSERT_NE(type, nullptr);
    for (size_t i = 0; i < dataset.payloads.size(); ++i) {
      EXPECT_EQ(checker.Check(*type, dataset.payloads[i]), "") << "payload " << i;
    }
  }
  // The counters add up over all datasets. They show that groups, message-set items and extensions
  // did occur, so the checks above covered them.
  EXPECT_GT(checker.seen().groups, 0);
  EXPECT_GT(checker.seen().message_set_items, 0);
  EXPECT_GT(checker.seen().extensions, 0);
}

TEST_F(DatasetsTest, TheSeedDecidesTheBytes) {
  Generate("first", "7");
  Generate("again", "7");
  Generate("other", "8");
  for (const DatasetSpec& spec : BenchmarkDatasets()) {
    SCOPED_TRACE(spec.name);
    const std::string first = Read(root_ / "first" / DatasetFileName(spec));
    // Without this, two missing files would compare as equal empty strings.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, Read(root_ / "again" / DatasetFileName(spec)));
    const Dataset a = ReadDataset("first", spec);
    const Dataset b = ReadDataset("other", spec);
    ASSERT_EQ(a.payloads.size(), b.payloads.size());
    for (size_t i = 0; i < a.payloads.size(); ++i) {
      // Compared payload by payload: a seed that changed only some of them would still give files
      // that differ as a whole.
      EXPECT_NE(a.payloads[i], b.payloads[i]) << "payload " << i;
    }
  }
}

TEST_F(DatasetsTest, BadCommandLinesFailWithAClearError) {
  const std::string out = "--out_dir=" + (root_ / "out").string();
  // The root exists but holds no schemas, which is how the first row gets its "not found" error.
  const std::string empty_root = root_.string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  };
  // Each row breaks one thing and leaves the rest usable. The last seed is 2^64, one more than a
  // uint64_t can hold, so it tests overflow and not syntax.
  const Case kCases[] = {
      {"schemas missing under the roots", {"-I", empty_root, out},
       "datasets/veltra_message2/benchmark_message2.tvx: is not found under any -I root"},
      {"no output directory", {"-I", kSourceDir}, "--out_dir is required"},
      {"unknown flag", {"-I", kSourceDir, out, "--fast"}, "unknown flag \"--fast\""},
      {"stray argument", {"-I", kSourceDir, out, "x.tvx"}, "unexpected argument \"x.tvx\""},
      {"-I without a directory", {out, "-I"}, "-I needs a directory"},
      {"seed not a number", {"-I", kSourceDir, out, "--seed=abc"}, "--seed needs"},
      {"negative seed", {"-I", kSourceDir, out, "--seed=-1"}, "--seed needs"},
      {"seed too large", {"-I", kSourceDir, out, "--seed=18446744073709551616"}, "--seed needs"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Run(c.args), 1) << c.what;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.what << ": " << err_.str();
    // The output directory must not even be created when the command line is rejected.
    EXPECT_FALSE(fs::exists(root_ / "out")) << c.what;
  }
}

TEST_F(DatasetsTest, SchemaProblemsStopBeforeAnyFileIsWritten) {
  struct Case {
    const char* what;
    const char* schema;
    std::string out_dir;
    const char* message;
  };
  const std::string out = (root_ / "out").string();
  // An ordinary file where the last row needs a directory, so creating "out" beneath it has to
  // fail.
  std::ofstream(root_ / "plain_file") << "x";
  const Case kCases[] = {
      {"unknown type", "syntax = \"tvx2\"; package fx; message A {}", out,
       "dataset \"second\": unknown message type \"fx.B\""},
      {"broken schema", "syntax = \"tvx2\"; package fx; message A {", out, "fx.tvx:1:"},
      {"output directory is a file", "syntax = \"tvx2\"; package fx; message A {} message B {}",
       (root_ / "plain_file" / "out").string(), "cannot create"},
  };
  for (const Case& c : kCases) {
    tvxgen::MemorySourceTree tree;
    tree.Add("fx.tvx", c.schema);
    // The first dataset is valid in the unknown-type row and only the second names a missing
    // message. This shows that all types are resolved before the first file is written.
    const std::vector<DatasetSpec> specs = {{"first", "fx.A", "fx.tvx", 2, {}},
                                            {"second", "fx.B", "fx.tvx", 2, {}}};
    // WriteDatasets is called directly and not through Run, so the error text of the previous row
    // has to be cleared here.
    err_.str("");
    EXPECT_FALSE(WriteDatasets(tree, specs, 1, c.out_dir, out_, err_)) << c.what;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.what << ": " << err_.str();
    EXPECT_FALSE(fs::exists(root_ / "out")) << c.what;
  }
}

}  // namespace
}  // namespace datasetgen
