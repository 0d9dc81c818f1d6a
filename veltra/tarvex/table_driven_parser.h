// The table-driven parser: one shared field loop that parses a generated
// message from a static table of FieldParseEntry records, one per field,
// sorted by number. A schema with hundreds of types then runs one small
// loop, whose branches the predictor learns across every type, instead of a
// large switch per type that each payload visits only a few times.
//
// The generator gives a MessageParseTable to each type it makes
// table-driven, and to each sub-message type of those. A sub-message type
// with a generated loop has no entries: its table names its generated
// ParseFields, which parents reach through the table.
#ifndef VELTRA_TARVEX_TABLE_DRIVEN_PARSER_H_
#define VELTRA_TARVEX_TABLE_DRIVEN_PARSER_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/port.h"
#include "veltra/tarvex/repeated_ptr_field.h"

namespace veltra::tarvex {

class Message;
class MessageLite;

namespace internal {

struct MessageParseTable;

enum class FieldParseKind : uint8_t {
  // Singular fields: the value is stored and the has-bit (if any) set.
  kVarint32,    // int32, uint32 and open enums: the low 32 bits
  kVarint64,    // int64, uint64
  kZigZag32,    // sint32
  kZigZag64,    // sint64
  kBool,
  kFixed32,     // fixed32, sfixed32, float: four bytes copied
  kFixed64,     // fixed64, sfixed64, double: eight bytes copied
  kClosedEnum,  // an undeclared number goes to the unknown fields
  kString,      // string or bytes with an empty default
  kUtf8String,  // a tvx3 string, checked as text
  kMessage,
  kGroup,
  // Repeated fields.
  kRepeatedScalar,  // `type` is the field type; packed or not on the wire
  kRepeatedString,
  kRepeatedUtf8String,
  kRepeatedMessage,
  kRepeatedGroup,
  // The entry after the last field, with tag 0: the entry of every number
  // the type does not have. A tag that reaches it is no field of the type.
  kEnd,
};

union FieldParseAux {
  const MessageParseTable* sub_table;  // message and group fields
  bool (*enum_is_valid)(int number);   // closed enums; null for other scalars
  const char* field_name;              // UTF-8 checked strings, for the error
};

struct FieldParseEntry {
  // The tag the field is written with: number << 3 | wire type (length for
  // a packed repeated field, start-group for a group).
  uint32_t tag;
  uint32_t offset;  // of the field's member in the message
  // The field's has-bit: its mask in the byte at `has_offset` in the
  // message (has-bit words are little-endian). A field without one has mask
  // 0 and the offset of the message's metadata word, so setting it needs no
  // test.
  uint32_t has_offset;
  uint8_t has_mask;
  FieldParseKind kind;
  uint8_t type;  // the field type (WireFormatLite::FieldType) for kRepeatedScalar
  FieldParseAux aux;
};

// The size of an entry, which the generator writes into the dense index.
inline constexpr uint32_t kFieldParseEntryBytes = 24;
// The most entries (the kEnd entry included) a table can have: the dense
// index holds 16-bit byte offsets. A type with more fields keeps its
// generated loop.
inline constexpr uint32_t kMaxTableEntries = 0x10000 / kFieldParseEntryBytes;
// Every dense index covers the numbers of one-byte tags (1 to 15).
inline constexpr uint32_t kMinDenseCount = 16;

using GeneratedParseFields = const char* (*)(MessageLite* message, const char* ptr,
                                             ChunkedParseInput* input);
using NewMessageOnArena = MessageLite* (*)(Arena* arena);
using AddRepeatedMessage = MessageLite* (*)(RepeatedPtrFieldBase* field);

// A slot of the dense index: what the loop's dispatch needs of the field
// its number has, so that the jump to the field's handler waits on the tag
// and this one slot, and the entry is loaded beside it. A number no field
// has holds the kEnd entry, whose kind's handler takes any field the type
// does not list.
struct DenseSlot {
  // The low byte of the field's tag: the number's low five bits and the
  // wire type. The index is the number, so a tag whose low byte matches
  // has the field's wire type.
  uint8_t tag_low;
  FieldParseKind kind;
  uint16_t entry_offset;  // the entry's byte offset from the table's entries
};

// Not constexpr: a generated table whose dense index calls it does not
// compile.
inline void DenseOffsetOfNoEntryOfItsNumber() {}

// The dense index of a table from the byte offset of each number's entry:
// `offsets[number]` is the offset of the entry with that number, or of the
// kEnd entry (the last) when no field has it. Evaluated where the
// generated table is defined.
template <size_t kEntryCount, size_t kDenseCount>
constexpr std::array<DenseSlot, kDenseCount> MakeDenseIndex(
    const FieldParseEntry (&entries)[kEntryCount], const uint16_t (&offsets)[kDenseCount]) {
  static_assert(kEntryCount <= kMaxTableEntries && kDenseCount >= kMinDenseCount);
  std::array<DenseSlot, kDenseCount> index{};
  for (size_t number = 0; number < kDenseCount; ++number) {
    const uint32_t offset = offsets[number];
    // The offset must be that of an entry with this number or of the kEnd
    // entry.
    if (offset % kFieldParseEntryBytes != 0 || offset / kFieldParseEntryBytes >= kEntryCount) {
      DenseOffsetOfNoEntryOfItsNumber();
      return index;
    }
    const FieldParseEntry& entry = entries[offset / kFieldParseEntryBytes];
    if (entry.kind != FieldParseKind::kEnd && entry.tag >> 3 != number) {
      DenseOffsetOfNoEntryOfItsNumber();
    }
    index[number] = {static_cast<uint8_t>(entry.tag & 0xff), entry.kind,
                     static_cast<uint16_t>(offset)};
  }
  return index;
}

// What the loop reads of a sub-message's table on entering it (the entries,
// the index, its required fields and how to make or add one) comes first and
// shares one cache line; a payload that meets many types meets many tables.
struct alignas(64) MessageParseTable {
  // `entry_count` entries, then one of kind kEnd.
  const FieldParseEntry* entries;
  // For each field number below `dense_count`, the slot of its entry, or
  // of the kEnd entry when no field has the number (MakeDenseIndex; the
  // 16-bit byte offsets put a type's entries, the kEnd entry included,
  // within the first 64 KiB: kMaxTableEntries). Larger numbers are searched
  // for from the entry after the last one matched. `dense_count` is at
  // least kMinDenseCount, so that a one-byte tag needs no compare with it.
  const DenseSlot* dense_index;
  uint32_t dense_count;
  // The masks of the required fields' has-bits in words 0 to
  // `required_word_count` - 1 (at `required_masks`); none for most types.
  // The loop tests them as it ends (see
  // ChunkedParseInput::NoteRequiredFieldsUnverified), and a parent's loop
  // reports an empty sub-message of a type that has some.
  uint32_t required_word_count;
  // Null when the entries describe the type; else its generated loop.
  GeneratedParseFields parse_fields;
  // A new message of the type, on `arena` when not null.
  NewMessageOnArena new_message;
  // A new element (or a cleared one, reused) of a repeated field of the
  // type, through the type's own Add: its Clear called directly, not
  // through the prototype and the virtual table.
  AddRepeatedMessage add_message;
  int32_t has_bits_offset;    // of the uint32_t has-bit words, or -1
  int32_t metadata_offset;    // of the InternalMetadata
  int32_t extensions_offset;  // of the ExtensionSet, or -1
  uint32_t entry_count;
  const Message* default_instance;
  // Extension numbers: `extension_range_count` pairs [start, end), sorted
  // and apart from each other.
  const uint32_t* extension_ranges;
  uint32_t extension_range_count;
  const uint32_t* required_masks;
};

// The fields of `message` until the end of the input, the current limit, a
// 0 tag or an end-group tag, by its type's table. Returns the position
// after them, or null on failure (like ParseFields).
[[nodiscard]] const char* TableParseFields(MessageLite* message, const MessageParseTable* table,
                                           const char* ptr, ChunkedParseInput* input);

// A new T, as a table's `new_message`.
template <typename T>
MessageLite* NewOnArena(Arena* arena) {
  return Arena::CreateMaybeMessage<T>(arena);
}

// Adds an element to a RepeatedPtrField<T>, as a table's `add_message`.
template <typename T>
MessageLite* AddToRepeated(RepeatedPtrFieldBase* field) {
  return static_cast<RepeatedPtrField<T>*>(field)->AddCreatingOutOfLine();
}

// The generated ParseFields of T, as a table's `parse_fields`.
template <typename T>
const char* CallParseFields(MessageLite* message, const char* ptr, ChunkedParseInput* input) {
  return static_cast<T*>(message)->T::ParseFields(ptr, input);
}

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_TABLE_DRIVEN_PARSER_H_
