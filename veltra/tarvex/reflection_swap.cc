// Swapping whole messages and single fields through Reflection.
//
// Between owners of the same arena (or two heap owners) every exchange is
// an exchange of words: containers, string words, sub-message pointers and
// has-bit words move, nothing is copied. Across arenas ownership cannot
// move, so contents are copied and each arena keeps owning only what it
// allocated. The shallow variants move words regardless of arenas; their
// caller vouches that both messages live in the same memory.
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/cpp_type_dispatch.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {

using internal::ArenaStringPtr;

namespace {

// Exchanges the values of two string words whose unset state is
// `default_value`. Same arena: the words move. Otherwise each side receives
// a copy made on its own arena, and a side left without a value returns to
// the default (its heap string freed).
void SwapStringWords(const std::string* default_value, ArenaStringPtr* word1, Arena* arena1,
                     ArenaStringPtr* word2, Arena* arena2) {
  // Two heap owners both have a null arena and so take this path too.
  if (arena1 == arena2) {
    std::swap(*word1, *word2);
    return;
  }
  // Both states are read before anything is written, because the steps below change the words
  // these tests look at.
  const bool default1 = word1->IsDefault(default_value);
  const bool default2 = word2->IsDefault(default_value);
  if (default1 && default2) return;
  if (default1 || default2) {
    // If word1 is the unset one, word2's text is copied onto arena1, and word2 is then released
    // under arena2. The copy has to come first, as the release may free the text it reads from.
    ArenaStringPtr* empty = default1 ? word1 : word2;
    ArenaStringPtr* full = default1 ? word2 : word1;
    empty->SetWithDefault(default_value, full->Get(), default1 ? arena1 : arena2);
    full->DestroyUnlessDefault(default_value, default1 ? arena2 : arena1);
    // The released word still carries its old pointer, so it is pointed back at the default before
    // anyone can read or free it again.
    full->UnsafeSetDefault(default_value);
    return;
  }
  // With both sides set, word1's text is saved before word1 is overwritten. Each word is given its
  // own arena, so neither ends up holding memory of the other.
  std::string temporary = word1->Get();
  word1->SetWithDefault(default_value, word2->Get(), arena1);
  word2->SetByMoveWithDefault(default_value, std::move(temporary), arena2);
}

template <typename T>
void SwapRepeatedScalars(void* field1, void* field2) {
  static_cast<RepeatedField<T>*>(field1)->Swap(static_cast<RepeatedField<T>*>(field2));
}

template <typename T>
void SwapValues(void* value1, void* value2) {
  std::swap(*static_cast<T*>(value1), *static_cast<T*>(value2));
}

[[noreturn]] void UnimplementedType(int cpp_type, const char* text) {
  // A FATAL log entry ends the process, which is what lets the function be noreturn and the
  // switches that call it have no return value after it.
  TVX_LOG(FATAL).AppendText(text).AppendInt32(cpp_type);
  __builtin_unreachable();
}

// Both messages of a swap must use this very reflection: the exact class
// matters, not just the descriptor. `call` names the swap in the message.
void CheckSwapArguments(const Message* message1, const Message* message2,
                        const Reflection* reflection, const Descriptor* type, const char* call) {
  const Message* const arguments[2] = {message1, message2};
  static constexpr const char* kFailedChecks[2] = {
      "CHECK failed: (message1->GetReflection()) == (this): First argument to ",
      "CHECK failed: (message2->GetReflection()) == (this): Second argument to "};
  // The arguments are tested in order, so if both are wrong the first one is reported.
  for (int i = 0; i < 2; ++i) {
    if (__builtin_expect(arguments[i]->GetReflection() == reflection, 1)) continue;
    TVX_LOG(FATAL)
        .AppendText(kFailedChecks[i])
        .AppendText(call)
        .AppendText("() (of type \"")
        .AppendString(arguments[i]->GetDescriptor()->full_name())
        .AppendText("\") is not compatible with this reflection object (which is for type \"")
        .AppendString(type->full_name())
        .AppendText("\").  Note that the exact same class is required; not just the same "
                    "descriptor.");
  }
}

}  // namespace

// --- Whole messages --------------------------------------------------------------------

void Reflection::Swap(Message* message1, Message* message2) const {
  // Swapping a message with itself has no effect, and returning early keeps the member exchanges
  // below from working on the same storage twice.
  if (message1 == message2) return;
  CheckSwapArguments(message1, message2, this, type_, "Swap");

  if (message1->OwningArena() != message2->OwningArena()) {
    // When both messages are on arenas, but different ones, message1 takes this role.
    Message* on_arena = message1->OwningArena() != nullptr ? message1 : message2;
    Message* other = on_arena == message1 ? message2 : message1;
    // The temporary lives on the arena, which frees it.
    Message* temporary = on_arena->NewInstanceOnArena(on_arena->OwningArena());
    // The temporary must take other's content before other is overwritten. For message1 on an
    // arena with a=1 and message2 on the heap with a=2: the temporary gets 2, message2 becomes 1,
    // and the inner Swap gives message1 the 2.
    temporary->MergeFromMessage(*other);
    other->CopyFrom(*on_arena);
    // Both messages now share an arena, so this call goes to the member-by-member exchange and
    // does not recurse again.
    Swap(on_arena, temporary);
    return;
  }

  for (int i = 0; i <= last_field_index_; ++i) {
    const FieldDescriptor* field = type_->field(i);
    // Members of a real oneof share one slot and are left to the next loop, which swaps each oneof
    // once. Swapping them here would exchange the same slot once per member.
    if (RealOneofOf(field) == nullptr) SwapField(message1, message2, field);
  }
  for (int i = 0; i < type_->oneof_decl_count(); ++i) {
    const OneofDescriptor* oneof = type_->oneof_decl(i);
    if (!IsSyntheticOneof(oneof)) SwapOneofMembers(message1, message2, oneof);
  }
  // Has to come after the field loop: SwapField leaves presence bits alone, and SwapMessageField
  // still reads the old bits to tell whether a sub-message is set.
  SwapPresenceWords(message1, message2);
  if (layout_.extension_set_offset != -1) {
    MutableExtensionSetOf(message1)->Swap(MutableExtensionSetOf(message2));
  }
  UnknownFieldsForWrite(message1)->Swap(UnknownFieldsForWrite(message2));
}

void Reflection::SwapShallow(Message* message1, Message* message2) const {
  if (message1 == message2) return;
  // The metadata word moves as a whole, so the unknown fields go along with it and need no step of
  // their own as in Swap.
  std::swap(*reinterpret_cast<uintptr_t*>(MutableMetadataWord(message1)),
            *reinterpret_cast<uintptr_t*>(MutableMetadataWord(message2)));
  for (int i = 0; i <= last_field_index_; ++i) {
    const FieldDescriptor* field = type_->field(i);
    if (RealOneofOf(field) == nullptr) SwapFieldShallow(message1, message2, field);
  }
  for (int i = 0; i < type_->oneof_decl_count(); ++i) {
    const OneofDescriptor* oneof = type_->oneof_decl(i);
    if (!IsSyntheticOneof(oneof)) SwapOneofMembersShallow(message1, message2, oneof);
  }
  // The has-bit words are exchanged once for all fields, since SwapFieldShallow moves only the
  // storage.
  SwapPresenceWords(message1, message2);
  if (layout_.extension_set_offset != -1) {
    MutableExtensionSetOf(message1)->SwapStorage(MutableExtensionSetOf(message2));
  }
}

void Reflection::SwapPresenceWords(Message* message1, Message* message2) const {
  // An offset of -1 marks a layout without has-bit words, so there is nothing to exchange.
  if (layout_.presence_words_offset == -1) return;
  // One bit per field that is neither repeated nor in a real oneof, but
  // never more words than the has-bit indexes of the layout reach.
  int fields_with_presence = 0;
  int32_t highest_bit = -1;
  for (int i = 0; i <= last_field_index_; ++i) {
    const FieldDescriptor* field = type_->field(i);
    if (!field->is_repeated() && RealOneofOf(field) == nullptr) ++fields_with_presence;
    if (layout_.presence_bits[i] > highest_bit) highest_bit = layout_.presence_bits[i];
  }
  // Both counts round up to whole 32-bit words. With 40 counted fields and a highest index of 31,
  // the first gives (40 + 31) / 32 = 2 and the second (31 + 1 + 31) / 32 = 1, so one word is
  // swapped. If no field has an index, highest_bit stays -1 and the second count is 0.
  int words = (fields_with_presence + 31) / 32;
  const int layout_words = (highest_bit + 1 + 31) / 32;
  if (words > layout_words) words = layout_words;
  uint32_t* words1 = MutablePresenceWords(message1);
  uint32_t* words2 = MutablePresenceWords(message2);
  // Whole words are swapped, so this is right only when all fields outside oneofs change sides. A
  // swap of listed fields uses SwapPresenceBit instead.
  for (int i = 0; i < words; ++i) std::swap(words1[i], words2[i]);
}

// --- Listed fields -----------------------------------------------------------------------

void Reflection::SwapFields(Message* message1, Message* message2,
                            const std::vector<const FieldDescriptor*>& fields) const {
  SwapFieldsImpl(message1, message2, fields, false);
}

void Reflection::SwapFieldsShallow(Message* message1, Message* message2,
                                   const std::vector<const FieldDescriptor*>& fields) const {
  SwapFieldsImpl(message1, message2, fields, true);
}

// Common body of both public variants; `shallow` only selects which helper does each exchange.
// Unlike Swap, it moves presence field by field, because fields that are not listed must keep
// their bits.
void Reflection::SwapFieldsImpl(Message* message1, Message* message2,
                                const std::vector<const FieldDescriptor*>& fields,
                                bool shallow) const {
  if (message1 == message2) return;
  CheckSwapArguments(message1, message2, this, type_, "SwapFields");
  // The whole oneof is swapped when its first listed member comes up. If members 3 and 4 of one
  // oneof are both listed, a second exchange for member 4 would put everything back, so the
  // oneof's index is remembered. Ordinary fields are not tracked: one that is listed twice is
  // swapped twice.
  std::set<int> oneofs_done;
  for (const FieldDescriptor* field : fields) {
    if (field->is_extension()) {
      internal::ExtensionSet* set1 = MutableExtensionSetOf(message1);
      if (shallow) {
        set1->SwapExtensionSameArena(MutableExtensionSetOf(message2), field->number());
      } else {
        set1->SwapExtension(MutableExtensionSetOf(message2), field->number());
      }
      continue;
    }
    if (const OneofDescriptor* oneof = RealOneofOf(field)) {
      if (!oneofs_done.insert(oneof->index()).second) continue;
      if (shallow) {
        SwapOneofMembersShallow(message1, message2, oneof);
      } else {
        SwapOneofMembers(message1, message2, oneof);
      }
      continue;
    }
    if (shallow) {
      SwapFieldShallow(message1, message2, field);
    } else {
      SwapField(message1, message2, field);
    }
    // Follows the exchange of the value, since SwapMessageField leaves the bits in their old
    // places for this step. Repeated fields have no presence bit.
    if (!field->is_repeated()) SwapPresenceBit(message1, message2, field);
  }
}

void Reflection::SwapPresenceBit(Message* message1, Message* message2,
                                 const FieldDescriptor* field) const {
  if (layout_.presence_words_offset == -1) return;
  // Both bits are read before either is written; otherwise the second message would get back the
  // bit it has just given away.
  const bool had1 = HasBit(*message1, field);
  const bool had2 = HasBit(*message2, field);
  if (had2) {
    SetPresenceBit(message1, field);
  } else {
    ClearPresenceBit(message1, field);
  }
  if (had1) {
    SetPresenceBit(message2, field);
  } else {
    ClearPresenceBit(message2, field);
  }
}

// --- One field outside real oneofs ----------------------------------------------------------

void Reflection::SwapField(Message* message1, Message* message2,
                           const FieldDescriptor* field) const {
  void* raw1 = MutableRaw<char>(message1, field);
  void* raw2 = MutableRaw<char>(message2, field);
  // The cpp type is kept as a plain int so that a value outside the enum can still be reported by
  // number.
  const int cpp_type = field->cpp_type();
  if (field->is_repeated()) {
    // Returning the void result of the dispatch ends the function here, so the switch below sees
    // singular fields only.
    return internal::DispatchByCppType(
        cpp_type,
        [&](auto tag) {
          using Tag = decltype(tag);
          if constexpr (Tag::cpp_type == FieldDescriptor::CPPTYPE_STRING) {
            // Exchanges the containers on one arena, copies across arenas.
            static_cast<RepeatedPtrField<std::string>*>(raw1)->Swap(
                static_cast<RepeatedPtrField<std::string>*>(raw2));
          } else if constexpr (Tag::cpp_type == FieldDescriptor::CPPTYPE_MESSAGE) {
            SwapMessageArrayField(message1, message2, field);
          } else {
            SwapRepeatedScalars<typename Tag::type>(raw1, raw2);
          }
        },
        [&] { UnimplementedType(cpp_type, "Unimplemented type: "); });
  }
  switch (cpp_type) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_FLOAT:
    case FieldDescriptor::CPPTYPE_ENUM:
      // Scalars are exchanged by width, not by type. A float moves as its 32 bits, so NaN payloads
      // and the sign of -0.0 survive.
      return SwapValues<uint32_t>(raw1, raw2);
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT64:
    case FieldDescriptor::CPPTYPE_DOUBLE:
      return SwapValues<uint64_t>(raw1, raw2);
    case FieldDescriptor::CPPTYPE_BOOL:
      return SwapValues<uint8_t>(raw1, raw2);
    case FieldDescriptor::CPPTYPE_STRING:
      if (IsInlineString(field)) return SwapInPlaceString(message1, message2, field);
      return SwapStringField(message1, message2, field);
    case FieldDescriptor::CPPTYPE_MESSAGE:
      return SwapMessageField(message1, MessageArena(*message1), message2,
                              MessageArena(*message2), field);
    default:
      UnimplementedType(cpp_type, "Unimplemented type: ");
  }
}

