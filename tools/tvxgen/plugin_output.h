// Turns the file entries of a plugin's response into files under the output
// folder. A plugin must not write outside that folder, so names that are
// absolute or climb out of it are refused, and so is a name that leads
// through a symbolic link inside the folder. An entry with an insertion point
// inserts its content into a file written earlier in the same response, at
// the line holding "@@tvx_insertion_point(<point>)": before that line, with
// the line's indentation. An entry with an empty insertion point appends its
// content to the file (GeneratorContext::OpenForAppend), starting the file
// when nothing was written to it yet. Nothing is written unless every entry
// is sound: names, duplicates, insertion points, and no name that would have
// to be both a file and a folder, in the response or on the disk.
#ifndef TOOLS_TVXGEN_PLUGIN_OUTPUT_H_
#define TOOLS_TVXGEN_PLUGIN_OUTPUT_H_

#include <string>

#include "tools/tvxgen/plugin_response.h"

namespace tvxgen {

// Writes the files of `response` under `out_dir`. False, with the reason in
// `error`, when an entry is refused or a file cannot be written.
[[nodiscard]] bool WritePluginOutput(const PluginResponse& response, const std::string& out_dir,
                                     std::string* error);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_PLUGIN_OUTPUT_H_
