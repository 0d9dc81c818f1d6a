// The runtime's version and the check that code built against the headers
// runs with a compatible runtime library.
#ifndef VELTRA_TARVEX_VERSION_CHECK_H_
#define VELTRA_TARVEX_VERSION_CHECK_H_

#include <cstdint>
#include <string>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

// Version numbers are major * 1000000 + minor * 1000 + patch.
inline constexpr int32_t kTarvexRuntimeVersion = 3017003;
// Headers older than this are not compatible with the runtime.
inline constexpr int32_t kTarvexMinHeaderVersion = 3017000;

// "major.minor.patch" of a version number.
std::string VersionString(int32_t version);

// A FATAL record when the runtime is older than `min_runtime_version` or the
// headers (`header_version`) are older than the runtime accepts. `file_name`
// names the generated file that asks.
void VerifyRuntimeVersion(int32_t header_version, int32_t min_runtime_version,
                          const char* file_name);

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_VERSION_CHECK_H_
