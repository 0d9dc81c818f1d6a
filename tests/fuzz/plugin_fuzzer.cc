// The plugin harness's request: the input is parsed as a code-generation
// request, as a plugin reads it from standard input, and a request that
// parses runs through GenerateCode with a generator that prints each file to
// generate as schema text into the response. Whatever the request holds, the
// exchange ends with a response or a reported failure, and the response
// serializes and parses back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/code_generator.h"
#include "plugin/plugin.h"
#include "plugin/plugin.tvx.h"
#include "tests/fuzz/fuzz_support.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/io/coded_stream.h"

namespace tarvex_fuzz {
namespace {

using veltra::tarvex::FileDescriptor;
using veltra::tarvex::compiler::CodeGenerator;
using veltra::tarvex::compiler::CodeGeneratorRequest;
using veltra::tarvex::compiler::CodeGeneratorResponse;
using veltra::tarvex::compiler::GeneratorContext;

// Writes `<file>.txt` holding the file's schema text, so every descriptor
// the harness built is walked; a parameter of "fail" makes it fail.
class SchemaTextGenerator : public CodeGenerator {
 public:
  bool Generate(const FileDescriptor* file, const std::string& parameter,
                GeneratorContext* context, std::string* error) const override {
    if (parameter == "fail") {
      *error = "asked to fail";
      return false;
    }
    std::unique_ptr<veltra::tarvex::io::ZeroCopyOutputStream> stream(
        context->Open(file->name() + ".txt"));
    veltra::tarvex::io::CodedOutputStream out(stream.get());
    out.WriteString(file->DebugString());
    return true;
  }
};

}  // namespace
}  // namespace tarvex_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarvex_fuzz;
  static const bool ready = [] {
    SilenceLogs();
    return true;
  }();
  (void)ready;
  if (size > (1u << 20)) return 0;

  CodeGeneratorRequest request;
  if (!request.ParseFromArray(data, static_cast<int>(size))) return 0;
  SchemaTextGenerator generator;
  CodeGeneratorResponse response;
  std::string error;
  if (!veltra::tarvex::compiler::GenerateCode(request, generator, &response, &error)) return 0;

  std::string bytes;
  if (!response.SerializeToString(&bytes)) Disagree("a generated response does not serialize");
  CodeGeneratorResponse again;
  std::string bytes_again;
  if (!again.ParseFromString(bytes) || !again.SerializeToString(&bytes_again) ||
      bytes_again != bytes) {
    Disagree("a generated response does not parse back to the same bytes");
  }
  return 0;
}
