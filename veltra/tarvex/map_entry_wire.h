// The wire form of a map field held as a DynamicMapField: each entry parsed
// straight into the map, and the map sized and written entry by entry, with
// no entry message and no entries view.
//
// One algorithm for every map field: MapEntryKinds says what the key and
// the value are on the wire. A generated class passes a constant one, and
// these inline functions fold to the code for its two types; reflection
// passes one read from the descriptors (map_entry_wire.cc).
//
// Parsing: an entry's key and value are read by their field types, other
// fields inside the entry are skipped, a missing key or value stands for
// its type's default, and a later entry of a key replaces the earlier
// one's value. A message value is parsed into the message that then sits
// in the map. A closed enum value the enum does not name leaves the map as
// it was: the whole entry goes to the message's unknown fields instead.
// The map is then the current side of the field; no entries view is made.
//
// Sizing and writing read the map (rebuilt first from an entries view that
// reflection wrote), one entry per key, in the order its nodes lie in
// memory (MapEntryTable::ForEachEntryNode), or in key order when the
// output is deterministic. Writing uses the sizes of message
// values that the sizing pass before it cached.
#ifndef VELTRA_TARVEX_MAP_ENTRY_WIRE_H_
#define VELTRA_TARVEX_MAP_ENTRY_WIRE_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/map_entry_table.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/port.h"
#include "veltra/tarvex/wire_format_lite.h"
#include "veltra/tarvex/wire_value_encoding.h"

