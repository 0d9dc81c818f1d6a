// The contract between generated message classes and the runtime: every
// name a generated header or source uses beyond the public message API is
// declared here or in a header this one includes, and generated files define
// no helper of their own.
//
// What generated code may use:
// - ConstantInitTag: selects the constexpr constructor of a default instance.
// - Parsing (chunked_parse_input.h): ChunkedParseInput::AtEnd, limit_end(),
//   EndsFieldLoop (the one stop test of every field loop, which records the
//   end tag), ParseMessage (ParseMessageWithRequiredFields for a type with
//   required fields) and ParseGroupMessage (sub-messages and groups,
//   with the recursion budget, group count, end tag and limits handled in
//   one place), the tag, varint, string and packed readers; LoadTwoBytes for
//   the repeat loop of two-byte tags; NoteRequiredFieldsUnverified, called
//   by the field loop of a type with required fields that ends without one.
// - Table-driven parsing (table_driven_parser.h), for the types generated
//   to use it: MessageParseTable, FieldParseEntry, TableParseFields, and
//   CallParseFields for a sub-message type's generated loop.
// - Sizes (wire_format_lite.h): WireFormatLite::VarintSize32/VarintSize64,
//   and MessageSize below for a length-delimited sub-message.
// - Cached sizes (cached_size.h): CachedSize, the type of the message's
//   cached size and of each packed varint field's cached data size. ByteSize
//   is const and stores them with Set; WriteFields reads them with Get.
// - Writing (chunked_serialize_output.h): ChunkedSerializeOutput::MakeRoom,
//   WriteRaw, the string writers, WriteVarint32Tail; and the field writers of
//   generated_field_writers.h.
// - Clearing (below and arena_string_ptr.h): ClearScratch for the
//   branch-free ArenaStringPtr::ClearToEmptyIf, ClearPresentStrings and
//   ClearPresentMessages for a run of fields cleared by their set has-bits,
//   and InternalMetadata::ClearUnknown for the unknown fields.
// - Placement (port.h): TVX_CODE_GROUP on the parse, clear, size and write
//   members of a large schema's classes.
// The parse input's and serialize output's state is private; generated code
// reaches it only through these inline members, so the runtime may change
// its representation without touching the generator.
#ifndef VELTRA_TARVEX_GENERATED_MESSAGE_SUPPORT_H_
#define VELTRA_TARVEX_GENERATED_MESSAGE_SUPPORT_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/cached_size.h"
#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/generated_field_writers.h"
#include "veltra/tarvex/merge_scope.h"
#include "veltra/tarvex/port.h"
#include "veltra/tarvex/spare_message.h"
#include "veltra/tarvex/table_driven_parser.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex {

// Named by each generated enum's descriptor accessor.
class EnumDescriptor;
class Message;

namespace internal {

// Selects the constructor that builds a constant-initialised default
// instance.
struct ConstantInitTag {
  explicit constexpr ConstantInitTag() = default;
};

// The two bytes at `ptr` as one value (first byte low), to compare with a
// two-byte tag in one step.
inline uint32_t LoadTwoBytes(const char* ptr) {
  uint16_t value;
  std::memcpy(&value, ptr, sizeof(value));
  return value;
}

// What ArenaStringPtr::ClearToEmptyIf empties in place of an absent string
// field in a generated Clear: a string that only ever holds its own empty
// inline buffer (clearing never allocates), so it is left undestroyed and a
// Clear carries no destructor or unwinding path for it.
class ClearScratch {
 public:
  ClearScratch() { ::new (static_cast<void*>(storage_)) std::string(); }
  ClearScratch(const ClearScratch&) = delete;
  ClearScratch& operator=(const ClearScratch&) = delete;
  std::string* get() { return std::launder(reinterpret_cast<std::string*>(storage_)); }

 private:
  alignas(std::string) unsigned char storage_[sizeof(std::string)];
};

// The loops of a generated Clear over the set has-bits of a run of fields
// of one kind whose members lie side by side in has-bit order: `bits` holds
// the run's bits shifted down to its lowest, whose member sits `first`
// bytes into the message, and the member of bit i is the i-th slot from
// there (the generated code asserts the span). Slots whose bit `bits` never
// holds may be of other fields and are not read. A string is emptied in
// place; a sub-message, all of one class, is cleared by that class's Clear,
// called directly. Reading no table of members saves a load, and a data
// cache line, per loop.
template <typename T>
TVX_ALWAYS_INLINE void ClearPresentStrings(T* message, uint32_t bits, size_t first) {
  char* const run = reinterpret_cast<char*>(message) + first;
  while (bits != 0) {
    std::launder(reinterpret_cast<ArenaStringPtr*>(run + std::countr_zero(bits) *
                                                             sizeof(ArenaStringPtr)))
        ->ClearToEmpty();
    bits &= bits - 1;
  }
}
template <typename Sub, typename T>
TVX_ALWAYS_INLINE void ClearPresentMessages(T* message, uint32_t bits, size_t first) {
  char* const run = reinterpret_cast<char*>(message) + first;
  while (bits != 0) {
    Sub* const sub =
        *std::launder(reinterpret_cast<Sub**>(run + std::countr_zero(bits) * sizeof(Sub*)));
    if (sub != nullptr) sub->Sub::Clear();
    bits &= bits - 1;
  }
}

// Tag, length and body of a length-delimited sub-message of `size` bytes.
inline uint64_t MessageSize(uint64_t tag_size, uint64_t size) {
  return tag_size + size +
         WireFormatLite::VarintSize32(static_cast<uint32_t>(size));
}

// A merge of a generated message into itself: merges a copy. Out of line,
// so that the copy takes no room in the frame of MergeFromSame, which each
// level of nested sub-messages repeats on the stack.
template <typename T>
TVX_NOINLINE void MergeCopyIntoSelf(T* message) {
  const T copy(*message);
  message->MergeFromSame(copy);
}

// Whether `target` is a sub-message of `root` at any depth
// (ReflectiveOps::Holds). The CopyFrom of a type that can hold its own type
// asks it first.
bool MessageHolds(const Message& root, const Message& target);

// The CopyFrom of a generated message from a sub-message of its own, which
// Clear would empty or free: copies from a copy of it. Out of line, so that
// the copy takes no room in CopyFrom's frame.
template <typename T>
TVX_NOINLINE void CopyFromHeld(T* message, const T& from) {
  const T copy(from);
  message->Clear();
  message->MergeFromSame(copy);
}

// The copy of the copy-and-merge record of a type that can hold its own
// type: its CopyFrom, which asks whether it holds its source.
template <typename T>
void CopyThunk(Message& to, const Message& from) {
  static_cast<T&>(to).CopyFrom(static_cast<const T&>(from));
}

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_GENERATED_MESSAGE_SUPPORT_H_
