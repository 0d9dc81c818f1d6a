// The field writers of generated WriteFields and ByteSize: sub-messages,
// groups, strings and varint values.
//
// Schema files with many fields use the out-of-line forms (WriteSubMessage,
// WriteGroup, WriteString, their repeated forms, WriteVarintValue, and the
// sizes of repeated sub-message and string fields): one instance per
// sub-message type and tag size, shared by every field of that type, so the
// WriteFields of a message with many fields stays small: each field site is
// a presence test, a pointer load and a call (a singular string's a call
// without the test, see WriteStringIfPresentOutOfLine). Their code then fits the
// instruction cache, which a payload touching many types would otherwise
// keep missing. Files with few fields, whose code fits anyway, inline the
// *Body forms at each field and save the calls.
//
// A sub-message's WriteFields is called directly (not through the vtable),
// and not at all when its cached size is 0 (it would write nothing).
// ByteSize must have run first: the length prefix is the sub-message's
// cached size. `tag_bytes` holds the tag's kTagSize varint bytes, first byte
// lowest.
#ifndef VELTRA_TARVEX_GENERATED_FIELD_WRITERS_H_
#define VELTRA_TARVEX_GENERATED_FIELD_WRITERS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/io/byte_order.h"
#include "veltra/tarvex/port.h"
#include "veltra/tarvex/repeated_ptr_field.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex::internal {

// Copies `size` bytes, sizeof(Word) <= size <= 2 * sizeof(Word), as two
// overlapping words.
template <typename Word>
TVX_ALWAYS_INLINE void CopyHeadAndTail(uint8_t* target, const char* source,
                                       size_t size) {
  Word head, tail;
  std::memcpy(&head, source, sizeof(Word));
  std::memcpy(&tail, source + size - sizeof(Word), sizeof(Word));
  std::memcpy(target, &head, sizeof(Word));
  std::memcpy(target + size - sizeof(Word), &tail, sizeof(Word));
}

// Copies `size` (< 128) bytes. Strings of fields are mostly shorter than 16
// bytes, which are moved in two overlapping loads and stores here rather than
// through a call into the library's memcpy.
TVX_ALWAYS_INLINE void CopyShortBytes(uint8_t* target, const char* source,
                                      size_t size) {
  if (size >= 16) {
    std::memcpy(target, source, size);
  } else if (size >= 8) {
    CopyHeadAndTail<uint64_t>(target, source, size);
  } else if (size >= 4) {
    CopyHeadAndTail<uint32_t>(target, source, size);
  } else if (size != 0) {
    target[0] = static_cast<uint8_t>(source[0]);
    target[size / 2] = static_cast<uint8_t>(source[size / 2]);
    target[size - 1] = static_cast<uint8_t>(source[size - 1]);
  }
}

template <int kTagSize>
TVX_ALWAYS_INLINE uint8_t* WriteTagBytes(uint64_t tag_bytes, uint8_t* target) {
  static_assert(kTagSize >= 1 && kTagSize <= 5);
  // Constant count: the compiler merges these into one or two stores.
  for (int i = 0; i < kTagSize; ++i) {
    target[i] = static_cast<uint8_t>(tag_bytes >> (8 * i));
  }
  return target + kTagSize;
}

// Tag, length and body; `target` has room for the tag and length.
template <int kTagSize, typename T>
TVX_ALWAYS_INLINE uint8_t* WriteSubMessageBody(uint64_t tag_bytes,
                                               const T& message,
                                               uint8_t* target,
                                               ChunkedSerializeOutput* output) {
  target = WriteTagBytes<kTagSize>(tag_bytes, target);
  const int32_t size = message.T::CachedSize();
  target = WriteVarint32ToArray(static_cast<uint32_t>(size), target);
  if (size != 0) return message.T::WriteFields(target, output);
  return target;
}

