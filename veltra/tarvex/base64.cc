// Base64 encoding and decoding.
#include "veltra/tarvex/base64.h"

#include <array>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

constexpr unsigned char kNotBase64 = 255;

constexpr std::array<unsigned char, 256> BuildDecodeTable(const char (&alphabet)[65]) {
  std::array<unsigned char, 256> table{};
  for (auto& entry : table) entry = kNotBase64;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
  return table;
}

constexpr std::array<unsigned char, 256> kStandardTable = BuildDecodeTable(kBase64Alphabet);
constexpr std::array<unsigned char, 256> kWebSafeTable = BuildDecodeTable(kWebSafeBase64Alphabet);

bool IsWhitespace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsPadding(unsigned char c) { return c == '=' || c == '.'; }

bool DecodeToString(const char* src, int32_t src_length, std::string* dest,
                    const unsigned char* table) {
  const int64_t length = src_length > 0 ? src_length : 0;
  dest->resize(static_cast<size_t>(length / 4 * 3 + length % 4));
  const int32_t decoded = Base64DecodeWithTable(src, src_length, dest->data(),
                                                static_cast<int32_t>(dest->size()), table);
  if (decoded < 0) {
    dest->clear();
    return false;
  }
  dest->resize(static_cast<size_t>(decoded));
  return true;
}

}  // namespace

const unsigned char* const kBase64DecodeTable = kStandardTable.data();
const unsigned char* const kWebSafeBase64DecodeTable = kWebSafeTable.data();

int32_t Base64EscapedLength(int32_t input_length, bool do_padding) {
  if (input_length <= 0) return 0;
  // Computed wide: four thirds of a large int32 length does not fit int32.
  int64_t length = int64_t{input_length} / 3 * 4;
  switch (input_length % 3) {
    case 1: length += do_padding ? 4 : 2; break;
    case 2: length += do_padding ? 4 : 3; break;
    default: break;
  }
  TVX_CHECK_LE(length, INT32_MAX).AppendText("base64 text of ").AppendInt32(input_length).AppendText(
      " bytes does not fit a 32-bit size");
  return static_cast<int32_t>(length);
}

int32_t Base64EscapedLengthPadded(int32_t input_length) {
  return Base64EscapedLength(input_length, true);
}

int32_t Base64EncodeWithAlphabet(const unsigned char* src, int32_t src_length, char* dest,
                                 int32_t dest_size, const char* alphabet, bool do_padding) {
  if (src_length < 1) return 0;
  if (int64_t{dest_size} * 3 < int64_t{src_length} * 4) return 0;

  const unsigned char* p = src;
  int64_t remaining = src_length;
  char* out = dest;
  char* const out_end = dest + dest_size;
  while (remaining > 3) {
    if (out_end - out < 4) return 0;
    const uint32_t bits = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    out[0] = alphabet[bits >> 18];
    out[1] = alphabet[(bits >> 12) & 63];
    out[2] = alphabet[(bits >> 6) & 63];
    out[3] = alphabet[bits & 63];
    out += 4;
    p += 3;
    remaining -= 3;
  }

  const int64_t room = out_end - out;
  switch (remaining) {
    case 3: {
      if (room < 4) return 0;
      const uint32_t bits = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      out[0] = alphabet[bits >> 18];
      out[1] = alphabet[(bits >> 12) & 63];
      out[2] = alphabet[(bits >> 6) & 63];
      out[3] = alphabet[bits & 63];
      out += 4;
      break;
    }
    case 2: {
      if (room < (do_padding ? 4 : 3)) return 0;
      const uint32_t bits = (uint32_t{p[0]} << 8) | p[1];
      out[0] = alphabet[bits >> 10];
      out[1] = alphabet[(bits >> 4) & 63];
      out[2] = alphabet[(bits << 2) & 63];
      out += 3;
      if (do_padding) *out++ = '=';
      break;
    }
    case 1: {
      if (room < (do_padding ? 4 : 2)) return 0;
      out[0] = alphabet[p[0] >> 2];
      out[1] = alphabet[(p[0] << 4) & 63];
      out += 2;
      if (do_padding) {
        *out++ = '=';
        *out++ = '=';
      }
      break;
    }
    default:
      TVX_LOG(FATAL).AppendText("Logic problem? szsrc = ").AppendInt64(remaining);
  }
  return static_cast<int32_t>(out - dest);
}

void Base64EncodeToStringWithAlphabet(const unsigned char* src, int32_t src_length,
                                      std::string* dest, bool do_padding, const char* alphabet) {
  const int32_t length = Base64EscapedLength(src_length, do_padding);
  dest->resize(static_cast<size_t>(length));
  const int32_t written =
      Base64EncodeWithAlphabet(src, src_length, dest->data(), length, alphabet, do_padding);
  dest->resize(static_cast<size_t>(written));
}

int32_t Base64EncodeToBuffer(const unsigned char* src, int32_t src_length, char* dest,
                             int32_t dest_size) {
  return Base64EncodeWithAlphabet(src, src_length, dest, dest_size, kBase64Alphabet, true);
}

int32_t WebSafeBase64EncodeToBuffer(const unsigned char* src, int32_t src_length, char* dest,
                                    int32_t dest_size, bool do_padding) {
  return Base64EncodeWithAlphabet(src, src_length, dest, dest_size, kWebSafeBase64Alphabet, do_padding);
}

