// The cold paths of the arena: lifecycle ids, the per-thread cache, finding
// or creating a thread's SerialArena, new blocks, cleanup, reset and
// destruction.
#include "veltra/tarvex/arena.h"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/logging.h"

#if defined(__SANITIZE_ADDRESS__)
#define TARVEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEX_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TARVEX_ADDRESS_SANITIZER
#define TARVEX_ADDRESS_SANITIZER 0
#endif
#if TARVEX_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace veltra::tarvex {
namespace internal {
namespace {

constexpr uint64_t kDefaultStartBlockSize = 256;
constexpr uint64_t kDefaultMaxBlockSize = 8192;
// Each thread draws lifecycle ids in batches of 256 even ids (512 values),
// touching the shared counter once per batch.
constexpr int kLifecycleBatchShift = 9;
constexpr uint64_t kLifecycleBatchMask = (uint64_t{1} << kLifecycleBatchShift) - 1;

std::atomic<uint64_t> lifecycle_batch_counter{0};

// Counts the thread records freed so far; its only use is the ordering below.
//
// A record's address is its thread's identity. When a thread ends, its
// record is freed but its SerialArenas stay in their arenas' lists, still
// naming that address as their owner. A thread whose new record is given
// the same address therefore takes them over (FindSerialArena matches by
// owner) and allocates in blocks the ended thread wrote. That is sound: the
// ended thread frees its record after its last arena operation and never
// reaches those SerialArenas again (a record that a later exit handler of
// the same thread makes has an address of its own while the old one is
// taken), and the language orders a deallocation before the allocation that
// next returns the same storage, so the ended thread's writes happen before
// the new thread's reads. That edge runs through the allocator, though,
// where ThreadSanitizer cannot see it. So each retiring thread also does a
// release increment here after its last use of its SerialArenas, and each
// new record is followed by an acquire load: the load happens after the
// increment (through the free and the allocation), so it reads that
// increment or a later one, all of them read-modify-writes continuing its
// release sequence, and the ended thread's writes happen before everything
// the new thread does. The cost is one atomic operation per thread start
// and end, none on the allocation paths.
std::atomic<uint64_t> retired_thread_records{0};

pthread_key_t ThreadCacheKey() {
  static const pthread_key_t key = [] {
    pthread_key_t created;
    int error = pthread_key_create(&created, &FreeArenaThreadCache);
    TVX_CHECK(error == 0);
    return created;
  }();
  return key;
}

// The spare-block class of a block of `size` bytes, or -1 for sizes that are
// not kept.
int SpareBlockClass(uint64_t size) {
  if (size < kDefaultStartBlockSize || size > kDefaultMaxBlockSize ||
      (size & (size - 1)) != 0) {
    return -1;
  }
  return std::countr_zero(size) - std::countr_zero(kDefaultStartBlockSize);
}

// A kept block is poisoned for the address sanitizer while it waits, so a
// use after reset is still caught as it was when the block was freed.
void HideSpareBlock(void* block, uint64_t size) {
#if TARVEX_ADDRESS_SANITIZER
  __asan_poison_memory_region(block, size);
#else
  (void)block;
  (void)size;
#endif
}

void ShowSpareBlock(void* block, uint64_t size) {
#if TARVEX_ADDRESS_SANITIZER
  __asan_unpoison_memory_region(block, size);
#else
  (void)block;
  (void)size;
#endif
}

// A spare block of `size_class` from `cache`, or null when there is none.
inline void* TakeSpareBlock(ArenaThreadCache* cache, int size_class,
                            uint64_t size) {
  SpareArenaBlocks& spare = cache->spare_blocks;
  if (spare.count[size_class] == 0) return nullptr;
  void* block = spare.Slot(size_class, --spare.count[size_class]);
  ShowSpareBlock(block, size);
  return block;
}

// `size` bytes from operator new, or a spare block of that size from
// `cache`, the calling thread's.
void* NewBlockMemory(ArenaThreadCache* cache, uint64_t size) {
  const int size_class = SpareBlockClass(size);
  if (size_class >= 0) {
    if (void* block = TakeSpareBlock(cache, size_class, size)) return block;
  }
  return ::operator new(size);
}

void* NewBlockMemory(uint64_t size) {
  return NewBlockMemory(CurrentArenaThreadCache(), size);
}

// Gives blocks back for one reset or destruction: to the policy's
// deallocation function when it has one, otherwise to the calling thread's
// spares while there is room and then to operator delete. The thread's
// cache and the policy are looked up once, not once per block.
class BlockReleaser {
 public:
  explicit BlockReleaser(const ArenaOptionsPolicy* policy)
      : dealloc_(policy != nullptr ? policy->block_dealloc : nullptr),
        spare_(dealloc_ != nullptr
                   ? nullptr
                   : &CurrentArenaThreadCache()->spare_blocks) {}