// The rare case of WriteSubMessage below: the output needs room first. Out
// of line so that the common path keeps no stack frame and ends in a tail
// call of the sub-message's WriteFields.
template <int kTagSize, typename T>
TVX_NOINLINE uint8_t* WriteSubMessageAfterRoom(uint64_t tag_bytes,
                                               const T& message,
                                               uint8_t* target,
                                               ChunkedSerializeOutput* output) {
  target = output->MakeRoomSlow(target);
  return WriteSubMessageBody<kTagSize>(tag_bytes, message, target, output);
}

template <int kTagSize, typename T>
TVX_NOINLINE uint8_t* WriteSubMessage(uint64_t tag_bytes, const T& message,
                                      uint8_t* target,
                                      ChunkedSerializeOutput* output) {
  if (TVX_PREDICT_FALSE(target >= output->end())) {
    return WriteSubMessageAfterRoom<kTagSize>(tag_bytes, message, target,
                                              output);
  }
  return WriteSubMessageBody<kTagSize>(tag_bytes, message, target, output);
}

template <int kTagSize, typename T>
TVX_NOINLINE uint8_t* WriteRepeatedSubMessages(
    uint64_t tag_bytes, const RepeatedPtrField<T>& messages, uint8_t* target,
    ChunkedSerializeOutput* output) {
  for (const T& message : messages) {
    target = output->MakeRoom(target);
    target = WriteSubMessageBody<kTagSize>(tag_bytes, message, target, output);
  }
  return target;
}

// `start_tag_bytes` holds the start tag; the end tag differs from it only in
// the wire type, in the first byte (start group 3, end group 4).
template <int kTagSize, typename T>
TVX_ALWAYS_INLINE uint8_t* WriteGroupBody(uint64_t start_tag_bytes,
                                          const T& message, uint8_t* target,
                                          ChunkedSerializeOutput* output) {
  target = output->MakeRoom(target);
  target = WriteTagBytes<kTagSize>(start_tag_bytes, target);
  if (message.T::CachedSize() != 0) {
    target = message.T::WriteFields(target, output);
  }
  target = output->MakeRoom(target);
  return WriteTagBytes<kTagSize>(start_tag_bytes + 1, target);
}

template <int kTagSize, typename T>
TVX_NOINLINE uint8_t* WriteGroup(uint64_t start_tag_bytes, const T& message,
                                 uint8_t* target,
                                 ChunkedSerializeOutput* output) {
  return WriteGroupBody<kTagSize>(start_tag_bytes, message, target, output);
}

template <int kTagSize, typename T>
TVX_NOINLINE uint8_t* WriteRepeatedGroups(uint64_t start_tag_bytes,
                                          const RepeatedPtrField<T>& messages,
                                          uint8_t* target,
                                          ChunkedSerializeOutput* output) {
  for (const T& message : messages) {
    target = WriteGroupBody<kTagSize>(start_tag_bytes, message, target, output);
  }
  return target;
}

// Whether the first 16 bytes at a std::string's data() are always its own
// storage, whatever its size: true of the libraries whose strings keep a
// 16-byte (or larger) buffer inline and allocate more only beyond it.
#if defined(__GLIBCXX__) || defined(_LIBCPP_VERSION)
inline constexpr bool kStringDataHas16Bytes = true;
#else
inline constexpr bool kStringDataHas16Bytes = false;
#endif

// Writes tag, length and a whole 16-byte copy of a string shorter than 16
// bytes at `target` and returns true, when the room before the output's
// end() holds all of that (the bytes past the string are overwritten by what
// follows); false, writing nothing, otherwise. One fixed copy instead of a
// branch per length class: field strings are mostly this short and their
// lengths vary.
template <int kTagSize>
TVX_ALWAYS_INLINE bool WriteShortStringPadded(
    uint64_t tag_bytes, const std::string& value, uint8_t* target,
    const ChunkedSerializeOutput* output) {
  if constexpr (!kStringDataHas16Bytes) {
    return false;
  } else {
    const size_t size = value.size();
    if (TVX_PREDICT_TRUE(size < 16 &&
                         output->end() - target >= kTagSize + 1 + 16)) {
      WriteTagBytes<kTagSize>(tag_bytes, target);
      target[kTagSize] = static_cast<uint8_t>(size);
      std::memcpy(target + kTagSize + 1, value.data(), 16);
      return true;
    }
    return false;
  }
}

