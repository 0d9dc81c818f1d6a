// The copy of a parsed string's bytes into its std::string. It runs for
// every string field of every parse, and the standard members all cost more
// than the copy itself for the short strings that dominate: assign() takes
// the general replace path with its overlap checks, and append() after
// clear() still goes through the growth bookkeeping of an append. With
// resize_and_overwrite (C++23, hence this file's own language level) the
// string only sets its length around a plain memcpy when its capacity
// suffices, and grows as append would when it does not (the string is
// emptied first, so nothing old is copied on growth).
#include <cstring>
#include <string>
#include <version>

#include "veltra/tarvex/arena_string_ptr.h"

namespace veltra::tarvex::internal {

#if defined(__cpp_lib_string_resize_and_overwrite)
namespace {

// The operation given to resize_and_overwrite: `copied` bytes from `data`
// into the buffer, which then holds `size` characters. Its second argument
// is not used: when the string grows, some library versions pass the new
// capacity there instead of the requested size.
auto CopyOperation(const char* data, size_t copied, size_t size) {
  return [data, copied, size](char* buffer, size_t) {
    std::memcpy(buffer, data, copied);
    return size;
  };
}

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
  // A string's buffer holds capacity() characters and the terminator, and
  // every string has room for at least 15 characters, so the buffer of one
  // that takes `size` <= 16 bytes without growing is at least 16 bytes long:
  // the block fits. The bytes past `size` are overwritten by the terminator
  // or left unused.
  const size_t capacity = value->capacity();
  if (size > capacity || capacity + 1 < static_cast<size_t>(kShortStringBlock)) {
    AssignGrowingStringBytes(value, data, size);
    return;
  }
  value->resize_and_overwrite(size, CopyOperation(data, kShortStringBlock, size));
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

}  // namespace veltra::tarvex::internal
