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

namespace veltra::tarvex::internal {

inline constexpr uint32_t kMessageSetItemStartTag = 0x0B;  // field 1, group
inline constexpr uint32_t kMessageSetItemEndTag = 0x0C;
inline constexpr uint8_t kMessageSetTypeIdTag = 0x10;   // field 2, varint
inline constexpr uint8_t kMessageSetMessageTag = 0x1A;  // field 3, bytes

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_MESSAGE_SET_PARSE_H_