// String and bytes fields out of line, one instance per tag size, so a field
// site is a presence test and a call: inline when the string is short and
// fits the room left (slop included), else through the output's string
// writer. Only singular fields may hand a long string to an aliasing stream
// uncopied.
template <int kTagSize, bool kMayAlias>
TVX_ALWAYS_INLINE uint8_t* WriteStringBody(uint64_t tag_bytes, uint32_t number,
                                           const std::string& value,
                                           uint8_t* target,
                                           ChunkedSerializeOutput* output) {
  if (WriteShortStringPadded<kTagSize>(tag_bytes, value, target, output)) {
    return target + kTagSize + 1 + value.size();
  }
  const ptrdiff_t size = static_cast<ptrdiff_t>(value.size());
  if (TVX_PREDICT_TRUE(size <= 127 &&
                       size <= output->end() - target +
                                   ChunkedSerializeOutput::kSlopBytes -
                                   kTagSize - 1)) {
    target = WriteTagBytes<kTagSize>(tag_bytes, target);
    *target++ = static_cast<uint8_t>(size);
    CopyShortBytes(target, value.data(), static_cast<size_t>(size));
    return target + size;
  }
  return kMayAlias ? output->WriteStringFieldMaybeAliased(number, value, target)
                   : output->WriteStringField(number, value, target);
}

// `written` when `present`, else `start` (the bytes written from `start`
// are dropped), without a branch.
TVX_ALWAYS_INLINE uint8_t* PositionIfPresent(bool present, uint8_t* start,
                                             uint8_t* written) {
  return start + ((written - start) &
                  (ptrdiff_t{0} - static_cast<ptrdiff_t>(present)));
}

// A singular string field whose has-bit test is `present`. A short string
// is written whether or not it is present, and the position advances only
// when it is: which optional fields are set varies from message to message,
// and a mispredicted test costs more than the copy. `value` must be
// readable either way (the field's string or the empty default).
template <int kTagSize>
TVX_ALWAYS_INLINE uint8_t* WriteStringIfPresent(
    bool present, uint64_t tag_bytes, uint32_t number,
    const std::string& value, uint8_t* target,
    ChunkedSerializeOutput* output) {
  if (WriteShortStringPadded<kTagSize>(tag_bytes, value, target, output)) {
    return PositionIfPresent(present, target, target + kTagSize + 1 + value.size());
  }
  if (!present) return target;
  return WriteStringBody<kTagSize, true>(tag_bytes, number, value, target,
                                         output);
}

// WriteStringIfPresent out of line, for the singular string fields of large
// schemas: each field site is a call, present or not, and no branch. Their
// payloads visit many types, too rarely for each field's presence test to
// stay predicted; an absent field costs the call and a 16-byte copy instead.
template <int kTagSize>
TVX_NOINLINE uint8_t* WriteStringIfPresentOutOfLine(
    bool present, uint64_t tag_bytes, uint32_t number,
    const std::string& value, uint8_t* target,
    ChunkedSerializeOutput* output) {
  return WriteStringIfPresent<kTagSize>(present, tag_bytes, number, value,
                                        target, output);
}

template <int kTagSize>
TVX_NOINLINE uint8_t* WriteString(uint64_t tag_bytes, uint32_t number,
                                  const std::string& value, uint8_t* target,
                                  ChunkedSerializeOutput* output) {
  return WriteStringBody<kTagSize, true>(tag_bytes, number, value, target,
                                         output);
}

