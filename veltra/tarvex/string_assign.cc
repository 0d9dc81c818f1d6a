// The copy of a parsed string's bytes into its std::string. It runs for
// every string field of every parse, and the standard members all cost more
// than the copy itself for the short strings that dominate: assign() takes
// the general replace path with its overlap checks, and append() after
// clear() still goes through the growth bookkeeping of an append. With
// resize_and_overwrite (C++23, hence this file's own language level) the
// string only sets its length around a plain memcpy when its capacity
// suffices, and grows as append would when it does not (the string is
// emptied first, so nothing old is copied on growth).
//
// The whole read of a generated string field lives here too, so that the
// copy is inlined into it: generated parsers call it rather than carry a
// copy of the read in every field's case.
#include <cstring>
#include <string>
#include <version>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/generated_message_support.h"
#include "veltra/tarvex/repeated_ptr_field.h"

namespace veltra::tarvex::internal {

#if defined(__cpp_lib_string_resize_and_overwrite)
namespace {

// The copy when the string must grow: emptied first, so the growth copies
// nothing old. Kept out of the fast paths below, which then save no
// registers and make no call of their own.
[[gnu::noinline]] void AssignGrowingStringBytes(std::string* value, const char* data,
                                               size_t size) {
  value->clear();
  value->resize_and_overwrite(size, CopyOperation(data, size, size));
}

}  // namespace

void AssignStringBytes(std::string* value, const char* data, size_t size) {
  if (size > value->capacity()) {
    AssignGrowingStringBytes(value, data, size);
    return;
  }
  // Within the capacity the old bytes stay where they are and are
  // overwritten; nothing is copied but `data`.
  value->resize_and_overwrite(size, CopyOperation(data, size, size));
}

void AssignShortStringBytes(std::string* value, const char* data, size_t size) {
  if (size <= kShortStringRoom) {
    CopyShortFitting(value, data, size);
  } else if (!CopyShortInPlace(value, data, size)) {
    AssignGrowingStringBytes(value, data, size);
  }
}

#else

void AssignStringBytes(std::string* value, const char* data, size_t size) {
  value->clear();
  value->append(data, size);
}

void AssignShortStringBytes(std::string* value, const char* data, size_t size) {
  AssignStringBytes(value, data, size);
}

#endif

// Every case the inline path does not take: a field still at the default
// (as every field of a new message is), a long or multi-byte length, a
// value near the buffer's end or longer than the string's room.
[[gnu::noinline, gnu::flatten]] const char* ParseSingularStringFieldSlow(
    ArenaStringPtr* field, Arena* arena, const char* ptr, ChunkedParseInput* input) {
  std::string* value = field->UnsafeMutablePointer();
  if (value == EmptyStringAddress()) {
    value = ArenaStringPtr::CreateEmptyString(arena);
    field->UnsafeSetDefault(value);
#if defined(__cpp_lib_string_resize_and_overwrite)
    // A new string's own room takes a short value at once.
    const size_t size = static_cast<uint8_t>(*ptr);
    if (TVX_PREDICT_TRUE(size <= static_cast<size_t>(kShortStringBlock) &&
                         ptr < input->buffer_end() && CopyShortInPlace(value, ptr + 1, size))) {
      return ptr + 1 + size;
    }
#endif
  }
  return ParseStringField(value, ptr, input);
}

namespace {

// The run of elements, with the tag's size and the text check fixed, so
// that the loop tests neither.
template <int kTagSize, bool kCheckUtf8>
[[gnu::flatten]] const char* ParseStringRun(RepeatedPtrField<std::string>* field,
                                            uint32_t tag_bytes, const char* ptr,
                                            ChunkedParseInput* input,
                                            const char* utf8_field_name) {
  while (true) {
    // The read replaces the whole value, so a reused element is not emptied.
    std::string* value = field->AddForOverwrite();
#if defined(__cpp_lib_string_resize_and_overwrite)
    // Most elements are short and inside the buffer: copied here, with one
    // test, instead of through the general read.
    if (const size_t size = static_cast<uint8_t>(*ptr);
        TVX_PREDICT_TRUE(size <= kShortStringRoom && ptr < input->buffer_end())) {
      CopyShortFitting(value, ptr + 1, size);
      ptr += 1 + size;
    } else {
      ptr = ParseStringField(value, ptr, input);
    }
#else
    ptr = ParseStringField(value, ptr, input);
#endif
    if (TVX_PREDICT_FALSE(ptr == nullptr)) {
      // A read that failed may have left the element's old bytes, the value
      // of an earlier parse: a failed parse keeps none of them (nor checks
      // them as text).
      value->clear();
      return nullptr;
    }
    if (kCheckUtf8 &&
        !CheckParsedUtf8(value->data(), static_cast<int>(value->size()), utf8_field_name)) {
      return nullptr;
    }
    if (kTagSize == 0 || TVX_PREDICT_FALSE(ptr >= input->limit_end())) return ptr;
    if constexpr (kTagSize == 1) {
      if (static_cast<uint8_t>(*ptr) != tag_bytes) return ptr;
    } else {
      if (LoadTwoBytes(ptr) != tag_bytes) return ptr;
    }
    ptr += kTagSize;
  }
}

template <bool kCheckUtf8>
const char* ParseStringRunFor(RepeatedPtrField<std::string>* field, uint32_t tag,
                              const char* ptr, ChunkedParseInput* input,
                              const char* utf8_field_name) {
  // The tag as the bytes that encode it, when it takes one or two; a longer
  // tag ends the run after one element.
  if (tag < 0x80) {
    return ParseStringRun<1, kCheckUtf8>(field, tag, ptr, input, utf8_field_name);
  }
  if (tag < 0x4000) {
    const uint32_t tag_bytes = ((tag & 0x7f) | 0x80) | ((tag >> 7) << 8);
    return ParseStringRun<2, kCheckUtf8>(field, tag_bytes, ptr, input, utf8_field_name);
  }
  return ParseStringRun<0, kCheckUtf8>(field, 0, ptr, input, utf8_field_name);
}

}  // namespace

const char* ParseSingularStringField(ArenaStringPtr* field, Arena* arena,
                                     const char* ptr, ChunkedParseInput* input) {
#if defined(__cpp_lib_string_resize_and_overwrite)
  if (const char* after = ReadShortStringInPlace(field, ptr, input);
      TVX_PREDICT_TRUE(after != nullptr)) {
    return after;
  }
#endif
  return ParseSingularStringFieldSlow(field, arena, ptr, input);
}

const char* ParseRepeatedStringField(RepeatedPtrField<std::string>* field, uint32_t tag,
                                     const char* ptr, ChunkedParseInput* input,
                                     const char* utf8_field_name) {
  if (utf8_field_name != nullptr) {
    return ParseStringRunFor<true>(field, tag, ptr, input, utf8_field_name);
  }
  return ParseStringRunFor<false>(field, tag, ptr, input, nullptr);
}

}  // namespace veltra::tarvex::internal
