// Map fields: a map field keeps one set of contents in two forms, a hash
// map from MapKey to MapValueRef for lookups by key, and its entries view,
// a RepeatedPtrField of map-entry messages for repeated-field access.
//
// A parse fills the map alone (map_entry_wire.h); the view is built only
// when reflection asks for it. A parse into an empty map leaves its entries
// out of the map's buckets, and the first read of the map, whichever it
// is, puts them all in at once under `sync_mutex_`. Either side may be written. `state_` records
// which side is newer, and the other side is rebuilt from it, under
// `sync_mutex_`, the next time it is read:
//   STATE_MAP_MODIFIED (0)      the map is newer; the view is stale
//   STATE_ENTRIES_MODIFIED (1)  the view is newer; the map is stale
//   STATE_CLEAN (2)             both agree
// Readers may run concurrently (each pending rebuild runs once); writers
// need exclusive access.
//
// DynamicMapField is the one concrete map field: dynamic messages use it
// for every map field. Its value storage is allocated and owned by the
// field (on its arena when it has one).
#ifndef VELTRA_TARVEX_MAP_FIELD_H_
#define VELTRA_TARVEX_MAP_FIELD_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/map_entry_table.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/port.h"
#include "veltra/tarvex/repeated_ptr_field.h"

namespace veltra::tarvex {

class Arena;
class FieldDescriptor;
class Message;
class MapFieldBase;

// An iteration cursor over one map field of a message. Copies share no
// state: each has its own position.
class MapEntryCursor {
 public:
  // Sets up a cursor over the map field `field` of `message`; MapBegin or
  // MapEnd then positions it.
  MapEntryCursor(Message* message, const FieldDescriptor* field);
  MapEntryCursor(const MapEntryCursor& other);
  MapEntryCursor& operator=(const MapEntryCursor&) = delete;
  ~MapEntryCursor();

  const MapKey& GetKey() const { return key_; }
  const MapValueRef& GetValueRef() const { return value_; }
  // Values written through this reference change the map in place, so the
  // map becomes the newer side: an entries view built before is stale.
  inline MapValueRef* MutableValueRef();

  MapEntryCursor& operator++();
  friend bool operator==(const MapEntryCursor& a, const MapEntryCursor& b);
  friend bool operator!=(const MapEntryCursor& a, const MapEntryCursor& b) { return !(a == b); }

 private:
  friend class MapFieldBase;
  friend class DynamicMapField;

  // The map's position: {current node, table, bucket index}.
  internal::MapEntryTable::Iterator* state_;
  MapFieldBase* map_;
  MapKey key_;
  MapValueRef value_;
};

class MapFieldBase {
 public:
  enum State : int32_t {
    STATE_MAP_MODIFIED = 0,
    STATE_ENTRIES_MODIFIED = 1,
    STATE_CLEAN = 2,
  };

  explicit constexpr MapFieldBase(Arena* arena)
      : arena_(arena), entries_view_(nullptr), state_(0), view_built_from_map_(false) {}
  MapFieldBase(const MapFieldBase&) = delete;
  MapFieldBase& operator=(const MapFieldBase&) = delete;
  virtual ~MapFieldBase();

  virtual bool ContainsMapKey(const MapKey& key) const = 0;
  virtual bool InsertOrLookupMapValue(const MapKey& key, MapValueRef* value) = 0;
  virtual bool LookupMapValue(const MapKey& key, MapValueConstRef* value) const = 0;
  virtual bool DeleteMapValue(const MapKey& key) = 0;
  virtual bool EqualIterator(const MapEntryCursor& a, const MapEntryCursor& b) const = 0;
  virtual void MapBegin(MapEntryCursor* cursor) const = 0;
  virtual void MapEnd(MapEntryCursor* cursor) const = 0;
  virtual void MergeFrom(const MapFieldBase& other) = 0;
  virtual void Swap(MapFieldBase* other);
  virtual void ShallowSwap(MapFieldBase* other);
  virtual int MapSize() const = 0;
  virtual void Clear() = 0;
  virtual uint64_t SpaceUsedNoLock() const;
  virtual void SyncEntriesWithMapNoLock() const;
  virtual void SyncMapWithEntriesNoLock() const;
  virtual void InitializeIterator(MapEntryCursor* cursor) const = 0;
  virtual void DeleteIterator(MapEntryCursor* cursor) const = 0;
  virtual void CopyIterator(MapEntryCursor* cursor, const MapEntryCursor& source) const = 0;
  virtual void IncreaseIterator(MapEntryCursor* cursor) const = 0;

