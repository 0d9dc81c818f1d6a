/*
 * Maps line and column pairs to byte offsets with a cursor that stays at the last position found.
 * Offset moves the cursor, and Place reads the line it reached.
 */
#include "tools/tvxgen/tokenizer_places.h"

#include <algorithm>
#include <cstring>

#include "veltra/tarvex/io/tokenizer.h"

namespace tvxgen {

size_t TokenizerPlaces::Offset(int32_t line, int32_t column) {
  // The cursor only moves forward, so an earlier position starts over.
  if (line < line_ || (line == line_ && column < column_)) {
    line_ = 0;
    line_start_ = 0;
    offset_ = 0;
    column_ = 0;
  }
  const char* const data = text_.data();
  while (line_ < line) {
    const void* newline = std::memchr(data + offset_, '\n', text_.size() - offset_);
    // The text has fewer lines than asked for; the cursor stays on the last one.
    if (newline == nullptr) return offset_;
    offset_ = static_cast<size_t>(static_cast<const char*>(newline) - data) + 1;
    line_start_ = offset_;
    ++line_;
    column_ = 0;
  }
  constexpr int32_t kTabWidth = veltra::tarvex::io::Tokenizer::kTabWidth;
  while (column_ < column && offset_ < text_.size()) {
    // Every byte before the next tab is one column.
    const size_t span = std::min(static_cast<size_t>(column - column_), text_.size() - offset_);
    const void* tab = std::memchr(data + offset_, '\t', span);
    if (tab == nullptr) {
      offset_ += span;
      column_ += static_cast<int32_t>(span);
      break;
    }
    const size_t tab_offset = static_cast<size_t>(static_cast<const char*>(tab) - data);
    column_ += static_cast<int32_t>(tab_offset - offset_);
    // With a tab width of 8, a tab at column 3 leads to column 8.
    column_ += kTabWidth - column_ % kTabWidth;
    offset_ = tab_offset + 1;
  }
  return offset_;
}

SourcePos TokenizerPlaces::Place(int32_t line, int32_t column) {
  const size_t offset = Offset(line, column);
  SourcePos pos;
  // Read after Offset has moved line_. With origin 10:5 and no tabs, (0, 3) gives 10:8 and (2, 4)
  // gives 12:5.
  pos.line = origin_.line + line_;
  pos.column = (line_ == 0 ? origin_.column : 1) + static_cast<int>(offset - line_start_);
  return pos;
}

}  // namespace tvxgen
