// The out-of-line parts of string fields: string creation on arenas, the
// cold setters, lazy defaults and the global empty string's start-up.
#include "veltra/tarvex/arena_string_ptr.h"

#include <cstring>
#include <mutex>
#include <new>
#include <typeinfo>

#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/shutdown_registry.h"

namespace veltra::tarvex::internal {

constinit GlobalEmptyString global_empty_string;
std::atomic<uint8_t> global_empty_string_ready{0};

void DestroyGlobalEmptyString(void* string) {
  static_cast<std::string*>(string)->~basic_string();
}

#ifdef TVX_EMPTY_STRING_IMAGE
namespace {
// The compile-time image must be what the library builds for "": the
// data pointer at the start aiming at the inline buffer after the size.
bool EmptyStringImageMatchesLibrary() {
  const std::string real;
  const char* data;
  size_t size;
  std::memcpy(&data, static_cast<const void*>(&real), sizeof(data));
  std::memcpy(&size, reinterpret_cast<const char*>(&real) + sizeof(data),
              sizeof(size));
  const std::string& image = global_empty_string.value;
  return data == real.data() && size == 0 &&
         data - reinterpret_cast<const char*>(&real) ==
             image.data() - reinterpret_cast<const char*>(&image) &&
         image.empty() && image.c_str()[0] == '\0';
}
}  // namespace
#endif

void InitEmptyStringDefault() {
  static const bool initialized = [] {
#ifdef TVX_EMPTY_STRING_IMAGE
    TVX_CHECK(EmptyStringImageMatchesLibrary());
#endif
    RegisterShutdownCallback(&DestroyGlobalEmptyString,
                             &global_empty_string.value);
    global_empty_string_ready.store(1, std::memory_order_release);
    return true;
  }();
  (void)initialized;
}

namespace {

// Registers the empty string among the earliest static initializers, so the
// schema registrations and default instances can rely on it.
struct EmptyStringInitializer {
  EmptyStringInitializer() { InitEmptyStringDefault(); }
};
TVX_INIT_PRIORITY_HIGHEST EmptyStringInitializer empty_string_initializer;

// One lock serialises the construction of every lazy default.
std::mutex& LazyDefaultMutex() {
  static std::mutex mutex;
  return mutex;
}

// A new string built from `args`, on the arena with a cleanup node or on the
// heap. Built in place: every field's first write comes through here, so no
// temporary is made and moved from.
template <typename... Args>
std::string* NewStringOn(Arena* arena, Args&&... args) {
  if (arena == nullptr) return new std::string(std::forward<Args>(args)...);
  auto [memory, node] =
      arena->AllocateWithCleanupNode(sizeof(std::string), &typeid(std::string));
  auto* string = new (memory) std::string(std::forward<Args>(args)...);
  node->object = string;
  node->destroy = &DestroyArenaString;
  return string;
}

}  // namespace

void DestroyArenaString(void* string) {
  static_cast<std::string*>(string)->~basic_string();
}

void DeleteHeapString(void* string) { delete static_cast<std::string*>(string); }

size_t HeapBytesOfString(const std::string& value) {
  const char* object = reinterpret_cast<const char*>(&value);
  const char* data = value.data();
  bool stored_inline = data >= object && data < object + sizeof(value);
  return stored_inline ? 0 : value.capacity();
}

const std::string& LazyDefaultString::Init() const {
  std::lock_guard<std::mutex> lock(LazyDefaultMutex());
  const std::string* built = inited_.load(std::memory_order_acquire);
  if (built == nullptr) {
    built = new (&storage_.value) std::string(text_, size_);
    inited_.store(built, std::memory_order_release);
  }
  return *built;
}

std::string* ArenaStringPtr::CreateEmptyString(Arena* arena) {
  return NewStringOn(arena);
}

std::string* ArenaStringPtr::CreateString(Arena* arena,
                                          const std::string& value) {
  return NewStringOn(arena, value);
}

std::string* ArenaStringPtr::CreateString(Arena* arena, std::string&& value) {
  return NewStringOn(arena, std::move(value));
}

void ArenaStringPtr::SetByMoveWithDefault(const std::string* default_value,
                                          std::string&& value, Arena* arena) {
  if (ptr_ != default_value) {
    *ptr_ = std::move(value);
  } else {
    ptr_ = CreateString(arena, std::move(value));
  }
  value.clear();
}

void ArenaStringPtr::SetFromCString(EmptyDefault, const char* value,
                                    Arena* arena) {
  Set(EmptyDefault{}, std::string(value), arena);
}

void ArenaStringPtr::SetAllocated(const std::string* default_value,
                                  std::string* value, Arena* arena) {
  if (arena != nullptr) {
    // The previous string, if any, already belongs to the arena.
    if (value != nullptr) {
      ptr_ = value;
      arena->RegisterDestructor(value, &DeleteHeapString);
    } else {
      UnsafeSetDefault(default_value);
    }
    return;
  }
  if (ptr_ != default_value) delete ptr_;
  if (value != nullptr) {
    ptr_ = value;
  } else {
    UnsafeSetDefault(default_value);
  }
}

std::string* ArenaStringPtr::MutableLazyDefaultSlow(
    const LazyDefaultString& default_value, Arena* arena) {
  ptr_ = CreateString(arena, default_value.Get());
  return ptr_;
}

std::string* ArenaStringPtr::ReleaseNonDefault(const std::string* default_value,
                                               Arena* arena) {
  std::string* released;
  if (arena != nullptr) {
    // The arena's string stays behind, empty, until the arena's cleanup.
    released = new std::string(std::move(*ptr_));
    ptr_->clear();
  } else {
    released = ptr_;
  }
  UnsafeSetDefault(default_value);
  return released;
}

void ArenaStringPtr::ClearToLazyDefault(const LazyDefaultString& default_value,
                                        Arena*) {
  if (ptr_ != nullptr) ptr_->assign(default_value.Get());
}

}  // namespace veltra::tarvex::internal
