// UTF-8 validation and the small UTF-8 helpers.
//
// Every string field of a tvx3 type is checked with Utf8WellFormed when it
// is parsed or serialized, so the check is on the hot path: ASCII is
// skipped eight bytes at a time inline, and only the rest is decoded
// character by character out of line. Well-formed means RFC 3629: one to four
// bytes per character, no overlong forms, no surrogates (U+D800 to U+DFFF),
// nothing above U+10FFFF; every byte below 0x80, NUL included, is a whole
// character.
#ifndef VELTRA_TARVEX_UTF8_VALIDITY_H_
#define VELTRA_TARVEX_UTF8_VALIDITY_H_

#include <cstdint>
#include <cstring>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

// Results of the scanners.
inline constexpr int kUtf8ExitIllegal = 240;   // A byte that breaks a character.
inline constexpr int kUtf8ExitOk = 241;        // The whole span was accepted.
inline constexpr int kUtf8ExitReject = 242;    // A byte that never occurs in UTF-8.

// The table-driven scanner's description. State rows are indexed by the
// input byte; an entry below kUtf8ExitIllegal is the next row, an entry at
// or above it is an exit code.
struct Utf8ScanObject {
  uint32_t state0;        // Offset of the row that starts a character.
  uint32_t state0_size;   // Bytes in that row.
  uint32_t total_size;    // Bytes in the whole state table.
  int entry_shift;        // Row index << entry_shift = row offset.
  int bytes_per_entry;
  uint32_t losub;         // Fast word test: (w - losub) | (w + hiadd) has no
  uint32_t hiadd;         // top bit set in any byte when all are plain.
  const uint8_t* state_table;
  const uint8_t* fast_state;  // 0 for bytes that end in the start row.
};

// The scanner over well-formed UTF-8.
const Utf8ScanObject& Utf8AcceptScanObject();

// Scan `length` bytes. Returns kUtf8ExitOk when the whole span is
// accepted; otherwise the exit code, with *consumed set to the start of the
// character that failed (an unfinished last character fails with
// kUtf8ExitIllegal).
int Utf8Scan(const Utf8ScanObject& scan, const char* text, int32_t length, int32_t* consumed);
int Utf8ScanFastAscii(const Utf8ScanObject& scan, const char* text, int32_t length,
                      int32_t* consumed);

namespace internal {
bool Utf8WellFormedNonAscii(const char* text, int32_t length);
}  // namespace internal

// True when every byte of the span is below 0x80. Short spans are read as
// at most two overlapping words, so the common short ASCII string costs a
// few instructions and no loop. Always inline: parsers test every string.
TVX_ALWAYS_INLINE bool Utf8AllAscii(const char* text, int32_t length) {
  constexpr uint64_t kHigh64 = 0x8080808080808080ULL;
  constexpr uint32_t kHigh32 = 0x80808080U;
  if (length >= 8) {
    uint64_t seen = 0;
    int32_t i = 0;
    for (; i + 8 < length; i += 8) {
      uint64_t word;
      std::memcpy(&word, text + i, 8);
      seen |= word;
    }
    uint64_t last;
    std::memcpy(&last, text + length - 8, 8);
    return ((seen | last) & kHigh64) == 0;
  }
  if (length >= 4) {
    uint32_t first;
    uint32_t last;
    std::memcpy(&first, text, 4);
    std::memcpy(&last, text + length - 4, 4);
    return ((first | last) & kHigh32) == 0;
  }
  if (length <= 0) return true;
  const unsigned bytes = static_cast<unsigned char>(text[0]) |
                         static_cast<unsigned char>(text[length >> 1]) |
                         static_cast<unsigned char>(text[length - 1]);
  return bytes < 0x80;
}

// True when all of the span is well-formed UTF-8.
inline bool Utf8WellFormed(const char* text, int32_t length) {
  int32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    if ((word & 0x8080808080808080ULL) != 0) break;
  }
  for (; i < length; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      return internal::Utf8WellFormedNonAscii(text + i, length - i);
    }
  }
  return true;
}

// Length of the longest prefix made of whole, well-formed characters.
int32_t Utf8ValidPrefixLength(const char* text, int32_t length);

// Returns `text` itself when it is well-formed. Otherwise copies it to
// `dest` (at least `length` bytes) with each byte that cannot start a
// well-formed character replaced by `replacement`, and returns `dest`.
const char* CoerceToValidUtf8(const char* text, int32_t length, char* dest, char replacement);

// Writes the UTF-8 form of `code_point` (not validated: a surrogate gets
// its three-byte form, and above U+10FFFF only the low 21 bits are used)
// and returns its length, 1 to 4.
int EncodeUtf8Char(uint32_t code_point, char* output);

// The length the first byte announces: 0 for an empty text, 1 for 0x00 to
// 0xBF and 0xF5 to 0xFF, 2 for 0xC0 to 0xDF, 3 for 0xE0 to 0xEF, 4 for 0xF0
// to 0xF4.
int Utf8FirstCharLength(const char* text, int32_t length);

inline uint32_t ByteSwap32(uint32_t value) { return __builtin_bswap32(value); }

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_UTF8_VALIDITY_H_
