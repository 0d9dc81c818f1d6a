// The process-wide record of registered file tables, in registration order.
// The calls declared in reflection_seam.h are defined by the layers that own
// them (descriptor pool, generated database and factory, reflection); none
// has a fallback here, so a missing layer is a link error, not a silent stub.
#include "veltra/tarvex/reflection_seam.h"

namespace veltra::tarvex::internal {

const std::vector<const GeneratedFileTable*>& RegisteredFileTables() {
  static auto* const tables = new std::vector<const GeneratedFileTable*>;
  return *tables;
}

}  // namespace veltra::tarvex::internal
