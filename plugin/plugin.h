// genplug: runs a code generator as a plugin of the schema compiler.
//
// A plugin program links genplug and the runtime and hands its generator to
// PluginMain from main:
//
//   int main(int argc, char** argv) {
//     MyGenerator generator;
//     return veltra::tarvex::compiler::PluginMain(argc, argv, &generator);
//   }
//
// The compiler writes one serialized CodeGeneratorRequest to the program's
// standard input; PluginMain builds the request's schema files into
// descriptors, runs the generator over the files to generate and writes one
// serialized CodeGeneratorResponse to standard output. Diagnostics go to
// standard error, each line opened by the program name.
//
// Map: plugin.cc holds PluginMain, GenerateCode and the response context;
// code_generator.h the interface the generator implements; plugin.tvx the
// request and response messages.
#ifndef PLUGIN_PLUGIN_H_
#define PLUGIN_PLUGIN_H_

#include <string>
#include <vector>

#include "plugin/code_generator.h"
#include "plugin/plugin.tvx.h"

namespace veltra::tarvex::compiler {

// Runs one exchange on standard input and output. `argv[0]` names the
// program in every message; any further argument is refused. Returns the
// exit status: 0 when a response was written (a generator's own failure
// travels inside it), 1 otherwise. Exceptions of the generator pass through.
int PluginMain(int argc, char** argv, const CodeGenerator* generator);

// The exchange without input or output: builds the request's schema files
// into a pool of its own, runs `generator` over the files to generate and
// fills `response`. True when the generator ran, whatever it returned; false
// when a schema file did not build (the builder has logged why, `error` is
// untouched) or a file to generate has no descriptor (`error` says which).
// Every descriptor handed to the generator dies when this returns.
bool GenerateCode(const CodeGeneratorRequest& request, const CodeGenerator& generator,
                  CodeGeneratorResponse* response, std::string* error);

// The context GenerateCode hands to the generator: every file opened through
// it becomes a file entry of the response, and the returned stream writes
// straight into that entry's content.
class GeneratorResponseContext : public GeneratorContext {
 public:
  // Keeps a copy of `compiler_version`; `response` and `parsed_files` must
  // outlive the context.
  GeneratorResponseContext(const Version& compiler_version, CodeGeneratorResponse* response,
                           const std::vector<const FileDescriptor*>& parsed_files);
  ~GeneratorResponseContext() override;

  io::ZeroCopyOutputStream* Open(const std::string& filename) override;
  io::ZeroCopyOutputStream* OpenForInsert(const std::string& filename,
                                          const std::string& insertion_point) override;
  io::ZeroCopyOutputStream* OpenForInsertWithGeneratedCodeInfo(
      const std::string& filename, const std::string& insertion_point,
      const GeneratedCodeInfo& info) override;
  void ListParsedFiles(std::vector<const FileDescriptor*>* output) override;
  void GetCompilerVersion(Version* version) const override;

 private:
  Version compiler_version_;
  CodeGeneratorResponse* response_;
  const std::vector<const FileDescriptor*>& parsed_files_;
};

}  // namespace veltra::tarvex::compiler

#endif  // PLUGIN_PLUGIN_H_
