// The out-of-line accessor operations, the process-wide accessor objects
// and Reflection::RepeatedAccessorFor, which picks one for a field.
#include "veltra/tarvex/repeated_field_accessor.h"

#include "veltra/tarvex/cpp_type_dispatch.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_field.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex {
namespace internal {

// Turns a field's runtime type into one of a few shared accessor objects and carries out the
// operations that need the full message and map types. RepeatedAccessorFor makes the choice, and
// the caller then passes the chosen object the matching container as an untyped handle. The
// accessors keep no state, so a change lands only in the container, and the casts cannot notice a
// handle of the wrong kind. Swap asks for the same accessor on both sides, except for strings,
// which can also be exchanged with another accessor by copying. Map operations reach their entries
// through one helper for reads and one for writes.
template <typename T>
void RepeatedFieldPrimitiveAccessor<T>::Swap(Field* data,
                                             const RepeatedFieldAccessor* other_mutator,
                                             Field* other_data) const {
  // One accessor exists per T, so equal pointers show that both handles are RepeatedField<T>; the
  // cast of other_data rests on this.
  TVX_CHECK(this == other_mutator);
  Base::MutableContainer(data)->Swap(Base::MutableContainer(other_data));
}

void RepeatedPtrFieldStringAccessor::Swap(Field* data,
                                          const RepeatedFieldAccessor* other_mutator,
                                          Field* other_data) const {
  RepeatedPtrField<std::string>* mine = MutableContainer(data);
  if (this == other_mutator) {
    mine->Swap(MutableContainer(other_data));
    return;
  }
  // Another accessor: exchange the contents by copying through each side's
  // own accessor.
  RepeatedPtrField<std::string> temporary(nullptr);
  // Without an arena the whole block moves into the temporary, whose destructor deletes the old
  // strings at the end. An arena field has to be copied: ExchangeStorage swaps the arena pointers
  // too, which would leave this field without its arena.
  if (mine->OwningArena() == nullptr) {
    temporary.ExchangeStorage(mine);
  } else {
    temporary.MergeFrom(*mine);
    mine->Clear();
  }
  const int other_size = other_mutator->Size(other_data);
  for (int i = 0; i < other_size; ++i) {
    mine->Add()->assign(other_mutator->GetByValue<std::string>(other_data, i));
  }
  // Cleared only now because the loop above was still reading it. This side's old strings then
  // follow in their original order.
  other_mutator->Clear(other_data);
  for (int i = 0; i < temporary.Size(); ++i) {
    other_mutator->AddByValue<std::string>(other_data, temporary.Get(i));
  }
}

void RepeatedPtrFieldMessageAccessor::Swap(Field* data,
                                           const RepeatedFieldAccessor* other_mutator,
                                           Field* other_data) const {
  TVX_CHECK(this == other_mutator);
  MutableContainer(data)->Swap(MutableContainer(other_data));
}

// Message is abstract, so the value itself serves as the prototype for the new element and must
// not be null.
Message* RepeatedPtrFieldMessageAccessor::NewElement(const Value* value) const {
  return static_cast<const Message*>(value)->NewInstance();
}

void RepeatedPtrFieldMessageAccessor::ConvertToStored(const Value* value,
                                                      Message* element) const {
  element->CopyFrom(*static_cast<const Message*>(value));
}

// --- Map fields ----------------------------------------------------------------

namespace {

// A static_cast from void* adjusts nothing, so the handle must be the address of the MapFieldBase
// part of the field.
const RepeatedPtrField<Message>& EntriesOf(const void* data) {
  return static_cast<const MapFieldBase*>(data)->EntriesView();
}

RepeatedPtrField<Message>* MutableEntriesOf(void* data) {
  return static_cast<MapFieldBase*>(data)->MutableEntriesView();
}

}  // namespace

bool MapFieldAccessor::IsEmpty(const Field* data) const { return EntriesOf(data).IsEmpty(); }

int MapFieldAccessor::Size(const Field* data) const { return EntriesOf(data).Size(); }

const MapFieldAccessor::Value* MapFieldAccessor::Get(const Field* data, int index,
                                                     Value* scratch) const {
  return ConvertFromStored(EntriesOf(data).Get(index), scratch);
}

void MapFieldAccessor::Clear(Field* data) const { MutableEntriesOf(data)->Clear(); }

void MapFieldAccessor::Set(Field* data, int index, const Value* value) const {
  ConvertToStored(value, MutableEntriesOf(data)->Mutable(index));
}

// Appends without looking at the key: adding an entry whose key is already listed leaves two
// entries with that key in the list. The new entry is filled before the list is touched, so a
// value that points into this same list is read while it is still in place.
void MapFieldAccessor::Add(Field* data, const Value* value) const {
  Message* entry = NewElement(value);
  ConvertToStored(value, entry);
  MutableEntriesOf(data)->AddAllocated(entry);
}

void MapFieldAccessor::RemoveLast(Field* data) const { MutableEntriesOf(data)->RemoveLast(); }

void MapFieldAccessor::SwapElements(Field* data, int index1, int index2) const {
  MutableEntriesOf(data)->SwapElements(index1, index2);
}

void MapFieldAccessor::Swap(Field* data, const RepeatedFieldAccessor* other_mutator,
                            Field* other_data) const {
  TVX_CHECK(this == other_mutator);
  // Both writable views are fetched before the exchange, so each map field learns that its entry
  // list has changed.
  RepeatedPtrField<Message>* mine = MutableEntriesOf(data);
  RepeatedPtrField<Message>* theirs = MutableEntriesOf(other_data);
  mine->Swap(theirs);
}

Message* MapFieldAccessor::NewElement(const Value* value) const {
  return static_cast<const Message*>(value)->NewInstance();
}

void MapFieldAccessor::ConvertToStored(const Value* value, Message* entry) const {
  entry->CopyFrom(*static_cast<const Message*>(value));
}

const MapFieldAccessor::Value* MapFieldAccessor::ConvertFromStored(const Message& entry,
                                                                   Value*) const {
  return &entry;
}

// --- The shared instances ---------------------------------------------------------------

template <typename T>
const RepeatedFieldPrimitiveAccessor<T>* PrimitiveAccessor() {
  // Initialised once even when threads race here, and never deleted, so it stays usable while
  // other static objects are destroyed. Each call returns the same pointer, which the identity
  // checks in Swap depend on.
  static const auto* const accessor = new RepeatedFieldPrimitiveAccessor<T>;
  return accessor;
}

const RepeatedPtrFieldStringAccessor* StringAccessor() {
  static const auto* const accessor = new RepeatedPtrFieldStringAccessor;
  return accessor;
}

const RepeatedPtrFieldMessageAccessor* MessageAccessor() {
  static const auto* const accessor = new RepeatedPtrFieldMessageAccessor;
  return accessor;
}

const MapFieldAccessor* MapAccessor() {
  static const auto* const accessor = new MapFieldAccessor;
  return accessor;
}

// The header only declares this template, so other files link against these instantiations; a
// further scalar type needs its own line here.
template const RepeatedFieldPrimitiveAccessor<int32_t>* PrimitiveAccessor<int32_t>();
template const RepeatedFieldPrimitiveAccessor<int64_t>* PrimitiveAccessor<int64_t>();
template const RepeatedFieldPrimitiveAccessor<uint32_t>* PrimitiveAccessor<uint32_t>();
template const RepeatedFieldPrimitiveAccessor<uint64_t>* PrimitiveAccessor<uint64_t>();
template const RepeatedFieldPrimitiveAccessor<float>* PrimitiveAccessor<float>();
template const RepeatedFieldPrimitiveAccessor<double>* PrimitiveAccessor<double>();
template const RepeatedFieldPrimitiveAccessor<bool>* PrimitiveAccessor<bool>();

}  // namespace internal

