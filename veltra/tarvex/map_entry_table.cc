// MapEntryTable: lookup, insertion with load-driven resizing, erasure,
// iteration and swapping.
#include "veltra/tarvex/map_entry_table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace veltra::tarvex::internal {
namespace {

constexpr uint64_t kMinBuckets = 8;
constexpr uint64_t kMaxListLength = 8;

}  // namespace

MapEntryTable::~MapEntryTable() {
  if (arena_ != nullptr) return;
  // Only trees need the buckets walked; nodes go back with their blocks.
  if (tree_count_ != 0) Clear();
  FreeNodeBlocks();
  if (OwnsBuckets()) ::operator delete(buckets_);
}

MapEntryNode* MapEntryTable::NewNode() {
  if (arena_ != nullptr) {
    return new (arena_->AllocateBytesUntyped((sizeof(MapEntryNode) + 7) & ~size_t{7}))
        MapEntryNode;
  }
  if (free_nodes_ != nullptr) {
    MapEntryNode* node = free_nodes_;
    free_nodes_ = node->next;
    return node;
  }
  if (block_room_ == 0) {
    // Blocks double from 8 nodes up to 1,024.
    const uint64_t capacity =
        blocks_ == nullptr ? 8 : std::min<uint64_t>(blocks_->capacity * 2, 1024);
    static_assert(sizeof(NodeBlock) % alignof(MapEntryNode) == 0);
    auto* block = static_cast<NodeBlock*>(
        ::operator new(sizeof(NodeBlock) + capacity * sizeof(MapEntryNode)));
    block->next = blocks_;
    block->capacity = capacity;
    blocks_ = block;
    block_next_ = reinterpret_cast<MapEntryNode*>(block + 1);
    block_room_ = capacity;
  }
  --block_room_;
  return new (block_next_++) MapEntryNode;
}

void MapEntryTable::FreeNodeBlocks() {
  for (NodeBlock* block = blocks_; block != nullptr;) {
    if (may_hold_string_keys_) {
      const uint64_t used = block == blocks_ ? block->capacity - block_room_ : block->capacity;
      auto* nodes = reinterpret_cast<MapEntryNode*>(block + 1);
      for (uint64_t i = 0; i < used; ++i) nodes[i].~MapEntryNode();
    }
    NodeBlock* next = block->next;
    ::operator delete(block);
    block = next;
  }
  blocks_ = nullptr;
  block_next_ = nullptr;
  block_room_ = 0;
  free_nodes_ = nullptr;
}

MapEntryTable::Location MapEntryTable::Locate(const MapKey& key) const {
  uint64_t b = BucketOf(key);
  if (buckets_[b] == nullptr) return {nullptr, b};
  if (IsTreeBucket(b)) {
    b &= ~uint64_t{1};
    MapEntryTree* tree = TreeAt(buckets_[b]);
    auto it = tree->lower_bound(&key);
    if (it != tree->end() && !key.Less(*it->first)) return {it->second, b};
    return {nullptr, b};
  }
  for (MapEntryNode* node = static_cast<MapEntryNode*>(buckets_[b]); node != nullptr;
       node = node->next) {
    if (node->key.Equals(key)) return {node, b};
  }
  return {nullptr, b};
}

MapEntryTable::Iterator MapEntryTable::Find(const MapKey& key) const {
  const Location location = Locate(key);
  return Iterator{location.node, this, location.bucket};
}

std::pair<MapEntryTable::Iterator, bool> MapEntryTable::Insert(const MapKey& key) {
  Location location = Locate(key);
  if (location.node != nullptr) return {Iterator{location.node, this, location.bucket}, false};

  const uint64_t n = bucket_count_;
  const uint64_t s = entry_count_ + 1;
  const uint64_t high = n * 12 / 16;
  bool resized = false;
  if (s >= high) {
    if (n <= (uint64_t{1} << 59)) {
      Rebucket(n * 2);
      resized = true;
    }
  } else if (n > kMinBuckets && s <= n * 12 / 64) {
    const uint64_t h = s * 5 / 4 + 1;
    int k = 1;
    while ((h << k) < high) ++k;
    uint64_t shrunk = n >> k;
    if (shrunk < kMinBuckets) shrunk = kMinBuckets;
    if (shrunk != n) {
      Rebucket(shrunk);
      resized = true;
    }
  }
  if (resized) location = Locate(key);

  MapEntryNode* node = NewNodeFor(key);
  PlaceNode(location.bucket, node);
  ++entry_count_;
  // The bucket is a hint (a tree sits in its even bucket), revalidated on use.
  return {Iterator{node, this, location.bucket}, true};
}

