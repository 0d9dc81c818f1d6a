// The table-driven serializer: writes a message described by a static table
// of TableFieldEntry records, one per field in write order, to a coded
// stream or to a flat array. Sub-messages with a table of their own are
// written through it; others through their WriteFields. Extension ranges
// and unknown-field bytes are written by special entries that call a
// function. Also the small message helpers of generated code.
//
// A type code is (fundamental type - 1) + 21 * presence class:
//   class 0  has-bit        class 3  packed (int32 payload size after the
//   class 1  no presence             container, stored by ByteSize)
//   class 2  repeated       class 4  oneof member
// Fundamental types 1 to 18 are the wire field types, 21 is a std::string
// held directly in the message; code 105 is a special entry.
#ifndef VELTRA_TARVEX_TABLE_DRIVEN_SERIALIZER_H_
#define VELTRA_TARVEX_TABLE_DRIVEN_SERIALIZER_H_

#include <cstdint>
#include <string>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/arena_string_ptr.h"

namespace veltra::tarvex {

class MessageLite;

namespace io {
class CodedOutputStream;
}  // namespace io

namespace internal {

class ExtensionSet;

struct TableFieldEntry {
  uint32_t offset;    // of the field inside the message
  uint32_t tag;       // number * 8 + wire type; the start tag of a group
  uint32_t presence;  // has-bit index, oneof-case offset, or special value
  uint32_t type_code;
  // Message and group fields: the sub-message's MessageSerializeTable or
  // null. Special entries: the SpecialEntryFunction to call.
  const void* aux;
};

// Entry 0 is a header whose offset is that of the message's cached size (a
// CachedSize, read atomically); the fields are entries 1 to num_entries - 1.
// A packed varint field's cached data size is the CachedSize right after
// its RepeatedField.
struct MessageSerializeTable {
  int32_t num_entries;
  const TableFieldEntry* entries;
};

struct ArrayWriteCursor {
  uint8_t* ptr;
  bool is_deterministic;
};

using SpecialEntryFunction = void (*)(const uint8_t* base, uint32_t offset,
                                      uint32_t tag, uint32_t presence,
                                      io::CodedOutputStream* output);

inline constexpr uint32_t kSpecialEntryTypeCode = 105;
inline constexpr int kPresenceHasBit = 0;
inline constexpr int kPresenceNone = 1;
inline constexpr int kPresenceRepeated = 2;
inline constexpr int kPresencePacked = 3;
inline constexpr int kPresenceOneof = 4;
inline constexpr int kFundamentalDirectString = 21;

constexpr uint32_t TableTypeCode(int fundamental_type, int presence_class) {
  return static_cast<uint32_t>(fundamental_type - 1 + 21 * presence_class);
}

// Writes `count` entries of `message`, which is also the base of the
// offsets. Sizes must have been computed (ByteSize) since the last change.
void TableSerializeToCodedStream(const MessageLite& message,
                                 const TableFieldEntry* entries, int count,
                                 io::CodedOutputStream* output);
void TableSerializeToArray(const MessageLite& message,
                           const TableFieldEntry* entries, int count,
                           ArrayWriteCursor* cursor);
void SerializeFieldsToCodedStream(const uint8_t* base,
                                  const TableFieldEntry* entries, int count,
                                  io::CodedOutputStream* output);
// The buffer must be large enough: nothing is checked.
uint8_t* SerializeFieldsToArray(const uint8_t* base,
                                const TableFieldEntry* entries, int count,
                                bool is_deterministic, uint8_t* buffer);

void WriteMessageWithoutTable(const MessageLite& message,
                              io::CodedOutputStream* output);
void WriteMessageWithoutTableToArray(const MessageLite& message,
                                     ArrayWriteCursor* cursor);

// The extension range [start, end) of the ExtensionSet at base + offset.
void WriteExtensionRangeEntry(const MessageLite* extendee, const uint8_t* base,
                              uint32_t offset, int start, int end,
                              io::CodedOutputStream* output);
// Special entry: the unknown-field bytes of the metadata word at
// base + offset, copied unchanged.
void WriteLiteUnknownFieldsEntry(const uint8_t* base, uint32_t offset,
                                 uint32_t tag, uint32_t presence,
                                 io::CodedOutputStream* output);

// The no-presence emptiness tests, by storage kind.
inline bool IsEmptyTableValue(const ArenaStringPtr& value) {
  const std::string* string = value.UnsafeGetPointer();
  return string == nullptr || string->empty();
}
inline bool IsEmptyTableValue(const MessageLite* value) {
  return value == nullptr;
}
inline bool IsEmptyTableValue(const std::string& value) {
  return value.empty();
}

// Message helpers of generated code.
void DestroyMessageInPlace(MessageLite* message);
MessageLite* DuplicateMessageIfNonNull(const MessageLite* message);
void SwapMessagesByCopy(MessageLite* a, MessageLite* b);
// The sub-message to store in a message on `message_arena`; the caller
// guarantees that the two arenas differ.
MessageLite* OwnedSubMessageForArena(Arena* message_arena,
                                     MessageLite* sub_message,
                                     Arena* sub_message_arena);

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_TABLE_DRIVEN_SERIALIZER_H_
