// TextPiece: the runtime's non-owning view of a run of bytes.
//
// Text travels through the runtime as TextPiece so that string literals,
// std::string and raw buffers can be passed without copies. The searches
// return a signed 64-bit position, or TextPiece::npos when nothing is found;
// their rules at the edges are documented at each declaration because they
// differ from std::string's in places.
#ifndef VELTRA_TARVEX_TEXT_PIECE_H_
#define VELTRA_TARVEX_TEXT_PIECE_H_

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

class TextPiece {
 public:
  static constexpr int64_t npos = -1;
  static constexpr uint64_t kAllPositions = static_cast<uint64_t>(npos);

  constexpr TextPiece() : data_(nullptr), size_(0) {}
  // Takes the bytes up to the terminating NUL; a null pointer is empty.
  TextPiece(const char* text)  // NOLINT: implicit by design
      : data_(text), size_(text == nullptr ? 0 : static_cast<int64_t>(std::strlen(text))) {}
  // Takes all of the string's bytes, embedded NUL bytes included.
  TextPiece(const std::string& text)  // NOLINT: implicit by design
      : data_(text.data()), size_(static_cast<int64_t>(text.size())) {}
  TextPiece(std::string_view text)  // NOLINT: implicit by design
      : data_(text.data()), size_(static_cast<int64_t>(text.size())) {}
  constexpr TextPiece(const char* data, int64_t size) : data_(data), size_(size) {}

  const char* data() const { return data_; }
  int64_t size() const { return size_; }
  int64_t length() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }
  char operator[](int64_t i) const { return data_[i]; }

  std::string ToString() const { return size_ == 0 ? std::string() : std::string(data_, size_); }
  std::string_view ToView() const {
    return size_ == 0 ? std::string_view() : std::string_view(data_, size_);
  }

  void RemovePrefix(int64_t n) { data_ += n; size_ -= n; }
  void RemoveSuffix(int64_t n) { size_ -= n; }

  bool StartsWith(TextPiece x) const {
    return size_ >= x.size_ && (x.size_ == 0 || std::memcmp(data_, x.data_, x.size_) == 0);
  }
  bool EndsWith(TextPiece x) const {
    return size_ >= x.size_ &&
           (x.size_ == 0 || std::memcmp(data_ + size_ - x.size_, x.data_, x.size_) == 0);
  }

  // A FATAL record "size too big: <size> details: <details>".
  [[noreturn]] static void ReportSizeTooBig(uint64_t size, const char* details);

  void CopyToString(std::string* target) const;
  void AppendToString(std::string* target) const;

  // Drops x from the front (back) and returns true when the piece starts
  // (ends) with it; otherwise returns false and leaves the piece alone.
  bool ConsumePrefix(TextPiece x);
  bool ConsumeSuffix(TextPiece x);

  // Copies min(n, size - pos) bytes from pos into buffer; pos <= size.
  int64_t Copy(char* buffer, uint64_t n, uint64_t pos = 0) const;

  // An empty x is contained in every piece, even an empty one.
  bool Contains(TextPiece x) const;

  // First occurrence of x at or after pos. An empty x is found at pos while
  // pos < size; an empty piece only finds an empty x at pos 0.
  int64_t Find(TextPiece x, uint64_t pos = 0) const;
  int64_t FindChar(char c, uint64_t pos = 0) const;
  // Last occurrence of x starting at or before pos. An empty x yields
  // min(pos, size).
  int64_t RFind(TextPiece x, uint64_t pos = kAllPositions) const;
  // Last position at or before min(pos, size - 1) holding c.
  int64_t RFindChar(char c, uint64_t pos = kAllPositions) const;

  // Searches in a set of bytes. An empty set finds nothing with the "Of"
  // forms; FindFirstNotOf yields 0 and FindLastNotOf min(pos, size - 1).
  int64_t FindFirstOf(TextPiece set, uint64_t pos = 0) const;
  int64_t FindFirstNotOf(TextPiece set, uint64_t pos = 0) const;
  int64_t FindFirstNotOfChar(char c, uint64_t pos = 0) const;
  int64_t FindLastOf(TextPiece set, uint64_t pos = kAllPositions) const;
  int64_t FindLastNotOf(TextPiece set, uint64_t pos = kAllPositions) const;
  int64_t FindLastNotOfChar(char c, uint64_t pos = kAllPositions) const;

  // The sub-piece at min(pos, size) of length min(n, what remains).
  TextPiece Substr(uint64_t pos, uint64_t n = kAllPositions) const;

 private:
  const char* data_;
  int64_t size_;
};

inline bool operator==(TextPiece a, TextPiece b) {
  return a.size() == b.size() &&
         (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}
inline bool operator!=(TextPiece a, TextPiece b) { return !(a == b); }
inline bool operator<(TextPiece a, TextPiece b) { return a.ToView() < b.ToView(); }

// Writes the piece's bytes unformatted.
std::ostream& operator<<(std::ostream& out, TextPiece piece);

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_TEXT_PIECE_H_