namespace veltra::tarvex::internal {

// What an entry's key (field 1) and value (field 2) are on the wire.
struct MapEntryKinds {
  // Their FieldDescriptor::Type numbers.
  uint8_t key_type;
  uint8_t value_type;
  // For a string whose UTF-8 is checked, the field's full name: invalid
  // text fails the parse and is logged, and written all the same. Null:
  // not checked.
  const char* key_utf8_name;
  const char* value_utf8_name;
  // For a closed enum value, the test of the numbers it names (called with
  // `enum_argument`). Null: every number is a value.
  bool (*enum_is_valid)(const void* argument, int32_t number);
  const void* enum_argument;
};

// The kinds of the map field `field`, from its entry type's descriptors.
MapEntryKinds MapEntryKindsOf(const FieldDescriptor* field);

// --- Parsing -------------------------------------------------------------------

namespace map_wire {

constexpr bool IsFixed64(uint8_t type) {
  return type == FieldDescriptor::TYPE_DOUBLE || type == FieldDescriptor::TYPE_FIXED64 ||
         type == FieldDescriptor::TYPE_SFIXED64;
}
constexpr bool IsFixed32(uint8_t type) {
  return type == FieldDescriptor::TYPE_FLOAT || type == FieldDescriptor::TYPE_FIXED32 ||
         type == FieldDescriptor::TYPE_SFIXED32;
}
constexpr bool IsString(uint8_t type) {
  return type == FieldDescriptor::TYPE_STRING || type == FieldDescriptor::TYPE_BYTES;
}
constexpr bool IsMessage(uint8_t type) { return type == FieldDescriptor::TYPE_MESSAGE; }

// The wire type of a field of `type`.
constexpr uint32_t WireTypeOf(uint8_t type) {
  if (IsFixed64(type)) return WireFormatLite::WIRETYPE_FIXED64;
  if (IsFixed32(type)) return WireFormatLite::WIRETYPE_FIXED32;
  if (IsString(type) || IsMessage(type)) return WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
  if (type == FieldDescriptor::TYPE_GROUP) return WireFormatLite::WIRETYPE_START_GROUP;
  return WireFormatLite::WIRETYPE_VARINT;
}

// A scalar's wire bits: a varint's 64 bits, or the raw fixed-width bits.
[[nodiscard]] TVX_ALWAYS_INLINE const char* ReadScalarBits(uint8_t type, const char* ptr,
                                                           uint64_t* bits) {
  if (IsFixed64(type)) {
    std::memcpy(bits, ptr, 8);
    return ptr + 8;
  }
  if (IsFixed32(type)) {
    uint32_t word;
    std::memcpy(&word, ptr, 4);
    *bits = word;
    return ptr + 4;
  }
  return ReadVarint64(ptr, bits);
}

// The wire bits as the value the map stores: int32 kinds as int32_t,
// sint kinds zigzag-decoded, bool as 0 or 1.
TVX_ALWAYS_INLINE uint64_t StoredBits(uint8_t type, uint64_t bits) {
  switch (type) {
    case FieldDescriptor::TYPE_SINT32:
      return static_cast<uint32_t>(WireFormatLite::ZigZagDecode32(static_cast<uint32_t>(bits)));
    case FieldDescriptor::TYPE_SINT64:
      return static_cast<uint64_t>(WireFormatLite::ZigZagDecode64(bits));
    case FieldDescriptor::TYPE_BOOL:
      return bits != 0 ? 1 : 0;
    default:
      return bits;
  }
}

// Stores a scalar's stored bits into its cell, by the cell's C++ type.
TVX_ALWAYS_INLINE void StoreScalar(uint8_t type, uint64_t stored, void* cell) {
  switch (type) {
    case FieldDescriptor::TYPE_DOUBLE:
    case FieldDescriptor::TYPE_INT64:
    case FieldDescriptor::TYPE_UINT64:
    case FieldDescriptor::TYPE_FIXED64:
    case FieldDescriptor::TYPE_SFIXED64:
    case FieldDescriptor::TYPE_SINT64:
      std::memcpy(cell, &stored, 8);
      break;
    case FieldDescriptor::TYPE_BOOL:
      *static_cast<bool*>(cell) = stored != 0;
      break;
    default: {  // 32-bit kinds and enums
      const uint32_t word = static_cast<uint32_t>(stored);
      std::memcpy(cell, &word, 4);
      break;
    }
  }
}

// The key of stored bits `stored` of field type `type`.
TVX_ALWAYS_INLINE void SetScalarKey(uint8_t type, uint64_t stored, MapKey* key) {
  switch (type) {
    case FieldDescriptor::TYPE_INT32:
    case FieldDescriptor::TYPE_SINT32:
    case FieldDescriptor::TYPE_SFIXED32:
      key->SetInt32Value(static_cast<int32_t>(stored));
      break;
    case FieldDescriptor::TYPE_INT64:
    case FieldDescriptor::TYPE_SINT64:
    case FieldDescriptor::TYPE_SFIXED64:
      key->SetInt64Value(static_cast<int64_t>(stored));
      break;
    case FieldDescriptor::TYPE_UINT32:
    case FieldDescriptor::TYPE_FIXED32:
      key->SetUInt32Value(static_cast<uint32_t>(stored));
      break;
    case FieldDescriptor::TYPE_BOOL:
      key->SetBoolValue(stored != 0);
      break;
    default:
      key->SetUInt64Value(stored);
      break;
  }
}

// A field inside an entry that is neither its key nor its value: read and
// dropped. Null on malformed input.
const char* SkipEntryField(uint32_t tag, const char* ptr, ChunkedParseInput* input);

// A string that fails its UTF-8 check: logged; false.
bool Utf8Valid(const std::string& text, const char* name);

// The entry of a closed enum value its enum does not name, as the message's
// unknown field `number`: key and value as they were read.
void KeepUnnamedEnumEntry(uint32_t number, const MapEntryKinds& kinds, const MapKey& key,
                          uint64_t value_bits, InternalMetadata* metadata);

}  // namespace map_wire

// One entry of the map field `map` (the message's field `number`), whose
// length is at `ptr`. Returns the position after it, or null.
[[nodiscard]] TVX_ALWAYS_INLINE const char* ParseMapEntry(DynamicMapField* map, uint32_t number,
                                                          const MapEntryKinds& kinds,
                                                          InternalMetadata* metadata,
                                                          const char* ptr,
                                                          ChunkedParseInput* input) {
  using namespace map_wire;
  const uint8_t key_type = kinds.key_type;
  const uint8_t value_type = kinds.value_type;
  const uint32_t key_tag = 1 << 3 | WireTypeOf(key_type);
  const uint32_t value_tag = 2 << 3 | WireTypeOf(value_type);
  uint64_t key_bits = 0;
  uint64_t value_bits = 0;
  std::string key_text;
  std::string value_text;
  Message* value_message = nullptr;
  ptr = input->ParseLengthDelimited(ptr, [&](const char* p) -> const char* {
    while (!input->AtEnd(&p)) {
      uint32_t tag;
      p = ReadTag(p, &tag);
      if (TVX_PREDICT_FALSE(p == nullptr)) return nullptr;
      if (TVX_PREDICT_TRUE(tag == key_tag)) {
        if (IsString(key_type)) {
          p = ParseStringField(&key_text, p, input);
        } else {
          p = ReadScalarBits(key_type, p, &key_bits);
        }
        if (TVX_PREDICT_FALSE(p == nullptr)) return nullptr;
        continue;
      }
      if (TVX_PREDICT_TRUE(tag == value_tag)) {
        if (IsString(value_type)) {
          p = ParseStringField(&value_text, p, input);
        } else if (IsMessage(value_type)) {
          // A value given twice in one entry merges, as a message field's
          // occurrences do.
          if (value_message == nullptr) value_message = map->NewValueMessage();
          p = input->ParseNestedMessage(value_message, p);
        } else {
          p = ReadScalarBits(value_type, p, &value_bits);
        }
        if (TVX_PREDICT_FALSE(p == nullptr)) return nullptr;
        continue;
      }
      if (input->EndsFieldLoop(tag)) return p;
      p = SkipEntryField(tag, p, input);
      if (TVX_PREDICT_FALSE(p == nullptr)) return nullptr;
    }
    return p;
  });
  if (TVX_PREDICT_FALSE(ptr == nullptr)) {
    if (value_message != nullptr) map->DiscardValueMessage(value_message);
    return nullptr;
  }
  if (IsString(key_type) && kinds.key_utf8_name != nullptr &&
      TVX_PREDICT_FALSE(!Utf8Valid(key_text, kinds.key_utf8_name))) {
    if (value_message != nullptr) map->DiscardValueMessage(value_message);
    return nullptr;
  }
  if (IsString(value_type) && kinds.value_utf8_name != nullptr &&
      TVX_PREDICT_FALSE(!Utf8Valid(value_text, kinds.value_utf8_name))) {
    return nullptr;
  }
  MapKey key;
  if (IsString(key_type)) {
    key.SetStringValue(std::move(key_text));
  } else {
    SetScalarKey(key_type, StoredBits(key_type, key_bits), &key);
  }
  if (value_type == FieldDescriptor::TYPE_ENUM && kinds.enum_is_valid != nullptr &&
      TVX_PREDICT_FALSE(
          !kinds.enum_is_valid(kinds.enum_argument, static_cast<int32_t>(value_bits)))) {
    KeepUnnamedEnumEntry(number, kinds, key, value_bits, metadata);
    return ptr;
  }
  if (IsMessage(value_type)) {
    if (value_message == nullptr) {
      // No value: the value type's default, whose required fields no loop
      // has judged.
      value_message = map->NewValueMessage();
      input->NoteRequiredFieldsUnverified();
    }
    map->PlaceValueMessage(key, value_message);
    return ptr;
  }
  void* cell = map->ValueStorageForParse(key);
  if (IsString(value_type)) {
    *static_cast<std::string*>(cell) = std::move(value_text);
  } else {
    StoreScalar(value_type, StoredBits(value_type, value_bits), cell);
  }
  return ptr;
}

// --- Sizing and writing ------------------------------------------------------------

namespace map_wire {

// A key's value as the scalar encoders take it.
TVX_ALWAYS_INLINE uint64_t KeyBits(uint8_t type, const MapKey& key) {
  switch (type) {
    case FieldDescriptor::TYPE_INT32:
    case FieldDescriptor::TYPE_SINT32:
    case FieldDescriptor::TYPE_SFIXED32:
      return static_cast<uint64_t>(static_cast<int64_t>(key.GetInt32Value()));
    case FieldDescriptor::TYPE_INT64:
    case FieldDescriptor::TYPE_SINT64:
    case FieldDescriptor::TYPE_SFIXED64:
      return static_cast<uint64_t>(key.GetInt64Value());
    case FieldDescriptor::TYPE_UINT32:
    case FieldDescriptor::TYPE_FIXED32:
      return key.GetUInt32Value();
    case FieldDescriptor::TYPE_BOOL:
      return key.GetBoolValue() ? 1 : 0;
    default:
      return key.GetUInt64Value();
  }
}

// A stored scalar value as the scalar encoders take it (int32 kinds and
// enums sign-extended, floats as their bits).
TVX_ALWAYS_INLINE uint64_t ValueBits(uint8_t type, const void* cell) {
  switch (type) {
    case FieldDescriptor::TYPE_DOUBLE:
    case FieldDescriptor::TYPE_INT64:
    case FieldDescriptor::TYPE_UINT64:
    case FieldDescriptor::TYPE_FIXED64:
    case FieldDescriptor::TYPE_SFIXED64:
    case FieldDescriptor::TYPE_SINT64: {
      uint64_t bits;
      std::memcpy(&bits, cell, 8);
      return bits;
    }
    case FieldDescriptor::TYPE_BOOL:
      return *static_cast<const bool*>(cell) ? 1 : 0;
    case FieldDescriptor::TYPE_INT32:
    case FieldDescriptor::TYPE_SINT32:
    case FieldDescriptor::TYPE_SFIXED32:
    case FieldDescriptor::TYPE_ENUM: {
      int32_t n;
      std::memcpy(&n, cell, 4);
      return static_cast<uint64_t>(static_cast<int64_t>(n));
    }
    default: {  // uint32, fixed32, float
      uint32_t word;
      std::memcpy(&word, cell, 4);
      return word;
    }
  }
}

TVX_ALWAYS_INLINE uint64_t LengthDelimitedSize(uint64_t n) {
  return n + WireFormatLite::VarintSize32(static_cast<uint32_t>(n));
}

// The bytes of one entry's body: both tags (one byte each) and both
// values. A message value's size is computed and cached, or with `cached`
// taken from the cache.
TVX_ALWAYS_INLINE uint64_t EntryBodySize(const MapEntryKinds& kinds, const MapEntryNode& entry,
                                         bool cached) {
  uint64_t size = 2;
  if (IsString(kinds.key_type)) {
    size += LengthDelimitedSize(entry.key.GetStringValue().size());
  } else {
    size += ValueSize(kinds.key_type, KeyBits(kinds.key_type, entry.key));
  }
  const void* cell = entry.value.data();
  if (IsString(kinds.value_type)) {
    size += LengthDelimitedSize(static_cast<const std::string*>(cell)->size());
  } else if (IsMessage(kinds.value_type)) {
    const Message* sub = static_cast<const Message*>(cell);
    size += LengthDelimitedSize(cached ? static_cast<uint64_t>(sub->CachedSize()) : sub->ByteSize());
  } else {
    size += ValueSize(kinds.value_type, ValueBits(kinds.value_type, cell));
  }
  return size;
}

// WriteValue for one map's constant field type, always inlined so that
// the type's switch folds to its one encoder.
TVX_ALWAYS_INLINE uint8_t* WriteScalarBits(uint8_t type, uint64_t bits, uint8_t* ptr) {
  if (IsFixed64(type)) return io::StoreLittleEndian64(bits, ptr);
  if (IsFixed32(type)) return io::StoreLittleEndian32(static_cast<uint32_t>(bits), ptr);
  switch (type) {
    case FieldDescriptor::TYPE_BOOL:
      *ptr = static_cast<uint8_t>(bits);
      return ptr + 1;
    case FieldDescriptor::TYPE_UINT32:
      return WriteVarint32ToArray(static_cast<uint32_t>(bits), ptr);
    case FieldDescriptor::TYPE_SINT32: {
      const int32_t n = static_cast<int32_t>(bits);
      return WriteVarint32ToArray(
          (static_cast<uint32_t>(n) << 1) ^ static_cast<uint32_t>(n >> 31), ptr);
    }
    case FieldDescriptor::TYPE_SINT64: {
      const int64_t n = static_cast<int64_t>(bits);
      return WriteVarint64ToArray(
          (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63), ptr);
    }
    case FieldDescriptor::TYPE_INT32:
    case FieldDescriptor::TYPE_ENUM:
      return WriteVarint64ToArray(
          static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(bits))), ptr);
    default:  // int64, uint64
      return WriteVarint64ToArray(bits, ptr);
  }
}

