// RepeatedPtrFieldBase and RepeatedPtrField<T>: the array of owned element
// pointers behind repeated string, bytes and message fields.
//
// Four words: arena, size, capacity and a PointerBlock {allocated_count,
// element pointers}. Slots [0, size) hold the elements in use; slots
// [size, allocated_count) hold cleared elements kept for reuse, so a message
// that is cleared and parsed again rebuilds its repeated fields without
// allocating. Without an arena the field owns the block and every allocated
// element; with one the arena owns them all.
//
// Clear only resets the size: a cleared element may still hold its old
// values, and is emptied when it is handed out again (Add, MergeFrom,
// AddFromPrototype, ReleaseCleared, and the reflection and extension
// appends). Emptying an element just before it is refilled touches its
// memory once instead of twice, and elements that are not reused are never
// emptied at all. RemoveLast still empties its element at once.
#ifndef VELTRA_TARVEX_REPEATED_PTR_FIELD_H_
#define VELTRA_TARVEX_REPEATED_PTR_FIELD_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/port.h"

namespace veltra::tarvex {
namespace internal {

// The capacity a pointer array grows to when it must hold `needed` pointers:
// the larger of twice the old capacity and `needed`, at least 4, and
// INT32_MAX once doubling would overflow.
constexpr int RepeatedPtrCapacityFor(int capacity, int64_t needed) {
  if (capacity > 0x3fffffff) return INT32_MAX;
  int64_t doubled = int64_t{2} * capacity;
  int64_t chosen = doubled > needed ? doubled : needed;
  return static_cast<int>(chosen <= 4 ? 4 : chosen);
}

// How a repeated pointer field creates, clears, merges and deletes its
// elements. This general form serves message types; std::string has its own.
template <typename T>
struct RepeatedPtrElementOps {
  static T* New(Arena* arena) { return Arena::CreateMaybeMessage<T>(arena); }
  // A new element like `prototype`, for fields whose type is abstract.
  static T* NewFromPrototype(const T* prototype, Arena* arena) {
    return static_cast<T*>(prototype->NewInstanceOnArena(arena));
  }
  static T* NewLike(const T* source, Arena* arena) {
    if constexpr (std::is_abstract_v<T>) {
      return NewFromPrototype(source, arena);
    } else {
      return New(arena);
    }
  }
  static void Clear(T* element) { element->Clear(); }
  static void Merge(const T& from, T* to) {
    if constexpr (requires { to->MergeFromSame(from); }) {
      to->MergeFromSame(from);
    } else {
      to->MergeCheckedType(from);
    }
  }
  static void Delete(T* element) { delete element; }
  static Arena* GetArena(const T* element) { return element->GetOwningArena(); }
  // Cleanup with which an arena takes over a heap element.
  static void DeleteHeapElement(void* element) { DeleteMessageObject(element); }
  static uint64_t SpaceUsed(const T&) { return sizeof(T); }
};

template <>
struct RepeatedPtrElementOps<std::string> {
  static std::string* New(Arena* arena) {
    return ArenaStringPtr::CreateEmptyString(arena);
  }
  static std::string* NewLike(const std::string*, Arena* arena) {
    return New(arena);
  }
  static void Clear(std::string* element) { element->clear(); }
  static void Merge(const std::string& from, std::string* to) {
    if (&from != to) to->assign(from);
  }
  static void Delete(std::string* element) { delete element; }
  // Strings handed to a field never belong to an arena.
  static Arena* GetArena(const std::string*) { return nullptr; }
  static void DeleteHeapElement(void* element) { DeleteHeapString(element); }
  static uint64_t SpaceUsed(const std::string& element) {
    return sizeof(std::string) + HeapBytesOfString(element);
  }
};

// Iterates the elements of a pointer array as T&.
template <typename T>
class RepeatedPtrIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = std::remove_const_t<T>;
  using difference_type = std::ptrdiff_t;
  using pointer = T*;
  using reference = T&;

  RepeatedPtrIterator() : it_(nullptr) {}
  explicit RepeatedPtrIterator(void* const* it) : it_(it) {}
  template <typename U,
            typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RepeatedPtrIterator(const RepeatedPtrIterator<U>& other) : it_(other.it_) {}

