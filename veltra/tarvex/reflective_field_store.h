// One scalar read from the wire, stored through reflection: the step the
// chunked and the coded reflective parses share once a value is decoded
// (wire_value_decoding.h).
#ifndef VELTRA_TARVEX_REFLECTIVE_FIELD_STORE_H_
#define VELTRA_TARVEX_REFLECTIVE_FIELD_STORE_H_

#include <cstdint>
#include <type_traits>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/wire_value_decoding.h"

namespace veltra::tarvex::internal {

// Appends `value` to a repeated field or sets a singular one. T is the
// field's value type (int32_t, int64_t, uint32_t, uint64_t, float, double or
// bool).
template <typename T>
void StoreScalar(Message* message, const Reflection* reflection, const FieldDescriptor* field,
                 T value) {
  const bool add = field->is_repeated();
  if constexpr (std::is_same_v<T, int32_t>) {
    add ? reflection->AddInt32(message, field, value) : reflection->SetInt32(message, field, value);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    add ? reflection->AddInt64(message, field, value) : reflection->SetInt64(message, field, value);
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    add ? reflection->AddUInt32(message, field, value)
        : reflection->SetUInt32(message, field, value);
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    add ? reflection->AddUInt64(message, field, value)
        : reflection->SetUInt64(message, field, value);
  } else if constexpr (std::is_same_v<T, float>) {
    add ? reflection->AddFloat(message, field, value) : reflection->SetFloat(message, field, value);
  } else if constexpr (std::is_same_v<T, double>) {
    add ? reflection->AddDouble(message, field, value)
        : reflection->SetDouble(message, field, value);
  } else {
    static_assert(std::is_same_v<T, bool>, "not a scalar value type");
    add ? reflection->AddBool(message, field, value) : reflection->SetBool(message, field, value);
  }
}

// Appends or sets an enum number. A closed enum (not tvx3) keeps a number it
// does not declare as an unknown varint entry holding every bit the wire
// carried.
inline void StoreScalar(Message* message, const Reflection* reflection,
                        const FieldDescriptor* field, WireEnumValue value) {
  if (!FieldFileIsTvx3(field) && field->enum_type()->FindValueByNumber(value.number) == nullptr) {
    reflection->UnknownFieldsForWrite(message)->AppendVarint(
        static_cast<uint32_t>(field->number()), value.raw);
  } else if (field->is_repeated()) {
    reflection->AddEnumValueUnchecked(message, field, value.number);
  } else {
    reflection->SetEnumValueUnchecked(message, field, value.number);
  }
}

// Decodes one scalar or enum value of `field` and stores it: at `ptr` of the
// chunked input (the position after it, or null), or from a coded stream
// (false when it could not be read).
inline const char* DecodeAndStoreScalar(Message* message, const Reflection* reflection,
                                        const FieldDescriptor* field, const char* ptr) {
  return DecodeScalar(field->type(), ptr,
                      [&](auto value) { StoreScalar(message, reflection, field, value); });
}
inline bool DecodeAndStoreScalar(Message* message, const Reflection* reflection,
                                 const FieldDescriptor* field, io::CodedInputStream* input) {
  return DecodeScalar(field->type(), input,
                      [&](auto value) { StoreScalar(message, reflection, field, value); });
}

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_REFLECTIVE_FIELD_STORE_H_
