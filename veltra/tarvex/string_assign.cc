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

void AssignStringBytes(std::string* value, const char* data, size_t size) {
  value->clear();
#if defined(__cpp_lib_string_resize_and_overwrite)
  // The operation's second argument is not used: when the string grows,
  // some library versions pass the new capacity there instead of `size`.
  value->resize_and_overwrite(size, [data, size](char* buffer, size_t) {
    std::memcpy(buffer, data, size);
    return size;
  });
#else
  value->append(data, size);
#endif
}

}  // namespace veltra::tarvex::internal
