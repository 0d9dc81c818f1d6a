// Back end 3: C++ classes. For every target file writes
// <dir>/<registered path>.h and .cc with the file's enums, message classes,
// tables and start-up registration.
#ifndef TOOLS_TVXGEN_CPP_BACKEND_H_
#define TOOLS_TVXGEN_CPP_BACKEND_H_

#include <string>

#include "tools/tvxgen/backend.h"
#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/diagnostics.h"

namespace tvxgen {

// Reports, one located line each, what the generated classes cannot hold:
// a oneof (the classes have no case word for one, so reflection would read
// outside the object), a file path that an #include cannot name, two files
// of the run with one stem in one package, and two elements asking for one
// C++ name (cpp_name_check.h). Returns
// whether there was nothing to report. The tool runs it before any back
// end, so a refused run writes nothing.
[[nodiscard]] bool CheckCppSupport(const std::vector<const File*>& targets,
                                   Diagnostics* diagnostics);

class CppBackend : public Backend {
 public:
  explicit CppBackend(std::string out_dir, CppOptions options = CppOptions())
      : out_dir_(std::move(out_dir)), options_(options) {}
  void Generate(const std::vector<const File*>& targets, OutputSet* outputs) override;

 private:
  std::string out_dir_;
  CppOptions options_;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_CPP_BACKEND_H_
