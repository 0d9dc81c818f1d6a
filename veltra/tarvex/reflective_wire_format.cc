// Reflective size and writing, and Message's reflective size, parse and
// write defaults.
//
// A map field is sized and written from its map (map_entry_wire.h), which
// a newer entries view first rebuilds: one entry per key, in key order when
// the output is deterministic, so that no read changes the bytes. Only a
// map whose value is a group (from a hand-built descriptor) is written from
// whichever of its two sides is current: from the map while it is (values
// edited in place through a value reference reach only the map), else the
// view's entry messages, sorted stably by key when the output is
// deterministic.
#include "veltra/tarvex/reflective_wire_format.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_option_reads.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/descriptor_pool_extension_finder.h"
#include "veltra/tarvex/extension_registry.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_entry_table.h"
#include "veltra/tarvex/map_entry_wire.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/message_factory.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflection_extensions.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/wire_format_lite.h"
#include "veltra/tarvex/wire_value_encoding.h"

namespace veltra::tarvex {

using internal::ChunkedSerializeOutput;
using internal::WireFormatLite;

namespace {

constexpr uint32_t kWireLengthDelimited = WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
constexpr uint32_t kWireStartGroup = WireFormatLite::WIRETYPE_START_GROUP;
constexpr uint32_t kWireEndGroup = WireFormatLite::WIRETYPE_END_GROUP;

uint32_t Tag(const FieldDescriptor* field, uint32_t wire_type) {
  return static_cast<uint32_t>(field->number()) << 3 | wire_type;
}

uint64_t TagSize(const FieldDescriptor* field) {
  return WireFormatLite::VarintSize32(Tag(field, 0));
}

// n + the size of n as a varint: a length-delimited value of n bytes.
uint64_t LengthDelimited(uint64_t n) {
  return n + WireFormatLite::VarintSize32(static_cast<uint32_t>(n));
}

uint8_t* WriteVarint32(uint32_t value, uint8_t* ptr) {
  return internal::WriteVarint32ToArray(value, ptr);
}

// Bytes per element of a fixed-width type, 0 for the varint types.
int FixedWidth(FieldDescriptor::Type type) {
  switch (type) {
    case FieldDescriptor::TYPE_FIXED32:
    case FieldDescriptor::TYPE_SFIXED32:
    case FieldDescriptor::TYPE_FLOAT:
      return 4;
    case FieldDescriptor::TYPE_FIXED64:
    case FieldDescriptor::TYPE_SFIXED64:
    case FieldDescriptor::TYPE_DOUBLE:
      return 8;
    case FieldDescriptor::TYPE_BOOL:
      return 1;
    default:
      return 0;
  }
}

bool IsStringLike(FieldDescriptor::Type type) {
  return type == FieldDescriptor::TYPE_STRING || type == FieldDescriptor::TYPE_BYTES;
}

bool IsMessageLike(FieldDescriptor::Type type) {
  return type == FieldDescriptor::TYPE_MESSAGE || type == FieldDescriptor::TYPE_GROUP;
}

[[noreturn]] void InvalidDescriptor() {
  TVX_LOG(FATAL).AppendText("Invalid descriptor");
  __builtin_unreachable();
}

// The values of a field, element by element, however it is stored: the raw
// container of a repeated scalar (one usage check for the whole field), the
// typed getters otherwise.
class FieldValues {
 public:
  FieldValues(const Reflection* reflection, const Message& message,
              const FieldDescriptor* field)
      : reflection_(reflection), message_(message), field_(field) {
    if (field->is_repeated() && field->cpp_type() != FieldDescriptor::CPPTYPE_STRING &&
        field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) {
      container_ = reflection->GetRawRepeatedField(message, field, field->cpp_type(), -1,
                                                   nullptr);
    }
  }

  template <typename T>
  T Get(int index) const {
    if (container_ != nullptr) return static_cast<const RepeatedField<T>*>(container_)->Get(index);
    return Singular<T>();
  }

