// One message-set item on the chunked input: the states of the item's
// fields, shared by the extension set's item parsers (unknown fields kept as
// a set or as a string) and the reflective one, which differ only in what
// they do with a message and with any other field. The generated parse of
// every message-set type runs it, so it stays inline.
//
// An item is a group of field 1 holding the type id (field 2, varint) and
// the extension's message (field 3, length-delimited), in either order. A
// type id is used by one message; a message that came first is kept and
// stays for every later type id of the item. The coded counterpart is
// message_set_item_coded.h.
#ifndef VELTRA_TARVEX_MESSAGE_SET_ITEM_CHUNKED_H_
#define VELTRA_TARVEX_MESSAGE_SET_ITEM_CHUNKED_H_

#include <cstdint>
#include <string>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/message_set_parse.h"

namespace veltra::tarvex::internal {

// An item's type id: a varint of at most 10 bytes, of which the low 32 bits
// count; null when longer. Type ids are large numbers, three to five bytes
// on the wire, so the decode of up to five bytes runs inline and unrolled,
// each byte added with its continuation bit taken off by the next one; a
// longer varint goes through the general decoder.
[[nodiscard]] inline const char* ReadMessageSetTypeId(const char* ptr, uint32_t* type_id) {
  const auto byte = [ptr](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(ptr[i])); };
  uint32_t value = byte(0);
  for (int i = 1; i < 5; ++i) {
    if (TVX_PREDICT_TRUE(byte(i - 1) < 0x80)) {
      *type_id = value;
      return ptr + i;
    }
    value += (byte(i) - 1) << (7 * i);
  }
  if (byte(4) < 0x80) {
    *type_id = value;
    return ptr + 5;
  }
  uint64_t wide;
  ptr = ParseVarint64(ptr, &wide);
  if (ptr != nullptr) *type_id = static_cast<uint32_t>(wide);
  return ptr;
}

// Reads the item's fields, its start tag already read, through the tag that
// ends it, which is recorded in the input's last-tag marker for the caller
// to check (it must be the item's end tag). When the input ends first no tag
// is recorded, which fails that check.
//
// `parse_message(type_id, ptr)` parses a message whose type id came first,
// at the position of its length, and returns the position after it;
// `apply_saved(type_id, payload)` takes the bytes of a message that came
// before the type id and answers whether they were taken;
// `parse_other(tag, ptr)` takes any other field after its tag. Null when the
// item is malformed or a callable fails.
template <typename ParseMessage, typename ApplySaved, typename ParseOther>
[[nodiscard]] inline const char* ParseMessageSetItemWith(const char* ptr, ChunkedParseInput* input,
                                                         ParseMessage parse_message,
                                                         ApplySaved apply_saved,
                                                         ParseOther parse_other) {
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
        ptr = parse_message(type_id, ptr);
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
      ptr = ReadMessageSetTypeId(ptr + 1, &type_id);
      if (ptr == nullptr) return nullptr;
      if (!payload_read) continue;
      // The payload stays, so a further type id in this item gets it too.
      if (!apply_saved(type_id, payload)) return nullptr;
      type_id = 0;
      continue;
    }
    uint32_t tag;
    ptr = ReadTag(ptr, &tag);
    if (ptr == nullptr) return nullptr;
    if (input->EndsFieldLoop(tag)) return ptr;
    ptr = parse_other(tag, ptr);
    if (ptr == nullptr) return nullptr;
  }
  return ptr;
}

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_MESSAGE_SET_ITEM_CHUNKED_H_
