// ExtensionSet parsing over the chunked parse input, for message types whose
// unknown fields are one string of wire bytes: extension fields, packed
// enums with their validity test, and message-set items.
#include <cstring>
#include <string>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/extension_set_containers.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/io/byte_order.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_lite.h"

namespace veltra::tarvex::internal {
namespace {

std::string* UnknownString(InternalMetadata* metadata) {
  return metadata->mutable_unknown_fields<std::string>();
}


}  // namespace

// Accepted values go to the container, rejected ones to the unknown fields.
struct PackedEnumTarget {
  RepeatedField<int>* container;
  EnumValidityFuncWithArg* func;
  const void* arg;
  InternalMetadata* metadata;
  int32_t number;
};

const char* ParsePackedEnumWithValidity(ChunkedParseInput* input,
                                        const char* ptr,
                                        PackedEnumTarget* target) {
  return input->ReadPackedVarint(ptr, [target](uint64_t value) {
    const int32_t number = static_cast<int32_t>(value);
    if (target->func(target->arg, number)) {
      target->container->Add(number);
    } else {
      WriteVarintUnknownToString(static_cast<uint32_t>(target->number), value,
                                 UnknownString(target->metadata));
    }
  });
}

const char* ExtensionSet::ParseLiteField(uint32_t tag, const char* ptr,
                                         const MessageLite* containing_type,
                                         InternalMetadata* metadata,
                                         ChunkedParseInput* input) {
  GeneratedExtensionFinder finder(containing_type);
  ExtensionInfo info;
  bool was_packed_on_wire;
  const int number = static_cast<int>(tag >> 3);
  if (!FindExtensionInfoForTag(static_cast<int>(tag & 7), number, &finder,
                               &info, &was_packed_on_wire)) {
    return ParseUnknownFieldToString(tag, UnknownString(metadata), ptr, input);
  }
  return ParseLiteFieldWithInfo(number, was_packed_on_wire, info, metadata,
                                ptr, input);
}

const char* ExtensionSet::ParseLiteFieldWithInfo(
    int number, bool was_packed_on_wire, const ExtensionInfo& info,
    InternalMetadata* metadata, const char* ptr, ChunkedParseInput* input) {
  const FieldType type = info.type;
  if (was_packed_on_wire) {
    void* container = MutableRawRepeatedField(number, type, info.is_packed,
                                              info.descriptor);
    switch (type) {
      case WireFormatLite::TYPE_DOUBLE:
        return ParsePackedDouble(static_cast<RepeatedField<double>*>(container),
                                 ptr, input);
      case WireFormatLite::TYPE_FLOAT:
        return ParsePackedFloat(static_cast<RepeatedField<float>*>(container),
                                ptr, input);
      case WireFormatLite::TYPE_INT64:
        return ParsePackedInt64(static_cast<RepeatedField<long>*>(container),
                                ptr, input);
      case WireFormatLite::TYPE_UINT64:
        return ParsePackedUInt64(
            static_cast<RepeatedField<unsigned long>*>(container), ptr, input);
      case WireFormatLite::TYPE_INT32:
        return ParsePackedInt32(static_cast<RepeatedField<int>*>(container),
                                ptr, input);
      case WireFormatLite::TYPE_FIXED64:
        return ParsePackedFixed64(
            static_cast<RepeatedField<unsigned long>*>(container), ptr, input);
      case WireFormatLite::TYPE_FIXED32:
        return ParsePackedFixed32(
            static_cast<RepeatedField<unsigned int>*>(container), ptr, input);
      case WireFormatLite::TYPE_BOOL:
        return ParsePackedBool(static_cast<RepeatedField<bool>*>(container),
                               ptr, input);
      case WireFormatLite::TYPE_UINT32:
        return ParsePackedUInt32(
            static_cast<RepeatedField<unsigned int>*>(container), ptr, input);
      case WireFormatLite::TYPE_SFIXED32:
        return ParsePackedSFixed32(static_cast<RepeatedField<int>*>(container),
                                   ptr, input);
      case WireFormatLite::TYPE_SFIXED64:
        return ParsePackedSFixed64(static_cast<RepeatedField<long>*>(container),
                                   ptr, input);
      case WireFormatLite::TYPE_SINT32:
        return ParsePackedSInt32(static_cast<RepeatedField<int>*>(container),
                                 ptr, input);
      case WireFormatLite::TYPE_SINT64:
        return ParsePackedSInt64(static_cast<RepeatedField<long>*>(container),
                                 ptr, input);
      case WireFormatLite::TYPE_ENUM: {
        PackedEnumTarget target{static_cast<RepeatedField<int>*>(container),
                                info.enum_validity_check.func,
                                info.enum_validity_check.arg, metadata, number};
        return ParsePackedEnumWithValidity(input, ptr, &target);
      }
      default:
        TVX_LOG_AT(FATAL, 79).AppendText("Non-primitive types can't be packed.");
        return nullptr;
    }
  }

  switch (type) {
    case WireFormatLite::TYPE_DOUBLE:
    case WireFormatLite::TYPE_FIXED64:
    case WireFormatLite::TYPE_SFIXED64: {
      const uint64_t bits = io::LoadLittleEndian64(ptr);
      ptr += 8;
      if (type == WireFormatLite::TYPE_DOUBLE) {
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        if (info.is_repeated) {
          AddDouble(number, type, info.is_packed, value, info.descriptor);
        } else {
          SetDouble(number, type, value, info.descriptor);
        }
      } else if (type == WireFormatLite::TYPE_FIXED64) {
        if (info.is_repeated) {
          AddUInt64(number, type, info.is_packed, bits, info.descriptor);
        } else {
          SetUInt64(number, type, bits, info.descriptor);
        }
      } else if (info.is_repeated) {
        AddInt64(number, type, info.is_packed, static_cast<int64_t>(bits),
                 info.descriptor);
      } else {
        SetInt64(number, type, static_cast<int64_t>(bits), info.descriptor);
      }
      return ptr;
    }
    case WireFormatLite::TYPE_FLOAT:
    case WireFormatLite::TYPE_FIXED32:
    case WireFormatLite::TYPE_SFIXED32: {
      const uint32_t bits = io::LoadLittleEndian32(ptr);
      ptr += 4;
      if (type == WireFormatLite::TYPE_FLOAT) {
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        if (info.is_repeated) {
          AddFloat(number, type, info.is_packed, value, info.descriptor);
        } else {
          SetFloat(number, type, value, info.descriptor);
        }
      } else if (type == WireFormatLite::TYPE_FIXED32) {
        if (info.is_repeated) {
          AddUInt32(number, type, info.is_packed, bits, info.descriptor);
        } else {
          SetUInt32(number, type, bits, info.descriptor);
        }
      } else if (info.is_repeated) {
        AddInt32(number, type, info.is_packed, static_cast<int32_t>(bits),
                 info.descriptor);
      } else {
        SetInt32(number, type, static_cast<int32_t>(bits), info.descriptor);
      }
      return ptr;
    }
    case WireFormatLite::TYPE_INT64:
    case WireFormatLite::TYPE_UINT64:
    case WireFormatLite::TYPE_INT32:
    case WireFormatLite::TYPE_UINT32:
    case WireFormatLite::TYPE_BOOL:
    case WireFormatLite::TYPE_ENUM:
    case WireFormatLite::TYPE_SINT32:
    case WireFormatLite::TYPE_SINT64: {
      uint64_t value;
      ptr = ReadVarint64(ptr, &value);
      if (ptr == nullptr) return nullptr;
      const bool repeated = info.is_repeated;
      const bool packed = info.is_packed;
      const FieldDescriptor* descriptor = info.descriptor;
      switch (type) {
        case WireFormatLite::TYPE_INT64:
          repeated ? AddInt64(number, type, packed, static_cast<int64_t>(value),
                              descriptor)
                   : SetInt64(number, type, static_cast<int64_t>(value),
                              descriptor);
          break;
        case WireFormatLite::TYPE_UINT64:
          repeated ? AddUInt64(number, type, packed, value, descriptor)
                   : SetUInt64(number, type, value, descriptor);
          break;
        case WireFormatLite::TYPE_INT32:
          repeated ? AddInt32(number, type, packed, static_cast<int32_t>(value),
                              descriptor)
                   : SetInt32(number, type, static_cast<int32_t>(value),
                              descriptor);
          break;
        case WireFormatLite::TYPE_UINT32:
          repeated ? AddUInt32(number, type, packed,
                               static_cast<uint32_t>(value), descriptor)
                   : SetUInt32(number, type, static_cast<uint32_t>(value),
                               descriptor);
          break;
        case WireFormatLite::TYPE_BOOL:
          repeated ? AddBool(number, type, packed, value != 0, descriptor)
                   : SetBool(number, type, value != 0, descriptor);
          break;
        case WireFormatLite::TYPE_SINT32: {
          const int32_t decoded = WireFormatLite::ZigZagDecode32(static_cast<uint32_t>(value));
          repeated ? AddInt32(number, type, packed, decoded, descriptor)
                   : SetInt32(number, type, decoded, descriptor);
          break;
        }
        case WireFormatLite::TYPE_SINT64: {
          const int64_t decoded = WireFormatLite::ZigZagDecode64(value);
          repeated ? AddInt64(number, type, packed, decoded, descriptor)
                   : SetInt64(number, type, decoded, descriptor);
          break;
        }
        default: {  // enum
          const int32_t enum_value = static_cast<int32_t>(value);
          if (!info.enum_validity_check.func(info.enum_validity_check.arg,
                                             enum_value)) {
            WriteVarintUnknownToString(static_cast<uint32_t>(number), value,
                                       UnknownString(metadata));
            break;
          }
          repeated ? AddEnum(number, type, packed, enum_value, descriptor)
                   : SetEnum(number, type, enum_value, descriptor);
          break;
        }
      }
      return ptr;
    }
    case WireFormatLite::TYPE_STRING:
    case WireFormatLite::TYPE_BYTES: {
      std::string* value = info.is_repeated
                               ? AddString(number, type, info.descriptor)
                               : MutableString(number, type, info.descriptor);
      uint32_t size;
      ptr = ReadLength(ptr, &size);
      if (ptr == nullptr) return nullptr;
      return input->ReadString(ptr, static_cast<int>(size), value);
    }
    case WireFormatLite::TYPE_GROUP: {
      MessageLite* message = MessageForParse(number, type, info);
      if (--input->depth_ < 0) return nullptr;
      if (input->group_depth_ != INT_MIN) ++input->group_depth_;
      ptr = message->ParseFields(ptr, input);
      ++input->depth_;
      if (input->group_depth_ != INT_MIN) --input->group_depth_;
      const uint32_t end_tag = input->last_tag_minus_1_ + 1;
      input->last_tag_minus_1_ = 0;
      if (ptr == nullptr ||
          end_tag != (static_cast<uint32_t>(number) << 3 | 4)) {
        return nullptr;
      }
      return ptr;
    }
    case WireFormatLite::TYPE_MESSAGE:
      return input->ParseNestedMessage(MessageForParse(number, type, info),
                                       ptr);
    default:
      return nullptr;
  }
}

MessageLite* ExtensionSet::MessageForParse(int number, FieldType type,
                                           const ExtensionInfo& info) {
  const MessageLite& prototype = *info.message_info.prototype;
  if (info.is_repeated) {
    return AddMessage(number, type, prototype, info.descriptor);
  }
  return MutableMessage(number, type, prototype, info.descriptor);
}

const char* ExtensionSet::ParseLiteMessageSetItem(
    const char* ptr, const MessageLite* containing_type,
    InternalMetadata* metadata, ChunkedParseInput* input) {
  uint32_t type_id = 0;
  std::string payload;
  bool payload_read = false;
  while (!input->AtEnd(&ptr)) {
    uint32_t tag = static_cast<uint8_t>(*ptr);
    if (tag == 0x10) {
      uint64_t id;
      ptr = ReadVarint64(ptr + 1, &id);
      if (ptr == nullptr) return nullptr;
      type_id = static_cast<uint32_t>(id);
      if (!payload_read) continue;

      GeneratedExtensionFinder finder(containing_type);
      ExtensionInfo info;
      if (!finder.Find(static_cast<int>(type_id), &info) ||
          ExtensionCppTypeOf(info.type) != WireFormatLite::CPPTYPE_MESSAGE) {
        WriteLengthDelimitedUnknownToString(type_id, payload.data(),
                                            static_cast<int>(payload.size()),
                                            UnknownString(metadata));
      } else {
        MessageLite* message =
            MessageForParse(static_cast<int>(type_id), WireFormatLite::TYPE_MESSAGE, info);
        // The payload is a nested message: it spends one unit of the budget
        // like any other, so nested items cannot recurse without bound.
        if (input->depth_ <= 0) return nullptr;
        ChunkedParseInput nested(input->depth_ - 1);
        nested.extension_pool_ = input->extension_pool_;
        nested.extension_factory_ = input->extension_factory_;
        const char* p = nested.InitFromFlat(payload.data(),
                                            static_cast<int>(payload.size()));
        p = message->ParseFields(p, &nested);
        if (p == nullptr || !nested.EndedAtLimit()) return nullptr;
      }
      type_id = 0;
      continue;
    }
    if (tag == 0x1A) {
      ++ptr;
      if (type_id != 0) {
        ptr = ParseLiteField(type_id << 3 | 2, ptr, containing_type, metadata,
                             input);
        if (ptr == nullptr) return nullptr;
        type_id = 0;
        continue;
      }
      uint32_t size;
      ptr = ReadLength(ptr, &size);
      if (ptr == nullptr) return nullptr;
      ptr = input->ReadString(ptr, static_cast<int>(size), &payload);
      if (ptr == nullptr) return nullptr;
      payload_read = true;
      continue;
    }
    ptr = ReadTag(ptr, &tag);
    if (ptr == nullptr) return nullptr;
    if (tag == 0 || (tag & 7) == 4) {
      input->last_tag_minus_1_ = tag - 1;
      return ptr;
    }
    ptr = ParseLiteField(tag, ptr, containing_type, metadata, input);
    if (ptr == nullptr) return nullptr;
  }
  return ptr;
}

}  // namespace veltra::tarvex::internal
