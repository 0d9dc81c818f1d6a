// GenerateCode and the response context, run in process: how the request's
// schema files become the generator's input, how the generator's outcome
// lands in the response, and how files opened through the context become
// file entries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include "plugin/plugin.h"
#include "tests/plugin/request_builder.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/io/zero_copy_stream.h"

namespace veltra::tarvex::compiler {
namespace {

// What the generator saw, and what it does: `act` plays GenerateBatch.
struct ScriptedGenerator : CodeGenerator {
  using Action = std::function<bool(const std::vector<const FileDescriptor*>&, GeneratorContext*,
                                    std::string*)>;
  explicit ScriptedGenerator(Action action = nullptr) : act(std::move(action)) {}

  bool Generate(const FileDescriptor*, const std::string&, GeneratorContext*,
                std::string*) const override {
    return true;
  }
  bool GenerateBatch(const std::vector<const FileDescriptor*>& files, const std::string& parameter,
                     GeneratorContext* context, std::string* error) const override {
    ++calls;
    seen_files = files;
    seen_parameter = parameter;
    context->GetCompilerVersion(&seen_version);
    return act ? act(files, context, error) : true;
  }
  uint64_t FeatureMask() const override { return 0x8000000000000005u; }

  Action act;
  mutable int calls = 0;
  mutable std::vector<const FileDescriptor*> seen_files;
  mutable std::string seen_parameter;
  mutable Version seen_version;
};

void Write(io::ZeroCopyOutputStream* stream, const std::string& text) {
  void* data;
  int size;
  ASSERT_TRUE(stream->Next(&data, &size));
  ASSERT_GE(size, static_cast<int>(text.size()));
  std::memcpy(data, text.data(), text.size());
  stream->BackUp(size - static_cast<int>(text.size()));
}

// A file entry opened, written with `text` and closed.
bool WriteFile(GeneratorContext* context, const std::string& name, const std::string& text) {
  std::unique_ptr<io::ZeroCopyOutputStream> out(context->Open(name));
  Write(out.get(), text);
  return true;
}

const std::string kUnchanged = "unchanged";
const char kNoDescription[] = "Code generator returned false but provided no error description.";

// One row of the exchange table: a request, a generator, and what must come
// out of GenerateCode.
struct ExchangeCase {
  const char* what;
  std::vector<FileDescriptorTvx> files;
  std::vector<std::string> to_generate;
  ScriptedGenerator::Action act;
  bool generated;           // GenerateCode's result
  std::string error;        // its error text afterwards
  int batch_calls;          // how often GenerateBatch ran
  bool has_response_error;  // the response's error text, when present:
  std::string response_error;
  int response_files;
};

TEST(GenerateCodeTest, ExchangeTable) {
  const auto fail_with = [](const char* text) {
    return [text](const auto&, GeneratorContext*, std::string* error) {
      *error = text;
      return false;
    };
  };
  const ExchangeCase cases[] = {
      {"empty request runs the generator with no files",
       {},
       {},
       nullptr,
       true,
       kUnchanged,
       1,
       false,
       "",
       0},
      {"a name to generate without a schema file",
       {SchemaFile("a.tvx")},
       {"a.tvx", "missing.tvx"},
       nullptr,
       false,
       "tvxc asked plugin to generate a file but did not provide a descriptor for the file: "
       "missing.tvx",
       0,
       false,
       "",
       0},
      {"a file listed before its import does not build",
       {SchemaFile("b.tvx", {"a.tvx"}), SchemaFile("a.tvx")},
       {"b.tvx"},
       nullptr,
       false,
       kUnchanged,
       0,
       false,
       "",
       0},
      {"the same file twice with one content builds once",
       {SchemaFile("a.tvx", {}, "A"), SchemaFile("a.tvx", {}, "A")},
       {"a.tvx"},
       nullptr,
       true,
       kUnchanged,
       1,
       false,
       "",
       0},
      {"the same name with another content does not build",
       {SchemaFile("a.tvx", {}, "A"), SchemaFile("a.tvx", {}, "B")},
       {"a.tvx"},
       nullptr,
       false,
       kUnchanged,
       0,
       false,
       "",
       0},
      {"an invalid schema file does not build",
       {[] {
         FileDescriptorTvx file = SchemaFile("bad.tvx", {}, "A");
         file.add_message_type()->set_name("A");
         return file;
       }()},
       {},
       nullptr,
       false,
       kUnchanged,
       0,
       false,
       "",
       0},
      {"generator false without a text",
       {SchemaFile("a.tvx")},
       {"a.tvx"},
       [](const auto&, GeneratorContext*, std::string*) { return false; },
       true,
       kUnchanged,
       1,
       true,
       kNoDescription,
       0},
      {"generator false with a text",
       {SchemaFile("a.tvx")},
       {"a.tvx"},
       fail_with("no luck"),
       true,
       kUnchanged,
       1,
       true,
       "no luck",
       0},
      {"generator true with a text keeps the text",
       {SchemaFile("a.tvx")},
       {"a.tvx"},
       [](const auto&, GeneratorContext*, std::string* error) {
         *error = "just saying";
         return true;
       },
       true,
       kUnchanged,
       1,
       true,
       "just saying",
       0},
      {"files opened before a failure stay beside the error",
       {SchemaFile("a.tvx")},
       {"a.tvx"},
       [](const auto&, GeneratorContext* context, std::string* error) {
         WriteFile(context, "one.txt", "1");
         WriteFile(context, "two.txt", "2");
         *error = "half done";
         return false;
       },
       true,
       kUnchanged,
       1,
       true,
       "half done",
       2},
  };
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    CodeGeneratorRequest request = Request(c.files, c.to_generate);
    ScriptedGenerator generator(c.act);
    CodeGeneratorResponse response;
    std::string error = kUnchanged;
    EXPECT_EQ(GenerateCode(request, generator, &response, &error), c.generated);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(generator.calls, c.batch_calls);
    // The feature bits are announced exactly when the generator ran.
    EXPECT_EQ(response.has_supported_features(), c.generated);
    if (c.generated) {
      EXPECT_EQ(response.supported_features(), 0x8000000000000005u);
    }
    EXPECT_EQ(response.has_error(), c.has_response_error);
    EXPECT_EQ(response.error(), c.response_error);
    EXPECT_EQ(response.file_size(), c.response_files);
  }
}

TEST(GenerateCodeTest, FilesReachTheGeneratorInRequestOrderWithDuplicates) {
  CodeGeneratorRequest request =
      Request({SchemaFile("a.tvx", {}, "A"), SchemaFile("b.tvx", {"a.tvx"}, "B")},
              {"b.tvx", "a.tvx", "b.tvx"}, "key=value");
  ScriptedGenerator generator(
      [](const std::vector<const FileDescriptor*>& files, GeneratorContext* context, std::string*) {
        // Each descriptor is whole and usable while the generator runs.
        EXPECT_EQ(files[0]->message_type(0)->full_name(), "test.B");
        EXPECT_EQ(files[0]->dependency(0), files[1]);
        EXPECT_EQ(files[1]->name(), "a.tvx");
        std::vector<const FileDescriptor*> listed = {nullptr};
        context->ListParsedFiles(&listed);
        EXPECT_EQ(listed, files);
        return true;
      });
  CodeGeneratorResponse response;
  std::string error;
  ASSERT_TRUE(GenerateCode(request, generator, &response, &error));
  ASSERT_EQ(generator.seen_files.size(), 3u);
  EXPECT_EQ(generator.seen_files[0], generator.seen_files[2]);
  EXPECT_EQ(generator.seen_parameter, "key=value");
}

TEST(GenerateCodeTest, CompilerVersionIsTheRequestsOrTheDefault) {
  ScriptedGenerator generator;
  CodeGeneratorResponse response;
  std::string error;
  CodeGeneratorRequest request = Request({}, {});
  ASSERT_TRUE(GenerateCode(request, generator, &response, &error));
  EXPECT_FALSE(generator.seen_version.has_major_());
  EXPECT_FALSE(generator.seen_version.has_suffix());

  request.mutable_compiler_version()->set_major_(3);
  request.mutable_compiler_version()->set_minor_(17);
  request.mutable_compiler_version()->set_suffix("rc1");
  ASSERT_TRUE(GenerateCode(request, generator, &response, &error));
  EXPECT_EQ(generator.seen_version.major_(), 3);
  EXPECT_EQ(generator.seen_version.minor_(), 17);
  EXPECT_FALSE(generator.seen_version.has_patch());
  EXPECT_EQ(generator.seen_version.suffix(), "rc1");
}

// The harness catches nothing; the pool, the descriptors and the context
// unwind with the exception. The sanitizer build's leak check at exit fails
// this program if anything is left behind.
TEST(GenerateCodeTest, GeneratorExceptionPassesThroughWithoutLeaks) {
  CodeGeneratorRequest request =
      Request({SchemaFile("a.tvx", {}, "A"), SchemaFile("b.tvx", {"a.tvx"}, "B")}, {"b.tvx"});
  ScriptedGenerator generator([](const auto&, GeneratorContext* context, std::string*) -> bool {
    WriteFile(context, "partial.txt", "so far");
    throw std::runtime_error("generator gave up");
  });
  CodeGeneratorResponse response;
  std::string error;
  EXPECT_THROW(GenerateCode(request, generator, &response, &error), std::runtime_error);
  EXPECT_EQ(response.file_size(), 1);
  EXPECT_FALSE(response.has_supported_features());
}

// The context on its own, over a response and a list of its own.
class ResponseContextTest : public ::testing::Test {
 protected:
  ResponseContextTest() : context_(Version::default_instance(), &response_, parsed_) {}

