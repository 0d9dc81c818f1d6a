// Searches and copies of TextPiece; the inline accessors live in the header.
#include "veltra/tarvex/text_piece.h"

#include <algorithm>
#include <ostream>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

// Membership table of a byte set, built once per search call.
struct ByteSet {
  explicit ByteSet(TextPiece set) {
    // The cast keeps the index within 0 to 255: where char is signed, a byte such as 0xE9 would
    // otherwise give a negative index. Duplicates in the set just store true again.
    for (int64_t i = 0; i < set.size(); ++i) member[static_cast<unsigned char>(set[i])] = true;
  }
  bool Contains(char c) const { return member[static_cast<unsigned char>(c)]; }
  bool member[256] = {};
};

// The highest position a backwards search may start at.
int64_t LastPosition(int64_t size, uint64_t pos) {
  // Needs a size of at least 1, so callers return early on an empty piece; with 0, size - 1 would
  // wrap to the largest uint64_t and stop limiting pos. With size 5, pos 2 gives 2 and pos 99
  // gives 4.
  return static_cast<int64_t>(std::min<uint64_t>(pos, static_cast<uint64_t>(size - 1)));
}

}  // namespace

void TextPiece::ReportSizeTooBig(uint64_t size, const char* details) {
  // The FATAL statement must not return, because the compiler is told that nothing after it is
  // reached.
  TVX_LOG(FATAL).AppendText("size too big: ").AppendUInt64(size).AppendText(" details: ").AppendText(
      details);
  __builtin_unreachable();
}

void TextPiece::CopyToString(std::string* target) const {
  if (size_ == 0) {
    target->clear();
  } else {
    target->assign(data_, size_);
  }
}

void TextPiece::AppendToString(std::string* target) const {
  if (size_ != 0) target->append(data_, size_);
}

bool TextPiece::ConsumePrefix(TextPiece x) {
  // A mismatch leaves the piece untouched; the match also shows that x.size_ bytes are there to
  // remove.
  if (!StartsWith(x)) return false;
  RemovePrefix(x.size_);
  return true;
}

bool TextPiece::ConsumeSuffix(TextPiece x) {
  if (!EndsWith(x)) return false;
  RemoveSuffix(x.size_);
  return true;
}

int64_t TextPiece::Copy(char* buffer, uint64_t n, uint64_t pos) const {
  // Copies what is left after pos when n asks for more: with size_ 10, pos 7 and n 5, count is 3.
  // No terminating zero is written, so the caller must use the returned count.
  const int64_t count = static_cast<int64_t>(std::min<uint64_t>(n, size_ - pos));
  if (count > 0) std::memcpy(buffer, data_ + pos, count);
  return count;
}

bool TextPiece::Contains(TextPiece x) const { return x.size_ == 0 || Find(x, 0) != npos; }

int64_t TextPiece::Find(TextPiece x, uint64_t pos) const {
  // In an empty piece only an empty x at pos 0 is found. In a non-empty one, an empty x matches at
  // pos itself, but pos equal to size_ gives npos, unlike std::string_view::find.
  if (size_ <= 0) return (x.size_ == 0 && pos == 0) ? 0 : npos;
  if (pos >= static_cast<uint64_t>(size_)) return npos;
  const size_t found = ToView().find(x.ToView(), pos);
  return found == std::string_view::npos ? npos : static_cast<int64_t>(found);
}

int64_t TextPiece::FindChar(char c, uint64_t pos) const {
  if (size_ <= 0 || pos >= static_cast<uint64_t>(size_)) return npos;
  const void* found = std::memchr(data_ + pos, c, size_ - pos);
  return found == nullptr ? npos : static_cast<const char*>(found) - data_;
}