  // The raw bytes of `count` fixed-width elements of a repeated field.
  const void* Raw() const {
    switch (field_->cpp_type()) {
      case FieldDescriptor::CPPTYPE_BOOL:
        return &static_cast<const RepeatedField<bool>*>(container_)->Get(0);
      case FieldDescriptor::CPPTYPE_FLOAT:
        return &static_cast<const RepeatedField<float>*>(container_)->Get(0);
      case FieldDescriptor::CPPTYPE_DOUBLE:
        return &static_cast<const RepeatedField<double>*>(container_)->Get(0);
      case FieldDescriptor::CPPTYPE_INT32:
        return &static_cast<const RepeatedField<int32_t>*>(container_)->Get(0);
      case FieldDescriptor::CPPTYPE_UINT32:
        return &static_cast<const RepeatedField<uint32_t>*>(container_)->Get(0);
      case FieldDescriptor::CPPTYPE_INT64:
        return &static_cast<const RepeatedField<int64_t>*>(container_)->Get(0);
      case FieldDescriptor::CPPTYPE_UINT64:
        return &static_cast<const RepeatedField<uint64_t>*>(container_)->Get(0);
      default:
        InvalidDescriptor();
    }
  }

  // One scalar value as its wire encoding would take it: the 64 or 32 bits
  // WriteValue and ValueSize expect for the field's type.
  uint64_t Bits64(int index) const {
    switch (field_->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
      case FieldDescriptor::CPPTYPE_ENUM:
        return static_cast<uint64_t>(static_cast<int64_t>(Get<int32_t>(index)));
      case FieldDescriptor::CPPTYPE_INT64:
        return static_cast<uint64_t>(Get<int64_t>(index));
      case FieldDescriptor::CPPTYPE_UINT32:
        return Get<uint32_t>(index);
      case FieldDescriptor::CPPTYPE_UINT64:
        return Get<uint64_t>(index);
      case FieldDescriptor::CPPTYPE_BOOL:
        return Get<bool>(index) ? 1 : 0;
      case FieldDescriptor::CPPTYPE_FLOAT:
        return internal::Bits32(Get<float>(index));
      case FieldDescriptor::CPPTYPE_DOUBLE:
        return internal::Bits64(Get<double>(index));
      default:
        InvalidDescriptor();
    }
  }

  const std::string& String(int index, std::string* scratch) const {
    return field_->is_repeated()
               ? reflection_->GetRepeatedStringReference(message_, field_, index, scratch)
               : reflection_->GetStringReference(message_, field_, scratch);
  }

  const Message& SubMessage(int index) const {
    return field_->is_repeated() ? reflection_->GetRepeatedMessage(message_, field_, index)
                                 : reflection_->GetMessage(message_, field_);
  }

 private:
  template <typename T>
  T Singular() const {
    if constexpr (std::is_same_v<T, int32_t>) {
      return field_->cpp_type() == FieldDescriptor::CPPTYPE_ENUM
                 ? reflection_->GetEnumValue(message_, field_)
                 : reflection_->GetInt32(message_, field_);
    } else if constexpr (std::is_same_v<T, int64_t>) {
      return reflection_->GetInt64(message_, field_);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
      return reflection_->GetUInt32(message_, field_);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
      return reflection_->GetUInt64(message_, field_);
    } else if constexpr (std::is_same_v<T, float>) {
      return reflection_->GetFloat(message_, field_);
    } else if constexpr (std::is_same_v<T, double>) {
      return reflection_->GetDouble(message_, field_);
    } else {
      return reflection_->GetBool(message_, field_);
    }
  }

