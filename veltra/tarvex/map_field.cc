// Map fields: synchronisation of the map and the entries view, the dynamic
// map field's operations, iteration cursors, and the map operations of
// Reflection.
#include "veltra/tarvex/map_field.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex {

// --- MapFieldBase ------------------------------------------------------------

MapFieldBase::~MapFieldBase() {
  // With an arena, the view's memory and its destructor call belong to the arena (see
  // EnsureEntriesView), so deleting here as well would destroy it twice.
  if (arena_ == nullptr) delete entries_view_;
}

// Creates the view on first need and leaves an existing one alone. It takes no lock itself: the
// sync paths below reach it with sync_mutex_ held, which is what keeps two readers from each
// creating a view.
void MapFieldBase::EnsureEntriesView() const {
  if (entries_view_ != nullptr) return;
  if (arena_ == nullptr) {
    entries_view_ = new RepeatedPtrField<Message>(nullptr);
    return;
  }
  // The size is rounded up to a multiple of 8: 20 bytes would become (20 + 7) & ~7 = 24.
  void* memory =
      arena_->AllocateBytesUntyped((sizeof(RepeatedPtrField<Message>) + 7) & ~size_t{7});
  entries_view_ = new (memory) RepeatedPtrField<Message>(arena_);
  // Arena memory is given back without running destructors, so the view's must be registered or
  // whatever it holds outside the arena would leak.
  arena_->RegisterDestructor(entries_view_, [](void* view) {
    static_cast<RepeatedPtrField<Message>*>(view)->~RepeatedPtrField<Message>();
  });
}

// Brings the view up to date when the map is the newer side. The state is read once without the
// lock to choose a path and again under it, because another reader may have finished the same sync
// while this one waited.
void MapFieldBase::SyncEntriesWithMap() const {
  switch (state_.load(std::memory_order_acquire)) {
    case STATE_MAP_MODIFIED: {
      std::lock_guard<std::mutex> lock(sync_mutex_);
      if (state_.load(std::memory_order_relaxed) == STATE_MAP_MODIFIED) {
        SyncEntriesWithMapNoLock();
        // Remembers which side the current contents came from; SyncMapWithEntries writes the
        // opposite value.
        view_built_from_map_ = true;
        state_.store(STATE_CLEAN, std::memory_order_release);
      }
      break;
    }
    // A clean state does not prove that a view exists, since it is created lazily. This path makes
    // sure the caller finds one, and copies nothing.
    case STATE_CLEAN: {
      std::lock_guard<std::mutex> lock(sync_mutex_);
      if (state_.load(std::memory_order_relaxed) == STATE_CLEAN) {
        EnsureEntriesView();
        state_.store(STATE_CLEAN, std::memory_order_release);
      }
      break;
    }
    default:  // the view is the newer side
      break;
  }
}

// The counterpart for a newer view. The unlocked check lets readers of an up-to-date map through
// without touching the mutex; its acquire load pairs with the release store below, so a thread
// that sees STATE_CLEAN also sees the rebuilt map.
void MapFieldBase::SyncMapWithEntries() const {
  if (state_.load(std::memory_order_acquire) != STATE_ENTRIES_MODIFIED) return;
  std::lock_guard<std::mutex> lock(sync_mutex_);
  if (state_.load(std::memory_order_relaxed) == STATE_ENTRIES_MODIFIED) {
    SyncMapWithEntriesNoLock();
    view_built_from_map_ = false;
    // Must stay after the rebuild: storing it earlier would let other threads past the unlocked
    // check while the map is half filled.
    state_.store(STATE_CLEAN, std::memory_order_release);
  }
}