void Base64EncodeToStringWithPadding(const unsigned char* src, int32_t src_length,
                                     std::string* dest, bool do_padding) {
  Base64EncodeToStringWithAlphabet(src, src_length, dest, do_padding, kBase64Alphabet);
}

void WebSafeBase64EncodeToStringWithPadding(const unsigned char* src, int32_t src_length,
                                            std::string* dest, bool do_padding) {
  Base64EncodeToStringWithAlphabet(src, src_length, dest, do_padding, kWebSafeBase64Alphabet);
}

void Base64EncodeToString(const unsigned char* src, int32_t src_length, std::string* dest) {
  Base64EncodeToStringWithAlphabet(src, src_length, dest, true, kBase64Alphabet);
}

void WebSafeBase64EncodeToString(const unsigned char* src, int32_t src_length,
                                 std::string* dest) {
  Base64EncodeToStringWithAlphabet(src, src_length, dest, false, kWebSafeBase64Alphabet);
}

void WebSafeBase64EncodeToStringPadded(const unsigned char* src, int32_t src_length,
                                       std::string* dest) {
  Base64EncodeToStringWithAlphabet(src, src_length, dest, true, kWebSafeBase64Alphabet);
}

int32_t Base64DecodeWithTable(const char* src, int32_t src_length, char* dest,
                              int32_t dest_size, const unsigned char* table) {
  const auto* p = reinterpret_cast<const unsigned char*>(src);
  const unsigned char* const end = p + (src_length > 0 ? src_length : 0);
  int64_t written = 0;
  uint32_t quantum = 0;
  int quantum_count = 0;  // Characters in the unfinished quantum.

  // Adds one 6-bit value; a completed quantum writes three bytes.
  auto add = [&](unsigned char value) {
    quantum = (quantum << 6) | value;
    if (++quantum_count < 4) return true;
    if (dest != nullptr) {
      if (dest_size - written < 3) return false;
      dest[written] = static_cast<char>(quantum >> 16);
      dest[written + 1] = static_cast<char>(quantum >> 8);
      dest[written + 2] = static_cast<char>(quantum);
    }
    written += 3;
    quantum = 0;
    quantum_count = 0;
    return true;
  };

  // The first stage reads groups of four while more than three bytes
  // remain at a group's start; a NUL there is skipped. The second stage
  // reads the rest, where a NUL ends the data.
  bool second_stage = false;
  const unsigned char* padding_start = end;
  while (p < end) {
    if (!second_stage && quantum_count == 0) {
      if (end - p > 3) {
        if (table[p[0]] != kNotBase64 && table[p[1]] != kNotBase64 &&
            table[p[2]] != kNotBase64 && table[p[3]] != kNotBase64) {
          if (!add(table[p[0]]) || !add(table[p[1]]) || !add(table[p[2]]) || !add(table[p[3]])) {
            return -1;
          }
          p += 4;
          continue;
        }
      } else {
        second_stage = true;
      }
    }
    const unsigned char c = *p;
    if (table[c] != kNotBase64) {
      if (!add(table[c])) return -1;
      ++p;
    } else if (IsWhitespace(c)) {
      ++p;
    } else if (IsPadding(c)) {
      padding_start = p;
      break;
    } else if (c == '\0') {
      ++p;
      if (second_stage) {
        padding_start = p;
        break;
      }
      second_stage = true;
    } else {
      return -1;
    }
  }

  int expected_padding = 0;
  switch (quantum_count) {
    case 0:
      break;
    case 1:
      return -1;
    case 2:
      if (dest != nullptr) {
        if (dest_size - written < 1) return -1;
        dest[written] = static_cast<char>(quantum >> 4);
      }
      written += 1;
      expected_padding = 2;
      break;
    case 3:
      if (dest != nullptr) {
        if (dest_size - written < 2) return -1;
        dest[written] = static_cast<char>(quantum >> 10);
        dest[written + 1] = static_cast<char>(quantum >> 2);
      }
      written += 2;
      expected_padding = 1;
      break;
    default:
      TVX_LOG(FATAL).AppendText("This can't happen; base64 decoder state = ").AppendInt32(
          quantum_count);
  }

  int padding = 0;
  for (const unsigned char* q = padding_start; q < end; ++q) {
    if (IsWhitespace(*q)) continue;
    if (IsPadding(*q)) {
      ++padding;
    } else if (*q == '\0') {
      break;
    } else {
      return -1;
    }
  }
  if (padding > 0 && padding != expected_padding) return -1;
  return static_cast<int32_t>(written);
}

int32_t WebSafeBase64DecodeToBuffer(const char* src, int32_t src_length, char* dest,
                                    int32_t dest_size) {
  return Base64DecodeWithTable(src, src_length, dest, dest_size, kWebSafeTable.data());
}

bool Base64DecodeToString(const char* src, int32_t src_length, std::string* dest) {
  return DecodeToString(src, src_length, dest, kStandardTable.data());
}

bool WebSafeBase64DecodeToString(const char* src, int32_t src_length, std::string* dest) {
  return DecodeToString(src, src_length, dest, kWebSafeTable.data());
}

}  // namespace veltra::tarvex
