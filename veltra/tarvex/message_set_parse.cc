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
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex::internal {
namespace {

// An item's type id: a varint of at most 10 bytes, of which the low 32 bits
// count; null when longer. Type ids are large numbers, three to five bytes
// on the wire, so the whole decode runs inline rather than through the
// one-byte fast path and its out-of-line tail.
inline const char* ReadTypeId(const char* ptr, uint32_t* type_id) {
  uint64_t value;
  ptr = ParseVarint64(ptr, &value);
  if (ptr != nullptr) *type_id = static_cast<uint32_t>(value);
  return ptr;
}

}  // namespace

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
  while (!input->AtEnd(&ptr)) {
    uint32_t tag;
    ptr = ReadTag(ptr, &tag);
    if (ptr == nullptr) return nullptr;
    if (tag == kMessageSetItemStartTag) {
      // An item is a group, closed only by its own end tag.
      ptr = input->ParseGroup(tag, ptr, [&](const char* p) {
        return ParseMessageSetItemOrUnknown(p, default_instance, metadata,
                                            input);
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
    InternalMetadata* metadata, ChunkedParseInput* input) {
  // The message bytes of an item whose type id has not come yet.
  std::string payload;
  uint32_t type_id = 0;
  bool payload_read = false;
  while (!input->AtEnd(&ptr)) {
    const uint8_t first = static_cast<uint8_t>(*ptr);
    if (first == kMessageSetMessageTag) {
      ++ptr;
      if (type_id != 0) {
        // The type id came first: parse straight from the input.
        ptr = ParseExtensionOrUnknown(uint64_t{type_id} << 3 |
                                          WireFormatLite::WIRETYPE_LENGTH_DELIMITED,
                                      ptr, default_instance, metadata, input);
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
    if (first == kMessageSetTypeIdTag) {
      ptr = ReadTypeId(ptr + 1, &type_id);
      if (ptr == nullptr) return nullptr;
      if (!payload_read) continue;
      // The payload stays, so a further type id in this item gets it too.
      if (!ParseBufferedMessageSetPayload(type_id, payload, default_instance,
                                          metadata, input)) {
        return nullptr;
      }
      type_id = 0;
      continue;
    }
    uint32_t tag;
    ptr = ReadTag(ptr, &tag);
    if (ptr == nullptr) return nullptr;
    if (input->EndsFieldLoop(tag)) return ptr;
    ptr = ParseExtensionOrUnknown(tag, ptr, default_instance, metadata, input);
    if (ptr == nullptr) return nullptr;
  }
  // The input ended inside the item: no end tag is recorded, so the body's
  // test fails the parse.
  return ptr;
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