MapEntryNode* MapEntryTable::NewNodeFor(const MapKey& key) {
  MapEntryNode* node = NewNode();
  node->next = nullptr;
  node->key.CopyFrom(key);
  if (key.raw_type() == FieldDescriptor::CPPTYPE_STRING) {
    may_hold_string_keys_ = true;
    if (arena_ != nullptr) {
      arena_->RegisterDestructor(&node->key,
                                 [](void* k) { static_cast<MapKey*>(k)->~MapKey(); });
    }
  }
  return node;
}

MapEntryNode* MapEntryTable::AppendUnplacedOutOfLine(const MapKey& key) {
  MapEntryNode* node = NewNodeFor(key);
  node->next = unplaced_;
  unplaced_ = node;
  ++unplaced_count_;
  return node;
}

void MapEntryTable::PlaceUnplaced(void (*drop)(const void* context, MapEntryNode* node),
                                  const void* context) {
  if (unplaced_ == nullptr) return;
  // The bucket count that inserting the entries one by one would reach:
  // the least one whose high mark lies above their number.
  const uint64_t total = unplaced_count_;
  uint64_t target = kMinBuckets;
  while (total >= target * 12 / 16 && target <= (uint64_t{1} << 59)) target *= 2;
  if (!OwnsBuckets()) Rebucket(kMinBuckets);
  if (bucket_count_ < target ||
      (bucket_count_ > target && total <= bucket_count_ * 12 / 64)) {
    Rebucket(target);
  }
  MapEntryNode* node = unplaced_;
  unplaced_ = nullptr;
  unplaced_count_ = 0;
  compacted_count_ = 0;
  // The nodes follow one another in memory, their buckets lie anywhere in
  // the array, and so do the nodes already in those buckets: a bucket is
  // fetched 16 nodes ahead of its use and the head of its list 8 ahead.
  constexpr int kAhead = 8;
  MapEntryNode* far = node;
  MapEntryNode* near = node;
  for (int i = 0; i < 2 * kAhead && far != nullptr; ++i) {
    __builtin_prefetch(&buckets_[BucketOf(far->key)], 1);
    far = far->next;
    if (i >= kAhead) near = near->next;
  }
  while (node != nullptr) {
    MapEntryNode* const next = node->next;
    if (far != nullptr) {
      __builtin_prefetch(&buckets_[BucketOf(far->key)], 1);
      far = far->next;
    }
    if (near != nullptr) {
      // A tree is read as well; a prefetch of it is harmless.
      if (const void* head = buckets_[BucketOf(near->key)]) __builtin_prefetch(head);
      near = near->next;
    }
    if (PlaceUnlessPresent(BucketOf(node->key), node)) {
      ++entry_count_;
    } else {
      drop(context, node);
      DestroyNode(node);
    }
    node = next;
  }
}

void MapEntryTable::CompactUnplaced(void (*drop)(const void* context, MapEntryNode* node),
                                    const void* context) {
  PlaceUnplaced(drop, context);
  // Each placed node back on the unplaced list (their order no longer
  // matters: their keys differ, and every entry appended later is newer),
  // and the buckets emptied for the next placement.
  MapEntryNode* list = nullptr;
  if (arena_ == nullptr) {
    ForEachHeapNode([&list](MapEntryNode* node) {
      node->next = list;
      list = node;
    });
  }
  // An arena's nodes are found through the buckets, each list read before
  // its links are rewritten; every tree goes.
  for (uint64_t i = first_used_bucket_; i < bucket_count_; ++i) {
    void* const bucket = buckets_[i];
    if (bucket == nullptr) continue;
    if (IsTreeBucket(i)) {
      MapEntryTree* tree = TreeAt(bucket);
      if (arena_ != nullptr) {
        for (auto& entry : *tree) {
          entry.second->next = list;
          list = entry.second;
        }
      }
      DestroyTree(tree);
      buckets_[i] = buckets_[i ^ 1] = nullptr;
      continue;
    }
    if (arena_ != nullptr) {
      for (MapEntryNode* node = static_cast<MapEntryNode*>(bucket); node != nullptr;) {
        MapEntryNode* const next = node->next;
        node->next = list;
        list = node;
        node = next;
      }
    }
    buckets_[i] = nullptr;
  }
  first_used_bucket_ = bucket_count_;
  unplaced_ = list;
  unplaced_count_ = entry_count_;
  compacted_count_ = entry_count_;
  entry_count_ = 0;
}

