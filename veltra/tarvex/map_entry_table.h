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
//
// A parse that fills an empty table may append its entries unplaced: each
// in a node of its own, on a list and in no bucket, so that reading an
// entry costs no hashing and no probe of a bucket. PlaceUnplaced then puts
// them all into buckets at once, the bucket array sized once for their
// number; the map field does that before anything else reads the table.
#ifndef VELTRA_TARVEX_MAP_ENTRY_TABLE_H_
#define VELTRA_TARVEX_MAP_ENTRY_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/port.h"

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
        free_nodes_(nullptr),
        unplaced_(nullptr),
        unplaced_count_(0),
        compacted_count_(0),
        tree_count_(0),
        may_hold_string_keys_(false) {}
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
  // Removes every entry, unplaced ones too; keeps the bucket array.
  void Clear();

  // A new entry for `key`, with an empty value reference, in no bucket yet:
  // for a parse into a table that has no placed entry (size() 0). Its node
  // stays where it is once placed. Until PlaceUnplaced, the table may be
  // only appended to, cleared, swapped within its arena or destroyed.
  MapEntryNode* AppendUnplaced(const MapKey& key) {
    // An integer key into a heap table's current node block, inline; the
    // rest out of line.
    if (TVX_PREDICT_TRUE(arena_ == nullptr && free_nodes_ == nullptr && block_room_ != 0 &&
                         key.raw_type() != FieldDescriptor::CPPTYPE_STRING)) {
      --block_room_;
      MapEntryNode* node = new (block_next_++) MapEntryNode;
      node->key.CopyFrom(key);
      node->next = unplaced_;
      unplaced_ = node;
      ++unplaced_count_;
      return node;
    }
    return AppendUnplacedOutOfLine(key);
  }
  bool has_unplaced() const { return unplaced_ != nullptr; }
  uint64_t unplaced_count() const { return unplaced_count_; }
  // How many of the unplaced entries CompactUnplaced left (one a key, all
  // older than those appended since).
  uint64_t compacted_count() const { return compacted_count_; }
  // PlaceUnplaced, then every entry back to unplaced, one a key: a parse
  // of many entries with few keys holds a node for each key, not for each
  // entry. The table must have no placed entry.
  void CompactUnplaced(void (*drop)(const void* context, MapEntryNode* node), const void* context);
  // Calls `visit(node)` for every unplaced node, newest first.
  template <typename Visit>
  void ForEachUnplacedNode(Visit visit) const {
    for (MapEntryNode* node = unplaced_; node != nullptr; node = node->next) visit(node);
  }
  // Puts every unplaced entry into its bucket, the newest first. Of several
  // entries with one key the newest stays (the last one read wins), and
  // each older one is given to `drop(context, node)`, which frees what its
  // value reference owns, before its node is destroyed.
  void PlaceUnplaced(void (*drop)(const void* context, MapEntryNode* node), const void* context);

  Iterator Begin() const;
  void Advance(Iterator* position) const;

  // Calls `visit(node)` for every entry's node: a heap table's in the order
  // its node blocks lie in memory, newest block first (a walk in bucket
  // order reads the nodes scattered), an arena table's in bucket order.
  template <typename Visit>
  TVX_ALWAYS_INLINE void ForEachEntryNode(Visit visit) const {
    if (arena_ != nullptr) {
      for (Iterator it = Begin(); it.node != nullptr; Advance(&it)) visit(*it.node);
      return;
    }
    ForEachHeapNode([&](MapEntryNode* node) TVX_ALWAYS_INLINE_LAMBDA { visit(*node); });
  }

  // Exchanges the contents. Across arenas the entries are copied; value
  // references are copied as they are, not the storage they point to.
  void Swap(MapEntryTable* other);

  // The bucket the table would put `key` in.
  uint64_t BucketOf(const MapKey& key) const {
    return (((key.Hash() ^ seed_) * 0x9E3779B97F4A7C15ull) >> 32) & (bucket_count_ - 1);
  }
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
  // PlaceNode, unless bucket `b` holds the node's key already: then the
  // table is unchanged and the result false.
  bool PlaceUnlessPresent(uint64_t b, MapEntryNode* node);
  // A node holding a copy of `key` (its destructor registered on the arena
  // for a string), with an empty value reference.
  MapEntryNode* NewNodeFor(const MapKey& key);
  MapEntryNode* AppendUnplacedOutOfLine(const MapKey& key);
  // Puts `node` at the front of list bucket `b`, which the caller knows
  // holds no tree and stays within the list length.
  void PushToList(uint64_t b, MapEntryNode* node);
  // Puts `node` into list bucket `b`, which holds `length` nodes, none of
  // its key: at the front, or into the tree the list turns into when full.
  void AddToList(uint64_t b, MapEntryNode* node, uint64_t length);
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
  TVX_ALWAYS_INLINE void ForEachHeapNode(Visit visit) const {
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
  // Entries appended by AppendUnplaced and in no bucket yet, newest first,
  // linked through `next`, and their number (not in `entry_count_`).
  MapEntryNode* unplaced_;
  uint64_t unplaced_count_;
  uint64_t compacted_count_;
  // Trees in the buckets: with none, clearing the buckets is one fill and
  // a heap table's destruction reads none of them.
  uint64_t tree_count_;
  // Whether a node was ever given a string key: without one, heap nodes
  // go back with their blocks without a destructor run for each.
  bool may_hold_string_keys_;
};

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_MAP_ENTRY_TABLE_H_
