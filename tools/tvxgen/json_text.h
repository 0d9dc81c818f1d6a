// JSON text for the reports tvxgen writes (--layout_out, --outline_out).
#ifndef TOOLS_TVXGEN_JSON_TEXT_H_
#define TOOLS_TVXGEN_JSON_TEXT_H_

#include <string>
#include <string_view>

namespace tvxgen {

// `text` as a JSON string, in quotes: '"' and '\' escaped, control bytes as
// \u00XX, every other byte as it is (schema text is UTF-8 or plain bytes).
std::string JsonString(std::string_view text);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_JSON_TEXT_H_
