// Reflection of repeated fields: size, typed element access, appending,
// removal and exchange of elements, message elements with their arena
// rules, and raw access to whole containers.
//
// Map fields are seen as their list of entry messages: reads use the read
// view, writes the write view, which marks the entries as the newer copy.
// Removal never frees an element: string and message elements stay
// allocated as cleared elements, and appending reuses them first.
#include <string>
#include <utility>

#include "veltra/tarvex/cpp_type_dispatch.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/message_factory.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/reflection_extensions.h"
#include "veltra/tarvex/reflection_field_options.h"

namespace veltra::tarvex {

// Gives reflective access to repeated fields. Most methods follow one path: check the field's use,
// hand extensions to the message's ExtensionSet by field number, and otherwise find the container
// inside the message and cast it to the type that the check established. The container helpers put
// map fields on the same footing as other repeated messages by returning their entries view.
// Element methods leave index checks to the containers, while the raw accessors at the end return
// untyped addresses that callers must cast to the right container.
RepeatedPtrFieldBase* Reflection::MutablePtrContainer(Message* message,
                                                      const FieldDescriptor* field) const {
  if (field->is_map()) {
    return MutableRaw<MapFieldBase>(message, field)->MutableEntriesView();
  }
  return MutableRaw<RepeatedPtrFieldBase>(message, field);
}

// Reading counterpart of MutablePtrContainer: EntriesView brings a stale list up to date but does
// not mark it as the newer copy, so reads must come here and not through the mutable form. It
// serves string and message fields alone, because scalar containers are not RepeatedPtrFieldBase.
const RepeatedPtrFieldBase& Reflection::PtrContainer(const Message& message,
                                                     const FieldDescriptor* field) const {
  if (field->is_map()) {
    return GetRaw<MapFieldBase>(message, field).EntriesView();
  }
  return GetRaw<RepeatedPtrFieldBase>(message, field);
}

namespace {

// This cast is not checked at run time. Callers must have established that the field's elements
// are strings, by CheckRepeated or by a switch on cpp_type.
RepeatedPtrField<std::string>* AsStrings(RepeatedPtrFieldBase* base) {
  return static_cast<RepeatedPtrField<std::string>*>(base);
}
const RepeatedPtrField<std::string>& AsStrings(const RepeatedPtrFieldBase& base) {
  return static_cast<const RepeatedPtrField<std::string>&>(base);
}
// Has the same precondition as AsStrings, for message elements. Map entries qualify as well, since
// the entries view is a list of messages.
RepeatedPtrField<Message>* AsMessages(RepeatedPtrFieldBase* base) {
  return static_cast<RepeatedPtrField<Message>*>(base);
}
const RepeatedPtrField<Message>& AsMessages(const RepeatedPtrFieldBase& base) {
  return static_cast<const RepeatedPtrField<Message>&>(base);
}

}  // namespace

// --- Size, removal, exchange -------------------------------------------------------

int Reflection::FieldSize(const Message& message, const FieldDescriptor* field) const {
  // The 0 stands where other methods pass a CppType: size is defined for every element type, so
  // only the field being repeated matters here.
  CheckRepeated(field, "FieldSize", 0);
  if (field->is_extension()) {
    const internal::ExtensionSet& set = ExtensionSetOf(message);
    // Message extensions take a separate call because it also needs the element's message type,
    // which scalar and string elements do not have.
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      return set.RepeatedMessagesSize(field->number(), field->type(), nullptr,
                                      field->message_type());
    }
    return set.RepeatedSize(field->number(), field->type());
  }
  // Names each type and has no default, so that a compiler with switch warnings on can point out a
  // newly added CppType that is not handled here.
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_UINT64:
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT:
    case FieldDescriptor::CPPTYPE_BOOL:
    case FieldDescriptor::CPPTYPE_ENUM:
      // Every RepeatedField begins with its current size.
      return GetRaw<RepeatedField<int32_t>>(message, field).Size();
    case FieldDescriptor::CPPTYPE_STRING:
      return GetRaw<RepeatedPtrFieldBase>(message, field).Size();
    case FieldDescriptor::CPPTYPE_MESSAGE:
      if (field->is_map()) {
        const MapFieldBase& map = GetRaw<MapFieldBase>(message, field);
        // Counting must not force a rebuild of the entries view. If the map has 3 elements and the
        // stale view still lists 2, the answer is MapSize, 3. If the view is current, its own
        // length counts, including repeated keys: two entries appended with the same key make a
        // size of 2, though a hash map would keep one of them.
        return map.EntriesViewCurrent() ? map.EntriesView().Size() : map.MapSize();
      }
      return GetRaw<RepeatedPtrFieldBase>(message, field).Size();
  }
  // Reached only if cpp_type returns a value outside the cases above; the return after it
  // satisfies the compiler.
  TVX_LOG(FATAL).AppendText("Can't get here.");
  return 0;
}