const internal::RepeatedFieldAccessor* Reflection::RepeatedAccessorFor(
    const FieldDescriptor* field) const {
  TVX_CHECK(field->is_repeated());
  using Accessor = const internal::RepeatedFieldAccessor*;
  // The dispatch calls the lambda with a tag whose type carries the C++ type at compile time. Both
  // lambdas name the base pointer as return type, since the branches yield different accessor
  // classes.
  return internal::DispatchByCppType(
      field->cpp_type(),
      [field](auto tag) -> Accessor {
        using Tag = decltype(tag);
        if constexpr (Tag::cpp_type == FieldDescriptor::CPPTYPE_STRING) {
          return internal::StringAccessor();
        } else if constexpr (Tag::cpp_type == FieldDescriptor::CPPTYPE_MESSAGE) {
          // A map field also reports the message type but is stored as a MapFieldBase, so this
          // test must come before the plain message accessor, which would cast the handle to a
          // RepeatedPtrField.
          if (field->is_map()) return internal::MapAccessor();
          return internal::MessageAccessor();
        } else {
          return internal::PrimitiveAccessor<typename Tag::type>();
        }
      },
      []() -> Accessor {
        TVX_LOG(FATAL).AppendText("Should not reach here.");
        return nullptr;
      });
}

}  // namespace veltra::tarvex
