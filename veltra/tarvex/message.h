// Message: the base of every full (reflective) message type.
//
// It adds seven virtual operations to MessageLite's fourteen slots, in this
// order: CopyFrom (14), MergeFromMessage (15), DropUnknownFields (16),
// SpaceUsedBytes (17), SetCachedSize (18), TypeMetadata (19) and
// CopyMergeTable (20). Every operation has a default that works through the
// type's descriptor and Reflection; generated classes override the hot ones
// with typed code.
//
// Message adds no data member: an object is its virtual-table pointer, the
// InternalMetadata word, then the concrete class's fields. The metadata word
// of a full message points, once it has unknown fields, at an
// InternalMetadata::Container<UnknownFieldSet>. Generated classes work on it
// through `internal_metadata_`:
//   mutable_unknown_fields<UnknownFieldSet>()  the set, creating the
//       container (MutableUnknownSlow) on the message's arena or the heap;
//   MergeUnknown(set)          appends copies, creating the container;
//   ResetUnknown<UnknownFieldSet>()  empties the set; call it only when
//       have_unknown_fields(), or it creates an empty container;
//   Delete<UnknownFieldSet>()  destructor step: frees a heap container, and
//       leaves one on an arena to the arena's cleanup.
#ifndef VELTRA_TARVEX_MESSAGE_H_
#define VELTRA_TARVEX_MESSAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/cached_size.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

class Descriptor;
class Reflection;
class Message;
class UnknownFieldSet;

// The descriptor and Reflection of one message type. Generated files keep one
// zero-initialised slot per type, filled when the file's metadata is built.
struct TypeMetadataPair {
  const Descriptor* descriptor;
  const Reflection* reflection;
};

// The typed copy and merge of one generated class. Each class has exactly
// one static record, so two messages are of the same generated class exactly
// when CopyMergeTable returns the same address for both; CopyFrom and
// MergeFromMessage then call these without any descriptor lookup.
struct CopyMergeRecord {
  void (*copy)(Message& to, const Message& from);
  void (*merge)(Message& to, const Message& from);
};

class Message : public MessageLite {
 public:
  // --- MessageLite slots (2 to 13) with reflective defaults -----------------
  // A new string holding the descriptor's full name.
  std::string TypeName() const override;
  Message* NewInstance() const override = 0;
  // NewInstance, handed to `arena` (when not null) with a cleanup that
  // deletes it when the arena is reset or destroyed.
  Message* NewInstanceOnArena(Arena* arena) const override;
  void Clear() override;
  bool IsInitialized() const override;
  // The missing required fields' paths, joined with ", ".
  std::string MissingFieldsText() const override;
  // MergeFromMessage; the caller vouches for the type.
  void MergeCheckedType(const MessageLite& other) override;
  // The reflective size; caches it (cut to 32 bits) through SetCachedSize.
  uint64_t ByteSize() const override;
  // CachedSize (slot 10) stays pure.
  const char* ParseFields(const char* ptr,
                          internal::ChunkedParseInput* input) override;
  uint8_t* WriteFields(uint8_t* target,
                       internal::ChunkedSerializeOutput* output) const override;

  // --- Slots 14 to 20 -----------------------------------------------------------
  // Copies `from` over this message. Same generated class: the record's
  // copy. Otherwise both must have the same descriptor (FATAL if not) and
  // the copy goes through reflection. Copying onto itself changes nothing.
  virtual void CopyFrom(const Message& from);
  // Same generated class: the record's merge; otherwise reflection.
  virtual void MergeFromMessage(const Message& from);
  virtual void DropUnknownFields();
  virtual uint64_t SpaceUsedBytes() const;
  // Stores the size ByteSize computed. The default is FATAL: a concrete
  // class overrides it or ByteSize.
  virtual void SetCachedSize(int32_t size) const;
  // Generated classes answer through internal::FetchTypeMetadata.
  virtual TypeMetadataPair TypeMetadata() const = 0;
  // The class's CopyMergeRecord; null for classes without one.
  virtual const CopyMergeRecord* CopyMergeTable() const;

  // --- Non-virtual helpers --------------------------------------------------
  const Descriptor* GetDescriptor() const { return TypeMetadata().descriptor; }
  const Reflection* GetReflection() const { return TypeMetadata().reflection; }

  // Appends the dotted path of every missing required field of `message`.
  static void CollectMissingFieldPaths(const Message& message,
                                       std::vector<std::string>* paths);

  // The last step of every generated size computation: adds the unknown
  // fields' size when the message has a container, stores the total (cut to
  // 32 bits) into *cached_size and returns the total.
  static uint64_t AddUnknownFieldsSizeAndCache(const Message& message,
                                               uint64_t size,
                                               const internal::CachedSize* cached_size) {
    if (TVX_PREDICT_FALSE(message.internal_metadata_.have_unknown_fields())) {
      size += UnknownFieldsByteSize(message.internal_metadata_);
    }
    cached_size->Set(static_cast<int32_t>(size));
    return size;
  }
  // As AddUnknownFieldsSizeAndCache, also adding the (empty) shared set's
  // size when the message has no container.
  static uint64_t AddUnknownFieldsSizeAlways(const Message& message,
                                             uint64_t size,
                                             const internal::CachedSize* cached_size);

  // The message as text (text_format_debug_text.cc): multi-line, on one
  // line, multi-line with UTF-8 kept readable, and printed to stdout.
  std::string ToDebugText() const;
  std::string ToShortDebugText() const;
  std::string ToUtf8DebugText() const;
  void PrintDebugText() const;

  // FATAL when the message is missing required fields.
  void AssertInitialized() const;

  // Null for heap messages and for messages that own their arena; otherwise
  // the arena the message lives on.
  Arena* OwningArena() const { return internal_metadata_.owning_arena(); }

  // A new message of the prototype's type on `arena` (heap when null).
  static Message* NewSibling(const Message& prototype, Arena* arena) {
    return prototype.NewInstanceOnArena(arena);
  }

  // Clear on `to`, then the merge of `to`'s own record. The `copy` member of
  // the record of every generated class with fields.
  static void ClearThenMerge(Message& to, const Message& from);

 protected:
  constexpr Message() = default;
  explicit Message(Arena* arena, bool is_message_owned = false)
      : MessageLite(arena, is_message_owned) {}

 private:
  // UnknownFieldSet::ByteSize of the container's set.
  static uint64_t UnknownFieldsByteSize(
      const internal::InternalMetadata& metadata);
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_MESSAGE_H_
