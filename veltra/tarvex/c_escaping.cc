// C-style escaping and unescaping of byte strings.
#include "veltra/tarvex/c_escaping.h"

#include <array>
#include <memory>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

// The two-character escape letter of a byte, or 0 when it has none.
constexpr char ShortEscapeLetter(unsigned char c) {
  switch (c) {
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    case '"': return '"';
    case '\'': return '\'';
    case '\\': return '\\';
    default: return 0;
  }
}

constexpr char kLowerHexDigits[] = "0123456789abcdef";

constexpr bool IsPrintable(unsigned char c) { return c >= 0x20 && c < 0x7f; }

// Escaped length of each byte: 2 for the short escapes, 1 for the other
// printable bytes, 4 for an octal escape.
constexpr std::array<uint8_t, 256> kEscapedLength = [] {
  std::array<uint8_t, 256> lengths{};
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never reach 256.
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    // The short escapes are tested first: the two quotes and the backslash are printable too and
    // would otherwise count as 1.
    lengths[c] = ShortEscapeLetter(byte) != 0 ? 2 : IsPrintable(byte) ? 1 : 4;
  }
  return lengths;
}();

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that IsHexDigit accepts; anything else falls through to the last line and
// gives a meaningless number.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The bounded escaper over 64-bit sizes, so that the string-returning forms
// can size their buffers for any input.
int64_t EscapeInto(const char* source, int64_t source_length, char* dest, int64_t dest_length,
                   bool use_hex, bool keep_utf8) {
  int64_t used = 0;
  bool last_was_hex_escape = false;
  for (const char* p = source; p < source + source_length; ++p) {
    // A short escape takes both bytes; a plain copy takes one and leaves one for the NUL. A short
    // escape may fill the buffer exactly, and the test after the loop then returns -1.
    if (dest_length - used < 2) return -1;
    const auto c = static_cast<unsigned char>(*p);
    if (const char letter = ShortEscapeLetter(c); letter != 0) {
      dest[used++] = '\\';
      dest[used++] = letter;
      last_was_hex_escape = false;
      continue;
    }
    // After "\x01" the byte 'a' becomes "\x61", since "\x01a" would be read as one escape. The
    // flag stays set after that, so a run of hexadecimal digits is escaped to its end. Octal
    // escapes need no such care: they are three digits long and the reader stops after three.
    const bool copy = (keep_utf8 && c >= 0x80) ||
                      (IsPrintable(c) && !(last_was_hex_escape && IsHexDigit(static_cast<char>(c))));
    if (copy) {
      dest[used++] = static_cast<char>(c);
      last_was_hex_escape = false;
      continue;
    }
    if (dest_length - used < 4) return -1;
    dest[used++] = '\\';
    if (use_hex) {
      dest[used++] = 'x';
      dest[used++] = kLowerHexDigits[c >> 4];
      dest[used++] = kLowerHexDigits[c & 15];
    } else {
      // The byte splits into two, three and three bits, so the leading digit is 0 to 3: 0x1b gives
      // "033" and 0xff gives "377".
      dest[used++] = static_cast<char>('0' + (c >> 6));
      dest[used++] = static_cast<char>('0' + ((c >> 3) & 7));
      dest[used++] = static_cast<char>('0' + (c & 7));
    }
    last_was_hex_escape = use_hex;
  }
  // The NUL needs a byte of its own even for an empty source; with a dest_length of 0 nothing is
  // written.
  if (used >= dest_length) return -1;
  dest[used] = '\0';
  return used;
}

std::string EscapeWithBuffer(const std::string& bytes, bool use_hex, bool keep_utf8) {
  const int64_t length = static_cast<int64_t>(bytes.size());
  // Four characters for each byte is the worst case, plus the NUL, so the size tests in EscapeInto
  // cannot fail. Three bytes get 13: before the last one at most 8 are used and 5 remain.
  const int64_t dest_length = 4 * length + 1;
  std::unique_ptr<char[]> dest(new char[dest_length]);
  const int64_t used = EscapeInto(bytes.data(), length, dest.get(), dest_length, use_hex, keep_utf8);
  return std::string(dest.get(), used < 0 ? 0 : used);
}

}  // namespace

void AppendEscapedBytesCStyle(TextPiece bytes, std::string* output) {
  // The first pass adds up the table lengths so that the second can write through a raw pointer
  // without size tests. The two must agree on every byte, so the second picks its form from the
  // same table.
  size_t escaped_length = 0;
  for (int64_t i = 0; i < bytes.size(); ++i) {
    escaped_length += kEscapedLength[static_cast<unsigned char>(bytes[i])];
  }
  size_t position = output->size();
  output->resize(position + escaped_length);
  // Taken after resize, which may move the storage; for the same reason `bytes` must not point
  // into *output.
  char* out = output->data() + position;
  for (int64_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    switch (kEscapedLength[c]) {
      case 1:
        *out++ = static_cast<char>(c);
        break;
      case 2:
        *out++ = '\\';
        *out++ = ShortEscapeLetter(c);
        break;
      default:
        *out++ = '\\';
        *out++ = static_cast<char>('0' + (c >> 6));
        *out++ = static_cast<char>('0' + ((c >> 3) & 7));
        *out++ = static_cast<char>('0' + (c & 7));
        break;
    }
  }
}

