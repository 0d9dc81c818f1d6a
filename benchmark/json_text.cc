// JSON string escaping and number rounding.
#include "benchmark/json_text.h"

#include <cmath>
#include <cstdint>

#include "benchmark/stream_init.h"
#include "benchmark/string_format.h"

namespace benchmark {
namespace {

constexpr char kReplacementCharacter[] = "\\ufffd";

// Length of the valid UTF-8 sequence at text[i], or 0 when the bytes there
// are not one (overlong forms, surrogates and values above U+10FFFF are
// rejected).
size_t ValidUtf8Length(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  uint32_t code;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return 0;
  if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return 0;
  return length;
}

}  // namespace

std::string JsonEscape(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        escaped += "\\\"";
        ++i;
        continue;
      case '\\':
        escaped += "\\\\";
        ++i;
        continue;
      case '\b':
        escaped += "\\b";
        ++i;
        continue;
      case '\f':
        escaped += "\\f";
        ++i;
        continue;
      case '\n':
        escaped += "\\n";
        ++i;
        continue;
      case '\r':
        escaped += "\\r";
        ++i;
        continue;
      case '\t':
        escaped += "\\t";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      escaped += FormatText("\\u%04x", c);
      ++i;
      continue;
    }
    const size_t length = ValidUtf8Length(text, i);
    if (length == 0) {
      escaped += kReplacementCharacter;
      ++i;
      continue;
    }
    escaped.append(text, i, length);
    i += length;
  }
  return escaped;
}

std::string JsonRoundedNumber(double x) {
  if (!std::isfinite(x)) return "null";
  const double rounded = std::trunc(x + 0.5);
  // Only values inside the int64 range convert; larger ones are written from
  // the double itself, which is still a JSON number.
  if (rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0) {
    return std::to_string(static_cast<int64_t>(rounded));
  }
  return FormatText("%.0f", rounded);
}

std::string JsonFixedTwo(double x) {
  if (!std::isfinite(x)) return "null";
  return FormatText("%.2f", x);
}

}  // namespace benchmark