  reference operator*() const { return *static_cast<T*>(*it_); }
  pointer operator->() const { return static_cast<T*>(*it_); }
  reference operator[](difference_type d) const { return *(*this + d); }
  RepeatedPtrIterator& operator++() { ++it_; return *this; }
  RepeatedPtrIterator operator++(int) { return RepeatedPtrIterator(it_++); }
  RepeatedPtrIterator& operator--() { --it_; return *this; }
  RepeatedPtrIterator operator--(int) { return RepeatedPtrIterator(it_--); }
  RepeatedPtrIterator& operator+=(difference_type d) { it_ += d; return *this; }
  RepeatedPtrIterator& operator-=(difference_type d) { it_ -= d; return *this; }
  friend RepeatedPtrIterator operator+(RepeatedPtrIterator it, difference_type d) {
    return it += d;
  }
  friend RepeatedPtrIterator operator+(difference_type d, RepeatedPtrIterator it) {
    return it += d;
  }
  friend RepeatedPtrIterator operator-(RepeatedPtrIterator it, difference_type d) {
    return it -= d;
  }
  friend difference_type operator-(const RepeatedPtrIterator& a,
                                   const RepeatedPtrIterator& b) {
    return a.it_ - b.it_;
  }
  friend bool operator==(const RepeatedPtrIterator& a, const RepeatedPtrIterator& b) {
    return a.it_ == b.it_;
  }
  friend auto operator<=>(const RepeatedPtrIterator& a, const RepeatedPtrIterator& b) {
    return a.it_ <=> b.it_;
  }

  void* const* raw() const { return it_; }

 private:
  template <typename U>
  friend class RepeatedPtrIterator;
  void* const* it_;
};

}  // namespace internal

class RepeatedPtrFieldBase {
 public:
  // {allocated_count, element pointers}; the header is one pointer wide.
  struct PointerBlock {
    int32_t allocated_count;
    void** elements() {
      return reinterpret_cast<void**>(reinterpret_cast<char*>(this) +
                                      kBlockHeaderSize);
    }
  };
  static constexpr size_t kBlockHeaderSize = sizeof(void*);

  constexpr RepeatedPtrFieldBase()
      : arena_(nullptr), current_size_(0), capacity_(0), block_(nullptr) {}
  explicit RepeatedPtrFieldBase(Arena* arena)
      : arena_(arena), current_size_(0), capacity_(0), block_(nullptr) {}
  RepeatedPtrFieldBase(const RepeatedPtrFieldBase&) = delete;
  RepeatedPtrFieldBase& operator=(const RepeatedPtrFieldBase&) = delete;

  int Size() const { return current_size_; }
  bool IsEmpty() const { return current_size_ == 0; }
  int Capacity() const { return capacity_; }
  Arena* OwningArena() const { return arena_; }
  int allocated_count() const {
    return block_ != nullptr ? block_->allocated_count : 0;
  }
  int ClearedCount() const {
    return block_ != nullptr ? block_->allocated_count - current_size_ : 0;
  }

  // Makes room for `n` pointers in total.
  void EnsureCapacity(int n) {
    if (current_size_ < n) GrowPointerArray(n - current_size_);
  }
  // Makes room for `extra` more pointers after the current size; returns
  // the address of slot `current_size_`.
  void** GrowPointerArray(int extra);
  // Appends an element the caller just created, when no cleared element
  // waits. Returns `element`.
  void* AddOutOfLineHelper(void* element);
  // Closes [start, start + count), moving in-use and cleared pointers alike.
  // Deletes nothing.
  void RemoveGap(int start, int count);
  // Message fields only: puts the next cleared element back in use, emptied,
  // and returns it; null when no cleared element waits.
  MessageLite* ReuseClearedMessage();
  // Appends a message element like `prototype`, or an ImplicitWeakMessage
  // when `prototype` is null; reuses a cleared element first.
  MessageLite* AddFromPrototype(const MessageLite* prototype);
  // Appends a message the field then owns (the caller has matched arenas).
  void AppendOwnedPointer(MessageLite* element);

  void ExchangeStorage(RepeatedPtrFieldBase* other) {
    std::swap(arena_, other->arena_);
    std::swap(current_size_, other->current_size_);
    std::swap(capacity_, other->capacity_);
    std::swap(block_, other->block_);
  }
  void SwapElements(int index1, int index2) {
    std::swap(block_->elements()[index1], block_->elements()[index2]);
  }

  // Slot 0, or null without a block.
  void** RawData() const {
    return block_ != nullptr ? block_->elements() : nullptr;
  }

  // Read and written in place by generated code.
  Arena* arena_;
  int32_t current_size_;
  int32_t capacity_;
  PointerBlock* block_;

 protected:
  template <typename T>
  void UnsafeArenaAddAllocatedOf(T* element);
};

