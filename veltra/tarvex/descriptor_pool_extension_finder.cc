// The default pool lookup, used while no descriptor pool layer is linked: a
// pool can then hold no extension. The pool layer's own definition replaces
// it. Kept apart from its callers so that no call is resolved early.
#include "veltra/tarvex/descriptor_pool_extension_finder.h"

namespace veltra::tarvex::internal {

__attribute__((weak)) bool FindPoolExtension(const DescriptorPool*,
                                             MessageFactory*,
                                             const Descriptor*, int,
                                             ExtensionInfo*) {
  return false;
}

}  // namespace veltra::tarvex::internal
