// Reflective parsing: the field loop of any message and the value of one
// field, stored through Reflection.
#include <climits>
#include <cstring>
#include <string>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/io/byte_order.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflective_field_store.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/unknown_field_parse.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex {

using internal::ChunkedParseInput;
using internal::WireFormatLite;

namespace {

bool IsPackable(const FieldDescriptor* field) {
  if (!field->is_repeated()) return false;
  switch (field->type()) {
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES:
    case FieldDescriptor::TYPE_MESSAGE:
    case FieldDescriptor::TYPE_GROUP:
      return false;
    default:
      return true;
  }
}

// A closed enum keeps only the numbers it declares; an open (tvx3) one
// takes every number.
bool IsClosedEnumField(const FieldDescriptor* field) {
  return !FieldFileIsTvx3(field);
}

template <typename T>
RepeatedField<T>* Container(void* raw) {
  return static_cast<RepeatedField<T>*>(raw);
}

const char* ParsePacked(Message* message, const char* ptr, ChunkedParseInput* input,
                        const Reflection* reflection, const FieldDescriptor* field) {
  void* raw = reflection->MutableRawRepeatedField(message, field, field->cpp_type(), -1, nullptr);
  switch (field->type()) {
    case FieldDescriptor::TYPE_BOOL:
      return internal::ParsePackedBool(Container<bool>(raw), ptr, input);
    case FieldDescriptor::TYPE_INT32:
      return internal::ParsePackedInt32(Container<int>(raw), ptr, input);
    case FieldDescriptor::TYPE_INT64:
      return internal::ParsePackedInt64(Container<long>(raw), ptr, input);
    case FieldDescriptor::TYPE_UINT32:
      return internal::ParsePackedUInt32(Container<unsigned int>(raw), ptr, input);
    case FieldDescriptor::TYPE_UINT64:
      return internal::ParsePackedUInt64(Container<unsigned long>(raw), ptr, input);
    case FieldDescriptor::TYPE_SINT32:
      return internal::ParsePackedSInt32(Container<int>(raw), ptr, input);
    case FieldDescriptor::TYPE_SINT64:
      return internal::ParsePackedSInt64(Container<long>(raw), ptr, input);
    case FieldDescriptor::TYPE_FIXED32:
      return internal::ParsePackedFixed32(Container<unsigned int>(raw), ptr, input);
    case FieldDescriptor::TYPE_FIXED64:
      return internal::ParsePackedFixed64(Container<unsigned long>(raw), ptr, input);
    case FieldDescriptor::TYPE_SFIXED32:
      return internal::ParsePackedSFixed32(Container<int>(raw), ptr, input);
    case FieldDescriptor::TYPE_SFIXED64:
      return internal::ParsePackedSFixed64(Container<long>(raw), ptr, input);
    case FieldDescriptor::TYPE_FLOAT:
      return internal::ParsePackedFloat(Container<float>(raw), ptr, input);
    case FieldDescriptor::TYPE_DOUBLE:
      return internal::ParsePackedDouble(Container<double>(raw), ptr, input);
    case FieldDescriptor::TYPE_ENUM:
      if (!IsClosedEnumField(field)) {
        return internal::ParsePackedEnum(Container<int>(raw), ptr, input);
      }
      return internal::ParsePackedEnumValidatedWithArg(
          input, ptr,
          {Container<int>(raw), &internal::ValidateEnumByDescriptor, field->enum_type(),
           reflection->MutableMetadataWord(message), static_cast<uint32_t>(field->number())});
    default:
      TVX_LOG(FATAL).AppendText("Can't reach");
      __builtin_unreachable();
  }
}

const char* ParseGroupValue(Message* sub, const char* ptr, ChunkedParseInput* input,
                            uint32_t start_tag) {
  return input->ParseGroup(start_tag, ptr,
                           [sub, input](const char* p) { return sub->ParseFields(p, input); });
}

}  // namespace