template <typename T>
void RepeatedPtrFieldBase::UnsafeArenaAddAllocatedOf(T* element) {
  if (block_ == nullptr || current_size_ == capacity_) {
    GrowPointerArray(1);
    ++block_->allocated_count;
  } else if (block_->allocated_count == capacity_) {
    // Every free slot holds a cleared element: drop one rather than grow,
    // so a loop of AddAllocated and Clear keeps the array bounded.
    if (arena_ == nullptr) {
      internal::RepeatedPtrElementOps<T>::Delete(
          static_cast<T*>(block_->elements()[current_size_]));
    }
  } else if (current_size_ < block_->allocated_count) {
    block_->elements()[block_->allocated_count] =
        block_->elements()[current_size_];
    ++block_->allocated_count;
  } else {
    ++block_->allocated_count;
  }
  block_->elements()[current_size_++] = element;
}

template <typename T>
class RepeatedPtrField : public RepeatedPtrFieldBase {
  using Ops = internal::RepeatedPtrElementOps<T>;

 public:
  using value_type = T;
  using size_type = int;
  using iterator = internal::RepeatedPtrIterator<T>;
  using const_iterator = internal::RepeatedPtrIterator<const T>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  constexpr RepeatedPtrField() : RepeatedPtrFieldBase() {}
  explicit RepeatedPtrField(Arena* arena) : RepeatedPtrFieldBase(arena) {}
  RepeatedPtrField(const RepeatedPtrField& other) : RepeatedPtrField() {
    MergeFrom(other);
  }
  RepeatedPtrField(RepeatedPtrField&& other) noexcept : RepeatedPtrField() {
    if (other.arena_ == nullptr) {
      ExchangeStorage(&other);
    } else {
      MergeFrom(other);
    }
  }
  ~RepeatedPtrField() { DestroyElements(); }
  RepeatedPtrField& operator=(const RepeatedPtrField& other) {
    CopyFrom(other);
    return *this;
  }
  RepeatedPtrField& operator=(RepeatedPtrField&& other) noexcept {
    if (this == &other) return *this;
    if (arena_ == other.arena_) {
      ExchangeStorage(&other);
    } else {
      CopyFrom(other);
    }
    return *this;
  }

  // Without an arena: deletes every allocated element (cleared ones too)
  // and the block. The block pointer is null afterwards.
  void DestroyElements();

  const T& Get(int index) const { return *Element(index); }
  T* Mutable(int index) { return Element(index); }
  const T& operator[](int index) const { return *Element(index); }
  T& operator[](int index) { return *Element(index); }
  const T& At(int index) const {
    TVX_CHECK_GE(index, 0);
    TVX_CHECK_LT(index, current_size_);
    return *Element(index);
  }
  T* MutableAt(int index) {
    TVX_CHECK_GE(index, 0);
    TVX_CHECK_LT(index, current_size_);
    return Element(index);
  }

  // A new empty element: a cleared one, emptied now, when one waits.
  T* Add() {
    if (block_ != nullptr && current_size_ < block_->allocated_count) {
      T* element = Element(current_size_++);
      Ops::Clear(element);
      return element;
    }
    return static_cast<T*>(AddOutOfLineHelper(Ops::New(arena_)));
  }
  // As Add, with the new element made out of line: for a function that does
  // little but add (the table parse's per-type add), whose reuse path then
  // needs no stack frame. Inside a larger parser Add stays cheaper, as the
  // creation inline saves a call for each new element.
  T* AddCreatingOutOfLine() {
    if (TVX_PREDICT_TRUE(block_ != nullptr && current_size_ < block_->allocated_count)) {
      T* element = Element(current_size_++);
      Ops::Clear(element);
      return element;
    }
    return AddNew();
  }
  // String parsers only: as Add, but a cleared element keeps its old bytes,
  // for a caller that replaces all of them at once (emptying it first would
  // write it twice).
  T* AddForOverwrite()
    requires std::is_same_v<T, std::string>
  {
    if (block_ != nullptr && current_size_ < block_->allocated_count) {
      return Element(current_size_++);
    }
    return static_cast<T*>(AddOutOfLineHelper(Ops::New(arena_)));
  }
  // Moves `value` into a new element; `value` is left empty.
  void AddMoved(T&& value);

  // Clears the last element, which stays allocated for reuse.
  void RemoveLast() { Ops::Clear(Element(--current_size_)); }
  void Clear() { current_size_ = 0; }

  void MergeFrom(const RepeatedPtrField& other);
  void CopyFrom(const RepeatedPtrField& other) {
    if (this == &other) return;
    Clear();
    MergeFrom(other);
  }
  // Empties the cleared elements in the slots [0, already_allocated) of
  // `ours` and creates elements for the slots [already_allocated, n), then
  // gives each of the n elements the value of the matching one of `theirs`.
  void MergeElements(void** ours, void* const* theirs, int n,
                     int already_allocated);

