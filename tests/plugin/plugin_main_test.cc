// PluginMain as a process: what reaches standard output, standard error and
// the exit status for each way an exchange can end. Most rows run the
// example plugin program; rows that need a generator of their own run
// PluginMain in a forked child.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "plugin/plugin.h"
#include "tests/plugin/child_process.h"
#include "tests/plugin/request_builder.h"
#include "veltra/tarvex/io/zero_copy_stream.h"

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define PLUGIN_TEST_HAS_LEAK_CHECK 1
#endif

namespace veltra::tarvex::compiler {
namespace {

const std::string kPlugin = EXAMPLE_PLUGIN_PATH;

// Log records carry the line of the runtime's log site; the table compares
// texts, so "[libtarvex ERROR :211]" reads "[libtarvex ERROR :]" here.
std::string WithoutLogLines(std::string text) {
  for (size_t at = text.find("[libtarvex "); at != std::string::npos;
       at = text.find("[libtarvex ", at + 1)) {
    const size_t colon = text.find(':', at);
    const size_t close = text.find(']', at);
    if (colon == std::string::npos || close == std::string::npos || colon > close) continue;
    text.erase(colon + 1, close - colon - 1);
  }
  return text;
}

std::string Serialized(const CodeGeneratorRequest& request) {
  std::string bytes;
  EXPECT_TRUE(request.SerializeToString(&bytes));
  return bytes;
}

// a.tvx with message A, b.tvx importing it, both to generate.
CodeGeneratorRequest TwoFileRequest(const std::string& parameter = "") {
  return Request({SchemaFile("a.tvx", {}, "A"), SchemaFile("b.tvx", {"a.tvx"}, "B")},
                 {"a.tvx", "b.tvx"}, parameter);
}

// A request whose schema file leaves required fields of an option unset.
std::string RequestMissingRequiredFields() {
  CodeGeneratorRequest request = TwoFileRequest();
  request.mutable_schema_file(0)->mutable_options()->add_uninterpreted_option()->add_name();
  std::string bytes;
  EXPECT_TRUE(request.SerializePartialToString(&bytes));
  return bytes;
}

// A row of the failure table. `err` is the whole of standard error unless
// `err_contains` is set; a status of 0 means a response on standard output.
struct ProcessCase {
  const char* what;
  std::vector<std::string> args;
  std::string input;
  const char* stdout_path;
  int status;
  std::string err;
  bool err_contains = false;
};

TEST(PluginMainTest, FailureTable) {
  const std::string p = kPlugin + ": ";
  const std::string unparseable = p + "tvxc sent unparseable request to plugin.\n";
  const ProcessCase cases[] = {
      {"extra arguments: only the first is named",
       {"--foo", "bar"},
       Serialized(TwoFileRequest()),
       nullptr,
       1,
       p + "Unknown option: --foo\n"},
      {"malformed request", {}, "\x0a\xff", nullptr, 1, unparseable},
      {"request ending on a zero tag",
       {},
       std::string("\x12\x01x\x00\x12\x01y", 7),
       nullptr,
       1,
       unparseable},
      {"request ending on an end-group tag", {}, "\x0c", nullptr, 1, unparseable},
      {"request missing required fields",
       {},
       RequestMissingRequiredFields(),
       nullptr,
       1,
       "because it is missing required fields: ",
       true},
      {"request missing required fields: the harness line ends the report",
       {},
       RequestMissingRequiredFields(),
       nullptr,
       1,
       unparseable,
       true},
      {"schema file before its import: the builder's records only",
       {},
       Serialized(Request({SchemaFile("b.tvx", {"a.tvx"}), SchemaFile("a.tvx")}, {"b.tvx"})),
       nullptr,
       1,
       "[libtarvex ERROR :] Invalid tvx descriptor for file \"b.tvx\":"
       "[libtarvex ERROR :]   a.tvx: Import \"a.tvx\" has not been loaded."},
      {"file to generate without a descriptor",
       {},
       Serialized(Request({SchemaFile("a.tvx")}, {"a.tvx", "nope.tvx"})),
       nullptr,
       1,
       p + "tvxc asked plugin to generate a file but did not provide a descriptor for the "
           "file: nope.tvx\n"},
      {"standard output cannot be written",
       {},
       Serialized(TwoFileRequest()),
       "/dev/full",
       1,
       p + "Error writing to stdout.\n"},
      {"a generator's failure travels in the response",
       {},
       Serialized(TwoFileRequest("fail")),
       nullptr,
       0,
       ""},
      {"a plain exchange", {}, Serialized(TwoFileRequest()), nullptr, 0, ""},
  };
  for (const ProcessCase& c : cases) {
    SCOPED_TRACE(c.what);
    ChildResult result = RunProgram(kPlugin, c.args, c.input, c.stdout_path);
    result.err = WithoutLogLines(result.err);
    EXPECT_EQ(result.status, c.status);
    if (c.err_contains) {
      EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
      if (c.err.back() == '\n') {
        EXPECT_TRUE(result.err.ends_with(c.err)) << result.err;
      }
    } else {
      EXPECT_EQ(result.err, c.err);
    }
    if (c.status != 0) {
      // Nothing but a response ever reaches standard output.
      EXPECT_EQ(result.out, "");
      continue;
    }
    CodeGeneratorResponse response;
    ASSERT_TRUE(response.ParseFromString(result.out));
    EXPECT_TRUE(response.has_supported_features());
    // Two listings and the summary inserted into the first.
    ASSERT_EQ(response.file_size(), 3);
  }
}

TEST(PluginMainTest, ExtraArgumentsLeaveStandardInputUnread) {
  ChildResult result = RunProgram(kPlugin, {"-x"}, Serialized(TwoFileRequest()));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.input_consumed, 0);
  EXPECT_EQ(result.out, "");
}

TEST(PluginMainTest, ExamplePluginResponse) {
  ChildResult result = RunProgram(kPlugin, {}, Serialized(TwoFileRequest("fail:no luck")));
  ASSERT_EQ(result.status, 0);
  CodeGeneratorResponse response;
  ASSERT_TRUE(response.ParseFromString(result.out));
  EXPECT_EQ(response.error(), "no luck");
  ASSERT_EQ(response.file_size(), 3);
  EXPECT_EQ(response.file(0).name(), "a.tvx.listing");
  EXPECT_EQ(response.file(0).content(),
            "// Messages of a.tvx\n"
            "message test.A\n"
            "  1 optional int32 value\n"
            "// @@tvx_insertion_point(batch_summary)\n");
  EXPECT_EQ(response.file(1).name(), "b.tvx.listing");
  EXPECT_EQ(response.file(2).name(), "a.tvx.listing");
  EXPECT_EQ(response.file(2).insertion_point(), "batch_summary");
  // No version in the request: the default stands in.
  EXPECT_EQ(response.file(2).content(), "// 2 file(s) in this batch, from compiler 0.0.0\n");
}

// Opens `count` entries, each annotated with `path_length` negative path
// elements (ten bytes each on the wire, four in memory).
class BulkyGenerator : public CodeGenerator {
 public:
  BulkyGenerator(int count, int path_length) : count_(count), path_length_(path_length) {}
  bool Generate(const FileDescriptor*, const std::string&, GeneratorContext*,
                std::string*) const override {
    return true;
  }
  bool GenerateBatch(const std::vector<const FileDescriptor*>&, const std::string&,
                     GeneratorContext* context, std::string*) const override {
    GeneratedCodeInfo info;
    GeneratedCodeInfo_Annotation* annotation = info.add_annotation();
    for (int i = 0; i < path_length_; ++i) annotation->add_path(-1);
    for (int i = 0; i < count_; ++i) {
      delete context->OpenForInsertWithGeneratedCodeInfo("big.txt", "here", info);
    }
    return true;
  }

