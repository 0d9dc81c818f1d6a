// The cold parts of a map field's wire form (rare entry shapes, output in
// key order) and its instance for reflection, whose kinds come from the
// descriptors.
#include "veltra/tarvex/map_entry_wire.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflective_wire_format.h"
#include "veltra/tarvex/unknown_field_parse.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex::internal {

MapEntryKinds MapEntryKindsOf(const FieldDescriptor* field) {
  const Descriptor* entry = field->message_type();
  const FieldDescriptor* key = entry->field(0);
  const FieldDescriptor* value = entry->field(1);
  MapEntryKinds kinds{static_cast<uint8_t>(key->type()),
                      static_cast<uint8_t>(value->type()),
                      FieldChecksUtf8(key) ? key->full_name().c_str() : nullptr,
                      FieldChecksUtf8(value) ? value->full_name().c_str() : nullptr,
                      nullptr,
                      nullptr};
  // A closed enum keeps only the numbers it names; an open (tvx3) one
  // takes every number.
  if (value->type() == FieldDescriptor::TYPE_ENUM && !FieldFileIsTvx3(value)) {
    kinds.enum_is_valid = &ValidateEnumByDescriptor;
    kinds.enum_argument = value->enum_type();
  }
  return kinds;
}

namespace map_wire {

TVX_NOINLINE const char* SkipEntryField(uint32_t tag, const char* ptr,
                                        ChunkedParseInput* input) {
  UnknownFieldSet dropped;
  return ParseIntoUnknownFields(tag, &dropped, ptr, input);
}

TVX_NOINLINE bool Utf8Valid(const std::string& text, const char* name) {
  return CheckParsedUtf8(text.data(), static_cast<int>(text.size()), name);
}

TVX_NOINLINE void KeepUnnamedEnumEntry(uint32_t number, const MapEntryKinds& kinds,
                                       const MapKey& key, uint64_t value_bits,
                                       InternalMetadata* metadata) {
  std::string* entry =
      metadata->mutable_unknown_fields<UnknownFieldSet>()->AppendLengthDelimited(number);
  uint8_t buffer[32];
  uint8_t* end = buffer;
  if (IsString(kinds.key_type)) {
    const std::string& text = key.GetStringValue();
    *end++ = 1 << 3 | WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
    end = WriteVarint32ToArray(static_cast<uint32_t>(text.size()), end);
    entry->append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(end - buffer));
    entry->append(text);
    end = buffer;
  } else {
    *end++ = static_cast<uint8_t>(1 << 3 | WireTypeOf(kinds.key_type));
    end = WriteValue(kinds.key_type, KeyBits(kinds.key_type, key), end);
  }
  // The value as it was read, all 64 bits of it.
  *end++ = 2 << 3 | WireFormatLite::WIRETYPE_VARINT;
  end = WriteVarint64ToArray(value_bits, end);
  entry->append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(end - buffer));
}

TVX_NOINLINE uint8_t* WriteEntriesSorted(uint32_t tag, const MapEntryKinds& kinds,
                                         const MapEntryTable& map, uint8_t* ptr,
                                         ChunkedSerializeOutput* output) {
  std::vector<const MapEntryNode*> sorted;
  sorted.reserve(static_cast<size_t>(map.size()));
  for (auto it = map.Begin(); it.node != nullptr; map.Advance(&it)) sorted.push_back(it.node);
  std::sort(sorted.begin(), sorted.end(), [](const MapEntryNode* a, const MapEntryNode* b) {
    return SortedKeyLess(a->key, b->key);
  });
  for (const MapEntryNode* entry : sorted) ptr = WriteEntry(tag, kinds, *entry, ptr, output);
  return ptr;
}

}  // namespace map_wire

