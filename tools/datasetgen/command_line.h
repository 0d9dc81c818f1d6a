// The datasetgen command line:
//   datasetgen -I <root> [-I <root>...] --out_dir=<dir> [--seed=<n>]
// The include roots are those of tvxgen; the dataset schemas are found under
// them by their registered paths.
#ifndef TOOLS_DATASETGEN_COMMAND_LINE_H_
#define TOOLS_DATASETGEN_COMMAND_LINE_H_

#include <ostream>
#include <string>
#include <vector>

namespace datasetgen {

// Runs the tool on `args` (without the program name). The files written are
// listed on `out`, problems on `err`. Returns the exit status: 0, or 1 on
// any problem.
int RunDatasetgen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace datasetgen

#endif  // TOOLS_DATASETGEN_COMMAND_LINE_H_
