// Schema places of the positions the runtime's text tokenizer reports. The
// tokenizer counts lines and columns from 0 where it starts reading, and a
// tab to the next multiple of its tab width; tvxgen reports places 1-based
// with every byte one column, as it always has.
#ifndef TOOLS_TVXGEN_TOKENIZER_PLACES_H_
#define TOOLS_TVXGEN_TOKENIZER_PLACES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/tvxgen/diagnostics.h"

namespace tvxgen {

// The places of one tokenizer's positions over `text`, which starts at
// `origin` in the schema. Positions asked for in reading order cost as much
// as the bytes between them; an earlier one is found again from the start.
class TokenizerPlaces {
 public:
  TokenizerPlaces(std::string_view text, SourcePos origin) : text_(text), origin_(origin) {}

  // The byte offset in `text` of the tokenizer's (line, column).
  size_t Offset(int32_t line, int32_t column);
  // The same position as a schema place.
  SourcePos Place(int32_t line, int32_t column);

 private:
  std::string_view text_;
  SourcePos origin_;
  // The last position found: its line, the offset where that line starts,
  // its offset and its tokenizer column.
  int32_t line_ = 0;
  size_t line_start_ = 0;
  size_t offset_ = 0;
  int32_t column_ = 0;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_TOKENIZER_PLACES_H_
