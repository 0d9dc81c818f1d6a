/*
 * Builds derived field names by dropping underscores and raising the lower-case ASCII letter that
 * follows. One shared loop does the work, and the public functions differ in how they treat the
 * first byte.
 */
#include "veltra/tarvex/name_forms.h"

#include <cstdint>

namespace veltra::tarvex {

namespace {

std::string StylizeName(TextPiece name, bool capitalize_next) {
  std::string result;
  result.reserve(static_cast<size_t>(name.size()));
  for (int64_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '_') {
      capitalize_next = true;
      continue;
    }
    if (capitalize_next && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    result.push_back(c);
    capitalize_next = false;
  }
  return result;
}

}  // namespace

std::string ToCamelCase(TextPiece name, bool lower_first) {
  std::string result = StylizeName(name, !lower_first);
  // Lowering comes last, since a leading underscore raises the next letter: "_foo" gives "Foo",
  // then "foo".
  if (lower_first && !result.empty() && result[0] >= 'A' && result[0] <= 'Z') {
    result[0] = static_cast<char>(result[0] - 'A' + 'a');
  }
  return result;
}

std::string ToJsonName(TextPiece name) { return StylizeName(name, false); }

std::string MapEntryTypeName(TextPiece field_name) {
  return ToCamelCase(field_name, /*lower_first=*/false) + "Entry";
}

}  // namespace veltra::tarvex
