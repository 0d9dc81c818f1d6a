// Reflection of singular scalar, string and enum fields, and the presence
// test and clearing of any field.
//
// Each accessor makes the usage checks, then handles extensions (in the
// message's ExtensionSet), members of a real oneof (shared storage chosen
// by the case word) and ordinary fields (own storage, has-bit) in that
// order.
#include <cstring>
#include <string>
#include <utility>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/cpp_type_dispatch.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflection_extensions.h"
#include "veltra/tarvex/scalar_default.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {

using internal::ArenaStringPtr;

// --- Presence and clearing ----------------------------------------------------

bool Reflection::HasField(const Message& message, const FieldDescriptor* field) const {
  CheckSingular(field, "HasField", 0);
  if (field->is_extension()) {
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      return internal::HasExtensionMessage(ExtensionSetOf(message), field);
    }
    return ExtensionSetOf(message).Has(field->number(), field->type());
  }
  // The case word holds the field number of the member that is set, or 0 for none, so presence is
  // one comparison. With a case word of 5, member 5 is present even if it holds its default value,
  // and its siblings are absent.
  if (const OneofDescriptor* oneof = RealOneofOf(field)) {
    return OneofCaseWord(message, oneof) == static_cast<uint32_t>(field->number());
  }
  // Fields without a presence bit also end here; for them the answer depends on the stored value,
  // which ClearField has to allow for.
  return HasBit(message, field);
}

// Works on singular, repeated, map and extension fields alike, so it tests only the containing
// type instead of calling CheckSingular. For an ordinary singular scalar it must leave the default
// value in storage, not just drop the presence bit, because GetScalar later reads that storage
// without asking whether the field is set.
void Reflection::ClearField(Message* message, const FieldDescriptor* field) const {
  if (field->containing_type() != type_) {
    ReportUsageError(type_, field, "ClearField", "Field does not match message type.");
  }
  if (field->is_extension()) {
    MutableExtensionSetOf(message)->ClearExtension(field->number());
    return;
  }
  if (field->is_repeated()) {
    // A map field is stored as a MapFieldBase, not as a plain repeated container, so it has to be
    // caught before the dispatch on the element type.
    if (field->is_map()) {
      MutableRaw<MapFieldBase>(message, field)->Clear();
      return;
    }
    // The tag passed to the lambda carries the element type, which selects the container type to
    // cast the raw storage to. The empty last lambda makes a type without a tag a no-op.
    internal::DispatchByCppType(
        field->cpp_type(),
        [&](auto tag) {
          using Tag = decltype(tag);
          if constexpr (internal::kIsScalarCppType<Tag>) {
            MutableRepeatedScalars<typename Tag::type>(message, field)->Clear();
          } else {
            MutableRaw<internal::RepeatedStorageOf<Tag>>(message, field)->Clear();
          }
        },
        [] {});
    return;
  }
  // Clearing a member that is not the active one must do nothing: the storage is shared, so
  // touching it would damage the sibling that is set.
  if (const OneofDescriptor* oneof = RealOneofOf(field)) {
    if (OneofCaseWord(*message, oneof) == static_cast<uint32_t>(field->number())) {
      ClearOneof(message, oneof);
    }
    return;
  }
  if (!HasBit(*message, field)) {
    // A floating field without a presence bit can hold -0.0, which reads as
    // absent: clearing it still leaves the default, as the generated Clear
    // does.
    if (PresenceIndex(field) == -1) {
      internal::StoreScalarDefault(field, MutableRaw<char>(message, field));
    }
    return;
  }
  ClearPresenceBit(message, field);
  // A true result means the field was a scalar and its default is now stored. Strings and
  // sub-messages own something beyond their word and go on to the switch.
  if (internal::StoreScalarDefault(field, MutableRaw<char>(message, field))) return;
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
      if (IsInlineString(field)) {
        MutableRaw<std::string>(message, field)->clear();
      } else {
        // The word goes back to pointing at the field's default string. Passing a null value with
        // the message's arena leaves the field without a string of its own.
        MutableRaw<ArenaStringPtr>(message, field)
            ->SetAllocated(DefaultStringPointer(field), nullptr, MessageArena(*message));
      }
      break;
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      Message** sub = MutableRaw<Message*>(message, field);
      // Without a presence bit the pointer itself tells whether the sub-message is set, so it has
      // to become null. With a bit, the object is kept and only emptied, so that a later write can
      // reuse it.
      if (PresenceIndex(field) == -1) {
        // On an arena the sub-message is only forgotten, as its memory belongs to the arena; a
        // heap message owns it and deletes it.
        if (MessageArena(*message) == nullptr) delete *sub;
        *sub = nullptr;
      } else if (*sub != nullptr) {
        (*sub)->Clear();
      }
      break;
    }
    default:
      break;
  }
}