// Moves container words and pointers without looking at arenas, so both messages must own their
// memory in the same way. Otherwise a heap message could end up deleting an object that an arena
// owns.
void Reflection::SwapFieldShallow(Message* message1, Message* message2,
                                  const FieldDescriptor* field) const {
  void* raw1 = MutableRaw<char>(message1, field);
  void* raw2 = MutableRaw<char>(message2, field);
  const int cpp_type = field->cpp_type();
  if (field->is_repeated()) {
    switch (cpp_type) {
      case FieldDescriptor::CPPTYPE_INT32:
      case FieldDescriptor::CPPTYPE_INT64:
      case FieldDescriptor::CPPTYPE_UINT32:
      case FieldDescriptor::CPPTYPE_UINT64:
      case FieldDescriptor::CPPTYPE_DOUBLE:
      case FieldDescriptor::CPPTYPE_FLOAT:
      case FieldDescriptor::CPPTYPE_BOOL:
      case FieldDescriptor::CPPTYPE_ENUM:
        // The element type does not matter to an exchange of the words.
        return static_cast<RepeatedField<int32_t>*>(raw1)->ExchangeStorage(
            static_cast<RepeatedField<int32_t>*>(raw2));
      case FieldDescriptor::CPPTYPE_STRING:
        return static_cast<RepeatedPtrFieldBase*>(raw1)->ExchangeStorage(
            static_cast<RepeatedPtrFieldBase*>(raw2));
      case FieldDescriptor::CPPTYPE_MESSAGE:
        return SwapMessageArrayFieldShallow(message1, message2, field);
      default:
        UnimplementedType(cpp_type, "Unimplemented type: ");
    }
  }
  switch (cpp_type) {
    case FieldDescriptor::CPPTYPE_MESSAGE:
      return SwapValues<Message*>(raw1, raw2);
    case FieldDescriptor::CPPTYPE_STRING:
      if (IsInlineString(field)) return SwapValues<std::string>(raw1, raw2);
      // The whole word is exchanged as an integer, so whatever it encodes besides the address
      // moves along.
      return SwapValues<uintptr_t>(raw1, raw2);
    default:
      // Scalars own no memory, so the ordinary exchange is already shallow for them. An unknown
      // type also goes there and is reported as fatal.
      return SwapField(message1, message2, field);
  }
}

