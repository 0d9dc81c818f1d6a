// The schema text of every compiled-in schema file is schema language that
// tvxgen reads back to the very description the file was built from: each
// file of the generated pool is printed under its own name in one temporary
// root, the built tvxgen runs over all of them, and each description it
// writes must equal the embedded one byte for byte.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "benchmarks.tvx.h"
#include "datasets/veltra_message1/tvx2/benchmark_message1_tvx2.tvx.h"
#include "datasets/veltra_message1/tvx3/benchmark_message1_tvx3.tvx.h"
#include "datasets/veltra_message2/benchmark_message2.tvx.h"
#include "datasets/veltra_message3/benchmark_message3.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_1.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_2.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_3.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_4.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_5.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_6.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_7.tvx.h"
#include "datasets/veltra_message3/benchmark_message3_8.tvx.h"
#include "datasets/veltra_message4/benchmark_message4.tvx.h"
#include "datasets/veltra_message4/benchmark_message4_1.tvx.h"
#include "datasets/veltra_message4/benchmark_message4_2.tvx.h"
#include "datasets/veltra_message4/benchmark_message4_3.tvx.h"
#include "plugin/plugin.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/generated_file_table.h"
#include "veltra/tarvex/text_format.h"

namespace veltra::tarvex {
namespace {

namespace fs = std::filesystem;
using TableGetter = internal::GeneratedFileTable* (*)();

// Calling each getter also keeps the file's registration linked in.
const TableGetter kCompiledInFiles[] = {
    &DescriptorDescriptorTable,
    &compiler::PluginDescriptorTable,
    &::benchmarks::BenchmarksDescriptorTable,
    &::benchmarks::tvx3::BenchmarkMessage1Tvx3DescriptorTable,
    &::benchmarks::tvx2::BenchmarkMessage1Tvx2DescriptorTable,
    &::benchmarks::tvx2::BenchmarkMessage2DescriptorTable,
    &::benchmarks::veltra_message3::BenchmarkMessage3DescriptorTable,
    &::benchmarks::veltra_message3::BenchmarkMessage31DescriptorTable,
    &::benchmarks::veltra_message3::BenchmarkMessage32DescriptorTable,
    &::benchmarks::veltra_message3::BenchmarkMessage33DescriptorTable,
    &::benchmarks::veltra_message3::BenchmarkMessage34DescriptorTable,
    &::benchmarks::veltra_message3::BenchmarkMessage35DescriptorTable,
    &::benchmarks::veltra_message3::BenchmarkMessage36DescriptorTable,
    &::benchmarks::veltra_message3::BenchmarkMessage37DescriptorTable,
    &::benchmarks::veltra_message3::BenchmarkMessage38DescriptorTable,
    &::benchmarks::veltra_message4::BenchmarkMessage4DescriptorTable,
    &::benchmarks::veltra_message4::BenchmarkMessage41DescriptorTable,
    &::benchmarks::veltra_message4::BenchmarkMessage42DescriptorTable,
    &::benchmarks::veltra_message4::BenchmarkMessage43DescriptorTable,
};

// A directory of its own under the system's temporary directory, removed
// with everything in it at the end of the test.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    path_ = fs::temp_directory_path() /
            ("tarvex_schema_text_" + std::to_string(::getpid()) + "_" +
             std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

// Runs tvxgen with `args` (no shell in between) and returns its exit status,
// with everything it wrote to standard error in *messages.
int RunTvxgen(const std::vector<std::string>& args, const fs::path& messages_file,
              std::string* messages) {
  const pid_t child = ::fork();
  if (child == 0) {
    FILE* sink = std::freopen(messages_file.c_str(), "w", stderr);
    if (sink == nullptr) ::_exit(126);
    std::vector<char*> argv;
    std::string program = TVXGEN_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  *messages = ReadFile(messages_file);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The description as text, for a readable difference when bytes differ.
std::string DescriptionText(const std::string& bytes) {
  FileDescriptorTvx file;
  if (!file.ParseFromString(bytes)) return "<unparsable description>";
  std::string text;
  if (!TextFormat::WriteToString(file, &text)) return "<unprintable description>";
  return text;
}

TEST(DescriptorDebugStringRoundTripTest, EveryCompiledInFilePrintsBackToItsDescription) {
  ScratchDirectory scratch;
  const fs::path source_root = scratch.path() / "src";
  const fs::path output_root = scratch.path() / "out";
  fs::create_directories(output_root);

  std::vector<std::string> args = {"-I", source_root.string(),
                                   "--descriptor_out=" + output_root.string()};
  for (TableGetter getter : kCompiledInFiles) {
    const internal::GeneratedFileTable* table = getter();
    ASSERT_TRUE(table->registered) << table->file_name;
    const FileDescriptor* file = DescriptorPool::GeneratedPool()->FindFileByName(table->file_name);
    ASSERT_NE(file, nullptr) << table->file_name;
    WriteFile(source_root / table->file_name, file->DebugString());
    args.push_back((source_root / table->file_name).string());
  }

  std::string messages;
  ASSERT_EQ(RunTvxgen(args, scratch.path() / "messages.txt", &messages), 0) << messages;

  for (TableGetter getter : kCompiledInFiles) {
    const internal::GeneratedFileTable* table = getter();
    const std::string embedded(table->encoded_file, table->encoded_size);
    const std::string reparsed = ReadFile(output_root / (std::string(table->file_name) + ".bin"));
    if (reparsed != embedded) {
      ADD_FAILURE() << table->file_name << " does not print back to its description";
      EXPECT_EQ(DescriptionText(reparsed), DescriptionText(embedded)) << table->file_name;
    }
  }
}

// Text values that would break the schema syntax if written as they are
// (quotes, backslashes, line breaks, bytes that are no UTF-8) go out as
// escaped literals and come back as the same bytes.
TEST(DescriptorDebugStringRoundTripTest, EscapedValuesParseBackToTheSameBytes) {
  FileDescriptorTvx proto;
  ASSERT_TRUE(TextFormat::ParseText(R"(
    name: "esc/values.tvx" package: "esc"
    options { java_package: "q\"uote\\back\nline\377" }
    message_type {
      name: "V"
      field { name: "s" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING
              default_value: "q\"uote\\back\nline\377\376" }
      field { name: "b" number: 2 label: LABEL_OPTIONAL type: TYPE_BYTES
              default_value: "\\000\\377\\\"\\\\" }
      field { name: "j" number: 3 label: LABEL_OPTIONAL type: TYPE_INT32 json_name: "j\"s\\n" }
    }
  )", &proto));
  DescriptorPool pool;
  const FileDescriptor* original = pool.BuildFile(proto);
  ASSERT_NE(original, nullptr);

  ScratchDirectory scratch;
  const fs::path source = scratch.path() / "src" / original->name();
  WriteFile(source, original->DebugString());
  std::string messages;
  ASSERT_EQ(RunTvxgen({"-I", (scratch.path() / "src").string(),
                       "--descriptor_out=" + (scratch.path() / "out").string(), source.string()},
                      scratch.path() / "messages.txt", &messages),
            0)
      << messages << original->DebugString();

  FileDescriptorTvx reparsed;
  ASSERT_TRUE(reparsed.ParseFromString(
      ReadFile(scratch.path() / "out" / (original->name() + ".bin"))));
  DescriptorPool second;
  const FileDescriptor* copy = second.BuildFile(reparsed);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->options().java_package(), "q\"uote\\back\nline\377");
  const Descriptor* v = copy->message_type(0);
  EXPECT_EQ(v->field(0)->default_value_string(), "q\"uote\\back\nline\377\376");
  EXPECT_EQ(v->field(1)->default_value_string(), std::string("\000\377\"\\", 4));
  EXPECT_EQ(v->field(2)->json_name(), "j\"s\\n");
}

}  // namespace
}  // namespace veltra::tarvex