  void Swap(RepeatedPtrField* other) {
    if (this == other) return;
    if (arena_ != other->arena_) {
      SwapAcrossArenas(other);
    } else {
      ExchangeStorage(other);
    }
  }
  void UnsafeArenaSwap(RepeatedPtrField* other) {
    if (this != other) ExchangeStorage(other);
  }
  // Exchanges contents by copying, so that each field keeps its arena.
  void SwapAcrossArenas(RepeatedPtrField* other);

  // The field takes ownership of a heap element (or of an element on the
  // field's own arena); other elements are copied.
  void AddAllocated(T* element);
  void AddAllocatedAcrossArenas(T* element, Arena* element_arena,
                                Arena* field_arena);
  void UnsafeArenaAddAllocated(T* element) { UnsafeArenaAddAllocatedOf(element); }
  // Removes the last element and hands it to the caller: the element itself
  // without an arena, a heap copy with one.
  T* ReleaseLast();
  T* UnsafeArenaReleaseLast();

  // Deletes [start, start + count) unless an arena owns them, then closes
  // the gap.
  void DeleteRange(int start, int count);
  // Hands [start, start + count) to `out` (heap copies when an arena owns
  // the elements) and closes the gap.
  void ExtractRange(int start, int count, T** out);
  void UnsafeArenaExtractRange(int start, int count, T** out);

  // Field without an arena only: keeps a heap element as a cleared one, and
  // hands one back to the caller.
  void AddCleared(T* element);
  T* ReleaseCleared() {
    T* element = static_cast<T*>(block_->elements()[--block_->allocated_count]);
    Ops::Clear(element);
    return element;
  }

  iterator Erase(const_iterator position) { return Erase(position, position + 1); }
  iterator Erase(const_iterator first, const_iterator last);

