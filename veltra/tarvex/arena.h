// Arena: the region allocator that owns every object created on it.
//
// Memory is handed out by bumping a pointer through blocks that double from
// 256 to 8192 bytes; nothing is freed one by one. Objects that need a
// destructor leave a cleanup node {object, destroy} at the top of a block,
// and all nodes run, newest first, when the arena is reset or destroyed.
//
// Each thread allocates from a SerialArena of its own, found through a
// per-thread cache, so the allocation fast path (inline below) takes no lock
// and no atomic read-modify-write: one thread-local load, one id comparison,
// a bounds check and a pointer bump. A lifecycle id that changes on every
// (re)initialisation keeps a cache entry from outliving its arena.
#ifndef VELTRA_TARVEX_ARENA_H_
#define VELTRA_TARVEX_ARENA_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <typeinfo>
#include <utility>

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

class Arena;

// Receives the arena's size reports. The arena only calls it; its owner
// keeps it alive for as long as the arena uses it.
class ArenaMetricsCollector {
 public:
  // The arena is being destroyed; `total` is the size of all its blocks.
  virtual void OnDestroy(uint64_t total) = 0;
  // The arena is being reset; `total` is the size of its blocks before.
  virtual void OnReset(uint64_t total) = 0;
  // One allocation of `n` bytes of `type` on an arena that records them.
  virtual void OnAlloc(const std::type_info* type, uint64_t n) = 0;

 protected:
  ~ArenaMetricsCollector() = default;
};

// How an arena obtains its blocks. The arena keeps its own copy (these five
// words) in its first block, so the caller's record need not outlive the
// initialisation.
struct ArenaOptionsPolicy {
  uint64_t start_block_size;
  uint64_t max_block_size;
  void* (*block_alloc)(size_t size);               // null: operator new
  void (*block_dealloc)(void* memory, size_t size);  // null: operator delete
  ArenaMetricsCollector* metrics_collector;          // may be null
};

namespace internal {

class SerialArena;

// A destructor to run when the arena is reset or destroyed.
struct CleanupNode {
  void* object;
  void (*destroy)(void* object);
};

// The header at the start of every block.
struct ArenaBlock {
  ArenaBlock* next;    // the older block of the same SerialArena, or null
  uint64_t size;       // as allocated
  char* cleanup_start; // lowest cleanup node, once the block is not current

  char* Begin() { return reinterpret_cast<char*>(this); }
  char* End() { return Begin() + (size & ~uint64_t{7}); }
};

// Blocks of the default sizes that arenas gave back when they were reset or
// destroyed, kept for the same thread's next new blocks instead of going
// back to the heap: an arena reset before every parse otherwise returns and
// re-obtains the same blocks each time. Only blocks that come from operator
// new and would go back to operator delete are kept; a block policy's own
// functions always see every block. Bounded per size class: an arena holds
// at most one block of each smaller size, but as many of the largest as
// its contents need, so that class keeps more (256 KB at most).
struct SpareArenaBlocks {
  static constexpr int kSizeClasses = 6;  // 256, 512, ..., 8192 bytes
  static constexpr int kPerSmallClass = 4;
  static constexpr int kPerLargestClass = 32;
  static constexpr int Capacity(int size_class) {
    return size_class == kSizeClasses - 1 ? kPerLargestClass : kPerSmallClass;
  }
  void* blocks[kSizeClasses - 1][kPerSmallClass] = {};
  void* largest[kPerLargestClass] = {};
  uint8_t count[kSizeClasses] = {};

  void*& Slot(int size_class, int index) {
    return size_class == kSizeClasses - 1 ? largest[index]
                                          : blocks[size_class][index];
  }
};

// One per thread, created on the thread's first arena operation and freed
// when the thread exits. Its address is the thread's identity; a new thread
// whose record takes an ended thread's address takes over that thread's
// SerialArenas (arena.cc says why that is sound and how it is ordered).
struct ArenaThreadCache {
  uint64_t next_lifecycle_id = 0;
  uint64_t last_lifecycle_id_seen = ~uint64_t{0};  // matches no arena
  SerialArena* last_serial_arena = nullptr;
  SpareArenaBlocks spare_blocks;
};

// The calling thread's cache record, mirrored from its thread-specific data
// slot so that the fast path is a single thread-local load.
inline thread_local ArenaThreadCache* current_thread_cache = nullptr;

ArenaThreadCache* CreateArenaThreadCache();
// Destructor of the thread-specific data slot.
void FreeArenaThreadCache(void* cache);

inline ArenaThreadCache* CurrentArenaThreadCache() {
  ArenaThreadCache* cache = current_thread_cache;
  if (TVX_PREDICT_TRUE(cache != nullptr)) return cache;
  return CreateArenaThreadCache();
}

// The part of an arena that belongs to one thread: a chain of blocks, the
// free space [ptr_, limit_) of the newest one, and the cleanup nodes that
// grow downwards from each block's end. It lives in its own oldest block,
// right after that block's header.
class SerialArena {
 public:
  static constexpr size_t kBlockHeaderSize = 24;
  static constexpr size_t kRecordSize = 56;
  // Allocation in a thread's first block starts after header and record.
  static constexpr size_t kFirstBlockOverhead = kBlockHeaderSize + kRecordSize;
  static constexpr size_t kCleanupNodeSize = sizeof(CleanupNode);