// Extensions are handled by number in the ExtensionSet. For a map field, the removal happens in
// the write view, so the entries become the newer copy and the hash map has to follow them.
void Reflection::RemoveLast(Message* message, const FieldDescriptor* field) const {
  CheckRepeated(field, "RemoveLast", 0);
  if (field->is_extension()) {
    MutableExtensionSetOf(message)->RemoveLast(field->number(), field->type());
    return;
  }
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
      AsStrings(MutablePtrContainer(message, field))->RemoveLast();
      return;
    case FieldDescriptor::CPPTYPE_MESSAGE:
      AsMessages(MutablePtrContainer(message, field))->RemoveLast();
      return;
    // Takes in all numeric types, bool and enums through one int32_t view, whatever the real
    // element width. Dropping the last of 3 doubles only turns the count from 3 to 2, so no
    // element is read at the wrong size. This holds only as long as RemoveLast leaves the element
    // storage alone.
    default:
      // Every RepeatedField begins with its current size.
      MutableRepeatedScalars<int32_t>(message, field)->RemoveLast();
      return;
  }
}

// Both indexes must name existing elements; they are passed on without a check here.
void Reflection::SwapRepeatedElements(Message* message, const FieldDescriptor* field,
                                      int index1, int index2) const {
  CheckRepeated(field, "Swap", 0);
  if (field->is_extension()) {
    MutableExtensionSetOf(message)->SwapElements(field->number(), field->type(), index1, index2);
    return;
  }
  // Turns the run-time cpp_type into a compile-time tag, whose nested type gives the scalar
  // element type. Unlike RemoveLast, swapping moves element data, so the real element width is
  // needed and the int32_t shortcut would not do.
  internal::DispatchByCppType(
      field->cpp_type(),
      [&](auto tag) {
        // This must be if constexpr: for string and message tags the scalar branch is then never
        // instantiated, and no RepeatedField of such a type is asked for.
        if constexpr (internal::kIsScalarCppType<decltype(tag)>) {
          MutableRepeatedScalars<typename decltype(tag)::type>(message, field)
              ->SwapElements(index1, index2);
        } else {
          // Strings and messages can share this branch because the swap is done on the common base
          // class, which needs no element type. Map fields swap their entries in the write view.
          MutablePtrContainer(message, field)->SwapElements(index1, index2);
        }
      },
      [] {});
}

// --- Scalars -------------------------------------------------------------------------------

#define TVX_REPEATED_SCALAR(NAME, TYPE, CPPTYPE)                                                \
  TYPE Reflection::GetRepeated##NAME(const Message& message, const FieldDescriptor* field,      \
                                     int index) const {                                         \
    CheckRepeated(field, "GetRepeated" #NAME, FieldDescriptor::CPPTYPE_##CPPTYPE);              \
    if (field->is_extension()) {                                                                \
      return ExtensionSetOf(message).GetRepeated##NAME(field->number(), field->type(), index);  \
    }                                                                                           \
    return GetRaw<RepeatedField<TYPE>>(message, field).Get(index);                              \
  }                                                                                             \
  void Reflection::SetRepeated##NAME(Message* message, const FieldDescriptor* field, int index, \
                                     TYPE value) const {                                        \
    CheckRepeated(field, "SetRepeated" #NAME, FieldDescriptor::CPPTYPE_##CPPTYPE);              \
    if (field->is_extension()) {                                                                \
      MutableExtensionSetOf(message)->SetRepeated##NAME(field->number(), field->type(), index,  \
                                                        value);                                 \
      return;                                                                                   \
    }                                                                                           \
    MutableRepeatedScalars<TYPE>(message, field)->Set(index, value);                            \
  }                                                                                             \
  void Reflection::Add##NAME(Message* message, const FieldDescriptor* field, TYPE value)        \
      const {                                                                                   \
    CheckRepeated(field, "Add" #NAME, FieldDescriptor::CPPTYPE_##CPPTYPE);                      \
    if (field->is_extension()) {                                                                \
      MutableExtensionSetOf(message)->Add##NAME(field->number(), field->type(),                 \
                                                internal::PackedOptionAsWritten(field), value,  \
                                                field);                                         \
      return;                                                                                   \
    }                                                                                           \
    MutableRepeatedScalars<TYPE>(message, field)->Add(value);                                   \
  }

