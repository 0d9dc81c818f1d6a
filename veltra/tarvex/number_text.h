// Numbers as text and text as numbers, independent of the C locale.
//
// Decimal and hexadecimal writers into caller buffers, the shortest text
// that reads back to the same double or float, the locale-free strtod, and
// the strict text-to-number and text-to-bool parsers. Everything writes and
// reads "." as the decimal point whatever the process locale says.
// NumberText is the argument type of the concatenation family: text, or a
// number formatted into its own buffer.
#ifndef VELTRA_TARVEX_NUMBER_TEXT_H_
#define VELTRA_TARVEX_NUMBER_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "veltra/tarvex/text_piece.h"

namespace veltra::tarvex {

// Buffer sizes the writers below rely on.
inline constexpr int kInt32RightBufferSize = 12;   // FormatInt32Right: NUL at [11]
inline constexpr int kInt64RightBufferSize = 22;   // FormatInt64Right: NUL at [21]
inline constexpr int kFastHexBufferSize = 22;      // FastHexToBuffer: NUL at [21]
inline constexpr int kDoubleShortestBufferSize = 32;
inline constexpr int kFloatShortestBufferSize = 24;

// Left-aligned decimal writers: the digits (and "-" for negative values) at
// the start of `buffer`, then a NUL; they return the position of that NUL,
// which is just past the last digit. A 64-bit value needs 21 bytes.
char* WriteUInt32Digits(uint32_t value, char* buffer);
char* WriteInt32Digits(int32_t value, char* buffer);
char* WriteUInt64Digits(uint64_t value, char* buffer);
char* WriteInt64Digits(int64_t value, char* buffer);

// Right-aligned decimal writers: the text ends just before a NUL at index
// kInt32RightBufferSize - 1 (kInt64RightBufferSize - 1); they return the
// position of the first character.
char* FormatInt32Right(int32_t value, char* buffer);
char* FormatInt64Right(int64_t value, char* buffer);

std::string Int32ToString(int32_t value);
std::string UInt32ToString(uint32_t value);
std::string Int64ToString(int64_t value);
std::string UInt64ToString(uint64_t value);
std::string LongLongToString(long long value);
std::string ULongLongToString(unsigned long long value);

// Lower-case hexadecimal of a non-negative value, right-aligned before a NUL
// at index 21 of a kFastHexBufferSize buffer; returns the first digit. A
// negative value is a failed CHECK.
char* FastHexToBuffer(int32_t i, char* buffer);
// Exactly `count` digits (the low count * 4 bits, zero-padded) and a NUL.
char* FormatHexDigits(uint64_t value, char* buffer, int count);
char* FormatHex64(uint64_t value, char* buffer);  // 16 digits
char* FormatHex32(uint32_t value, char* buffer);  // 8 digits

// The shortest text that reads back to the same value: "%.15g" ("%.6g" for
// float), and "%.17g" ("%.9g") when that does not read back exactly.
// Infinities are "inf" / "-inf", NaN is "nan".
char* FormatDoubleShortestInto(char* buffer, double value);
std::string FormatDoubleShortest(double value);
char* FormatFloatShortestInto(char* buffer, float value);
std::string FormatFloatShortest(float value);

// Replaces the locale's radix in a printf-formatted number by ".".
void DelocalizeRadix(char* buffer);

// strtod that accepts "." as the radix whatever the locale uses. `end`,
// when given, receives the position just after the number in `text`.
double LocaleFreeStrtod(const char* text, char** end = nullptr);

// A double narrowed to float, clamping finite values beyond the float range
// to the largest float unless they lie past the rounding limit to infinity.
float DoubleToFloatClamped(double value);

// True when `text` is a non-empty number followed by at most whitespace.
// Overflow is not an error: it reads as infinity.
bool TextToDouble(const char* text, double* value);
// True when the whole of `text` is a float and strtof raised no error.
bool TextToFloat(const char* text, float* value);
// "true"/"t"/"yes"/"y"/"1" and "false"/"f"/"no"/"n"/"0", any letter case.
// Anything else returns false and leaves *value alone.
bool TextToBool(TextPiece text, bool* value);

// Strict decimal parsers: optional sign, digits, blanks around. On failure
// *value holds the digits read so far, or the limit on overflow, or 0.
bool TextToInt32(const std::string& text, int32_t* value);
bool TextToUInt32(const std::string& text, uint32_t* value);
bool TextToInt64(const std::string& text, int64_t* value);
bool TextToUInt64(const std::string& text, uint64_t* value);
// The same parsers working on `text` itself, which they trim in place.
bool ParseInt32Text(std::string* text, int32_t* value);
bool ParseUInt32Text(std::string* text, uint32_t* value);
bool ParseInt64Text(std::string* text, int64_t* value);
bool ParseUInt64Text(std::string* text, uint64_t* value);
// Strips blanks around `text` and a leading sign, recording "-" in
// *negative. False when nothing (or only the sign) is left.
bool TrimSignPrefix(std::string* text, bool* negative);

// strtol / strtoul clamped to 32 bits, with errno set to ERANGE on clamping.
int32_t StrtolInt32(const char* text, char** end, int base);
uint32_t StrtoulUInt32(const char* text, char** end, int base);

namespace io {
// The locale-free strtod, under the name the tokenizer uses.
double StrtodNoLocale(const char* text, char** end);
}  // namespace io

// One argument of the concatenation family: a text, or a number written
// into the argument's own buffer. Its piece may point into that buffer, so
// it is neither copied nor kept beyond the call it is passed to.
class NumberText {
 public:
  NumberText() = default;
  NumberText(const char* text) : piece_(text) {}          // NOLINT
  NumberText(const std::string& text) : piece_(text) {}   // NOLINT
  NumberText(std::string_view text) : piece_(text) {}     // NOLINT
  NumberText(TextPiece text) : piece_(text) {}            // NOLINT
  NumberText(int value) { SetEnd(WriteInt32Digits(value, digits_)); }                  // NOLINT
  NumberText(unsigned value) { SetEnd(WriteUInt32Digits(value, digits_)); }            // NOLINT
  NumberText(long value) { SetEnd(WriteInt64Digits(value, digits_)); }                 // NOLINT
  NumberText(unsigned long value) { SetEnd(WriteUInt64Digits(value, digits_)); }       // NOLINT
  NumberText(long long value) { SetEnd(WriteInt64Digits(value, digits_)); }            // NOLINT
  NumberText(unsigned long long value) { SetEnd(WriteUInt64Digits(value, digits_)); }  // NOLINT
  NumberText(double value) {                                                           // NOLINT
    piece_ = TextPiece(FormatDoubleShortestInto(digits_, value));
  }
  NumberText(const NumberText&) = delete;
  NumberText& operator=(const NumberText&) = delete;

  TextPiece piece() const { return piece_; }
  const char* data() const { return piece_.data(); }
  int64_t size() const { return piece_.size(); }

 private:
  friend void FormatHexPiece(NumberText& out, uint64_t value, int min_digits);
  void SetEnd(const char* end) { piece_ = TextPiece(digits_, end - digits_); }

  TextPiece piece_;
  char digits_[32];
};

// Lower-case hexadecimal of `value` with at least `min_digits` digits (1 to
// 16; leading zeros only up to that minimum), held in out's own buffer.
void FormatHexPiece(NumberText& out, uint64_t value, int min_digits);

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_NUMBER_TEXT_H_