bool MapEntryTable::PlaceUnlessPresent(uint64_t b, MapEntryNode* node) {
  node->next = nullptr;
  void* const bucket = buckets_[b];
  if (bucket == nullptr) {
    buckets_[b] = node;
    if (b < first_used_bucket_) first_used_bucket_ = b;
    return true;
  }
  if (IsTreeBucket(b)) return TreeAt(bucket)->emplace(&node->key, node).second;
  uint64_t length = 0;
  for (MapEntryNode* it = static_cast<MapEntryNode*>(bucket); it != nullptr; it = it->next) {
    if (it->key.Equals(node->key)) return false;
    ++length;
  }
  AddToList(b, node, length);
  return true;
}

TVX_ALWAYS_INLINE void MapEntryTable::AddToList(uint64_t b, MapEntryNode* node,
                                            uint64_t length) {
  if (length >= kMaxListLength) {
    ConvertToTree(b);
    TreeAt(buckets_[b])->emplace(&node->key, node);
    const uint64_t even = b & ~uint64_t{1};
    if (even < first_used_bucket_) first_used_bucket_ = even;
    return;
  }
  node->next = static_cast<MapEntryNode*>(buckets_[b]);
  buckets_[b] = node;
}

void MapEntryTable::PushToList(uint64_t b, MapEntryNode* node) {
  node->next = static_cast<MapEntryNode*>(buckets_[b]);
  buckets_[b] = node;
  if (b < first_used_bucket_) first_used_bucket_ = b;
}

void MapEntryTable::PlaceNode(uint64_t b, MapEntryNode* node) {
  node->next = nullptr;
  if (buckets_[b] == nullptr) {
    buckets_[b] = node;
    if (b < first_used_bucket_) first_used_bucket_ = b;
    return;
  }
  if (IsTreeBucket(b)) {
    TreeAt(buckets_[b])->emplace(&node->key, node);
    return;
  }
  uint64_t length = 0;
  for (MapEntryNode* it = static_cast<MapEntryNode*>(buckets_[b]); it != nullptr; it = it->next) {
    ++length;
  }
  AddToList(b, node, length);
}

MapEntryTree* MapEntryTable::NewTree() {
  ++tree_count_;
  MapAllocator<std::pair<const MapKey* const, MapEntryNode*>> allocator(arena_);
  if (arena_ == nullptr) return new MapEntryTree(MapKeyPointerLess(), allocator);
  // On an arena the tree's nodes are never freed one by one, so the tree
  // needs no destructor run.
  void* memory = arena_->AllocateBytesUntyped((sizeof(MapEntryTree) + 7) & ~size_t{7});
  return new (memory) MapEntryTree(MapKeyPointerLess(), allocator);
}

void MapEntryTable::DestroyTree(MapEntryTree* tree) {
  --tree_count_;
  if (arena_ == nullptr) delete tree;
}

void MapEntryTable::DestroyNode(MapEntryNode* node) {
  if (arena_ != nullptr) return;
  // Kept for reuse with its key unset (walks skip it); a string key gives
  // back its string now.
  node->key.SetType(static_cast<FieldDescriptor::CppType>(0));
  node->value.SetValue(nullptr);
  node->value.SetType(static_cast<FieldDescriptor::CppType>(0));
  node->next = free_nodes_;
  free_nodes_ = node;
}

void MapEntryTable::ConvertToTree(uint64_t b) {
  MapEntryTree* tree = NewTree();
  for (uint64_t bucket : {b, b ^ 1}) {
    MapEntryNode* node = static_cast<MapEntryNode*>(buckets_[bucket]);
    while (node != nullptr) {
      MapEntryNode* next = node->next;
      node->next = nullptr;
      tree->emplace(&node->key, node);
      node = next;
    }
  }
  buckets_[b] = tree;
  buckets_[b ^ 1] = tree;
}

