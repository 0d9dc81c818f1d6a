// A back end turns resolved schema files into one kind of output. The tool
// runs each requested back end over the files named on its command line and
// writes what they all made at once (output_set.h).
#ifndef TOOLS_TVXGEN_BACKEND_H_
#define TOOLS_TVXGEN_BACKEND_H_

#include <string>
#include <vector>

#include "tools/tvxgen/output_set.h"
#include "tools/tvxgen/schema.h"

namespace tvxgen {

class Backend {
 public:
  virtual ~Backend() = default;
  // Adds the files of its output for `targets` (resolved files, in
  // command-line order, which outlive `outputs`) to `outputs`.
  virtual void Generate(const std::vector<const File*>& targets, OutputSet* outputs) = 0;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_BACKEND_H_
