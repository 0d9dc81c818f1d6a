// CachedSize: a size that a const operation stores for a later one to read.
//
// ByteSize is const, yet it records the size it computed (the message's
// own, a packed field's data size, a packed extension's) so that the write
// that follows needs no second size pass. A default instance, or a message
// a server shares as a const reply, may be serialized by several threads at
// once; each of them stores the same value here. Those stores and the
// writer's loads are relaxed atomic accesses, so concurrent serializing is
// no data race, and on every target we build for a relaxed 32-bit load or
// store is the plain move it was as an int32.
//
// The word is the bare int32 (std::atomic_ref does the accesses), so the
// type keeps the size, alignment and trivial copy of an int32: the layout
// of generated classes and the offsets recorded for them do not change, it
// is constant-initialised in default instances, and records that hold one
// (extension records) stay trivially copyable. A copy reads the value
// plainly; copying only happens to objects that one thread owns.
#ifndef VELTRA_TARVEX_CACHED_SIZE_H_
#define VELTRA_TARVEX_CACHED_SIZE_H_

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex::internal {

class CachedSize {
 public:
  constexpr CachedSize() = default;
  constexpr explicit CachedSize(int32_t size) : size_(size) {}

  int32_t Get() const {
    return std::atomic_ref<int32_t>(size_).load(std::memory_order_relaxed);
  }
  // Const: ByteSize, a const operation, stores through it.
  void Set(int32_t size) const {
    std::atomic_ref<int32_t>(size_).store(size, std::memory_order_relaxed);
  }

 private:
  mutable int32_t size_ = 0;
};

static_assert(sizeof(CachedSize) == sizeof(int32_t) && alignof(CachedSize) == alignof(int32_t),
              "a cached size takes the place of an int32");
static_assert(std::atomic_ref<int32_t>::required_alignment == alignof(int32_t),
              "an int32 in place is suitably aligned for atomic access");
static_assert(std::atomic_ref<int32_t>::is_always_lock_free,
              "relaxed accesses are plain loads and stores");
static_assert(std::is_trivially_copyable_v<CachedSize>);

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_CACHED_SIZE_H_