// Records offset and default bits of each float and double that is singular, outside real oneofs
// and without a presence bit. It appends to floating_defaults_, so a second run on the same
// Reflection would enter each slot twice.
void Reflection::CollectFloatingDefaults() const {
  for (int i = 0; i <= last_field_index_; ++i) {
    const FieldDescriptor* field = type_->field(i);
    if (field->is_repeated() || RealOneofOf(field) != nullptr || PresenceIndex(field) != -1) {
      continue;
    }
    const uint32_t offset = FieldOffset(layout_, field);
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE) {
      FloatingDefaults::Double slot{offset, 0};
      const double value = field->default_value_double();
      // The default is kept as raw bits, not as a number, because 0.0 and -0.0 compare equal as
      // numbers but differ in the sign bit. A NaN also equals itself only when compared by bits.
      std::memcpy(&slot.bits, &value, sizeof(slot.bits));
      floating_defaults_.doubles.push_back(slot);
    } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT) {
      FloatingDefaults::Float slot{offset, 0};
      const float value = field->default_value_float();
      std::memcpy(&slot.bits, &value, sizeof(slot.bits));
      floating_defaults_.floats.push_back(slot);
    }
  }
}

// Frees what the active member owns and then sets the case word to 0. The order matters: the case
// word is the only record of which type the shared storage holds, so it must be read before it is
// reset.
void Reflection::ClearOneof(Message* message, const OneofDescriptor* oneof) const {
  // A synthetic oneof wraps a single field with storage and presence of its own and has no shared
  // slot to release, so clearing it means clearing that field.
  if (IsSyntheticOneof(oneof)) {
    ClearField(message, oneof->field(0));
    return;
  }
  uint32_t* case_word = MutableOneofCase(message, oneof);
  if (*case_word == 0) return;
  const FieldDescriptor* member = type_->FindFieldByNumber(static_cast<int>(*case_word));
  // On an arena nothing is freed here and the old bits stay in the slot. Resetting the case word
  // is enough, since readers check it first and a writer switching members has to initialise the
  // slot itself, as SetString does.
  if (member != nullptr && MessageArena(*message) == nullptr) {
    switch (member->cpp_type()) {
      case FieldDescriptor::CPPTYPE_STRING:
        if (IsInlineString(member)) {
          MutableRaw<std::string>(message, member)->clear();
        } else {
          // The shared empty string stands for "no string" and is never ours.
          const std::string* value = StringWordPointer(*message, member);
          if (value != nullptr && value != internal::EmptyStringAddress()) delete value;
          *MutableRaw<std::string*>(message, member) = nullptr;
        }
        break;
      case FieldDescriptor::CPPTYPE_MESSAGE:
        // No null test is needed, because deleting a null pointer has no effect.
        delete *MutableRaw<Message*>(message, member);
        *MutableRaw<Message*>(message, member) = nullptr;
        break;
      default:
        break;
    }
  }
  *case_word = 0;
}

// --- Scalars -----------------------------------------------------------------------

template <typename T>
T Reflection::GetScalar(const Message& message, const FieldDescriptor* field,
                        T default_value) const {
  // An inactive member must not be read, since the shared storage may hold the bits of a sibling.
  // If the case word is 3 and the caller asks for member 4, the result is the default of member 4.
  // Ordinary fields need no such test: unset ones already hold their default.
  if (const OneofDescriptor* oneof = RealOneofOf(field)) {
    if (OneofCaseWord(message, oneof) != static_cast<uint32_t>(field->number())) {
      return default_value;
    }
  }
  return GetRaw<T>(message, field);
}