  const Reflection* reflection_;
  const Message& message_;
  const FieldDescriptor* field_;
  const void* container_ = nullptr;
};

// The number of values a field writes.
int ValueCount(const Reflection* reflection, const Message& message,
               const FieldDescriptor* field) {
  if (field->is_repeated()) return reflection->FieldSize(message, field);
  if (ReflectiveWireFormat::IsMapEntryType(field->containing_type())) return 1;
  return reflection->HasField(message, field) ? 1 : 0;
}

bool IsMessageSetItem(const FieldDescriptor* field) {
  return field->is_extension() &&
         ReflectiveWireFormat::IsMessageSetType(field->containing_type()) &&
         IsMessageLike(field->type()) && !field->is_repeated();
}

// A string or bytes value with its tag: in place when short and it fits in
// the room left, else through the output's string writer.
uint8_t* WriteStringValue(uint32_t number, const std::string& value, uint8_t* ptr,
                          ChunkedSerializeOutput* output) {
  const uint32_t tag = number << 3 | kWireLengthDelimited;
  const int64_t tag_size = static_cast<int64_t>(WireFormatLite::VarintSize32(tag));
  const int64_t size = static_cast<int64_t>(value.size());
  if (size < 128 && (output->end() - ptr) + ChunkedSerializeOutput::kSlopBytes - tag_size - 1 >=
                        size) {
    ptr = WriteVarint32(tag, ptr);
    *ptr++ = static_cast<uint8_t>(size);
    std::memcpy(ptr, value.data(), value.size());
    return ptr + size;
  }
  return output->WriteStringFieldMaybeAliased(number, value, ptr);
}

// The bytes of `count` values of a string, bytes or varint field.
TVX_NOINLINE uint64_t VariableValuesSize(const Reflection* reflection, const Message& message,
                                         const FieldDescriptor* field, int count) {
  const FieldValues values(reflection, message, field);
  const FieldDescriptor::Type type = field->type();
  uint64_t size = 0;
  if (IsStringLike(type)) {
    std::string scratch;
    for (int i = 0; i < count; ++i) size += LengthDelimited(values.String(i, &scratch).size());
    return size;
  }
  for (int i = 0; i < count; ++i) {
    size += internal::ValueSize(static_cast<uint8_t>(type), values.Bits64(i));
  }
  return size;
}

// A sub-message as written in a group or a length-delimited field: its own
// fields, by its own writer.
uint8_t* WriteSubMessageBody(const Message& sub, uint8_t* ptr, ChunkedSerializeOutput* output) {
  return sub.WriteFields(ptr, output);
}

// --- Map fields whose map is current -----------------------------------------------------

using internal::MapEntryNode;
using internal::MapEntryTable;

[[noreturn]] void UnsupportedMapType() { internal::ReportMapUnsupported("Unsupported"); }

// The map of a map field while it is the current side; null when the
// entries view is newer, and for every other field.
const MapEntryTable* CurrentMap(const FieldDescriptor* field, const Message& message) {
  if (!field->is_map()) return nullptr;
  const MapFieldBase& data = *message.GetReflection()->GetMapData(message, field);
  if (!data.MapCurrent()) return nullptr;
  return &static_cast<const TypeDefinedMapFieldBase<MapKey, MapValueRef>&>(data).GetMap();
}

// The map field that is written from its map alone, rebuilt first from a
// newer entries view, so that reading it never changes its bytes; null for
// every other field.
const DynamicMapField* DirectMap(const FieldDescriptor* field, const Message& message) {
  if (!field->is_map() || !ReflectiveWireFormat::ReadsMapDirectly(field)) return nullptr;
  return static_cast<const DynamicMapField*>(message.GetReflection()->GetMapData(message, field));
}

// A key's value as the scalar encoders take it (int32 sign-extended).
uint64_t KeyBits(const MapKey& key) {
  switch (key.type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return static_cast<uint64_t>(static_cast<int64_t>(key.GetInt32Value()));
    case FieldDescriptor::CPPTYPE_INT64:
      return static_cast<uint64_t>(key.GetInt64Value());
    case FieldDescriptor::CPPTYPE_UINT32:
      return key.GetUInt32Value();
    case FieldDescriptor::CPPTYPE_UINT64:
      return key.GetUInt64Value();
    case FieldDescriptor::CPPTYPE_BOOL:
      return key.GetBoolValue() ? 1 : 0;
    default:
      UnsupportedMapType();
  }
}

// A scalar value as the scalar encoders take it: int32 and enum numbers
// sign-extended, floats and doubles as their bits.
uint64_t ValueBits(const MapValueConstRef& value) {
  switch (value.type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return static_cast<uint64_t>(static_cast<int64_t>(value.GetInt32Value()));
    case FieldDescriptor::CPPTYPE_ENUM:
      return static_cast<uint64_t>(static_cast<int64_t>(value.GetEnumValue()));
    case FieldDescriptor::CPPTYPE_INT64:
      return static_cast<uint64_t>(value.GetInt64Value());
    case FieldDescriptor::CPPTYPE_UINT32:
      return value.GetUInt32Value();
    case FieldDescriptor::CPPTYPE_UINT64:
      return value.GetUInt64Value();
    case FieldDescriptor::CPPTYPE_BOOL:
      return value.GetBoolValue() ? 1 : 0;
    case FieldDescriptor::CPPTYPE_FLOAT:
      return internal::Bits32(value.GetFloatValue());
    case FieldDescriptor::CPPTYPE_DOUBLE:
      return internal::Bits64(value.GetDoubleValue());
    default:
      UnsupportedMapType();
  }
}

// The bytes of the key as field 1 of its entry, without the tag.
uint64_t MapKeySize(const FieldDescriptor* key_field, const MapKey& key) {
  const FieldDescriptor::Type type = key_field->type();
  if (internal::MapKeyTypeProblem(type) != nullptr) UnsupportedMapType();
  if (type == FieldDescriptor::TYPE_STRING) return LengthDelimited(key.GetStringValue().size());
  return internal::ValueSize(static_cast<uint8_t>(type), KeyBits(key));
}

// The bytes of the value as field 2 of its entry, without the tag. Sizing
// a message value stores its cached size, which writing relies on.
uint64_t MapValueSize(const FieldDescriptor* value_field, const MapValueConstRef& value) {
  const FieldDescriptor::Type type = value_field->type();
  switch (type) {
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES:
      return LengthDelimited(value.GetStringValue().size());
    case FieldDescriptor::TYPE_MESSAGE:
      return LengthDelimited(value.GetMessageValue().ByteSize());
    case FieldDescriptor::TYPE_GROUP:
      // The body and the one-byte end tag of field 2.
      return value.GetMessageValue().ByteSize() + 1;
    default:
      return internal::ValueSize(static_cast<uint8_t>(type), ValueBits(value));
  }
}

// The size of one entry's body: both tags (one byte each) and both values.
// Writing uses the cached sizes of message values this computes.
uint64_t MapEntryBodySize(const Descriptor* entry_type, const MapEntryNode& entry) {
  return 2 + MapKeySize(entry_type->field(0), entry.key) +
         MapValueSize(entry_type->field(1), entry.value);
}

TVX_NOINLINE uint64_t CurrentMapValuesSize(const FieldDescriptor* field,
                                           const MapEntryTable& map) {
  const Descriptor* entry_type = field->message_type();
  uint64_t size = 0;
  for (auto it = map.Begin(); it.node != nullptr; map.Advance(&it)) {
    size += LengthDelimited(MapEntryBodySize(entry_type, *it.node));
  }
  return size;
}

// A string value with invalid UTF-8, of a field whose strings are checked,
// is reported and written all the same.
void ReportInvalidUtf8ToWrite(const FieldDescriptor* field, const std::string& value) {
  if (!FieldChecksUtf8(field)) return;
  WireFormatLite::CheckUtf8OrLog(value.data(), static_cast<int>(value.size()),
                                 WireFormatLite::UTF8_SERIALIZE, field->full_name().c_str());
}

uint8_t* WriteMapKey(const FieldDescriptor* key_field, const MapKey& key, uint8_t* ptr,
                     ChunkedSerializeOutput* output) {
  ptr = output->MakeRoom(ptr);
  const FieldDescriptor::Type type = key_field->type();
  if (internal::MapKeyTypeProblem(type) != nullptr) UnsupportedMapType();
  if (type == FieldDescriptor::TYPE_STRING) {
    ReportInvalidUtf8ToWrite(key_field, key.GetStringValue());
    return WriteStringValue(1, key.GetStringValue(), ptr, output);
  }
  *ptr++ = static_cast<uint8_t>(1 << 3 | WireFormatLite::WireTypeForFieldType(
                                             static_cast<WireFormatLite::FieldType>(type)));
  return internal::WriteValue(static_cast<uint8_t>(type), KeyBits(key), ptr);
}

uint8_t* WriteMapValue(const FieldDescriptor* value_field, const MapValueConstRef& value,
                       uint8_t* ptr, ChunkedSerializeOutput* output) {
  ptr = output->MakeRoom(ptr);
  const FieldDescriptor::Type type = value_field->type();
  switch (type) {
    case FieldDescriptor::TYPE_STRING:
      ReportInvalidUtf8ToWrite(value_field, value.GetStringValue());
      return WriteStringValue(2, value.GetStringValue(), ptr, output);
    case FieldDescriptor::TYPE_BYTES:
      return WriteStringValue(2, value.GetStringValue(), ptr, output);
    case FieldDescriptor::TYPE_MESSAGE: {
      const Message& sub = value.GetMessageValue();
      *ptr++ = 0x12;
      ptr = WriteVarint32(static_cast<uint32_t>(sub.CachedSize()), ptr);
      return WriteSubMessageBody(sub, ptr, output);
    }
    case FieldDescriptor::TYPE_GROUP:
      *ptr++ = 0x13;
      ptr = WriteSubMessageBody(value.GetMessageValue(), ptr, output);
      ptr = output->MakeRoom(ptr);
      *ptr++ = 0x14;
      return ptr;
    default:
      *ptr++ = static_cast<uint8_t>(2 << 3 | WireFormatLite::WireTypeForFieldType(
                                                 static_cast<WireFormatLite::FieldType>(type)));
      return internal::WriteValue(static_cast<uint8_t>(type), ValueBits(value), ptr);
  }
}

// One entry as a length-delimited field of the map field's number. The
// entry's size is computed here; that of a message value was cached by the
// sizing pass that precedes every write.
uint8_t* WriteMapEntry(const FieldDescriptor* field, const MapEntryNode& entry, uint8_t* ptr,
                       ChunkedSerializeOutput* output) {
  const Descriptor* entry_type = field->message_type();
  const FieldDescriptor* key_field = entry_type->field(0);
  const FieldDescriptor* value_field = entry_type->field(1);
  uint64_t size = 2 + MapKeySize(key_field, entry.key);
  if (value_field->type() == FieldDescriptor::TYPE_MESSAGE) {
    size += LengthDelimited(static_cast<uint64_t>(entry.value.GetMessageValue().CachedSize()));
  } else if (value_field->type() == FieldDescriptor::TYPE_GROUP) {
    size += static_cast<uint64_t>(entry.value.GetMessageValue().CachedSize()) + 1;
  } else {
    size += MapValueSize(value_field, entry.value);
  }
  ptr = output->MakeRoom(ptr);
  ptr = WriteVarint32(Tag(field, kWireLengthDelimited), ptr);
  ptr = WriteVarint32(static_cast<uint32_t>(size), ptr);
  ptr = WriteMapKey(key_field, entry.key, ptr, output);
  return WriteMapValue(value_field, entry.value, ptr, output);
}

// Every entry of a current map: in key order when the output is
// deterministic, else in the map's own order.
TVX_NOINLINE uint8_t* WriteCurrentMap(const FieldDescriptor* field, const MapEntryTable& map,
                                      uint8_t* ptr, ChunkedSerializeOutput* output) {
  if (!output->IsSerializationDeterministic()) {
    for (auto it = map.Begin(); it.node != nullptr; map.Advance(&it)) {
      ptr = WriteMapEntry(field, *it.node, ptr, output);
    }
    return ptr;
  }
  std::vector<const MapEntryNode*> sorted;
  sorted.reserve(static_cast<size_t>(map.size()));
  for (auto it = map.Begin(); it.node != nullptr; map.Advance(&it)) sorted.push_back(it.node);
  std::sort(sorted.begin(), sorted.end(), [](const MapEntryNode* a, const MapEntryNode* b) {
    return SortedKeyLess(a->key, b->key);
  });
  for (const MapEntryNode* entry : sorted) ptr = WriteMapEntry(field, *entry, ptr, output);
  return ptr;
}

// One sub-message with its tags: a group's start and end, or a
// length-delimited field's tag and the size the sizing pass cached.
TVX_ALWAYS_INLINE uint8_t* WriteSubMessage(const FieldDescriptor* field, const Message& sub,
                                           uint8_t* ptr, ChunkedSerializeOutput* output) {
  ptr = output->MakeRoom(ptr);
  if (field->type() == FieldDescriptor::TYPE_GROUP) {
    ptr = WriteVarint32(Tag(field, kWireStartGroup), ptr);
    ptr = WriteSubMessageBody(sub, ptr, output);
    ptr = output->MakeRoom(ptr);
    return WriteVarint32(Tag(field, kWireEndGroup), ptr);
  }
  ptr = WriteVarint32(Tag(field, kWireLengthDelimited), ptr);
  ptr = WriteVarint32(static_cast<uint32_t>(sub.CachedSize()), ptr);
  return WriteSubMessageBody(sub, ptr, output);
}

// The entries of a map field's entries view in key order.
TVX_NOINLINE uint8_t* WriteSortedEntries(const Reflection* reflection, const Message& message,
                                         const FieldDescriptor* field, int count, uint8_t* ptr,
                                         ChunkedSerializeOutput* output) {
  const std::vector<const Message*> sorted =
      ReflectiveWireFormat::SortedMapEntries(message, count, reflection, field);
  for (const Message* entry : sorted) ptr = WriteSubMessage(field, *entry, ptr, output);
  return ptr;
}

// Every value of a packed field, in one length-delimited record.
TVX_NOINLINE uint8_t* WritePackedValues(const Reflection* reflection, const Message& message,
                                        const FieldDescriptor* field, int count, uint8_t* ptr,
                                        ChunkedSerializeOutput* output) {
  const FieldDescriptor::Type type = field->type();
  if (IsStringLike(type) || IsMessageLike(type)) InvalidDescriptor();
  const FieldValues values(reflection, message, field);
  ptr = output->MakeRoom(ptr);
  ptr = WriteVarint32(Tag(field, kWireLengthDelimited), ptr);
  if (const int width = FixedWidth(type)) {
    const int bytes = count * width;
    ptr = WriteVarint32(static_cast<uint32_t>(bytes), ptr);
    return output->WriteRaw(values.Raw(), bytes, ptr);
  }
  ptr = WriteVarint32(
      static_cast<uint32_t>(ReflectiveWireFormat::FieldValuesSize(field, message)), ptr);
  const uint8_t wire_type_code = static_cast<uint8_t>(type);
  for (int i = 0; i < count; ++i) {
    ptr = output->MakeRoom(ptr);
    ptr = internal::WriteValue(wire_type_code, values.Bits64(i), ptr);
  }
  return ptr;
}

// Every value of a string, bytes or scalar field that is not packed, each
// with its tag.
TVX_NOINLINE uint8_t* WriteUnpackedValues(const Reflection* reflection, const Message& message,
                                          const FieldDescriptor* field, int count, uint8_t* ptr,
                                          ChunkedSerializeOutput* output) {
  const FieldDescriptor::Type type = field->type();
  const FieldValues values(reflection, message, field);
  const uint32_t number = static_cast<uint32_t>(field->number());
  const uint8_t wire_type_code = static_cast<uint8_t>(type);
  std::string scratch;
  for (int i = 0; i < count; ++i) {
    ptr = output->MakeRoom(ptr);
    switch (type) {
      case FieldDescriptor::TYPE_STRING: {
        const std::string& value = values.String(i, &scratch);
        ReportInvalidUtf8ToWrite(field, value);
        ptr = WriteStringValue(number, value, ptr, output);
        break;
      }
      case FieldDescriptor::TYPE_BYTES:
        ptr = WriteStringValue(number, values.String(i, &scratch), ptr, output);
        break;
      default:
        ptr = WriteVarint32(
            Tag(field, WireFormatLite::WireTypeForFieldType(
                           static_cast<WireFormatLite::FieldType>(type))),
            ptr);
        ptr = internal::WriteValue(wire_type_code, values.Bits64(i), ptr);
        break;
    }
  }
  return ptr;
}

}  // namespace

// --- Descriptor questions --------------------------------------------------------------

bool ReflectiveWireFormat::IsMapEntryType(const Descriptor* type) {
  const MessageOptions* options = type->options_pointer();
  return options != nullptr && internal::MapEntryOption(*options);
}

bool ReflectiveWireFormat::ReadsMapDirectly(const FieldDescriptor* field) {
  return field->is_map() &&
         field->message_type()->field(1)->type() != FieldDescriptor::TYPE_GROUP;
}

bool ReflectiveWireFormat::IsMessageSetType(const Descriptor* type) {
  const MessageOptions* options = type->options_pointer();
  return options != nullptr && internal::MessageSetWireFormatOption(*options);
}

void ReflectiveWireFormat::FieldsForOutput(const Descriptor* type, const Reflection* reflection,
                                           const Message& message,
                                           std::vector<const FieldDescriptor*>* fields) {
  if (IsMapEntryType(type)) {
    fields->clear();
    fields->reserve(static_cast<size_t>(type->field_count()));
    for (int i = 0; i < type->field_count(); ++i) fields->push_back(type->field(i));
    return;
  }
  reflection->ListSetFieldsForOutput(message, fields);
}

// --- Size ------------------------------------------------------------------------------

uint64_t ReflectiveWireFormat::ByteSize(const Message& message) {
  const Descriptor* type = message.GetDescriptor();
  const Reflection* reflection = message.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  FieldsForOutput(type, reflection, message, &fields);
  uint64_t size = 0;
  for (const FieldDescriptor* field : fields) size += FieldSizeWithTags(field, message);
  const UnknownFieldSet& unknown = reflection->UnknownFieldsOrEmpty(message);
  size += IsMessageSetType(type) ? unknown.MessageSetByteSize() : unknown.ByteSize();
  return size;
}

uint64_t ReflectiveWireFormat::FieldSizeWithTags(const FieldDescriptor* field,
                                                 const Message& message) {
  if (IsMessageSetItem(field)) return MessageSetItemSize(field, message);
  if (const DynamicMapField* map = DirectMap(field, message)) {
    return internal::MapFieldByteSizeReflective(*map, field);
  }
  if (const MapEntryTable* map = CurrentMap(field, message)) {
    return CurrentMapValuesSize(field, *map) + map->size() * TagSize(field);
  }
  const int count = ValueCount(message.GetReflection(), message, field);
  const uint64_t data = FieldValuesSize(field, message);
  if (field->is_packed()) {
    if (data == 0) return 0;
    return LengthDelimited(data) + TagSize(field);
  }
  uint64_t tags = static_cast<uint64_t>(count) * TagSize(field);
  if (field->type() == FieldDescriptor::TYPE_GROUP) tags *= 2;
  return data + tags;
}

uint64_t ReflectiveWireFormat::FieldValuesSize(const FieldDescriptor* field,
                                               const Message& message) {
  if (const MapEntryTable* map = CurrentMap(field, message)) {
    return CurrentMapValuesSize(field, *map);
  }
  const Reflection* reflection = message.GetReflection();
  const int count = ValueCount(reflection, message, field);
  if (count == 0) return 0;
  const FieldDescriptor::Type type = field->type();
  if (const int width = FixedWidth(type)) return static_cast<uint64_t>(count) * width;
  if (!IsMessageLike(type)) return VariableValuesSize(reflection, message, field, count);
  // Each level of nesting passes through here, so this frame keeps no more
  // than the loop over the sub-messages.
  const bool group = type == FieldDescriptor::TYPE_GROUP;
  uint64_t size = 0;
  for (int i = 0; i < count; ++i) {
    const Message& sub = field->is_repeated() ? reflection->GetRepeatedMessage(message, field, i)
                                              : reflection->GetMessage(message, field);
    const uint64_t sub_size = sub.ByteSize();
    size += group ? sub_size : LengthDelimited(sub_size);
  }
  return size;
}

uint64_t ReflectiveWireFormat::MessageSetItemSize(const FieldDescriptor* field,
                                                  const Message& message) {
  const uint64_t size = message.GetReflection()->GetMessage(message, field).ByteSize();
  return 4 + WireFormatLite::VarintSize32(static_cast<uint32_t>(field->number())) +
         LengthDelimited(size);
}

// --- Writing ---------------------------------------------------------------------------

uint8_t* ReflectiveWireFormat::Write(const Message& message, uint8_t* ptr,
                                     ChunkedSerializeOutput* output) {
  const Descriptor* type = message.GetDescriptor();
  const Reflection* reflection = message.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  FieldsForOutput(type, reflection, message, &fields);
  for (const FieldDescriptor* field : fields) ptr = WriteField(field, message, ptr, output);
  const UnknownFieldSet& unknown = reflection->UnknownFieldsOrEmpty(message);
  if (unknown.empty()) return ptr;
  return IsMessageSetType(type) ? unknown.WriteMessageSetItems(ptr, output)
                                : unknown.WriteToBuffer(ptr, output);
}

uint8_t* ReflectiveWireFormat::WriteField(const FieldDescriptor* field, const Message& message,
                                          uint8_t* ptr, ChunkedSerializeOutput* output) {
  if (IsMessageSetItem(field)) return WriteMessageSetItem(field, message, ptr, output);
  if (const DynamicMapField* map = DirectMap(field, message)) {
    return internal::WriteMapFieldReflective(*map, field, ptr, output);
  }
  if (const MapEntryTable* map = CurrentMap(field, message)) {
    return WriteCurrentMap(field, *map, ptr, output);
  }
  const Reflection* reflection = message.GetReflection();
  const int count = ValueCount(reflection, message, field);
  if (count == 0) return ptr;
  const FieldDescriptor::Type type = field->type();
  if (field->is_packed()) return WritePackedValues(reflection, message, field, count, ptr, output);
  if (!IsMessageLike(type)) {
    return WriteUnpackedValues(reflection, message, field, count, ptr, output);
  }
  if (count >= 2 && field->is_map() && output->IsSerializationDeterministic()) {
    return WriteSortedEntries(reflection, message, field, count, ptr, output);
  }
  // Each level of nesting passes through here, so this frame keeps no more
  // than the loop over the sub-messages.
  for (int i = 0; i < count; ++i) {
    ptr = WriteSubMessage(field, field->is_repeated()
                                     ? reflection->GetRepeatedMessage(message, field, i)
                                     : reflection->GetMessage(message, field),
                          ptr, output);
  }
  return ptr;
}

uint8_t* ReflectiveWireFormat::WriteMessageSetItem(const FieldDescriptor* field,
                                                   const Message& message, uint8_t* ptr,
                                                   ChunkedSerializeOutput* output) {
  const Message& sub = message.GetReflection()->GetMessage(message, field);
  ptr = output->MakeRoom(ptr);
  *ptr++ = 0x0B;
  *ptr++ = 0x10;
  ptr = WriteVarint32(static_cast<uint32_t>(field->number()), ptr);
  *ptr++ = 0x1A;
  ptr = WriteVarint32(static_cast<uint32_t>(sub.CachedSize()), ptr);
  ptr = WriteSubMessageBody(sub, ptr, output);
  ptr = output->MakeRoom(ptr);
  *ptr++ = 0x0C;
  return ptr;
}

// --- Map entries in key order ------------------------------------------------------------

namespace {

// Orders entry messages by their key field: integers by value with their
// own signedness, false before true, strings by bytes.
class EntryKeyLess {
 public:
  explicit EntryKeyLess(const FieldDescriptor* key) : key_(key) {}
  bool operator()(const Message* a, const Message* b) const {
    const Reflection* ra = a->GetReflection();
    const Reflection* rb = b->GetReflection();
    switch (key_->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
        return ra->GetInt32(*a, key_) < rb->GetInt32(*b, key_);
      case FieldDescriptor::CPPTYPE_INT64:
        return ra->GetInt64(*a, key_) < rb->GetInt64(*b, key_);
      case FieldDescriptor::CPPTYPE_UINT32:
        return ra->GetUInt32(*a, key_) < rb->GetUInt32(*b, key_);
      case FieldDescriptor::CPPTYPE_UINT64:
        return ra->GetUInt64(*a, key_) < rb->GetUInt64(*b, key_);
      case FieldDescriptor::CPPTYPE_BOOL:
        return !ra->GetBool(*a, key_) && rb->GetBool(*b, key_);
      case FieldDescriptor::CPPTYPE_STRING: {
        std::string scratch_a, scratch_b;
        return ra->GetStringReference(*a, key_, &scratch_a) <
               rb->GetStringReference(*b, key_, &scratch_b);
      }
      default:
        TVX_LOG(FATAL).AppendText("Unsupported");
        __builtin_unreachable();
    }
  }