  void Release(void* block, uint64_t size) {
    if (dealloc_ != nullptr) {
      dealloc_(block, size);
      return;
    }
    const int size_class = SpareBlockClass(size);
    if (size_class >= 0 &&
        spare_->count[size_class] < SpareArenaBlocks::Capacity(size_class)) {
      HideSpareBlock(block, size);
      spare_->Slot(size_class, spare_->count[size_class]++) = block;
      return;
    }
    ::operator delete(block);
  }

 private:
  void (*dealloc_)(void*, size_t);
  SpareArenaBlocks* spare_;
};

struct NewBlock {
  void* memory;
  uint64_t size;
};

// The size that growth gives the block after one of `previous_size` bytes
// (0 for none): the start size, then doubling up to the largest size.
inline uint64_t GrownBlockSize(uint64_t previous_size, uint64_t start_size,
                               uint64_t max_size) {
  return previous_size == 0 ? start_size : std::min(max_size, 2 * previous_size);
}

// A block for a SerialArena whose newest block had `previous_size` bytes (0
// for none), with at least `min_bytes` usable bytes after the header.
NewBlock NewArenaBlock(ArenaThreadCache* cache, const ArenaOptionsPolicy* policy,
                       uint64_t previous_size, size_t min_bytes) {
  uint64_t start_size = kDefaultStartBlockSize;
  uint64_t max_size = kDefaultMaxBlockSize;
  if (policy != nullptr) {
    start_size = policy->start_block_size;
    max_size = policy->max_block_size;
  }
  uint64_t size = GrownBlockSize(previous_size, start_size, max_size);
  TVX_CHECK_OP_AT(min_bytes, <=,
                  std::numeric_limits<size_t>::max() - SerialArena::kBlockHeaderSize,
                  67);
  size = std::max<uint64_t>(size, min_bytes + SerialArena::kBlockHeaderSize);
  void* memory;
  if (policy != nullptr && policy->block_alloc != nullptr) {
    memory = policy->block_alloc(size);
  } else {
    memory = NewBlockMemory(cache, size);
  }
  return {memory, size};
}

uint64_t NewLifecycleId() {
  ArenaThreadCache* cache = CurrentArenaThreadCache();
  uint64_t id = cache->next_lifecycle_id;
  if ((id & kLifecycleBatchMask) == 0) {
    id = lifecycle_batch_counter.fetch_add(1, std::memory_order_relaxed)
         << kLifecycleBatchShift;
  }
  cache->next_lifecycle_id = id + 2;
  return id;
}

}  // namespace

ArenaThreadCache* CreateArenaThreadCache() {
  pthread_key_t key = ThreadCacheKey();
  auto* cache = static_cast<ArenaThreadCache*>(pthread_getspecific(key));
  if (cache == nullptr) {
    cache = new ArenaThreadCache();
    // Pairs with the release in FreeArenaThreadCache: this record may sit
    // where an ended thread's did, whose SerialArenas it then takes over.
    (void)retired_thread_records.load(std::memory_order_acquire);
    pthread_setspecific(key, cache);
  }
  current_thread_cache = cache;
  return cache;
}

void FreeArenaThreadCache(void* cache) {
  if (cache == nullptr) return;
  // Runs on the exiting thread: forget the mirror too, so that a later
  // arena call in another thread-exit destructor builds a fresh record.
  if (current_thread_cache == cache) current_thread_cache = nullptr;
  auto* record = static_cast<ArenaThreadCache*>(cache);
  SpareArenaBlocks& spare = record->spare_blocks;
  for (int size_class = 0; size_class < SpareArenaBlocks::kSizeClasses; ++size_class) {
    for (int i = 0; i < spare.count[size_class]; ++i) {
      ShowSpareBlock(spare.Slot(size_class, i), kDefaultStartBlockSize << size_class);
      ::operator delete(spare.Slot(size_class, i));
    }
  }
  // Publishes this thread's writes to its SerialArenas to the thread that
  // may take them over with this record's address (see the counter).
  retired_thread_records.fetch_add(1, std::memory_order_release);
  delete record;
}

SerialArena* SerialArena::PlaceInBlock(void* block, uint64_t size,
                                       ArenaThreadCache* owner) {
  auto* header = static_cast<ArenaBlock*>(block);
  header->next = nullptr;
  header->size = size;
  header->cleanup_start = nullptr;
  auto* serial = reinterpret_cast<SerialArena*>(header->Begin() +
                                                kBlockHeaderSize);
  serial->owner_ = owner;
  serial->head_ = header;
  serial->next_ = nullptr;
  serial->space_used_ = 0;
  serial->space_allocated_ = size;
  serial->ptr_ = header->Begin() + kFirstBlockOverhead;
  serial->limit_ = header->End();
  return serial;
}

ArenaBlock* SerialArena::AddBlock(size_t min_bytes,
                                  const ArenaOptionsPolicy* policy) {
  NewBlock fresh;
  const uint64_t previous_size = head_->size;
  if (TVX_PREDICT_TRUE(policy == nullptr)) {
    // The default sizes: double the previous block. A spare block of that
    // size serves any request that fits it; owner_ is the calling thread's
    // cache, since only the owner allocates from a SerialArena.
    fresh.size = GrownBlockSize(previous_size, kDefaultStartBlockSize, kDefaultMaxBlockSize);
    const int size_class = SpareBlockClass(fresh.size);
    fresh.memory = size_class >= 0 && min_bytes <= fresh.size - kBlockHeaderSize
                       ? TakeSpareBlock(owner_, size_class, fresh.size)
                       : nullptr;
    if (fresh.memory == nullptr) {
      fresh = NewArenaBlock(owner_, policy, previous_size, min_bytes);
    }
  } else {
    fresh = NewArenaBlock(owner_, policy, previous_size, min_bytes);
  }
  // Only now that the new block exists is the current one retired, so a
  // failed allocation leaves the SerialArena as it was.
  head_->cleanup_start = limit_;
  space_used_ += static_cast<uint64_t>(ptr_ - (head_->Begin() + kBlockHeaderSize));
  space_allocated_ += fresh.size;
  auto* block = static_cast<ArenaBlock*>(fresh.memory);
  block->next = head_;
  block->size = fresh.size;
  block->cleanup_start = nullptr;
  head_ = block;
  return block;
}

void* SerialArena::AllocateInNewBlock(size_t n,
                                      const ArenaOptionsPolicy* policy) {
  ArenaBlock* block = AddBlock(n, policy);
  char* start = block->Begin() + kBlockHeaderSize;
  ptr_ = start + n;
  limit_ = block->End();
  return start;
}

std::pair<void*, CleanupNode*> SerialArena::AllocateWithCleanupInNewBlock(
    size_t n, const ArenaOptionsPolicy* policy) {
  // A request so large that adding the node would wrap fails the size CHECK
  // instead of yielding a tiny block.
  size_t min_bytes = n <= std::numeric_limits<size_t>::max() - kCleanupNodeSize
                         ? n + kCleanupNodeSize
                         : std::numeric_limits<size_t>::max();
  ArenaBlock* block = AddBlock(min_bytes, policy);
  char* start = block->Begin() + kBlockHeaderSize;
  ptr_ = start + n;
  limit_ = block->End() - kCleanupNodeSize;
  return {start, reinterpret_cast<CleanupNode*>(limit_)};
}

void SerialArena::StartNewBlock(size_t n, const ArenaOptionsPolicy* policy) {
  ArenaBlock* block = AddBlock(n, policy);
  ptr_ = block->Begin() + kBlockHeaderSize;
  limit_ = block->End();
}

void SerialArena::RunCleanups() {
  head_->cleanup_start = limit_;
  for (ArenaBlock* block = head_; block != nullptr; block = block->next) {
    char* const end = block->End();
    for (char* at = block->cleanup_start; at < end; at += kCleanupNodeSize) {
      auto* node = reinterpret_cast<CleanupNode*>(at);
      // Most nodes belong to string fields: their destructor runs inline
      // rather than through the pointer, and does nothing for a string
      // held in its own object.
      if (node->destroy == &DestroyArenaString) {
        static_cast<std::string*>(node->object)->~basic_string();
      } else {
        node->destroy(node->object);
      }
    }
  }
}

}  // namespace internal