 private:
  int count_;
  int path_length_;
};

// A response over the 2 GB limit is refused before a byte is written: the
// compiler sees no response at all rather than a truncated one. About 850 MB
// of memory stand for 2.1 GB on the wire.
TEST(PluginMainTest, ResponseOverTwoGigabytesIsAWriteError) {
  char name[] = "big_response_test";
  char* argv[] = {name, nullptr};
  ChildResult result = RunInChild(Serialized(Request({}, {})), [&] {
    BulkyGenerator generator(210, 1 << 20);
    return PluginMain(1, argv, &generator);
  });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("exceeded maximum tarvex size of 2GB"), std::string::npos);
  EXPECT_TRUE(result.err.ends_with("big_response_test: Error writing to stdout.\n")) << result.err;
}

class ThrowingGenerator : public CodeGenerator {
 public:
  bool Generate(const FileDescriptor*, const std::string&, GeneratorContext* context,
                std::string*) const override {
    std::unique_ptr<io::ZeroCopyOutputStream> out(context->Open("partial.txt"));
    throw std::runtime_error("generator gave up");
  }
};

// The exception unwinds through PluginMain: nothing reaches standard output
// and nothing stays allocated.
TEST(PluginMainTest, GeneratorExceptionLeavesNoOutputAndNoLeak) {
  char name[] = "throwing_test";
  char* argv[] = {name, nullptr};
  ChildResult result = RunInChild(Serialized(TwoFileRequest()), [&] {
    ThrowingGenerator generator;
    try {
      PluginMain(1, argv, &generator);
    } catch (const std::runtime_error&) {
#ifdef PLUGIN_TEST_HAS_LEAK_CHECK
      if (__lsan_do_recoverable_leak_check() != 0) return 4;
#endif
      return 3;
    }
    return 0;
  });
  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace veltra::tarvex::compiler
