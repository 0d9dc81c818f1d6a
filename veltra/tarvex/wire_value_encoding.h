// The value encoding of one scalar by field type (fixed-width little-endian,
// varints, sign extension of int32 and enum, zigzag), with its size. Shared
// by the extension-set writers and the table-driven serializer.
#ifndef VELTRA_TARVEX_WIRE_VALUE_ENCODING_H_
#define VELTRA_TARVEX_WIRE_VALUE_ENCODING_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/io/byte_order.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex::internal {

// The 64 or 32 raw bits of a fixed-width value.
template <typename T>
inline uint64_t Bits64(T value) {
  if constexpr (std::is_same_v<T, double>) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
  } else {
    return static_cast<uint64_t>(value);
  }
}
template <typename T>
inline uint32_t Bits32(T value) {
  if constexpr (std::is_same_v<T, float>) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
  } else {
    return static_cast<uint32_t>(value);
  }
}

// The value encoding of one scalar of field type `type`.
template <typename T>
inline uint8_t* WriteValue(uint8_t type, T value, uint8_t* target) {
  switch (type) {
    case WireFormatLite::TYPE_DOUBLE:
    case WireFormatLite::TYPE_FIXED64:
    case WireFormatLite::TYPE_SFIXED64:
      return io::StoreLittleEndian64(Bits64(value), target);
    case WireFormatLite::TYPE_FLOAT:
    case WireFormatLite::TYPE_FIXED32:
    case WireFormatLite::TYPE_SFIXED32:
      return io::StoreLittleEndian32(Bits32(value), target);
    case WireFormatLite::TYPE_BOOL:
      *target = static_cast<uint8_t>(value);
      return target + 1;
    case WireFormatLite::TYPE_INT32:
    case WireFormatLite::TYPE_ENUM:
      return WriteVarint64ToArray(
          static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value))),
          target);
    case WireFormatLite::TYPE_UINT32:
      return WriteVarint32ToArray(static_cast<uint32_t>(value), target);
    case WireFormatLite::TYPE_SINT32: {
      const int32_t n = static_cast<int32_t>(value);
      return WriteVarint32ToArray(
          (static_cast<uint32_t>(n) << 1) ^ static_cast<uint32_t>(n >> 31),
          target);
    }
    case WireFormatLite::TYPE_SINT64: {
      const int64_t n = static_cast<int64_t>(value);
      return WriteVarint64ToArray(
          (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63),
          target);
    }
    default:  // int64, uint64
      return WriteVarint64ToArray(static_cast<uint64_t>(value), target);
  }
}

template <typename T>
inline size_t ValueSize(uint8_t type, T value) {
  switch (type) {
    case WireFormatLite::TYPE_DOUBLE:
    case WireFormatLite::TYPE_FIXED64:
    case WireFormatLite::TYPE_SFIXED64:
      return 8;
    case WireFormatLite::TYPE_FLOAT:
    case WireFormatLite::TYPE_FIXED32:
    case WireFormatLite::TYPE_SFIXED32:
      return 4;
    case WireFormatLite::TYPE_BOOL:
      return 1;
    case WireFormatLite::TYPE_INT32:
    case WireFormatLite::TYPE_ENUM:
      return io::CodedOutputStream::VarintSize64(static_cast<uint64_t>(
          static_cast<int64_t>(static_cast<int32_t>(value))));
    case WireFormatLite::TYPE_UINT32:
      return io::CodedOutputStream::VarintSize32(static_cast<uint32_t>(value));
    case WireFormatLite::TYPE_SINT32: {
      const int32_t n = static_cast<int32_t>(value);
      return io::CodedOutputStream::VarintSize32((static_cast<uint32_t>(n) << 1) ^
                          static_cast<uint32_t>(n >> 31));
    }
    case WireFormatLite::TYPE_SINT64: {
      const int64_t n = static_cast<int64_t>(value);
      return io::CodedOutputStream::VarintSize64((static_cast<uint64_t>(n) << 1) ^
                          static_cast<uint64_t>(n >> 63));
    }
    default:
      return io::CodedOutputStream::VarintSize64(static_cast<uint64_t>(value));
  }
}

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_WIRE_VALUE_ENCODING_H_