template <int kTagSize>
TVX_NOINLINE uint8_t* WriteRepeatedStrings(
    uint64_t tag_bytes, uint32_t number,
    const RepeatedPtrField<std::string>& values, uint8_t* target,
    ChunkedSerializeOutput* output) {
  for (const std::string& value : values) {
    target = WriteStringBody<kTagSize, false>(tag_bytes, number, value, target,
                                              output);
  }
  return target;
}

// Sizes of repeated sub-message and string fields (tags included), out of
// line for the same reason as the writers above; each caller tests for an
// empty field first.
template <typename T>
TVX_NOINLINE uint64_t RepeatedSubMessagesSize(
    int tag_size, const RepeatedPtrField<T>& messages) {
  uint64_t total = static_cast<uint64_t>(messages.Size()) *
                   static_cast<uint64_t>(tag_size);
  for (const T& message : messages) {
    const uint64_t size = message.T::ByteSize();
    total += size + WireFormatLite::VarintSize32(static_cast<uint32_t>(size));
  }
  return total;
}

TVX_NOINLINE inline uint64_t RepeatedStringsSize(
    int tag_size, const RepeatedPtrField<std::string>& values) {
  uint64_t total = static_cast<uint64_t>(values.Size()) *
                   static_cast<uint64_t>(tag_size);
  for (const std::string& value : values) {
    total += value.size() +
             WireFormatLite::VarintSize32(static_cast<uint32_t>(value.size()));
  }
  return total;
}

// `size` when a bit of `mask` is set in `has_bits`, else 0, without a
// branch: ByteSize sums optional fields this way where the value is always
// readable, since which of them are set varies from message to message.
TVX_ALWAYS_INLINE uint64_t SizeIfPresent(uint32_t has_bits, uint32_t mask,
                                         uint64_t size) {
  return size & (uint64_t{0} - static_cast<uint64_t>((has_bits & mask) != 0));
}

// The 7-bit groups of `value` (< 2^56) one per byte, lowest first, without
// continuation bits: three rounds, each halving the width of the fields.
TVX_ALWAYS_INLINE uint64_t SpreadSevenBitGroups(uint64_t value) {
  uint64_t spread =
      (value & 0x000000000fffffffu) | ((value << 4) & 0x0fffffff00000000u);
  spread = (spread & 0x00003fff00003fffu) | ((spread << 2) & 0x3fff00003fff0000u);
  return (spread & 0x007f007f007f007fu) | ((spread << 1) & 0x7f007f007f007f00u);
}

// A varint of `value` (>= 128). Values below 2^56 are written as one 8-byte
// store, when the room before `end` holds it, with no branch per byte: their
// lengths vary from field to field, and a byte loop's exit mispredicts on
// most of them.
TVX_NOINLINE inline uint8_t* WriteVarintOutOfLine(uint64_t value,
                                                  uint8_t* target,
                                                  const uint8_t* end) {
  if (TVX_PREDICT_TRUE(value < (uint64_t{1} << 56) && end - target >= 8)) {
    const int high_bit = 63 ^ __builtin_clzll(value);
    const int length = (high_bit * 9 + 73) / 64;  // 2 to 8 here
    const uint64_t continuation =
        0x8080808080808080u & ((uint64_t{1} << (8 * (length - 1))) - 1);
    io::StoreLittleEndian64(SpreadSevenBitGroups(value) | continuation, target);
    return target + length;
  }
  return WriteVarint64ToArray(value, target);
}

// Varint field values: one byte inline, longer values out of line, so each
// field site holds a compare and a store instead of a byte loop. 32-bit
// values are passed zero-extended (their encoding is the same).
TVX_ALWAYS_INLINE uint8_t* WriteVarintValue(uint64_t value, uint8_t* target,
                                            const ChunkedSerializeOutput* output) {
  if (TVX_PREDICT_TRUE(value < 0x80)) {
    *target = static_cast<uint8_t>(value);
    return target + 1;
  }
  return WriteVarintOutOfLine(value, target, output->end());
}

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_GENERATED_FIELD_WRITERS_H_