// Each use defines three methods, here GetRepeatedInt32, SetRepeatedInt32 and AddInt32. The last
// argument is pasted into the CPPTYPE_ name that the field must match, and the second is the
// element type of the container cast, so the two have to agree: a wrong pair would compile and
// then misread memory. Adding to an extension also passes the packed option and the descriptor,
// which reading and setting do without.
TVX_REPEATED_SCALAR(Int32, int32_t, INT32)
TVX_REPEATED_SCALAR(Int64, int64_t, INT64)
TVX_REPEATED_SCALAR(UInt32, uint32_t, UINT32)
TVX_REPEATED_SCALAR(UInt64, uint64_t, UINT64)
TVX_REPEATED_SCALAR(Float, float, FLOAT)
TVX_REPEATED_SCALAR(Double, double, DOUBLE)
TVX_REPEATED_SCALAR(Bool, bool, BOOL)
#undef TVX_REPEATED_SCALAR

// --- Strings ----------------------------------------------------------------------------------

std::string Reflection::GetRepeatedString(const Message& message, const FieldDescriptor* field,
                                          int index) const {
  // String methods reach the container directly instead of through PtrContainer: map fields have
  // message elements, so a field that passes this check is never a map.
  CheckRepeated(field, "GetRepeatedString", FieldDescriptor::CPPTYPE_STRING);
  if (field->is_extension()) {
    return ExtensionSetOf(message).GetRepeatedString(field->number(), field->type(), index);
  }
  return AsStrings(GetRaw<RepeatedPtrFieldBase>(message, field)).Get(index);
}

// The unnamed last parameter is a scratch string that is not needed, because the elements are
// stored as std::string and can be returned in place. The reference points into the message, so
// callers must not keep it past a change to that element or the end of the message.
const std::string& Reflection::GetRepeatedStringReference(const Message& message,
                                                          const FieldDescriptor* field,
                                                          int index, std::string*) const {
  CheckRepeated(field, "GetRepeatedStringReference", FieldDescriptor::CPPTYPE_STRING);
  if (field->is_extension()) {
    return ExtensionSetOf(message).GetRepeatedString(field->number(), field->type(), index);
  }
  return AsStrings(GetRaw<RepeatedPtrFieldBase>(message, field)).Get(index);
}

// Replaces an existing element and never grows the field. The value is taken by copy and then
// moved into place, so a caller that passes a temporary pays for no second copy of the text.
void Reflection::SetRepeatedString(Message* message, const FieldDescriptor* field, int index,
                                   std::string value) const {
  CheckRepeated(field, "SetRepeatedString", FieldDescriptor::CPPTYPE_STRING);
  if (field->is_extension()) {
    *MutableExtensionSetOf(message)->MutableRepeatedString(field->number(), field->type(), index) =
        std::move(value);
    return;
  }
  *AsStrings(MutableRaw<RepeatedPtrFieldBase>(message, field))->Mutable(index) =
      std::move(value);
}

void Reflection::AddString(Message* message, const FieldDescriptor* field,
                           std::string value) const {
  CheckRepeated(field, "AddString", FieldDescriptor::CPPTYPE_STRING);
  // The set returns the new element's string, and the value is moved into it. The descriptor goes
  // along because adding may be the first use of this extension in the message.
  if (field->is_extension()) {
    *MutableExtensionSetOf(message)->AddString(field->number(), field->type(), field) =
        std::move(value);
    return;
  }
  // Add reuses a cleared element before it makes a new one.
  *AsStrings(MutableRaw<RepeatedPtrFieldBase>(message, field))->Add() = std::move(value);
}

