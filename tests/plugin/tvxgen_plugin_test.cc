// tvxgen and genplug together: the request tvxgen writes is one the plugin
// harness reads and builds, and `tvxgen --plugin` with the example plugin
// turns the program's 18 schema files into 18 listings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "plugin/plugin.h"
#include "tests/plugin/child_process.h"
#include "tests/program_schemas.h"
#include "tools/tvxgen/plugin_request.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/source_tree.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/version_check.h"

namespace veltra::tarvex::compiler {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = TARVEX_SOURCE_DIR;

// The source path of a registered path: dataset schemas live under
// benchmarks/.
std::string SourcePath(const std::string& registered) {
  // The direct path wins when both exist. A path found under neither root still comes back with
  // the benchmarks/ prefix, so a missing schema shows up in the program that opens it, not here.
  const fs::path direct = kSourceDir / registered;
  return (fs::exists(direct) ? direct : kSourceDir / "benchmarks" / registered).string();
}

// A file that can't be opened gives an empty string, so a missing listing appears as a failed
// comparison in the caller.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes no output and records how many messages each built descriptor holds, so the test can
// compare what the harness built with what tvxgen loaded.
class GeneratorCountingMessages : public CodeGenerator {
 public:
  bool Generate(const FileDescriptor* file, const std::string&, GeneratorContext*,
                std::string*) const override {
    message_counts[file->name()] = file->message_type_count();
    return true;
  }
  // Mutable because Generate is const. Keyed by file name, so the map's size is the number of
  // distinct files generated.
  mutable std::map<std::string, int> message_counts;
};

TEST(TvxgenPluginTest, TvxgenRequestBuildsInTheHarness) {
  tvxgen::DiskSourceTree tree({kSourceDir.string(), (kSourceDir / "benchmarks").string()});
  tvxgen::Diagnostics diagnostics;
  tvxgen::SchemaSet schemas(&tree, &diagnostics);
  std::vector<const tvxgen::File*> targets;
  // The targets keep the order of kProgramSchemas, which the index comparisons below rely on.
  for (const std::string& path : kProgramSchemas) targets.push_back(schemas.Load(path));
  ASSERT_TRUE(schemas.Resolve()) << diagnostics.ToString();

  CodeGeneratorRequest request;
  ASSERT_TRUE(
      request.ParseFromString(tvxgen::EncodePluginRequest(schemas.files(), targets, "key=value")));
  ASSERT_EQ(request.file_to_generate_size(), 18);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(request.file_to_generate(i), kProgramSchemas[i]);
  EXPECT_EQ(request.parameter(), "key=value");
  // The runtime's version, 3.17.3.
  EXPECT_EQ(request.compiler_version().major_() * 1000000 +
                request.compiler_version().minor_() * 1000 + request.compiler_version().patch(),
            kTarvexRuntimeVersion);
  EXPECT_FALSE(request.compiler_version().has_suffix());
  // Each schema file comes after everything it imports.
  std::set<std::string> seen;
  // The harness rejects a file whose import has not been loaded yet, so order matters. A name
  // enters the set after its own imports are checked, which makes a self-import or a later import
  // fail here.
  for (const FileDescriptorTvx& file : request.schema_file()) {
    for (const std::string& import : file.dependency()) {
      EXPECT_TRUE(seen.count(import)) << file.name() << " before " << import;
    }
    seen.insert(file.name());
  }

  GeneratorCountingMessages generator;
  CodeGeneratorResponse response;
  std::string error;
  // A generator's failure travels inside the response, so the error field is checked apart from
  // the return value.
  ASSERT_TRUE(GenerateCode(request, generator, &response, &error)) << error;
  EXPECT_FALSE(response.has_error()) << response.error();
  // This must come before the loop: operator[] inserts a zero for a file that was never generated,
  // which would pass as the right count for a file without messages.
  ASSERT_EQ(generator.message_counts.size(), 18u);
  for (size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(generator.message_counts[kProgramSchemas[i]],
              static_cast<int>(targets[i]->messages.size()))
        << kProgramSchemas[i];
  }
}

// Runs the real tvxgen with the example plugin, writing to a directory named after the process id
// so that test processes running at once don't share it.
class TvxgenWithExamplePluginTest : public ::testing::Test {
 protected:
  TvxgenWithExamplePluginTest() {
    out_ = fs::temp_directory_path() / ("tvxgen_plugin_test_" + std::to_string(getpid()));
    // Leftovers under a reused process id would be counted as listings. The directory is not
    // created again here, so a test can tell from its absence that nothing was written.
    fs::remove_all(out_);
  }
  ~TvxgenWithExamplePluginTest() override { fs::remove_all(out_); }

