// Reflection's data model: construction, presence, the listing of set
// fields, oneofs, unknown fields, extension lookups, map field access and the
// memory estimate. Also the reflection side of the generated file tables:
// the Reflection of each generated type is made here from its layout words.
#include <algorithm>
#include <string>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/generated_file_table.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/message_factory.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflection_extensions.h"
#include "veltra/tarvex/reflection_field_options.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {

// A null `pool` selects the internal generated pool, so extension lookups have a pool to search
// when the caller names none. `last_field_index_` is the last valid index, not a count: a type
// without fields gets -1, and the loops that run up to it then do nothing.
Reflection::Reflection(const Descriptor* type, const ReflectionLayout& layout,
                       const DescriptorPool* pool, MessageFactory* factory)
    : type_(type),
      layout_(layout),
      pool_(pool != nullptr ? pool : DescriptorPool::InternalGeneratedPool()),
      factory_(factory),
      last_field_index_(type->field_count() - 1) {}

// The syntax tested is that of the file declaring the message type, not of the file declaring the
// enum.
bool Reflection::AcceptsUnknownEnumValues() const {
  return type_->file()->syntax() == FileDescriptor::SYNTAX_TVX3;
}

// --- Presence ----------------------------------------------------------------

uint32_t* Reflection::MutablePresenceWords(Message* message) const {
  // The offset counts bytes from the start of the message object, hence the `char*` step before
  // the cast to words. An offset of -1 means the type has no presence words, so callers first
  // establish that the field has a presence index.
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(message) +
                                     layout_.presence_words_offset);
}

// The low bit of a string field's offset word tells whether the slot holds a `std::string` itself
// or a pointer to one: 40 means a pointer slot, 41 an inline string. Members of a real oneof have
// no word of their own here; the oneof's word follows those of the fields, so with 5 fields the
// oneof at index 1 is described by word 6.
bool Reflection::IsInlineString(const FieldDescriptor* field) const {
  const FieldDescriptor::Type type = field->type();
  if (type != FieldDescriptor::TYPE_STRING && type != FieldDescriptor::TYPE_BYTES) return false;
  const OneofDescriptor* oneof = RealOneofOf(field);
  const uint32_t word =
      oneof != nullptr ? layout_.field_offsets[type_->field_count() + oneof->index()]
                       : layout_.field_offsets[field->index()];
  return (word & 1) != 0;
}

// The slot holds a pointer whose lowest bit can serve as a tag, since string objects are aligned;
// the bit must be masked off before the pointer is used. Valid only for fields where
// `IsInlineString` is false, because an inline string's own bytes would be read as an address.
const std::string* Reflection::StringWordPointer(const Message& message,
                                                 const FieldDescriptor* field) const {
  const uintptr_t word = GetRaw<uintptr_t>(message, field);
  return reinterpret_cast<const std::string*>(word & ~uintptr_t{1});
}

// The string the prototype's slot points at. `SpaceUsedBytes` compares against it to tell a field
// still on its default from one with a string of its own.
const std::string* Reflection::DefaultStringPointer(const FieldDescriptor* field) const {
  return StringWordPointer(*layout_.prototype, field);
}

Arena* Reflection::MessageArena(const Message& message) const {
  return reinterpret_cast<const internal::InternalMetadata*>(
             reinterpret_cast<const char*>(&message) + layout_.metadata_word_offset)
      ->arena();
}

// With a has-bit, the bit alone decides, so a field explicitly set to zero is present. Index 37 is
// found in word 1 (37 / 32) at bit 5 (37 % 32). Fields without one fall through to a test of the
// stored value.
bool Reflection::HasBit(const Message& message, const FieldDescriptor* field) const {
  const int32_t index = PresenceIndex(field);
  if (index != -1) {
    const uint32_t* words = reinterpret_cast<const uint32_t*>(
        reinterpret_cast<const char*>(&message) + layout_.presence_words_offset);
    return ((words[index / 32] >> (index % 32)) & 1) != 0;
  }
  // Without a has-bit, presence is a value other than the default zero.
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_MESSAGE:
      // The prototype itself never reports a submessage as present, whatever its slot holds, so
      // that test comes before the slot is read.
      return &message != layout_.prototype && GetRaw<const Message*>(message, field) != nullptr;
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_ENUM:
      // Signed, unsigned and enum values share one 32-bit read, since only being nonzero matters.
      return GetRaw<uint32_t>(message, field) != 0;
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT64:
      return GetRaw<uint64_t>(message, field) != 0;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      return GetRaw<double>(message, field) != 0.0;
    case FieldDescriptor::CPPTYPE_FLOAT:
      return GetRaw<float>(message, field) != 0.0f;
    case FieldDescriptor::CPPTYPE_BOOL:
      return GetRaw<uint8_t>(message, field) != 0;
    case FieldDescriptor::CPPTYPE_STRING: {
      if (IsInlineString(field)) return !GetRaw<std::string>(message, field).empty();
      const std::string* value = StringWordPointer(message, field);
      // A null pointer and a pointer to an empty string both count as absent.
      return value != nullptr && !value->empty();
    }
    default:
      TVX_LOG(FATAL).AppendText("Reached impossible case in HasBit().");
      return false;
  }
}

