// The schema compiler's code-generator interface, as a plugin sees it: the
// generator a plugin program implements (CodeGenerator) and the place it
// writes its output (GeneratorContext). The request and response messages
// and Version live in plugin/plugin.tvx. genplug drives a CodeGenerator
// through these two classes only.
#ifndef PLUGIN_CODE_GENERATOR_H_
#define PLUGIN_CODE_GENERATOR_H_

#include <cstdint>
#include <string>
#include <vector>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {
class FileDescriptor;
class GeneratedCodeInfo;
namespace io {
class ZeroCopyOutputStream;
}  // namespace io
}  // namespace veltra::tarvex

namespace veltra::tarvex::compiler {

class Version;

// Where a generator writes its files. Every Open* call starts one output
// file and returns a new stream over its content; the caller owns the
// stream and deletes it when done writing. Streams of several files may be
// open at once.
class GeneratorContext {
 public:
  virtual ~GeneratorContext();

  // A new file named `filename` (relative to the output folder).
  virtual io::ZeroCopyOutputStream* Open(const std::string& filename) = 0;
  // Text to add at the end of `filename`, after what was written to it
  // before; the file is started when nothing was. The default opens an
  // insertion at the empty insertion point, which the schema generator
  // appends at the end of the file.
  virtual io::ZeroCopyOutputStream* OpenForAppend(const std::string& filename);
  // Text to insert at the marker line "@@tvx_insertion_point(<insertion_point>)"
  // of `filename`, a file written earlier.
  virtual io::ZeroCopyOutputStream* OpenForInsert(const std::string& filename,
                                                  const std::string& insertion_point) = 0;
  // As OpenForInsert, with annotations tying the inserted text to the
  // schema elements it came from; the context keeps its own copy of `info`.
  virtual io::ZeroCopyOutputStream* OpenForInsertWithGeneratedCodeInfo(
      const std::string& filename, const std::string& insertion_point,
      const GeneratedCodeInfo& info) = 0;
  // Replaces `*output` with the files the generator was asked to generate.
  virtual void ListParsedFiles(std::vector<const FileDescriptor*>* output) = 0;
  // The version of the schema compiler that asked for the code.
  virtual void GetCompilerVersion(Version* version) const = 0;
};

// A code generator. A plugin program implements Generate (and, to see all
// files at once, GenerateBatch) and hands the object to PluginMain.
class CodeGenerator {
 public:
  virtual ~CodeGenerator();

  // Writes the output for one schema file through `context`. On failure,
  // returns false and may describe the failure in `error`.
  virtual bool Generate(const FileDescriptor* file, const std::string& parameter,
                        GeneratorContext* context, std::string* error) const = 0;
  // Writes the output for every file of `files` (the files to generate, in
  // request order). The default calls Generate on each in turn and stops at
  // the first failure, naming its file in `error`.
  virtual bool GenerateBatch(const std::vector<const FileDescriptor*>& files,
                             const std::string& parameter, GeneratorContext* context,
                             std::string* error) const;
  // Bit set of the optional features this generator supports; none by
  // default.
  virtual uint64_t FeatureMask() const;
};

}  // namespace veltra::tarvex::compiler

#endif  // PLUGIN_CODE_GENERATOR_H_
