// RepeatedField<T>: the growable array behind every repeated scalar field
// (bool, 32- and 64-bit integers, float, double).
//
// Three words: size, capacity and `storage_`. While the capacity is 0,
// `storage_` holds the owning Arena* (or null); afterwards it points at
// element 0 of a block whose first word is that arena. The arena never
// changes, and a block with a null arena word belongs to the field.
// The small members are inline: generated code appends, reads and clears in
// place and calls only EnsureCapacity out of line.
#ifndef VELTRA_TARVEX_REPEATED_FIELD_H_
#define VELTRA_TARVEX_REPEATED_FIELD_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/port.h"

namespace veltra::tarvex {
namespace internal {

constexpr int kRepeatedMinimumCapacity = 4;
constexpr int kRepeatedDoublingLimit = 0x3fffffff;  // 2^30 - 1

// The capacity a repeated field grows to when `requested` slots are needed
// and it has `capacity` (< requested): at least 4, doubling, a request
// beyond double met exactly, and INT32_MAX once doubling would overflow.
constexpr int RepeatedCapacityFor(int capacity, int64_t requested) {
  if (requested < kRepeatedMinimumCapacity) return kRepeatedMinimumCapacity;
  if (capacity > kRepeatedDoublingLimit) return INT32_MAX;
  int64_t doubled = int64_t{2} * capacity;
  return static_cast<int>(doubled > requested ? doubled : requested);
}

// Bytes of a block holding a one-word header and `capacity` elements of
// `element_size` bytes, computed in 64 bits so it can neither wrap nor come
// out short.
constexpr uint64_t RepeatedBlockBytes(int capacity, size_t element_size) {
  return uint64_t{sizeof(void*)} +
         static_cast<uint64_t>(capacity) * static_cast<uint64_t>(element_size);
}

}  // namespace internal

template <typename T>
class RepeatedField {
  static_assert(std::is_trivially_copyable_v<T>,
                "RepeatedField holds scalar elements only");

 public:
  using value_type = T;
  using size_type = int;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  constexpr RepeatedField() : current_size_(0), capacity_(0), storage_(nullptr) {}
  explicit RepeatedField(Arena* arena)
      : current_size_(0), capacity_(0), storage_(arena) {}
  // A copy is always a heap field.
  RepeatedField(const RepeatedField& other) : RepeatedField() {
    MergeFrom(other);
  }
  // Takes over a heap field's block; copies the elements of an arena field.
  RepeatedField(RepeatedField&& other) noexcept : RepeatedField() {
    if (other.OwningArena() == nullptr) {
      ExchangeStorage(&other);
    } else {
      CopyFrom(other);
    }
  }
  ~RepeatedField() {
    if (capacity_ > 0) ReleaseStorageBlock(StorageBlockOf());
  }
  RepeatedField& operator=(const RepeatedField& other) {
    CopyFrom(other);
    return *this;
  }
  RepeatedField& operator=(RepeatedField&& other) noexcept {
    if (this == &other) return *this;
    if (OwningArena() == other.OwningArena()) {
      ExchangeStorage(&other);
    } else {
      CopyFrom(other);
    }
    return *this;
  }

  // Makes the capacity at least `n`.
  void EnsureCapacity(int n);

  int Size() const { return current_size_; }
  bool IsEmpty() const { return current_size_ == 0; }
  int Capacity() const { return capacity_; }

  // Unchecked element access.
  const T& Get(int index) const { return Data()[index]; }
  T* Mutable(int index) { return Data() + index; }
  const T& operator[](int index) const { return Data()[index]; }
  T& operator[](int index) { return Data()[index]; }
  void Set(int index, const T& value) { Data()[index] = value; }

  // Checked element access: a bad index is a FATAL CHECK.
  const T& At(int index) const {
    TVX_CHECK_GE(index, 0);
    TVX_CHECK_LT(index, current_size_);
    return Data()[index];
  }
  T* MutableAt(int index) {
    TVX_CHECK_GE(index, 0);
    TVX_CHECK_LT(index, current_size_);
    return Data() + index;
  }

  // `value` is taken by copy first, so adding an element of this very field
  // is safe when the storage moves.
  void Add(T value) {
    if (TVX_PREDICT_FALSE(current_size_ == capacity_)) {
      EnsureCapacity(current_size_ + 1);
    }
    Data()[current_size_++] = value;
  }
  // Appends one element (value left as the storage held it).
  T* AddSlot() {
    if (TVX_PREDICT_FALSE(current_size_ == capacity_)) {
      EnsureCapacity(current_size_ + 1);
    }
    return Data() + current_size_++;
  }
  // The caller has reserved room with EnsureCapacity.
  void AddReserved(T value) { Data()[current_size_++] = value; }
  T* AddReservedSlot() { return Data() + current_size_++; }
  T* AddReservedSlots(int n) {
    T* first = Data() + current_size_;
    current_size_ += n;
    return first;
  }

  // The field must not be empty.
  void RemoveLast() { --current_size_; }
  // `n` must not exceed the size; an empty field stays empty.
  void Truncate(int n) {
    if (current_size_ > 0) current_size_ = n;
  }
  // Keeps the block.
  void Clear() { current_size_ = 0; }
  void Resize(int n, const T& value);
  // Copies [start, start + count) to `out` (when given) and closes the gap.
  void ExtractRange(int start, int count, T* out);

  // Appends all elements of `other`, a different field.
  void MergeFrom(const RepeatedField& other);
  void CopyFrom(const RepeatedField& other) {
    if (this == &other) return;
    Clear();
    MergeFrom(other);
  }