  std::string ContentOf(int index) const { return response_.file(index).content(); }

  CodeGeneratorResponse response_;
  std::vector<const FileDescriptor*> parsed_ = {nullptr, nullptr};
  GeneratorResponseContext context_;
};

TEST_F(ResponseContextTest, OpenedEntriesKeepOrderNamesAndPresence) {
  WriteFile(&context_, "same.txt", "first");
  WriteFile(&context_, "same.txt", "second");
  delete context_.Open("never_written.txt");
  delete context_.Open("");
  ASSERT_EQ(response_.file_size(), 4);
  EXPECT_EQ(response_.file(0).name(), "same.txt");
  EXPECT_EQ(ContentOf(0), "first");
  EXPECT_EQ(response_.file(1).name(), "same.txt");
  EXPECT_EQ(ContentOf(1), "second");
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CodeGeneratorResponse_File& file = response_.file(i);
    EXPECT_TRUE(file.has_name());
    EXPECT_TRUE(file.has_content());
    EXPECT_FALSE(file.has_insertion_point());
    EXPECT_FALSE(file.has_generated_code_info());
  }
  EXPECT_EQ(ContentOf(2), "");
  EXPECT_EQ(response_.file(3).name(), "");
}

TEST_F(ResponseContextTest, InterleavedStreamsKeepWhatEachHandedOut) {
  std::unique_ptr<io::ZeroCopyOutputStream> a(context_.Open("a"));
  std::unique_ptr<io::ZeroCopyOutputStream> b(context_.Open("b"));
  void* data;
  int size_a1, size_b, size_a2;
  ASSERT_TRUE(a->Next(&data, &size_a1));
  std::memset(data, 'a', size_a1);
  ASSERT_TRUE(b->Next(&data, &size_b));
  std::memset(data, 'b', size_b);
  b->BackUp(size_b - 3);
  ASSERT_TRUE(a->Next(&data, &size_a2));
  std::memset(data, 'A', size_a2);
  a->BackUp(5);
  a.reset();
  b.reset();
  // Space handed out and not backed up stays, written or not.
  EXPECT_EQ(ContentOf(0), std::string(size_a1, 'a') + std::string(size_a2 - 5, 'A'));
  EXPECT_EQ(ContentOf(1), "bbb");
  std::unique_ptr<io::ZeroCopyOutputStream> c(context_.Open("c"));
  ASSERT_TRUE(c->Next(&data, &size_b));
  c.reset();
  EXPECT_EQ(ContentOf(2), std::string(size_b, '\0'));
}

