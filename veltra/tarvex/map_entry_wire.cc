// The cold parts of a map field's wire form (rare entry shapes, output in
// key order) and its instance for reflection, whose kinds come from the
// descriptors.
#include "veltra/tarvex/map_entry_wire.h"

#include <algorithm>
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

TVX_NOINLINE const char* ParseMapEntryOutOfLine(DynamicMapField* map, uint32_t number,
                                                const MapEntryKinds& kinds,
                                                InternalMetadata* metadata, const char* ptr,
                                                ChunkedParseInput* input) {
  return ParseMapEntry(map, number, kinds, metadata, ptr, input);
}

const char* ParseMapEntryReflective(DynamicMapField* map, const FieldDescriptor* field,
                                    InternalMetadata* metadata, const char* ptr,
                                    ChunkedParseInput* input) {
  return ParseMapEntry(map, static_cast<uint32_t>(field->number()), MapEntryKindsOf(field),
                       metadata, ptr, input);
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
