// Wire bytes written by hand for tests: varints, tags and length-delimited
// fields, for inputs the generated setters cannot produce.
#ifndef TESTS_TARVEX_WIRE_BYTES_H_
#define TESTS_TARVEX_WIRE_BYTES_H_

#include <cstdint>
#include <string>

namespace veltra::tarvex::testing {

inline std::string Varint(uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
  return out;
}

inline std::string Tag(uint32_t number, int wire_type) {
  return Varint(uint64_t{number} << 3 | static_cast<uint64_t>(wire_type));
}

inline std::string Delimited(uint32_t number, const std::string& body) {
  return Tag(number, 2) + Varint(body.size()) + body;
}

}  // namespace veltra::tarvex::testing

#endif  // TESTS_TARVEX_WIRE_BYTES_H_
