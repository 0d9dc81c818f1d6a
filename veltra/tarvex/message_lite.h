// MessageLite: the base class of every message, with the fourteen virtual
// operations every message type implements, the shared destructor body that
// frees an arena owned by its message, and the type handler through which
// repeated message fields of lite messages create and merge elements.
//
// Layout: the virtual-table pointer, then the InternalMetadata word; the
// generated types place their fields after these two.
#ifndef VELTRA_TARVEX_MESSAGE_LITE_H_
#define VELTRA_TARVEX_MESSAGE_LITE_H_

#include <cstdint>
#include <string>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/internal_metadata.h"

namespace veltra::tarvex {

namespace internal {
class ChunkedParseInput;
class ChunkedSerializeOutput;
// Per-type parse table. No message type of the runtime has one.
struct ParseTable;
}  // namespace internal

class MessageLite {
 public:
  MessageLite(const MessageLite&) = delete;
  MessageLite& operator=(const MessageLite&) = delete;

  // Slots 0 and 1. Every generated destructor first destroys its fields (and
  // its unknown-field container when it has no arena) and ends here: when
  // the message owns its arena, the arena is destroyed and freed last.
  virtual ~MessageLite();

  // Slot 2: the type's full name.
  virtual std::string TypeName() const = 0;
  // Slot 3: a new heap message of the same type.
  virtual MessageLite* NewInstance() const = 0;
  // Slot 4: a new message of the same type on `arena`, or on the heap when
  // `arena` is null. The default makes a heap message and, on an arena,
  // hands it to the arena with a DeleteMessageObject cleanup.
  virtual MessageLite* NewInstanceOnArena(Arena* arena) const;
  // Slot 5: every field back to its default, unknown fields emptied.
  virtual void Clear() = 0;
  // Slot 6: all required fields are set, in sub-messages too.
  virtual bool IsInitialized() const = 0;
  // Slot 7: text naming the missing required fields.
  virtual std::string MissingFieldsText() const;
  // Slot 8: merges `other`, which the caller knows is of the same type.
  virtual void MergeCheckedType(const MessageLite& other) = 0;
  // Slot 9: the serialized size; caches it and every sub-message's size.
  virtual uint64_t ByteSize() const = 0;
  // Slot 10: the size cached by the last ByteSize.
  virtual int32_t CachedSize() const = 0;
  // Slot 11: parses fields until the end of the input, the current limit, a
  // 0 tag or an end-group tag. Returns the new position, or null on failure.
  // The default fails.
  virtual const char* ParseFields(const char* ptr,
                                  internal::ChunkedParseInput* input);
  // Slot 12: writes every field using the cached sizes; returns the new
  // write position.
  virtual uint8_t* WriteFields(uint8_t* target,
                               internal::ChunkedSerializeOutput* output) const = 0;
  // Slot 13: the per-type parse table; null for every type.
  virtual const internal::ParseTable* ParseTable() const;

  // "MessageLite at 0x" and the object's address in lower-case hex.
  std::string DebugText() const;

  // The arena the message allocates from (also when it owns that arena).
  Arena* GetArena() const { return internal_metadata_.arena(); }
  // The arena that owns the message: null for heap messages and for
  // messages that own their arena.
  Arena* GetOwningArena() const { return internal_metadata_.owning_arena(); }

 protected:
  constexpr MessageLite() : internal_metadata_() {}
  // With `is_message_owned` the message takes ownership of `arena`, which
  // must have been created with new.
  MessageLite(Arena* arena, bool is_message_owned)
      : internal_metadata_(arena, is_message_owned) {}

  internal::InternalMetadata internal_metadata_;
};

namespace internal {

// Deletes a message through its virtual destructor; null does nothing.
// The arena cleanup of heap messages handed to an arena.
void DeleteMessageObject(void* message);

// Element creation and merging of repeated message fields whose element
// type is known only through a prototype.
struct MessageLiteTypeHandler {
  static MessageLite* NewFromPrototype(const MessageLite* prototype,
                                       Arena* arena) {
    return prototype->NewInstanceOnArena(arena);
  }
  static void Merge(const MessageLite& from, MessageLite* to) {
    to->MergeCheckedType(from);
  }
};

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_MESSAGE_LITE_H_