  // The extra options go ahead of the schema paths, and the schemas follow in kProgramSchemas
  // order, which makes benchmarks.tvx the first file of the batch.
  ChildResult RunTvxgen(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-I",
                                     kSourceDir.string(),
                                     "-I",
                                     (kSourceDir / "benchmarks").string(),
                                     std::string("--plugin=") + EXAMPLE_PLUGIN_PATH,
                                     "--plugin_out=" + out_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const std::string& path : kProgramSchemas) args.push_back(SourcePath(path));
    return RunProgram(TVXGEN_PATH, args, "");
  }

  fs::path out_;
};

TEST_F(TvxgenWithExamplePluginTest, WritesOneListingPerSchemaFile) {
  ChildResult result = RunTvxgen({});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  int listings = 0;
  // Adds 1 for a regular file and 0 for a directory, so the nested directories of the registered
  // paths don't count.
  for (const auto& entry : fs::recursive_directory_iterator(out_))
    listings += entry.is_regular_file();
  EXPECT_EQ(listings, 18);
  for (const std::string& path : kProgramSchemas) {
    SCOPED_TRACE(path);
    // The rfind below starts at position 0 and so can match only at the very start; a missing or
    // empty listing gives npos, not 0.
    const std::string listing = ReadFile(out_ / (path + ".listing"));
    // Files of enums only list no message.
    EXPECT_EQ(listing.rfind("// Messages of " + path + "\n", 0), 0u);
    EXPECT_TRUE(listing.ends_with("// @@tvx_insertion_point(batch_summary)\n"));
  }
  // The first listing also receives the batch summary. It lands above the marker, which stays
  // last, so the suffix check in the loop holds for this file too.
  EXPECT_EQ(ReadFile(out_ / "benchmarks.tvx.listing"),
            "// Messages of benchmarks.tvx\n"
            "message benchmarks.BenchmarkDataset\n"
            "  1 optional string name\n"
            "  2 optional string message_name\n"
            "  3 repeated bytes payload\n"
            "// 18 file(s) in this batch, from compiler 3.17.3\n"
            "// @@tvx_insertion_point(batch_summary)\n");
}

// A plugin sees map fields as the runtime does (repeated fields of their
// entry types) and services with their methods.
TEST_F(TvxgenWithExamplePluginTest, MapsAndServicesReachThePlugin) {
  // Calls RunProgram directly because RunTvxgen would add all 18 program schemas to the command
  // line.
  const ChildResult result =
      RunProgram(TVXGEN_PATH,
                 {"-I", kSourceDir.string(), std::string("--plugin=") + EXAMPLE_PLUGIN_PATH,
                  "--plugin_out=" + out_.string(), SourcePath("tests/tarvex/map_tvx3_messages.tvx")},
                 "");
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string listing = ReadFile(out_ / "tests/tarvex/map_tvx3_messages.tvx.listing");
  for (const char* line : {
           "  2 repeated tvxtest.maps.Maps.PointsEntry points\n",
           "message tvxtest.maps.Maps.PointsEntry\n  1 optional string key\n"
           "  2 optional tvxtest.maps.Point value\n",
           "message tvxtest.maps.Maps.ShadesEntry\n  1 optional int64 key\n  2 optional enum value\n",
           "service tvxtest.maps.MapStore\n"
           "  rpc Put (tvxtest.maps.Maps) returns (tvxtest.maps.Point)\n"
           "  rpc Stream (stream tvxtest.maps.Maps) returns (stream tvxtest.maps.Maps)\n",
       }) {
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\nin\n" << listing;
  }
}

// For this parameter the plugin exits with 0 and sends the bare error "no luck" together with its
// files. The "benchmarks.tvx: " prefix is therefore tvxgen's, and the files must be dropped even
// though they arrived.
TEST_F(TvxgenWithExamplePluginTest, GeneratorFailureIsReportedAndNothingWritten) {
  ChildResult result = RunTvxgen({"--plugin_parameter=fail:no luck"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "benchmarks.tvx: no luck\n");
  EXPECT_FALSE(fs::exists(out_));
}

}  // namespace
}  // namespace veltra::tarvex::compiler
