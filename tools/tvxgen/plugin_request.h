// The code-generation request tvxgen sends to a plugin: the standard wire
// encoding of a CodeGeneratorRequest (plugin/plugin.tvx), written without
// the runtime.
#ifndef TOOLS_TVXGEN_PLUGIN_REQUEST_H_
#define TOOLS_TVXGEN_PLUGIN_REQUEST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tvxgen/schema.h"
#include "tools/tvxgen/tool_version.h"

namespace tvxgen {

// Every request carries tvxgen's version (kTvxgenVersion) as the compiler
// version.
// The request bytes: `schema_files` in order (each must come after its
// imports), the registered paths of `to_generate`, and `parameter` (sent
// only when not empty).
std::string EncodePluginRequest(const std::vector<const File*>& schema_files,
                                const std::vector<const File*>& to_generate,
                                const std::string& parameter);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_PLUGIN_REQUEST_H_