namespace {

// The end of an entry whose value is a message: the key, as it was read,
// made the map's key and the value placed under it (the value type's
// default when the entry had none), or the value freed when the entry
// failed. Out of line, so that the MapKey and the placing stay off the
// frame that each level of a chain through map values keeps.
TVX_NOINLINE const char* PlaceMessageValue(DynamicMapField* map, uint8_t key_type,
                                           const char* key_utf8_name, uint64_t key_bits,
                                           std::string* key_text, Message* value,
                                           const char* ptr, ChunkedParseInput* input) {
  using namespace map_wire;
  if (TVX_PREDICT_FALSE(ptr == nullptr) ||
      (key_text != nullptr && key_utf8_name != nullptr && !Utf8Valid(*key_text, key_utf8_name))) {
    if (value != nullptr) map->DiscardValueMessage(value);
    return nullptr;
  }
  MapKey key;
  if (key_text != nullptr) {
    key.SetStringValue(std::move(*key_text));
  } else {
    SetScalarKey(key_type, StoredBits(key_type, key_bits), &key);
  }
  if (value == nullptr) {
    // No value: the value type's default, whose required fields no loop
    // has judged.
    value = map->NewValueMessage();
    input->NoteRequiredFieldsUnverified();
  }
  map->PlaceValueMessage(key, value);
  return ptr;
}

// One entry whose value is a message, as ParseMapEntry reads it. The value
// is parsed in place into a message of its own, placed in the map once the
// entry ends, as only then is its key known (a key may follow the value, or
// come twice). This frame is the one each level of a chain through map
// values keeps while the value below it parses: it holds only what the
// entry needs after that, the key's bits (or a string key's text) and the
// value.
template <bool kStringKey>
TVX_NOINLINE const char* ParseMessageValueEntry(DynamicMapField* map, uint8_t key_type,
                                                const char* key_utf8_name, const char* ptr,
                                                ChunkedParseInput* input) {
  using namespace map_wire;
  constexpr uint32_t kValueTag = 2 << 3 | WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
  const uint32_t key_tag = 1 << 3 | WireTypeOf(key_type);
  std::conditional_t<kStringKey, std::string, uint64_t> key{};
  Message* value = nullptr;
  ptr = input->ParseLengthDelimited(ptr, [&](const char* p) -> const char* {
    while (!input->AtEnd(&p)) {
      uint32_t tag;
      p = ReadTag(p, &tag);
      if (TVX_PREDICT_FALSE(p == nullptr)) return nullptr;
      if (TVX_PREDICT_TRUE(tag == kValueTag)) {
        // A value given twice in one entry merges, as a message field's
        // occurrences do.
        if (value == nullptr) value = map->NewValueMessage();
        p = input->ParseNestedMessage(value, p);
      } else if (TVX_PREDICT_TRUE(tag == key_tag)) {
        if constexpr (kStringKey) {
          p = ParseStringField(&key, p, input);
        } else {
          p = ReadScalarBits(key_type, p, &key);
        }
      } else {
        if (input->EndsFieldLoop(tag)) return p;
        p = SkipEntryField(tag, p, input);
      }
      if (TVX_PREDICT_FALSE(p == nullptr)) return nullptr;
    }
    return p;
  });
  if constexpr (kStringKey) {
    return PlaceMessageValue(map, key_type, key_utf8_name, 0, &key, value, ptr, input);
  } else {
    return PlaceMessageValue(map, key_type, nullptr, key, nullptr, value, ptr, input);
  }
}

const char* ParseMessageValueEntryOf(DynamicMapField* map, uint8_t key_type,
                                     const char* key_utf8_name, const char* ptr,
                                     ChunkedParseInput* input) {
  if (map_wire::IsString(key_type)) {
    return ParseMessageValueEntry<true>(map, key_type, key_utf8_name, ptr, input);
  }
  return ParseMessageValueEntry<false>(map, key_type, nullptr, ptr, input);
}

// ParseMapEntry with the kinds of `field`, whose values are not messages.
TVX_NOINLINE const char* ParseScalarValueEntryReflective(DynamicMapField* map,
                                                         const FieldDescriptor* field,
                                                         InternalMetadata* metadata,
                                                         const char* ptr,
                                                         ChunkedParseInput* input) {
  return ParseMapEntry(map, static_cast<uint32_t>(field->number()), MapEntryKindsOf(field),
                       metadata, ptr, input);
}

}  // namespace

// Both pass the entry on as their last call, so that their own frames are
// gone before the value's parse recurses.
const char* ParseMapEntryOutOfLine(DynamicMapField* map, uint32_t, const MapEntryKinds& kinds,
                                   InternalMetadata*, const char* ptr,
                                   ChunkedParseInput* input) {
  return ParseMessageValueEntryOf(map, kinds.key_type, kinds.key_utf8_name, ptr, input);
}

const char* ParseMapEntryReflective(DynamicMapField* map, const FieldDescriptor* field,
                                    InternalMetadata* metadata, const char* ptr,
                                    ChunkedParseInput* input) {
  const Descriptor* entry = field->message_type();
  if (entry->field(1)->type() == FieldDescriptor::TYPE_MESSAGE) {
    const FieldDescriptor* key = entry->field(0);
    return ParseMessageValueEntryOf(map, static_cast<uint8_t>(key->type()),
                                    FieldChecksUtf8(key) ? key->full_name().c_str() : nullptr,
                                    ptr, input);
  }
  return ParseScalarValueEntryReflective(map, field, metadata, ptr, input);
}

uint64_t MapFieldByteSizeReflective(const DynamicMapField& map, const FieldDescriptor* field) {
  return MapFieldByteSize(map, static_cast<uint32_t>(field->number()), MapEntryKindsOf(field));
}

uint8_t* WriteMapFieldReflective(const DynamicMapField& map, const FieldDescriptor* field,
                                 uint8_t* ptr, ChunkedSerializeOutput* output) {
  return WriteMapField(map, static_cast<uint32_t>(field->number()), MapEntryKindsOf(field), ptr,
                       output);
}

}  // namespace veltra::tarvex::internal
