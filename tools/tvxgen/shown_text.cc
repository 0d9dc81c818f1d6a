/*
 * Makes arbitrary bytes printable by walking them one UTF-8 sequence at a time. ShownText copies a
 * sequence that Utf8SequenceAt accepts unless it is a control character, and escapes the rest;
 * each step advances at least one byte, so the walk ends on any input.
 */
#include "tools/tvxgen/shown_text.h"

#include <cstdio>

namespace tvxgen {

size_t Utf8SequenceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // Read without a bounds check: `at` must be below text.size().
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xbf;  // the bounds of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;  // nothing beyond U+10FFFF
  } else {
    // Continuation bytes land here, as do 0xc0 and 0xc1, which could only start overlong forms.
    return 0;
  }
  // Must come before the reads below, which would otherwise run past the end.
  if (text.size() - at < length) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
  }
  return length;
}

std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&](unsigned char c) {
    char hex[5];
    std::snprintf(hex, sizeof(hex), "\\x%02x", c);
    shown += hex;
  };
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r' || c == '\t') {
      shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
      ++i;
      continue;
    }
    const size_t length = Utf8SequenceAt(text, i);
    // U+0080 to U+009F are written 0xc2 0x80 to 0xc2 0x9f.
    const bool control = c < 0x20 || c == 0x7f ||
                         (length == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0);
    if (length == 0 || control) {
      // An invalid byte is escaped alone and the next one tried afresh: 0xe2 0x41 gives \xe2A. A
      // C1 control loses both bytes: 0xc2 0x85 gives \xc2\x85.
      for (size_t k = 0; k < (length == 0 ? 1 : length); ++k) {
        escape(static_cast<unsigned char>(text[i + k]));
      }
      i += length == 0 ? 1 : length;
      continue;
    }
    shown.append(text.substr(i, length));
    i += length;
  }
  return shown;
}

}  // namespace tvxgen
