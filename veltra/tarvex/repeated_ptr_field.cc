// The out-of-line members of repeated pointer fields: growth of the pointer
// array, the append helper, gap removal and prototype-based appends.
#include "veltra/tarvex/repeated_ptr_field.h"

#include <cstring>
#include <typeinfo>

#include "veltra/tarvex/implicit_weak_message.h"

namespace veltra::tarvex {

// Grows the pointer array and adds or removes slots while keeping size <= allocated count <=
// capacity. Appends first use up cleared elements, then free slots, and only then call for a
// larger block. Growth replaces the block, so slot addresses taken earlier must be fetched again,
// while the elements themselves stay where they are.
void** RepeatedPtrFieldBase::GrowPointerArray(int extra) {
  int64_t needed = int64_t{current_size_} + extra;
  if (capacity_ >= needed) return RawData() + current_size_;
  TVX_CHECK_LE(needed, INT32_MAX);
  // A full array of 4 that needs 5 grows to 8; an empty one that needs 1 gets 4.
  int new_capacity = internal::RepeatedPtrCapacityFor(capacity_, needed);
  // 64-bit arithmetic: a capacity near INT32_MAX needs about 16 GB, which
  // must neither wrap nor come out short.
  uint64_t bytes = kBlockHeaderSize +
                   static_cast<uint64_t>(new_capacity) * sizeof(void*);
  PointerBlock* grown;
  if (arena_ != nullptr) {
    grown = static_cast<PointerBlock*>(
        arena_->AllocateBytes((bytes + 7) & ~uint64_t{7}, &typeid(char)));
  } else {
    grown = static_cast<PointerBlock*>(::operator new(bytes));
  }
  PointerBlock* old = block_;
  // Copies up to the allocated count, not the size, so that cleared elements survive the move.
  if (old != nullptr && old->allocated_count > 0) {
    std::memcpy(grown->elements(), old->elements(),
                static_cast<size_t>(old->allocated_count) * sizeof(void*));
    grown->allocated_count = old->allocated_count;
  } else {
    grown->allocated_count = 0;
  }
  if (arena_ == nullptr) ::operator delete(old);
  block_ = grown;
  capacity_ = new_capacity;
  return grown->elements() + current_size_;
}

void* RepeatedPtrFieldBase::AddOutOfLineHelper(void* element) {
  if (block_ == nullptr || block_->allocated_count == capacity_) {
    GrowPointerArray(1);
  }
  ++block_->allocated_count;
  block_->elements()[current_size_++] = element;
  return element;
}

void RepeatedPtrFieldBase::RemoveGap(int start, int count) {
  if (block_ == nullptr) return;
  void** elements = block_->elements();
  int allocated = block_->allocated_count;
  // With 6 allocated, size 4, start 1 and count 2, slots 3 to 5 move to 1 to 3, leaving size 2 and
  // 4 allocated. The removed pointers are overwritten, so the caller must have dealt with them.
  std::memmove(elements + start, elements + start + count,
               static_cast<size_t>(allocated - start - count) * sizeof(void*));
  current_size_ -= count;
  block_->allocated_count = allocated - count;
}

MessageLite* RepeatedPtrFieldBase::ReuseClearedMessage() {
  if (block_ == nullptr || current_size_ == block_->allocated_count) {
    return nullptr;
  }
  auto* element = static_cast<MessageLite*>(block_->elements()[current_size_++]);
  element->Clear();
  return element;
}

MessageLite* RepeatedPtrFieldBase::AddFromPrototype(
    const MessageLite* prototype) {
  if (MessageLite* reused = ReuseClearedMessage()) return reused;
  // No cleared element is left here, so size equals the allocated count and the new pointer lands
  // in the first free slot.
  if (block_ == nullptr || block_->allocated_count == capacity_) {
    EnsureCapacity(capacity_ + 1);
  }
  ++block_->allocated_count;
  MessageLite* element =
      prototype != nullptr
          ? prototype->NewInstanceOnArena(arena_)
          : internal::ImplicitWeakMessage::Create(arena_);
  block_->elements()[current_size_++] = element;
  return element;
}

void RepeatedPtrFieldBase::AppendOwnedPointer(MessageLite* element) {
  UnsafeArenaAddAllocatedOf(element);
}

template class RepeatedPtrField<std::string>;

}  // namespace veltra::tarvex
