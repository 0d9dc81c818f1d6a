// Appends wire-format pieces to a byte string: tags, varints, fixed-width
// little-endian words and length-delimited records.
#ifndef TOOLS_DATASETGEN_WIRE_ENCODING_H_
#define TOOLS_DATASETGEN_WIRE_ENCODING_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace datasetgen {

enum class WireType { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kStartGroup = 3,
                      kEndGroup = 4, kFixed32 = 5 };

// Seven bits go out per byte, lowest first, and the high bit says that more follow: 300 becomes
// 0xAC 0x02. Zero skips the loop and still takes one byte.
inline void AppendVarint(uint64_t value, std::string* out) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

// The type fills the low three bits and the number the rest, so field 1 as kLengthDelimited gives
// the single byte 0x0A.
inline void AppendTag(int64_t number, WireType type, std::string* out) {
  AppendVarint((static_cast<uint64_t>(number) << 3) | static_cast<uint64_t>(type), out);
}

// Shifting rather than copying memory keeps the byte order the same on every host.
inline void AppendFixed32(uint32_t value, std::string* out) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

inline void AppendFixed64(uint64_t value, std::string* out) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

// A length-delimited field: tag, byte count, bytes.
inline void AppendLengthDelimited(int64_t number, std::string_view bytes, std::string* out) {
  AppendTag(number, WireType::kLengthDelimited, out);
  AppendVarint(bytes.size(), out);
  out->append(bytes);
}

// The right shift yields all ones for a negative value, so 1 maps to 2 and -1 to 1, which keeps
// small magnitudes short as varints.
inline uint64_t ZigZag64(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

}  // namespace datasetgen

#endif  // TOOLS_DATASETGEN_WIRE_ENCODING_H_