// A string with its one-byte tag: in place when short and it fits the room
// left, else through the output's string writer.
TVX_ALWAYS_INLINE uint8_t* WriteEntryString(uint32_t number, const std::string& value,
                                            const char* utf8_name, uint8_t* ptr,
                                            ChunkedSerializeOutput* output) {
  if (utf8_name != nullptr) {
    WireFormatLite::CheckUtf8OrLog(value.data(), static_cast<int>(value.size()),
                                   WireFormatLite::UTF8_SERIALIZE, utf8_name);
  }
  const int64_t size = static_cast<int64_t>(value.size());
  if (TVX_PREDICT_TRUE(size < 128 &&
                       (output->end() - ptr) + ChunkedSerializeOutput::kSlopBytes - 2 >= size)) {
    *ptr++ = static_cast<uint8_t>(number << 3 | WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
    *ptr++ = static_cast<uint8_t>(size);
    std::memcpy(ptr, value.data(), value.size());
    return ptr + size;
  }
  return output->WriteStringFieldMaybeAliased(number, value, ptr);
}

// One entry with its tag `tag` (the field's, length-delimited).
TVX_ALWAYS_INLINE uint8_t* WriteEntry(uint32_t tag, const MapEntryKinds& kinds,
                                      const MapEntryNode& entry, uint8_t* ptr,
                                      ChunkedSerializeOutput* output) {
  ptr = output->MakeRoom(ptr);
  ptr = WriteVarint32ToArray(tag, ptr);
  ptr = WriteVarint32ToArray(static_cast<uint32_t>(EntryBodySize(kinds, entry, true)), ptr);
  ptr = output->MakeRoom(ptr);
  if (IsString(kinds.key_type)) {
    ptr = WriteEntryString(1, entry.key.GetStringValue(), kinds.key_utf8_name, ptr, output);
  } else {
    *ptr++ = static_cast<uint8_t>(1 << 3 | WireTypeOf(kinds.key_type));
    ptr = WriteScalarBits(kinds.key_type, KeyBits(kinds.key_type, entry.key), ptr);
  }
  ptr = output->MakeRoom(ptr);
  const void* cell = entry.value.data();
  if (IsString(kinds.value_type)) {
    return WriteEntryString(2, *static_cast<const std::string*>(cell), kinds.value_utf8_name, ptr,
                            output);
  }
  if (IsMessage(kinds.value_type)) {
    const Message* sub = static_cast<const Message*>(cell);
    *ptr++ = 2 << 3 | WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
    ptr = WriteVarint32ToArray(static_cast<uint32_t>(sub->CachedSize()), ptr);
    return sub->WriteFields(ptr, output);
  }
  *ptr++ = static_cast<uint8_t>(2 << 3 | WireTypeOf(kinds.value_type));
  return WriteScalarBits(kinds.value_type, ValueBits(kinds.value_type, cell), ptr);
}

// Every entry in key order.
uint8_t* WriteEntriesSorted(uint32_t tag, const MapEntryKinds& kinds, const MapEntryTable& map,
                            uint8_t* ptr, ChunkedSerializeOutput* output);

}  // namespace map_wire