// Expands to one getter and one setter. DEFAULT is the name of a FieldDescriptor method and is
// called on the field, so an absent extension or inactive oneof member yields the default from the
// schema. The #undef after the last use keeps the macro local to these seven types.
#define TVX_SINGULAR_SCALAR(NAME, TYPE, CPPTYPE, DEFAULT)                                 \
  TYPE Reflection::Get##NAME(const Message& message, const FieldDescriptor* field) const { \
    CheckSingular(field, "Get" #NAME, FieldDescriptor::CPPTYPE_##CPPTYPE);               \
    if (field->is_extension()) {                                                          \
      return ExtensionSetOf(message).Get##NAME(field->number(), field->type(),             \
                                               field->DEFAULT());                         \
    }                                                                                     \
    return GetScalar<TYPE>(message, field, field->DEFAULT());                             \
  }                                                                                       \
  void Reflection::Set##NAME(Message* message, const FieldDescriptor* field, TYPE value)   \
      const {                                                                             \
    CheckSingular(field, "Set" #NAME, FieldDescriptor::CPPTYPE_##CPPTYPE);               \
    if (field->is_extension()) {                                                          \
      MutableExtensionSetOf(message)->Set##NAME(field->number(), field->type(), value,     \
                                                field);                                   \
      return;                                                                             \
    }                                                                                     \
    StoreField<TYPE>(message, field, value);                                              \
  }

TVX_SINGULAR_SCALAR(Int32, int32_t, INT32, default_value_int32)
TVX_SINGULAR_SCALAR(Int64, int64_t, INT64, default_value_int64)
TVX_SINGULAR_SCALAR(UInt32, uint32_t, UINT32, default_value_uint32)
TVX_SINGULAR_SCALAR(UInt64, uint64_t, UINT64, default_value_uint64)
TVX_SINGULAR_SCALAR(Float, float, FLOAT, default_value_float)
TVX_SINGULAR_SCALAR(Double, double, DOUBLE, default_value_double)
TVX_SINGULAR_SCALAR(Bool, bool, BOOL, default_value_bool)
#undef TVX_SINGULAR_SCALAR

// --- Strings ----------------------------------------------------------------------------

const std::string& Reflection::StringReference(const Message& message,
                                               const FieldDescriptor* field) const {
  // Returns a reference into the message, its extension set or the descriptor, never to a
  // temporary. One that refers to message storage is good only until the field is next changed.
  if (field->is_extension()) {
    return ExtensionSetOf(message).GetString(field->number(), field->type(),
                                            field->default_value_string());
  }
  if (const OneofDescriptor* oneof = RealOneofOf(field)) {
    if (OneofCaseWord(message, oneof) != static_cast<uint32_t>(field->number())) {
      return field->default_value_string();
    }
  }
  if (IsInlineString(field)) return GetRaw<std::string>(message, field);
  const std::string* value = StringWordPointer(message, field);
  // A null word means that no string was stored, so the descriptor's default stands in for it.
  return value != nullptr ? *value : field->default_value_string();
}

std::string Reflection::GetString(const Message& message, const FieldDescriptor* field) const {
  CheckSingular(field, "GetString", FieldDescriptor::CPPTYPE_STRING);
  return StringReference(message, field);
}

// The unnamed scratch string is not used, because StringReference can always point at an existing
// string.
const std::string& Reflection::GetStringReference(const Message& message,
                                                  const FieldDescriptor* field,
                                                  std::string*) const {
  CheckSingular(field, "GetStringReference", FieldDescriptor::CPPTYPE_STRING);
  return StringReference(message, field);
}

