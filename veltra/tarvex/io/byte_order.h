// Little-endian loads and stores of fixed-width wire values.
//
// The wire format stores fixed32/fixed64 values little-endian; these helpers
// go through memcpy so unaligned positions are fine and the compiler turns
// them into single moves on little-endian hosts.
#ifndef VELTRA_TARVEX_IO_BYTE_ORDER_H_
#define VELTRA_TARVEX_IO_BYTE_ORDER_H_

#include <cstdint>
#include <cstring>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex::io {

inline uint32_t LoadLittleEndian32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) v = __builtin_bswap32(v);
  return v;
}

inline uint64_t LoadLittleEndian64(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) v = __builtin_bswap64(v);
  return v;
}

inline uint8_t* StoreLittleEndian32(uint32_t v, uint8_t* p) {
  if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
  return p + 4;
}

inline uint8_t* StoreLittleEndian64(uint64_t v, uint8_t* p) {
  if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
  return p + 8;
}

}  // namespace veltra::tarvex::io

#endif  // VELTRA_TARVEX_IO_BYTE_ORDER_H_
