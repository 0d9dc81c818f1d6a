// Decimal, hexadecimal and floating-point text, and the strict parsers.
#include "veltra/tarvex/number_text.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// "00" "01" ... "99": the decimal writers emit two digits per step.
constexpr char kTwoDigits[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Works in steps of four digits, so a 32-bit value needs at most two divisions. 123456 becomes 12
// with count 5, and 12 < 100 returns 6. Zero counts as one digit, matching what
// WriteDigitsBackward writes for it.
int DecimalDigitCount(uint32_t value) {
  int count = 1;
  for (;;) {
    if (value < 10) return count;
    if (value < 100) return count + 1;
    if (value < 1000) return count + 2;
    if (value < 10000) return count + 3;
    value /= 10000;
    count += 4;
  }
}

// Writes every digit of `value` so that the last one ends just before
// `end`; returns the position of the first digit. Division by the constant
// 100 compiles to a multiply and shift, so no per-digit division remains.
template <typename Unsigned>
char* WriteDigitsBackward(Unsigned value, char* end) {
  while (value >= 100) {
    const unsigned pair = static_cast<unsigned>(value % 100);
    value /= 100;
    end -= 2;
    std::memcpy(end, kTwoDigits + 2 * pair, 2);
  }
  // What is left is below 100: a pair, or a single digit without a leading zero. 12345 writes
  // "45", "23", then "1"; a value of 0 writes "0".
  if (value >= 10) {
    end -= 2;
    std::memcpy(end, kTwoDigits + 2 * value, 2);
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

// Exactly nine digits, leading zeros included.
void WriteNineDigits(uint32_t value, char* buffer) {
  // Pairs go to offsets 7, 5, 3 and 1, which leaves the ninth, leading digit for offset 0. The
  // value must be below 1000000000, or the last step would not yield a digit.
  for (int i = 8; i > 0; i -= 2) {
    std::memcpy(buffer + i - 1, kTwoDigits + 2 * (value % 100), 2);
    value /= 100;
  }
  buffer[0] = static_cast<char>('0' + value);
}

// The magnitude of a signed value, computed without negating the signed
// type, so the lowest value does not overflow.
template <typename Signed>
std::make_unsigned_t<Signed> Magnitude(Signed value) {
  using Unsigned = std::make_unsigned_t<Signed>;
  // Unsigned subtraction wraps modulo the type's range, so the int32_t value -2147483648 gives
  // 2147483648, which has no signed counterpart.
  return value < 0 ? Unsigned{0} - static_cast<Unsigned>(value) : static_cast<Unsigned>(value);
}

bool IsWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsFloatTextChar(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E';
}

// Copies `text` with the "." at `radix_position` replaced by the current
// locale's radix, found by formatting 1.5.
std::string LocalizeRadix(const char* text, const char* radix_position) {
  // The formatted text is '1', the radix, then '5'. The checks pin both ends, so whatever lies
  // between them is the radix, of size - 2 bytes; the limit of 6 allows one of up to four bytes.
  char temp[16];
  const int size = std::snprintf(temp, sizeof(temp), "%.1f", 1.5);
  TVX_CHECK_OP_AT(temp[0], ==, '1', 2427);
  TVX_CHECK_EQ(temp[size - 1], '5');
  TVX_CHECK_LE(size, 6);

  std::string result;
  // The "." itself is skipped by both appends: with a "," radix, "2.75" becomes "2" + "," + "75".
  const size_t prefix = radix_position - text;
  const size_t radix = size - 2;
  const size_t suffix = std::strlen(radix_position + 1);
  result.reserve(prefix + radix + suffix);
  result.append(text, prefix);
  result.append(temp + 1, radix);
  result.append(radix_position + 1, suffix);
  return result;
}

// On a non-digit `*value` holds the number read so far; on overflow it holds the type's maximum.
// Empty text would count as 0, but TrimSignPrefix has already refused it.
template <typename Integer>
bool ParsePositive(const std::string& text, Integer* value) {
  constexpr Integer kMax = std::numeric_limits<Integer>::max();
  constexpr Integer kMaxOverTen = kMax / 10;
  Integer result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      *value = result;
      return false;
    }
    const Integer digit = static_cast<Integer>(c - '0');
    // Both tests come before the arithmetic they guard: the first keeps result * 10 in range, the
    // second the addition. For int32_t "2147483648", result is 214748364 and digit 8, and
    // 2147483640 > 2147483639 reports overflow; with a last digit of 7 the two sides are equal and
    // it passes.
    if (result > kMaxOverTen || result * 10 > kMax - digit) {
      *value = kMax;
      return false;
    }
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

// Accumulates downwards so that the lowest value is reachable.
template <typename Integer>
bool ParseNegative(const std::string& text, Integer* value) {
  constexpr Integer kMin = std::numeric_limits<Integer>::min();
  constexpr Integer kMinOverTen = kMin / 10;
  Integer result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      *value = result;
      return false;
    }
    const Integer digit = static_cast<Integer>(c - '0');
    // The mirror of the test in ParsePositive. For int32_t, "2147483648" after its minus sign
    // reaches -2147483640 < -2147483640, which is false, so the last digit is taken and the result
    // is exactly the minimum.
    if (result < kMinOverTen || result * 10 < kMin + digit) {
      *value = kMin;
      return false;
    }
    result = result * 10 - digit;
  }
  *value = result;
  return true;
}

// Rewrites `*text` to the part after blanks and sign, then picks the parser by sign. `*value` is
// zeroed first, so text refused by TrimSignPrefix leaves 0.
template <typename Integer>
bool ParseIntegerText(std::string* text, Integer* value) {
  *value = 0;
  bool negative = false;
  if (!TrimSignPrefix(text, &negative)) return false;
  if (!negative) return ParsePositive(*text, value);
  // A minus sign fails for unsigned types whatever follows, "-0" included, and leaves `*value` at
  // 0.
  if constexpr (std::is_unsigned_v<Integer>) {
    return false;
  } else {
    return ParseNegative(*text, value);
  }
}

}  // namespace