// Does nothing for a field without a has-bit: its presence follows from the value, so storing the
// value is enough. Other bits of the word are kept.
void Reflection::SetPresenceBit(Message* message, const FieldDescriptor* field) const {
  const int32_t index = PresenceIndex(field);
  if (index == -1) return;
  MutablePresenceWords(message)[index / 32] |= uint32_t{1} << (index % 32);
}

// Only the bit is dropped; the stored value is untouched, so resetting it is up to the caller.
// Without a has-bit this has no effect, and the field stays present as long as its value is
// nonzero or nonempty.
void Reflection::ClearPresenceBit(Message* message, const FieldDescriptor* field) const {
  const int32_t index = PresenceIndex(field);
  if (index == -1) return;
  MutablePresenceWords(message)[index / 32] &= ~(uint32_t{1} << (index % 32));
}

// --- Listing and oneofs ----------------------------------------------------------

void Reflection::CollectSetFields(const Message& message, bool with_extensions,
                                  std::vector<const FieldDescriptor*>* output) const {
  // Earlier contents of `output` are discarded before the early return below, so the prototype
  // yields an empty list rather than a stale one.
  output->clear();
  if (&message == layout_.prototype) return;
  output->reserve(static_cast<size_t>(last_field_index_ + 1));
  // Found once for the whole loop, so that fields with a has-bit are tested without a `HasBit`
  // call each. Null when the type has no presence words, in which case `presence_bits` is not
  // consulted either.
  const uint32_t* presence_words =
      layout_.presence_words_offset == -1
          ? nullptr
          : reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(&message) +
                                              layout_.presence_words_offset);
  for (int i = 0; i <= last_field_index_; ++i) {
    const FieldDescriptor* field = type_->field(i);
    bool set;
    if (field->is_repeated()) {
      // Repeated fields, maps included, have no presence of their own: they are listed when they
      // hold at least one element.
      set = FieldSize(message, field) > 0;
    } else if (const OneofDescriptor* oneof = RealOneofOf(field)) {
      // The case word holds the number of the active member, so at most one member of a oneof
      // passes this test.
      set = OneofCaseWord(message, oneof) == static_cast<uint32_t>(field->number());
    } else if (presence_words != nullptr && layout_.presence_bits[i] != -1) {
      const int32_t bit = layout_.presence_bits[i];
      set = ((presence_words[bit / 32] >> (bit % 32)) & 1) != 0;
    } else {
      // Reached by singular fields outside real oneofs that have no has-bit; the value decides.
      set = HasBit(message, field);
    }
    if (set) output->push_back(field);
  }
  if (with_extensions && layout_.extension_set_offset != -1) {
    internal::AppendSetExtensionDescriptors(ExtensionSetOf(message), type_, pool_, output);
  }
  // Fields were gathered in declaration order and extensions after them, so neither order can be
  // relied on. Fields numbered 5 and 2 with an extension numbered 3 come out as 2, 3, 5.
  std::sort(output->begin(), output->end(),
            [](const FieldDescriptor* a, const FieldDescriptor* b) {
              return a->number() < b->number();
            });
}

void Reflection::ListSetFields(const Message& message,
                               std::vector<const FieldDescriptor*>* output) const {
  CollectSetFields(message, true, output);
}

void Reflection::ListSetFieldsForOutput(const Message& message,
                                        std::vector<const FieldDescriptor*>* output) const {
  CollectSetFields(message, true, output);
}

// Extensions are left out even when the message has some; the declared fields are chosen and
// ordered as in `ListSetFields`.
void Reflection::ListSetFieldsWithoutExtensions(
    const Message& message, std::vector<const FieldDescriptor*>* output) const {
  CollectSetFields(message, false, output);
}

