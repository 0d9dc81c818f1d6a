// MessageLite's default slots, its destructor body and the message cleanup
// used by arenas.
#include "veltra/tarvex/message_lite.h"

#include <cinttypes>
#include <cstdio>

namespace veltra::tarvex {

MessageLite::~MessageLite() {
  if (internal_metadata_.HasMessageOwnedArenaTag()) {
    // The arena was created with new for this message; everything the
    // message allocated, its unknown-field container included, goes with it.
    delete internal_metadata_.arena();
  }
}

MessageLite* MessageLite::NewInstanceOnArena(Arena* arena) const {
  MessageLite* message = NewInstance();
  if (arena != nullptr && message != nullptr) {
    arena->RegisterDestructor(message, &internal::DeleteMessageObject);
  }
  return message;
}

std::string MessageLite::MissingFieldsText() const {
  return "(cannot determine missing fields for lite message)";
}

const char* MessageLite::ParseFields(const char*, internal::ChunkedParseInput*) {
  return nullptr;
}

const internal::ParseTable* MessageLite::ParseTable() const { return nullptr; }

std::string MessageLite::DebugText() const {
  char address[2 + 2 * sizeof(uintptr_t) + 1];
  std::snprintf(address, sizeof(address), "%" PRIxPTR,
                reinterpret_cast<uintptr_t>(this));
  return std::string("MessageLite at 0x") + address;
}

namespace internal {

void DeleteMessageObject(void* message) {
  delete static_cast<MessageLite*>(message);
}

}  // namespace internal
}  // namespace veltra::tarvex