  // Exchanges contents; each field keeps its own arena, so fields on
  // different arenas exchange by copying.
  void Swap(RepeatedField* other);
  // The caller guarantees both fields have the same arena.
  void UnsafeArenaSwap(RepeatedField* other) {
    if (this != other) ExchangeStorage(other);
  }
  void ExchangeStorage(RepeatedField* other) {
    std::swap(current_size_, other->current_size_);
    std::swap(capacity_, other->capacity_);
    std::swap(storage_, other->storage_);
  }
  void SwapElements(int index1, int index2) {
    std::swap(Data()[index1], Data()[index2]);
  }

  Arena* OwningArena() const {
    return capacity_ == 0 ? static_cast<Arena*>(storage_) : BlockArena();
  }

  T* Data() { return static_cast<T*>(storage_); }
  const T* Data() const { return static_cast<const T*>(storage_); }
  iterator begin() { return Data(); }
  const_iterator begin() const { return Data(); }
  iterator end() { return Data() + current_size_; }
  const_iterator end() const { return Data() + current_size_; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  uint64_t SpaceUsedByElements() const {
    return capacity_ > 0 ? internal::RepeatedBlockBytes(capacity_, sizeof(T))
                         : 0;
  }
  int SpaceUsedByElementsInt() const {
    return static_cast<int>(SpaceUsedByElements());
  }

  // Removes one element or [first, last) by moving the tail down; returns
  // the position that now holds the first element after the removed ones.
  iterator Erase(const_iterator position) { return Erase(position, position + 1); }
  iterator Erase(const_iterator first, const_iterator last) {
    ptrdiff_t offset = first - Data();
    if (first != last) {
      T* tail = Data() + (last - Data());
      int tail_count = static_cast<int>(end() - tail);
      CopyElements(Data() + offset, tail, tail_count);
      Truncate(static_cast<int>(offset) + tail_count);
    }
    return Data() + offset;
  }

  static void CopyElements(T* destination, const T* source, int n) {
    if (n > 0) std::memmove(destination, source, static_cast<size_t>(n) * sizeof(T));
  }

 private:
  static constexpr size_t kArenaWordSize = sizeof(Arena*);

  // The block starts with the arena word, just before element 0.
  char* StorageBlockOf() const {
    return static_cast<char*>(storage_) - kArenaWordSize;
  }
  Arena* BlockArena() const {
    Arena* arena;
    std::memcpy(&arena, StorageBlockOf(), sizeof(arena));
    return arena;
  }
  // Frees a heap block; null and arena blocks are left alone.
  static void ReleaseStorageBlock(char* block) {
    if (block == nullptr) return;
    Arena* arena;
    std::memcpy(&arena, block, sizeof(arena));
    if (arena == nullptr) ::operator delete(block);
  }

  int32_t current_size_;
  int32_t capacity_;
  void* storage_;
};

template <typename T>
void RepeatedField<T>::Resize(int n, const T& value) {
  T copy = value;
  if (n > current_size_) {
    EnsureCapacity(n);
    std::fill(Data() + current_size_, Data() + n, copy);
  }
  current_size_ = n;
}

template <typename T>
void RepeatedField<T>::ExtractRange(int start, int count, T* out) {
  if (count <= 0) return;
  if (out != nullptr) CopyElements(out, Data() + start, count);
  CopyElements(Data() + start, Data() + start + count,
               current_size_ - start - count);
  if (current_size_ > 0) current_size_ -= count;
}

template <typename T>
void RepeatedField<T>::MergeFrom(const RepeatedField& other) {
  if (other.current_size_ == 0) return;
  int64_t total = int64_t{current_size_} + other.current_size_;
  TVX_CHECK_LE(total, INT32_MAX);
  int old_size = current_size_;
  EnsureCapacity(static_cast<int>(total));
  current_size_ = static_cast<int>(total);
  CopyElements(Data() + old_size, other.Data(), other.current_size_);
}

template <typename T>
void RepeatedField<T>::Swap(RepeatedField* other) {
  if (this == other) return;
  if (OwningArena() == other->OwningArena()) {
    ExchangeStorage(other);
    return;
  }
  RepeatedField temp(other->OwningArena());
  temp.MergeFrom(*this);
  CopyFrom(*other);
  other->ExchangeStorage(&temp);
}

template <typename T>
void RepeatedField<T>::EnsureCapacity(int n) {
  if (capacity_ >= n) return;
  char* old_block = capacity_ > 0 ? StorageBlockOf() : nullptr;
  Arena* arena = OwningArena();
  int new_capacity = internal::RepeatedCapacityFor(capacity_, n);
  uint64_t bytes = internal::RepeatedBlockBytes(new_capacity, sizeof(T));
  char* block;
  if (arena != nullptr) {
    block = static_cast<char*>(
        arena->AllocateBytes((bytes + 7) & ~uint64_t{7}, &typeid(char)));
  } else {
    block = static_cast<char*>(::operator new(bytes));
  }
  std::memcpy(block, &arena, sizeof(arena));
  T* elements = reinterpret_cast<T*>(block + kArenaWordSize);
  if (current_size_ > 0) CopyElements(elements, Data(), current_size_);
  ReleaseStorageBlock(old_block);
  capacity_ = new_capacity;
  storage_ = elements;
}

extern template class RepeatedField<bool>;
extern template class RepeatedField<int>;
extern template class RepeatedField<unsigned int>;
extern template class RepeatedField<long>;
extern template class RepeatedField<unsigned long>;
extern template class RepeatedField<float>;
extern template class RepeatedField<double>;

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_REPEATED_FIELD_H_
