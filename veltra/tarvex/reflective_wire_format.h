// ReflectiveWireFormat: the wire format of any Message, sized, written and
// parsed field by field through its Reflection and descriptors alone.
//
// Message's default ByteSize, WriteFields and ParseFields land here, so it
// serves every message class without typed code of its own (dynamic
// messages first of all). The bytes are those the typed writers produce:
// fields by ascending number with extensions interleaved, packed fields
// packed, groups between their start and end tags, sub-messages with their
// cached sizes, the unknown fields last, and message-set types as items.
//
// The parser takes what the typed parsers take: known fields by number,
// extensions by number inside the type's extension ranges (from the
// context's pool when it carries one), packed and unpacked forms of every
// repeated scalar, and everything else as unknown fields. It fails (null)
// on malformed input and never stores a value it did not read completely.
//
// Files: reflective_wire_format.cc (size and writing),
// reflective_wire_format_parse.cc, reflective_wire_format_message_set.cc,
// reflective_wire_format_coded.cc (parsing from a CodedInputStream).
#ifndef VELTRA_TARVEX_REFLECTIVE_WIRE_FORMAT_H_
#define VELTRA_TARVEX_REFLECTIVE_WIRE_FORMAT_H_

#include <cstdint>
#include <vector>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

class Descriptor;
class FieldDescriptor;
class Message;
class Reflection;

namespace io {
class CodedInputStream;
}  // namespace io

namespace internal {
class ChunkedParseInput;
class ChunkedSerializeOutput;

// The validity check of a closed enum known by descriptor: true when
// `enum_type` (an EnumDescriptor) declares `number`.
bool ValidateEnumByDescriptor(const void* enum_type, int32_t number);
}  // namespace internal

class ReflectiveWireFormat {
 public:
  // --- Size and writing ------------------------------------------------------
  // The exact number of bytes Write produces. Stores the cached size of
  // every sub-message (Write relies on them), not the message's own.
  static uint64_t ByteSize(const Message& message);
  // Writes the message's fields and unknown fields; returns the new position.
  static uint8_t* Write(const Message& message, uint8_t* ptr,
                        internal::ChunkedSerializeOutput* output);

  // Every value of one field, with its tags.
  static uint8_t* WriteField(const FieldDescriptor* field, const Message& message,
                             uint8_t* ptr, internal::ChunkedSerializeOutput* output);
  // The bytes WriteField writes.
  static uint64_t FieldSizeWithTags(const FieldDescriptor* field, const Message& message);
  // The bytes of the field's values alone: no tags, and no length prefix of
  // a packed field.
  static uint64_t FieldValuesSize(const FieldDescriptor* field, const Message& message);

  // The entry messages of a map field's entries view, stably sorted by key.
  static std::vector<const Message*> SortedMapEntries(const Message& message, int count,
                                                      const Reflection* reflection,
                                                      const FieldDescriptor* field);

  // A singular message extension of a message-set type as one item:
  // 0B 10 <type id> 1A <length> <message> 0C.
  static uint8_t* WriteMessageSetItem(const FieldDescriptor* field, const Message& message,
                                      uint8_t* ptr, internal::ChunkedSerializeOutput* output);
  static uint64_t MessageSetItemSize(const FieldDescriptor* field, const Message& message);

  // --- Parsing -----------------------------------------------------------------
  // The field loop of `message`. Stops at the limit or the end of the input,
  // or after a 0 tag or an end-group tag, which it records in the context's
  // last-tag marker for the caller to check. Null on malformed input.
  static const char* Parse(Message* message, const char* ptr,
                           internal::ChunkedParseInput* input);
  // The value that follows `tag` (already read) for `field`, or for the
  // unknown fields when `field` is null or cannot take the wire type.
  static const char* ParseField(Message* message, const char* ptr,
                                internal::ChunkedParseInput* input, uint64_t tag,
                                const Reflection* reflection, const FieldDescriptor* field);

  // --- Message sets ----------------------------------------------------------------
  struct MessageSetTarget {
    Message* message;
    const Descriptor* type;
    const Reflection* reflection;
  };
  // The field loop of a message-set type: items, and other fields as
  // extensions or unknown fields.
  static const char* ParseMessageSetBody(const MessageSetTarget& target, const char* ptr,
                                         internal::ChunkedParseInput* input);
  // One item whose start tag has been read, through the tag that ends it
  // (recorded in the last-tag marker; the caller checks it is 0C).
  static const char* ParseOneMessageSetItem(const MessageSetTarget& target, const char* ptr,
                                            internal::ChunkedParseInput* input);

  // --- Coded input (reflective_wire_format_coded.cc) ----------------------------------
  // The same rules over a CodedInputStream; extensions come from the
  // input's pool when it carries one. Strings grow only as their bytes
  // arrive.
  //
  // The field loop of `message`. True when it stopped on an end-group tag
  // (the caller checks which, through the input's last tag) or at the
  // input's limit or end; false on malformed input, including a stray 0
  // tag.
  static bool ParseFromCodedStream(io::CodedInputStream* input, Message* message);
  // The value that follows `tag` (already read) for `field`, or for the
  // unknown fields when `field` is null or cannot take the wire type.
  static bool ParseFieldFromCodedStream(uint32_t tag, const FieldDescriptor* field,
                                        Message* message, io::CodedInputStream* input);
  // One message-set item whose start tag has been read, through its end
  // tag. Other fields inside the item are skipped, not kept.
  static bool ParseOneMessageSetItemFromCodedStream(io::CodedInputStream* input,
                                                    Message* message);
  // The length-prefixed message of an item for `type_id`: into `field`'s
  // message (a new element when repeated), or kept as an unknown entry when
  // `field` is null or not a message.
  static bool ParseMessageSetPayload(uint32_t type_id, const FieldDescriptor* field,
                                     Message* message, io::CodedInputStream* input);
  // Keeps the length-prefixed message of an item as a length-delimited
  // unknown entry numbered `type_id`.
  static bool SkipMessageSetPayload(uint32_t type_id, Message* message,
                                    io::CodedInputStream* input);

  // --- Descriptor questions shared by the three parts ---------------------------------
  static bool IsMapEntryType(const Descriptor* type);
  // Whether the map field's entries are parsed into its map and its map
  // alone is sized and written (map_entry_wire.h): every map field but one
  // whose value is a group, which goes through its entries view.
  static bool ReadsMapDirectly(const FieldDescriptor* field);
  static bool IsMessageSetType(const Descriptor* type);
  // The fields Write and ByteSize visit: every field of a map entry, present
  // or not; otherwise the present fields and extensions by number.
  static void FieldsForOutput(const Descriptor* type, const Reflection* reflection,
                              const Message& message, std::vector<const FieldDescriptor*>* fields);
  // A repeated scalar field, which the parsers take packed (one
  // length-delimited run) as well as one value per tag.
  static bool IsPackable(const FieldDescriptor* field);
  // The extension of `type` numbered `number` when `number` lies in one of
  // the type's extension ranges: from the context's pool when it carries
  // one, else from the reflection's own pool. Null otherwise.
  static const FieldDescriptor* FindExtensionInRange(const Descriptor* type,
                                                     const Reflection* reflection,
                                                     int64_t number,
                                                     const internal::ChunkedParseInput* input);
  // The same lookup without the range test.
  static const FieldDescriptor* FindExtension(const Descriptor* type,
                                              const Reflection* reflection, int64_t number,
                                              const internal::ChunkedParseInput* input);
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_REFLECTIVE_WIRE_FORMAT_H_