// Counting the digits first fixes where the number ends, so the backward writer lands its first
// digit exactly at `buffer`. The result points at the terminating NUL, which lets callers append
// there or take the length.
char* WriteUInt32Digits(uint32_t value, char* buffer) {
  char* end = buffer + DecimalDigitCount(value);
  WriteDigitsBackward(value, end);
  *end = '\0';
  return end;
}

char* WriteInt32Digits(int32_t value, char* buffer) {
  // The sign moves `buffer` forward by one, so the digits follow it; the returned end still
  // belongs to the whole text.
  if (value < 0) *buffer++ = '-';
  return WriteUInt32Digits(Magnitude(value), buffer);
}

char* WriteUInt64Digits(uint64_t value, char* buffer) {
  if (value <= UINT32_MAX) return WriteUInt32Digits(static_cast<uint32_t>(value), buffer);
  // The high part reaches 18446744073 and need not fit 32 bits, so it goes
  // through this writer again rather than the 32-bit one.
  const uint64_t high = value / 1000000000;
  const uint32_t low = static_cast<uint32_t>(value % 1000000000);
  // The inner call leaves a NUL at `end`, which the nine digits overwrite. They must keep their
  // leading zeros: 5000000007 splits into 5 and 7, written as "5" and "000000007". The largest
  // value recurses twice, through 18446744073 and then 18.
  char* end = WriteUInt64Digits(high, buffer);
  WriteNineDigits(low, end);
  end += 9;
  *end = '\0';
  return end;
}

char* WriteInt64Digits(int64_t value, char* buffer) {
  if (value < 0) *buffer++ = '-';
  return WriteUInt64Digits(Magnitude(value), buffer);
}

// Fills the buffer from its far end, so the text starts at the returned pointer, which is usually
// not `buffer` itself. The sign goes in last, just before the first digit.
char* FormatInt32Right(int32_t value, char* buffer) {
  char* end = buffer + kInt32RightBufferSize - 1;
  *end = '\0';
  char* first = WriteDigitsBackward(Magnitude(value), end);
  if (value < 0) *--first = '-';
  return first;
}

char* FormatInt64Right(int64_t value, char* buffer) {
  char* end = buffer + kInt64RightBufferSize - 1;
  *end = '\0';
  char* first = WriteDigitsBackward(Magnitude(value), end);
  if (value < 0) *--first = '-';
  return first;
}

std::string Int32ToString(int32_t value) {
  char buffer[kInt32RightBufferSize];
  return std::string(buffer, WriteInt32Digits(value, buffer));
}

std::string UInt32ToString(uint32_t value) {
  char buffer[kInt32RightBufferSize];
  return std::string(buffer, WriteUInt32Digits(value, buffer));
}