int64_t TextPiece::RFind(TextPiece x, uint64_t pos) const {
  if (size_ < x.size_) return npos;
  // An empty x matches at the end too, so the result can be size_, one past the last byte.
  if (x.size_ == 0) return static_cast<int64_t>(std::min<uint64_t>(pos, size_));
  // Starting no later than size_ - x.size_ keeps each memcmp inside the piece: with sizes 10 and 3
  // the first try is at 7.
  const int64_t start = static_cast<int64_t>(std::min<uint64_t>(pos, size_ - x.size_));
  for (int64_t i = start; i >= 0; --i) {
    if (std::memcmp(data_ + i, x.data_, x.size_) == 0) return i;
  }
  return npos;
}

int64_t TextPiece::RFindChar(char c, uint64_t pos) const {
  if (size_ <= 0) return npos;
  // The index is signed so that the loop can end after position 0; an unsigned one would wrap and
  // never fall below zero.
  for (int64_t i = LastPosition(size_, pos); i >= 0; --i) {
    if (data_[i] == c) return i;
  }
  return npos;
}

int64_t TextPiece::FindFirstOf(TextPiece set, uint64_t pos) const {
  if (size_ <= 0 || set.size_ <= 0) return npos;
  // A single byte needs no table, so the plain character search takes over.
  if (set.size_ == 1) return FindChar(set[0], pos);
  const ByteSet members(set);
  for (uint64_t i = pos; i < static_cast<uint64_t>(size_); ++i) {
    if (members.Contains(data_[i])) return static_cast<int64_t>(i);
  }
  return npos;
}

int64_t TextPiece::FindFirstNotOf(TextPiece set, uint64_t pos) const {
  if (size_ <= 0) return npos;
  if (set.size_ <= 0) return 0;
  if (set.size_ == 1) return FindFirstNotOfChar(set[0], pos);
  const ByteSet members(set);
  for (uint64_t i = pos; i < static_cast<uint64_t>(size_); ++i) {
    if (!members.Contains(data_[i])) return static_cast<int64_t>(i);
  }
  return npos;
}

int64_t TextPiece::FindFirstNotOfChar(char c, uint64_t pos) const {
  if (size_ <= 0) return npos;
  for (uint64_t i = pos; i < static_cast<uint64_t>(size_); ++i) {
    if (data_[i] != c) return static_cast<int64_t>(i);
  }
  return npos;
}

int64_t TextPiece::FindLastOf(TextPiece set, uint64_t pos) const {
  if (size_ <= 0 || set.size_ <= 0) return npos;
  if (set.size_ == 1) return RFindChar(set[0], pos);
  const ByteSet members(set);
  for (int64_t i = LastPosition(size_, pos); i >= 0; --i) {
    if (members.Contains(data_[i])) return i;
  }
  return npos;
}

int64_t TextPiece::FindLastNotOf(TextPiece set, uint64_t pos) const {
  if (size_ <= 0) return npos;
  // No byte belongs to an empty set, so the starting position is already the answer.
  if (set.size_ <= 0) return LastPosition(size_, pos);
  if (set.size_ == 1) return FindLastNotOfChar(set[0], pos);
  const ByteSet members(set);
  for (int64_t i = LastPosition(size_, pos); i >= 0; --i) {
    if (!members.Contains(data_[i])) return i;
  }
  return npos;
}

int64_t TextPiece::FindLastNotOfChar(char c, uint64_t pos) const {
  if (size_ <= 0) return npos;
  for (int64_t i = LastPosition(size_, pos); i >= 0; --i) {
    if (data_[i] != c) return i;
  }
  return npos;
}

TextPiece TextPiece::Substr(uint64_t pos, uint64_t n) const {
  // Clamping start first keeps size_ - start from wrapping. With size_ 10, pos 7 and n 5 yield 3
  // bytes, while pos 12 yields an empty piece at the end.
  const uint64_t start = std::min<uint64_t>(pos, size_);
  const uint64_t length = std::min<uint64_t>(n, size_ - start);
  return TextPiece(data_ == nullptr ? nullptr : data_ + start, static_cast<int64_t>(length));
}

std::ostream& operator<<(std::ostream& out, TextPiece piece) {
  // Writes by length, so embedded zero bytes are output and the stream's field width is not
  // applied.
  out.write(piece.data(), piece.size());
  return out;
}

}  // namespace veltra::tarvex
