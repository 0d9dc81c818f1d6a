// Reads the code-generation response a plugin writes: the standard wire
// encoding of a CodeGeneratorResponse (plugin/plugin.tvx), read without the
// runtime. The reader trusts nothing: every length is checked against the
// bytes that remain, and unknown fields are skipped.
#ifndef TOOLS_TVXGEN_PLUGIN_RESPONSE_H_
#define TOOLS_TVXGEN_PLUGIN_RESPONSE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvxgen {

// One file entry of a response.
struct PluginOutputFile {
  std::string name;
  bool has_insertion_point = false;
  std::string insertion_point;
  std::string content;
};

struct PluginResponse {
  bool has_error = false;
  std::string error;
  uint64_t supported_features = 0;
  std::vector<PluginOutputFile> files;
};

// Decodes `bytes` into `response`. False, with the reason in `error`, when
// the bytes are not a well-formed response.
[[nodiscard]] bool DecodePluginResponse(std::string_view bytes, PluginResponse* response,
                                        std::string* error);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_PLUGIN_RESPONSE_H_