 private:
  const FieldDescriptor* key_;
};

}  // namespace

std::vector<const Message*> ReflectiveWireFormat::SortedMapEntries(
    const Message& message, int count, const Reflection* reflection,
    const FieldDescriptor* field) {
  std::vector<const Message*> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) entries.push_back(&reflection->GetRepeatedMessage(message, field, i));
  std::stable_sort(entries.begin(), entries.end(), EntryKeyLess(field->message_type()->field(0)));
  return entries;
}

// --- Message's reflective defaults and the pool extension lookup ------------------------------
//
// Message's default slots call these for types without generated wire code.

namespace internal {

bool ValidateEnumByDescriptor(const void* enum_type, int32_t number) {
  return static_cast<const EnumDescriptor*>(enum_type)->FindValueByNumber(number) != nullptr;
}

bool FindPoolExtension(const DescriptorPool* pool, MessageFactory* factory,
                       const Descriptor* containing_type, int number, ExtensionInfo* output) {
  const FieldDescriptor* extension = pool->FindExtensionByNumber(containing_type, number);
  if (extension == nullptr) return false;
  output->type = static_cast<uint8_t>(extension->type());
  output->is_repeated = extension->is_repeated();
  const FieldOptions* options = extension->options_pointer();
  output->is_packed = options != nullptr && PackedOption(*options);
  output->descriptor = extension;
  if (extension->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
    if (factory == nullptr) factory = MessageFactory::ForGeneratedTypes();
    // A generated extension holds its generated class, whatever the factory.
    output->message_info.prototype = GeneratedExtensionPrototype(extension);
    if (output->message_info.prototype == nullptr && factory != nullptr) {
      output->message_info.prototype = factory->GetPrototype(extension->message_type());
    }
    if (output->message_info.prototype == nullptr) {
      TVX_LOG(FATAL)
          .AppendText("CHECK failed: output->message_info.prototype != nullptr: ")
          .AppendText("Extension factory's GetPrototype() returned NULL for extension: ")
          .AppendString(extension->full_name());
    }
  } else if (extension->cpp_type() == FieldDescriptor::CPPTYPE_ENUM) {
    output->enum_validity_check.func = &ValidateEnumByDescriptor;
    output->enum_validity_check.arg = extension->enum_type();
  }
  return true;
}

}  // namespace internal
}  // namespace veltra::tarvex
