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
#include <iosfwd>
#include <string>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/internal_metadata.h"

namespace veltra::tarvex {

namespace io {
class CodedInputStream;
class CodedOutputStream;
class ZeroCopyInputStream;
class ZeroCopyOutputStream;
}  // namespace io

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
  // An implementation that ends without a required field of its type, or
  // that does not test them, says so to the input
  // (ChunkedParseInput::NoteRequiredFieldsUnverified). The default fails.
  [[nodiscard]] virtual const char* ParseFields(const char* ptr,
                                  internal::ChunkedParseInput* input);
  // Slot 12: writes every field using the cached sizes; returns the new
  // write position.
  virtual uint8_t* WriteFields(uint8_t* target,
                               internal::ChunkedSerializeOutput* output) const = 0;
  // Slot 13: the per-type parse table; null for every type.
  virtual const internal::ParseTable* ParseTable() const;

  // Parse entry points (message_lite_parse.cc). The Parse forms clear the
  // message first; the Merge forms keep what it holds. All fail (false, no
  // log) on malformed input, keeping what was parsed before the failure;
  // unless Partial, a result missing required fields logs them and fails.
  [[nodiscard]] bool ParseFromString(const std::string& data);
  [[nodiscard]] bool ParsePartialFromString(const std::string& data);
  [[nodiscard]] bool ParseFromArray(const void* data, int size);
  [[nodiscard]] bool ParsePartialFromArray(const void* data, int size);
  [[nodiscard]] bool MergeFromString(const std::string& data);
  [[nodiscard]] bool ParseFromZeroCopyStream(io::ZeroCopyInputStream* input);
  [[nodiscard]] bool ParsePartialFromZeroCopyStream(io::ZeroCopyInputStream* input);
  [[nodiscard]] bool ParseFromFileDescriptor(int file_descriptor);
  [[nodiscard]] bool ParsePartialFromFileDescriptor(int file_descriptor);
  [[nodiscard]] bool ParseFromIstream(std::istream* input);
  [[nodiscard]] bool ParsePartialFromIstream(std::istream* input);
  // The Bounded forms read exactly `size` bytes and leave the stream right
  // after them.
  [[nodiscard]] bool MergeFromBoundedZeroCopyStream(io::ZeroCopyInputStream* input,
                                                    int size);
  [[nodiscard]] bool MergePartialFromBoundedZeroCopyStream(io::ZeroCopyInputStream* input,
                                                           int size);
  [[nodiscard]] bool ParseFromBoundedZeroCopyStream(io::ZeroCopyInputStream* input,
                                                    int size);
  [[nodiscard]] bool ParsePartialFromBoundedZeroCopyStream(io::ZeroCopyInputStream* input,
                                                           int size);
  // The CodedStream forms stop at a 0 tag, an end-group tag, a limit or the
  // end, recording the ending in the stream.
  [[nodiscard]] bool MergeFromCodedStream(io::CodedInputStream* input);
  [[nodiscard]] bool MergePartialFromCodedStream(io::CodedInputStream* input);
  [[nodiscard]] bool ParseFromCodedStream(io::CodedInputStream* input);
  [[nodiscard]] bool ParsePartialFromCodedStream(io::CodedInputStream* input);

  // Serialize entry points (message_lite_serialize.cc). None checks required
  // fields; each refuses a message above 2 GB with an ERROR record and
  // returns false on any write failure.
  [[nodiscard]] bool AppendToString(std::string* output) const;
  [[nodiscard]] bool AppendPartialToString(std::string* output) const;
  [[nodiscard]] bool SerializeToString(std::string* output) const;
  [[nodiscard]] bool SerializePartialToString(std::string* output) const;
  // Empty on failure.
  std::string SerializeToNewString() const;
  std::string SerializePartialToNewString() const;
  [[nodiscard]] bool SerializeToArray(void* data, int size) const;
  [[nodiscard]] bool SerializePartialToArray(void* data, int size) const;
  // Writes with the cached sizes into a target known to be large enough;
  // returns the end of the bytes written.
  uint8_t* SerializeWithCachedSizesToArray(uint8_t* target) const;
  [[nodiscard]] bool SerializeToZeroCopyStream(io::ZeroCopyOutputStream* output) const;
  [[nodiscard]] bool SerializePartialToZeroCopyStream(io::ZeroCopyOutputStream* output) const;
  [[nodiscard]] bool SerializeToFileDescriptor(int file_descriptor) const;
  [[nodiscard]] bool SerializePartialToFileDescriptor(int file_descriptor) const;
  [[nodiscard]] bool SerializeToOstream(std::ostream* output) const;
  [[nodiscard]] bool SerializePartialToOstream(std::ostream* output) const;
  [[nodiscard]] bool SerializeToCodedStream(io::CodedOutputStream* output) const;
  [[nodiscard]] bool SerializePartialToCodedStream(io::CodedOutputStream* output) const;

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
