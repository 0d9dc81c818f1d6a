// UnknownFieldSet: the fields of a full message that its schema does not
// know, kept so that a message read from the wire and written again loses
// nothing.
//
// The set is one flat, growable array of small fixed-size entries (number,
// kind, value inline), appended in input order and written back in that
// order; nothing sorts, merges or de-duplicates them. Scalars live in the
// entry itself; a length-delimited entry owns a heap string and a group entry
// owns a heap nested set. Those owned objects are always on the heap, also
// when the set sits in an arena-allocated container: the container's cleanup
// empties the set, which frees them.
//
// A message reaches its set through its metadata word (InternalMetadata),
// which creates the container on the first unknown field; this header also
// teaches the metadata word how to clear, merge and swap a set.
#ifndef VELTRA_TARVEX_UNKNOWN_FIELD_SET_H_
#define VELTRA_TARVEX_UNKNOWN_FIELD_SET_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "veltra/tarvex/cached_size.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

namespace io {
class CodedInputStream;
class ZeroCopyInputStream;
}  // namespace io

namespace internal {
class ChunkedSerializeOutput;
}  // namespace internal

class UnknownFieldSet;

// One unknown field. Trivially copyable: a bitwise copy shares the owned
// string or nested set, so every copy is followed by DeepCopyValue.
struct UnknownFieldEntry {
  // Not the wire-type numbers: fixed32 is kind 1 (wire type 5), fixed64 is
  // kind 2 (wire type 1).
  enum Kind : uint32_t {
    KIND_VARINT = 0,
    KIND_FIXED32 = 1,
    KIND_FIXED64 = 2,
    KIND_LENGTH_DELIMITED = 3,
    KIND_GROUP = 4,
  };

  // The field number; for an entry taken from a message-set item, the
  // item's type id, which may use all 32 bits.
  uint32_t number;
  uint32_t kind;
  union Value {
    uint64_t varint;
    uint32_t fixed32;
    uint64_t fixed64;
    std::string* length_delimited;  // owned, heap
    UnknownFieldSet* group;         // owned, heap
  } value;

  // Deletes the owned string, or empties and deletes the nested set
  // (recursively); scalar kinds own nothing.
  void FreeOwnedValue();
  // For an entry just copied bitwise from another: replaces the shared
  // string or nested set by a fresh heap copy.
  void DeepCopyValue();
  // The string's length as a varint of its low 32 bits, then its bytes.
  uint8_t* WriteLengthAndBytes(uint8_t* ptr,
                               internal::ChunkedSerializeOutput* output) const;
};

class UnknownFieldSet {
 public:
  // An empty set is all zero, so a zeroed container holds a valid set.
  constexpr UnknownFieldSet() = default;
  UnknownFieldSet(const UnknownFieldSet&) = delete;
  UnknownFieldSet& operator=(const UnknownFieldSet&) = delete;
  // Frees every owned value and the entry storage.
  ~UnknownFieldSet();

  // The process-wide empty set, created on first use; read it only.
  static const UnknownFieldSet& EmptyInstance();
  // Deletes a heap set; the shutdown deleter of the shared empty set.
  static void DeleteHeapSet(void* set);

  bool empty() const { return begin_ == end_; }
  int field_count() const { return static_cast<int>(end_ - begin_); }
  const UnknownFieldEntry& field(int index) const { return begin_[index]; }
  UnknownFieldEntry* mutable_field(int index) { return begin_ + index; }
  const UnknownFieldEntry* begin() const { return begin_; }
  const UnknownFieldEntry* end() const { return end_; }

  // --- Appending (each leaves the new entry last) -----------------------------
  void AppendVarint(uint32_t number, uint64_t value) {
    UnknownFieldEntry* entry = NextSlot();
    entry->number = number;
    entry->kind = UnknownFieldEntry::KIND_VARINT;
    entry->value.varint = value;
  }
  void AppendFixed32(uint32_t number, uint32_t value) {
    UnknownFieldEntry* entry = NextSlot();
    entry->number = number;
    entry->kind = UnknownFieldEntry::KIND_FIXED32;
    entry->value.fixed64 = 0;
    entry->value.fixed32 = value;
  }
  void AppendFixed64(uint32_t number, uint64_t value) {
    UnknownFieldEntry* entry = NextSlot();
    entry->number = number;
    entry->kind = UnknownFieldEntry::KIND_FIXED64;
    entry->value.fixed64 = value;
  }
  // The new, empty, owned string, for the caller to fill.
  std::string* AppendLengthDelimited(uint32_t number);
  // The new, empty, owned nested set, for the caller to fill.
  UnknownFieldSet* AppendGroup(uint32_t number);
  // Deep copies of every entry of `other`, in order; `other` is unchanged
  // (it may be this set). Merging two messages' unknown fields is this.
  void AppendCopiesFrom(const UnknownFieldSet& other);
  // A deep copy of one entry (which may be one of this set's own).
  void AppendCopyOf(const UnknownFieldEntry& entry);
  // Moves every entry of `other` to the end of this set without copying
  // what they own; `other` ends empty.
  void TakeAllFrom(UnknownFieldSet* other);