void Reflection::SetString(Message* message, const FieldDescriptor* field,
                           std::string value) const {
  CheckSingular(field, "SetString", FieldDescriptor::CPPTYPE_STRING);
  if (field->is_extension()) {
    *MutableExtensionSetOf(message)->MutableString(field->number(), field->type(), field) =
        std::move(value);
    return;
  }
  const OneofDescriptor* oneof = RealOneofOf(field);
  if (IsInlineString(field)) {
    // An in-place string of a oneof member shares no pointer to free, so it
    // only needs the oneof switched to it.
    if (oneof != nullptr) {
      uint32_t* case_word = MutableOneofCase(message, oneof);
      // Setting the member that is already active skips the clearing and just overwrites the
      // string in place.
      if (*case_word != static_cast<uint32_t>(field->number())) ClearOneof(message, oneof);
      *case_word = static_cast<uint32_t>(field->number());
    } else {
      SetPresenceBit(message, field);
    }
    *MutableRaw<std::string>(message, field) = std::move(value);
    return;
  }
  // For a oneof member the unset state of the word is null, matching what ClearOneof leaves
  // behind; an ordinary field uses its default string. The same pointer must be passed to every
  // call on the word below, since it decides whether the word counts as owning a string.
  const std::string* default_pointer = oneof != nullptr ? nullptr : DefaultStringPointer(field);
  auto* word = MutableRaw<ArenaStringPtr>(message, field);
  if (oneof != nullptr) {
    uint32_t* case_word = MutableOneofCase(message, oneof);
    if (*case_word != static_cast<uint32_t>(field->number())) {
      ClearOneof(message, oneof);
      *case_word = static_cast<uint32_t>(field->number());
      // After a switch the slot can still hold bits of the former member, for example an integer.
      // Resetting the word first keeps the store below from taking those bits for a string
      // pointer.
      word->UnsafeSetDefault(default_pointer);
    }
  } else {
    SetPresenceBit(message, field);
  }
  word->SetByMoveWithDefault(default_pointer, std::move(value), MessageArena(*message));
}

// --- Enums ---------------------------------------------------------------------------------

int Reflection::GetEnumValue(const Message& message, const FieldDescriptor* field) const {
  CheckSingular(field, "GetEnumValue", FieldDescriptor::CPPTYPE_ENUM);
  const EnumValueDescriptor* default_value = field->default_enum_value();
  // Falls back to 0 when the field has no default value descriptor.
  const int default_number = default_value != nullptr ? default_value->number() : 0;
  if (field->is_extension()) {
    return ExtensionSetOf(message).GetEnum(field->number(), field->type(), default_number);
  }
  return GetScalar<int32_t>(message, field, default_number);
}

const EnumValueDescriptor* Reflection::GetEnum(const Message& message,
                                               const FieldDescriptor* field) const {
  const int number = GetEnumValue(message, field);
  // The lookup makes a descriptor for a number the enum does not declare, so an open enum that
  // holds such a number still gives the caller a value.
  return field->enum_type()->FindValueByNumberCreatingUnknown(number);
}

// Returns true when the number went to the unknown fields, in which case the caller must not store
// it. The field keeps its earlier value and presence. Files with TVX3 syntax have open enums, so
// their numbers are never diverted.
bool Reflection::DivertUndeclaredEnumNumber(Message* message, const FieldDescriptor* field,
                                            int value) const {
  if (field->file()->syntax() == FileDescriptor::SYNTAX_TVX3) return false;
  if (field->enum_type()->FindValueByNumber(value) != nullptr) return false;
  // A closed enum cannot hold the number; keep it as the varint it would be
  // on the wire, sign-extended like every int32.
  UnknownFieldsForWrite(message)->AppendVarint(
      static_cast<uint32_t>(field->number()),
      static_cast<uint64_t>(static_cast<int64_t>(value)));
  return true;
}

void Reflection::StoreEnumNumber(Message* message, const FieldDescriptor* field,
                                 int value) const {
  if (field->is_extension()) {
    MutableExtensionSetOf(message)->SetEnum(field->number(), field->type(), value, field);
    return;
  }
  // Enum fields are stored as int32_t, the same type GetEnumValue reads back.
  StoreField<int32_t>(message, field, value);
}

void Reflection::SetEnumValue(Message* message, const FieldDescriptor* field,
                              int value) const {
  CheckSingular(field, "SetEnumValue", FieldDescriptor::CPPTYPE_ENUM);
  if (DivertUndeclaredEnumNumber(message, field, value)) return;
  StoreEnumNumber(message, field, value);
}

// Takes a descriptor instead of a bare number. CheckEnumValueType tests it against the field, and
// the number is then stored without the diversion SetEnumValue applies.
void Reflection::SetEnum(Message* message, const FieldDescriptor* field,
                         const EnumValueDescriptor* value) const {
  CheckEnumValueType(field, "SetEnum", value);
  StoreEnumNumber(message, field, value->number());
}

// Makes neither the usage check nor the closed-enum test, so the caller must already know that the
// field is a singular enum of this message and that the number may be stored.
void Reflection::SetEnumValueUnchecked(Message* message, const FieldDescriptor* field,
                                       int value) const {
  StoreEnumNumber(message, field, value);
}

}  // namespace veltra::tarvex
