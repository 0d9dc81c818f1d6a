#include "veltra/tarvex/table_driven_parser.h"

#include <cstring>
#include <string>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/generated_message_support.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/repeated_ptr_field.h"
#include "veltra/tarvex/unknown_field_parse.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/wire_format_lite.h"
#include "veltra/tarvex/wire_value_decoding.h"

namespace veltra::tarvex::internal {

namespace {

template <typename T>
T* MemberAt(char* base, uint32_t offset) {
  return reinterpret_cast<T*>(base + offset);
}

template <typename T>
TVX_ALWAYS_INLINE void StoreAt(char* base, uint32_t offset, T value) {
  std::memcpy(base + offset, &value, sizeof(value));
}

// A has-bit in a word other than the first, which the loop keeps in a
// register.
TVX_ALWAYS_INLINE void SetLaterHasBit(char* base, const MessageParseTable* table,
                                 const FieldParseEntry& entry) {
  auto* word = reinterpret_cast<uint32_t*>(base + table->has_bits_offset) + entry.has_word;
  *word |= entry.has_mask;
}

InternalMetadata* MetadataOf(char* base, const MessageParseTable* table) {
  return MemberAt<InternalMetadata>(base, static_cast<uint32_t>(table->metadata_offset));
}

// Message pointers are held as pointers to their generated type, whose
// MessageLite base sits at the same address; they are moved as bytes.
TVX_ALWAYS_INLINE MessageLite* LoadMessagePointer(char* base, uint32_t offset) {
  MessageLite* message;
  std::memcpy(&message, base + offset, sizeof(message));
  return message;
}

// Binary search for the fields above the dense index.
const FieldParseEntry* SearchEntry(const MessageParseTable* table, uint32_t number) {
  const FieldParseEntry* begin = table->entries;
  const FieldParseEntry* end = begin + table->entry_count;
  while (begin < end) {
    const FieldParseEntry* middle = begin + (end - begin) / 2;
    const uint32_t middle_number = middle->tag >> 3;
    if (middle_number == number) return middle;
    if (middle_number < number) {
      begin = middle + 1;
    } else {
      end = middle;
    }
  }
  return nullptr;
}

// A repeated scalar takes its packed and its element-by-element form alike.
bool IsOtherForm(const FieldParseEntry& entry, uint32_t tag) {
  if (entry.kind != FieldParseKind::kRepeatedScalar) return false;
  const int wire_type = static_cast<int>(tag & 7);
  return wire_type == WireFormatLite::WIRETYPE_LENGTH_DELIMITED ||
         wire_type == WireFormatLite::WireTypeForFieldType(
                          static_cast<WireFormatLite::FieldType>(entry.type));
}

// One element or one packed run of a repeated scalar field.
const char* ParseRepeatedScalar(char* base, const MessageParseTable* table,
                                const FieldParseEntry& entry, uint32_t tag, const char* ptr,
                                ChunkedParseInput* input) {
  void* container = base + entry.offset;
  const bool is_enum = entry.type == WireFormatLite::TYPE_ENUM;
  if ((tag & 7) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
    if (!is_enum) return ParsePackedScalars(entry.type, container, ptr, input);
    auto* values = static_cast<RepeatedField<int>*>(container);
    if (entry.aux.enum_is_valid == nullptr) return ParsePackedEnum(values, ptr, input);
    return ParsePackedEnumValidated(
        input, ptr,
        PackedEnumTarget{values, entry.aux.enum_is_valid, MetadataOf(base, table), tag >> 3});
  }
  return DecodeScalar(entry.type, ptr, [&](auto value) {
    using Value = decltype(value);
    if constexpr (std::is_same_v<Value, WireEnumValue>) {
      if (entry.aux.enum_is_valid == nullptr || entry.aux.enum_is_valid(value.number)) {
        static_cast<RepeatedField<int>*>(container)->Add(value.number);
      } else {
        MetadataOf(base, table)->mutable_unknown_fields<UnknownFieldSet>()->AppendVarint(
            tag >> 3, value.raw);
      }
    } else {
      static_cast<RepeatedField<Value>*>(container)->Add(value);
    }
  });
}

bool InExtensionRange(const MessageParseTable* table, uint32_t number) {
  // The last range starting at or below `number`.
  uint32_t low = 0;
  uint32_t high = table->extension_range_count;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (table->extension_ranges[2 * middle] <= number) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low > 0 && number < table->extension_ranges[2 * (low - 1) + 1];
}

// A field the table does not list (or lists with another wire type): an
// extension when its number is in an extension range, else an unknown
// field. The caller has excluded tags that end the field loop.
const char* ParseOtherField(MessageLite* message, const MessageParseTable* table, uint32_t tag,
                            const char* ptr, ChunkedParseInput* input) {
  char* const base = reinterpret_cast<char*>(message);
  const uint32_t number = tag >> 3;
  if (table->extensions_offset >= 0 && InExtensionRange(table, number)) {
    return MemberAt<ExtensionSet>(base, static_cast<uint32_t>(table->extensions_offset))
        ->ParseExtensionOrUnknown(tag, ptr, table->default_instance, MetadataOf(base, table),
                                  input);
  }
  return ParseIntoUnknownFields(
      tag, MetadataOf(base, table)->mutable_unknown_fields<UnknownFieldSet>(), ptr, input);
}

TVX_ALWAYS_INLINE const char* ParseBody(MessageLite* message, const MessageParseTable* table,
                                        const char* ptr, ChunkedParseInput* input) {
  if (TVX_PREDICT_TRUE(table->parse_fields == nullptr)) {
    return TableParseFields(message, table, ptr, input);
  }
  return table->parse_fields(message, ptr, input);
}

template <bool kGroup>
TVX_ALWAYS_INLINE const char* ParseSubMessage(MessageLite* sub, const MessageParseTable* sub_table,
                                              uint32_t tag, const char* ptr,
                                              ChunkedParseInput* input) {
  auto body = [sub, sub_table, input](const char* p) {
    return ParseBody(sub, sub_table, p, input);
  };
  if constexpr (kGroup) {
    return input->ParseGroup(tag, ptr, body);
  } else {
    return input->ParseSubMessage(ptr, body, sub_table->required_word_count != 0);
  }
}

template <bool kGroup>
TVX_ALWAYS_INLINE const char* ParseSingularMessage(char* base, Arena* arena,
                                                   const FieldParseEntry& entry, uint32_t tag,
                                                   const char* ptr, ChunkedParseInput* input) {
  const MessageParseTable* sub_table = entry.aux.sub_table;
  MessageLite* sub = LoadMessagePointer(base, entry.offset);
  if (sub == nullptr) {
    sub = sub_table->default_instance->NewInstanceOnArena(arena);
    std::memcpy(base + entry.offset, &sub, sizeof(sub));
  }
  return ParseSubMessage<kGroup>(sub, sub_table, tag, ptr, input);
}

template <bool kGroup>
TVX_ALWAYS_INLINE const char* ParseRepeatedMessage(char* base, const FieldParseEntry& entry,
                                                   uint32_t tag, const char* ptr,
                                                   ChunkedParseInput* input) {
  const MessageParseTable* sub_table = entry.aux.sub_table;
  MessageLite* sub = MemberAt<RepeatedPtrFieldBase>(base, entry.offset)
                         ->AddFromPrototype(sub_table->default_instance);
  return ParseSubMessage<kGroup>(sub, sub_table, tag, ptr, input);
}

// Reports a required field left unset as the loop ends; `first_word` holds
// the bits of word 0 that the loop has not stored yet.
void CheckRequiredFields(const char* base, const MessageParseTable* table, uint32_t first_word,
                         ChunkedParseInput* input) {
  const auto* words = reinterpret_cast<const uint32_t*>(base + table->has_bits_offset);
  for (uint32_t i = 0; i < table->required_word_count; ++i) {
    const uint32_t word = words[i] | (i == 0 ? first_word : 0);
    if ((word & table->required_masks[i]) != table->required_masks[i]) {
      input->NoteRequiredFieldsUnverified();
      return;
    }
  }
}

}  // namespace

// The loop is written as labelled handlers, one per kind, each ending in
// its own test of the predicted next field and its own dispatch: a branch
// predictor then learns which kind follows which, as it would across the
// cases of a generated loop, instead of guessing at one shared jump.
const char* TableParseFields(MessageLite* message, const MessageParseTable* table,
                             const char* ptr, ChunkedParseInput* input) {
  char* const base = reinterpret_cast<char*>(message);
  Arena* const arena = message->GetArena();
  // Writers emit fields in number order, so the entry after the last one
  // matched is tested first, on the raw bytes of its tag; a repeated field
  // predicts itself. The entries end with a sentinel that matches no bytes.
  const FieldParseEntry* next = table->entries;
  const FieldParseEntry* entry;
  uint32_t tag;
  // The first has-bit word is kept in a register and written back on the
  // way out: set through a loaded offset in memory, each field's bit would
  // wait on the previous field's store.
  uint32_t first_word = 0;
#define SetHasBit(base, entry_ref)                                   \
  do {                                                               \
    if (TVX_PREDICT_TRUE((entry_ref).has_word == 0)) {               \
      first_word |= (entry_ref).has_mask;                            \
    } else {                                                         \
      SetLaterHasBit(base, table, entry_ref);                        \
    }                                                                \
  } while (false)
#define TVX_RETURN(value)                                            \
  do {                                                               \
    if (table->has_bits_offset >= 0) {                               \
      *reinterpret_cast<uint32_t*>(base + table->has_bits_offset) |= first_word; \
    }                                                                \
    return value;                                                    \
  } while (false)
// The loop's successful end.
#define TVX_END_LOOP()                                               \
  do {                                                               \
    if (TVX_PREDICT_FALSE(table->required_word_count != 0)) {        \
      CheckRequiredFields(base, table, first_word, input);           \
    }                                                                \
    TVX_RETURN(ptr);                                                 \
  } while (false)

#define TVX_DISPATCH() TVX_DISPATCH_KIND(entry->kind)
#define TVX_DISPATCH_KIND(kind_value)                             \
  switch (kind_value) {                                           \
    case FieldParseKind::kVarint32: goto varint32;                \
    case FieldParseKind::kVarint64: goto varint64;                \
    case FieldParseKind::kZigZag32: goto zigzag32;                \
    case FieldParseKind::kZigZag64: goto zigzag64;                \
    case FieldParseKind::kBool: goto boolean;                     \
    case FieldParseKind::kFixed32: goto fixed32;                  \
    case FieldParseKind::kFixed64: goto fixed64;                  \
    case FieldParseKind::kClosedEnum: goto closed_enum;           \
    case FieldParseKind::kString: goto string;                    \
    case FieldParseKind::kUtf8String: goto utf8_string;           \
    case FieldParseKind::kMessage: goto message_field;            \
    case FieldParseKind::kGroup: goto group_field;                \
    case FieldParseKind::kRepeatedScalar: goto repeated_scalar;   \
    case FieldParseKind::kRepeatedString:                         \
    case FieldParseKind::kRepeatedUtf8String: goto repeated_string; \
    case FieldParseKind::kRepeatedMessage: goto repeated_message; \
    case FieldParseKind::kRepeatedGroup: goto repeated_group;     \
    case FieldParseKind::kEnd: goto lookup;                       \
  }                                                               \
  __builtin_unreachable();

// A run of fields of one kind continues by a direct jump; only a change of
// kind goes through the dispatch.
#define TVX_NEXT_FIELD_SAME(same_kind, label)                               \
  if (TVX_PREDICT_TRUE(ptr < input->limit_end()) &&                         \
      (LoadTwoBytes(ptr) & next->tag_mask) == next->tag_bytes) {            \
    entry = next;                                                           \
    ptr += entry->tag_size;                                                 \
    tag = entry->tag;                                                       \
    if (entry->kind == FieldParseKind::same_kind) goto label;               \
    TVX_DISPATCH()                                                          \
  }                                                                         \
  goto read_tag;

#define TVX_CHECK_PTR()                              \
  if (TVX_PREDICT_FALSE(ptr == nullptr)) TVX_RETURN(nullptr);

read_tag:
  if (input->AtEnd(&ptr)) TVX_END_LOOP();
  ptr = ReadTag(ptr, &tag);
  TVX_CHECK_PTR()
  entry = next;
  if (TVX_PREDICT_FALSE(entry->tag != tag)) goto lookup;
  TVX_DISPATCH()

lookup:
  // Below the dense count, the index holds the kind too: the dispatch
  // starts while the entry's tag is still being compared.
  // Above it, the entries are searched.
  entry = nullptr;
  if (TVX_PREDICT_TRUE((tag >> 3) < table->dense_count)) {
    const uint32_t dense = table->dense_index[tag >> 3];
    if (TVX_PREDICT_TRUE(dense != 0)) {
      entry = table->entries + ((dense & 0x1ffu) - 1);
      if (TVX_PREDICT_TRUE(entry->tag == tag)) {
        TVX_DISPATCH_KIND(static_cast<FieldParseKind>(dense >> 9))
      }
    }
  } else {
    entry = SearchEntry(table, tag >> 3);
  }
  // No field has the number, or it came with another wire type.
  if (TVX_PREDICT_FALSE(entry == nullptr || (entry->tag != tag && !IsOtherForm(*entry, tag)))) {
    if (input->EndsFieldLoop(tag)) TVX_END_LOOP();
    ptr = ParseOtherField(message, table, tag, ptr, input);
    TVX_CHECK_PTR()
    goto read_tag;
  }
  TVX_DISPATCH()

// A singular varint field: the value as stored, `decoded` of `value`.
#define TVX_SINGULAR_VARINT(label, kind_name, decoded)  \
  label: {                                              \
    uint64_t value;                                     \
    ptr = ReadVarint64(ptr, &value);                    \
    TVX_CHECK_PTR()                                     \
    StoreAt(base, entry->offset, decoded);              \
    SetHasBit(base, *entry);                            \
    next = entry + 1;                                   \
    TVX_NEXT_FIELD_SAME(kind_name, label)               \
  }
TVX_SINGULAR_VARINT(varint32, kVarint32, static_cast<uint32_t>(value))
TVX_SINGULAR_VARINT(varint64, kVarint64, value)
TVX_SINGULAR_VARINT(zigzag32, kZigZag32, WireFormatLite::ZigZagDecode32(static_cast<uint32_t>(value)))
TVX_SINGULAR_VARINT(zigzag64, kZigZag64, WireFormatLite::ZigZagDecode64(value))
TVX_SINGULAR_VARINT(boolean, kBool, value != 0)
fixed32:
  std::memcpy(base + entry->offset, ptr, 4);
  ptr += 4;
  SetHasBit(base, *entry);
  next = entry + 1;
  TVX_NEXT_FIELD_SAME(kFixed32, fixed32)
fixed64:
  std::memcpy(base + entry->offset, ptr, 8);
  ptr += 8;
  SetHasBit(base, *entry);
  next = entry + 1;
  TVX_NEXT_FIELD_SAME(kFixed64, fixed64)
closed_enum: {
  uint64_t value;
  ptr = ReadVarint64(ptr, &value);
  TVX_CHECK_PTR()
  if (TVX_PREDICT_TRUE(entry->aux.enum_is_valid(static_cast<int>(value)))) {
    StoreAt(base, entry->offset, static_cast<int>(value));
    SetHasBit(base, *entry);
  } else {
    MetadataOf(base, table)->mutable_unknown_fields<UnknownFieldSet>()->AppendVarint(tag >> 3,
                                                                                     value);
  }
  next = entry + 1;
  TVX_NEXT_FIELD_SAME(kClosedEnum, closed_enum)
}
string:
  SetHasBit(base, *entry);
  ptr = ParseSingularStringField(MemberAt<ArenaStringPtr>(base, entry->offset), arena, ptr, input);
  TVX_CHECK_PTR()
  next = entry + 1;
  TVX_NEXT_FIELD_SAME(kString, string)
utf8_string: {
  SetHasBit(base, *entry);
  auto* field = MemberAt<ArenaStringPtr>(base, entry->offset);
  ptr = ParseSingularStringField(field, arena, ptr, input);
  TVX_CHECK_PTR()
  const std::string& value = field->Get();
  if (!CheckParsedUtf8(value.data(), static_cast<int>(value.size()), entry->aux.field_name)) {
    TVX_RETURN(nullptr);
  }
  next = entry + 1;
  TVX_NEXT_FIELD_SAME(kUtf8String, utf8_string)
}
message_field:
  SetHasBit(base, *entry);
  ptr = ParseSingularMessage<false>(base, arena, *entry, tag, ptr, input);
  TVX_CHECK_PTR()
  next = entry + 1;
  TVX_NEXT_FIELD_SAME(kMessage, message_field)
group_field:
  SetHasBit(base, *entry);
  ptr = ParseSingularMessage<true>(base, arena, *entry, tag, ptr, input);
  TVX_CHECK_PTR()
  next = entry + 1;
  TVX_NEXT_FIELD_SAME(kGroup, group_field)
repeated_scalar:
  ptr = ParseRepeatedScalar(base, table, *entry, tag, ptr, input);
  TVX_CHECK_PTR()
  next = entry;
  TVX_NEXT_FIELD_SAME(kRepeatedScalar, repeated_scalar)
repeated_string:
  // Reads the whole run of elements under this tag.
  ptr = ParseRepeatedStringField(
      MemberAt<RepeatedPtrField<std::string>>(base, entry->offset), tag, ptr, input,
      entry->kind == FieldParseKind::kRepeatedUtf8String ? entry->aux.field_name : nullptr);
  TVX_CHECK_PTR()
  next = entry + 1;
  TVX_NEXT_FIELD_SAME(kRepeatedString, repeated_string)
repeated_message:
  ptr = ParseRepeatedMessage<false>(base, *entry, tag, ptr, input);
  TVX_CHECK_PTR()
  next = entry;
  TVX_NEXT_FIELD_SAME(kRepeatedMessage, repeated_message)
repeated_group:
  ptr = ParseRepeatedMessage<true>(base, *entry, tag, ptr, input);
  TVX_CHECK_PTR()
  next = entry;
  TVX_NEXT_FIELD_SAME(kRepeatedGroup, repeated_group)

#undef TVX_SINGULAR_VARINT
#undef TVX_CHECK_PTR
#undef TVX_RETURN
#undef TVX_END_LOOP
#undef SetHasBit
#undef TVX_NEXT_FIELD_SAME
#undef TVX_DISPATCH
#undef TVX_DISPATCH_KIND
}

}  // namespace veltra::tarvex::internal
