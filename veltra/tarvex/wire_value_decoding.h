// The value decoding of one scalar by field type (fixed-width little-endian,
// varints, 32-bit truncation, zigzag, bool, enum), the mirror of
// wire_value_encoding.h. One decoder serves the extension parsers and the
// reflective parsers, over the chunked parse input and over a
// CodedInputStream, so that every path reads a value alike.
//
// The decoded value is handed to a `store` callable as its value type:
// int32_t, int64_t, uint32_t, uint64_t, float, double, bool, or WireEnumValue
// for an enum, whose treatment of undeclared numbers is the caller's.
#ifndef VELTRA_TARVEX_WIRE_VALUE_DECODING_H_
#define VELTRA_TARVEX_WIRE_VALUE_DECODING_H_

#include <bit>
#include <cstdint>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/io/byte_order.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex::internal {

// An enum value as read: the 32-bit number the enum is tested with, and
// every bit the wire carried, which is what an unknown entry keeps so that
// writing it back loses nothing.
struct WireEnumValue {
  int32_t number;
  uint64_t raw;
};

// How the value of a field type sits on the wire.
enum class ScalarEncoding { kFixed64, kFixed32, kVarint, kNotScalar };

constexpr ScalarEncoding ScalarEncodingOf(int type) {
  switch (type) {
    case WireFormatLite::TYPE_DOUBLE:
    case WireFormatLite::TYPE_FIXED64:
    case WireFormatLite::TYPE_SFIXED64:
      return ScalarEncoding::kFixed64;
    case WireFormatLite::TYPE_FLOAT:
    case WireFormatLite::TYPE_FIXED32:
    case WireFormatLite::TYPE_SFIXED32:
      return ScalarEncoding::kFixed32;
    case WireFormatLite::TYPE_INT32:
    case WireFormatLite::TYPE_INT64:
    case WireFormatLite::TYPE_UINT32:
    case WireFormatLite::TYPE_UINT64:
    case WireFormatLite::TYPE_SINT32:
    case WireFormatLite::TYPE_SINT64:
    case WireFormatLite::TYPE_BOOL:
    case WireFormatLite::TYPE_ENUM:
      return ScalarEncoding::kVarint;
    default:  // string, bytes, group, message
      return ScalarEncoding::kNotScalar;
  }
}

// Turns the bits read for a scalar of field type `type` into its value and
// hands it to `store`. The 32-bit types keep the low 32 bits of a varint.
template <typename Store>
inline void DeliverScalar(int type, uint64_t bits, Store& store) {
  const uint32_t low = static_cast<uint32_t>(bits);
  switch (type) {
    case WireFormatLite::TYPE_DOUBLE:
      return store(std::bit_cast<double>(bits));
    case WireFormatLite::TYPE_FLOAT:
      return store(std::bit_cast<float>(low));
    case WireFormatLite::TYPE_INT64:
    case WireFormatLite::TYPE_SFIXED64:
      return store(static_cast<int64_t>(bits));
    case WireFormatLite::TYPE_UINT64:
    case WireFormatLite::TYPE_FIXED64:
      return store(bits);
    case WireFormatLite::TYPE_INT32:
    case WireFormatLite::TYPE_SFIXED32:
      return store(static_cast<int32_t>(low));
    case WireFormatLite::TYPE_UINT32:
    case WireFormatLite::TYPE_FIXED32:
      return store(low);
    case WireFormatLite::TYPE_BOOL:
      return store(bits != 0);
    case WireFormatLite::TYPE_SINT32:
      return store(WireFormatLite::ZigZagDecode32(low));
    case WireFormatLite::TYPE_SINT64:
      return store(WireFormatLite::ZigZagDecode64(bits));
    default:  // enum; the caller has excluded every other type
      return store(WireEnumValue{static_cast<int32_t>(low), bits});
  }
}

