#include "veltra/tarvex/table_driven_parser.h"

#include <bit>
#include <cstddef>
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

// A has-bit is set through its byte of the has-bit word.
static_assert(std::endian::native == std::endian::little);
// Payloads that meet many types read many tables, whose entries are much of
// the data such a parse reads: 24 bytes an entry, 4 a dense index slot.
static_assert(sizeof(FieldParseEntry) == kFieldParseEntryBytes);
static_assert(sizeof(DenseSlot) == 4);
// The members read on entering a sub-message fill the table's first line.
static_assert(offsetof(MessageParseTable, default_instance) == 64);

// The entry of a dense index slot.
TVX_ALWAYS_INLINE const FieldParseEntry* SlotEntry(const MessageParseTable* table,
                                                   const DenseSlot& slot) {
  return reinterpret_cast<const FieldParseEntry*>(reinterpret_cast<const char*>(table->entries) +
                                                  slot.entry_offset);
}

// Sets the has-bit of a singular field (or ORs 0 into the metadata word).
TVX_ALWAYS_INLINE void SetHasBit(char* base, const FieldParseEntry& entry) {
  *reinterpret_cast<unsigned char*>(base + entry.has_offset) |= entry.has_mask;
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

// The entry of a field numbered at or above the dense count, or the kEnd
// entry. Writers emit fields in number order, so the field is most often a
// few entries after `next`, the entry after the last one matched; only a
// number out of order or far ahead is searched for in halves.
const FieldParseEntry* FindEntryAbove(const MessageParseTable* table,
                                      const FieldParseEntry* next, uint32_t number) {
  const FieldParseEntry* const entries = table->entries;
  const FieldParseEntry* const end = entries + table->entry_count;
  // Extensions and unknown fields are most often numbered above every field.
  if (entries == end || (end[-1].tag >> 3) < number) return end;
  uint32_t low = 0;
  if (next != end && (next->tag >> 3) <= number) {
    for (int i = 0; i < 4 && next != end; ++i, ++next) {
      const uint32_t next_number = next->tag >> 3;
      if (next_number == number) return next;
      if (next_number > number) return end;
    }
    low = static_cast<uint32_t>(next - entries);
  }
  // By index: halving a distance between entries would divide by their size.
  uint32_t high = table->entry_count;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const uint32_t middle_number = entries[middle].tag >> 3;
    if (middle_number == number) return entries + middle;
    if (middle_number < number) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return end;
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

// The singular sub-message of `entry`, made (on `arena`) when absent.
TVX_ALWAYS_INLINE MessageLite* SingularSubMessage(char* base, Arena* arena,
                                                  const FieldParseEntry& entry) {
  MessageLite* sub = LoadMessagePointer(base, entry.offset);
  if (sub == nullptr) {
    sub = entry.aux.sub_table->new_message(arena);
    std::memcpy(base + entry.offset, &sub, sizeof(sub));
  }
  return sub;
}

// Reports a required field left unset as the loop ends.
void CheckRequiredFields(const char* base, const MessageParseTable* table,
                         ChunkedParseInput* input) {
  const auto* words = reinterpret_cast<const uint32_t*>(base + table->has_bits_offset);
  for (uint32_t i = 0; i < table->required_word_count; ++i) {
    const uint32_t word = words[i];
    if ((word & table->required_masks[i]) != table->required_masks[i]) {
      input->NoteRequiredFieldsUnverified();
      return;
    }
  }
}

// The state of a message whose sub-message or group the loop has entered.
struct EnclosingMessage {
  char* base;
  const MessageParseTable* table;
  const FieldParseEntry* next;
  Arena* arena;
  union {
    int old_limit;      // a sub-message's, for LeaveNested
    // A group's: the `group_top` of the group entered before it, as its
    // distance in bytes from the start of the array (an index would cost a
    // division).
    int old_group_top;
  };
  uint32_t group_start_tag;  // a group's, for LeaveGroup
};
// A group's state fills the padding after `old_limit`: a deep chain costs
// the stack this array's size once every kMaxEnclosingMessages levels.
static_assert(sizeof(EnclosingMessage) == 40);

// Sub-messages and groups deeper than this within one call recurse into a
// new call.
constexpr int kMaxEnclosingMessages = 24;

}  // namespace

// The loop is written as labelled handlers, one per kind, each ending in
// its own copy of the read of the next tag, the entry lookup and the
// indirect jump to the next handler (copies the compiler may still merge):
// a branch predictor can then learn which kind follows which, as it would
// across the cases of a generated loop. A field costs what a generated loop
// inlines, one more load for its dense index slot, which holds its kind,
// and one for its entry's offsets, which the jump does not wait for. On
// entering a message and after a singular scalar or string field the next
// tag goes straight to the dense index; everywhere else (after a repeated
// field, after a sub-message or group, after an unknown field) it is first
// compared with the predicted entry's. What is rare (a limit or a chunk
// end, a tag of more than two bytes, a number above the dense index, a
// field the table does not list) leaves through shared slow paths.
//
// A sub-message or group of a table-driven type is parsed in the same
// call: the loop saves its message's state, continues with the
// sub-message's, and takes its own back at the sub-message's end, which
// spares each sub-message a call's entry and exit, and a deep chain of them
// the stack of a call a level: the chain recurses only once every
// kMaxEnclosingMessages levels.
const char* TableParseFields(MessageLite* message, const MessageParseTable* table,
                             const char* ptr, ChunkedParseInput* input) {
  // In kind order.
  static const void* const kHandlers[] = {
      &&varint32,        &&varint64,        &&zigzag32,         &&zigzag64,
      &&boolean,         &&fixed32,         &&fixed64,          &&closed_enum,
      &&string,          &&utf8_string,     &&message_field,    &&group_field,
      &&repeated_scalar, &&repeated_string, &&repeated_string,  &&repeated_message,
      &&repeated_group,  &&other_field};
  static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) ==
                static_cast<size_t>(FieldParseKind::kEnd) + 1);
  char* base = reinterpret_cast<char*>(message);
  Arena* arena = message->GetArena();
  // The entry after the last one matched, where a search for a number above
  // the dense index starts (writers emit fields in number order); a repeated
  // field's own entry, which its next element most often matches. The
  // entries end with the kEnd entry, whose tag 0 ends the loop.
  const FieldParseEntry* next = table->entries;
  const FieldParseEntry* entry;
  uint32_t tag;
  MessageLite* sub;
  EnclosingMessage enclosing[kMaxEnclosingMessages];
  // The innermost entered message's state, or `enclosing` at the top.
  EnclosingMessage* top = enclosing;
  // `top` just after entering the innermost entered group (`enclosing`
  // while none is): `top` is equal to it while that group is the current
  // message. A group ends only on its end tag, so the shortcut of a
  // sub-message ending at its limit is never taken there, and a sub-message
  // pays nothing for the groups: its entry and its leave do not touch this.
  EnclosingMessage* group_top = enclosing;
