// InternalMetadata: the one tagged word that is the first data member of
// every message.
//
//   bit 0 clear: bits 2 and up are the message's arena (null on the heap);
//   bit 0 set:   bits 2 and up point at the unknown-field container, whose
//                first word is the arena;
//   bit 1 set:   the message owns its arena and destroys it last.
//
// Lite messages keep unknown fields as raw wire bytes in a std::string;
// reflective messages keep an UnknownFieldSet. Both sit in a Container<T>,
// created on the first unknown field.
#ifndef VELTRA_TARVEX_INTERNAL_METADATA_H_
#define VELTRA_TARVEX_INTERNAL_METADATA_H_

#include <cstdint>
#include <string>
#include <typeinfo>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/port.h"

namespace veltra::tarvex::io {
class CodedOutputStream;
}  // namespace veltra::tarvex::io

namespace veltra::tarvex::internal {

// How the metadata word clears, merges and swaps an unknown-field type.
// The container of reflective messages specialises it for its own type.
template <typename T>
struct UnknownFieldsOps {
  static void Clear(T* fields) { fields->Clear(); }
  static void Merge(const T& from, T* to) { to->MergeFrom(from); }
  static void Swap(T* a, T* b) { a->Swap(b); }
};

template <>
struct UnknownFieldsOps<std::string> {
  static void Clear(std::string* fields) { fields->clear(); }
  static void Merge(const std::string& from, std::string* to) {
    to->append(from);
  }
  static void Swap(std::string* a, std::string* b) { a->swap(*b); }
};

class InternalMetadata {
 public:
  static constexpr uintptr_t kUnknownFieldsTag = 1;
  static constexpr uintptr_t kMessageOwnedArenaTag = 2;
  static constexpr uintptr_t kTagMask = 3;

  struct ContainerBase {
    Arena* arena;
  };
  template <typename T>
  struct Container : ContainerBase {
    T unknown_fields;
  };

  constexpr InternalMetadata() : ptr_(0) {}
  explicit InternalMetadata(Arena* arena, bool is_message_owned = false)
      : ptr_(reinterpret_cast<uintptr_t>(arena) |
             (is_message_owned ? kMessageOwnedArenaTag : 0)) {}
  InternalMetadata(const InternalMetadata&) = delete;
  InternalMetadata& operator=(const InternalMetadata&) = delete;

  bool have_unknown_fields() const { return (ptr_ & kUnknownFieldsTag) != 0; }
  bool HasMessageOwnedArenaTag() const {
    return (ptr_ & kMessageOwnedArenaTag) != 0;
  }

  // The arena the message allocates from, also when the message owns it.
  Arena* arena() const {
    if (TVX_PREDICT_FALSE(have_unknown_fields())) {
      return PointerAs<ContainerBase>()->arena;
    }
    return PointerAs<Arena>();
  }
  // The arena that owns the message: null for heap messages and for
  // messages that own their arena.
  Arena* owning_arena() const {
    return HasMessageOwnedArenaTag() ? nullptr : arena();
  }

  // The unknown fields, or `default_instance()` when there are none.
  template <typename T>
  const T& unknown_fields(const T& (*default_instance)()) const {
    if (TVX_PREDICT_FALSE(have_unknown_fields())) {
      return PointerAs<Container<T>>()->unknown_fields;
    }
    return default_instance();
  }

  template <typename T>
  T* mutable_unknown_fields() {
    if (TVX_PREDICT_TRUE(have_unknown_fields())) {
      return &PointerAs<Container<T>>()->unknown_fields;
    }
    return MutableUnknownSlow<T>();
  }

  // Creates the container of a message that has none: on the arena with a
  // cleanup node, or on the heap. Returns its unknown fields.
  template <typename T>
  TVX_NOINLINE T* MutableUnknownSlow();

  // Cleanup of an arena container: destroys its contents; the container's
  // memory belongs to the arena.
  template <typename T>
  static void DestroyContainer(void* container) {
    static_cast<Container<T>*>(container)->~Container<T>();
  }

  // Frees a heap container. Destructor step of messages without an arena.
  template <typename T>
  void Delete() {
    if (have_unknown_fields() && arena() == nullptr) {
      delete PointerAs<Container<T>>();
    }
  }

  // Empties the unknown fields when the message has a container: the
  // last step of a generated Clear, without the creation path of
  // mutable_unknown_fields.
  template <typename T>
  void ClearUnknown() {
    if (TVX_PREDICT_FALSE(have_unknown_fields())) {
      UnknownFieldsOps<T>::Clear(&PointerAs<Container<T>>()->unknown_fields);
    }
  }

  template <typename T>
  void ResetUnknown() {
    UnknownFieldsOps<T>::Clear(mutable_unknown_fields<T>());
  }
  template <typename T>
  void MergeUnknown(const T& other) {
    UnknownFieldsOps<T>::Merge(other, mutable_unknown_fields<T>());
  }
  template <typename T>
  void SwapUnknown(T* other) {
    UnknownFieldsOps<T>::Swap(mutable_unknown_fields<T>(), other);
  }

  // Writes the unknown fields of the message at `object`, whose metadata
  // word lies `offset` bytes into it, at the output's position and advances
  // that position; nothing when the word has no container. The unknown-field
  // type defines it for itself.
  template <typename T>
  static void WriteUnknownAt(const void* object, uint32_t offset,
                             io::CodedOutputStream* output);

  uintptr_t raw() const { return ptr_; }

 private:
  template <typename U>
  U* PointerAs() const {
    return reinterpret_cast<U*>(ptr_ & ~kTagMask);
  }

  uintptr_t ptr_;
};

template <typename T>
T* InternalMetadata::MutableUnknownSlow() {
  Arena* owner_arena = arena();
  Container<T>* container;
  if (owner_arena != nullptr) {
    auto [memory, node] = owner_arena->AllocateWithCleanupNode(
        (sizeof(Container<T>) + 7) & ~size_t{7}, &typeid(Container<T>));
    container = new (memory) Container<T>();
    node->object = container;
    node->destroy = &DestroyContainer<T>;
  } else {
    container = new Container<T>();
  }
  container->arena = owner_arena;
  ptr_ = reinterpret_cast<uintptr_t>(container) | kUnknownFieldsTag |
         (ptr_ & kMessageOwnedArenaTag);
  return &container->unknown_fields;
}

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_INTERNAL_METADATA_H_