const FieldDescriptor* ReflectiveWireFormat::FindExtension(const Descriptor* type,
                                                           const Reflection* reflection,
                                                           int64_t number,
                                                           const ChunkedParseInput* input) {
  if (number <= 0 || number > INT_MAX) return nullptr;
  if (input->extension_pool() != nullptr) {
    return input->extension_pool()->FindExtensionByNumber(type, static_cast<int>(number));
  }
  return reflection->FindExtensionByNumber(static_cast<int>(number));
}

const FieldDescriptor* ReflectiveWireFormat::FindExtensionInRange(
    const Descriptor* type, const Reflection* reflection, int64_t number,
    const ChunkedParseInput* input) {
  if (number <= 0 || number > INT_MAX) return nullptr;
  if (type->FindExtensionRangeContainingNumber(static_cast<int>(number)) == nullptr) {
    return nullptr;
  }
  return FindExtension(type, reflection, number, input);
}

const char* ReflectiveWireFormat::Parse(Message* message, const char* ptr,
                                        ChunkedParseInput* input) {
  const Descriptor* type = message->GetDescriptor();
  const Reflection* reflection = message->GetReflection();
  if (IsMessageSetType(type)) return ParseMessageSetBody({message, type, reflection}, ptr, input);
  while (!input->AtEnd(&ptr)) {
    uint32_t tag;
    ptr = internal::ReadTag(ptr, &tag);
    if (ptr == nullptr) return nullptr;
    if (input->EndsFieldLoop(tag)) return ptr;
    const int number = static_cast<int>(tag >> 3);
    const FieldDescriptor* field = type->FindFieldByNumber(number);
    if (field == nullptr) field = FindExtensionInRange(type, reflection, number, input);
    ptr = ParseField(message, ptr, input, tag, reflection, field);
    if (ptr == nullptr) return nullptr;
  }
  return ptr;
}