  // Writes a header and a SerialArena owned by `owner` into `block`.
  // The caller links `next_`.
  static SerialArena* PlaceInBlock(void* block, uint64_t size,
                                   ArenaThreadCache* owner);

  void* AllocateAligned(size_t n, const ArenaOptionsPolicy* policy) {
    if (TVX_PREDICT_TRUE(static_cast<size_t>(limit_ - ptr_) >= n)) {
      void* result = ptr_;
      ptr_ += n;
      return result;
    }
    return AllocateInNewBlock(n, policy);
  }

  std::pair<void*, CleanupNode*> AllocateAlignedWithCleanup(
      size_t n, const ArenaOptionsPolicy* policy) {
    size_t available = static_cast<size_t>(limit_ - ptr_);
    if (TVX_PREDICT_TRUE(available >= kCleanupNodeSize &&
                         available - kCleanupNodeSize >= n)) {
      void* result = ptr_;
      ptr_ += n;
      limit_ -= kCleanupNodeSize;
      return {result, reinterpret_cast<CleanupNode*>(limit_)};
    }
    return AllocateWithCleanupInNewBlock(n, policy);
  }

  void AddCleanup(void* object, void (*destroy)(void*),
                  const ArenaOptionsPolicy* policy) {
    CleanupNode* node;
    if (TVX_PREDICT_TRUE(static_cast<size_t>(limit_ - ptr_) >=
                         kCleanupNodeSize)) {
      limit_ -= kCleanupNodeSize;
      node = reinterpret_cast<CleanupNode*>(limit_);
    } else {
      node = AllocateWithCleanupInNewBlock(0, policy).second;
    }
    node->object = object;
    node->destroy = destroy;
  }

  // Bytes handed out by allocation over the life of this SerialArena.
  uint64_t SpaceUsed() const {
    return static_cast<uint64_t>(ptr_ - head_->Begin()) - kFirstBlockOverhead +
           space_used_;
  }

  void* AllocateInNewBlock(size_t n, const ArenaOptionsPolicy* policy);
  std::pair<void*, CleanupNode*> AllocateWithCleanupInNewBlock(
      size_t n, const ArenaOptionsPolicy* policy);
  void StartNewBlock(size_t n, const ArenaOptionsPolicy* policy);
  void RunCleanups();

  ArenaThreadCache* owner() const { return owner_; }
  ArenaBlock* head() const { return head_; }
  SerialArena* next() const { return next_; }
  uint64_t space_allocated() const { return space_allocated_; }

 private:
  friend class ::veltra::tarvex::Arena;

  // Retires the current block and makes a new one of at least
  // `min_bytes` usable bytes the current block.
  ArenaBlock* AddBlock(size_t min_bytes, const ArenaOptionsPolicy* policy);

  ArenaThreadCache* owner_;
  ArenaBlock* head_;
  SerialArena* next_;
  uint64_t space_used_;
  uint64_t space_allocated_;
  char* ptr_;
  char* limit_;
};

}  // namespace internal

class Arena {
 public:
  // Bit 0 of tag_and_id_: report every allocation to the metrics collector.
  static constexpr uint64_t kRecordAllocs = 1;
  // Bit 0 of alloc_policy_: the oldest block belongs to the caller.
  static constexpr uintptr_t kUserOwnedInitialBlock = 1;
  // Smallest caller block that can hold a header and a SerialArena, and the
  // same with room for the policy copy.
  static constexpr size_t kMinInitialBlockSize =
      internal::SerialArena::kFirstBlockOverhead;
  static constexpr size_t kPolicySize = sizeof(ArenaOptionsPolicy);
  static constexpr size_t kMinPolicyBlockSize =
      kMinInitialBlockSize + kPolicySize;

  // An empty arena: no block until the first allocation.
  Arena();
  // An arena whose first block is the caller's `size` bytes at `initial_block`
  // (ignored when null or smaller than kMinInitialBlockSize). The block must
  // be 8-aligned and outlive the arena; the arena never frees it.
  Arena(char* initial_block, size_t size);
  // An arena that obtains its blocks as `policy` says; `initial_block` may be
  // null. With `record_allocs` the policy must name a metrics collector.
  Arena(const ArenaOptionsPolicy& policy, char* initial_block, size_t size,
        bool record_allocs);
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  // Runs every cleanup node, frees every block but a caller-owned one, then
  // reports the total to the metrics collector, if any.
  ~Arena();

  void InitEmpty(bool record_allocs);
  void InitWithInitialBlock(char* mem, size_t size);
  void SetInitialBlock(char* mem, size_t size);
  void InitWithPolicy(char* mem, size_t size, bool record_allocs,
                      const ArenaOptionsPolicy* policy);

