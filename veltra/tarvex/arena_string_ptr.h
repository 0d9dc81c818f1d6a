// String fields: ArenaStringPtr, the global empty string and lazily built
// non-empty defaults.
//
// A singular string or bytes field is one pointer word, with no tag bits:
//   &global empty string  unset, declared default empty;
//   null                  unset, declared default non-empty (the field's
//                         LazyDefaultString holds it);
//   anything else         the field's own std::string, owned by the message
//                         or, when the message has one, by its arena.
// "At the default" is always a pointer comparison, never a comparison of
// contents. Default instances are constant-initialised to point at the
// global empty string, whose address is fixed at link time.
#ifndef VELTRA_TARVEX_ARENA_STRING_PTR_H_
#define VELTRA_TARVEX_ARENA_STRING_PTR_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <version>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/port.h"

namespace veltra::tarvex::internal {

// Storage of the process-wide empty string. The string is constructed at
// compile time, so its address and its contents are valid before any static
// initializer runs; it is released only through the shutdown registry.
#if defined(__clang__) && __clang_major__ < 15 && defined(__GLIBCXX__) && \
    _GLIBCXX_USE_CXX11_ABI
// clang before 15 cannot evaluate libstdc++'s std::string constructor at
// compile time, so the union starts as the bytes of an empty string in that
// library's layout: a pointer to the inline buffer, a size of 0 and a zeroed
// buffer. arena_string_ptr.cc checks the layout against a real empty string.
struct EmptyStringImage {
  const char* data;
  size_t size;
  char local[16];
};
static_assert(sizeof(EmptyStringImage) == sizeof(std::string));
union GlobalEmptyString {
  constexpr GlobalEmptyString() : image{image.local, 0, {}} {}
  ~GlobalEmptyString() {}
  EmptyStringImage image;
  std::string value;
};
#define TVX_EMPTY_STRING_IMAGE 1
#else
union GlobalEmptyString {
  constexpr GlobalEmptyString() : value() {}
  ~GlobalEmptyString() {}
  std::string value;
};
#endif
extern constinit GlobalEmptyString global_empty_string;
// 1 once InitEmptyStringDefault has run.
extern std::atomic<uint8_t> global_empty_string_ready;

// The address that marks an unset string field with an empty default.
constexpr const std::string* EmptyStringAddress() {
  return &global_empty_string.value;
}
inline const std::string& GetEmptyStringAlreadyInited() {
  return global_empty_string.value;
}

// Registers the empty string's release with the shutdown registry and sets
// the ready flag; runs once, however often it is called.
void InitEmptyStringDefault();
// The global empty string, initialising it first if needed.
inline const std::string& GetEmptyString() {
  if (TVX_PREDICT_FALSE(
          global_empty_string_ready.load(std::memory_order_acquire) == 0)) {
    InitEmptyStringDefault();
  }
  return global_empty_string.value;
}
// Shutdown callback of the global empty string.
void DestroyGlobalEmptyString(void* string);

// Arena cleanup of a string object that lives in arena memory: releases only
// the string's own heap buffer.
void DestroyArenaString(void* string);
// Deletes a heap string (buffer and object); null does nothing.
void DeleteHeapString(void* string);
// Heap bytes held by a string: 0 for the short form stored in the object
// itself, else its capacity.
size_t HeapBytesOfString(const std::string& value);

// Replaces the contents of `value` with the `size` bytes at `data`, which
// must not lie inside `value` itself (parsed bytes never do). Every string
// field of every parse comes here; string_assign.cc says how it is fast.
void AssignStringBytes(std::string* value, const char* data, size_t size);
// The same for `size` <= kShortStringBlock, where kShortStringBlock bytes
// at `data` are readable (the parser's slop guarantees it): the bytes move
// as one block, with no branch on their number.
inline constexpr int kShortStringBlock = 16;
void AssignShortStringBytes(std::string* value, const char* data, size_t size);

// A string field's non-empty declared default, built once from its literal
// on first use. Generated files define one per such field as a constant-
// initialised static.
class LazyDefaultString {
 public:
  constexpr LazyDefaultString(const char* text, size_t size)
      : text_(text), size_(size), inited_(nullptr), storage_() {}
  LazyDefaultString(const LazyDefaultString&) = delete;
  LazyDefaultString& operator=(const LazyDefaultString&) = delete;
  // The built string stays until the process ends.
  ~LazyDefaultString() {}

  const std::string& Get() const {
    const std::string* built = inited_.load(std::memory_order_acquire);
    if (TVX_PREDICT_TRUE(built != nullptr)) return *built;
    return Init();
  }

 private:
  union Storage {
    constexpr Storage() : unused(0) {}
    ~Storage() {}
    char unused;
    std::string value;
  };

  const std::string& Init() const;

  const char* text_;
  size_t size_;
  mutable std::atomic<const std::string*> inited_;
  mutable Storage storage_;
};

class ArenaStringPtr {
 public:
  // Selects the variants whose default is the global empty string.
  struct EmptyDefault {};