#define TVX_DISPATCH(entry_ptr) goto* kHandlers[static_cast<uint8_t>((entry_ptr)->kind)]
// The field of a number below the dense count: the jump waits on the slot
// alone, the entry is loaded beside it.
#define TVX_DISPATCH_DENSE(number)                                            \
  {                                                                           \
    const DenseSlot& slot = table->dense_index[number];                       \
    entry = SlotEntry(table, slot);                                           \
    if (TVX_PREDICT_TRUE(slot.tag_low == static_cast<uint8_t>(tag))) {        \
      goto* kHandlers[static_cast<uint8_t>(slot.kind)];                       \
    }                                                                         \
    goto dense_mismatch;                                                      \
  }
#define TVX_CHECK_PTR()                              \
  if (TVX_PREDICT_FALSE(ptr == nullptr)) goto fail;
// The end of every handler, `next` set: the next tag in one or two bytes,
// then (with `predict`) the entry `next`, then the dense index. The
// prediction pays after a repeated field, whose elements follow each other,
// but not after a singular scalar or string: in the payloads of large
// schemas the entry after such a field is its successor about half the
// time, and a mispredicted test then costs more than the index saves
// (dataset 3 parses 5-10% faster without it; dataset 4 the same). Nor on
// entering a message: its first field is often absent, and the test reads
// the first entry's line, which the dense slot's jump does not wait for
// (dataset 4 parses about 3% faster without it; taken out everywhere,
// dataset 4 loses 5%). The input's limit_end() is read where it is
// compared: a compare with memory costs what one with a register does, and
// a copy held in the loop took a register whose values the loop then kept
// on the stack.
#define TVX_READ_FIELD(predict)                                                \
  {                                                                            \
    if (TVX_PREDICT_FALSE(ptr >= input->limit_end())) goto at_limit;           \
    tag = static_cast<uint8_t>(ptr[0]);                                        \
    if (TVX_PREDICT_TRUE(tag < 0x80)) {                                        \
      ++ptr;                                                                   \
      if ((predict) && TVX_PREDICT_TRUE(tag == next->tag)) {                   \
        entry = next;                                                          \
        TVX_DISPATCH(entry);                                                   \
      }                                                                        \
      /* Below kMinDenseCount: in the dense index. */                          \
    } else {                                                                   \
      const uint32_t second = static_cast<uint8_t>(ptr[1]);                    \
      if (TVX_PREDICT_FALSE(second >= 0x80)) goto long_tag;                    \
      tag += (second - 1) << 7;                                                \
      ptr += 2;                                                                \
      if ((predict) && TVX_PREDICT_TRUE(tag == next->tag)) {                   \
        entry = next;                                                          \
        TVX_DISPATCH(entry);                                                   \
      }                                                                        \
      if (TVX_PREDICT_FALSE((tag >> 3) >= table->dense_count)) {               \
        goto above_dense;                                                      \
      }                                                                        \
    }                                                                          \
    TVX_DISPATCH_DENSE(tag >> 3)                                               \
  }

