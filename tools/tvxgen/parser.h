// Reads the text of one .tvx file into the schema model. The parser checks
// the grammar only; names are resolved later. It stops at the first syntax
// error, which it reports as one diagnostic.
#ifndef TOOLS_TVXGEN_PARSER_H_
#define TOOLS_TVXGEN_PARSER_H_

#include <memory>
#include <string>
#include <string_view>

#include "tools/tvxgen/diagnostics.h"
#include "tools/tvxgen/schema.h"

namespace tvxgen {

// Returns the parsed file, or null after reporting the problem.
std::unique_ptr<File> ParseSchema(std::string_view text, const std::string& registered_path,
                                  const std::string& display_path, Diagnostics* diagnostics);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_PARSER_H_
