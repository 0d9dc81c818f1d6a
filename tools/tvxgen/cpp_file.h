// The generated header and source of one schema file: its enums, its
// message classes, the file's GeneratedFileTable with the layout records, and
// the start-up registration of the file and of its extensions.
#ifndef TOOLS_TVXGEN_CPP_FILE_H_
#define TOOLS_TVXGEN_CPP_FILE_H_

#include <string>

#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/schema.h"

namespace tvxgen {

std::string GenerateCppHeader(const File& file, const CppOptions& options = CppOptions());
std::string GenerateCppSource(const File& file, const CppOptions& options = CppOptions());

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_CPP_FILE_H_
