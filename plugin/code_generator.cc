// The default behaviour of the code-generator interface classes.
#include "plugin/code_generator.h"

#include "veltra/tarvex/descriptor.h"

namespace veltra::tarvex::compiler {

GeneratorContext::~GeneratorContext() = default;

io::ZeroCopyOutputStream* GeneratorContext::OpenForAppend(const std::string& filename) {
  // A response carries appends as entries whose insertion point is empty.
  return OpenForInsert(filename, "");
}

CodeGenerator::~CodeGenerator() = default;

bool CodeGenerator::GenerateBatch(const std::vector<const FileDescriptor*>& files,
                                  const std::string& parameter, GeneratorContext* context,
                                  std::string* error) const {
  for (const FileDescriptor* file : files) {
    std::string file_error;
    if (!Generate(file, parameter, context, &file_error)) {
      // Without the name the caller could not tell which file failed.
      *error = file->name() + ": " + file_error;
      return false;
    }
  }
  return true;
}

uint64_t CodeGenerator::FeatureMask() const { return 0; }

}  // namespace veltra::tarvex::compiler
