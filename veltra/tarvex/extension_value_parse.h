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
#include <cstring>
#include <string>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/extension_registry.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/io/byte_order.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/wire_format_lite.h"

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

// Appends (repeated) or sets (singular) one scalar value.
template <typename T, typename Add, typename Set>
inline void StoreExtensionScalar(const ExtensionInfo& info, T value, Add add,
                                 Set set) {
  if (info.is_repeated) {
    add(value);
  } else {
    set(value);
  }
}

template <typename Unknown>
const char* ParseExtensionValueWith(ExtensionSet* set, int number,
                                    bool was_packed_on_wire,
                                    const ExtensionInfo& info,
                                    const char* ptr, ChunkedParseInput* input,
                                    Unknown& unknown) {
  using WFL = WireFormatLite;
  const uint8_t type = info.type;
  const bool packed = info.is_packed;
  const FieldDescriptor* descriptor = info.descriptor;
  if (was_packed_on_wire) {
    void* container =
        set->MutableRawRepeatedField(number, type, packed, descriptor);
    switch (type) {
      case WFL::TYPE_DOUBLE:
        return ParsePackedDouble(static_cast<RepeatedField<double>*>(container),
                                 ptr, input);
      case WFL::TYPE_FLOAT:
        return ParsePackedFloat(static_cast<RepeatedField<float>*>(container),
                                ptr, input);
      case WFL::TYPE_INT64:
        return ParsePackedInt64(static_cast<RepeatedField<long>*>(container),
                                ptr, input);
      case WFL::TYPE_UINT64:
        return ParsePackedUInt64(
            static_cast<RepeatedField<unsigned long>*>(container), ptr, input);
      case WFL::TYPE_INT32:
        return ParsePackedInt32(static_cast<RepeatedField<int>*>(container),
                                ptr, input);
      case WFL::TYPE_FIXED64:
        return ParsePackedFixed64(
            static_cast<RepeatedField<unsigned long>*>(container), ptr, input);
      case WFL::TYPE_FIXED32:
        return ParsePackedFixed32(
            static_cast<RepeatedField<unsigned int>*>(container), ptr, input);
      case WFL::TYPE_BOOL:
        return ParsePackedBool(static_cast<RepeatedField<bool>*>(container),
                               ptr, input);
      case WFL::TYPE_UINT32:
        return ParsePackedUInt32(
            static_cast<RepeatedField<unsigned int>*>(container), ptr, input);
      case WFL::TYPE_SFIXED32:
        return ParsePackedSFixed32(static_cast<RepeatedField<int>*>(container),
                                   ptr, input);
      case WFL::TYPE_SFIXED64:
        return ParsePackedSFixed64(static_cast<RepeatedField<long>*>(container),
                                   ptr, input);
      case WFL::TYPE_SINT32:
        return ParsePackedSInt32(static_cast<RepeatedField<int>*>(container),
                                 ptr, input);
      case WFL::TYPE_SINT64:
        return ParsePackedSInt64(static_cast<RepeatedField<long>*>(container),
                                 ptr, input);
      case WFL::TYPE_ENUM:
        return unknown.ParsePackedEnum(
            static_cast<RepeatedField<int>*>(container), info, number, ptr,
            input);
      default:
        TVX_LOG_AT(FATAL, 79).AppendText("Non-primitive types can't be packed.");
        return nullptr;
    }
  }

  switch (type) {
    case WFL::TYPE_DOUBLE:
    case WFL::TYPE_FIXED64:
    case WFL::TYPE_SFIXED64: {
      // The slop guarantees 8 readable bytes; a value past the data fails
      // at the caller's next end test.
      const uint64_t bits = io::LoadLittleEndian64(ptr);
      if (type == WFL::TYPE_DOUBLE) {
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        StoreExtensionScalar(
            info, value,
            [&](double v) { set->AddDouble(number, type, packed, v, descriptor); },
            [&](double v) { set->SetDouble(number, type, v, descriptor); });
      } else if (type == WFL::TYPE_FIXED64) {
        StoreExtensionScalar(
            info, bits,
            [&](uint64_t v) { set->AddUInt64(number, type, packed, v, descriptor); },
            [&](uint64_t v) { set->SetUInt64(number, type, v, descriptor); });
      } else {
        StoreExtensionScalar(
            info, static_cast<int64_t>(bits),
            [&](int64_t v) { set->AddInt64(number, type, packed, v, descriptor); },
            [&](int64_t v) { set->SetInt64(number, type, v, descriptor); });
      }
      return ptr + 8;
    }
    case WFL::TYPE_FLOAT:
    case WFL::TYPE_FIXED32:
    case WFL::TYPE_SFIXED32: {
      const uint32_t bits = io::LoadLittleEndian32(ptr);
      if (type == WFL::TYPE_FLOAT) {
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        StoreExtensionScalar(
            info, value,
            [&](float v) { set->AddFloat(number, type, packed, v, descriptor); },
            [&](float v) { set->SetFloat(number, type, v, descriptor); });
      } else if (type == WFL::TYPE_FIXED32) {
        StoreExtensionScalar(
            info, bits,
            [&](uint32_t v) { set->AddUInt32(number, type, packed, v, descriptor); },
            [&](uint32_t v) { set->SetUInt32(number, type, v, descriptor); });
      } else {
        StoreExtensionScalar(
            info, static_cast<int32_t>(bits),
            [&](int32_t v) { set->AddInt32(number, type, packed, v, descriptor); },
            [&](int32_t v) { set->SetInt32(number, type, v, descriptor); });
      }
      return ptr + 4;
    }
    case WFL::TYPE_INT64:
    case WFL::TYPE_UINT64:
    case WFL::TYPE_INT32:
    case WFL::TYPE_UINT32:
    case WFL::TYPE_BOOL:
    case WFL::TYPE_ENUM:
    case WFL::TYPE_SINT32:
    case WFL::TYPE_SINT64: {
      uint64_t value;
      ptr = ReadVarint64(ptr, &value);
      if (ptr == nullptr) return nullptr;
      const auto add_int32 = [&](int32_t v) {
        set->AddInt32(number, type, packed, v, descriptor);
      };
      const auto set_int32 = [&](int32_t v) {
        set->SetInt32(number, type, v, descriptor);
      };
      const auto add_int64 = [&](int64_t v) {
        set->AddInt64(number, type, packed, v, descriptor);
      };
      const auto set_int64 = [&](int64_t v) {
        set->SetInt64(number, type, v, descriptor);
      };
      switch (type) {
        case WFL::TYPE_INT64:
          StoreExtensionScalar(info, static_cast<int64_t>(value), add_int64,
                               set_int64);
          break;
        case WFL::TYPE_UINT64:
          StoreExtensionScalar(
              info, value,
              [&](uint64_t v) { set->AddUInt64(number, type, packed, v, descriptor); },
              [&](uint64_t v) { set->SetUInt64(number, type, v, descriptor); });
          break;
        case WFL::TYPE_INT32:
          StoreExtensionScalar(info, static_cast<int32_t>(value), add_int32,
                               set_int32);
          break;
        case WFL::TYPE_UINT32:
          StoreExtensionScalar(
              info, static_cast<uint32_t>(value),
              [&](uint32_t v) { set->AddUInt32(number, type, packed, v, descriptor); },
              [&](uint32_t v) { set->SetUInt32(number, type, v, descriptor); });
          break;
        case WFL::TYPE_BOOL:
          StoreExtensionScalar(
              info, value != 0,
              [&](bool v) { set->AddBool(number, type, packed, v, descriptor); },
              [&](bool v) { set->SetBool(number, type, v, descriptor); });
          break;
        case WFL::TYPE_SINT32:
          StoreExtensionScalar(
              info, WFL::ZigZagDecode32(static_cast<uint32_t>(value)),
              add_int32, set_int32);
          break;
        case WFL::TYPE_SINT64:
          StoreExtensionScalar(info, WFL::ZigZagDecode64(value), add_int64,
                               set_int64);
          break;
        default: {  // enum
          const int32_t enum_value = static_cast<int32_t>(value);
          if (!info.enum_validity_check.func(info.enum_validity_check.arg,
                                             enum_value)) {
            // The whole value as read, so that writing it back loses nothing.
            unknown.RejectEnum(number, value);
            break;
          }
          StoreExtensionScalar(
              info, enum_value,
              [&](int v) { set->AddEnum(number, type, packed, v, descriptor); },
              [&](int v) { set->SetEnum(number, type, v, descriptor); });
          break;
        }
      }
      return ptr;
    }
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
      return nullptr;
  }
}

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_EXTENSION_VALUE_PARSE_H_