TEST_F(ResponseContextTest, InsertionPointAndCodeInfoAreCopiedAtOpen) {
  GeneratedCodeInfo info;
  GeneratedCodeInfo_Annotation* annotation = info.add_annotation();
  annotation->add_path(4);
  annotation->set_source_file("a.tvx");
  std::string point = "here";
  std::unique_ptr<io::ZeroCopyOutputStream> plain(context_.OpenForInsert("x.h", point));
  std::unique_ptr<io::ZeroCopyOutputStream> annotated(
      context_.OpenForInsertWithGeneratedCodeInfo("x.h", point, info));
  point = "elsewhere";
  annotation->set_source_file("changed.tvx");
  info.add_annotation();
  annotated.reset();
  plain.reset();

  const CodeGeneratorResponse_File& first = response_.file(0);
  EXPECT_EQ(first.insertion_point(), "here");
  EXPECT_FALSE(first.has_generated_code_info());
  const CodeGeneratorResponse_File& second = response_.file(1);
  EXPECT_EQ(second.insertion_point(), "here");
  ASSERT_TRUE(second.has_generated_code_info());
  ASSERT_EQ(second.generated_code_info().annotation_size(), 1);
  EXPECT_EQ(second.generated_code_info().annotation(0).source_file(), "a.tvx");
  EXPECT_EQ(second.generated_code_info().annotation(0).path(0), 4);
  EXPECT_TRUE(second.has_content());

  delete context_.OpenForInsert("y.h", "");
  EXPECT_TRUE(response_.file(2).has_insertion_point());
  EXPECT_EQ(response_.file(2).insertion_point(), "");
}

