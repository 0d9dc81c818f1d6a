// MapEntryTable: the hash table inside a dynamic map field, from MapKey to
// MapValueRef.
//
// Chained buckets, a power-of-two bucket count, and a per-table seed mixed
// into every key hash. A bucket holds a singly linked list of at most 8
// nodes; a longer list turns, together with its even/odd partner bucket,
// into one ordered tree, so both buckets of a pair then point at the same
// tree. The table grows past 3/4 load and shrinks (decided at insertion)
// below 3/16. Nodes, bucket arrays and trees come from the arena when the
// table has one, and are then never freed one by one; without one, nodes
// come from blocks of the table's own, given back when the table is
// cleared.
//
// The table stores keys and value references, and each node has a cell
// where the map field keeps a scalar value; other storage a value
// reference points to belongs to the map field.
#ifndef VELTRA_TARVEX_MAP_ENTRY_TABLE_H_
#define VELTRA_TARVEX_MAP_ENTRY_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <map>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/map_key.h"

namespace veltra::tarvex::internal {

struct MapEntryNode {
  MapKey key;
  MapValueRef value;
  MapEntryNode* next;
  // The storage of a scalar value (the map field points `value` at it), so
  // that a scalar entry is one allocation.
  uint64_t cell;
};

// Allocates from an arena (never freeing) or from the heap.
template <typename T>
class MapAllocator {
 public:
  using value_type = T;
  explicit MapAllocator(Arena* arena) : arena_(arena) {}
  template <typename U>
  MapAllocator(const MapAllocator<U>& other) : arena_(other.arena()) {}

  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (arena_ == nullptr) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(arena_->AllocateBytesUntyped((bytes + 7) & ~size_t{7}));
  }
  void deallocate(T* pointer, size_t) {
    if (arena_ == nullptr) ::operator delete(pointer);
  }
  Arena* arena() const { return arena_; }
  template <typename U>
  bool operator==(const MapAllocator<U>& other) const {
    return arena_ == other.arena();
  }

 private:
  Arena* arena_;
};

struct MapKeyPointerLess {
  bool operator()(const MapKey* a, const MapKey* b) const { return a->Less(*b); }
};

using MapEntryTree =
    std::map<const MapKey*, MapEntryNode*, MapKeyPointerLess,
             MapAllocator<std::pair<const MapKey* const, MapEntryNode*>>>;

// The bucket array of every empty table; never written or freed.
inline constexpr void* const kEmptyMapBuckets[1] = {nullptr};

class MapEntryTable {
 public:
  // A position in the table. The bucket index may go stale when the table
  // changes shape; the table revalidates it before use.
  struct Iterator {
    MapEntryNode* node;
    const MapEntryTable* table;
    uint64_t bucket;
  };

  // Constant-initialisable: a generated default instance holds empty maps.
  explicit constexpr MapEntryTable(Arena* arena = nullptr)
      : entry_count_(0),
        bucket_count_(1),
        seed_(0),
        first_used_bucket_(1),
        buckets_(const_cast<void**>(kEmptyMapBuckets)),
        arena_(arena),
        blocks_(nullptr),
        block_next_(nullptr),
        block_room_(0),
        free_nodes_(nullptr) {}
  MapEntryTable(const MapEntryTable&) = delete;
  MapEntryTable& operator=(const MapEntryTable&) = delete;
  ~MapEntryTable();

  uint64_t size() const { return entry_count_; }
  uint64_t bucket_count() const { return bucket_count_; }
  uint64_t seed() const { return seed_; }
  uint64_t first_used_bucket() const { return first_used_bucket_; }
  Arena* arena() const { return arena_; }

  // The entry of `key` (node null when absent).
  Iterator Find(const MapKey& key) const;
  // The existing entry and false, or a new entry with an empty value
  // reference and true.
  std::pair<Iterator, bool> Insert(const MapKey& key);
  void Erase(Iterator position);
  // Removes every entry; keeps the bucket array.
  void Clear();