// The bytes of the map field `map` (field `number`), tags included.
TVX_ALWAYS_INLINE uint64_t MapFieldByteSize(const DynamicMapField& map, uint32_t number,
                                            const MapEntryKinds& kinds) {
  const MapEntryTable& table = map.GetMap();
  if (table.size() == 0) return 0;
  uint64_t total = table.size() * WireFormatLite::VarintSize32(number << 3);
  table.ForEachEntryNode([&](const MapEntryNode& entry) TVX_ALWAYS_INLINE_LAMBDA {
    total += map_wire::LengthDelimitedSize(map_wire::EntryBodySize(kinds, entry, false));
  });
  return total;
}

// Writes the map field `map` (field `number`); MapFieldByteSize ran before.
TVX_ALWAYS_INLINE uint8_t* WriteMapField(const DynamicMapField& map, uint32_t number,
                                         const MapEntryKinds& kinds, uint8_t* ptr,
                                         ChunkedSerializeOutput* output) {
  const MapEntryTable& table = map.GetMap();
  if (table.size() == 0) return ptr;
  const uint32_t tag = number << 3 | WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
  if (TVX_PREDICT_FALSE(output->IsSerializationDeterministic())) {
    return map_wire::WriteEntriesSorted(tag, kinds, table, ptr, output);
  }
  table.ForEachEntryNode([&](const MapEntryNode& entry) TVX_ALWAYS_INLINE_LAMBDA {
    ptr = map_wire::WriteEntry(tag, kinds, entry, ptr, output);
  });
  return ptr;
}

// ParseMapEntry out of line, only for maps whose values are messages: each
// level of a chain of messages through map values passes through it, and
// the frame it keeps while the value parses holds only the key as read and
// the value (the map's key is made and the value placed in a call of its
// own once the entry ends).
const char* ParseMapEntryOutOfLine(DynamicMapField* map, uint32_t number,
                                   const MapEntryKinds& kinds, InternalMetadata* metadata,
                                   const char* ptr, ChunkedParseInput* input);

// The same three with the kinds read from the descriptors, for reflection.
const char* ParseMapEntryReflective(DynamicMapField* map, const FieldDescriptor* field,
                                    InternalMetadata* metadata, const char* ptr,
                                    ChunkedParseInput* input);
uint64_t MapFieldByteSizeReflective(const DynamicMapField& map, const FieldDescriptor* field);
uint8_t* WriteMapFieldReflective(const DynamicMapField& map, const FieldDescriptor* field,
                                 uint8_t* ptr, ChunkedSerializeOutput* output);

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_MAP_ENTRY_WIRE_H_