// --- Enums ----------------------------------------------------------------------------------------

int Reflection::GetRepeatedEnumValue(const Message& message, const FieldDescriptor* field,
                                     int index) const {
  CheckRepeated(field, "GetRepeatedEnumValue", FieldDescriptor::CPPTYPE_ENUM);
  if (field->is_extension()) {
    return ExtensionSetOf(message).GetRepeatedEnum(field->number(), field->type(), index);
  }
  // Enum elements are kept as int32_t, whatever the generated enum type is; the setters below rely
  // on the same layout.
  return GetRaw<RepeatedField<int32_t>>(message, field).Get(index);
}

const EnumValueDescriptor* Reflection::GetRepeatedEnum(const Message& message,
                                                       const FieldDescriptor* field,
                                                       int index) const {
  // Reading through GetRepeatedEnumValue leaves the usage check and the extension case in one
  // place; only the step from number to descriptor is added here.
  const int number = GetRepeatedEnumValue(message, field, index);
  return field->enum_type()->FindValueByNumberCreatingUnknown(number);
}

void Reflection::SetRepeatedEnumValue(Message* message, const FieldDescriptor* field, int index,
                                      int value) const {
  CheckRepeated(field, "SetRepeatedEnum", FieldDescriptor::CPPTYPE_ENUM);
  // A true result means that the number has been dealt with elsewhere and must not reach the
  // container. The element then keeps its old value: if element 2 holds 1 and the number 7 is
  // diverted, element 2 still reads 1.
  if (DivertUndeclaredEnumNumber(message, field, value)) return;
  SetRepeatedEnumValueUnchecked(message, field, index, value);
}

void Reflection::SetRepeatedEnum(Message* message, const FieldDescriptor* field, int index,
                                 const EnumValueDescriptor* value) const {
  // Takes the place of the diversion step in SetRepeatedEnumValue: the number comes from a value
  // descriptor that is compared with the field, not from a bare integer. It has to run before the
  // number is taken from the descriptor.
  CheckEnumValueType(field, "SetRepeatedEnum", value);
  SetRepeatedEnumValueUnchecked(message, field, index, value->number());
}

// Common last step of both enum setters. It stores the number as given, so a new caller must do
// its own type check and diversion first.
void Reflection::SetRepeatedEnumValueUnchecked(Message* message, const FieldDescriptor* field,
                                               int index, int value) const {
  if (field->is_extension()) {
    MutableExtensionSetOf(message)->SetRepeatedEnum(field->number(), field->type(), index, value);
    return;
  }
  MutableRepeatedScalars<int32_t>(message, field)->Set(index, value);
}

void Reflection::AddEnumValue(Message* message, const FieldDescriptor* field, int value) const {
  CheckRepeated(field, "AddEnum", FieldDescriptor::CPPTYPE_ENUM);
  // A diverted number appends nothing, so the size may be the same after the call as before: a
  // field of 2 elements stays at 2. Callers must not assume that the last element is the one they
  // just added.
  if (DivertUndeclaredEnumNumber(message, field, value)) return;
  AddEnumValueUnchecked(message, field, value);
}

void Reflection::AddEnum(Message* message, const FieldDescriptor* field,
                         const EnumValueDescriptor* value) const {
  CheckEnumValueType(field, "AddEnum", value);
  AddEnumValueUnchecked(message, field, value->number());
}

// Common last step of AddEnumValue and AddEnum, with the same precondition as
// SetRepeatedEnumValueUnchecked.
void Reflection::AddEnumValueUnchecked(Message* message, const FieldDescriptor* field,
                                       int value) const {
  if (field->is_extension()) {
    MutableExtensionSetOf(message)->AddEnum(field->number(), field->type(),
                                            internal::PackedOptionAsWritten(field), value, field);
    return;
  }
  MutableRepeatedScalars<int32_t>(message, field)->Add(value);
}

// --- Messages ---------------------------------------------------------------------------------------

