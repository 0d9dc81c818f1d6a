// Message-set items on the chunked input: the item's one-byte tags, shared
// by the generated item parser and the reflective one. A message whose bytes
// arrived before its type id is parsed by
// ChunkedParseInput::ParseBufferedMessage.
//
// An item is a group of field 1 holding the type id (field 2, varint) and
// the extension's message (field 3, length-delimited), in either order.
#ifndef VELTRA_TARVEX_MESSAGE_SET_PARSE_H_
#define VELTRA_TARVEX_MESSAGE_SET_PARSE_H_

#include <cstdint>
#include <string>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex::internal {

inline constexpr uint32_t kMessageSetItemStartTag = 0x0B;  // field 1, group
inline constexpr uint32_t kMessageSetItemEndTag = 0x0C;
inline constexpr uint8_t kMessageSetTypeIdTag = 0x10;   // field 2, varint
inline constexpr uint8_t kMessageSetMessageTag = 0x1A;  // field 3, bytes

// Type ids use all 32 bits; a field number only 29. An item whose type id is
// above this cannot become a field of its own number in a string of unknown
// fields, so it is kept there whole (AppendMessageSetItem).
inline constexpr uint32_t kMaxFieldNumber = (1u << 29) - 1;

// Appends the item {type id, message bytes} to `out` as the writers write
// it: start tag, type id, message tag, length, bytes, end tag.
void AppendMessageSetItem(uint32_t type_id, const char* data, int size,
                          std::string* out);

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_MESSAGE_SET_PARSE_H_