  Iterator Begin() const;
  void Advance(Iterator* position) const;

  // Calls `visit(node)` for every entry's node: a heap table's in the order
  // its node blocks lie in memory, newest block first (a walk in bucket
  // order reads the nodes scattered), an arena table's in bucket order.
  template <typename Visit>
  __attribute__((always_inline)) void ForEachEntryNode(Visit visit) const {
    if (arena_ != nullptr) {
      for (Iterator it = Begin(); it.node != nullptr; Advance(&it)) visit(*it.node);
      return;
    }
    ForEachHeapNode([&](MapEntryNode* node) __attribute__((always_inline)) { visit(*node); });
  }

  // Exchanges the contents. Across arenas the entries are copied; value
  // references are copied as they are, not the storage they point to.
  void Swap(MapEntryTable* other);

  // The bucket the table would put `key` in.
  uint64_t BucketOf(const MapKey& key) const;
  // True when bucket `b` holds a tree (shared with its partner).
  bool IsTreeBucket(uint64_t b) const {
    return buckets_[b] != nullptr && bucket_count_ > 1 && buckets_[b] == buckets_[b ^ 1];
  }

 private:
  struct Location {
    MapEntryNode* node;
    uint64_t bucket;
  };

  Location Locate(const MapKey& key) const;
  // The bucket of `node` for a possibly stale `hint`.
  uint64_t Revalidate(const MapEntryNode* node, uint64_t hint) const;
  void PlaceNode(uint64_t b, MapEntryNode* node);
  // Puts `node` at the front of list bucket `b`, which the caller knows
  // holds no tree and stays within the list length.
  void PushToList(uint64_t b, MapEntryNode* node);
  void ConvertToTree(uint64_t b);
  void Rebucket(uint64_t new_count);
  MapEntryTree* NewTree();
  void DestroyTree(MapEntryTree* tree);
  // A node for a new entry: from the arena, or on the heap from the
  // table's blocks (a freed node first), so that a map's nodes sit side by
  // side and go back all at once.
  MapEntryNode* NewNode();
  void DestroyNode(MapEntryNode* node);
  // Destroys every heap node block by block and frees the blocks.
  void FreeNodeBlocks();
  // Calls `visit(node)` for every heap node in use (a freed node's key is
  // unset), block by block.
  template <typename Visit>
  __attribute__((always_inline)) void ForEachHeapNode(Visit visit) const {
    for (NodeBlock* block = blocks_; block != nullptr; block = block->next) {
      const uint64_t used = block == blocks_ ? block->capacity - block_room_ : block->capacity;
      MapEntryNode* nodes = reinterpret_cast<MapEntryNode*>(block + 1);
      for (uint64_t i = 0; i < used; ++i) {
        if (nodes[i].key.raw_type() != 0) visit(&nodes[i]);
      }
    }
  }
  uint64_t NextUsedBucket(uint64_t from) const;
  // Empties this table, then inserts every entry of `other` that is absent.
  void AssignFrom(const MapEntryTable& other);
  bool OwnsBuckets() const { return bucket_count_ > 1; }
  static MapEntryTree* TreeAt(void* bucket) { return static_cast<MapEntryTree*>(bucket); }

  uint64_t entry_count_;
  uint64_t bucket_count_;
  uint64_t seed_;
  uint64_t first_used_bucket_;
  void** buckets_;
  Arena* arena_;
  // Heap nodes: blocks of nodes, newest first (each begins with a
  // NodeBlock), the unused room of the newest, and the freed nodes, linked
  // through `next`.
  struct NodeBlock {
    NodeBlock* next;
    uint64_t capacity;
  };
  NodeBlock* blocks_;
  MapEntryNode* block_next_;
  uint64_t block_room_;
  MapEntryNode* free_nodes_;
};

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_MAP_ENTRY_TABLE_H_
