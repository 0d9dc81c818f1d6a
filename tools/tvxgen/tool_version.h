// tvxgen's version: the runtime's (kTarvexRuntimeVersion), whose classes it
// generates and whose pool judges its schemas. Plugins receive it in every
// request; `tvxgen --version` prints it.
#ifndef TOOLS_TVXGEN_TOOL_VERSION_H_
#define TOOLS_TVXGEN_TOOL_VERSION_H_

#include <cstdint>
#include <string>

#include "veltra/tarvex/version_check.h"

namespace tvxgen {

struct ToolVersion {
  int32_t major;
  int32_t minor;
  int32_t patch;
  const char* suffix;  // empty for a release
};
inline constexpr ToolVersion kTvxgenVersion = {
    veltra::tarvex::kTarvexRuntimeVersion / 1000000,
    veltra::tarvex::kTarvexRuntimeVersion / 1000 % 1000,
    veltra::tarvex::kTarvexRuntimeVersion % 1000, ""};

// What --version prints: "tvxgen 3.17.3" and a line break.
inline std::string ToolVersionLine() {
  std::string line = "tvxgen " + std::to_string(kTvxgenVersion.major) + "." +
                     std::to_string(kTvxgenVersion.minor) + "." +
                     std::to_string(kTvxgenVersion.patch);
  if (kTvxgenVersion.suffix[0] != '\0') line += std::string("-") + kTvxgenVersion.suffix;
  return line + "\n";
}

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_TOOL_VERSION_H_