// Exchanges the arena together with the view, so each view stays paired with the arena that
// decides how it is freed. The relaxed loads and stores take no part in any locking; the caller
// must keep other threads away from both fields.
void MapFieldBase::Swap(MapFieldBase* other) {
  std::swap(arena_, other->arena_);
  std::swap(entries_view_, other->entries_view_);
  std::swap(view_built_from_map_, other->view_built_from_map_);
  const int32_t mine = state_.load(std::memory_order_relaxed);
  state_.store(other->state_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  other->state_.store(mine, std::memory_order_relaxed);
}

// The qualified call binds to the base version even when the object is a derived field.
void MapFieldBase::ShallowSwap(MapFieldBase* other) { MapFieldBase::Swap(other); }

// Counts the pointer array, its block header and the messages behind it. With 8-byte pointers and
// a capacity of 4, the array adds 32 bytes. The caller has to hold off concurrent syncs, as the
// name says.
uint64_t MapFieldBase::SpaceUsedNoLock() const {
  if (entries_view_ == nullptr) return 0;
  uint64_t total = sizeof(void*) * static_cast<uint64_t>(entries_view_->Capacity());
  if (void** elements = entries_view_->RawData()) {
    total += RepeatedPtrFieldBase::kBlockHeaderSize;
    // Runs to allocated_count rather than Size, so cleared messages kept for reuse are counted
    // too.
    for (int i = 0; i < entries_view_->allocated_count(); ++i) {
      total += static_cast<const Message*>(elements[i])->SpaceUsedBytes();
    }
  }
  return total;
}

// The base class knows no map representation, so its two sync hooks just make the view exist and
// do nothing. DynamicMapField has versions that copy the contents.
void MapFieldBase::SyncEntriesWithMapNoLock() const { EnsureEntriesView(); }

void MapFieldBase::SyncMapWithEntriesNoLock() const {}

// --- MapEntryCursor -------------------------------------------------------------

MapEntryCursor::MapEntryCursor(Message* message, const FieldDescriptor* field)
    : state_(nullptr), map_(nullptr) {
  const Reflection* reflection = message->GetReflection();
  // Obtained through the write accessor because the cursor's value reference can be used to change
  // the map.
  map_ = reflection->MapDataForWrite(message, field);
  const Descriptor* entry_type = field->message_type();
  // The types are fixed before the position is set up; the data itself arrives when MapBegin or an
  // increment lands on an entry.
  key_.SetType(entry_type->FindFieldByName("key")->cpp_type());
  value_.SetType(entry_type->FindFieldByName("value")->cpp_type());
  // Allocates state_, which MapBegin, MapEnd and CopyIterator then write through, so it has to
  // come before any of them.
  map_->InitializeIterator(this);
}

MapEntryCursor::MapEntryCursor(const MapEntryCursor& other)
    : state_(nullptr), map_(other.map_) {
  // The copy gets a position of its own before the source's is copied in. Sharing the pointer
  // would make both destructors delete it and one cursor's increment move the other.
  map_->InitializeIterator(this);
  map_->CopyIterator(this, other);
}

MapEntryCursor::~MapEntryCursor() {
  // The map frees the position, so it must outlive its cursors.
  if (map_ != nullptr) map_->DeleteIterator(this);
}

MapEntryCursor& MapEntryCursor::operator++() {
  map_->IncreaseIterator(this);
  return *this;
}

bool operator==(const MapEntryCursor& a, const MapEntryCursor& b) {
  // Asks the map of the left cursor; comparing cursors of two different maps has no use.
  return a.map_->EqualIterator(a, b);
}

// --- DynamicMapField -------------------------------------------------------------

namespace {

// The key an entry message of the map holds, as the map files it.
void ReadEntryKey(const Message& entry, const FieldDescriptor* key_field, MapKey* key) {
  const Reflection* reflection = entry.GetReflection();
  // Integral, bool and string types are the key types handled; floating-point, enum and message
  // fields end in the default branch.
  switch (key_field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      key->SetInt32Value(reflection->GetInt32(entry, key_field));
      break;
    case FieldDescriptor::CPPTYPE_INT64:
      key->SetInt64Value(reflection->GetInt64(entry, key_field));
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      key->SetUInt32Value(reflection->GetUInt32(entry, key_field));
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      key->SetUInt64Value(reflection->GetUInt64(entry, key_field));
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      key->SetBoolValue(reflection->GetBool(entry, key_field));
      break;
    case FieldDescriptor::CPPTYPE_STRING:
      key->SetStringValue(reflection->GetString(entry, key_field));
      break;
    default:
      internal::ReportMapUnsupported("Can't get here.");
  }
}

}  // namespace

// Values go before the nodes, since the nodes hold the sole pointers to them. On an arena both are
// left for the arena to reclaim.
DynamicMapField::~DynamicMapField() {
  if (arena_ == nullptr) {
    DeleteAllValues();
    map_.Clear();
  }
}

// Entry messages have the key as their first field and the value as their second; this and
// ValueField rely on that order.
const FieldDescriptor* DynamicMapField::KeyField() const {
  return default_entry_->GetDescriptor()->field(0);
}

const FieldDescriptor* DynamicMapField::ValueField() const {
  return default_entry_->GetDescriptor()->field(1);
}

// Frees heap-held strings and messages, in placed entries and in parsed ones still waiting. The
// nodes are left with dangling pointers, so the callers clear the map straight afterwards.
void DynamicMapField::DeleteAllValues() const {
  if (arena_ != nullptr || (map_.size() == 0 && !map_.has_unplaced())) return;
  // Scalar values live in their nodes.
  if (!OwnsValueStorage(ValueField()->cpp_type())) return;
  for (auto it = map_.Begin(); it.node != nullptr; map_.Advance(&it)) {
    it.node->value.DeleteValue();
  }
  map_.ForEachUnplacedNode([](internal::MapEntryNode* node) { node->value.DeleteValue(); });
}

// Releases one value's storage but leaves the pointer in place, so the caller must overwrite the
// value or drop its node.
void DynamicMapField::FreeValue(MapValueRef* value) const {
  if (arena_ == nullptr && OwnsValueStorage(static_cast<FieldDescriptor::CppType>(value->raw_type()))) {
    value->DeleteValue();
  }
}

// Gives a fresh node its typed, empty value: zero for scalars, an empty string, or a new message.
// It does not free what the node held before; a caller that reuses a node calls FreeValue first.
void DynamicMapField::AllocateValue(internal::MapEntryNode* node) const {
  MapValueRef* value = &node->value;
  // The value type, read from the descriptors once (each reader that finds
  // it unset stores the same).
  int32_t known = value_cpp_type_.load(std::memory_order_relaxed);
  // Zero stands for not read yet. Relaxed order is enough because the number is all that is shared
  // and it comes out the same for every thread.
  if (TVX_PREDICT_FALSE(known == 0)) {
    known = ValueField()->cpp_type();
    value_cpp_type_.store(known, std::memory_order_relaxed);
  }
  const auto type = static_cast<FieldDescriptor::CppType>(known);
  value->SetType(type);
  switch (type) {
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_FLOAT:
    case FieldDescriptor::CPPTYPE_ENUM:
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT64:
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_BOOL:
      // A scalar: the node's own zeroed cell.
      node->cell = 0;
      // The value points into its own node, so a node has to keep its address for as long as it is
      // in use.
      value->SetValue(&node->cell);
      break;
    case FieldDescriptor::CPPTYPE_STRING: {
      if (arena_ == nullptr) {
        value->SetValue(new std::string);
        break;
      }
      void* memory = arena_->AllocateBytesUntyped((sizeof(std::string) + 7) & ~size_t{7});
      std::string* stored = new (memory) std::string;
      // A long string keeps its text on the heap, outside the arena, and this destructor call is
      // what frees it.
      arena_->RegisterDestructor(stored, [](void* s) {
        using String = std::string;
        static_cast<String*>(s)->~String();
      });
      value->SetValue(stored);
      break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      // The default entry's value field supplies the prototype, so the new message has the map's
      // value type without naming a C++ class.
      const Message& value_prototype =
          default_entry_->GetReflection()->GetMessage(*default_entry_, ValueField());
      value->SetValue(value_prototype.NewInstanceOnArena(arena_));
      break;
    }
  }
}

// Although const, this may rebuild the map. A newer view is read in first, then parsed entries
// that still wait are placed, so the returned table holds one node per key.
const internal::MapEntryTable& DynamicMapField::GetMap() const {
  SyncMapWithEntries();
  PlaceParsedEntries();
  return map_;
}

// Same preparation as GetMap, then the map is declared the newer side. Setting the state first
// would make SyncMapWithEntries skip its work, and edits made through the view would be lost.
internal::MapEntryTable* DynamicMapField::MutableMap() {
  SyncMapWithEntries();
  PlaceParsedEntries();
  // From here a read of the view rebuilds it from the map, even if the caller ends up changing
  // nothing.
  state_.store(STATE_MAP_MODIFIED, std::memory_order_relaxed);
  return &map_;
}

// Several readers may arrive here together; the first places the entries and the rest find the
// flag already false.
void DynamicMapField::PlaceParsedEntriesLocked() const {
  std::lock_guard<std::mutex> lock(sync_mutex_);
  PlaceParsedEntriesNoLock();
}

// For callers that hold sync_mutex_ already or have the field to themselves. std::mutex is not
// recursive, so calling the locking version from inside a sync would deadlock.
void DynamicMapField::PlaceParsedEntriesNoLock() const {
  if (!unplaced_entries_.load(std::memory_order_relaxed)) return;
  map_.PlaceUnplaced(&DropParsedEntry, this);
  // Cleared after the placing and with release order, so a thread that reads false with acquire
  // order also sees the finished table.
  unplaced_entries_.store(false, std::memory_order_release);
}

// Callback for nodes the table discards. The table knows nothing of value ownership, so the field
// comes along as an untyped pointer and frees the value.
void DynamicMapField::DropParsedEntry(const void* field, internal::MapEntryNode* node) {
  static_cast<const DynamicMapField*>(field)->FreeValue(&node->value);
}

// Uses the same callback as placing, so values of nodes dropped here are freed as well.
void DynamicMapField::CompactParsedEntries() { map_.CompactUnplaced(&DropParsedEntry, this); }

// Finds or makes the node for a parsed key. When inserted comes back true the node has no value
// yet and the caller must supply one. Parsing three entries into an empty map appends all three,
// as waiting entries do not count in size(); a repeated key among them is reported as inserted
// each time and settled when they are placed.
internal::MapEntryNode* DynamicMapField::EntryForParse(const MapKey& key, bool* inserted) {
  SyncMapWithEntries();
  state_.store(STATE_MAP_MODIFIED, std::memory_order_relaxed);
  if (map_.size() == 0) {
    // No placed entry, so no reference into the map that a later entry of
    // the same key must reach: the entry waits unplaced.
    if (UnplacedBudgetSpent()) CompactParsedEntries();
    unplaced_entries_.store(true, std::memory_order_relaxed);
    *inserted = true;
    return map_.AppendUnplaced(key);
  }
  // With placed entries present, the key goes straight into the table, and a key already there
  // yields its existing node.
  auto [entry, is_new] = map_.Insert(key);
  *inserted = is_new;
  return entry.node;
}

// Returns the address the parser writes the value to. A key found in the table returns its present
// storage, old contents included; a new one gets empty storage first.
void* DynamicMapField::ValueStorageForParseOutOfLine(const MapKey& key) {
  bool inserted;
  internal::MapEntryNode* node = EntryForParse(key, &inserted);
  if (inserted) AllocateValue(node);
  return node->value.data();
}

// First step of parsing a message value apart from the map: the caller fills the result, then
// hands it to PlaceValueMessage, or to DiscardValueMessage if it is not to be kept.
Message* DynamicMapField::NewValueMessage() const {
  const Message& value_prototype =
      default_entry_->GetReflection()->GetMessage(*default_entry_, ValueField());
  return value_prototype.NewInstanceOnArena(arena_);
}

// On an arena there is nothing to do, as the arena reclaims the message.
void DynamicMapField::DiscardValueMessage(Message* value) const {
  if (arena_ == nullptr) delete value;
}

// Takes over the message without copying it, so it must come from this field's arena, or from the
// heap when there is none, as NewValueMessage provides.
void DynamicMapField::PlaceValueMessage(const MapKey& key, Message* value) {
  bool inserted;
  MapValueRef* slot = &EntryForParse(key, &inserted)->value;
  // The replaced message has to go before its pointer is overwritten. A newly inserted node holds
  // no value to delete, and an arena keeps the old message until it is itself released.
  if (!inserted && arena_ == nullptr) slot->DeleteValue();
  slot->SetType(FieldDescriptor::CPPTYPE_MESSAGE);
  slot->SetValue(value);
}

bool DynamicMapField::ContainsMapKey(const MapKey& key) const {
  return GetMap().Find(key).node != nullptr;
}

// Marks the map modified even when the key exists, because the reference handed back can be
// written through. The result is true just when a new, empty value was made.
bool DynamicMapField::InsertOrLookupMapValue(const MapKey& key, MapValueRef* value) {
  internal::MapEntryTable* map = MutableMap();
  auto [entry, inserted] = map->Insert(key);
  if (inserted) AllocateValue(entry.node);
  *value = entry.node->value;
  return inserted;
}

// On a miss the caller's reference is left as it was.
bool DynamicMapField::LookupMapValue(const MapKey& key, MapValueConstRef* value) const {
  const internal::MapEntryTable::Iterator entry = GetMap().Find(key);
  if (entry.node == nullptr) return false;
  *value = entry.node->value;
  return true;
}

// Does not go through MutableMap, so that deleting an absent key leaves the state alone and spares
// the view a needless rebuild.
bool DynamicMapField::DeleteMapValue(const MapKey& key) {
  SyncMapWithEntries();
  PlaceParsedEntries();
  const internal::MapEntryTable::Iterator entry = map_.Find(key);
  if (entry.node == nullptr) return false;
  state_.store(STATE_MAP_MODIFIED, std::memory_order_relaxed);
  // The value is freed while its node is still there; after Erase the node must not be touched.
  FreeValue(&entry.node->value);
  map_.Erase(entry);
  return true;
}

// Nodes identify positions. The end has a null node, so a cursor that has walked past the last
// entry equals one from MapEnd.
bool DynamicMapField::EqualIterator(const MapEntryCursor& a, const MapEntryCursor& b) const {
  return a.state_->node == b.state_->node;
}

void DynamicMapField::MapBegin(MapEntryCursor* cursor) const {
  *cursor->state_ = GetMap().Begin();
  SetMapIteratorValue(cursor);
}

void DynamicMapField::MapEnd(MapEntryCursor* cursor) const {
  // Called for its effect: the map is synchronised and its parsed entries placed, as MapBegin
  // does.
  GetMap();
  *cursor->state_ = internal::MapEntryTable::Iterator{nullptr, nullptr, 0};
}

// Copies the other map over this one, key by key. Merging {2: c, 3: d} into {1: a, 2: b} gives {1:
// a, 2: c, 3: d}.
void DynamicMapField::MergeFrom(const MapFieldBase& other) {
  internal::MapEntryTable* map = MutableMap();
  const internal::MapEntryTable& source = static_cast<const DynamicMapField&>(other).GetMap();
  for (auto it = source.Begin(); it.node != nullptr; source.Advance(&it)) {
    auto [entry, inserted] = map->Insert(it.node->key);
    MapValueRef* to = &entry.node->value;
    // Needed before the switch, which reads the type that AllocateValue sets and writes into the
    // storage it provides.
    if (inserted) AllocateValue(entry.node);
    const MapValueRef& from = it.node->value;
    switch (to->type()) {
      case FieldDescriptor::CPPTYPE_INT32:
        to->SetInt32Value(from.GetInt32Value());
        break;
      case FieldDescriptor::CPPTYPE_INT64:
        to->SetInt64Value(from.GetInt64Value());
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        to->SetUInt32Value(from.GetUInt32Value());
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        to->SetUInt64Value(from.GetUInt64Value());
        break;
      case FieldDescriptor::CPPTYPE_DOUBLE:
        to->SetDoubleValue(from.GetDoubleValue());
        break;
      case FieldDescriptor::CPPTYPE_FLOAT:
        to->SetFloatValue(from.GetFloatValue());
        break;
      case FieldDescriptor::CPPTYPE_BOOL:
        to->SetBoolValue(from.GetBoolValue());
        break;
      case FieldDescriptor::CPPTYPE_ENUM:
        to->SetEnumValue(from.GetEnumValue());
        break;
      case FieldDescriptor::CPPTYPE_STRING:
        to->SetStringValue(from.GetStringValue());
        break;
      case FieldDescriptor::CPPTYPE_MESSAGE:
        // A message under an existing key is replaced as a whole; its fields are not merged with
        // the incoming ones.
        to->MutableMessageValue()->CopyFrom(from.GetMessageValue());
        break;
    }
  }
}

// Exchanges contents by pointer and leaves arena_ where it is, so both fields must live on the
// same arena, or both on the heap. No lock is held over the exchange.
void DynamicMapField::Swap(MapFieldBase* other) {
  auto* peer = static_cast<DynamicMapField*>(other);
  // Placing both sides first leaves unplaced_entries_ false in each, which is why that flag is not
  // exchanged below.
  PlaceParsedEntries();
  peer->PlaceParsedEntries();
  std::swap(entries_view_, peer->entries_view_);
  std::swap(view_built_from_map_, peer->view_built_from_map_);
  map_.Swap(&peer->map_);
  const int32_t mine = state_.load(std::memory_order_relaxed);
  state_.store(peer->state_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  peer->state_.store(mine, std::memory_order_relaxed);
}

int DynamicMapField::MapSize() const { return static_cast<int>(GetMap().size()); }

// Values are freed before their nodes. The view is emptied but kept, so its messages can be reused
// at the next sync, and the map is marked as the newer side.
void DynamicMapField::Clear() {
  DeleteAllValues();
  map_.Clear();
  unplaced_entries_.store(false, std::memory_order_relaxed);
  if (entries_view_ != nullptr) entries_view_->Clear();
  state_.store(STATE_MAP_MODIFIED, std::memory_order_relaxed);
}

uint64_t DynamicMapField::SpaceUsedNoLock() const {
  // Waiting entries are missing from size(), so they are placed before anything is counted.
  PlaceParsedEntriesNoLock();
  uint64_t total = MapFieldBase::SpaceUsedNoLock() + sizeof(map_);
  const uint64_t n = map_.size();
  if (n == 0) return total;
  total += n * (sizeof(MapKey) + sizeof(MapValueRef));
  // The entries of a map share one key type and one value type, so the first one stands for the
  // rest. The map is known not to be empty here.
  const internal::MapEntryTable::Iterator first = map_.Begin();
  if (first.node->key.type() == FieldDescriptor::CPPTYPE_STRING) total += n * sizeof(std::string);
  // Scalars add a flat size per entry: ten int64 values add 80 bytes and ten bools add 10. The
  // default covers the 4-byte types, int32, uint32, float and enum. Strings are counted by object
  // size, without their text.
  switch (first.node->value.type()) {
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT64:
    case FieldDescriptor::CPPTYPE_DOUBLE:
      total += 8 * n;
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      total += n;
      break;
    case FieldDescriptor::CPPTYPE_STRING:
      total += n * sizeof(std::string);
      break;
    case FieldDescriptor::CPPTYPE_MESSAGE:
      // Messages differ in size, so this is the one value type that needs a walk over the entries.
      for (auto it = map_.Begin(); it.node != nullptr; map_.Advance(&it)) {
        const Message& value = it.node->value.GetMessageValue();
        total += value.GetReflection()->SpaceUsedBytes(value);
      }
      break;
    default:
      total += 4 * n;
      break;
  }
  return total;
}

// Rebuilds the view from scratch, one entry per node in the table's iteration order. Keys and
// values are copied, so the two sides share no storage and can be changed apart until the next
// sync.
void DynamicMapField::SyncEntriesWithMapNoLock() const {
  // The NoLock version, because SyncEntriesWithMap already holds the mutex.
  PlaceParsedEntriesNoLock();
  EnsureEntriesView();
  entries_view_->Clear();
  const FieldDescriptor* key_field = KeyField();
  const FieldDescriptor* value_field = ValueField();
  for (auto it = map_.Begin(); it.node != nullptr; map_.Advance(&it)) {
    // A cleared entry waiting in the view is reused before a new one is made.
    Message* entry = static_cast<Message*>(entries_view_->AddFromPrototype(default_entry_));
    const Reflection* reflection = entry->GetReflection();
    const MapKey& key = it.node->key;
    switch (key_field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
        reflection->SetInt32(entry, key_field, key.GetInt32Value());
        break;
      case FieldDescriptor::CPPTYPE_INT64:
        reflection->SetInt64(entry, key_field, key.GetInt64Value());
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        reflection->SetUInt32(entry, key_field, key.GetUInt32Value());
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        reflection->SetUInt64(entry, key_field, key.GetUInt64Value());
        break;
      case FieldDescriptor::CPPTYPE_BOOL:
        reflection->SetBool(entry, key_field, key.GetBoolValue());
        break;
      case FieldDescriptor::CPPTYPE_STRING:
        reflection->SetString(entry, key_field, key.GetStringValue());
        break;
      default:
        internal::ReportMapUnsupported("Can't get here.");
    }
    const MapValueRef& value = it.node->value;
    switch (value_field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
        reflection->SetInt32(entry, value_field, value.GetInt32Value());
        break;
      case FieldDescriptor::CPPTYPE_INT64:
        reflection->SetInt64(entry, value_field, value.GetInt64Value());
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        reflection->SetUInt32(entry, value_field, value.GetUInt32Value());
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        reflection->SetUInt64(entry, value_field, value.GetUInt64Value());
        break;
      case FieldDescriptor::CPPTYPE_DOUBLE:
        reflection->SetDouble(entry, value_field, value.GetDoubleValue());
        break;
      case FieldDescriptor::CPPTYPE_FLOAT:
        reflection->SetFloat(entry, value_field, value.GetFloatValue());
        break;
      case FieldDescriptor::CPPTYPE_BOOL:
        reflection->SetBool(entry, value_field, value.GetBoolValue());
        break;
      case FieldDescriptor::CPPTYPE_ENUM:
        reflection->SetEnumValue(entry, value_field, value.GetEnumValue());
        break;
      case FieldDescriptor::CPPTYPE_STRING:
        reflection->SetString(entry, value_field, value.GetStringValue());
        break;
      case FieldDescriptor::CPPTYPE_MESSAGE:
        reflection->MutableMessage(entry, value_field)->CopyFrom(value.GetMessageValue());
        break;
    }
  }
}

// Rebuilds the map from the view, discarding what it held. Entries are read from first to last, so
// for a view of (a, 1), (b, 2), (a, 3) the map ends as {a: 3, b: 2}.
void DynamicMapField::SyncMapWithEntriesNoLock() const {
  DeleteAllValues();
  map_.Clear();
  unplaced_entries_.store(false, std::memory_order_relaxed);
  // With no view or an empty one, the cleared map is already the right result.
  if (entries_view_ == nullptr || entries_view_->Size() == 0) return;
  const FieldDescriptor* key_field = KeyField();
  const FieldDescriptor* value_field = ValueField();
  const FieldDescriptor::CppType value_type = value_field->cpp_type();
  MapKey key;
  for (int i = 0; i < entries_view_->Size(); ++i) {
    const Message& entry = entries_view_->Get(i);
    const Reflection* reflection = entry.GetReflection();
    ReadEntryKey(entry, key_field, &key);
    auto [slot, inserted] = map_.Insert(key);
    MapValueRef* value = &slot.node->value;
    // A repeated key: the later entry's value replaces the earlier one
    // (EntriesReplacedLater tells which entries this drops).
    if (!inserted) FreeValue(value);
    if (value_type == FieldDescriptor::CPPTYPE_MESSAGE) {
      // The new message is made from the entry's own value. AllocateValue is bypassed here, as the
      // message it creates would be overwritten below and leak on the heap.
      const Message& source = reflection->GetMessage(entry, value_field);
      value->SetType(value_type);
      Message* copy = source.NewInstanceOnArena(arena_);
      copy->CopyFrom(source);
      value->SetValue(copy);
      continue;
    }
    // Also run for a repeated key, whose old storage was just freed: it resets a scalar cell to
    // zero or provides a new string.
    AllocateValue(slot.node);
    switch (value_type) {
      case FieldDescriptor::CPPTYPE_INT32:
        value->SetInt32Value(reflection->GetInt32(entry, value_field));
        break;
      case FieldDescriptor::CPPTYPE_INT64:
        value->SetInt64Value(reflection->GetInt64(entry, value_field));
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        value->SetUInt32Value(reflection->GetUInt32(entry, value_field));
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        value->SetUInt64Value(reflection->GetUInt64(entry, value_field));
        break;
      case FieldDescriptor::CPPTYPE_DOUBLE:
        value->SetDoubleValue(reflection->GetDouble(entry, value_field));
        break;
      case FieldDescriptor::CPPTYPE_FLOAT:
        value->SetFloatValue(reflection->GetFloat(entry, value_field));
        break;
      case FieldDescriptor::CPPTYPE_BOOL:
        value->SetBoolValue(reflection->GetBool(entry, value_field));
        break;
      case FieldDescriptor::CPPTYPE_ENUM:
        value->SetEnumValue(reflection->GetEnumValue(entry, value_field));
        break;
      case FieldDescriptor::CPPTYPE_STRING:
        value->SetStringValue(reflection->GetString(entry, value_field));
        break;
      default:
        break;
    }
  }
}

namespace {

// Reads the keys of a map's entries where they are stored: a string key is
// hashed and compared in place, never copied.
class EntryKeys {
 public:
  explicit EntryKeys(const FieldDescriptor* key_field)
      : key_field_(key_field),
        strings_(key_field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {}

  // MapKey::Hash of the entry's key; a string key's text is left in
  // `text`, as stored in the entry.
  uint64_t Hash(const Message& entry, std::string_view* text) {
    if (strings_) {
      *text = String(entry);
      return std::hash<std::string_view>()(*text);
    }
    // Other key types go through a scratch MapKey and leave `text` untouched; Equal ignores it for
    // them.
    ReadEntryKey(entry, key_field_, &a_);
    return a_.Hash();
  }
  // Whether the keys of `x` and `y` are equal; `y_text` is the text Hash
  // left for `y`.
  bool Equal(const Message& x, const Message& y, std::string_view y_text) {
    if (strings_) return String(x) == y_text;
    ReadEntryKey(x, key_field_, &a_);
    ReadEntryKey(y, key_field_, &b_);
    return a_.Equals(b_);
  }

 private:
  // Returns a reference to the key's text; unused_ is the scratch string that GetStringReference
  // asks for.
  const std::string& String(const Message& entry) {
    return entry.GetReflection()->GetStringReference(entry, key_field_, &unused_);
  }

  const FieldDescriptor* key_field_;
  const bool strings_;
  MapKey a_;
  MapKey b_;
  std::string unused_;
};

// EntriesReplacedLater through a MapEntryTable of the candidates' keys: what
// the flat index below falls back to when its probes run long (keys whose
// hashes collide, by chance or by design), as the table turns a long bucket
// into a tree.
std::vector<bool> ReplacedLaterThroughTable(const RepeatedPtrField<Message>& entries,
                                            const FieldDescriptor* key_field,
                                            const std::vector<int>& candidates) {
  std::vector<bool> replaced(candidates.size(), false);
  MapKey key;
  // The candidates' keys, each with the last candidate that holds it (its
  // value points at that candidate's index in `candidates`): an earlier
  // candidate of the same key is replaced by it.
  internal::MapEntryTable last_candidate(nullptr);
  for (size_t k = 0; k < candidates.size(); ++k) {
    ReadEntryKey(entries.Get(candidates[k]), key_field, &key);
    auto [slot, inserted] = last_candidate.Insert(key);
    MapValueRef* value = &slot.node->value;
    // Subtracting the start of the array turns the stored pointer back into the earlier
    // candidate's place in `replaced`.
    if (!inserted) replaced[static_cast<const int*>(value->data()) - candidates.data()] = true;
    value->SetValue(&candidates[k]);
  }
  // The entries after the first candidate still standing: one of the same
  // key replaces it, and its key is filed no more, so the walk ends once no
  // candidate is left to replace.
  int from = entries.Size();
  for (size_t k = 0; k < candidates.size(); ++k) {
    if (!replaced[k]) {
      from = candidates[k] + 1;
      break;
    }
  }
  for (int i = from; i < entries.Size() && last_candidate.size() != 0; ++i) {
    ReadEntryKey(entries.Get(i), key_field, &key);
    const internal::MapEntryTable::Iterator found = last_candidate.Find(key);
    if (found.node == nullptr) continue;
    const int* candidate = static_cast<const int*>(found.node->value.data());
    // An entry at or before the candidate cannot replace it. This also covers meeting the
    // candidate itself during the walk.
    if (*candidate >= i) continue;
    replaced[candidate - candidates.data()] = true;
    last_candidate.Erase(found);
  }
  return replaced;
}

// The candidates' keys in one open-addressed array of 8-byte slots, at most
// half full: a slot holds 32 bits of the key's hash and which candidate it
// is (the last candidate of that key); the key itself stays in its entry.
// One allocation, no node per key and no key copied, so a verdict that must
// learn which of many entries are replaced costs a few reads per entry.
class CandidateIndex {
 public:
  static constexpr int kEmpty = -1;
  static constexpr int kDone = -2;  // its candidate is known replaced

  // Picks a power of two that is at least 16 and twice the count. For 20 candidates it goes 16,
  // 32, 64, so mask_ is 63 and shift_ is 64 - 6 = 58. At least half the slots stay empty, so a
  // probe always has an empty slot to end at.
  explicit CandidateIndex(size_t count) {
    size_t capacity = 16;
    while (capacity < 2 * count) capacity *= 2;
    slots_.assign(capacity, Slot{0, kEmpty});
    mask_ = capacity - 1;
    shift_ = 64 - std::countr_zero(capacity);
    // Mixes the slot array's address into the home positions, so the same keys need not land in
    // the same slots from one index to the next. It must be read after assign has allocated the
    // array.
    seed_ = reinterpret_cast<uintptr_t>(slots_.data()) >> 12;
  }

  struct Slot {
    uint32_t tag;
    int candidate;  // its place in the candidates, kEmpty or kDone
  };

  // The first slot to probe for `hash`, and the tag it is filed under.
  size_t Home(uint64_t hash) const {
    // The multiplication spreads the hash into the high bits, which are the ones the shift keeps.
    // A shift of 58 leaves 6 bits, a position from 0 to 63.
    return static_cast<size_t>(((hash ^ seed_) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  // The low half of the hash. Equal tags merely suggest equal keys, so a match is confirmed by
  // comparing the keys themselves.
  static uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash); }
  // The mask wraps the position, so probe loops can keep counting upwards past the end of the
  // array.
  Slot& At(size_t position) { return slots_[position & mask_]; }

 private:
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  int shift_ = 0;
  uint64_t seed_ = 0;
};

// Probes past this many slots mean the keys' hashes crowd together.
constexpr size_t kMostProbes = 64;
// Keys hashed ahead of their probes.
constexpr size_t kHashBlock = 16;

}  // namespace

// Tells for each candidate, an index into the view, whether a later entry has the same key.
// Candidates must be in ascending order. With view keys a, b, a, c, b and candidates 0, 1, 3, the
// first pass files three keys and replaces none; the second finds a again at 2 and b at 4, so the
// result is true, true, false.
std::vector<bool> DynamicMapField::EntriesReplacedLater(
    const std::vector<int>& candidates) const {
  std::vector<bool> replaced(candidates.size(), false);
  // Without a view there is no later entry, so nothing counts as replaced.
  if (entries_view_ == nullptr || candidates.empty()) return replaced;
  const RepeatedPtrField<Message>& entries = *entries_view_;
  EntryKeys keys(KeyField());
  CandidateIndex index(candidates.size());
  // Starts the whole question over through the table; the partial verdicts in `replaced` are
  // dropped.
  auto crowded = [&] { return ReplacedLaterThroughTable(entries, KeyField(), candidates); };
  // The keys are hashed a block at a time and each block's home slots
  // fetched before any is probed, so the slots' cache misses overlap.
  uint64_t hashes[kHashBlock];
  std::string_view texts[kHashBlock];
  auto hash_block = [&](size_t begin, size_t end, auto entry_at) {
    for (size_t j = begin; j < end; ++j) {
      // Results are stored relative to the block's start, so the two arrays of kHashBlock elements
      // serve one block after another.
      hashes[j - begin] = keys.Hash(entry_at(j), &texts[j - begin]);
      __builtin_prefetch(&index.At(index.Home(hashes[j - begin])));
    }
  };
  // Each candidate's key, with the last candidate that holds it: an
  // earlier candidate of the same key is replaced by it.
  size_t filed = 0;  // keys whose candidate may still be replaced
  auto candidate_entry = [&](size_t k) -> const Message& { return entries.Get(candidates[k]); };
  for (size_t begin = 0; begin < candidates.size(); begin += kHashBlock) {
    const size_t end = std::min(candidates.size(), begin + kHashBlock);
    hash_block(begin, end, candidate_entry);
    for (size_t k = begin; k < end; ++k) {
      const uint64_t hash = hashes[k - begin];
      const uint32_t tag = CandidateIndex::Tag(hash);
      for (size_t probe = 0, at = index.Home(hash);; ++probe, ++at) {
        // With fewer than 64 keys filed this cannot trigger, as an empty slot turns up first.
        if (probe == kMostProbes) return crowded();
        CandidateIndex::Slot& slot = index.At(at);
        if (slot.candidate == CandidateIndex::kEmpty) {
          slot = {tag, static_cast<int>(k)};
          ++filed;
          break;
        }
        // The tag is tested first because it sits in the slot, while comparing keys means reading
        // two entries. No slot is marked kDone during this pass, so its candidate is a valid index
        // here.
        if (slot.tag == tag &&
            keys.Equal(candidate_entry(slot.candidate), candidate_entry(k), texts[k - begin])) {
          replaced[slot.candidate] = true;
          // The slot moves on to the later candidate of the same key. The tag still fits, and
          // `filed` stays as it is because it counts distinct keys.
          slot.candidate = static_cast<int>(k);
          break;
        }
      }
    }
  }
  // The entries after the first candidate still standing: one of a filed
  // key replaces that key's candidate when it comes after it, and the key
  // is then done, so the walk ends once no candidate is left to replace.
  size_t from = entries.Size();
  for (size_t k = 0; k < candidates.size(); ++k) {
    if (!replaced[k]) {
      from = candidates[k] + 1;
      break;
    }
  }
  const size_t size = entries.Size();
  auto entry_at = [&](size_t i) -> const Message& { return entries.Get(i); };
  for (size_t begin = from; begin < size && filed != 0; begin += kHashBlock) {
    const size_t end = std::min(size, begin + kHashBlock);
    hash_block(begin, end, entry_at);
    for (size_t i = begin; i < end && filed != 0; ++i) {
      const uint64_t hash = hashes[i - begin];
      const uint32_t tag = CandidateIndex::Tag(hash);
      for (size_t probe = 0, at = index.Home(hash);; ++probe, ++at) {
        if (probe == kMostProbes) return crowded();
        CandidateIndex::Slot& slot = index.At(at);
        // An empty slot ends the probe: no candidate has this key.
        if (slot.candidate == CandidateIndex::kEmpty) break;
        // A done key is looked for no more; should it be this one, no other
        // slot holds it and the probe ends at an empty slot.
        if (slot.candidate == CandidateIndex::kDone || slot.tag != tag) continue;
        const size_t candidate = candidates[slot.candidate];
        if (!keys.Equal(entries.Get(candidate), entries.Get(i), texts[i - begin])) continue;
        // For candidates 1 and 4, the walk starts at 2. An entry at 3 with candidate 4's key comes
        // before it and replaces nothing; one at 5 does.
        if (candidate < i) {
          replaced[slot.candidate] = true;
          // The slot is marked rather than emptied, since an empty slot would cut short the probes
          // for keys filed beyond it.
          slot.candidate = CandidateIndex::kDone;
          --filed;
        }
        break;
      }
    }
  }
  return replaced;
}

// Returns the index of the next entry with the key of the one at `index`, or -1. For keys a, b, a,
// index 0 gives 2 and index 1 gives -1. The view must exist and `index` must be within it; nothing
// is synchronised here.
int DynamicMapField::NextEntryOfKey(int index) const {
  const RepeatedPtrField<Message>& entries = *entries_view_;
  const FieldDescriptor* key_field = KeyField();
  MapKey key;
  ReadEntryKey(entries.Get(index), key_field, &key);
  if (key_field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
    // Compared where they are stored: no key is copied.
    const std::string& wanted = key.GetStringValue();
    std::string unused;
    for (int i = index + 1; i < entries.Size(); ++i) {
      const Message& entry = entries.Get(i);
      if (entry.GetReflection()->GetStringReference(entry, key_field, &unused) == wanted) {
        return i;
      }
    }
    return -1;
  }
  MapKey other;
  for (int i = index + 1; i < entries.Size(); ++i) {
    ReadEntryKey(entries.Get(i), key_field, &other);
    if (other.Equals(key)) return i;
  }
  return -1;
}

// The position starts with a null node, the same as the end, until MapBegin or CopyIterator sets
// it.
void DynamicMapField::InitializeIterator(MapEntryCursor* cursor) const {
  cursor->state_ = new internal::MapEntryTable::Iterator{nullptr, nullptr, 0};
}

void DynamicMapField::DeleteIterator(MapEntryCursor* cursor) const {
  delete cursor->state_;
  cursor->state_ = nullptr;
}

// Needs a position already allocated by InitializeIterator. The types are copied separately
// because SetMapIteratorValue does nothing for a source at the end, and the copy should be typed
// even then.
void DynamicMapField::CopyIterator(MapEntryCursor* cursor, const MapEntryCursor& source) const {
  *cursor->state_ = *source.state_;
  if (source.key_.raw_type() != 0) {
    cursor->key_.SetType(source.key_.type());
  }
  cursor->value_.SetType(static_cast<FieldDescriptor::CppType>(source.value_.raw_type()));
  SetMapIteratorValue(cursor);
}

// Advances in map_ directly, without GetMap: a sync at this point would clear the table and free
// the node the cursor stands on. The cursor must not be at the end.
void DynamicMapField::IncreaseIterator(MapEntryCursor* cursor) const {
  map_.Advance(cursor->state_);
  SetMapIteratorValue(cursor);
}

void DynamicMapField::SetMapIteratorValue(MapEntryCursor* cursor) const {
  const internal::MapEntryNode* node = cursor->state_->node;
  // At the end there is nothing to show, so the cursor's key and value keep what they last held.
  if (node == nullptr) return;
  cursor->key_.CopyFrom(node->key);
  // The value refers to the entry's own storage, so a write through the cursor changes the map,
  // whereas the key is the cursor's copy.
  cursor->value_.SetValue(node->value.data());
  cursor->value_.SetType(static_cast<FieldDescriptor::CppType>(node->value.raw_type()));
}

// --- Map operations of Reflection ---------------------------------------------------

namespace {

// Gives the caller's reference its value type before the lookup, so it is typed even when the key
// is not found.
void TypeValueReference(const FieldDescriptor* field, MapValueConstRef* value) {
  value->SetType(field->message_type()->FindFieldByName("value")->cpp_type());
}

}  // namespace

bool Reflection::MapHasKey(const Message& message, const FieldDescriptor* field,
                           const MapKey& key) const {
  CheckMapField(field, "\"LookupMapValue\"");
  return GetRaw<MapFieldBase>(message, field).ContainsMapKey(key);
}

bool Reflection::InsertOrLookupMapValue(Message* message, const FieldDescriptor* field,
                                        const MapKey& key, MapValueRef* value) const {
  CheckMapField(field, "\"InsertOrLookupMapValue\"");
  TypeValueReference(field, value);
  // The field's version assigns the whole reference, so on return it points at the value stored in
  // the map.
  return MutableRaw<MapFieldBase>(message, field)->InsertOrLookupMapValue(key, value);
}

bool Reflection::LookupMapValue(const Message& message, const FieldDescriptor* field,
                                const MapKey& key, MapValueConstRef* value) const {
  CheckMapField(field, "\"LookupMapValue\"");
  TypeValueReference(field, value);
  return GetRaw<MapFieldBase>(message, field).LookupMapValue(key, value);
}

bool Reflection::DeleteMapValue(Message* message, const FieldDescriptor* field,
                                const MapKey& key) const {
  CheckMapField(field, "\"DeleteMapValue\"");
  return MutableRaw<MapFieldBase>(message, field)->DeleteMapValue(key);
}

MapEntryCursor Reflection::MapBegin(Message* message, const FieldDescriptor* field) const {
  CheckMapField(field, "\"MapBegin\"");
  // The cursor's constructor allocates the position and sets the types, both of which must exist
  // before the map's MapBegin fills them in.
  MapEntryCursor cursor(message, field);
  MutableRaw<MapFieldBase>(message, field)->MapBegin(&cursor);
  return cursor;
}

MapEntryCursor Reflection::MapEnd(Message* message, const FieldDescriptor* field) const {
  CheckMapField(field, "\"MapEnd\"");
  MapEntryCursor cursor(message, field);
  MutableRaw<MapFieldBase>(message, field)->MapEnd(&cursor);
  return cursor;
}

// --- Walks over the message values of a map, for the reflective operations -----------------

namespace internal {

// For maps with message values held in a DynamicMapField; both casts below depend on that and
// check nothing.
void DropUnknownFieldsOfMapValues(MapFieldBase* map) {
  auto* dynamic = static_cast<DynamicMapField*>(map);
  // GetMap has to come before MarkMapModified. Marking first would hide a newer view from the
  // sync, and its entries would not reach the map.
  const MapEntryTable& table = dynamic->GetMap();
  for (auto it = table.Begin(); it.node != nullptr; table.Advance(&it)) {
    // Done inside the loop, so an empty map keeps its state and its view is not rebuilt for
    // nothing.
    map->MarkMapModified();
    static_cast<Message*>(it.node->value.data())->DropUnknownFields();
  }
}

}  // namespace internal
}  // namespace veltra::tarvex