const FieldDescriptor* Reflection::ActiveOneofField(const Message& message,
                                                    const OneofDescriptor* oneof) const {
  // A synthetic oneof is answered through its first member's own presence instead of a case word.
  // The test must come first, before any case word is read.
  if (IsSyntheticOneof(oneof)) {
    const FieldDescriptor* member = oneof->field(0);
    return HasField(message, member) ? member : nullptr;
  }
  const uint32_t number = OneofCaseWord(message, oneof);
  // Zero can mark an empty oneof because no field has the number 0. Any other value, say 7, is the
  // number of the active field and is looked up in the type.
  if (number == 0) return nullptr;
  return type_->FindFieldByNumber(static_cast<int>(number));
}

bool Reflection::OneofIsSet(const Message& message, const OneofDescriptor* oneof) const {
  if (IsSyntheticOneof(oneof)) return HasField(message, oneof->field(0));
  return OneofCaseWord(message, oneof) != 0;
}

// --- Unknown fields and extensions ---------------------------------------------------

internal::InternalMetadata* Reflection::MutableMetadataWord(Message* message) const {
  return reinterpret_cast<internal::InternalMetadata*>(reinterpret_cast<char*>(message) +
                                                       layout_.metadata_word_offset);
}

// A message without unknown fields reads as the shared empty instance, so callers need no null
// check. The reference must not be used for writing; `UnknownFieldsForWrite` is the path for that.
const UnknownFieldSet& Reflection::UnknownFieldsOrEmpty(const Message& message) const {
  return reinterpret_cast<const internal::InternalMetadata*>(
             reinterpret_cast<const char*>(&message) + layout_.metadata_word_offset)
      ->unknown_fields<UnknownFieldSet>(&UnknownFieldSet::EmptyInstance);
}

UnknownFieldSet* Reflection::UnknownFieldsForWrite(Message* message) const {
  return MutableMetadataWord(message)->mutable_unknown_fields<UnknownFieldSet>();
}

// Meaningful only for types with an extension set. At an offset of -1 this would point just before
// the message, so `CollectSetFields` and `SpaceUsedBytes` check the offset first.
const internal::ExtensionSet& Reflection::ExtensionSetOf(const Message& message) const {
  return *reinterpret_cast<const internal::ExtensionSet*>(
      reinterpret_cast<const char*>(&message) + layout_.extension_set_offset);
}

internal::ExtensionSet* Reflection::MutableExtensionSetOf(Message* message) const {
  return reinterpret_cast<internal::ExtensionSet*>(reinterpret_cast<char*>(message) +
                                                   layout_.extension_set_offset);
}

const FieldDescriptor* Reflection::FindExtensionByNumber(int number) const {
  // A type with no extension set cannot hold extensions, so the pool is not searched at all.
  if (layout_.extension_set_offset == -1) return nullptr;
  return pool_->FindExtensionByNumber(type_, number);
}

const FieldDescriptor* Reflection::FindExtensionByTextName(const std::string& name) const {
  if (layout_.extension_set_offset == -1) return nullptr;
  return pool_->FindExtensionByTextName(type_, name);
}

bool Reflection::FieldHasLazyOption(const FieldDescriptor* field) {
  return internal::LazyOption(field);
}

// The answer is false for every field; `type()` is called for its effect, not its result.
bool Reflection::VerifiesLazyFieldEagerly(const FieldDescriptor* field) {
  field->type();  // resolves a lazily built field type
  return false;
}

// --- Map fields ------------------------------------------------------------------------

void Reflection::CheckMapField(const FieldDescriptor* field, const char* method) const {
  // Must run before the slot is touched: the map accessors below reinterpret the field's storage
  // as a `MapFieldBase`, which holds for map fields only.
  if (!field->is_map()) ReportUsageError(type_, field, method, "Field is not a map field.");
}

int Reflection::MapSize(const Message& message, const FieldDescriptor* field) const {
  CheckMapField(field, "\"MapSize\"");
  return GetRaw<MapFieldBase>(message, field).MapSize();
}

const MapFieldBase* Reflection::GetMapData(const Message& message,
                                           const FieldDescriptor* field) const {
  CheckMapField(field, "\"GetMapData\"");
  return &GetRaw<MapFieldBase>(message, field);
}

MapFieldBase* Reflection::MapDataForWrite(Message* message, const FieldDescriptor* field) const {
  CheckMapField(field, "\"GetMapData\"");
  return MutableRaw<MapFieldBase>(message, field);
}

// --- Memory estimate ------------------------------------------------------------------------

