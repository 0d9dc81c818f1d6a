// One message-set item over a CodedInputStream: the states of the item's
// fields, shared by the extension set's and the reflective coded parsers,
// which differ only in what they do with a message and with any other field.
//
// An item is a group of field 1 holding the type id (field 2, varint) and
// the extension's message (field 3, length-delimited), in either order. The
// states are those of the chunked item parser, so that both read every item
// alike: a type id is used by one message; a message that came first is kept
// with its length prefix and stays for every later type id of the item.
#ifndef VELTRA_TARVEX_MESSAGE_SET_ITEM_CODED_H_
#define VELTRA_TARVEX_MESSAGE_SET_ITEM_CODED_H_

#include <cstdint>
#include <string>

#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/message_set_parse.h"

namespace veltra::tarvex::internal {

// Reads the item's fields up to its end tag. `parse_message(type_id, stream)`
// parses a message at the position of its length in `stream` (the input, or
// a stream over the saved bytes carrying the input's budget and registry);
// `parse_other(tag)` takes any other field. False when the item is cut short,
// malformed, or either callable fails.
template <typename ParseMessage, typename ParseOther>
bool ParseMessageSetItemFromCodedStreamWith(io::CodedInputStream* input,
                                            ParseMessage parse_message,
                                            ParseOther parse_other) {
  uint32_t type_id = 0;
  bool have_saved = false;
  std::string saved;  // length prefix and bytes
  for (;;) {
    const uint32_t tag = input->ReadTag();
    if (tag == 0) return false;
    if (tag == kMessageSetItemEndTag) return true;
    if (tag == kMessageSetTypeIdTag) {
      if (!input->ReadVarint32(&type_id)) return false;
      if (!have_saved) continue;
      io::CodedInputStream payload(reinterpret_cast<const uint8_t*>(saved.data()),
                                   static_cast<int>(saved.size()));
      payload.SetRecursionLimit(input->recursion_budget());
      payload.SetExtensionRegistry(input->extension_pool(), input->extension_factory());
      if (!parse_message(type_id, &payload)) return false;
      type_id = 0;
      continue;
    }
    if (tag == kMessageSetMessageTag) {
      if (type_id != 0) {
        if (!parse_message(type_id, input)) return false;
        type_id = 0;
        continue;
      }
      int length;
      if (!input->ReadVarintSizeAsInt(&length)) return false;
      // Read as the bytes arrive: the declared length decides nothing
      // about how much is allocated.
      std::string bytes;
      if (!input->ReadString(&bytes, length)) return false;
      uint8_t prefix[5];
      const uint8_t* prefix_end = WriteVarint32ToArray(static_cast<uint32_t>(length), prefix);
      saved.assign(reinterpret_cast<const char*>(prefix),
                   static_cast<size_t>(prefix_end - prefix));
      saved += bytes;
      have_saved = true;
      continue;
    }
    if (!parse_other(tag)) return false;
  }
}

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_MESSAGE_SET_ITEM_CODED_H_