  // Null: the lazy-default state.
  constexpr ArenaStringPtr() : ptr_(nullptr) {}
  constexpr explicit ArenaStringPtr(const std::string* default_value)
      : ptr_(const_cast<std::string*>(default_value)) {}

  // Points the field at `default_value` without freeing what it held.
  void UnsafeSetDefault(const std::string* default_value) {
    ptr_ = const_cast<std::string*>(default_value);
  }
  void InitDefault() { UnsafeSetDefault(EmptyStringAddress()); }

  bool IsDefault(const std::string* default_value) const {
    return ptr_ == default_value;
  }
  // The field's string; the field must not be null (lazy default).
  const std::string& Get() const { return *ptr_; }
  // The field's string, or the lazy default's text when the field is null.
  const std::string& Get(const LazyDefaultString& default_value) const {
    return ptr_ != nullptr ? *ptr_ : default_value.Get();
  }
  std::string* UnsafeMutablePointer() { return ptr_; }
  const std::string* UnsafeGetPointer() const { return ptr_; }

  // Setting. A field at its default gets a new string (on `arena` with a
  // cleanup node, or on the heap); a field with a string of its own is
  // assigned in place, reusing its capacity.
  void SetWithDefault(const std::string* default_value,
                      const std::string& value, Arena* arena) {
    if (ptr_ != default_value) {
      ptr_->assign(value);
    } else {
      ptr_ = CreateString(arena, value);
    }
  }
  void Set(EmptyDefault, const std::string& value, Arena* arena) {
    SetWithDefault(EmptyStringAddress(), value, arena);
  }
  void SetLazyDefault(const std::string& value, Arena* arena) {
    SetWithDefault(nullptr, value, arena);
  }
  // As SetWithDefault, moving from `value`, which is left empty.
  void SetByMoveWithDefault(const std::string* default_value,
                            std::string&& value, Arena* arena);
  void SetByMove(EmptyDefault, std::string&& value, Arena* arena) {
    SetByMoveWithDefault(EmptyStringAddress(), std::move(value), arena);
  }
  void SetByMoveLazyDefault(std::string&& value, Arena* arena) {
    SetByMoveWithDefault(nullptr, std::move(value), arena);
  }
  void SetFromCString(EmptyDefault, const char* value, Arena* arena);
  // Hands a heap string (or null, for "back to the default") to the field.
  // On an arena the arena takes ownership of it; on the heap the previous
  // string is deleted unless the field was at the default.
  void SetAllocated(const std::string* default_value, std::string* value,
                    Arena* arena);

  // The field's string for writing, creating an empty one first when the
  // field is at the default.
  std::string* Mutable(EmptyDefault, Arena* arena) {
    return MutableNoCopy(EmptyStringAddress(), arena);
  }
  std::string* MutableNoCopy(const std::string* default_value, Arena* arena) {
    if (TVX_PREDICT_FALSE(ptr_ == default_value)) {
      ptr_ = CreateEmptyString(arena);
    }
    return ptr_;
  }
  // As Mutable for a field whose default is `default_value`'s text: a null
  // field first gets a copy of that text.
  std::string* MutableLazyDefault(const LazyDefaultString& default_value,
                                  Arena* arena) {
    if (TVX_PREDICT_TRUE(ptr_ != nullptr)) return ptr_;
    return MutableLazyDefaultSlow(default_value, arena);
  }
  // Stores a new empty heap string; the previous value is not freed.
  void NewEmptyHeapString() { ptr_ = new std::string(); }

  // Releasing: null when the field is at its default; otherwise a heap
  // string the caller owns (a copy when the string lives on the arena, whose
  // string stays behind empty), and the field returns to the default.
  std::string* Release(const std::string* default_value, Arena* arena) {
    if (ptr_ == default_value) return nullptr;
    return ReleaseNonDefault(default_value, arena);
  }
  std::string* ReleaseNonDefault(const std::string* default_value,
                                 Arena* arena);

  // Destructor steps: free a heap string unless the field is at its
  // default. The field is not reset.
  void DestroyUnlessDefault(const std::string* default_value, Arena* arena) {
    if (arena == nullptr && ptr_ != default_value) delete ptr_;
  }
  void Destroy(EmptyDefault, Arena* arena) {
    DestroyUnlessDefault(EmptyStringAddress(), arena);
  }
  void DestroyLazyDefault(Arena* arena) { DestroyUnlessDefault(nullptr, arena); }
  // Deletes the field's string; the caller has checked that there is no
  // arena and that the field is not at its default.
  void FreeHeapString() { delete ptr_; }

  // Clearing keeps the field's string and its capacity.
  void ClearToEmpty() {
    if (ptr_ != EmptyStringAddress()) ptr_->clear();
  }
  // ClearToEmpty when `present`, else the same stores into `scratch`:
  // which fields of a message are present varies from message to message,
  // and a branch on it mispredicts where these stores cost next to nothing.
  TVX_ALWAYS_INLINE void ClearToEmptyIf(bool present, std::string* scratch) {
    // Selected by a mask, not `?:`, which the compiler turns back into a
    // branch on `present`.
    const uintptr_t own = reinterpret_cast<uintptr_t>(ptr_);
    const uintptr_t mask =
        uintptr_t{0} - static_cast<uintptr_t>(present & (ptr_ != EmptyStringAddress()));
    reinterpret_cast<std::string*>((own & mask) | (reinterpret_cast<uintptr_t>(scratch) & ~mask))
        ->clear();
  }
  void ClearToLazyDefault(const LazyDefaultString& default_value,
                          Arena* arena);

