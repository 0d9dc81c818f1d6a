// Reading one extension value from the chunked input into an ExtensionSet,
// shared by the two kinds of containing message: those that keep unknown
// fields as wire bytes and full messages with an UnknownFieldSet. The two
// differ only in where an enum number the enum does not declare goes, which
// the `Unknown` policy decides:
//   void RejectEnum(int number, uint64_t value);
//   const char* ParsePackedEnum(RepeatedField<int>* values,
//                               const ExtensionInfo& info, int number,
//                               const char* ptr, ChunkedParseInput* input);
// Included by the extension parsers only.
#ifndef VELTRA_TARVEX_EXTENSION_VALUE_PARSE_H_
#define VELTRA_TARVEX_EXTENSION_VALUE_PARSE_H_

#include <cstdint>
#include <string>
#include <type_traits>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/extension_registry.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/wire_format_lite.h"
#include "veltra/tarvex/wire_value_decoding.h"

namespace veltra::tarvex::internal {

// The message a message or group extension is read into: a new element of
// a repeated extension, else the singular value (created from the
// prototype when new).
inline MessageLite* ExtensionMessageForParse(ExtensionSet* set, int number,
                                             uint8_t type,
                                             const ExtensionInfo& info) {
  const MessageLite& prototype = *info.message_info.prototype;
  if (info.is_repeated) {
    return set->AddMessage(number, type, prototype, info.descriptor);
  }
  return set->MutableMessage(number, type, prototype, info.descriptor);
}

// Appends (`append`) or sets one decoded scalar of a non-enum value type.
template <typename T>
inline void StoreExtensionScalar(ExtensionSet* set, int number,
                                 const ExtensionInfo& info, bool append,
                                 T value) {
  const uint8_t type = info.type;
  const bool packed = info.is_packed;
  const FieldDescriptor* descriptor = info.descriptor;
  if constexpr (std::is_same_v<T, int32_t>) {
    append ? set->AddInt32(number, type, packed, value, descriptor)
           : set->SetInt32(number, type, value, descriptor);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    append ? set->AddInt64(number, type, packed, value, descriptor)
           : set->SetInt64(number, type, value, descriptor);
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    append ? set->AddUInt32(number, type, packed, value, descriptor)
           : set->SetUInt32(number, type, value, descriptor);
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    append ? set->AddUInt64(number, type, packed, value, descriptor)
           : set->SetUInt64(number, type, value, descriptor);
  } else if constexpr (std::is_same_v<T, float>) {
    append ? set->AddFloat(number, type, packed, value, descriptor)
           : set->SetFloat(number, type, value, descriptor);
  } else if constexpr (std::is_same_v<T, double>) {
    append ? set->AddDouble(number, type, packed, value, descriptor)
           : set->SetDouble(number, type, value, descriptor);
  } else {
    static_assert(std::is_same_v<T, bool>, "not a scalar value type");
    append ? set->AddBool(number, type, packed, value, descriptor)
           : set->SetBool(number, type, value, descriptor);
  }
}

// Appends or sets a decoded enum number the enum declares; hands any other
// number to `reject`.
template <typename Reject>
inline void StoreExtensionEnum(ExtensionSet* set, int number,
                               const ExtensionInfo& info, bool append,
                               WireEnumValue value, Reject reject) {
  if (!info.enum_validity_check.func(info.enum_validity_check.arg,
                                     value.number)) {
    reject(value);
    return;
  }
  append ? set->AddEnum(number, info.type, info.is_packed, value.number,
                        info.descriptor)
         : set->SetEnum(number, info.type, value.number, info.descriptor);
}

template <typename Unknown>
const char* ParseExtensionValueWith(ExtensionSet* set, int number,
                                    bool was_packed_on_wire,
                                    const ExtensionInfo& info,
                                    const char* ptr, ChunkedParseInput* input,
                                    Unknown& unknown) {
  using WFL = WireFormatLite;
  const uint8_t type = info.type;
  const FieldDescriptor* descriptor = info.descriptor;
  if (was_packed_on_wire) {
    void* container =
        set->RepeatedContainerToFill(number, type, info.is_packed, descriptor);
    if (type == WFL::TYPE_ENUM) {
      return unknown.ParsePackedEnum(
          static_cast<RepeatedField<int>*>(container), info, number, ptr,
          input);
    }
    if (ScalarEncodingOf(type) == ScalarEncoding::kNotScalar) {
      TVX_LOG_AT(FATAL, 79).AppendText("Non-primitive types can't be packed.");
      return nullptr;
    }
    return ParsePackedScalars(type, container, ptr, input);
  }

  switch (type) {
    case WFL::TYPE_STRING:
    case WFL::TYPE_BYTES: {
      std::string* value = info.is_repeated
                               ? set->AddString(number, type, descriptor)
                               : set->MutableString(number, type, descriptor);
      uint32_t size;
      ptr = ReadLength(ptr, &size);
      if (ptr == nullptr) return nullptr;
      return input->ReadString(ptr, static_cast<int>(size), value);
    }
    case WFL::TYPE_GROUP: {
      MessageLite* message = ExtensionMessageForParse(set, number, type, info);
      return input->ParseGroup(
          static_cast<uint32_t>(number) << 3 | WFL::WIRETYPE_START_GROUP, ptr,
          [message, input](const char* p) {
            return message->ParseFields(p, input);
          });
    }
    case WFL::TYPE_MESSAGE:
      return input->ParseNestedMessage(
          ExtensionMessageForParse(set, number, type, info), ptr);
    default:
      return DecodeScalar(type, ptr, [&](auto value) {
        if constexpr (std::is_same_v<decltype(value), WireEnumValue>) {
          StoreExtensionEnum(set, number, info, info.is_repeated, value,
                             [&](WireEnumValue rejected) {
                               unknown.RejectEnum(number, rejected.raw);
                             });
        } else {
          StoreExtensionScalar(set, number, info, info.is_repeated, value);
        }
      });
  }
}

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_EXTENSION_VALUE_PARSE_H_
