// Repeated-field accessors: uniform, type-erased access to the elements of
// one repeated field, whatever its container: a RepeatedField of scalars, a
// RepeatedPtrField of strings or messages, or a map field seen as its list
// of entry messages.
//
// One stateless, process-wide accessor exists per element kind
// (Reflection::RepeatedAccessorFor picks it). The field handle passed to
// every operation is the container itself (a map field's MapFieldBase).
// Values pass as untyped pointers: a caller hands in a pointer to a value
// of the element type and gets back a pointer to the stored element (the
// scratch value is never written). Iterators are plain positions. Indexes
// are not checked: callers stay within [0, Size).
#ifndef VELTRA_TARVEX_REPEATED_FIELD_ACCESSOR_H_
#define VELTRA_TARVEX_REPEATED_FIELD_ACCESSOR_H_

#include <cstdint>
#include <string>

#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/repeated_ptr_field.h"

namespace veltra::tarvex {

// Lets code that does not know a field's element type read, change and walk it through one
// abstract interface. Middle layers supply the common work: one turns positions into iterators,
// and two templates forward each operation to the scalar or the pointer container. The final
// classes add the conversion between a caller's value and the stored element, plus Swap. A call
// thus goes from the untyped handle through a cast to the container, and through a conversion hook
// where a value is passed. The accessors have no fields, so one object can serve many containers.
class Message;
class MapFieldBase;

namespace internal {

// The handle and the accessor must belong together: implementations cast the handle without a
// check, so an accessor chosen for one field kind must not be given the container of another.
class RepeatedFieldAccessor {
 public:
  using Field = void;
  using Value = void;
  using Iterator = void;

  virtual bool IsEmpty(const Field* data) const = 0;
  virtual int Size(const Field* data) const = 0;
  // The result may point into the container, so it should be used before the field is next
  // changed. Callers still supply scratch, as the interface allows an implementation to return it.
  virtual const Value* Get(const Field* data, int index, Value* scratch) const = 0;
  virtual void Clear(Field* data) const = 0;
  virtual void Set(Field* data, int index, const Value* value) const = 0;
  virtual void Add(Field* data, const Value* value) const = 0;
  virtual void RemoveLast(Field* data) const = 0;
  virtual void SwapElements(Field* data, int index1, int index2) const = 0;
  virtual void Swap(Field* data, const RepeatedFieldAccessor* other_mutator,
                    Field* other_data) const = 0;
  virtual Iterator* BeginIterator(const Field* data) const = 0;
  virtual Iterator* EndIterator(const Field* data) const = 0;
  virtual Iterator* CopyIterator(const Field* data, const Iterator* iterator) const = 0;
  virtual Iterator* AdvanceIterator(const Field* data, Iterator* iterator) const = 0;
  virtual bool EqualsIterator(const Field* data, const Iterator* a, const Iterator* b) const = 0;
  virtual void DeleteIterator(const Field* data, Iterator* iterator) const = 0;
  virtual const Value* GetIteratorValue(const Field* data, const Iterator* iterator,
                                        Value* scratch) const = 0;

  // Typed helpers over the interface.
  template <typename T>
  T GetByValue(const Field* data, int index) const {
    // Copied out by the return before scratch goes away, so the result is independent of the
    // field. T must be exactly the stored element type, as the cast cannot tell.
    T scratch{};
    return *static_cast<const T*>(Get(data, index, &scratch));
  }
  template <typename T>
  void AddByValue(Field* data, const T& value) const {
    // The copy keeps the source apart from the container: `value` may refer to an element of the
    // same field, whose storage Add may move.
    T temporary = value;
    Add(data, &temporary);
  }