void Reflection::SwapMessageArrayField(Message* message1, Message* message2,
                                       const FieldDescriptor* field) const {
  if (field->is_map()) {
    MutableRaw<MapFieldBase>(message1, field)->Swap(MutableRaw<MapFieldBase>(message2, field));
    return;
  }
  // Exchanges the containers on one arena, copies across arenas.
  MutableRaw<RepeatedPtrField<Message>>(message1, field)
      ->Swap(MutableRaw<RepeatedPtrField<Message>>(message2, field));
}

void Reflection::SwapMessageArrayFieldShallow(Message* message1, Message* message2,
                                              const FieldDescriptor* field) const {
  // A map field has its own container type, so it cannot be cast to RepeatedPtrFieldBase and goes
  // through its own Swap.
  if (field->is_map()) {
    MutableRaw<MapFieldBase>(message1, field)->Swap(MutableRaw<MapFieldBase>(message2, field));
    return;
  }
  MutableRaw<RepeatedPtrFieldBase>(message1, field)
      ->ExchangeStorage(MutableRaw<RepeatedPtrFieldBase>(message2, field));
}

void Reflection::SwapInPlaceString(Message* message1, Message* message2,
                                   const FieldDescriptor* field) const {
  std::string* string1 = MutableRaw<std::string>(message1, field);
  std::string* string2 = MutableRaw<std::string>(message2, field);
  if (MessageArena(*message1) == MessageArena(*message2)) {
    string1->swap(*string2);
    return;
  }
  // The assignments copy the characters, so each string object keeps a buffer of its own and none
  // changes sides.
  std::string temporary = *string1;
  *string1 = *string2;
  *string2 = temporary;
}

