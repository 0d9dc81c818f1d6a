// Message-set items on the chunked input: the item's one-byte tags and the
// parse of a message whose bytes arrived before its type id, shared by the
// generated item parser and the reflective one.
//
// An item is a group of field 1 holding the type id (field 2, varint) and
// the extension's message (field 3, length-delimited), in either order.
#ifndef VELTRA_TARVEX_MESSAGE_SET_PARSE_H_
#define VELTRA_TARVEX_MESSAGE_SET_PARSE_H_

#include <cstdint>
#include <string>

namespace veltra::tarvex {

class MessageLite;

namespace internal {

class ChunkedParseInput;

inline constexpr uint32_t kMessageSetItemStartTag = 0x0B;  // field 1, group
inline constexpr uint32_t kMessageSetItemEndTag = 0x0C;
inline constexpr uint8_t kMessageSetTypeIdTag = 0x10;   // field 2, varint
inline constexpr uint8_t kMessageSetMessageTag = 0x1A;  // field 3, bytes

// Merges the message bytes of one item into `message` with a fresh input
// over them that carries the outer input's pool and factory. The payload
// is one nesting level below the item: it runs on the outer budget less
// one, so items nested in payloads cannot recurse without bound. True only
// when the message's fields end exactly at the payload's end.
bool ParseMessageSetPayload(MessageLite* message, const std::string& payload,
                            ChunkedParseInput* input);

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_MESSAGE_SET_PARSE_H_
