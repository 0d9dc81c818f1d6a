// tvxgen as the schema compiler of a code-generator plugin:
//   tvxgen -I <root>... --plugin=<program> --plugin_out=<dir>
//          [--plugin_parameter=<text>] <files.tvx...>
// sends the named files (with everything they import) to the plugin in one
// request, and writes the files of its response under <dir>, with the run's
// other outputs (output_set.h).
//
// Map: plugin_request.* encodes the request, plugin_process.* runs the
// program, plugin_response.* decodes its answer, plugin_output.* turns it
// into files under <dir>.
#ifndef TOOLS_TVXGEN_PLUGIN_DRIVER_H_
#define TOOLS_TVXGEN_PLUGIN_DRIVER_H_

#include <climits>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tools/tvxgen/output_set.h"
#include "tools/tvxgen/schema.h"
#include "tools/tvxgen/schema_set.h"

namespace tvxgen {

// What the plugin flags of the command line ask for (command_line_flags.cc
// parses them).
struct PluginOptions {
  std::string program;    // --plugin
  std::string out_dir;    // --plugin_out
  std::string parameter;  // --plugin_parameter
  bool parameter_given = false;  // even when empty
  // The largest request and response: the 2 GB limit of every message.
  size_t max_request = INT_MAX;
  size_t max_response = INT_MAX;
};

// Runs the plugin over `targets` (registered paths of resolved files of
// `schemas`) and adds the files of its response to `outputs`. Problems go to
// `err`, one per line; false when there was any. A response without files
// is warned about.
[[nodiscard]] bool RunPlugin(const PluginOptions& options, const SchemaSet& schemas,
                             const std::vector<std::string>& targets, OutputSet* outputs,
                             std::ostream& err);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_PLUGIN_DRIVER_H_
