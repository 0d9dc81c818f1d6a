// ImplicitWeakMessage: creation, the default instance and the arena cleanup.
#include "veltra/tarvex/implicit_weak_message.h"

#include <mutex>
#include <new>
#include <typeinfo>

namespace veltra::tarvex::internal {

ImplicitWeakMessage::~ImplicitWeakMessage() = default;

ImplicitWeakMessage* ImplicitWeakMessage::Create(Arena* arena) {
  if (arena == nullptr) return new ImplicitWeakMessage();
  // The size is rounded up to a multiple of 8, so a 41-byte object would take 48.
  auto [memory, node] = arena->AllocateWithCleanupNode(
      (sizeof(ImplicitWeakMessage) + 7) & ~size_t{7},
      &typeid(ImplicitWeakMessage));
  auto* message = new (memory) ImplicitWeakMessage(arena);
  // The node is filled in only after the constructor has run, so the cleanup is given a finished
  // object. Running the destructor matters because data_ may hold heap memory outside the arena.
  node->object = message;
  node->destroy = &DestroyImplicitWeakMessage;
  return message;
}

namespace {

std::once_flag default_instance_once;
ImplicitWeakMessage* default_instance = nullptr;

void InitImplicitWeakDefault() { default_instance = new ImplicitWeakMessage(); }

}  // namespace

// Concurrent first callers block in call_once until the one instance exists, so the plain pointer
// is set before it is read.
const ImplicitWeakMessage* ImplicitWeakMessage::DefaultInstance() {
  std::call_once(default_instance_once, &InitImplicitWeakDefault);
  return default_instance;
}

void DestroyImplicitWeakMessage(void* message) {
  static_cast<ImplicitWeakMessage*>(message)->~ImplicitWeakMessage();
}

}  // namespace veltra::tarvex::internal