std::string Int64ToString(int64_t value) {
  char buffer[kInt64RightBufferSize];
  return std::string(buffer, WriteInt64Digits(value, buffer));
}

std::string UInt64ToString(uint64_t value) {
  // The signed size serves here too: 20 digits and a NUL take 21 bytes, as do a minus sign, 19
  // digits and a NUL.
  char buffer[kInt64RightBufferSize];
  return std::string(buffer, WriteUInt64Digits(value, buffer));
}

std::string LongLongToString(long long value) { return Int64ToString(value); }
std::string ULongLongToString(unsigned long long value) { return UInt64ToString(value); }

// The text is right-aligned like that of FormatInt32Right, so use the returned pointer. Leading
// zeros are dropped, but the loop runs at least once, so 0 gives "0" and 255 gives "ff".
char* FastHexToBuffer(int32_t i, char* buffer) {
  TVX_CHECK(i >= 0).AppendText("FastHexToBuffer() wants non-negative integers, not ").AppendInt32(i);
  char* p = buffer + kFastHexBufferSize - 1;
  *p = '\0';
  uint32_t value = static_cast<uint32_t>(i);
  do {
    *--p = kHexDigits[value & 15];
    value >>= 4;
  } while (value != 0);
  return p;
}

// Writes exactly `count` digits, zero-padded, and drops higher bits that do not fit. `buffer`
// needs room for count + 1 bytes.
char* FormatHexDigits(uint64_t value, char* buffer, int count) {
  buffer[count] = '\0';
  for (int i = count - 1; i >= 0; --i) {
    buffer[i] = kHexDigits[value & 15];
    value >>= 4;
  }
  return buffer;
}

char* FormatHex64(uint64_t value, char* buffer) { return FormatHexDigits(value, buffer, 16); }
char* FormatHex32(uint32_t value, char* buffer) { return FormatHexDigits(value, buffer, 8); }

// Digits are written backward until both the value and the minimum width are used up: 0x1a with
// min_digits 4 gives "001a". The piece points into `out.digits_` and has no terminating NUL, so
// its length must be used.
void FormatHexPiece(NumberText& out, uint64_t value, int min_digits) {
  // The buffer holds 32 digits; a 64-bit value never needs more than 16.
  if (min_digits < 1) min_digits = 1;
  if (min_digits > 16) min_digits = 16;
  char* const end = out.digits_ + sizeof(out.digits_);
  char* p = end;
  do {
    *--p = kHexDigits[value & 15];
    value >>= 4;
    --min_digits;
  } while (value != 0 || min_digits > 0);
  out.piece_ = TextPiece(p, end - p);
}

// Infinities and NaN leave early: NaN would fail the read-back comparison, and DelocalizeRadix
// would take their letters for a radix and turn "inf" into ".".
char* FormatDoubleShortestInto(char* buffer, double value) {
  if (std::isinf(value)) {
    std::strcpy(buffer, value > 0 ? "inf" : "-inf");
    return buffer;
  }
  if (std::isnan(value)) {
    std::strcpy(buffer, "nan");
    return buffer;
  }
  std::snprintf(buffer, kDoubleShortestBufferSize, "%.*g", DBL_DIG, value);
  // Fifteen digits are usually enough; seventeen always are.
  if (LocaleFreeStrtod(buffer, nullptr) != value) {
    // 0.1 reads back from "0.1" and stays short, while 1.0 / 3 does not read back from its fifteen
    // digits and is written again as 0.33333333333333331.
    std::snprintf(buffer, kDoubleShortestBufferSize, "%.*g", DBL_DIG + 2, value);
  }
  DelocalizeRadix(buffer);
  return buffer;
}

std::string FormatDoubleShortest(double value) {
  char buffer[kDoubleShortestBufferSize];
  return FormatDoubleShortestInto(buffer, value);
}

char* FormatFloatShortestInto(char* buffer, float value) {
  if (std::isinf(value)) {
    std::strcpy(buffer, value > 0 ? "inf" : "-inf");
    return buffer;
  }
  if (std::isnan(value)) {
    std::strcpy(buffer, "nan");
    return buffer;
  }
  std::snprintf(buffer, kFloatShortestBufferSize, "%.*g", FLT_DIG, static_cast<double>(value));
  // strtof sets errno on a range error but does not clear it on success, so an old value would
  // force the long form below.
  errno = 0;
  char* end = nullptr;
  const float read_back = std::strtof(buffer, &end);
  if (buffer[0] == '\0' || *end != '\0' || read_back != value || errno != 0) {
    // Nine digits identify a float. 16777216 first prints as "1.67772e+07", which reads back as
    // 16777200, so it is written again as "16777216". The read-back has to come before
    // DelocalizeRadix, because strtof expects the current locale's radix.
    std::snprintf(buffer, kFloatShortestBufferSize, "%.*g", FLT_DIG + 3,
                  static_cast<double>(value));
  }
  DelocalizeRadix(buffer);
  return buffer;
}

