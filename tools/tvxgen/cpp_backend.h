// Back end 3: C++ classes. For every target file writes
// <dir>/<registered path>.h and .cc with the file's enums, message classes,
// tables and start-up registration.
#ifndef TOOLS_TVXGEN_CPP_BACKEND_H_
#define TOOLS_TVXGEN_CPP_BACKEND_H_

#include <string>

#include "tools/tvxgen/backend.h"

namespace tvxgen {

class CppBackend : public Backend {
 public:
  explicit CppBackend(std::string out_dir) : out_dir_(std::move(out_dir)) {}
  bool Generate(const std::vector<const File*>& targets, std::string* error) override;

 private:
  std::string out_dir_;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_CPP_BACKEND_H_