const Message& Reflection::GetRepeatedMessage(const Message& message,
                                              const FieldDescriptor* field, int index) const {
  CheckRepeated(field, "GetRepeatedMessage", FieldDescriptor::CPPTYPE_MESSAGE);
  if (field->is_extension()) {
    return static_cast<const Message&>(
        ExtensionSetOf(message).GetRepeatedMessage(field->number(), field->type(), nullptr,
                                                   field->message_type(), index));
  }
  // For a map field, index counts positions in the entries view, not keys, and the result is a
  // whole entry message.
  return AsMessages(PtrContainer(message, field)).Get(index);
}

// For a map field, merely asking for the pointer marks the entries as the newer copy, even if the
// caller then changes nothing. Use GetRepeatedMessage when only reading.
Message* Reflection::MutableRepeatedMessage(Message* message, const FieldDescriptor* field,
                                            int index) const {
  CheckRepeated(field, "MutableRepeatedMessage", FieldDescriptor::CPPTYPE_MESSAGE);
  if (field->is_extension()) {
    return static_cast<Message*>(
        MutableExtensionSetOf(message)->MutableRepeatedMessage(field->number(), field->type(),
                                                               nullptr, field->message_type(),
                                                               index));
  }
  return AsMessages(MutablePtrContainer(message, field))->Mutable(index);
}

// Looks for the new element in three steps: a cleared element left by an earlier removal, then a
// new instance modelled on the first element, then one modelled on the factory's prototype. After
// RemoveLast on 3 messages, for example, the next call hands back a cleared object and allocates
// nothing. The returned pointer remains the field's property.
Message* Reflection::AddMessage(Message* message, const FieldDescriptor* field,
                                MessageFactory* factory) const {
  CheckRepeated(field, "AddMessage", FieldDescriptor::CPPTYPE_MESSAGE);
  // A null factory means the reflection's own one. Extensions need the choice made before they
  // branch off.
  if (factory == nullptr) factory = factory_;
  if (field->is_extension()) {
    return internal::AddExtensionMessage(MutableExtensionSetOf(message), field, factory);
  }
  RepeatedPtrField<Message>* elements = AsMessages(MutablePtrContainer(message, field));
  if (MessageLite* reused = elements->ReuseClearedMessage()) {
    return static_cast<Message*>(reused);
  }
  const Message* prototype = nullptr;
  // With an element present, the new one is created from it and so gets the same concrete class as
  // its neighbour, and the factory is not asked. The factory matters only for an empty field,
  // where a missing prototype is fatal.
  if (!elements->IsEmpty()) {
    prototype = &elements->Get(0);
  } else {
    prototype = factory != nullptr ? factory->GetPrototype(field->message_type()) : nullptr;
    TVX_CHECK(prototype != nullptr)
        .AppendText("no prototype for ")
        .AppendString(field->message_type()->full_name());
  }
  // Creating the element on the message's own arena, or on the heap when there is none, is what
  // allows the append below to store the pointer with no transfer or copy.
  Message* element = prototype->NewInstanceOnArena(MessageArena(*message));
  elements->AppendOwnedPointer(element);
  return element;
}

// The caller gives up the element in every case. Since a copy may be stored in its place, callers
// should fetch the element from the field again rather than go on using their own pointer.
void Reflection::AddAllocatedMessage(Message* message, const FieldDescriptor* field,
                                     Message* element) const {
  CheckRepeated(field, "AddAllocatedMessage", FieldDescriptor::CPPTYPE_MESSAGE);
  if (field->is_extension()) {
    internal::AddAllocatedExtensionMessage(MutableExtensionSetOf(message), field, element);
    return;
  }
  // Stores the element itself when it shares the field's arena (or both are
  // on the heap); otherwise the heap element joins the field's arena, or a
  // copy of an element of another arena is stored.
  AsMessages(MutablePtrContainer(message, field))->AddAllocated(element);
}

// Stores the pointer as it is and compares no arenas. The caller must ensure that the element
// lives on the message's arena, or that both are on the heap. A heap element put into an arena
// message would have no one to delete it, and one from a shorter-lived arena would be left
// dangling.
void Reflection::UnsafeArenaAddAllocatedMessage(Message* message, const FieldDescriptor* field,
                                                Message* element) const {
  CheckRepeated(field, "UnsafeArenaAddAllocatedMessage", FieldDescriptor::CPPTYPE_MESSAGE);
  if (field->is_extension()) {
    internal::UnsafeArenaAddAllocatedExtensionMessage(MutableExtensionSetOf(message), field,
                                                      element);
    return;
  }
  MutablePtrContainer(message, field)->AppendOwnedPointer(element);
}

