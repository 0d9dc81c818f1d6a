// A back end turns resolved schema files into one kind of output. The tool
// runs each requested back end over the files named on its command line.
#ifndef TOOLS_TVXGEN_BACKEND_H_
#define TOOLS_TVXGEN_BACKEND_H_

#include <string>
#include <vector>

#include "tools/tvxgen/schema.h"

namespace tvxgen {

class Backend {
 public:
  virtual ~Backend() = default;
  // Generates output for `targets` (resolved files, in command-line order).
  // On failure, returns false with a one-line reason in `error`.
  [[nodiscard]] virtual bool Generate(const std::vector<const File*>& targets,
                                      std::string* error) = 0;
};

// Writes `contents` to `path`, creating missing parent directories, through
// a uniquely named temporary in the same folder (see output_folder.h).
[[nodiscard]] bool WriteOutputFile(const std::string& path, const std::string& contents,
                                   std::string* error);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_BACKEND_H_
