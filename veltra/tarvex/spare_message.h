// One cleared instance of a message class kept per thread for tvx3
// sub-message fields. Clear on a message without an arena drops its tvx3
// sub-messages (the field's presence is the pointer), and the next parse of
// the same message creates them again: keeping the dropped instance lets that
// parse reuse it, with its strings and lists, instead of freeing and
// allocating the whole sub-tree on every reuse.
#ifndef VELTRA_TARVEX_SPARE_MESSAGE_H_
#define VELTRA_TARVEX_SPARE_MESSAGE_H_

#include "veltra/tarvex/arena.h"

namespace veltra::tarvex::internal {

template <typename T>
class SpareMessage {
 public:
  // Takes a heap-owned message off its field: kept, cleared, when the thread
  // holds no spare of the class yet, deleted otherwise.
  static void Retire(T* message) {
    if (message == nullptr) return;
    if (spare_ != nullptr) {
      delete message;
      return;
    }
    // Held before it is cleared: a nested field of the same class retired by
    // this Clear then finds the slot taken and is deleted, not lost.
    spare_ = message;
    owner_.armed = true;
    message->T::Clear();
  }

  // The kept instance when there is no arena and the thread holds one;
  // otherwise a new message on `arena`.
  static T* TakeOrCreate(Arena* arena) {
    if (arena == nullptr && spare_ != nullptr) {
      T* const spare = spare_;
      spare_ = nullptr;
      return spare;
    }
    return Arena::CreateMaybeMessage<T>(arena);
  }

 private:
  // The slot itself is a plain pointer, read without the guard a
  // thread_local with a destructor needs; the owner, first touched when a
  // message is kept, deletes the one still held when the thread ends.
  struct Owner {
    bool armed = false;
    ~Owner() {
      delete spare_;
      spare_ = nullptr;
    }
  };
  static thread_local T* spare_;
  static thread_local Owner owner_;
};

template <typename T>
thread_local T* SpareMessage<T>::spare_ = nullptr;
template <typename T>
thread_local typename SpareMessage<T>::Owner SpareMessage<T>::owner_;

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_SPARE_MESSAGE_H_