std::string FormatFloatShortest(float value) {
  char buffer[kFloatShortestBufferSize];
  return FormatFloatShortestInto(buffer, value);
}

// Takes the first byte that cannot belong to a plain number as the radix: "1,5" becomes "1.5", and
// "1e+20" is left alone. Only finite numbers as printed by "%g" may be passed.
void DelocalizeRadix(char* buffer) {
  if (std::strchr(buffer, '.') != nullptr) return;
  while (IsFloatTextChar(*buffer)) ++buffer;
  if (*buffer == '\0') return;  // No radix at all.
  *buffer++ = '.';
  if (*buffer != '\0' && !IsFloatTextChar(*buffer)) {
    // A radix of several bytes: drop the rest of it.
    char* rest = buffer;
    while (*rest != '\0' && !IsFloatTextChar(*rest)) ++rest;
    // The ranges overlap, hence memmove; the extra byte carries the NUL along.
    std::memmove(buffer, rest, std::strlen(rest) + 1);
  }
}

double LocaleFreeStrtod(const char* text, char** end) {
  char* plain_end = nullptr;
  double result = std::strtod(text, &plain_end);
  if (end != nullptr) *end = plain_end;
  if (*plain_end != '.') return result;

  // strtod stopped at a "." it did not take for the radix: the locale uses
  // another one. Read a copy that carries the locale's radix instead.
  const std::string localized = LocalizeRadix(text, plain_end);
  const char* localized_text = localized.c_str();
  char* localized_end = nullptr;
  result = std::strtod(localized_text, &localized_end);
  const ptrdiff_t localized_read = localized_end - localized_text;
  // `*end` must point into `text`, not the copy, so the radix's extra bytes are taken off. With a
  // two-byte radix, "1.5x" is read for 4 bytes of the copy, the size difference is 1, and `*end`
  // becomes text + 3, at the 'x'. If the second read got no further, as for "1.5.2" under a "."
  // radix, the first end stands.
  if (end != nullptr && localized_read > plain_end - text) {
    const ptrdiff_t size_difference =
        static_cast<ptrdiff_t>(localized.size()) - static_cast<ptrdiff_t>(std::strlen(text));
    *end = const_cast<char*>(text + (localized_read - size_difference));
  }
  return result;
}

namespace io {
double StrtodNoLocale(const char* text, char** end) { return LocaleFreeStrtod(text, end); }
}  // namespace io

// Handles values beyond the float range before the cast, whose result is undefined for them in
// C++. 3.4028235e38 lies just above the largest float and gives that float; 1e39 gives infinity.
// NaN fails both comparisons and reaches the cast.
float DoubleToFloatClamped(double value) {
  // Halfway between the largest float and 2^128: beyond it rounding gives
  // infinity.
  constexpr double kRoundsToInfinity = 3.4028235677973366e38;
  if (value > std::numeric_limits<float>::max()) {
    return value > kRoundsToInfinity ? std::numeric_limits<float>::infinity()
                                     : std::numeric_limits<float>::max();
  }
  if (value < -std::numeric_limits<float>::max()) {
    return value < -kRoundsToInfinity ? -std::numeric_limits<float>::infinity()
                                      : -std::numeric_limits<float>::max();
  }
  return static_cast<float>(value);
}

// Whitespace after the number is allowed, so "1.5 \n" passes and "1.5x" fails. `*value` is written
// in either case.
bool TextToDouble(const char* text, double* value) {
  char* end = nullptr;
  *value = LocaleFreeStrtod(text, &end);
  while (IsWhitespace(*end)) ++end;
  return *text != '\0' && *end == '\0';
}

// Stricter than TextToDouble: trailing whitespace fails, and so does a range error from strtof, as
// for "1e39". errno is cleared first so that only this call's error counts.
bool TextToFloat(const char* text, float* value) {
  errno = 0;
  char* end = nullptr;
  *value = std::strtof(text, &end);
  return *text != '\0' && *end == '\0' && errno == 0;
}