using internal::ArenaThreadCache;
using internal::SerialArena;

Arena::Arena() : alloc_policy_(0) { InitEmpty(false); }

Arena::Arena(char* initial_block, size_t size) : alloc_policy_(0) {
  InitWithInitialBlock(initial_block, size);
}

Arena::Arena(const ArenaOptionsPolicy& policy, char* initial_block, size_t size,
             bool record_allocs)
    : alloc_policy_(0) {
  InitWithPolicy(initial_block, size, record_allocs, &policy);
}

void Arena::StartLifetime(bool record_allocs) {
  tag_and_id_ = internal::NewLifecycleId() | (record_allocs ? kRecordAllocs : 0);
  threads_.store(nullptr, std::memory_order_relaxed);
  hint_.store(nullptr, std::memory_order_relaxed);
}

void Arena::InitEmpty(bool record_allocs) {
  // Recording reports to the policy's collector; without one there is
  // nobody to report to.
  TVX_CHECK(!record_allocs ||
            (policy() != nullptr && policy()->metrics_collector != nullptr));
  StartLifetime(record_allocs);
}

void Arena::InitWithInitialBlock(char* mem, size_t size) {
  StartLifetime(false);
  if (mem != nullptr && size >= kMinInitialBlockSize) {
    alloc_policy_ |= kUserOwnedInitialBlock;
    SetInitialBlock(mem, size);
  }
}