  // `n` bytes (a multiple of 8) from the calling thread's SerialArena, freed
  // only with the arena. `type` is only handed to the metrics collector.
  inline void* AllocateBytes(size_t n, const std::type_info* type);
  void* AllocateBytesUntyped(size_t n) { return AllocateBytes(n, nullptr); }
  // `n` bytes and a cleanup node, which the caller fills before the arena
  // can be reset or destroyed.
  inline std::pair<void*, internal::CleanupNode*> AllocateWithCleanupNode(
      size_t n, const std::type_info* type);
  // Runs destroy(object) when the arena is reset or destroyed.
  inline void RegisterDestructor(void* object, void (*destroy)(void*));

  // Runs every cleanup node, frees every block but a caller-owned first
  // block and starts a new lifetime. Returns the size of all the blocks the
  // arena had before (the caller-owned block included).
  uint64_t Reset();

  uint64_t SpaceAllocated() const;
  uint64_t SpaceUsed() const;

  // A new T in its default state, on `arena` (never destroyed by itself) or
  // on the heap when `arena` is null. T is constructed as T(arena, false).
  template <typename T>
  static T* CreateMaybeMessage(Arena* arena) {
    static_assert(alignof(T) <= 8, "arena objects are 8-aligned");
    if (arena == nullptr) return new T(nullptr, false);
    void* memory = arena->AllocateBytes((sizeof(T) + 7) & ~size_t{7},
                                        &typeid(T));
    return new (memory) T(arena, false);
  }

  // The arena's copy of its policy, or null.
  const ArenaOptionsPolicy* policy() const {
    return reinterpret_cast<const ArenaOptionsPolicy*>(
        alloc_policy_ & ~kUserOwnedInitialBlock);
  }
  bool records_allocations() const { return (tag_and_id_ & kRecordAllocs) != 0; }

 private:
  struct FreedBlocks {
    uint64_t total;
    void* last_block;  // oldest block of the first SerialArena, or null
    uint64_t last_size;
  };

  // The calling thread's SerialArena when the cache or the hint names it
  // (comparing ids without the record flag), else null.
  internal::SerialArena* CachedSerialArena(internal::ArenaThreadCache* cache);
  internal::SerialArena* FindSerialArena(internal::ArenaThreadCache* cache);
  void* AllocateBytesSlow(size_t n, const std::type_info* type);
  std::pair<void*, internal::CleanupNode*> AllocateWithCleanupNodeSlow(
      size_t n, const std::type_info* type);
  void RegisterDestructorSlow(void* object, void (*destroy)(void*));
  void PublishSerialArena(internal::SerialArena* serial,
                          internal::ArenaThreadCache* cache);
  void RunCleanups();
  FreedBlocks FreeBlocks();
  void FreeBlock(void* block, uint64_t size);
  void StartLifetime(bool record_allocs);

  uint64_t tag_and_id_;
  uintptr_t alloc_policy_;
  std::atomic<internal::SerialArena*> threads_;
  std::atomic<internal::SerialArena*> hint_;
};

inline void* Arena::AllocateBytes(size_t n, const std::type_info* type) {
  internal::ArenaThreadCache* cache = internal::CurrentArenaThreadCache();
  internal::SerialArena* serial;
  if (TVX_PREDICT_TRUE(cache->last_lifecycle_id_seen == tag_and_id_)) {
    serial = cache->last_serial_arena;
  } else if ((tag_and_id_ & kRecordAllocs) == 0 &&
             (serial = hint_.load(std::memory_order_acquire)) != nullptr &&
             serial->owner() == cache) {
  } else {
    return AllocateBytesSlow(n, type);
  }
  return serial->AllocateAligned(n, policy());
}

inline std::pair<void*, internal::CleanupNode*> Arena::AllocateWithCleanupNode(
    size_t n, const std::type_info* type) {
  internal::ArenaThreadCache* cache = internal::CurrentArenaThreadCache();
  internal::SerialArena* serial;
  if (TVX_PREDICT_TRUE(cache->last_lifecycle_id_seen == tag_and_id_)) {
    serial = cache->last_serial_arena;
  } else if ((tag_and_id_ & kRecordAllocs) == 0 &&
             (serial = hint_.load(std::memory_order_acquire)) != nullptr &&
             serial->owner() == cache) {
  } else {
    return AllocateWithCleanupNodeSlow(n, type);
  }
  return serial->AllocateAlignedWithCleanup(n, policy());
}

inline void Arena::RegisterDestructor(void* object, void (*destroy)(void*)) {
  internal::ArenaThreadCache* cache = internal::CurrentArenaThreadCache();
  internal::SerialArena* serial = CachedSerialArena(cache);
  if (TVX_PREDICT_FALSE(serial == nullptr)) {
    RegisterDestructorSlow(object, destroy);
    return;
  }
  serial->AddCleanup(object, destroy, policy());
}

inline internal::SerialArena* Arena::CachedSerialArena(
    internal::ArenaThreadCache* cache) {
  if (cache->last_lifecycle_id_seen == (tag_and_id_ & ~kRecordAllocs)) {
    return cache->last_serial_arena;
  }
  internal::SerialArena* serial = hint_.load(std::memory_order_acquire);
  if (serial != nullptr && serial->owner() == cache) return serial;
  return nullptr;
}

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_ARENA_H_