// The result is on the heap and belongs to the caller whether or not the message uses an arena;
// the price is a deep copy in the arena case. The field must hold at least one element.
Message* Reflection::ReleaseLast(Message* message, const FieldDescriptor* field) const {
  CheckRepeated(field, "ReleaseLast", FieldDescriptor::CPPTYPE_MESSAGE);
  if (field->is_extension()) {
    return static_cast<Message*>(MutableExtensionSetOf(message)->ReleaseLast(
        field->number(), field->type(), field->message_type()));
  }
  RepeatedPtrField<Message>* elements = AsMessages(MutablePtrContainer(message, field));
  Message* element = elements->UnsafeArenaReleaseLast();
  // On the heap, the detached object itself can change owner, so no copy is made.
  if (elements->OwningArena() == nullptr) return element;
  // The arena keeps the element; the caller gets a heap copy to own.
  Message* copy = Message::NewSibling(*element, nullptr);
  // The sibling is new and has no content, so merging into it gives a full copy.
  copy->MergeFromMessage(*element);
  return copy;
}

// Skips the copy that ReleaseLast makes and returns the stored object itself. If the message is on
// an arena, the result still belongs to that arena: the caller must not delete it or keep it after
// the arena is gone.
Message* Reflection::UnsafeArenaReleaseLast(Message* message,
                                            const FieldDescriptor* field) const {
  CheckRepeated(field, "UnsafeArenaReleaseLast", FieldDescriptor::CPPTYPE_MESSAGE);
  if (field->is_extension()) {
    return static_cast<Message*>(
        MutableExtensionSetOf(message)->UnsafeArenaReleaseLast(field->number(), field->type(),
                                                               field->message_type()));
  }
  return AsMessages(MutablePtrContainer(message, field))->UnsafeArenaReleaseLast();
}

// --- Whole containers ------------------------------------------------------------------------------

void* Reflection::MutableRawRepeatedField(Message* message, const FieldDescriptor* field,
                                          FieldDescriptor::CppType cpp_type, int,
                                          const Descriptor* desc) const {
  if (!field->is_repeated()) {
    ReportUsageError(type_, field, "\"MutableRawRepeatedField\"",
                     "Field is singular; the method requires a repeated field.");
  }
  // An enum field may be asked for as INT32 because its container holds int32_t. The reverse does
  // not pass: an INT32 field asked for as ENUM is reported.
  if (field->cpp_type() != cpp_type &&
      !(field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM &&
        cpp_type == FieldDescriptor::CPPTYPE_INT32)) {
    ReportCppTypeError(type_, field, "MutableRawRepeatedField", cpp_type);
  }
  // A null desc skips this test. Descriptors are compared by address, so one of equal content from
  // another pool does not match.
  if (desc != nullptr) {
    TVX_CHECK_EQ(field->message_type(), desc).AppendText("wrong submessage type");
  }
  // Extensions have no place in the message's own layout, so they must branch off before any raw
  // field access below.
  if (field->is_extension()) {
    return MutableExtensionSetOf(message)->HandOutRepeatedContainer(
        field->number(), field->type(), field->is_packed(), field);
  }
  // Without this case a map field would fall through to the raw address of its MapFieldBase, which
  // a caller would then treat as a list of entries.
  if (cpp_type == FieldDescriptor::CPPTYPE_MESSAGE && field->is_map()) {
    RepeatedPtrFieldBase* entries = MutableRaw<MapFieldBase>(message, field)->MutableEntriesView();
    return entries;
  }
  // The char type serves only to get the field's address. The checks above are what make the
  // caller's cast to a typed container valid.
  return MutableRaw<char>(message, field);
}

// Makes no usage checks and takes no map view. The caller must already know that the field is
// repeated and which container it has; for a map field the address is that of the MapFieldBase,
// not of its entries.
void* Reflection::RepeatedContainerToFill(Message* message, const FieldDescriptor* field) const {
  if (field->is_extension()) {
    return MutableExtensionSetOf(message)->RepeatedContainerToFill(
        field->number(), field->type(), field->is_packed(), field);
  }
  return MutableRaw<char>(message, field);
}