void Arena::PublishSerialArena(SerialArena* serial, ArenaThreadCache* cache) {
  cache->last_serial_arena = serial;
  cache->last_lifecycle_id_seen = tag_and_id_ & ~kRecordAllocs;
  hint_.store(serial, std::memory_order_release);
}

void Arena::SetInitialBlock(char* mem, size_t size) {
  ArenaThreadCache* cache = internal::CurrentArenaThreadCache();
  SerialArena* serial = SerialArena::PlaceInBlock(mem, size, cache);
  threads_.store(serial, std::memory_order_release);
  PublishSerialArena(serial, cache);
}

void Arena::InitWithPolicy(char* mem, size_t size, bool record_allocs,
                           const ArenaOptionsPolicy* policy) {
  TVX_CHECK(policy != nullptr);
  TVX_CHECK(!record_allocs || policy->metrics_collector != nullptr);
  StartLifetime(record_allocs);
  char* first_block;
  size_t first_size;
  if (mem != nullptr && size >= kMinPolicyBlockSize) {
    alloc_policy_ = kUserOwnedInitialBlock;
    first_block = mem;
    first_size = size;
  } else {
    alloc_policy_ = 0;
    first_size = std::max<uint64_t>(policy->start_block_size, 144);
    first_block = static_cast<char*>(
        policy->block_alloc != nullptr ? policy->block_alloc(first_size)
                                       : internal::NewBlockMemory(first_size));
  }
  ArenaThreadCache* cache = internal::CurrentArenaThreadCache();
  SerialArena* serial = SerialArena::PlaceInBlock(first_block, first_size, cache);
  threads_.store(serial, std::memory_order_release);
  PublishSerialArena(serial, cache);

  if (static_cast<size_t>(serial->limit_ - serial->ptr_) < kPolicySize) {
    TVX_LOG_AT(FATAL, 254).AppendText("MaybeAllocateAligned cannot fail here.");
  }
  void* copy = serial->ptr_;
  serial->ptr_ += kPolicySize;
  std::memcpy(copy, policy, kPolicySize);
  alloc_policy_ |= reinterpret_cast<uintptr_t>(copy);
}

SerialArena* Arena::FindSerialArena(ArenaThreadCache* cache) {
  SerialArena* serial = threads_.load(std::memory_order_acquire);
  while (serial != nullptr && serial->owner_ != cache) serial = serial->next_;
  if (serial == nullptr) {
    const ArenaOptionsPolicy* block_policy = policy();
    uint64_t size = block_policy != nullptr
                        ? std::max<uint64_t>(block_policy->start_block_size,
                                             kMinInitialBlockSize)
                        : internal::kDefaultStartBlockSize;
    void* memory = block_policy != nullptr && block_policy->block_alloc != nullptr
                       ? block_policy->block_alloc(size)
                       : internal::NewBlockMemory(cache, size);
    serial = SerialArena::PlaceInBlock(memory, size, cache);
    SerialArena* head = threads_.load(std::memory_order_relaxed);
    serial->next_ = head;
    while (!threads_.compare_exchange_weak(head, serial,
                                           std::memory_order_release,
                                           std::memory_order_relaxed)) {
      serial->next_ = head;
    }
  }
  PublishSerialArena(serial, cache);
  return serial;
}

void* Arena::AllocateBytesSlow(size_t n, const std::type_info* type) {
  ArenaThreadCache* cache = internal::CurrentArenaThreadCache();
  SerialArena* serial = nullptr;
  if (tag_and_id_ & kRecordAllocs) {
    policy()->metrics_collector->OnAlloc(type, n);
    serial = CachedSerialArena(cache);
  }
  if (serial == nullptr) serial = FindSerialArena(cache);
  return serial->AllocateAligned(n, policy());
}