#define TVX_NEXT_FIELD() TVX_READ_FIELD(true)
#define TVX_NEXT_FIELD_UNPREDICTED() TVX_READ_FIELD(false)
// After the current message's state is saved at `top`, continues with
// `sub`'s, whose first field follows.
#define TVX_ENTER(sub_table)                                               \
  ++top;                                                                   \
  base = reinterpret_cast<char*>(sub);                                     \
  table = (sub_table);                                                     \
  next = table->entries;                                                   \
  arena = sub->GetArena();                                                 \
  TVX_NEXT_FIELD_UNPREDICTED()

  TVX_NEXT_FIELD_UNPREDICTED()

at_limit:
  // Most often an entered sub-message ends here: exactly at its limit, which
  // lies inside the current buffer (where AtEnd would answer true and keep
  // `ptr`).
  if (top != group_top && ptr == input->limit_end() && ptr < input->buffer_end()) {
    goto leave_sub_message;
  }
  if (input->AtEnd(&ptr)) goto loop_end;
  // Another field follows, possibly in a new chunk.
  TVX_NEXT_FIELD()

long_tag:
  ptr = ReadTag(ptr, &tag);
  TVX_CHECK_PTR()
  if (tag == next->tag) {
    entry = next;
    TVX_DISPATCH(entry);
  }
  if ((tag >> 3) < table->dense_count) TVX_DISPATCH_DENSE(tag >> 3)
above_dense:
  entry = FindEntryAbove(table, next, tag >> 3);
  if (TVX_PREDICT_TRUE(entry->tag == tag)) TVX_DISPATCH(entry);
  goto mismatch;
dense_mismatch:
  // No field has the number (the slot of the kEnd entry, whose entry is not
  // read), or it came with another wire type.
  if (table->dense_index[tag >> 3].kind != FieldParseKind::kRepeatedScalar) goto other_field;
mismatch:
  // No field has the number (the kEnd entry), or it came with another wire
  // type, which only a repeated scalar takes.
  if (IsOtherForm(*entry, tag)) goto repeated_scalar;
other_field:
  // `tag` is none of the type's fields: it ends the loop, or it is an
  // extension or an unknown field.
  if (input->EndsFieldLoop(tag)) goto loop_end;
  ptr = ParseOtherField(reinterpret_cast<MessageLite*>(base), table, tag, ptr, input);
  TVX_CHECK_PTR()
  TVX_NEXT_FIELD()

