// Back end 1: the serialized description of a schema file, the standard wire
// encoding of its FileDescriptorTvx. Every record writes its members in
// field-number order; repeated entries keep declaration order.
#ifndef TOOLS_TVXGEN_DESCRIPTION_BACKEND_H_
#define TOOLS_TVXGEN_DESCRIPTION_BACKEND_H_

#include <string>

#include "tools/tvxgen/backend.h"
#include "tools/tvxgen/schema.h"

namespace tvxgen {

// How a description carries the options the descriptor schema defines.
enum class BuiltInOptions {
  // As the options message's own fields, the form written to disk.
  kAsFields,
  // As uninterpreted options, like custom ones, so that the runtime's
  // option interpreter sets every option and judges each setting alike
  // (an option set twice, say).
  kUninterpreted,
};

// The description bytes of a resolved file; with `include_source_info`
// also its source-code info (where each element was written, with its
// comments).
std::string EncodeDescription(const File& file, bool include_source_info = false,
                              BuiltInOptions built_in = BuiltInOptions::kAsFields);

// Writes <dir>/<registered path>.bin for every target file.
class DescriptionBackend : public Backend {
 public:
  explicit DescriptionBackend(std::string out_dir, bool include_source_info = false)
      : out_dir_(std::move(out_dir)), include_source_info_(include_source_info) {}
  void Generate(const std::vector<const File*>& targets, OutputSet* outputs) override;

 private:
  std::string out_dir_;
  bool include_source_info_;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_DESCRIPTION_BACKEND_H_
