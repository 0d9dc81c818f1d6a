// genplug's one source file: the plugin entry (PluginMain), the exchange
// from a parsed request to a filled response (GenerateCode) and the context
// through which the generator adds files to that response.
#include "plugin/plugin.h"

#include <cstdio>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"

namespace veltra::tarvex::compiler {

namespace {

// One line on standard error, opened by the program name, flushed at once
// so that it keeps its place among the runtime's own log records.
void ReportLine(const char* program, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", program, text.c_str());
  std::fflush(stderr);
}

}  // namespace

// Response context -------------------------------------------------------------

GeneratorResponseContext::GeneratorResponseContext(
    const Version& compiler_version, CodeGeneratorResponse* response,
    const std::vector<const FileDescriptor*>& parsed_files)
    : compiler_version_(compiler_version), response_(response), parsed_files_(parsed_files) {}

GeneratorResponseContext::~GeneratorResponseContext() = default;

io::ZeroCopyOutputStream* GeneratorResponseContext::Open(const std::string& filename) {
  CodeGeneratorResponse_File* file = response_->add_file();
  file->set_name(filename);
  // The stream's memory is taken before the content string; if taking the
  // string throws, the new-expression gives the memory back.
  return new io::StringOutputStream(file->mutable_content());
}

io::ZeroCopyOutputStream* GeneratorResponseContext::OpenForInsert(
    const std::string& filename, const std::string& insertion_point) {
  CodeGeneratorResponse_File* file = response_->add_file();
  file->set_name(filename);
  file->set_insertion_point(insertion_point);
  return new io::StringOutputStream(file->mutable_content());
}

io::ZeroCopyOutputStream* GeneratorResponseContext::OpenForInsertWithGeneratedCodeInfo(
    const std::string& filename, const std::string& insertion_point,
    const GeneratedCodeInfo& info) {
  CodeGeneratorResponse_File* file = response_->add_file();
  file->set_name(filename);
  file->set_insertion_point(insertion_point);
  // A copy taken now: later changes to the generator's object stay out.
  file->mutable_generated_code_info()->CopyFrom(info);
  return new io::StringOutputStream(file->mutable_content());
}

void GeneratorResponseContext::ListParsedFiles(std::vector<const FileDescriptor*>* output) {
  if (output != &parsed_files_) *output = parsed_files_;
}

void GeneratorResponseContext::GetCompilerVersion(Version* version) const {
  version->CopyFrom(compiler_version_);
}

// The exchange -----------------------------------------------------------------

bool GenerateCode(const CodeGeneratorRequest& request, const CodeGenerator& generator,
                  CodeGeneratorResponse* response, std::string* error) {
  // Everything below lives on this frame, so a generator that throws leaves
  // nothing behind: the context, the parsed files and the pool with every
  // descriptor unwind with it.
  DescriptorPool pool;
  for (const FileDescriptorTvx& schema_file : request.schema_file()) {
    // The builder has logged the problems of a file it refuses.
    if (pool.BuildFile(schema_file) == nullptr) return false;
  }

  std::vector<const FileDescriptor*> parsed_files;
  parsed_files.reserve(request.file_to_generate_size());
  for (const std::string& name : request.file_to_generate()) {
    const FileDescriptor* file = pool.FindFileByName(name);
    parsed_files.push_back(file);
    if (file == nullptr) {
      *error =
          "tvxc asked plugin to generate a file but did not provide a descriptor for the file: " +
          name;
      return false;
    }
  }

  // Without a version in the request the default instance stands in.
  GeneratorResponseContext context(request.compiler_version(), response, parsed_files);
  std::string generator_error;
  const bool succeeded =
      generator.GenerateBatch(parsed_files, request.parameter(), &context, &generator_error);
  // The features are announced whether or not the generator succeeded.
  response->set_supported_features(generator.FeatureMask());
  if (!succeeded && generator_error.empty()) {
    generator_error = "Code generator returned false but provided no error description.";
  }
  if (!generator_error.empty()) response->set_error(generator_error);
  return true;
}

// Plugin entry -----------------------------------------------------------------

int PluginMain(int argc, char** argv, const CodeGenerator* generator) {
  if (argc >= 2) {
    // Only the first is named; standard input stays unread.
    ReportLine(argv[0], std::string("Unknown option: ") + argv[1]);
    return 1;
  }

  CodeGeneratorRequest request(nullptr, false);
  if (!request.ParseFromFileDescriptor(0)) {
    ReportLine(argv[0], "tvxc sent unparseable request to plugin.");
    return 1;
  }

  std::string error;
  CodeGeneratorResponse response(nullptr, false);
  int status = 1;
  if (GenerateCode(request, *generator, &response, &error)) {
    // Refuses a response over the 2 GB limit before writing a byte, so the
    // compiler never reads a truncated response.
    if (response.SerializeToFileDescriptor(1)) {
      status = 0;
    } else {
      ReportLine(argv[0], "Error writing to stdout.");
    }
  } else if (!error.empty()) {
    ReportLine(argv[0], error);
  }
  return status;
}

}  // namespace veltra::tarvex::compiler