  T** Data() { return reinterpret_cast<T**>(RawData()); }
  iterator begin() { return iterator(RawData()); }
  const_iterator begin() const { return const_iterator(RawData()); }
  iterator end() { return begin() + current_size_; }
  const_iterator end() const { return begin() + current_size_; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  T** pointer_begin() { return Data(); }
  T** pointer_end() { return Data() + current_size_; }

  uint64_t SpaceUsedByElements() const;
  int SpaceUsedByElementsInt() const {
    return static_cast<int>(SpaceUsedByElements());
  }

 private:
  // The new element of AddCreatingOutOfLine.
  [[gnu::noinline]] T* AddNew() { return static_cast<T*>(AddOutOfLineHelper(Ops::New(arena_))); }
  T* Element(int index) const {
    return static_cast<T*>(block_->elements()[index]);
  }
  static T* HeapCopy(const T& element) {
    T* copy = Ops::NewLike(&element, nullptr);
    Ops::Merge(element, copy);
    return copy;
  }
};

template <typename T>
void RepeatedPtrField<T>::DestroyElements() {
  if (arena_ == nullptr && block_ != nullptr) {
    void** elements = block_->elements();
    for (int i = 0; i < block_->allocated_count; ++i) {
      if (elements[i] != nullptr) Ops::Delete(static_cast<T*>(elements[i]));
    }
    ::operator delete(block_);
  }
  block_ = nullptr;
}

template <typename T>
void RepeatedPtrField<T>::AddMoved(T&& value) {
  if (block_ != nullptr && current_size_ < block_->allocated_count) {
    *Element(current_size_++) = std::move(value);
    Ops::Clear(&value);
    return;
  }
  if (block_ == nullptr || block_->allocated_count == capacity_) {
    EnsureCapacity(capacity_ + 1);
  }
  ++block_->allocated_count;
  T* element = Ops::New(arena_);
  *element = std::move(value);
  Ops::Clear(&value);
  block_->elements()[current_size_++] = element;
}

template <typename T>
void RepeatedPtrField<T>::MergeElements(void** ours, void* const* theirs, int n,
                                        int already_allocated) {
  for (int i = 0; i < already_allocated && i < n; ++i) {
    Ops::Clear(static_cast<T*>(ours[i]));
  }
  for (int i = already_allocated; i < n; ++i) {
    ours[i] = Ops::NewLike(static_cast<const T*>(theirs[i]), arena_);
  }
  for (int i = 0; i < n; ++i) {
    Ops::Merge(*static_cast<const T*>(theirs[i]), static_cast<T*>(ours[i]));
  }
}

template <typename T>
void RepeatedPtrField<T>::MergeFrom(const RepeatedPtrField& other) {
  if (other.current_size_ == 0) return;
  int n = other.current_size_;
  void** ours = GrowPointerArray(n);
  // Read the source after growing: merging a field into itself reads the
  // pointers from the new block.
  void* const* theirs = other.RawData();
  int already = block_->allocated_count - current_size_;
  MergeElements(ours, theirs, n, already);
  current_size_ += n;
  if (block_->allocated_count < current_size_) {
    block_->allocated_count = current_size_;
  }
}

template <typename T>
void RepeatedPtrField<T>::SwapAcrossArenas(RepeatedPtrField* other) {
  RepeatedPtrField temp(other->arena_);
  if (!IsEmpty()) temp.MergeFrom(*this);
  Clear();
  MergeFrom(*other);
  other->ExchangeStorage(&temp);
  // temp's destructor deletes other's former elements when it had no arena.
}

template <typename T>
void RepeatedPtrField<T>::AddAllocated(T* element) {
  Arena* element_arena = element != nullptr ? Ops::GetArena(element) : nullptr;
  if (arena_ == element_arena && block_ != nullptr &&
      block_->allocated_count < capacity_) {
    void** elements = block_->elements();
    if (current_size_ < block_->allocated_count) {
      elements[block_->allocated_count] = elements[current_size_];
    }
    elements[current_size_++] = element;
    ++block_->allocated_count;
    return;
  }
  AddAllocatedAcrossArenas(element, element_arena, arena_);
}

template <typename T>
void RepeatedPtrField<T>::AddAllocatedAcrossArenas(T* element,
                                                   Arena* element_arena,
                                                   Arena* field_arena) {
  if (field_arena != nullptr && element_arena == nullptr) {
    if (element != nullptr) {
      field_arena->RegisterDestructor(element, &Ops::DeleteHeapElement);
    }
  } else if (element_arena != field_arena) {
    T* copy = Ops::NewLike(element, field_arena);
    Ops::Merge(*element, copy);
    if (element_arena == nullptr) Ops::Delete(element);
    element = copy;
  }
  UnsafeArenaAddAllocated(element);
}

template <typename T>
T* RepeatedPtrField<T>::UnsafeArenaReleaseLast() {
  void** elements = block_->elements();
  T* element = static_cast<T*>(elements[--current_size_]);
  --block_->allocated_count;
  if (current_size_ < block_->allocated_count) {
    elements[current_size_] = elements[block_->allocated_count];
  }
  return element;
}

template <typename T>
T* RepeatedPtrField<T>::ReleaseLast() {
  T* element = UnsafeArenaReleaseLast();
  if (arena_ == nullptr) return element;
  return HeapCopy(*element);
}

template <typename T>
void RepeatedPtrField<T>::DeleteRange(int start, int count) {
  if (arena_ == nullptr) {
    for (int i = start; i < start + count; ++i) Ops::Delete(Element(i));
  }
  if (count > 0) RemoveGap(start, count);
}

template <typename T>
void RepeatedPtrField<T>::ExtractRange(int start, int count, T** out) {
  if (count == 0) return;
  if (out != nullptr) {
    for (int i = 0; i < count; ++i) {
      T* element = Element(start + i);
      out[i] = arena_ != nullptr ? HeapCopy(*element) : element;
    }
  }
  RemoveGap(start, count);
}

template <typename T>
void RepeatedPtrField<T>::UnsafeArenaExtractRange(int start, int count,
                                                  T** out) {
  if (count <= 0) return;
  if (out != nullptr) {
    for (int i = 0; i < count; ++i) out[i] = Element(start + i);
  }
  RemoveGap(start, count);
}

template <typename T>
void RepeatedPtrField<T>::AddCleared(T* element) {
  if (block_ == nullptr || block_->allocated_count == capacity_) {
    EnsureCapacity(capacity_ + 1);
  }
  block_->elements()[block_->allocated_count++] = element;
}

template <typename T>
typename RepeatedPtrField<T>::iterator RepeatedPtrField<T>::Erase(
    const_iterator first, const_iterator last) {
  int start = static_cast<int>(first - const_iterator(RawData()));
  int count = static_cast<int>(last - first);
  DeleteRange(start, count);
  return begin() + start;
}

template <typename T>
uint64_t RepeatedPtrField<T>::SpaceUsedByElements() const {
  uint64_t total = static_cast<uint64_t>(capacity_) * sizeof(void*);
  if (block_ == nullptr) return total;
  total += kBlockHeaderSize;
  for (int i = 0; i < block_->allocated_count; ++i) {
    total += Ops::SpaceUsed(*Element(i));
  }
  return total;
}

extern template class RepeatedPtrField<std::string>;

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_REPEATED_PTR_FIELD_H_