  // A new string owned by `arena` (with a DestroyArenaString node) or by the
  // caller when `arena` is null.
  static std::string* CreateEmptyString(Arena* arena);
  static std::string* CreateString(Arena* arena, const std::string& value);
  static std::string* CreateString(Arena* arena, std::string&& value);

 private:
  std::string* MutableLazyDefaultSlow(const LazyDefaultString& default_value,
                                      Arena* arena);

  std::string* ptr_;
};

class ChunkedParseInput;

// The read of a singular string field with an empty default (whose pointer
// is never null), in two parts: the short in-place copy, inline where the
// loop that reads many fields needs no call for most strings, and what it
// does not take, out of line (string_assign.cc). ParseSingularStringField
// (chunked_parse_input.h) runs both.
[[nodiscard]] const char* ParseSingularStringFieldSlow(ArenaStringPtr* field, Arena* arena,
                                                       const char* ptr,
                                                       ChunkedParseInput* input);

#if defined(__cpp_lib_string_resize_and_overwrite)
// The operation given to resize_and_overwrite: `copied` bytes from `data`
// into the buffer, which then holds `size` characters. Its second argument
// is not used: when the string grows, some library versions pass the new
// capacity there instead of the requested size.
inline auto CopyOperation(const char* data, size_t copied, size_t size) {
  return [data, copied, size](char* buffer, size_t) {
    std::memcpy(buffer, data, copied);
    return size;
  };
}

// Copies `size` <= 16 bytes at `data` into `value` as the fixed 16-byte
// block, when the string takes them without growing; false, with `value`
// untouched, when it would have to grow. A string's buffer holds capacity()
// characters and the terminator, and every string has room for at least 15
// characters, so the buffer of one that takes `size` <= 16 bytes without
// growing is at least 16 bytes long: the block fits. The bytes past `size`
// are overwritten by the terminator or left unused.
TVX_ALWAYS_INLINE bool CopyShortInPlace(std::string* value, const char* data, size_t size) {
  const size_t capacity = value->capacity();
  if (size > capacity || capacity + 1 < static_cast<size_t>(kShortStringBlock)) return false;
  value->resize_and_overwrite(size, CopyOperation(data, kShortStringBlock, size));
  return true;
}

// Every string holds this many characters without growing: the room of the
// short form inside the object, which a string never drops below, in the
// library forms that have one of at least 15 (libstdc++'s current string,
// libc++'s 64-bit string, 22). libstdc++'s old reference-counted string and
// libc++'s 32-bit one (10) make no such promise: there the copy tests the
// capacity.
inline constexpr size_t kShortStringRoom = 15;
#if (defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI) || \
    (defined(_LIBCPP_VERSION) && UINTPTR_MAX > 0xffffffffu)
#define TVX_STRINGS_HOLD_SHORT_ROOM 1
#endif

// Copies `size` <= kShortStringRoom bytes at `data` into `value` as the
// fixed 16-byte block (readable as for CopyShortInPlace), which always fits:
// the buffer holds the room and the terminator. No test of the capacity, so
// no branch on whether the string is in its short or its heap form, which
// varies from string to string and mispredicts.
TVX_ALWAYS_INLINE void CopyShortFitting(std::string* value, const char* data, size_t size) {
#if defined(TVX_STRINGS_HOLD_SHORT_ROOM)
  // Tells the compiler what the library guarantees; resize_and_overwrite
  // then drops its own capacity test.
  if (value->capacity() < kShortStringRoom) __builtin_unreachable();
  value->resize_and_overwrite(size, CopyOperation(data, kShortStringBlock, size));
#else
  if (!CopyShortInPlace(value, data, size)) value->assign(data, size);
#endif
}

// Nearly always: a reused field with a string of its own, and a value of at
// most 15 bytes (so a one-byte length) that starts inside the input's
// current buffer, where the slop makes 16 bytes readable. Returns the
// position after the value, or null, with the field untouched, when the
// value needs the slow part. Makes no call, so its caller saves no
// registers for it. (`Input` is ChunkedParseInput, whose buffer end is read
// only after the length passed: read first, the compiler evaluates both
// tests and combines them, which costs instructions.)
template <typename Input>
TVX_ALWAYS_INLINE const char* ReadShortStringInPlace(ArenaStringPtr* field, const char* ptr,
                                                     const Input* input) {
  std::string* value = field->UnsafeMutablePointer();
  const size_t size = static_cast<uint8_t>(*ptr);
  if (TVX_PREDICT_TRUE(size <= kShortStringRoom && ptr < input->buffer_end() &&
                       value != EmptyStringAddress())) {
    CopyShortFitting(value, ptr + 1, size);
    return ptr + 1 + size;
  }
  return nullptr;
}
#endif

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_ARENA_STRING_PTR_H_