 protected:
  // Accessors live for the whole process and are never deleted through
  // this interface.
  ~RepeatedFieldAccessor() = default;
};

// Iteration on positions, shared by every kind.
class RandomAccessRepeatedFieldAccessor : public RepeatedFieldAccessor {
 public:
  Iterator* BeginIterator(const Field*) const override { return PositionToIterator(0); }
  Iterator* EndIterator(const Field* data) const override {
    // Takes the size at the time of the call; after an append or a removal the old end iterator no
    // longer marks the end.
    return PositionToIterator(Size(data));
  }
  Iterator* CopyIterator(const Field*, const Iterator* iterator) const override {
    // The pointer value is the whole iterator state, so returning it unchanged gives an
    // independent copy with nothing to free.
    return const_cast<Iterator*>(iterator);
  }
  Iterator* AdvanceIterator(const Field*, Iterator* iterator) const override {
    // The argument is not changed; the caller has to continue with the returned iterator.
    return PositionToIterator(IteratorToPosition(iterator) + 1);
  }
  bool EqualsIterator(const Field*, const Iterator* a, const Iterator* b) const override {
    // Compares positions only, so iterators at position 3 of two different fields are equal.
    return a == b;
  }
  void DeleteIterator(const Field*, Iterator*) const override {}
  const Value* GetIteratorValue(const Field* data, const Iterator* iterator,
                                Value* scratch) const override {
    return Get(data, static_cast<int>(IteratorToPosition(iterator)), scratch);
  }

 protected:
  ~RandomAccessRepeatedFieldAccessor() = default;
  static intptr_t IteratorToPosition(const Iterator* iterator) {
    return reinterpret_cast<intptr_t>(iterator);
  }
  static Iterator* PositionToIterator(intptr_t position) {
    // The position is stored in the pointer's own bits and never dereferenced. Position 0 normally
    // becomes a null pointer, so a null iterator is the valid start of a field and not an error.
    return reinterpret_cast<Iterator*>(position);
  }
};

// Forwards to a RepeatedField<T>. Values go in by value through ConvertToStored and come out as an
// address through ConvertFromStored, so a subclass decides only the conversions and Swap.
template <typename T>
class RepeatedFieldWrapper : public RandomAccessRepeatedFieldAccessor {
 public:
  bool IsEmpty(const Field* data) const override { return Container(data)->IsEmpty(); }
  int Size(const Field* data) const override { return Container(data)->Size(); }
  const Value* Get(const Field* data, int index, Value* scratch) const override {
    return ConvertFromStored(Container(data)->Get(index), scratch);
  }
  void Clear(Field* data) const override { MutableContainer(data)->Clear(); }
  void Set(Field* data, int index, const Value* value) const override {
    MutableContainer(data)->Set(index, ConvertToStored(value));
  }
  void Add(Field* data, const Value* value) const override {
    MutableContainer(data)->Add(ConvertToStored(value));
  }
  void RemoveLast(Field* data) const override { MutableContainer(data)->RemoveLast(); }
  void SwapElements(Field* data, int index1, int index2) const override {
    MutableContainer(data)->SwapElements(index1, index2);
  }

  virtual T ConvertToStored(const Value* value) const = 0;
  virtual const Value* ConvertFromStored(const T& element, Value* scratch) const = 0;

 protected:
  ~RepeatedFieldWrapper() = default;
  static const RepeatedField<T>* Container(const Field* data) {
    return static_cast<const RepeatedField<T>*>(data);
  }
  static RepeatedField<T>* MutableContainer(Field* data) {
    return static_cast<RepeatedField<T>*>(data);
  }
};

template <typename T>
class RepeatedFieldPrimitiveAccessor final : public RepeatedFieldWrapper<T> {
  using Base = RepeatedFieldWrapper<T>;

 public:
  using typename Base::Field;
  using typename Base::Value;

  void Swap(Field* data, const RepeatedFieldAccessor* other_mutator,
            Field* other_data) const override;
  T ConvertToStored(const Value* value) const override {
    if constexpr (std::is_same_v<T, bool>) {
      // Reads the byte as an integer, because loading a bool from a byte other than 0 or 1 is
      // undefined. Only the lowest bit counts: 1 and 3 give true, 0 and 2 give false.
      return (*static_cast<const uint8_t*>(value) & 1) != 0;
    } else {
      return *static_cast<const T*>(value);
    }
  }
  const Value* ConvertFromStored(const T& element, Value*) const override { return &element; }
};

// Forwards to a RepeatedPtrField<T>. Elements are objects of their own here, so conversion writes
// into an existing element instead of returning a value; Set reuses the element in place, while
// Add needs NewElement first.
template <typename T>
class RepeatedPtrFieldWrapper : public RandomAccessRepeatedFieldAccessor {
 public:
  bool IsEmpty(const Field* data) const override { return Container(data)->IsEmpty(); }
  int Size(const Field* data) const override { return Container(data)->Size(); }
  const Value* Get(const Field* data, int index, Value* scratch) const override {
    return ConvertFromStored(Container(data)->Get(index), scratch);
  }
  void Clear(Field* data) const override { MutableContainer(data)->Clear(); }
  void Set(Field* data, int index, const Value* value) const override {
    ConvertToStored(value, MutableContainer(data)->Mutable(index));
  }
  void Add(Field* data, const Value* value) const override {
    // Always creates an element, even when cleared ones wait. With size 2, allocated count 3 and
    // capacity 4, AddAllocated moves the cleared pointer from slot 2 to slot 3 and puts the new
    // one in slot 2. Filling the element first means a value inside this field is read before the
    // array changes.
    T* element = NewElement(value);
    ConvertToStored(value, element);
    MutableContainer(data)->AddAllocated(element);
  }
  void RemoveLast(Field* data) const override { MutableContainer(data)->RemoveLast(); }
  void SwapElements(Field* data, int index1, int index2) const override {
    MutableContainer(data)->SwapElements(index1, index2);
  }