void MapEntryTable::Rebucket(uint64_t new_count) {
  if (!OwnsBuckets()) {
    buckets_ = static_cast<void**>(
        arena_ == nullptr
            ? ::operator new(kMinBuckets * sizeof(void*))
            : arena_->AllocateBytesUntyped(kMinBuckets * sizeof(void*)));
    for (uint64_t i = 0; i < kMinBuckets; ++i) buckets_[i] = nullptr;
    bucket_count_ = kMinBuckets;
    first_used_bucket_ = kMinBuckets;
    seed_ = reinterpret_cast<uintptr_t>(this) >> 12;
    return;
  }
  void** old_buckets = buckets_;
  const uint64_t old_count = bucket_count_;
  const uint64_t old_first = first_used_bucket_;
  buckets_ = static_cast<void**>(arena_ == nullptr
                                     ? ::operator new(new_count * sizeof(void*))
                                     : arena_->AllocateBytesUntyped(new_count * sizeof(void*)));
  for (uint64_t i = 0; i < new_count; ++i) buckets_[i] = nullptr;
  bucket_count_ = new_count;
  first_used_bucket_ = new_count;
  // Doubling splits each old bucket in two (the new bit of the bucket
  // index), so a new bucket's nodes all come from one old bucket: a list
  // of at most kMaxListLength, unless that bucket held a tree. With no
  // tree in a growing table every node goes to the front of its new list
  // without the walk that measures the list.
  const bool growing = new_count > old_count;
  if (arena_ == nullptr) {
    // Heap nodes are placed again in the order they lie in memory; the old
    // buckets only give back their trees.
    bool had_tree = false;
    for (uint64_t i = old_first; i < old_count; ++i) {
      void* bucket = old_buckets[i];
      if (bucket == nullptr || bucket != old_buckets[i ^ 1]) continue;
      DestroyTree(TreeAt(bucket));
      had_tree = true;
      i |= 1;
    }
    // A table with no placed entry has nothing to place again; the nodes
    // it may have are unplaced ones, which stay so.
    if (entry_count_ != 0) {
      if (growing && !had_tree) {
        ForEachHeapNode([this](MapEntryNode* node) { PushToList(BucketOf(node->key), node); });
      } else {
        ForEachHeapNode([this](MapEntryNode* node) { PlaceNode(BucketOf(node->key), node); });
      }
    }
    ::operator delete(old_buckets);
    return;
  }
  for (uint64_t i = old_first; i < old_count; ++i) {
    void* bucket = old_buckets[i];
    if (bucket == nullptr) continue;
    if (bucket == old_buckets[i ^ 1]) {
      MapEntryTree* tree = TreeAt(bucket);
      for (auto& entry : *tree) PlaceNode(BucketOf(entry.second->key), entry.second);
      DestroyTree(tree);
      i |= 1;  // skip the partner bucket
      continue;
    }
    MapEntryNode* node = static_cast<MapEntryNode*>(bucket);
    while (node != nullptr) {
      MapEntryNode* next = node->next;
      if (growing) {
        PushToList(BucketOf(node->key), node);
      } else {
        PlaceNode(BucketOf(node->key), node);
      }
      node = next;
    }
  }
}

uint64_t MapEntryTable::Revalidate(const MapEntryNode* node, uint64_t hint) const {
  const uint64_t b = hint & (bucket_count_ - 1);
  if (buckets_[b] != nullptr && !IsTreeBucket(b)) {
    for (const MapEntryNode* it = static_cast<const MapEntryNode*>(buckets_[b]); it != nullptr;
         it = it->next) {
      if (it == node) return b;
    }
  }
  return Locate(node->key).bucket;
}

void MapEntryTable::Erase(Iterator position) {
  MapEntryNode* node = position.node;
  uint64_t b = Revalidate(node, position.bucket);
  if (IsTreeBucket(b)) {
    MapEntryTree* tree = TreeAt(buckets_[b]);
    tree->erase(&node->key);
    if (tree->empty()) {
      b &= ~uint64_t{1};
      DestroyTree(tree);
      buckets_[b] = nullptr;
      buckets_[b + 1] = nullptr;
    }
  } else {
    MapEntryNode** link = reinterpret_cast<MapEntryNode**>(&buckets_[b]);
    while (*link != node) link = &(*link)->next;
    *link = node->next;
  }
  DestroyNode(node);
  --entry_count_;
  if (b == first_used_bucket_) first_used_bucket_ = NextUsedBucket(b);
}

uint64_t MapEntryTable::NextUsedBucket(uint64_t from) const {
  while (from < bucket_count_ && buckets_[from] == nullptr) ++from;
  return from;
}

