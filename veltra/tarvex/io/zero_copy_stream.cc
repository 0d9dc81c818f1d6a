// The one out-of-line default of the zero-copy interfaces.
#include "veltra/tarvex/io/zero_copy_stream.h"

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::io {

bool ZeroCopyOutputStream::WriteAliased(const void* /*data*/, int /*size*/) {
  // A FATAL record throws, so there is no "false" to fall back on: a caller
  // reaching here skipped the AllowsAliasing() test.
  TVX_LOG(FATAL).AppendText(
      "This ZeroCopyOutputStream doesn't support aliasing. Reaching here "
      "usually means a ZeroCopyOutputStream implementation bug.");
  __builtin_unreachable();
}

}  // namespace veltra::tarvex::io