namespace {

// Header of a container's element storage, and the size of a string object.
constexpr uint64_t kStorageHeaderBytes = 8;
constexpr uint64_t kStringObjectBytes = 24;

// Capacity is counted rather than size, since unused slots occupy memory too. Room for 4 elements
// of width 8 gives 8 + 32 = 40 bytes, and a container that never allocated gives 0, without a
// header.
template <typename T>
uint64_t ScalarStorageBytes(const RepeatedField<T>& field, uint64_t width) {
  if (field.Capacity() == 0) return 0;
  return kStorageHeaderBytes + width * static_cast<uint64_t>(field.Capacity());
}

}  // namespace

// Adds up the object itself, its unknown fields, its extensions and then what each field holds
// outside the object, recursing into submessages. Values stored within the object are already in
// `object_bytes`, so singular scalars add nothing.
uint64_t Reflection::SpaceUsedBytes(const Message& message) const {
  uint64_t total = static_cast<uint64_t>(layout_.object_bytes);
  total += UnknownFieldsOrEmpty(message).OwnedSpaceBytes();
  if (layout_.extension_set_offset != -1) {
    total += internal::ExtensionSetOwnedSpaceBytes(ExtensionSetOf(message));
  }
  for (int i = 0; i <= last_field_index_; ++i) {
    const FieldDescriptor* field = type_->field(i);
    if (field->is_repeated()) {
      switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
        case FieldDescriptor::CPPTYPE_UINT32:
        case FieldDescriptor::CPPTYPE_FLOAT:
        case FieldDescriptor::CPPTYPE_ENUM:
          // Enums, floats and unsigned values are read through the `int32_t` container because
          // only its capacity is needed, not its elements; the width is passed separately. The
          // 8-byte group below does the same with `int64_t`.
          total += ScalarStorageBytes(GetRaw<RepeatedField<int32_t>>(message, field), 4);
          break;
        case FieldDescriptor::CPPTYPE_INT64:
        case FieldDescriptor::CPPTYPE_UINT64:
        case FieldDescriptor::CPPTYPE_DOUBLE:
          total += ScalarStorageBytes(GetRaw<RepeatedField<int64_t>>(message, field), 8);
          break;
        case FieldDescriptor::CPPTYPE_BOOL:
          total += ScalarStorageBytes(GetRaw<RepeatedField<bool>>(message, field), 1);
          break;
        case FieldDescriptor::CPPTYPE_STRING: {
          const auto& strings = GetRaw<RepeatedPtrField<std::string>>(message, field);
          total += 8 * static_cast<uint64_t>(strings.Capacity());
          if (strings.RawData() != nullptr) {
            total += kStorageHeaderBytes;
            void* const* elements = strings.RawData();
            // The bound is `allocated_count()`, the number of string objects held, and not the
            // capacity: slots beyond it have no object to look at.
            for (int e = 0; e < strings.allocated_count(); ++e) {
              total += kStringObjectBytes +
                       internal::HeapBytesOfString(*static_cast<const std::string*>(elements[e]));
            }
          }
          break;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE: {
          // Maps also report the message type and are repeated, so they must be split off before
          // the code below treats the storage as an array of message pointers.
          if (field->is_map()) {
            total += GetRaw<MapFieldBase>(message, field).SpaceUsedLocked();
            break;
          }
          // The untyped base is enough here: elements are taken as raw pointers and each message
          // reports its own size, whatever its class.
          const auto& messages = GetRaw<RepeatedPtrFieldBase>(message, field);
          total += 8 * static_cast<uint64_t>(messages.Capacity());
          if (messages.RawData() != nullptr) {
            total += kStorageHeaderBytes;
            void* const* elements = messages.RawData();
            for (int e = 0; e < messages.allocated_count(); ++e) {
              total += static_cast<const Message*>(elements[e])->SpaceUsedBytes();
            }
          }
          break;
        }
        default:
          break;
      }
      continue;
    }
    const OneofDescriptor* oneof = RealOneofOf(field);
    // Members of a oneof share one slot. Reading it for an inactive member would interpret another
    // member's value as this one's, for instance an integer as a string pointer.
    if (oneof != nullptr &&
        OneofCaseWord(message, oneof) != static_cast<uint32_t>(field->number())) {
      continue;
    }
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_STRING: {
        if (IsInlineString(field)) {
          // The string object lies inside the message and is already counted, so only its heap
          // buffer is added.
          total += internal::HeapBytesOfString(GetRaw<std::string>(message, field));
          break;
        }
        const std::string* value = StringWordPointer(message, field);
        if (value == nullptr) break;
        // A plain field still pointing at the prototype's string owns nothing and is not charged
        // for it. The active member of a oneof is counted without that comparison.
        if (oneof != nullptr || value != DefaultStringPointer(field)) {
          total += kStringObjectBytes + internal::HeapBytesOfString(*value);
        }
        break;
      }
      case FieldDescriptor::CPPTYPE_MESSAGE: {
        const Message* sub = GetRaw<const Message*>(message, field);
        // The prototype's submessages are not counted as its own, in keeping with `HasBit`, which
        // reports none for it.
        if (sub != nullptr && &message != layout_.prototype) total += sub->SpaceUsedBytes();
        break;
      }
      default:
        break;
    }
  }
  return total;
}