void Reflection::SwapStringField(Message* message1, Message* message2,
                                 const FieldDescriptor* field) const {
  // The default pointer is the same for both messages because it comes from the field, which lets
  // SwapStringWords recognise an unset word on either side.
  SwapStringWords(DefaultStringPointer(field), MutableRaw<ArenaStringPtr>(message1, field),
                  MessageArena(*message1), MutableRaw<ArenaStringPtr>(message2, field),
                  MessageArena(*message2));
}

void Reflection::SwapMessageField(Message* message1, Arena* arena1, Message* message2,
                                  Arena* arena2, const FieldDescriptor* field) const {
  Message** sub1 = MutableRaw<Message*>(message1, field);
  Message** sub2 = MutableRaw<Message*>(message2, field);
  // Two different messages do not share a sub-message, so equal pointers mean that both are null
  // and there is nothing to move.
  if (*sub1 == *sub2) return;
  if (arena1 == arena2) {
    std::swap(*sub1, *sub2);
    return;
  }
  if (*sub1 != nullptr && *sub2 != nullptr) {
    (*sub1)->GetReflection()->Swap(*sub1, *sub2);
    return;
  }
  // One side holds a present sub-message: the other side receives a copy
  // in its own memory; the holder's is cleared and keeps its presence bit
  // for the has-bit exchange that follows to move.
  Message* holder = *sub1 != nullptr ? message1 : message2;
  Message** held = holder == message1 ? sub1 : sub2;
  Message** received = holder == message1 ? sub2 : sub1;
  // A sub-message can exist without being present, because ClearField keeps the object when the
  // field has a presence bit. Such a leftover holds no value to hand over.
  if (!HasBit(*holder, field)) return;
  // The copy is made on the receiver's arena, or on the heap if that arena is null. When message1
  // is the holder, the receiver is message2 and the arena is arena2.
  Message* copy = (*held)->NewInstanceOnArena(holder == message1 ? arena2 : arena1);
  *received = copy;
  copy->CopyFrom(**held);
  // ClearField drops the presence bit, so it is set again at once. With message1 as holder the
  // bits are then 1 and 0, and the caller's exchange turns them into 0 and 1, matching where the
  // value now is. Without the second step both sides would end up absent.
  ClearField(holder, field);
  SetPresenceBit(holder, field);
}

