// The tvxgen command line run as a whole: flags (command_line_flags.h, where
// `tvxgen --help` comes from), reading and judging the named schema files,
// then each output asked for.
#ifndef TOOLS_TVXGEN_COMMAND_LINE_H_
#define TOOLS_TVXGEN_COMMAND_LINE_H_

#include <ostream>
#include <string>
#include <vector>

#include "tools/tvxgen/schema_judge.h"

namespace tvxgen {

// Runs the tool on `args` (without the program name). Problems are written
// to `err`, one per line; --help writes the help text to `out` and nothing
// else runs. Returns the exit status: 0, or 1 on any problem.
// `judge` decides whether the schemas are valid (see schema_judge.h); the
// bootstrap stage passes none.
int RunTvxgen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              SchemaJudge* judge);
// The same with standard output as `out`.
int RunTvxgen(const std::vector<std::string>& args, std::ostream& err, SchemaJudge* judge);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_COMMAND_LINE_H_
