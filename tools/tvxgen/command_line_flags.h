// The flags of the tvxgen command line. One table in command_line_flags.cc
// describes every flag (what it takes, which flag it needs, its help line);
// the parser, the usage synopsis and the --help text are all made from it,
// so that what the tool accepts and what it says it accepts cannot drift.
#ifndef TOOLS_TVXGEN_COMMAND_LINE_FLAGS_H_
#define TOOLS_TVXGEN_COMMAND_LINE_FLAGS_H_

#include <ostream>
#include <string>
#include <vector>

#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/plugin_driver.h"

namespace tvxgen {

// What a command line asks for.
struct ToolOptions {
  std::vector<std::string> roots;  // -I, in order; "." when none is given
  std::string descriptor_out;
  bool include_source_info = false;
  std::string layout_out;
  std::string cpp_out;
  CppOptions cpp;
  std::string outline_out;
  PluginOptions plugin;
  std::vector<std::string> files;
  bool help = false;  // --help: nothing else is read or checked after it
  bool version = false;  // --version: likewise
};

// Parses `args` (without the program name) into `options`. On a usage
// error (an unknown flag, a value missing, empty or given twice, a flag where
// -I's value should be, flags that need each other, no input file, no
// output, an output path of the wrong kind), writes one line naming the flag
// and the synopsis to `err` and returns false. A value that starts with a
// flag ("--cpp_out=--layout_out=x") is taken, with a warning line in `err`.
[[nodiscard]] bool ParseToolOptions(const std::vector<std::string>& args, ToolOptions* options,
                                    std::ostream& err);

// Writes a warning line to `err` for each -I root that does not exist or is
// no directory. Imports are only looked up there, so a run can still
// succeed; a named file that lies under no other root then fails on its own.
void WarnAboutMissingRoots(const ToolOptions& options, std::ostream& err);

// The text --help prints: synopsis, one entry per flag, exit statuses.
std::string HelpText();

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_COMMAND_LINE_FLAGS_H_