  virtual T* NewElement(const Value* value) const = 0;
  virtual void ConvertToStored(const Value* value, T* element) const = 0;
  virtual const Value* ConvertFromStored(const T& element, Value* scratch) const = 0;

 protected:
  ~RepeatedPtrFieldWrapper() = default;
  static const RepeatedPtrField<T>* Container(const Field* data) {
    return static_cast<const RepeatedPtrField<T>*>(data);
  }
  static RepeatedPtrField<T>* MutableContainer(Field* data) {
    return static_cast<RepeatedPtrField<T>*>(data);
  }
};

class RepeatedPtrFieldStringAccessor final : public RepeatedPtrFieldWrapper<std::string> {
 public:
  void Swap(Field* data, const RepeatedFieldAccessor* other_mutator,
            Field* other_data) const override;
  // Must come from plain new: the field treats a string handed to AddAllocated as a heap object,
  // which it later deletes itself or registers with its arena for deletion.
  std::string* NewElement(const Value*) const override { return new std::string; }
  void ConvertToStored(const Value* value, std::string* element) const override {
    const auto* source = static_cast<const std::string*>(value);
    // The source is the element itself when a caller passes a pointer from Get back to Set for the
    // same index; there is nothing to copy then.
    if (source != element) *element = *source;
  }
  const Value* ConvertFromStored(const std::string& element, Value*) const override {
    return &element;
  }
};

class RepeatedPtrFieldMessageAccessor final : public RepeatedPtrFieldWrapper<Message> {
 public:
  void Swap(Field* data, const RepeatedFieldAccessor* other_mutator,
            Field* other_data) const override;
  Message* NewElement(const Value* value) const override;
  void ConvertToStored(const Value* value, Message* element) const override;
  const Value* ConvertFromStored(const Message& element, Value*) const override {
    return &element;
  }
};

// A map field as its list of entry messages: reads use the entries view,
// writes the writable view (which marks the view as the newer side).
class MapFieldAccessor final : public RandomAccessRepeatedFieldAccessor {
 public:
  bool IsEmpty(const Field* data) const override;
  int Size(const Field* data) const override;
  const Value* Get(const Field* data, int index, Value* scratch) const override;
  void Clear(Field* data) const override;
  void Set(Field* data, int index, const Value* value) const override;
  void Add(Field* data, const Value* value) const override;
  void RemoveLast(Field* data) const override;
  void SwapElements(Field* data, int index1, int index2) const override;
  void Swap(Field* data, const RepeatedFieldAccessor* other_mutator,
            Field* other_data) const override;
  virtual ~MapFieldAccessor() = default;

  virtual Message* NewElement(const Value* value) const;
  virtual void ConvertToStored(const Value* value, Message* entry) const;
  virtual const Value* ConvertFromStored(const Message& entry, Value* scratch) const;
};

// The process-wide accessor of each kind, created on first use.
template <typename T>
const RepeatedFieldPrimitiveAccessor<T>* PrimitiveAccessor();
// Compare accessors by address: Swap takes two fields to be of the same kind when these functions
// gave the same pointer for both.
const RepeatedPtrFieldStringAccessor* StringAccessor();
const RepeatedPtrFieldMessageAccessor* MessageAccessor();
const MapFieldAccessor* MapAccessor();

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_REPEATED_FIELD_ACCESSOR_H_