// --- Real oneofs ---------------------------------------------------------------------------------

namespace {

// The value of one oneof member, taken out of a message.
struct OneofValue {
  // Holds the raw bits of a number, or 0 or 1 for a bool; give reads it back by the same member
  // type that take used.
  uint64_t scalar = 0;
  std::string text;
  // Owned by this struct as a bare pointer between take and give, with no destructor to free it,
  // so each value taken must be given to a message.
  Message* sub_message = nullptr;
};

template <typename T>
T ScalarAs(uint64_t bits) {
  T value;
  // Reads the first sizeof(T) bytes. This matches take, which copies a four-byte value to the
  // start of the word, so the pair agrees on either byte order.
  std::memcpy(&value, &bits, sizeof(T));
  return value;
}

}  // namespace

// The two messages may have different members set, or none, so values are lifted out and stored
// again by member instead of exchanging the slot. This also works across arenas, because every
// value in transit is a number, a string copy or a heap object.
void Reflection::SwapOneofMembers(Message* message1, Message* message2,
                                  const OneofDescriptor* oneof) const {
  const uint32_t case1 = OneofCaseWord(*message1, oneof);
  const uint32_t case2 = OneofCaseWord(*message2, oneof);
  const FieldDescriptor* member1 =
      case1 != 0 ? type_->FindFieldByNumber(static_cast<int>(case1)) : nullptr;
  const FieldDescriptor* member2 =
      case2 != 0 ? type_->FindFieldByNumber(static_cast<int>(case2)) : nullptr;

  // Takes the member's value out of `from`: scalars by their bits, strings
  // by copy, sub-messages detached (a heap copy when `from` is on an arena,
  // which keeps the original).
  auto take = [this](Message* from, const FieldDescriptor* member) {
    OneofValue value;
    const int cpp_type = member->cpp_type();
    switch (cpp_type) {
      case FieldDescriptor::CPPTYPE_INT32:
      case FieldDescriptor::CPPTYPE_UINT32:
      case FieldDescriptor::CPPTYPE_ENUM:
      case FieldDescriptor::CPPTYPE_FLOAT:
        // Copying bits instead of converting keeps a float's pattern intact and lets all four-byte
        // types share one case.
        std::memcpy(&value.scalar, &GetRaw<uint32_t>(*from, member), 4);
        break;
      case FieldDescriptor::CPPTYPE_INT64:
      case FieldDescriptor::CPPTYPE_UINT64:
      case FieldDescriptor::CPPTYPE_DOUBLE:
        value.scalar = GetRaw<uint64_t>(*from, member);
        break;
      case FieldDescriptor::CPPTYPE_BOOL:
        value.scalar = GetRaw<uint8_t>(*from, member);
        break;
      case FieldDescriptor::CPPTYPE_STRING:
        value.text = GetString(*from, member);
        break;
      case FieldDescriptor::CPPTYPE_MESSAGE: {
        value.sub_message = UnsafeArenaReleaseMessage(from, member);
        if (value.sub_message != nullptr && MessageArena(*from) != nullptr) {
          // NewInstance makes the copy on the heap, so the value handed on has no tie to the arena
          // of `from`. The arena still frees the original.
          Message* copy = static_cast<Message*>(value.sub_message->NewInstance());
          copy->CopyFrom(*value.sub_message);
          value.sub_message = copy;
        }
        break;
      }
      default:
        UnimplementedType(cpp_type, "unimplemented type: ");
    }
    return value;
  };
  // Gives `to` the member's value; storing clears whatever `to` held.
  auto give = [this](Message* to, const FieldDescriptor* member, OneofValue& value) {
    const int cpp_type = member->cpp_type();
    internal::DispatchByCppType(
        cpp_type,
        [&](auto tag) {
          using Tag = decltype(tag);
          using T = typename Tag::type;
          if constexpr (Tag::cpp_type == FieldDescriptor::CPPTYPE_STRING) {
            SetStringByValue(to, member, std::move(value.text));
          } else if constexpr (Tag::cpp_type == FieldDescriptor::CPPTYPE_MESSAGE) {
            // Ownership of the sub-message passes to `to` here, which ends the struct's hold on
            // it.
            SetAllocatedMessage(to, value.sub_message, member);
          } else if constexpr (std::is_same_v<T, bool>) {
            // A bool is rebuilt by comparison, because take stored it as a number and not as
            // leading bytes.
            StoreField<bool>(to, member, value.scalar != 0);
          } else {
            StoreField<T>(to, member, ScalarAs<T>(value.scalar));
          }
        },
        [&] { UnimplementedType(cpp_type, "unimplemented type: "); });
  };

  OneofValue saved1;
  // message1's value must be out before message2's is stored there, because that store clears the
  // oneof. For message1 with member 3 and message2 with member 5, message1 ends with 5 and
  // message2 with 3.
  if (member1 != nullptr) saved1 = take(message1, member1);
  if (member2 != nullptr) {
    OneofValue value2 = take(message2, member2);
    give(message1, member2, value2);
  } else {
    // message2 had nothing set, so message1 must end up with nothing set as well.
    ClearOneof(message1, oneof);
  }
  if (member1 != nullptr) {
    give(message2, member1, saved1);
  } else {
    ClearOneof(message2, oneof);
  }
}

