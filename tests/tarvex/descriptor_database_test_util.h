// Shared pieces of the descriptor database tests: capturing log records,
// building small schema descriptions, and reading the serialized
// descriptions of the repository's schema files that the build writes.
#ifndef TESTS_TARVEX_DESCRIPTOR_DATABASE_TEST_UTIL_H_
#define TESTS_TARVEX_DESCRIPTOR_DATABASE_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::testing {

// Collects every log record below FATAL as "line: text" while alive; FATAL
// records still throw.
class LogCapture {
 public:
  LogCapture() : previous_(SetLogHandler(&Record)) { Records().clear(); }
  ~LogCapture() { SetLogHandler(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& records() const { return Records(); }

 private:
  static std::vector<std::string>& Records() {
    static std::vector<std::string> records;
    return records;
  }
  static void Record(LogLevel level, const char*, int32_t line, const std::string& text) {
    if (level < LOGLEVEL_FATAL) Records().push_back(std::to_string(line) + ": " + text);
  }

  LogHandler previous_;
};

// Runs `action`, which must end in a FATAL record; returns "line: text".
template <typename Action>
std::string FatalOf(Action action) {
  LogHandler previous = SetLogHandler(nullptr);
  std::string result = "no fatal record";
  try {
    action();
  } catch (const FatalException& e) {
    result = std::to_string(e.line()) + ": " + e.message();
  }
  SetLogHandler(previous);
  return result;
}

// A file description with the given name and package (none when empty) and
// one top-level message per name.
inline FileDescriptorTvx MakeFile(const std::string& name, const std::string& package,
                                  const std::vector<std::string>& messages = {}) {
  FileDescriptorTvx file;
  file.set_name(name);
  if (!package.empty()) file.set_package(package);
  for (const std::string& message : messages) file.add_message_type()->set_name(message);
  return file;
}

inline FieldDescriptorTvx* AddExtension(FileDescriptorTvx* file, const std::string& name,
                                        const std::string& extendee, int number) {
  FieldDescriptorTvx* field = file->add_extension();
  field->set_name(name);
  field->set_extendee(extendee);
  field->set_number(number);
  field->set_label(FieldDescriptorTvx_Label_LABEL_OPTIONAL);
  field->set_type(FieldDescriptorTvx_Type_TYPE_INT32);
  return field;
}

inline std::string Serialized(const FileDescriptorTvx& file) {
  std::string bytes;
  EXPECT_TRUE(file.SerializeToString(&bytes));
  return bytes;
}

// One serialized description written by the build.
struct SchemaDescription {
  std::string registered_name;  // e.g. "datasets/veltra_message2/benchmark_message2.tvx"
  std::string bytes;
};

// Every schema description the build wrote, sorted by registered name; an
// empty list (with a test failure) when the directory cannot be found.
inline std::vector<SchemaDescription> ReadSchemaDescriptions() {
  namespace fs = std::filesystem;
  std::vector<fs::path> candidates;
  if (const char* dir = std::getenv("TVX_SCHEMA_DESCRIPTIONS")) candidates.emplace_back(dir);
  candidates.emplace_back("../schema_descriptions");
  candidates.emplace_back("schema_descriptions");
  std::vector<SchemaDescription> result;
  for (const fs::path& root : candidates) {
    std::error_code error;
    if (!fs::is_directory(root, error)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string path = entry.path().string();
      const std::string suffix = ".bin";
      if (!entry.is_regular_file() || path.size() < suffix.size() ||
          path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      std::string name = fs::relative(entry.path(), root).generic_string();
      name.resize(name.size() - suffix.size());
      result.push_back({name, std::string(std::istreambuf_iterator<char>(in), {})});
    }
    break;
  }
  EXPECT_FALSE(result.empty()) << "no serialized schema descriptions found";
  std::sort(result.begin(), result.end(),
            [](const SchemaDescription& a, const SchemaDescription& b) {
              return a.registered_name < b.registered_name;
            });
  return result;
}

}  // namespace veltra::tarvex::testing

#endif  // TESTS_TARVEX_DESCRIPTOR_DATABASE_TEST_UTIL_H_