const void* Reflection::RepeatedContainerForRead(const Message& message,
                                                const FieldDescriptor* field,
                                                FieldDescriptor::CppType cpp_type) const {
  const bool type_fits = field->cpp_type() == cpp_type ||
                         (field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM &&
                          cpp_type == FieldDescriptor::CPPTYPE_INT32);
  // Only a well-matched extension is read from the set here. One that is singular or of the wrong
  // type falls through to MutableRawRepeatedField, whose checks report it.
  if (field->is_extension() && field->is_repeated() && type_fits) {
    return ExtensionSetOf(message).GetRawRepeatedField(
        field->number(), field->type(), field->message_type(),
        internal::EmptyRepeatedContainer(field->cpp_type()));
  }
  // A field of the message itself is only located (a scalar field has no
  // map view); misuse is reported as by the mutable form.
  return MutableRawRepeatedField(const_cast<Message*>(&message), field, cpp_type, -1, nullptr);
}

const void* Reflection::GetRawRepeatedField(const Message& message, const FieldDescriptor* field,
                                            FieldDescriptor::CppType cpp_type, int ctype,
                                            const Descriptor* desc) const {
  if (!field->is_repeated()) {
    ReportUsageError(type_, field, "\"GetRawRepeatedField\"",
                     "Field is singular; the method requires a repeated field.");
  }
  // Stricter than the mutable form: the types must be equal, so an enum field has to be asked for
  // as ENUM, and INT32 is reported as an error.
  if (field->cpp_type() != cpp_type) {
    ReportCppTypeError(type_, field, "GetRawRepeatedField", cpp_type);
  }
  // A negative ctype means that the caller does not care. With a field option of 0, passing -1 or
  // 0 goes on, while passing 1 is fatal.
  if (ctype >= 0 && internal::CtypeOption(field) != ctype) {
    TVX_LOG(FATAL)
        .AppendText("CHECK failed: (field->options().ctype()) == (ctype): ")
        .AppendText("subtype mismatch");
  }
  if (desc != nullptr) {
    TVX_CHECK_EQ(field->message_type(), desc).AppendText("wrong submessage type");
  }
  if (field->is_extension()) {
    // Only read: a const message may be read (serialized, printed) by several
    // threads at once. An absent extension reads as a shared empty container
    // of its type instead of getting one in the message.
    return ExtensionSetOf(message).GetRawRepeatedField(
        field->number(), field->type(), field->message_type(),
        internal::EmptyRepeatedContainer(field->cpp_type()));
  }
  // Takes the read view, so the list is brought up to date before its address is returned, and the
  // map is not marked as modified.
  if (cpp_type == FieldDescriptor::CPPTYPE_MESSAGE && field->is_map()) {
    const RepeatedPtrFieldBase& entries = GetRaw<MapFieldBase>(message, field).EntriesView();
    return &entries;
  }
  return &GetRaw<char>(message, field);
}

// Backs the RepeatedFieldRef API, as the failure text shows. It uses plain checks instead of the
// usage reports of the raw accessors, and accepts INT32 for enum fields as MutableRawRepeatedField
// does.
void* Reflection::RepeatedFieldStorage(Message* message, const FieldDescriptor* field,
                                       FieldDescriptor::CppType cpp_type,
                                       const Descriptor* message_type) const {
  TVX_CHECK(field->is_repeated());
  TVX_CHECK(field->cpp_type() == cpp_type || (field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM && cpp_type == FieldDescriptor::CPPTYPE_INT32))  // NOLINT
      .AppendText("The type parameter T in RepeatedFieldRef<T> API doesn't match ")
      .AppendText("the actual field type (for enums T should be the generated enum ")
      .AppendText("type or int32_t).");
  if (message_type != nullptr) {
    TVX_CHECK_EQ(message_type, field->message_type());
  }
  if (field->is_extension()) {
    return MutableExtensionSetOf(message)->HandOutRepeatedContainer(
        field->number(), field->type(), field->is_packed(), field);
  }
  // Differs from MutableRawRepeatedField for map fields: the result is the MapFieldBase itself,
  // not its entries view, so code using it must treat maps separately.
  return MutableRaw<char>(message, field);
}

}  // namespace veltra::tarvex