loop_end:
  // The end of the current message's fields; `ptr` is null when the input
  // ended inside a field or overran the limit.
  if (TVX_PREDICT_FALSE(table->required_word_count != 0)) {
    CheckRequiredFields(base, table, input);
  }
  if (top == enclosing) return ptr;
  if (ptr == nullptr) goto fail;
  // An entered group ends on its own end tag, and only there; an entered
  // sub-message at its limit, and only there.
  if (top == group_top) goto leave_group;
  goto leave_checked;
leave_sub_message:
  if (TVX_PREDICT_FALSE(table->required_word_count != 0)) {
    CheckRequiredFields(base, table, input);
  }
leave_checked:
  --top;
  if (!input->LeaveNested(top->old_limit)) goto fail;
restore_enclosing:
  base = top->base;
  table = top->table;
  next = top->next;
  arena = top->arena;
  TVX_NEXT_FIELD()
leave_group:
  --top;
  group_top = reinterpret_cast<EnclosingMessage*>(reinterpret_cast<char*>(enclosing) +
                                                   top->old_group_top);
  if (!input->LeaveGroup(top->group_start_tag)) goto fail;
  goto restore_enclosing;

fail:
  return nullptr;

// A singular string field's value: a short one copied in place inline, the
// rest through the out-of-line part of the read.
#if defined(__cpp_lib_string_resize_and_overwrite)
#define TVX_READ_STRING(field)                                                       \
  if (const char* after = ReadShortStringInPlace(field, ptr, input);               \
      TVX_PREDICT_TRUE(after != nullptr)) {                                          \
    ptr = after;                                                                     \
  } else {                                                                           \
    ptr = ParseSingularStringFieldSlow(field, arena, ptr, input);                    \
    TVX_CHECK_PTR()                                                                  \
  }
#else
#define TVX_READ_STRING(field)                                \
  ptr = ParseSingularStringField(field, arena, ptr, input); \
  TVX_CHECK_PTR()
#endif

// A singular varint field: the value as stored, `decoded` of `value`.
#define TVX_SINGULAR_VARINT(label, decoded)             \
  label: {                                              \
    uint64_t value;                                     \
    ptr = ReadVarint64(ptr, &value);                    \
    TVX_CHECK_PTR()                                     \
    StoreAt(base, entry->offset, decoded);              \
    SetHasBit(base, *entry);                            \
    next = entry + 1;                                   \
    TVX_NEXT_FIELD_UNPREDICTED()                        \
  }
TVX_SINGULAR_VARINT(varint32, static_cast<uint32_t>(value))
TVX_SINGULAR_VARINT(varint64, value)
TVX_SINGULAR_VARINT(zigzag32, WireFormatLite::ZigZagDecode32(static_cast<uint32_t>(value)))
TVX_SINGULAR_VARINT(zigzag64, WireFormatLite::ZigZagDecode64(value))
TVX_SINGULAR_VARINT(boolean, value != 0)
fixed32:
  std::memcpy(base + entry->offset, ptr, 4);
  ptr += 4;
  SetHasBit(base, *entry);
  next = entry + 1;
  TVX_NEXT_FIELD_UNPREDICTED()
fixed64:
  std::memcpy(base + entry->offset, ptr, 8);
  ptr += 8;
  SetHasBit(base, *entry);
  next = entry + 1;
  TVX_NEXT_FIELD_UNPREDICTED()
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
  TVX_NEXT_FIELD_UNPREDICTED()
}
string: {
  SetHasBit(base, *entry);
  auto* field = MemberAt<ArenaStringPtr>(base, entry->offset);
  TVX_READ_STRING(field)
  next = entry + 1;
  TVX_NEXT_FIELD_UNPREDICTED()
}
utf8_string: {
  SetHasBit(base, *entry);
  auto* field = MemberAt<ArenaStringPtr>(base, entry->offset);
  TVX_READ_STRING(field)
  const std::string& value = field->Get();
  if (!CheckParsedUtf8(value.data(), static_cast<int>(value.size()), entry->aux.field_name)) {
    goto fail;
  }
  next = entry + 1;
  TVX_NEXT_FIELD_UNPREDICTED()
}
message_field:
  SetHasBit(base, *entry);
  sub = SingularSubMessage(base, arena, *entry);
  next = entry + 1;
  goto enter_sub_message;