void MapEntryTable::Clear() {
  unplaced_ = nullptr;
  unplaced_count_ = 0;
  compacted_count_ = 0;
  if (!OwnsBuckets()) {
    // Only unplaced nodes can be here.
    if (arena_ == nullptr) FreeNodeBlocks();
    return;
  }
  if (tree_count_ == 0) {
    // Heap nodes go back with their blocks; an arena's are never freed.
    std::memset(buckets_, 0, bucket_count_ * sizeof(void*));
    if (arena_ == nullptr) FreeNodeBlocks();
    entry_count_ = 0;
    first_used_bucket_ = bucket_count_;
    return;
  }
  // Heap nodes go back with their blocks, read in memory order; only an
  // arena's nodes are visited through the buckets.
  const bool visit_nodes = arena_ != nullptr;
  for (uint64_t i = 0; i < bucket_count_; ++i) {
    void* bucket = buckets_[i];
    if (bucket == nullptr) continue;
    if (IsTreeBucket(i)) {
      MapEntryTree* tree = TreeAt(bucket);
      buckets_[i] = nullptr;
      buckets_[i ^ 1] = nullptr;
      if (visit_nodes) {
        for (auto& entry : *tree) DestroyNode(entry.second);
      }
      DestroyTree(tree);
      i |= 1;
      continue;
    }
    buckets_[i] = nullptr;
    if (!visit_nodes) continue;
    MapEntryNode* node = static_cast<MapEntryNode*>(bucket);
    while (node != nullptr) {
      MapEntryNode* next = node->next;
      DestroyNode(node);
      node = next;
    }
  }
  if (arena_ == nullptr) FreeNodeBlocks();
  entry_count_ = 0;
  first_used_bucket_ = bucket_count_;
}

MapEntryTable::Iterator MapEntryTable::Begin() const {
  const uint64_t b = first_used_bucket_ < bucket_count_ ? NextUsedBucket(first_used_bucket_)
                                                         : bucket_count_;
  if (b >= bucket_count_ || !OwnsBuckets()) return Iterator{nullptr, this, 0};
  if (IsTreeBucket(b)) {
    return Iterator{TreeAt(buckets_[b])->begin()->second, this, b & ~uint64_t{1}};
  }
  return Iterator{static_cast<MapEntryNode*>(buckets_[b]), this, b};
}

void MapEntryTable::Advance(Iterator* position) const {
  MapEntryNode* node = position->node;
  if (node == nullptr) return;
  if (node->next != nullptr) {
    position->node = node->next;
    return;
  }
  uint64_t b = Revalidate(node, position->bucket);
  uint64_t next_bucket;
  if (IsTreeBucket(b)) {
    b &= ~uint64_t{1};
    MapEntryTree* tree = TreeAt(buckets_[b]);
    auto it = tree->upper_bound(&node->key);
    if (it != tree->end()) {
      position->node = it->second;
      position->bucket = b;
      return;
    }
    next_bucket = b + 2;
  } else {
    next_bucket = b + 1;
  }
  next_bucket = NextUsedBucket(next_bucket);
  if (next_bucket >= bucket_count_) {
    position->node = nullptr;
    position->bucket = 0;
    return;
  }
  if (IsTreeBucket(next_bucket)) {
    next_bucket &= ~uint64_t{1};
    position->node = TreeAt(buckets_[next_bucket])->begin()->second;
  } else {
    position->node = static_cast<MapEntryNode*>(buckets_[next_bucket]);
  }
  position->bucket = next_bucket;
}

void MapEntryTable::AssignFrom(const MapEntryTable& other) {
  Clear();
  for (Iterator it = other.Begin(); it.node != nullptr; other.Advance(&it)) {
    auto [entry, inserted] = Insert(it.node->key);
    if (!inserted) continue;
    entry.node->value = it.node->value;
    // A value kept in the node's cell moves with it.
    entry.node->cell = it.node->cell;
    if (it.node->value.data() == &it.node->cell) entry.node->value.SetValue(&entry.node->cell);
  }
}

void MapEntryTable::Swap(MapEntryTable* other) {
  if (arena_ == other->arena_) {
    std::swap(entry_count_, other->entry_count_);
    std::swap(bucket_count_, other->bucket_count_);
    std::swap(seed_, other->seed_);
    std::swap(first_used_bucket_, other->first_used_bucket_);
    std::swap(buckets_, other->buckets_);
    std::swap(blocks_, other->blocks_);
    std::swap(block_next_, other->block_next_);
    std::swap(block_room_, other->block_room_);
    std::swap(free_nodes_, other->free_nodes_);
    std::swap(unplaced_, other->unplaced_);
    std::swap(unplaced_count_, other->unplaced_count_);
    std::swap(compacted_count_, other->compacted_count_);
    std::swap(tree_count_, other->tree_count_);
    std::swap(may_hold_string_keys_, other->may_hold_string_keys_);
    return;
  }
  MapEntryTable copy(nullptr);
  copy.AssignFrom(*this);
  AssignFrom(*other);
  other->AssignFrom(copy);
}

}  // namespace veltra::tarvex::internal
