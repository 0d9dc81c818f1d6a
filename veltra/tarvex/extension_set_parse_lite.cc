// ExtensionSet parsing over the chunked parse input, for message types whose
// unknown fields are one string of wire bytes: extension fields, packed
// enums with their validity test, and message-set items.
#include <cstring>
#include <string>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/extension_set_containers.h"
#include "veltra/tarvex/extension_value_parse.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/io/byte_order.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/message_set_item_chunked.h"
#include "veltra/tarvex/message_set_parse.h"

namespace veltra::tarvex::internal {
namespace {

std::string* UnknownString(InternalMetadata* metadata) {
  return metadata->mutable_unknown_fields<std::string>();
}

// Accepted values go to the container, rejected ones to the unknown fields
// (kept as a string on this path).
struct StringPackedEnumTarget {
  RepeatedField<int>* container;
  EnumValidityFuncWithArg* func;
  const void* arg;
  InternalMetadata* metadata;
  int32_t number;
};

const char* ParsePackedEnumWithValidity(ChunkedParseInput* input,
                                        const char* ptr,
                                        StringPackedEnumTarget* target) {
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

// The message of an item whose type id no extension declares: a
// length-delimited field numbered by the type id, or the whole item when the
// type id is above the largest field number and so cannot be a field's.
void KeepUnknownItem(uint32_t type_id, const std::string& message,
                     std::string* unknown) {
  if (type_id > kMaxFieldNumber) {
    AppendMessageSetItem(type_id, message.data(),
                         static_cast<int>(message.size()), unknown);
  } else {
    WriteLengthDelimitedUnknownToString(type_id, message.data(),
                                        static_cast<int>(message.size()), unknown);
  }
}

}  // namespace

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

namespace {

// Enum numbers the enum does not declare go to the unknown-field string.
struct StringUnknownFields {
  InternalMetadata* metadata;

  void RejectEnum(int number, uint64_t value) {
    WriteVarintUnknownToString(static_cast<uint32_t>(number), value,
                               UnknownString(metadata));
  }
  const char* ParsePackedEnum(RepeatedField<int>* values,
                              const ExtensionInfo& info, int number,
                              const char* ptr, ChunkedParseInput* input) {
    StringPackedEnumTarget target{values, info.enum_validity_check.func,
                            info.enum_validity_check.arg, metadata, number};
    return ParsePackedEnumWithValidity(input, ptr, &target);
  }
};

}  // namespace

const char* ExtensionSet::ParseLiteFieldWithInfo(
    int number, bool was_packed_on_wire, const ExtensionInfo& info,
    InternalMetadata* metadata, const char* ptr, ChunkedParseInput* input) {
  StringUnknownFields unknown{metadata};
  return ParseExtensionValueWith(this, number, was_packed_on_wire, info, ptr,
                                 input, unknown);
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
  return ParseMessageSetItemWith(
      ptr, input,
      [&](uint32_t type_id, const char* p) -> const char* {
        if (type_id <= kMaxFieldNumber) {
          return ParseLiteField(type_id << 3 | WireFormatLite::WIRETYPE_LENGTH_DELIMITED, p,
                                containing_type, metadata, input);
        }
        // No extension has this number: the message is kept with its item.
        std::string bytes;
        uint32_t size;
        p = ReadLength(p, &size);
        if (p == nullptr) return nullptr;
        p = input->ReadString(p, static_cast<int>(size), &bytes);
        if (p == nullptr) return nullptr;
        KeepUnknownItem(type_id, bytes, UnknownString(metadata));
        return p;
      },
      [&](uint32_t type_id, const std::string& payload) {
        GeneratedExtensionFinder finder(containing_type);
        ExtensionInfo info;
        if (!finder.Find(static_cast<int>(type_id), &info) ||
            ExtensionCppTypeOf(info.type) != WireFormatLite::CPPTYPE_MESSAGE) {
          KeepUnknownItem(type_id, payload, UnknownString(metadata));
          return true;
        }
        MessageLite* message =
            MessageForParse(static_cast<int>(type_id), WireFormatLite::TYPE_MESSAGE, info);
        return input->ParseBufferedMessage(message, payload);
      },
      [&](uint32_t tag, const char* p) {
        return ParseLiteField(tag, p, containing_type, metadata, input);
      });
}

}  // namespace veltra::tarvex::internal