// Matches whole words without regard to ASCII case, so "YES" is true, while " yes" fails because
// nothing is trimmed. `*value` keeps its old content when no word matches.
bool TextToBool(TextPiece text, bool* value) {
  TVX_CHECK(value != nullptr).AppendText("nullptr output boolean given.");
  static constexpr const char* kTrueWords[] = {"true", "t", "yes", "y", "1"};
  static constexpr const char* kFalseWords[] = {"false", "f", "no", "n", "0"};
  auto matches = [&text](const char* word) {
    const int64_t length = static_cast<int64_t>(std::strlen(word));
    if (length != text.size()) return false;
    for (int64_t i = 0; i < length; ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    return true;
  };
  for (const char* word : kTrueWords) {
    if (matches(word)) {
      *value = true;
      return true;
    }
  }
  for (const char* word : kFalseWords) {
    if (matches(word)) {
      *value = false;
      return true;
    }
  }
  return false;
}

// "  -42 " becomes "42" with `*negative` set. One sign is taken, so in "+-5" or "- 5" the rest
// starts with a non-digit, which the digit parsers refuse. On failure `*text` is unchanged, though
// a lone "-" has already set `*negative`.
bool TrimSignPrefix(std::string* text, bool* negative) {
  const char* start = text->data();
  const char* end = start + text->size();
  // Only blanks are trimmed; tabs and line ends make the text invalid.
  while (start < end && *start == ' ') ++start;
  while (start < end && end[-1] == ' ') --end;
  if (start >= end) return false;
  *negative = (*start == '-');
  if (*start == '-' || *start == '+') {
    ++start;
    if (start >= end) return false;
  }
  *text = std::string(start, end);
  return true;
}

bool ParseInt32Text(std::string* text, int32_t* value) { return ParseIntegerText(text, value); }
bool ParseUInt32Text(std::string* text, uint32_t* value) { return ParseIntegerText(text, value); }
bool ParseInt64Text(std::string* text, int64_t* value) { return ParseIntegerText(text, value); }
bool ParseUInt64Text(std::string* text, uint64_t* value) { return ParseIntegerText(text, value); }

bool TextToInt32(const std::string& text, int32_t* value) {
  // The parser strips blanks and sign from its string in place, so the caller's const text needs a
  // copy.
  std::string copy = text;
  return ParseInt32Text(&copy, value);
}
bool TextToUInt32(const std::string& text, uint32_t* value) {
  std::string copy = text;
  return ParseUInt32Text(&copy, value);
}
bool TextToInt64(const std::string& text, int64_t* value) {
  std::string copy = text;
  return ParseInt64Text(&copy, value);
}
bool TextToUInt64(const std::string& text, uint64_t* value) {
  std::string copy = text;
  return ParseUInt64Text(&copy, value);
}

// Clamps to 32 bits whether long has 32 or 64. On success the caller's errno is put back; on an
// error the new one stays, so the caller can tell a clamped result from a real limit by ERANGE.
int32_t StrtolInt32(const char* text, char** end, int base) {
  const int saved_errno = errno;
  errno = 0;
  const long result = std::strtol(text, end, base);
  if (errno == ERANGE && result == LONG_MIN) return INT32_MIN;
  if (errno == ERANGE && result == LONG_MAX) return INT32_MAX;
  if (errno == 0 && result < INT32_MIN) {
    errno = ERANGE;
    return INT32_MIN;
  }
  // Reached where long is wider than 32 bits: "3000000000" fits there without an error from
  // strtol, so ERANGE is set here and 2147483647 returned.
  if (errno == 0 && result > INT32_MAX) {
    errno = ERANGE;
    return INT32_MAX;
  }
  if (errno == 0) errno = saved_errno;
  return static_cast<int32_t>(result);
}

uint32_t StrtoulUInt32(const char* text, char** end, int base) {
  const int saved_errno = errno;
  errno = 0;
  const unsigned long result = std::strtoul(text, end, base);
  if (errno == ERANGE && result == ULONG_MAX) return UINT32_MAX;
  // strtoul accepts a minus sign and negates in the unsigned type, so "-1" arrives as ULONG_MAX
  // with errno still 0; with a 64-bit long it is clamped here and reported as ERANGE.
  if (errno == 0 && result > UINT32_MAX) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  if (errno == 0) errno = saved_errno;
  return static_cast<uint32_t>(result);
}

}  // namespace veltra::tarvex