void Reflection::SwapOneofMembersShallow(Message* message1, Message* message2,
                                         const OneofDescriptor* oneof) const {
  uint32_t* case1 = MutableOneofCase(message1, oneof);
  uint32_t* case2 = MutableOneofCase(message2, oneof);
  const FieldDescriptor* member1 =
      *case1 != 0 ? type_->FindFieldByNumber(static_cast<int>(*case1)) : nullptr;
  const FieldDescriptor* member2 =
      *case2 != 0 ? type_->FindFieldByNumber(static_cast<int>(*case2)) : nullptr;
  // The test covers both sides, since one in-place string is enough to rule out a byte copy. It
  // comes before anything is changed, so the fallback starts from untouched messages.
  if ((member1 != nullptr && IsInlineString(member1)) ||
      (member2 != nullptr && IsInlineString(member2))) {
    // String objects held in place cannot move as words.
    SwapOneofMembers(message1, message2, oneof);
    return;
  }
  // Each member's storage word (of its own width) moves to the other
  // message; the case words follow.
  auto width = [](const FieldDescriptor* member) -> size_t {
    switch (member->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
      case FieldDescriptor::CPPTYPE_UINT32:
      case FieldDescriptor::CPPTYPE_ENUM:
      case FieldDescriptor::CPPTYPE_FLOAT:
        return 4;
      case FieldDescriptor::CPPTYPE_BOOL:
        return 1;
      default:
        return 8;
    }
  };
  uint64_t value1 = 0;
  uint64_t value2 = 0;
  // Both values are read before either slot is written, as each write lands in storage the other
  // message's value came from. For a bool in message1 and an int64 in message2, one byte and eight
  // bytes are saved, then message1 receives the eight and message2 the one.
  if (member1 != nullptr) std::memcpy(&value1, MutableRaw<char>(message1, member1), width(member1));
  if (member2 != nullptr) std::memcpy(&value2, MutableRaw<char>(message2, member2), width(member2));
  if (member2 != nullptr) std::memcpy(MutableRaw<char>(message1, member2), &value2, width(member2));
  if (member1 != nullptr) std::memcpy(MutableRaw<char>(message2, member1), &value1, width(member1));
  // Nothing is freed or cleared on the way: each pointer simply has a new holder. The case words
  // change last, so that each again names the member whose bits now lie in its slot.
  std::swap(*case1, *case2);
}

}  // namespace veltra::tarvex
