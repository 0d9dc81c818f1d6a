// Inline hot paths of ChunkedParseInput: one- and two-byte tags and varints,
// lengths, in-buffer strings, the step into a sub-message and the packed
// varint walker. Included from chunked_parse_input.h only.
#ifndef VELTRA_TARVEX_CHUNKED_PARSE_INPUT_INL_H_
#define VELTRA_TARVEX_CHUNKED_PARSE_INPUT_INL_H_

#include <cstring>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/io/varint_decoding.h"

namespace veltra::tarvex::internal {

// The one- and two-byte forms that tags and varints share, inline; longer
// ones go to `kTail` with the first two bytes' value (the second byte's
// continuation bit still counted in it).
template <typename T, std::pair<const char*, T> (*kTail)(const char*, T)>
[[nodiscard]] TVX_ALWAYS_INLINE const char* ReadVarintPrefix(const char* ptr, T* value) {
  uint32_t result = static_cast<uint8_t>(ptr[0]);
  if (__builtin_expect(result < 0x80, 1)) {
    *value = result;
    return ptr + 1;
  }
  const uint32_t second = static_cast<uint8_t>(ptr[1]);
  result += (second - 1) << 7;
  if (second < 0x80) {
    *value = result;
    return ptr + 2;
  }
  const std::pair<const char*, T> tail = kTail(ptr, result);
  *value = tail.second;
  return tail.first;
}

// A tag of at most 5 bytes; null when longer.
[[nodiscard]] TVX_ALWAYS_INLINE const char* ReadTag(const char* ptr, uint32_t* tag) {
  return ReadVarintPrefix<uint32_t, ParseTagTail>(ptr, tag);
}

// The whole decode in one loop, with no one-byte fast path; the slop makes
// the ten bytes readable.
[[nodiscard]] inline const char* ParseVarint64(const char* ptr, uint64_t* value) {
  return io::DecodeVarint(ptr, 10, value);
}

// A varint of at most 10 bytes, keeping all 64 bits; null when longer.
[[nodiscard]] TVX_ALWAYS_INLINE const char* ReadVarint64(const char* ptr, uint64_t* value) {
  return ReadVarintPrefix<uint64_t, ParseVarint64Tail>(ptr, value);
}

// A varint of at most 10 bytes, keeping the low 32 bits; null when longer.
[[nodiscard]] TVX_ALWAYS_INLINE const char* ReadVarint32(const char* ptr, uint32_t* value) {
  return ReadVarintPrefix<uint32_t, ParseVarint32Tail>(ptr, value);
}

// A length of at most 5 bytes and at most kMaxLength; null otherwise.
[[nodiscard]] TVX_ALWAYS_INLINE const char* ReadLength(const char* ptr, uint32_t* length) {
  const uint32_t first = static_cast<uint8_t>(ptr[0]);
  if (__builtin_expect(first < 0x80, 1)) {
    *length = first;
    return ptr + 1;
  }
  const std::pair<const char*, uint32_t> tail = ParseLengthTail(ptr, first);
  *length = tail.second;
  return tail.first;
}

TVX_ALWAYS_INLINE const char* ChunkedParseInput::ReadString(const char* ptr, int size,
                                                 std::string* value) {
  if (__builtin_expect(size <= buffer_end_ + kSlopBytes - ptr, 1)) {
    // At or below buffer_end_ the slop makes 16 bytes readable.
    if (size <= kShortStringBlock && ptr <= buffer_end_) {
      AssignShortStringBytes(value, ptr, static_cast<size_t>(size));
    } else {
      AssignStringBytes(value, ptr, static_cast<size_t>(size));
    }
    return ptr + size;
  }
  return ReadStringAcrossChunks(ptr, size, value);
}

[[nodiscard]] TVX_ALWAYS_INLINE const char* ParseStringField(std::string* value, const char* ptr,
                                                  ChunkedParseInput* input) {
  uint32_t size;
  ptr = ReadLength(ptr, &size);
  if (__builtin_expect(ptr == nullptr, 0)) return nullptr;
  return input->ReadString(ptr, static_cast<int>(size), value);
}

// Decodes varints from `ptr` while below `end`; null on a malformed one.
// A varint that starts before `end` may run up to 9 bytes past it.
template <typename Add>
[[nodiscard]] inline const char* ReadPackedVarintArray(const char* ptr, const char* end,
                                                       Add& add) {
  while (ptr < end) {
    uint64_t value;
    ptr = ReadVarint64(ptr, &value);
    if (ptr == nullptr) return nullptr;
    add(value);
  }
  return ptr;
}

template <typename Add>
const char* ChunkedParseInput::ReadPackedVarint(const char* ptr, Add add) {
  uint32_t length;
  ptr = ReadLength(ptr, &length);
  if (ptr == nullptr) return nullptr;
  int size = static_cast<int>(length);
  int chunk = static_cast<int>(buffer_end_ - ptr);
  while (size > chunk) {
    // Elements starting before buffer_end_ may run into the slop, which
    // holds the data that follows.
    ptr = ReadPackedVarintArray(ptr, buffer_end_, add);
    if (ptr == nullptr) return nullptr;
    const int overrun = static_cast<int>(ptr - buffer_end_);
    const int rest = size - chunk;
    if (rest <= kSlopBytes) {
      // The run ends inside the slop. Decode from a zero-padded copy so a
      // varint running past the data stops, and fails the exact-end test.
      char local[kSlopBytes + 10] = {};
      std::memcpy(local, buffer_end_, kSlopBytes);
      const char* end = local + rest;
      const char* stop = ReadPackedVarintArray(local + overrun, end, add);
      if (stop != end) return nullptr;
      return buffer_end_ + rest;
    }
    size -= overrun + chunk;
    if (limit_ <= kSlopBytes) return nullptr;
    const char* next = AdvanceChunk();
    if (next == nullptr) return nullptr;
    ptr = next + overrun;
    chunk = static_cast<int>(buffer_end_ - ptr);
  }
  const char* end = ptr + size;
  ptr = ReadPackedVarintArray(ptr, end, add);
  return ptr == end ? ptr : nullptr;
}

template <typename Body>
inline const char* ChunkedParseInput::ParseGroup(uint32_t start_tag,
                                                 const char* ptr, Body body) {
  if (__builtin_expect(!EnterLevel(), 0)) return nullptr;
  const bool tracked = group_depth_ != kGroupEndsUntracked;
  if (tracked) ++group_depth_;
  ptr = body(ptr);
  if (tracked) --group_depth_;
  LeaveLevel();
  // The body stopped on (number << 3 | 4), whose value minus one is the
  // start tag itself; a limit, the input's end or another tag fails.
  if (__builtin_expect(ptr == nullptr || last_tag_minus_1_ != start_tag, 0)) {
    return nullptr;
  }
  last_tag_minus_1_ = 0;
  return ptr;
}

// Inline: every sub-message of every parse passes here, and the call cost
// as much as the work.
TVX_ALWAYS_INLINE const char* ChunkedParseInput::BeginNested(const char* ptr,
                                                  int* old_limit) {
  uint32_t length;
  ptr = ReadLength(ptr, &length);
  if (__builtin_expect(ptr == nullptr, 0)) {
    *old_limit = 0;
    return nullptr;
  }
  const int new_limit = static_cast<int>(
      static_cast<int64_t>(ptr - buffer_end_) + static_cast<int64_t>(length));
  *old_limit = limit_ - new_limit;
  limit_ = new_limit;
  limit_end_ = buffer_end_ + (limit_ < 0 ? limit_ : 0);
  if (__builtin_expect(!EnterLevel(), 0)) return nullptr;
  return ptr;
}

template <typename Body>
TVX_ALWAYS_INLINE const char* ChunkedParseInput::ParseLengthDelimited(const char* ptr,
                                                           Body body) {
  int old_limit;
  ptr = BeginNested(ptr, &old_limit);
  if (__builtin_expect(ptr == nullptr, 0)) return nullptr;
  ptr = body(ptr);
  LeaveLevel();
  // A failed body may have left an inner limit in place; restoring on top
  // of it would add unrelated distances.
  if (__builtin_expect(ptr == nullptr, 0) || !EndNested(old_limit)) {
    return nullptr;
  }
  return ptr;
}

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_CHUNKED_PARSE_INPUT_INL_H_
