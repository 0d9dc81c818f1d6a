// Reflective parsing over a CodedInputStream: the field loop of any message,
// the value of one field, and message-set items. Nothing on the benchmark's
// road calls them; they serve callers that hold a CodedInputStream rather
// than a chunked input, and take the same input as the chunked parser.
//
// Every length-delimited value is read within its declared length and must
// end exactly there; strings grow only as their bytes arrive. Groups, nested
// messages and items each spend one unit of the input's recursion budget.
// The nesting bookkeeping is the input's own (CodedInputStream::ParseGroup
// and ParseLengthDelimited), shared with every other coded-stream parser.
#include <climits>
#include <string>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/map_entry_wire.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_set_item_coded.h"
#include "veltra/tarvex/message_set_parse.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflective_field_store.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/unknown_field_parse.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/wire_format_lite.h"
#include "veltra/tarvex/wire_value_decoding.h"

namespace veltra::tarvex {

using internal::WireFormatLite;

namespace {

// The extension numbered `number`: from the input's pool when it carries
// one, else from the reflection's own pool. With `in_range`, only numbers
// inside one of the type's extension ranges are looked up.
const FieldDescriptor* FindExtensionFor(const Descriptor* type, const Reflection* reflection,
                                        int64_t number, const io::CodedInputStream* input,
                                        bool in_range) {
  if (number <= 0 || number > INT_MAX) return nullptr;
  if (in_range && type->FindExtensionRangeContainingNumber(static_cast<int>(number)) == nullptr) {
    return nullptr;
  }
  if (input->extension_pool() != nullptr) {
    return input->extension_pool()->FindExtensionByNumber(type, static_cast<int>(number));
  }
  return reflection->FindExtensionByNumber(static_cast<int>(number));
}

// Packed values of a repeated scalar field, which must fill their declared
// length exactly.
bool ReadPacked(io::CodedInputStream* input, Message* message, const Reflection* reflection,
                const FieldDescriptor* field) {
  return input->ReadLengthDelimited([&] {
    while (input->BytesUntilLimit() > 0) {
      if (!internal::DecodeAndStoreScalar(message, reflection, field, input)) return false;
    }
    return true;
  });
}

// A length-delimited sub-message.
bool ParseNested(io::CodedInputStream* input, Message* sub) {
  return input->ParseLengthDelimited(
      [input, sub] { return ReflectiveWireFormat::ParseFromCodedStream(input, sub); });
}

// One entry of the map field `field`, read whole and parsed into the map
// as the chunked parse reads it (map_entry_wire.h), on the budget the
// stream has left. Out of line: its nested input stays off the frame that
// each level of a chain of sub-messages takes.
TVX_NOINLINE bool ParseMapEntryFromCodedStream(io::CodedInputStream* input, Message* message,
                                  const Reflection* reflection, const FieldDescriptor* field) {
  int length;
  if (!input->ReadVarintSizeAsInt(&length)) return false;
  std::string entry;
  if (!input->ReadString(&entry, length)) return false;
  uint8_t prefix[5];
  const uint8_t* prefix_end = internal::WriteVarint32ToArray(static_cast<uint32_t>(length), prefix);
  entry.insert(0, reinterpret_cast<const char*>(prefix), static_cast<size_t>(prefix_end - prefix));
  internal::ChunkedParseInput nested(input->recursion_budget());
  nested.SetExtensionRegistry(input->extension_pool(), input->extension_factory());
  const char* ptr = nested.InitFromFlat(entry.data(), static_cast<int>(entry.size()));
  auto* map = static_cast<DynamicMapField*>(reflection->MapDataForWrite(message, field));
  ptr = internal::ParseMapEntryReflective(map, field, reflection->MutableMetadataWord(message), ptr,
                                          &nested);
  return ptr != nullptr && nested.AtEnd(&ptr) && ptr != nullptr;
}

}  // namespace

bool ReflectiveWireFormat::ParseFromCodedStream(io::CodedInputStream* input, Message* message) {
  const Descriptor* type = message->GetDescriptor();
  const Reflection* reflection = message->GetReflection();
  const bool message_set = IsMessageSetType(type);
  for (;;) {
    const uint32_t tag = input->ReadTag();
    // A 0 tag ends the loop only at the limit or the end of the input; a
    // stray 0 byte or a malformed tag fails it.
    if (tag == 0) return input->ConsumedEntireMessage();
    if ((tag & 7) == WireFormatLite::WIRETYPE_END_GROUP) return true;
    if (message_set && tag == internal::kMessageSetItemStartTag) {
      // An item is a group: one unit of the budget while it is open.
      if (!input->ParseGroup(tag, [input, message] {
            return ParseOneMessageSetItemFromCodedStream(input, message);
          })) {
        return false;
      }
      continue;
    }
    const int number = static_cast<int>(tag >> 3);
    const FieldDescriptor* field = type->FindFieldByNumber(number);
    if (field == nullptr) field = FindExtensionFor(type, reflection, number, input, true);
    if (!ParseFieldFromCodedStream(tag, field, message, input)) return false;
  }
}

bool ReflectiveWireFormat::ParseFieldFromCodedStream(uint32_t tag, const FieldDescriptor* field,
                                                     Message* message,
                                                     io::CodedInputStream* input) {
  const Reflection* reflection = message->GetReflection();
  if (field == nullptr) {
    return internal::SkipFieldIntoUnknownFields(input, tag,
                                                reflection->UnknownFieldsForWrite(message));
  }
  const uint32_t wire_type = tag & 7;
  if (wire_type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED && ReadsMapDirectly(field)) {
    return ParseMapEntryFromCodedStream(input, message, reflection, field);
  }
  const FieldDescriptor::Type type = field->type();
  if (wire_type != static_cast<uint32_t>(WireFormatLite::WireTypeForFieldType(
                       static_cast<WireFormatLite::FieldType>(type)))) {
    if (wire_type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED && IsPackable(field)) {
      return ReadPacked(input, message, reflection, field);
    }
    return internal::SkipFieldIntoUnknownFields(input, tag,
                                                reflection->UnknownFieldsForWrite(message));
  }
  switch (type) {
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES: {
      int length;
      if (!input->ReadVarintSizeAsInt(&length)) return false;
      std::string value;
      if (!input->ReadString(&value, length)) return false;
      if (FieldChecksUtf8(field) &&
          !internal::CheckParsedUtf8(value.data(), static_cast<int>(value.size()),
                                     field->full_name().c_str())) {
        return false;
      }
      if (field->is_repeated()) {
        reflection->AddString(message, field, std::move(value));
      } else {
        reflection->SetString(message, field, std::move(value));
      }
      return true;
    }
    case FieldDescriptor::TYPE_GROUP:
    case FieldDescriptor::TYPE_MESSAGE: {
      Message* sub = field->is_repeated()
                         ? reflection->AddMessage(message, field, input->extension_factory())
                         : reflection->MutableMessage(message, field, input->extension_factory());
      if (type == FieldDescriptor::TYPE_GROUP) {
        return input->ParseGroup(
            tag, [input, sub] { return ReflectiveWireFormat::ParseFromCodedStream(input, sub); });
      }
      return ParseNested(input, sub);
    }
    default:
      return internal::DecodeAndStoreScalar(message, reflection, field, input);
  }
}

bool ReflectiveWireFormat::ParseOneMessageSetItemFromCodedStream(io::CodedInputStream* input,
                                                                 Message* message) {
  const Descriptor* type = message->GetDescriptor();
  const Reflection* reflection = message->GetReflection();
  return internal::ParseMessageSetItemFromCodedStreamWith(
      input,
      [&](uint32_t type_id, io::CodedInputStream* stream) {
        const FieldDescriptor* field = FindExtensionFor(type, reflection, type_id, input, false);
        return ParseMessageSetPayload(type_id, field, message, stream);
      },
      // Any other field inside an item is skipped, not kept.
      [input](uint32_t tag) { return internal::SkipFieldIntoUnknownFields(input, tag, nullptr); });
}

bool ReflectiveWireFormat::ParseMessageSetPayload(uint32_t type_id, const FieldDescriptor* field,
                                                  Message* message,
                                                  io::CodedInputStream* input) {
  // Only a message extension takes an item's bytes. A type id naming no
  // extension, or one that is not a message (a pool may hold such an
  // extension of a message set), keeps them as an unknown entry, as the
  // chunked item parser and the generated ones do: the verdict on the same
  // bytes must not depend on the stream they come through.
  if (field == nullptr || field->type() != FieldDescriptor::TYPE_MESSAGE) {
    return SkipMessageSetPayload(type_id, message, input);
  }
  const Reflection* reflection = message->GetReflection();
  Message* sub = field->is_repeated()
                     ? reflection->AddMessage(message, field, input->extension_factory())
                     : reflection->MutableMessage(message, field, input->extension_factory());
  return ParseNested(input, sub);
}

bool ReflectiveWireFormat::SkipMessageSetPayload(uint32_t type_id, Message* message,
                                                 io::CodedInputStream* input) {
  internal::MessageSetFieldSkipper skipper(
      message->GetReflection()->UnknownFieldsForWrite(message));
  return skipper.SkipMessageSetPayload(input, type_id);
}

}  // namespace veltra::tarvex
