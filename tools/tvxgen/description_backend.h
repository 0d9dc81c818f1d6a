// Back end 1: the serialized description of a schema file, the standard wire
// encoding of its FileDescriptorTvx. Every record writes its members in
// field-number order; repeated entries keep declaration order.
#ifndef TOOLS_TVXGEN_DESCRIPTION_BACKEND_H_
#define TOOLS_TVXGEN_DESCRIPTION_BACKEND_H_

#include <string>

#include "tools/tvxgen/backend.h"
#include "tools/tvxgen/schema.h"

namespace tvxgen {

// The description bytes of a resolved file; with `include_source_info`
// also its source-code info (where each element was written, with its
// comments).
std::string EncodeDescription(const File& file, bool include_source_info = false);

// Writes <dir>/<registered path>.bin for every target file.
class DescriptionBackend : public Backend {
 public:
  explicit DescriptionBackend(std::string out_dir, bool include_source_info = false)
      : out_dir_(std::move(out_dir)), include_source_info_(include_source_info) {}
  [[nodiscard]] bool Generate(const std::vector<const File*>& targets, std::string* error) override;

 private:
  std::string out_dir_;
  bool include_source_info_;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_DESCRIPTION_BACKEND_H_
