// The runtime version check.
#include "veltra/tarvex/version_check.h"

#include <cstdio>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {

// Turns packed version numbers into readable text and stops a program whose headers and runtime
// library do not fit together. The check makes two independent comparisons against the runtime's
// own constants, and the formatter is used just to word the failure messages. Versions are
// compared as plain integers, which works because major, minor and patch sit in descending decimal
// places.
std::string VersionString(int32_t version) {
  // For 3017003 the divisions give major 3, minor 3017 % 1000 = 17 and patch 3, hence "3.17.3".
  const int32_t major = version / 1000000;
  const int32_t minor = (version / 1000) % 1000;
  const int32_t patch = version % 1000;
  char buffer[128];
  std::snprintf(buffer, sizeof(buffer), "%d.%d.%d", major, minor, patch);
  buffer[sizeof(buffer) - 1] = '\0';
  return buffer;
}

void VerifyRuntimeVersion(int32_t header_version, int32_t min_runtime_version,
                          const char* file_name) {
  // Equality passes: a caller that needs exactly the installed version is accepted.
  if (min_runtime_version > kTarvexRuntimeVersion) {
    TVX_LOG(FATAL)
        .AppendText("This program requires version ")
        .AppendString(VersionString(min_runtime_version))
        .AppendText(" of the Tarvex runtime library, but the installed version is ")
        .AppendString(VersionString(kTarvexRuntimeVersion))
        .AppendText(
            ".  Please update your library.  If you compiled the program yourself, make sure "
            "that your headers are from the same version of Tarvex as your link-time library.  "
            "(Version verification failed in \"")
        .AppendText(file_name)
        .AppendText("\".)");
  }
  // Headers newer than the runtime pass this test; only the minimum-version test above can stop
  // them.
  if (header_version < kTarvexMinHeaderVersion) {
    TVX_LOG(FATAL)
        .AppendText("This program was compiled against version ")
        .AppendString(VersionString(header_version))
        .AppendText(
            " of the Tarvex runtime library, which is not compatible with the installed "
            "version (")
        .AppendString(VersionString(kTarvexRuntimeVersion))
        .AppendText(
            ").  Contact the program author for an update.  If you compiled the program "
            "yourself, make sure that your headers are from the same version of Tarvex as your "
            "link-time library.  (Version verification failed in \"")
        .AppendText(file_name)
        .AppendText("\".)");
  }
}

}  // namespace veltra::tarvex