// --- Small helpers of the interface ---------------------------------------------------------

bool EnumNumberForName(const EnumDescriptor* enum_type, const std::string& name, int* number) {
  // On an unknown name `*number` is left as it was, so callers must check the result before using
  // it.
  const EnumValueDescriptor* value = enum_type->FindValueByName(name);
  if (value == nullptr) return false;
  *number = value->number();
  return true;
}

// An unknown number gives a reference to the shared empty string rather than an error.
const std::string& EnumNameForNumber(const EnumDescriptor* enum_type, int number) {
  const EnumValueDescriptor* value = enum_type->FindValueByNumber(number);
  return value != nullptr ? value->name() : internal::GetEmptyString();
}

bool FieldFileIsTvx3(const FieldDescriptor* field) {
  return field->file()->syntax() == FileDescriptor::SYNTAX_TVX3;
}

// Holds for `string` fields in tvx3 files only; a `bytes` field never qualifies, whatever its
// file's syntax.
bool FieldChecksUtf8(const FieldDescriptor* field) {
  return field->type() == FieldDescriptor::TYPE_STRING && FieldFileIsTvx3(field);
}

// --- The metadata build of one generated message type -------------------------------------------

namespace internal {

// Nested types are handled before their parent, and each type takes exactly one entry from the
// metadata, layout and prototype tables. The tables must therefore be in the same order: a type A
// with nested B and C uses entries B, C, A. A table in another order would pair descriptors with
// the wrong layouts.
void MetadataBuilder::AddMessageType(MetadataBuilder* builder, const Descriptor* type) {
  for (int i = 0; i < type->nested_type_count(); ++i) {
    MetadataBuilder::AddMessageType(builder, type->nested_type(i));
  }
  // Taken only after the recursion, which has moved the cursors past the nested types' entries.
  TypeMetadataPair* entry = builder->metadata_cursor;
  entry->descriptor = type;
  const MessageLayoutEntry& layout_entry = *builder->layout_cursor;
  const int32_t* words = builder->layout_words + layout_entry.words_start;
  ReflectionLayout layout{};
  layout.prototype = *builder->prototype_cursor;
  // The first words of a type's block are its header, read by position below; the offset words
  // follow, one per field and then those of the oneofs. This pointer and the index tables point
  // into `layout_words` without copying, so that array must outlive the reflection object.
  layout.field_offsets = reinterpret_cast<const uint32_t*>(words + kLayoutHeaderWords);
  // A negative start marks a type without has-bit indices and becomes null instead of an address
  // before the table.
  layout.presence_bits = layout_entry.presence_start >= 0
                             ? builder->layout_words + layout_entry.presence_start
                             : nullptr;
  layout.presence_words_offset = words[0];
  layout.metadata_word_offset = words[1];
  layout.extension_set_offset = words[2];
  layout.oneof_cases_offset = words[3];
  layout.object_bytes = layout_entry.object_bytes;
  layout.reserved_a = words[4];
  layout.reserved_indices = layout_entry.reserved_start >= 0
                                ? builder->layout_words + layout_entry.reserved_start
                                : nullptr;
  layout.reserved_b = words[5];
  entry->reflection = new Reflection(type, layout, DescriptorPool::InternalGeneratedPool(),
                                     builder->factory);
  // Enums are listed after those of the nested types, so the enum table follows the same
  // children-first order.
  for (int i = 0; i < type->enum_type_count(); ++i) {
    *builder->enum_cursor++ = type->enum_type(i);
  }
  // The three cursors advance together, once per type; moving one without the others would shift
  // every type that comes after.
  ++builder->metadata_cursor;
  ++builder->layout_cursor;
  ++builder->prototype_cursor;
}

}  // namespace internal
}  // namespace veltra::tarvex