// One scalar of field type `type` at `ptr` of the chunked input. The slop
// guarantees the eight bytes a fixed value may need; a value past the data
// fails at the caller's next end test. Null for a malformed varint or a
// type that is not a scalar.
template <typename Store>
inline const char* DecodeScalar(int type, const char* ptr, Store&& store) {
  uint64_t bits;
  switch (ScalarEncodingOf(type)) {
    case ScalarEncoding::kFixed64:
      bits = io::LoadLittleEndian64(ptr);
      ptr += 8;
      break;
    case ScalarEncoding::kFixed32:
      bits = io::LoadLittleEndian32(ptr);
      ptr += 4;
      break;
    case ScalarEncoding::kVarint:
      ptr = ReadVarint64(ptr, &bits);
      if (ptr == nullptr) return nullptr;
      break;
    default:
      return nullptr;
  }
  DeliverScalar(type, bits, store);
  return ptr;
}

// One scalar of field type `type` from a coded stream. False for a value
// cut short, a malformed varint or a type that is not a scalar.
template <typename Store>
inline bool DecodeScalar(int type, io::CodedInputStream* input, Store&& store) {
  uint64_t bits;
  switch (ScalarEncodingOf(type)) {
    case ScalarEncoding::kFixed64:
      if (!input->ReadLittleEndian64(&bits)) return false;
      break;
    case ScalarEncoding::kFixed32: {
      uint32_t bits32;
      if (!input->ReadLittleEndian32(&bits32)) return false;
      bits = bits32;
      break;
    }
    case ScalarEncoding::kVarint:
      if (!input->ReadVarint64(&bits)) return false;
      break;
    default:
      return false;
  }
  DeliverScalar(type, bits, store);
  return true;
}

// The packed values of a repeated scalar field of any type but enum (whose
// undeclared numbers the caller places), at the position of their length,
// appended to `container`, the RepeatedField of the type's value type.
// Null for malformed data or a type that cannot be packed.
inline const char* ParsePackedScalars(int type, void* container, const char* ptr,
                                      ChunkedParseInput* input) {
  switch (type) {
    case WireFormatLite::TYPE_DOUBLE:
      return ParsePackedDouble(static_cast<RepeatedField<double>*>(container), ptr, input);
    case WireFormatLite::TYPE_FLOAT:
      return ParsePackedFloat(static_cast<RepeatedField<float>*>(container), ptr, input);
    case WireFormatLite::TYPE_INT64:
      return ParsePackedInt64(static_cast<RepeatedField<long>*>(container), ptr, input);
    case WireFormatLite::TYPE_UINT64:
      return ParsePackedUInt64(static_cast<RepeatedField<unsigned long>*>(container), ptr,
                               input);
    case WireFormatLite::TYPE_INT32:
      return ParsePackedInt32(static_cast<RepeatedField<int>*>(container), ptr, input);
    case WireFormatLite::TYPE_FIXED64:
      return ParsePackedFixed64(static_cast<RepeatedField<unsigned long>*>(container), ptr,
                                input);
    case WireFormatLite::TYPE_FIXED32:
      return ParsePackedFixed32(static_cast<RepeatedField<unsigned int>*>(container), ptr,
                                input);
    case WireFormatLite::TYPE_BOOL:
      return ParsePackedBool(static_cast<RepeatedField<bool>*>(container), ptr, input);
    case WireFormatLite::TYPE_UINT32:
      return ParsePackedUInt32(static_cast<RepeatedField<unsigned int>*>(container), ptr,
                               input);
    case WireFormatLite::TYPE_SFIXED32:
      return ParsePackedSFixed32(static_cast<RepeatedField<int>*>(container), ptr, input);
    case WireFormatLite::TYPE_SFIXED64:
      return ParsePackedSFixed64(static_cast<RepeatedField<long>*>(container), ptr, input);
    case WireFormatLite::TYPE_SINT32:
      return ParsePackedSInt32(static_cast<RepeatedField<int>*>(container), ptr, input);
    case WireFormatLite::TYPE_SINT64:
      return ParsePackedSInt64(static_cast<RepeatedField<long>*>(container), ptr, input);
    default:
      return nullptr;
  }
}

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_WIRE_VALUE_DECODING_H_