  // --- Removing ---------------------------------------------------------------
  // Frees every owned value; the set is empty and keeps its capacity.
  void RemoveAll() {
    if (!empty()) RemoveAllSlow();
  }
  // Removes `count` entries from index `start`; later entries move down.
  // Only the part of the range inside the set is removed.
  void RemoveRange(int start, int count);
  // Removes every entry with `number`; the others keep their order.
  void RemoveNumber(uint32_t number);

  // Exchanges the entry arrays of the two sets.
  void Swap(UnknownFieldSet* other);

  // --- Writing and sizes ------------------------------------------------------
  // Every entry in order, as wire fields; returns the new position.
  uint8_t* WriteToBuffer(uint8_t* ptr,
                         internal::ChunkedSerializeOutput* output) const;
  // The bytes WriteToBuffer writes.
  uint64_t ByteSize() const;
  // Every length-delimited entry as one message-set item (type id = the
  // entry's number); entries of other kinds are skipped.
  uint8_t* WriteMessageSetItems(
      uint8_t* ptr, internal::ChunkedSerializeOutput* output) const;
  // The bytes WriteMessageSetItems writes.
  uint64_t MessageSetByteSize() const;

  // Heap memory the set owns (0 when empty): the entry array, the strings
  // and the nested sets.
  size_t OwnedSpaceBytes() const;
  // The set object itself plus OwnedSpaceBytes.
  int SpaceUsedBytes() const;

  // --- Metadata-word helpers ---------------------------------------------------
  // Appends copies of `other` to the set of the message that owns
  // `metadata`, creating its container when it has none.
  static void MergeIntoMetadata(const UnknownFieldSet& other,
                                internal::InternalMetadata* metadata);
  // `size` plus the size of the message's set (the empty set without a
  // container); the sum, cut to 32 bits, goes to *cached_size.
  static uint64_t AddSizeAndCache(const internal::InternalMetadata& metadata,
                                  uint64_t size, const internal::CachedSize* cached_size);

  // --- Parsing from a coded input (unknown_field_parse.cc) --------------------
  // Reads fields until a 0 tag, an end-group tag, the limit or the end of
  // input and appends them; true only when the input ended legitimately
  // (limit or end). On failure the set is left exactly as it was.
  [[nodiscard]] bool MergeFromCodedStream(io::CodedInputStream* input);
  // RemoveAll, then MergeFromCodedStream.
  [[nodiscard]] bool ParseFromCodedStream(io::CodedInputStream* input);
  // RemoveAll, then merges the whole stream; true only when every byte was
  // consumed as well-formed fields. Unread bytes go back to the stream.
  [[nodiscard]] bool ParseFromZeroCopyStream(io::ZeroCopyInputStream* input);
  // ParseFromZeroCopyStream over one flat array.
  [[nodiscard]] bool ParseFromArray(const void* data, int size);

 private:
  UnknownFieldEntry* NextSlot() {
    if (TVX_PREDICT_FALSE(end_ == capacity_end_)) Grow(1);
    return end_++;
  }
  // Makes room for at least `extra` more entries (at least doubling).
  TVX_NOINLINE void Grow(size_t extra);
  TVX_NOINLINE void RemoveAllSlow();
  void FreeStorage();

  UnknownFieldEntry* begin_ = nullptr;
  UnknownFieldEntry* end_ = nullptr;
  UnknownFieldEntry* capacity_end_ = nullptr;
};

namespace internal {

// How the metadata word clears, merges and swaps the set of a full message.
template <>
struct UnknownFieldsOps<UnknownFieldSet> {
  static void Clear(UnknownFieldSet* fields) { fields->RemoveAll(); }
  static void Merge(const UnknownFieldSet& from, UnknownFieldSet* to) {
    to->AppendCopiesFrom(from);
  }
  static void Swap(UnknownFieldSet* a, UnknownFieldSet* b) { a->Swap(b); }
};

template <>
void InternalMetadata::WriteUnknownAt<UnknownFieldSet>(const void* object, uint32_t offset,
                                                       io::CodedOutputStream* output);

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_UNKNOWN_FIELD_SET_H_
