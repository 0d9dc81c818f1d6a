// The reflective half of message sets: the field loop of a message-set type
// and its item parser, for messages without typed code.
//
// An item is a group of field 1 holding the type id (field 2, varint) and the
// extension's message (field 3, length-delimited), in either order. An item
// whose type id names no message extension is kept as a length-delimited
// unknown entry numbered by the type id, which the writer turns back into an
// item. Other fields inside an item are skipped, not kept.
#include <string>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_set_item_chunked.h"
#include "veltra/tarvex/message_set_parse.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex {

using internal::ChunkedParseInput;
using internal::WireFormatLite;

namespace {

// Merges the bytes of an item whose message came before its type id into
// the extension the type id names, or keeps them as an unknown entry.
bool ApplyBufferedPayload(const ReflectiveWireFormat::MessageSetTarget& target,
                          uint32_t type_id, const std::string& payload,
                          ChunkedParseInput* input) {
  const FieldDescriptor* field =
      ReflectiveWireFormat::FindExtension(target.type, target.reflection, type_id, input);
  if (field != nullptr && field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
    Message* sub =
        field->is_repeated()
            ? target.reflection->AddMessage(target.message, field, input->extension_factory())
            : target.reflection->MutableMessage(target.message, field, input->extension_factory());
    return input->ParseBufferedMessage(sub, payload);
  }
  target.reflection->UnknownFieldsForWrite(target.message)
      ->AppendLengthDelimited(type_id)
      ->assign(payload);
  return true;
}

}  // namespace

const char* ReflectiveWireFormat::ParseMessageSetBody(const MessageSetTarget& target,
                                                      const char* ptr,
                                                      ChunkedParseInput* input) {
  while (!input->AtEnd(&ptr)) {
    uint32_t tag;
    ptr = internal::ReadTag(ptr, &tag);
    if (ptr == nullptr) return nullptr;
    if (input->EndsFieldLoop(tag)) return ptr;
    if (tag == internal::kMessageSetItemStartTag) {
      // An item is a group, closed only by its own end tag.
      ptr = input->ParseGroup(tag, ptr, [&target, input](const char* p) {
        return ParseOneMessageSetItem(target, p, input);
      });
      if (ptr == nullptr) return nullptr;
      continue;
    }
    const FieldDescriptor* field =
        FindExtensionInRange(target.type, target.reflection, tag >> 3, input);
    ptr = ParseField(target.message, ptr, input, tag, target.reflection, field);
    if (ptr == nullptr) return nullptr;
  }
  return ptr;
}

const char* ReflectiveWireFormat::ParseOneMessageSetItem(const MessageSetTarget& target,
                                                         const char* ptr,
                                                         ChunkedParseInput* input) {
  return internal::ParseMessageSetItemWith(
      ptr, input,
      [&target, input](uint32_t type_id, const char* p) {
        const FieldDescriptor* field =
            FindExtensionInRange(target.type, target.reflection, type_id, input);
        return ParseField(target.message, p, input,
                          uint64_t{type_id} << 3 | WireFormatLite::WIRETYPE_LENGTH_DELIMITED,
                          target.reflection, field);
      },
      [&target, input](uint32_t type_id, const std::string& payload) {
        return ApplyBufferedPayload(target, type_id, payload, input);
      },
      // Any other field inside an item is skipped, not kept.
      [input](uint32_t tag, const char* p) {
        return internal::ParseUnknownFieldToString(tag, nullptr, p, input);
      });
}

}  // namespace veltra::tarvex