  // The entries view, brought up to date first.
  const RepeatedPtrField<Message>& EntriesView() const {
    SyncEntriesWithMap();
    return *entries_view_;
  }
  // The entries view for writing: brought up to date, then marked newer.
  // A view that agreed with the map is built again first: values written
  // since through references into the map (a kept `mutable_<map>(key)`
  // pointer, MapValueRef or cursor) reach only the map, and the view that
  // now becomes the newer side must not drop them.
  RepeatedPtrField<Message>* MutableEntriesView() {
    if (state_.load(std::memory_order_relaxed) == STATE_CLEAN && view_built_from_map_) {
      MarkMapModified();
    }
    SyncEntriesWithMap();
    state_.store(STATE_ENTRIES_MODIFIED, std::memory_order_relaxed);
    return entries_view_;
  }
  bool EntriesViewCurrent() const {
    return state_.load(std::memory_order_acquire) != STATE_MAP_MODIFIED;
  }
  bool MapCurrent() const {
    return state_.load(std::memory_order_acquire) != STATE_ENTRIES_MODIFIED;
  }
  void MarkMapModified() { state_.store(STATE_MAP_MODIFIED, std::memory_order_relaxed); }
  void MarkEntriesModified() {
    state_.store(STATE_ENTRIES_MODIFIED, std::memory_order_relaxed);
  }
  uint64_t SpaceUsedLocked() const {
    std::lock_guard<std::mutex> lock(sync_mutex_);
    return SpaceUsedNoLock();
  }
  // Rebuilds the map from the entries view when the view is newer.
  void SyncMapWithEntries() const;

  int32_t state() const { return state_.load(std::memory_order_acquire); }
  Arena* arena() const { return arena_; }

 protected:
  void SyncEntriesWithMap() const;
  // Creates the entries view when missing.
  void EnsureEntriesView() const;

  Arena* arena_;
  mutable RepeatedPtrField<Message>* entries_view_;
  mutable std::mutex sync_mutex_;
  mutable std::atomic<int32_t> state_;
  // Whether the view was last built from the map (not the map from the
  // view); written under `sync_mutex_`.
  mutable bool view_built_from_map_;
};

inline MapValueRef* MapEntryCursor::MutableValueRef() {
  map_->MarkMapModified();
  return &value_;
}

template <typename Key, typename Value>
class TypeDefinedMapFieldBase : public MapFieldBase {
 public:
  using MapFieldBase::MapFieldBase;

  virtual const internal::MapEntryTable& GetMap() const = 0;
  virtual internal::MapEntryTable* MutableMap() = 0;
  virtual void SetMapIteratorValue(MapEntryCursor* cursor) const = 0;
};

class DynamicMapField final : public TypeDefinedMapFieldBase<MapKey, MapValueRef> {
 public:
  // `default_entry` is the entry type's prototype. Constant-initialisable:
  // a generated class's default instance holds its map fields empty.
  explicit constexpr DynamicMapField(const Message* default_entry)
      : DynamicMapField(default_entry, nullptr) {}
  constexpr DynamicMapField(const Message* default_entry, Arena* arena)
      : TypeDefinedMapFieldBase<MapKey, MapValueRef>(arena),
        map_(arena),
        default_entry_(default_entry) {}
  ~DynamicMapField() override;

  bool ContainsMapKey(const MapKey& key) const override;
  bool InsertOrLookupMapValue(const MapKey& key, MapValueRef* value) override;
  bool LookupMapValue(const MapKey& key, MapValueConstRef* value) const override;
  bool DeleteMapValue(const MapKey& key) override;
  bool EqualIterator(const MapEntryCursor& a, const MapEntryCursor& b) const override;
  void MapBegin(MapEntryCursor* cursor) const override;
  void MapEnd(MapEntryCursor* cursor) const override;
  void MergeFrom(const MapFieldBase& other) override;
  void Swap(MapFieldBase* other) override;
  void ShallowSwap(MapFieldBase* other) override { Swap(other); }
  int MapSize() const override;
  void Clear() override;
  uint64_t SpaceUsedNoLock() const override;
  void SyncEntriesWithMapNoLock() const override;
  void SyncMapWithEntriesNoLock() const override;
  void InitializeIterator(MapEntryCursor* cursor) const override;
  void DeleteIterator(MapEntryCursor* cursor) const override;
  void CopyIterator(MapEntryCursor* cursor, const MapEntryCursor& source) const override;
  void IncreaseIterator(MapEntryCursor* cursor) const override;
  const internal::MapEntryTable& GetMap() const override;
  internal::MapEntryTable* MutableMap() override;
  void SetMapIteratorValue(MapEntryCursor* cursor) const override;

  const Message* default_entry() const { return default_entry_; }

