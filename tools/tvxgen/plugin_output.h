// Turns the file entries of a plugin's response into files under the output
// folder. A plugin must not write outside that folder, so names that are
// absolute or climb out of it are refused, and so is a name that leads
// through a symbolic link inside the folder. An entry with an insertion point
// inserts its content into a file written earlier in the same response, at
// the line holding "@@tvx_insertion_point(<point>)": before that line, with
// the line's indentation. An entry with an empty insertion point appends its
// content to the file (GeneratorContext::OpenForAppend), starting the file
// when nothing was written to it yet. Either kind of entry for a file that
// tvxgen's own outputs write in the folder (a C++ header under --cpp_out)
// goes into that file instead. No file is added unless every entry is
// sound: names, duplicates, insertion points, and no name that would have to
// be both a file and a folder in the response; OutputSet::Check then finds
// what stands in the way on the disk (a symbolic link, a file where a folder
// is needed).
#ifndef TOOLS_TVXGEN_PLUGIN_OUTPUT_H_
#define TOOLS_TVXGEN_PLUGIN_OUTPUT_H_

#include <string>

#include "tools/tvxgen/output_set.h"
#include "tools/tvxgen/plugin_response.h"

namespace tvxgen {

// Adds the files of `response` under `out_dir` to `outputs`, as files of
// `owner` (the plugin). False, with the reason in `error`, when an entry is
// refused; nothing is added then.
[[nodiscard]] bool AddPluginOutput(const PluginResponse& response, const std::string& out_dir,
                                   const std::string& owner, OutputSet* outputs,
                                   std::string* error);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_PLUGIN_OUTPUT_H_