repeated_message:
  sub = entry->aux.sub_table->add_message(MemberAt<RepeatedPtrFieldBase>(base, entry->offset));
  next = entry;
  goto enter_sub_message;
enter_sub_message: {
  // `sub` of field `entry`, its length at `ptr`; `next` is set.
  const MessageParseTable* const sub_table = entry->aux.sub_table;
  if (input->SkipsEmptySubMessage(ptr)) {
    // Nearly half the sub-messages of real payloads are empty.
    if (sub_table->required_word_count != 0) input->NoteRequiredFieldsUnverified();
    ++ptr;
    TVX_NEXT_FIELD()
  }
  if (sub_table->parse_fields != nullptr || top == enclosing + kMaxEnclosingMessages) {
    ptr = ParseSubMessage<false>(sub, sub_table, tag, ptr, input);
    TVX_CHECK_PTR()
    TVX_NEXT_FIELD()
  }
  int old_limit;
  ptr = input->BeginNested(ptr, &old_limit);
  TVX_CHECK_PTR()
  // The group start tag is left unwritten: only a group's is read.
  top->base = base;
  top->table = table;
  top->next = next;
  top->arena = arena;
  top->old_limit = old_limit;
  TVX_ENTER(sub_table)
}
// A group's start tag is `tag`, and the entry's: the group paths take the
// entry's, which frees `tag` early (the loop then runs fewer instructions).
// Each handler keeps its own call for a type with a generated loop or past
// the deepest state: shared, the loop ran more instructions.
group_field:
  SetHasBit(base, *entry);
  sub = SingularSubMessage(base, arena, *entry);
  if (TVX_PREDICT_FALSE(entry->aux.sub_table->parse_fields != nullptr ||
                        top == enclosing + kMaxEnclosingMessages)) {
    ptr = ParseSubMessage<true>(sub, entry->aux.sub_table, entry->tag, ptr, input);
    TVX_CHECK_PTR()
    next = entry + 1;
    TVX_NEXT_FIELD_UNPREDICTED()
  }
  next = entry + 1;
  goto enter_group;
repeated_group:
  sub = entry->aux.sub_table->add_message(MemberAt<RepeatedPtrFieldBase>(base, entry->offset));
  if (TVX_PREDICT_FALSE(entry->aux.sub_table->parse_fields != nullptr ||
                        top == enclosing + kMaxEnclosingMessages)) {
    ptr = ParseSubMessage<true>(sub, entry->aux.sub_table, entry->tag, ptr, input);
    TVX_CHECK_PTR()
    next = entry;
    TVX_NEXT_FIELD()
  }
  next = entry;
enter_group:
  // `sub` of group field `entry`, whose start tag was read; `next` is set.
  if (!input->BeginGroup()) goto fail;
  *top = {base, table, next, arena,
          {static_cast<int>(reinterpret_cast<char*>(group_top) -
                            reinterpret_cast<char*>(enclosing))},
          entry->tag};
  group_top = top + 1;
  TVX_ENTER(entry->aux.sub_table)
repeated_scalar:
  ptr = ParseRepeatedScalar(base, table, *entry, tag, ptr, input);
  TVX_CHECK_PTR()
  next = entry;
  TVX_NEXT_FIELD()
repeated_string:
  // Reads the whole run of elements under this tag.
  ptr = ParseRepeatedStringField(
      MemberAt<RepeatedPtrField<std::string>>(base, entry->offset), tag, ptr, input,
      entry->kind == FieldParseKind::kRepeatedUtf8String ? entry->aux.field_name : nullptr);
  TVX_CHECK_PTR()
  next = entry + 1;
  TVX_NEXT_FIELD()

#undef TVX_SINGULAR_VARINT
#undef TVX_READ_STRING
#undef TVX_CHECK_PTR
#undef TVX_NEXT_FIELD
#undef TVX_NEXT_FIELD_UNPREDICTED
#undef TVX_ENTER
#undef TVX_READ_FIELD
#undef TVX_DISPATCH_DENSE
#undef TVX_DISPATCH
}

}  // namespace veltra::tarvex::internal