// The schema generator appends an entry with the empty insertion point at
// the end of the file it names.
TEST_F(ResponseContextTest, OpenForAppendAddsAnEntryAtTheEmptyInsertionPoint) {
  WriteFile(&context_, "x.h", "first\n");
  std::unique_ptr<io::ZeroCopyOutputStream> more(context_.OpenForAppend("x.h"));
  Write(more.get(), "more\n");
  more.reset();
  ASSERT_EQ(response_.file_size(), 2);
  const CodeGeneratorResponse_File& appended = response_.file(1);
  EXPECT_EQ(appended.name(), "x.h");
  EXPECT_TRUE(appended.has_insertion_point());
  EXPECT_EQ(appended.insertion_point(), "");
  EXPECT_EQ(appended.content(), "more\n");
}

TEST_F(ResponseContextTest, ListParsedFilesReplacesAnotherListAndLeavesItsOwn) {
  const FileDescriptor* const marker = reinterpret_cast<const FileDescriptor*>(&response_);
  std::vector<const FileDescriptor*> other = {marker, marker, marker};
  context_.ListParsedFiles(&other);
  EXPECT_EQ(other, parsed_);
  context_.ListParsedFiles(&parsed_);
  EXPECT_EQ(parsed_.size(), 2u);
}

TEST(ResponseContextVersionTest, VersionIsCopiedAtConstruction) {
  Version version;
  version.set_major_(1);
  version.set_suffix("beta");
  CodeGeneratorResponse response;
  std::vector<const FileDescriptor*> files;
  GeneratorResponseContext context(version, &response, files);
  version.set_major_(2);
  version.clear_suffix();
  Version seen;
  seen.set_patch(9);  // replaced, not merged into
  context.GetCompilerVersion(&seen);
  EXPECT_EQ(seen.major_(), 1);
  EXPECT_EQ(seen.suffix(), "beta");
  EXPECT_FALSE(seen.has_patch());
}

}  // namespace
}  // namespace veltra::tarvex::compiler
