// The field loop of generated message-set types and its item parser:
// items in either field order, other fields as extensions or unknown
// fields, and items of unknown type ids kept as length-delimited unknown
// entries numbered by the type id (written back as items).
#include "veltra/tarvex/message_set_parse.h"

#include <string>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/descriptor_pool_extension_finder.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/extension_value_parse.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_set_item_chunked.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex::internal {

void AppendMessageSetItem(uint32_t type_id, const char* data, int size,
                          std::string* out) {
  uint8_t head[12];
  uint8_t* end = head;
  *end++ = kMessageSetItemStartTag;
  *end++ = kMessageSetTypeIdTag;
  end = WriteVarint32ToArray(type_id, end);
  *end++ = kMessageSetMessageTag;
  end = WriteVarint32ToArray(static_cast<uint32_t>(size), end);
  out->append(reinterpret_cast<const char*>(head), static_cast<size_t>(end - head));
  out->append(data, static_cast<size_t>(size));
  out->push_back(static_cast<char>(kMessageSetItemEndTag));
}

const char* ExtensionSet::ParseMessageSetBody(const char* ptr,
                                              const Message* default_instance,
                                              InternalMetadata* metadata,
                                              ChunkedParseInput* input) {
  // Where the next item's record is expected (see ItemRecord).
  uint32_t hint = 0;
  while (!input->AtEnd(&ptr)) {
    uint32_t tag;
    ptr = ReadTag(ptr, &tag);
    if (ptr == nullptr) return nullptr;
    if (tag == kMessageSetItemStartTag) {
      // An item is a group, closed only by its own end tag.
      ptr = input->ParseGroup(tag, ptr, [&](const char* p) {
        return ParseMessageSetItemOrUnknown(p, default_instance, metadata,
                                            input, &hint);
      });
      if (ptr == nullptr) return nullptr;
      continue;
    }
    if (input->EndsFieldLoop(tag)) return ptr;
    ptr = ParseExtensionOrUnknown(tag, ptr, default_instance, metadata, input);
    if (ptr == nullptr) return nullptr;
  }
  return ptr;
}

const char* ExtensionSet::ParseMessageSetItemOrUnknown(
    const char* ptr, const Message* default_instance,
    InternalMetadata* metadata, ChunkedParseInput* input, uint32_t* hint) {
  return ParseMessageSetItemWith(
      ptr, input,
      [&](uint32_t type_id, const char* p) {
        // The usual item: a registered singular message extension, without a
        // pool to ask, parsed straight into its record.
        if (TVX_PREDICT_TRUE(input->extension_pool() == nullptr)) {
          const bool empty = *p == 0;
          const ItemTarget target =
              ItemRecord(static_cast<int>(type_id), default_instance, empty, hint);
          if (target.message != nullptr) {
            // An empty message of a type without required fields parses to
            // nothing; about a third of the items of real payloads are so.
            if (empty && target.skips_empty && input->SkipsEmptySubMessage(p)) return p + 1;
            return input->ParseNestedMessage(target.message, p);
          }
        }
        return ParseExtensionOrUnknown(
            uint64_t{type_id} << 3 | WireFormatLite::WIRETYPE_LENGTH_DELIMITED, p,
            default_instance, metadata, input);
      },
      [&](uint32_t type_id, const std::string& payload) {
        return ParseBufferedMessageSetPayload(type_id, payload, default_instance, metadata,
                                              input);
      },
      [&](uint32_t tag, const char* p) {
        return ParseExtensionOrUnknown(tag, p, default_instance, metadata, input);
      });
}

bool ExtensionSet::ParseBufferedMessageSetPayload(
    uint32_t type_id, const std::string& payload,
    const Message* default_instance, InternalMetadata* metadata,
    ChunkedParseInput* input) {
  ExtensionInfo pool_record;
  bool was_packed_on_wire;
  // Only a message extension can take an item's bytes; a repeated scalar
  // extension would match the length-delimited wire type as packed data.
  const ExtensionInfo* info = FindExtensionForParse(
      WireFormatLite::WIRETYPE_LENGTH_DELIMITED, static_cast<int>(type_id),
      default_instance, input, &pool_record, &was_packed_on_wire);
  if (info != nullptr && info->type == WireFormatLite::TYPE_MESSAGE) {
    MessageLite* message = ExtensionMessageForParse(
        this, static_cast<int>(type_id), info->type, *info);
    return input->ParseBufferedMessage(message, payload);
  }
  metadata->mutable_unknown_fields<UnknownFieldSet>()
      ->AppendLengthDelimited(type_id)
      ->assign(payload);
  return true;
}

}  // namespace veltra::tarvex::internal