  // For the wire parse (map_entry_wire.h), each of which makes the map the
  // newer side. A parse into an empty map appends its entries unplaced
  // (MapEntryTable::AppendUnplaced); the first read of the map after it
  // places them all, the last entry of a key winning, so nothing but the
  // parse sees them:
  // The storage of `key`'s value, allocated when the map has no `key`.
  void* ValueStorageForParse(const MapKey& key) {
    // Each entry after the first of a parse that appends unplaced, when the
    // value is a scalar: its node's cell, inline.
    const int32_t type = value_cpp_type_.load(std::memory_order_relaxed);
    if (TVX_PREDICT_TRUE(unplaced_entries_.load(std::memory_order_relaxed) && type != 0 &&
                         !OwnsValueStorage(static_cast<FieldDescriptor::CppType>(type)) &&
                         !UnplacedBudgetSpent())) {
      internal::MapEntryNode* node = map_.AppendUnplaced(key);
      node->cell = 0;
      node->value.SetType(static_cast<FieldDescriptor::CppType>(type));
      node->value.SetValue(&node->cell);
      return &node->cell;
    }
    return ValueStorageForParseOutOfLine(key);
  }
  // A new message of the value type, on the field's arena when it has one.
  Message* NewValueMessage() const;
  // Frees a message from NewValueMessage that was not placed.
  void DiscardValueMessage(Message* value) const;
  // Makes `value`, from NewValueMessage, the value of `key`; the value it
  // replaces is freed (heap) or left to the arena.
  void PlaceValueMessage(const MapKey& key, Message* value);

  // For each of the entries `candidates` names (indexes into the entries
  // view, increasing), whether a later entry has the same key, found with
  // the map's own key equality: the map built from the view keeps only the
  // last entry of each key, so only those count. Files the candidates' keys
  // alone, in one array of 8 bytes a slot (two to four slots a candidate;
  // the keys stay in their entries), and reads the keys of the entries after
  // the first candidate that no later candidate replaces, so a few
  // candidates near the end cost little. Reads the view as it stands; the
  // caller has brought it up to date.
  std::vector<bool> EntriesReplacedLater(const std::vector<int>& candidates) const;
  // The first entry after entry `index` of the entries view that has its
  // key (one that replaces it), or -1: the keys after it are compared in
  // place, in order, until one matches, and none is filed. Reads the view
  // as it stands; the caller has brought it up to date.
  int NextEntryOfKey(int index) const;

  // Destroys a field that lives on an arena (registered by its message).
  static void DestroyOnArena(void* field) { static_cast<DynamicMapField*>(field)->~DynamicMapField(); }

 private:
  // Key and value fields of the entry type: its first and second field.
  const FieldDescriptor* KeyField() const;
  const FieldDescriptor* ValueField() const;
  // Points the node's value at fresh storage of the value field's type: a
  // scalar's is the node's own cell, a string's or message's is allocated.
  void AllocateValue(internal::MapEntryNode* node) const;
  // Whether values of `type` have storage of their own (strings, messages).
  static bool OwnsValueStorage(FieldDescriptor::CppType type) {
    return type == FieldDescriptor::CPPTYPE_STRING || type == FieldDescriptor::CPPTYPE_MESSAGE;
  }
  // Frees one value's storage of its own (heap only).
  void FreeValue(MapValueRef* value) const;
  // Frees every value's storage of its own (heap only).
  void DeleteAllValues() const;

  void* ValueStorageForParseOutOfLine(const MapKey& key);
  // The entries a parse appends unplaced may outnumber those a compaction
  // left (one a key) by this many. A parse that reaches it compacts them
  // and appends on: input that repeats a few keys then holds nodes for
  // about as many entries as it has keys, plus this many, not one for each
  // entry it read; the compactions of a map of distinct keys come at
  // doubling sizes.
  static constexpr uint64_t kUnplacedBudget = uint64_t{1} << 18;
  bool UnplacedBudgetSpent() const {
    return map_.unplaced_count() >= 2 * map_.compacted_count() + kUnplacedBudget;
  }
  // The entry of `key` for the parse, and whether it is new (its value
  // reference then empty): unplaced while the map has no placed entry.
  internal::MapEntryNode* EntryForParse(const MapKey& key, bool* inserted);
  // Places the entries a parse left unplaced, under `sync_mutex_` (readers
  // may come at once); the NoLock form for a caller that holds it.
  void PlaceParsedEntries() const {
    if (TVX_PREDICT_FALSE(unplaced_entries_.load(std::memory_order_acquire))) {
      PlaceParsedEntriesLocked();
    }
  }
  void PlaceParsedEntriesLocked() const;
  void PlaceParsedEntriesNoLock() const;
  // Keeps one unplaced entry a key, the last one read: for the parse
  // itself, which nothing reads meanwhile.
  void CompactParsedEntries();
  // Frees the value of an entry that a later one of its key replaced.
  static void DropParsedEntry(const void* field, internal::MapEntryNode* node);

  mutable internal::MapEntryTable map_;
  const Message* default_entry_;
  // Whether `map_` has unplaced entries.
  mutable std::atomic<bool> unplaced_entries_{false};
  // The value field's cpp type, 0 until AllocateValue first reads it.
  mutable std::atomic<int32_t> value_cpp_type_{0};
};

namespace internal {

// Walks a current map (a DynamicMapField) whose values are messages: marks
// the map modified and drops the unknown fields of every value.
void DropUnknownFieldsOfMapValues(MapFieldBase* map);

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_MAP_FIELD_H_