std::pair<void*, internal::CleanupNode*> Arena::AllocateWithCleanupNodeSlow(
    size_t n, const std::type_info* type) {
  ArenaThreadCache* cache = internal::CurrentArenaThreadCache();
  SerialArena* serial = nullptr;
  if (tag_and_id_ & kRecordAllocs) {
    policy()->metrics_collector->OnAlloc(type, n);
    serial = CachedSerialArena(cache);
  }
  if (serial == nullptr) serial = FindSerialArena(cache);
  return serial->AllocateAlignedWithCleanup(n, policy());
}

void Arena::RegisterDestructorSlow(void* object, void (*destroy)(void*)) {
  SerialArena* serial = FindSerialArena(internal::CurrentArenaThreadCache());
  serial->AddCleanup(object, destroy, policy());
}

void Arena::RunCleanups() {
  for (SerialArena* serial = threads_.load(std::memory_order_acquire);
       serial != nullptr; serial = serial->next_) {
    serial->RunCleanups();
  }
}

void Arena::FreeBlock(void* block, uint64_t size) {
  internal::BlockReleaser(policy()).Release(block, size);
}

Arena::FreedBlocks Arena::FreeBlocks() {
  internal::BlockReleaser releaser(policy());
  FreedBlocks freed{0, nullptr, 0};
  SerialArena* serial = threads_.load(std::memory_order_acquire);
  while (serial != nullptr) {
    // The record lives in its own oldest block: read what is needed first.
    SerialArena* next = serial->next_;
    if (freed.last_block != nullptr) {
      freed.total += freed.last_size;
      releaser.Release(freed.last_block, freed.last_size);
    }
    internal::ArenaBlock* block = serial->head_;
    while (block->next != nullptr) {
      internal::ArenaBlock* older = block->next;
      freed.total += block->size;
      releaser.Release(block, block->size);
      block = older;
    }
    freed.last_block = block;
    freed.last_size = block->size;
    serial = next;
  }
  return freed;
}

Arena::~Arena() {
  RunCleanups();
  FreedBlocks freed = FreeBlocks();
  ArenaMetricsCollector* collector =
      policy() != nullptr ? policy()->metrics_collector : nullptr;
  // An arena that never allocated has no last block to free.
  if (freed.last_block != nullptr) {
    freed.total += freed.last_size;
    if ((alloc_policy_ & kUserOwnedInitialBlock) == 0) {
      FreeBlock(freed.last_block, freed.last_size);
    }
  }
  if (collector != nullptr) collector->OnDestroy(freed.total);
}

uint64_t Arena::Reset() {
  RunCleanups();
  FreedBlocks freed = FreeBlocks();
  bool user_owned = (alloc_policy_ & kUserOwnedInitialBlock) != 0;
  if (policy() != nullptr) {
    // The policy copy lives in the last block: keep a local copy across it.
    ArenaOptionsPolicy saved = *policy();
    bool record_allocs = (tag_and_id_ & kRecordAllocs) != 0;
    freed.total += freed.last_size;
    if (user_owned) {
      if (saved.metrics_collector != nullptr) {
        saved.metrics_collector->OnReset(freed.total);
      }
      InitWithPolicy(static_cast<char*>(freed.last_block), freed.last_size,
                     record_allocs, &saved);
    } else {
      FreeBlock(freed.last_block, freed.last_size);
      if (saved.metrics_collector != nullptr) {
        saved.metrics_collector->OnReset(freed.total);
      }
      InitWithPolicy(nullptr, 0, record_allocs, &saved);
    }
    return freed.total;
  }
  if (freed.last_block != nullptr) {
    freed.total += freed.last_size;
    if (user_owned) {
      InitWithInitialBlock(static_cast<char*>(freed.last_block),
                           freed.last_size);
      return freed.total;
    }
    FreeBlock(freed.last_block, freed.last_size);
  }
  alloc_policy_ = 0;
  StartLifetime(false);
  return freed.total;
}

uint64_t Arena::SpaceAllocated() const {
  uint64_t total = 0;
  for (SerialArena* serial = threads_.load(std::memory_order_acquire);
       serial != nullptr; serial = serial->next_) {
    total += serial->space_allocated_;
  }
  return total;
}

uint64_t Arena::SpaceUsed() const {
  uint64_t total = 0;
  for (SerialArena* serial = threads_.load(std::memory_order_acquire);
       serial != nullptr; serial = serial->next_) {
    total += serial->SpaceUsed();
  }
  return policy() != nullptr ? total - kPolicySize : total;
}

}  // namespace veltra::tarvex
