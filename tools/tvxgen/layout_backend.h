// Back end 2: a JSON report of every target file's message types with their
// table index, layout order and has-bit indices.
#ifndef TOOLS_TVXGEN_LAYOUT_BACKEND_H_
#define TOOLS_TVXGEN_LAYOUT_BACKEND_H_

#include <string>
#include <vector>

#include "tools/tvxgen/backend.h"
#include "tools/tvxgen/schema.h"

namespace tvxgen {

// The report text for `files`.
std::string LayoutReportJson(const std::vector<const File*>& files);

class LayoutBackend : public Backend {
 public:
  explicit LayoutBackend(std::string out_path) : out_path_(std::move(out_path)) {}
  void Generate(const std::vector<const File*>& targets, OutputSet* outputs) override;

 private:
  std::string out_path_;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_LAYOUT_BACKEND_H_