const char* ReflectiveWireFormat::ParseField(Message* message, const char* ptr,
                                             ChunkedParseInput* input, uint64_t tag,
                                             const Reflection* reflection,
                                             const FieldDescriptor* field) {
  if (field == nullptr) {
    return internal::ParseIntoUnknownFields(tag, reflection->UnknownFieldsForWrite(message), ptr,
                                            input);
  }
  const uint32_t wire_type = static_cast<uint32_t>(tag & 7);
  const FieldDescriptor::Type type = field->type();
  if (wire_type != static_cast<uint32_t>(WireFormatLite::WireTypeForFieldType(
                       static_cast<WireFormatLite::FieldType>(type)))) {
    if (wire_type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED && IsPackable(field)) {
      return ParsePacked(message, ptr, input, reflection, field);
    }
    return internal::ParseIntoUnknownFields(tag, reflection->UnknownFieldsForWrite(message), ptr,
                                            input);
  }

  switch (type) {
    case FieldDescriptor::TYPE_DOUBLE:
    case FieldDescriptor::TYPE_FIXED64:
    case FieldDescriptor::TYPE_SFIXED64: {
      // Eight bytes are always readable at a field's position (slop).
      const uint64_t bits = io::LoadLittleEndian64(ptr);
      if (type == FieldDescriptor::TYPE_DOUBLE) {
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        internal::StoreScalar(message, reflection, field, value);
      } else if (type == FieldDescriptor::TYPE_FIXED64) {
        internal::StoreScalar(message, reflection, field, bits);
      } else {
        internal::StoreScalar(message, reflection, field, static_cast<int64_t>(bits));
      }
      return ptr + 8;
    }
    case FieldDescriptor::TYPE_FLOAT:
    case FieldDescriptor::TYPE_FIXED32:
    case FieldDescriptor::TYPE_SFIXED32: {
      const uint32_t bits = io::LoadLittleEndian32(ptr);
      if (type == FieldDescriptor::TYPE_FLOAT) {
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        internal::StoreScalar(message, reflection, field, value);
      } else if (type == FieldDescriptor::TYPE_FIXED32) {
        internal::StoreScalar(message, reflection, field, bits);
      } else {
        internal::StoreScalar(message, reflection, field, static_cast<int32_t>(bits));
      }
      return ptr + 4;
    }
    case FieldDescriptor::TYPE_INT32:
    case FieldDescriptor::TYPE_INT64:
    case FieldDescriptor::TYPE_UINT32:
    case FieldDescriptor::TYPE_UINT64:
    case FieldDescriptor::TYPE_SINT32:
    case FieldDescriptor::TYPE_SINT64:
    case FieldDescriptor::TYPE_BOOL:
    case FieldDescriptor::TYPE_ENUM: {
      uint64_t value;
      ptr = internal::ReadVarint64(ptr, &value);
      if (ptr == nullptr) return nullptr;
      const uint32_t low = static_cast<uint32_t>(value);
      switch (type) {
        case FieldDescriptor::TYPE_INT32:
          internal::StoreScalar(message, reflection, field, static_cast<int32_t>(low));
          break;
        case FieldDescriptor::TYPE_INT64:
          internal::StoreScalar(message, reflection, field, static_cast<int64_t>(value));
          break;
        case FieldDescriptor::TYPE_UINT32:
          internal::StoreScalar(message, reflection, field, low);
          break;
        case FieldDescriptor::TYPE_UINT64:
          internal::StoreScalar(message, reflection, field, value);
          break;
        case FieldDescriptor::TYPE_SINT32:
          internal::StoreScalar(message, reflection, field, WireFormatLite::ZigZagDecode32(low));
          break;
        case FieldDescriptor::TYPE_SINT64:
          internal::StoreScalar(message, reflection, field, WireFormatLite::ZigZagDecode64(value));
          break;
        case FieldDescriptor::TYPE_BOOL:
          internal::StoreScalar(message, reflection, field, value != 0);
          break;
        default: {  // enum
          const int number = static_cast<int32_t>(low);
          if (IsClosedEnumField(field) && field->enum_type()->FindValueByNumber(number) == nullptr) {
            // Kept with every bit the wire carried.
            reflection->UnknownFieldsForWrite(message)->AppendVarint(
                static_cast<uint32_t>(field->number()), value);
          } else if (field->is_repeated()) {
            reflection->AddEnumValueUnchecked(message, field, number);
          } else {
            reflection->SetEnumValueUnchecked(message, field, number);
          }
          break;
        }
      }
      return ptr;
    }
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES: {
      uint32_t size;
      ptr = internal::ReadLength(ptr, &size);
      if (ptr == nullptr) return nullptr;
      std::string value;
      ptr = input->ReadString(ptr, static_cast<int>(size), &value);
      if (ptr == nullptr) return nullptr;
      if (type == FieldDescriptor::TYPE_STRING && FieldFileIsTvx3(field) &&
          !internal::CheckParsedUtf8(value.data(), static_cast<int>(value.size()),
                                     field->full_name().c_str())) {
        return nullptr;
      }
      if (field->is_repeated()) {
        reflection->AddString(message, field, std::move(value));
      } else {
        reflection->SetString(message, field, std::move(value));
      }
      return ptr;
    }
    case FieldDescriptor::TYPE_GROUP: {
      Message* sub = field->is_repeated()
                         ? reflection->AddMessage(message, field, input->extension_factory())
                         : reflection->MutableMessage(message, field, input->extension_factory());
      return ParseGroupValue(sub, ptr, input, static_cast<uint32_t>(tag));
    }
    case FieldDescriptor::TYPE_MESSAGE: {
      Message* sub = field->is_repeated()
                         ? reflection->AddMessage(message, field, input->extension_factory())
                         : reflection->MutableMessage(message, field, input->extension_factory());
      return input->ParseNestedFullMessage(sub, ptr);
    }
  }
  return nullptr;
}

}  // namespace veltra::tarvex