std::string EscapeBytesCStyle(const std::string& bytes) {
  std::string result;
  AppendEscapedBytesCStyle(bytes, &result);
  return result;
}

int32_t EscapeBytesCStyleInto(const char* source, int32_t source_length, char* dest,
                              int32_t dest_length, bool use_hex, bool keep_utf8) {
  return static_cast<int32_t>(EscapeInto(source, source_length, dest, dest_length, use_hex,
                                         keep_utf8));
}

std::string EscapeBytesCStyleUtf8Safe(const std::string& bytes) {
  return EscapeWithBuffer(bytes, /*use_hex=*/false, /*keep_utf8=*/true);
}

std::string EscapeBytesCHex(const std::string& bytes) {
  return EscapeWithBuffer(bytes, /*use_hex=*/true, /*keep_utf8=*/false);
}

int32_t UnescapeCStyleInto(const char* source, char* dest) {
  // Kept because dest moves: the returned count is measured from here and includes the prefix that
  // the in-place scan skips.
  char* const dest_start = dest;
  if (source == dest) {
    // In place: everything before the first escape is already where it
    // belongs.
    while (*source != '\0' && *source != '\\') ++source;
    dest = const_cast<char*>(source);
  }
  // dest never passes source, which is what makes the in-place form work: an escape reads more
  // bytes than it writes.
  while (*source != '\0') {
    if (*source != '\\') {
      *dest++ = *source++;
      continue;
    }
    ++source;  // The backslash.
    const char c = *source;
    switch (c) {
      case 'a': *dest++ = '\a'; ++source; break;
      case 'b': *dest++ = '\b'; ++source; break;
      case 'f': *dest++ = '\f'; ++source; break;
      case 'n': *dest++ = '\n'; ++source; break;
      case 'r': *dest++ = '\r'; ++source; break;
      case 't': *dest++ = '\t'; ++source; break;
      case 'v': *dest++ = '\v'; ++source; break;
      case '\\':
      case '?':
      case '\'':
      case '"':
        *dest++ = c;
        ++source;
        break;
      case '0': case '1': case '2': case '3':
      case '4': case '5': case '6': case '7': {
        unsigned value = 0;
        // At most three digits belong to the escape: "\1012" gives 'A' and then '2'. Three digits
        // can reach 511, so the value is cut to its low byte and "\777" gives 0xff.
        for (int digits = 0; digits < 3 && IsOctalDigit(*source); ++digits) {
          value = value * 8 + static_cast<unsigned>(*source++ - '0');
        }
        *dest++ = static_cast<char>(value & 0xff);
        break;
      }
      case 'x':
      case 'X': {
        ++source;
        if (!IsHexDigit(*source)) break;  // "\x" without digits writes nothing.
        // All the hexadecimal digits that follow are taken and the low eight bits remain: "\x141"
        // gives 0x41.
        unsigned value = 0;
        while (IsHexDigit(*source)) value = (value << 4) + HexDigitValue(*source++);
        *dest++ = static_cast<char>(value & 0xff);
        break;
      }
      // Kept apart from the default case, which would step over the NUL and read past the end.
      case '\0':
        // A backslash at the very end is dropped.
        *dest = '\0';
        return static_cast<int32_t>(dest - dest_start);
      default:
        // An unknown escape drops both bytes.
        ++source;
        break;
    }
  }
  *dest = '\0';
  return static_cast<int32_t>(dest - dest_start);
}

int32_t UnescapeCStyleInto(const char* source, char* dest, std::vector<std::string>*) {
  return UnescapeCStyleInto(source, dest);
}

int32_t UnescapeCStyleToString(const std::string& source, std::string* dest) {
  TVX_CHECK(dest);
  std::unique_ptr<char[]> buffer(new char[source.size() + 1]);
  // Reading from c_str() ends at the first NUL, so whatever follows an embedded one is ignored.
  const int32_t length = UnescapeCStyleInto(source.c_str(), buffer.get());
  // The length is passed because the result may hold NUL bytes of its own, from "\000" for
  // example. `source` and *dest may be the same string, as the result is already complete in its
  // own buffer.
  dest->assign(buffer.get(), length);
  return length;
}

int32_t UnescapeCStyleToString(const std::string& source, std::string* dest,
                               std::vector<std::string>*) {
  return UnescapeCStyleToString(source, dest);
}

std::string UnescapeBytesCStyle(const std::string& source) {
  std::string result;
  UnescapeCStyleToString(source, &result);
  return result;
}

}  // namespace veltra::tarvex
