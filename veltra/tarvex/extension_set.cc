// ExtensionSet storage (flat array and map mode, lookup, insertion, growth,
// removal), the per-record clear/free/size operations, and the whole-set
// operations: clear, merge, swap and the initialization check.
#include "veltra/tarvex/extension_set.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <mutex>
#include <typeinfo>

#include "veltra/tarvex/extension_set_containers.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message_lite.h"
#include "veltra/tarvex/shutdown_registry.h"

namespace veltra::tarvex::internal {
namespace {

// Whether a record holds nothing a walk over values needs and may be set
// aside in map mode: a cleared singular one, or an empty repeated one whose
// container no caller holds.
bool IsDormantKind(const ExtensionSet::Extension& extension) {
  if (!extension.is_repeated) return (extension.is_cleared & 1) != 0;
  return !extension.container_handed_out && extension.GetSize() == 0;
}


struct NumberLess {
  bool operator()(const ExtensionSet::KeyValue& entry, int number) const {
    return entry.number < number;
  }
};

// The first of the `count` entries from `first` whose number is not below
// `number`, or first + count. The halving picks its side with a conditional
// move rather than a branch: a re-parse meets a reused set's numbers in no
// order a predictor could learn, and a missed branch costs more than the
// few steps that run anyway.
template <typename Entry>
Entry* LowerBoundByNumber(Entry* first, size_t count, int number) {
  if (count == 0) return first;
  while (count > 1) {
    const size_t half = count / 2;
    first = first[half].number < number ? first + half : first;
    count -= half;
  }
  return first + (first->number < number ? 1 : 0);
}

}  // namespace


ExtensionSet::LazyMessageExtension::~LazyMessageExtension() = default;

// Storage ------------------------------------------------------------------

ExtensionSet::~ExtensionSet() {
  if (arena_ != nullptr) return;
  if (is_large()) {
    for (LargeStore::Entry& entry : map_->records) entry.extension.Free();
    delete map_;
    return;
  }
  ForEach([](int, Extension& extension) { extension.Free(); });
  FreeFlatArray(flat_);
}

void ExtensionSet::FreeFlatArray(KeyValue* array) {
  if (array != nullptr) ::operator delete(array);
}

const ExtensionSet::Extension* ExtensionSet::FindOrNull(int number) const {
  if (flat_size_ == 0) return nullptr;
  if (TVX_PREDICT_FALSE(is_large())) {
    const ptrdiff_t index = FindLargeIndex(number);
    return index < 0 ? nullptr : &map_->records[static_cast<size_t>(index)].extension;
  }
  // The last entry is the candidate when every other number is smaller.
  const KeyValue* candidate =
      LowerBoundByNumber(flat_, static_cast<size_t>(flat_size_) - 1, number);
  return candidate->number == number ? &candidate->extension : nullptr;
}

std::pair<ExtensionSet::Extension*, bool> ExtensionSet::Insert(int number) {
  if (TVX_PREDICT_FALSE(is_large())) return InsertIntoMap(number);
  KeyValue* end = flat_ + flat_size_;
  KeyValue* it = end;
  // A parser meets a set's numbers mostly in ascending order: a number above
  // the last one goes last with no search. Otherwise the entry with the
  // number, or the place for it, lies at or before the last entry.
  if (flat_size_ != 0 && end[-1].number >= number) {
    it = LowerBoundByNumber(flat_, static_cast<size_t>(flat_size_) - 1, number);
    if (it->number == number) {
      visit_mask_ |= VisitBit(static_cast<size_t>(it - flat_));
      it->extension.is_emptied = 0;
      return {&it->extension, false};
    }
  }
  if (TVX_PREDICT_FALSE(flat_size_ == flat_capacity_)) {
    const ptrdiff_t index = it - flat_;
    GrowCapacity(static_cast<size_t>(flat_size_) + 1);
    if (is_large()) return InsertIntoMap(number);
    end = flat_ + flat_size_;
    it = flat_ + index;
  }
  std::memmove(static_cast<void*>(it + 1), it,
               static_cast<size_t>(end - it) * sizeof(KeyValue));
  ++flat_size_;
  // The records after the new one moved to other classes.
  visit_mask_ = ~uint32_t{0};
  std::memset(static_cast<void*>(it), 0, sizeof(KeyValue));
  it->number = number;
  return {&it->extension, true};
}

namespace {
// The slot a number's probe starts at, of `mask` + 1 slots. Numbers come in
// runs: the multiplication spreads a run over the whole index.
inline size_t LargeSlotOf(int number, size_t mask) {
  uint32_t hash = static_cast<uint32_t>(number) * 0x9E3779B1u;
  hash ^= hash >> 15;
  return static_cast<size_t>(hash) & mask;
}
}  // namespace

ptrdiff_t ExtensionSet::FindLargeIndex(int number) const {
  const std::vector<LargeStore::Ref>& slots = map_->slots;
  const size_t mask = slots.size() - 1;
  for (size_t slot = LargeSlotOf(number, mask);; slot = (slot + 1) & mask) {
    const LargeStore::Ref& ref = slots[slot];
    if (ref.index == 0) return -1;
    if (ref.number == number) return static_cast<ptrdiff_t>(ref.index) - 1;
  }
}

void ExtensionSet::IndexLarge(int number, uint32_t index) {
  std::vector<LargeStore::Ref>& slots = map_->slots;
  if (slots.size() < 2 * (map_->records.size() + 1)) {
    // Rebuilt with twice the slots, every record indexed again below.
    std::vector<LargeStore::Ref> grown(std::max<size_t>(1024, 2 * slots.size()),
                                       LargeStore::Ref{0, 0});
    slots.swap(grown);
    const size_t mask = slots.size() - 1;
    for (const LargeStore::Ref& ref : grown) {
      if (ref.index == 0) continue;
      size_t slot = LargeSlotOf(ref.number, mask);
      while (slots[slot].index != 0) slot = (slot + 1) & mask;
      slots[slot] = ref;
    }
  }
  const size_t mask = slots.size() - 1;
  size_t slot = LargeSlotOf(number, mask);
  while (slots[slot].index != 0) slot = (slot + 1) & mask;
  slots[slot] = LargeStore::Ref{number, index + 1};
}

std::vector<ExtensionSet::LargeStore::Ref> ExtensionSet::LargeRecordsInOrder() const {
  std::vector<LargeStore::Ref> refs;
  refs.reserve(map_->records.size());
  for (const LargeStore::Entry& entry : map_->records) {
    refs.push_back({entry.number, static_cast<uint32_t>(refs.size())});
  }
  std::sort(refs.begin(), refs.end(),
            [](const LargeStore::Ref& a, const LargeStore::Ref& b) { return a.number < b.number; });
  return refs;
}

void ExtensionSet::MakeLive(uint32_t index) {
  LargeStore::Entry& entry = map_->records[index];
  entry.live = true;
  std::vector<LargeStore::Ref>& live = map_->live;
  const LargeStore::Ref ref{entry.number, index};
  // Payloads come mostly in ascending number: such a record goes last.
  if (live.empty() || live.back().number < ref.number) {
    live.push_back(ref);
    return;
  }
  live.insert(std::lower_bound(live.begin(), live.end(), ref,
                               [](const LargeStore::Ref& a, const LargeStore::Ref& b) {
                                 return a.number < b.number;
                               }),
              ref);
}

std::pair<ExtensionSet::Extension*, bool> ExtensionSet::InsertIntoMap(
    int number) {
  if (Extension* existing = LookupLargeEntry(number)) return {existing, false};
  const uint32_t index = static_cast<uint32_t>(map_->records.size());
  LargeStore::Entry& entry = map_->records.emplace_back();
  std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
  entry.number = number;
  IndexLarge(number, index);
  MakeLive(index);
  return {&entry.extension, true};
}

ExtensionSet::Extension* ExtensionSet::LookupLargeEntry(int number) {
  const ptrdiff_t index = FindLargeIndex(number);
  if (index < 0) return nullptr;
  LargeStore::Entry& entry = map_->records[static_cast<size_t>(index)];
  if (!entry.live) MakeLive(static_cast<uint32_t>(index));
  entry.extension.is_emptied = 0;
  return &entry.extension;
}

void ExtensionSet::EraseLarge(int number) {
  std::vector<LargeStore::Ref>& slots = map_->slots;
  const size_t mask = slots.size() - 1;
  size_t hole = LargeSlotOf(number, mask);
  while (slots[hole].number != number || slots[hole].index == 0) {
    if (slots[hole].index == 0) return;
    hole = (hole + 1) & mask;
  }
  const uint32_t index = slots[hole].index - 1;
  // Later slots of the probe run move up into the hole when their probe
  // starts at or before it, so that every search still meets its number
  // before an empty slot.
  for (size_t slot = (hole + 1) & mask; slots[slot].index != 0; slot = (slot + 1) & mask) {
    const size_t home = LargeSlotOf(slots[slot].number, mask);
    if (((slot - home) & mask) >= ((slot - hole) & mask)) {
      slots[hole] = slots[slot];
      hole = slot;
    }
  }
  slots[hole] = LargeStore::Ref{0, 0};

  std::deque<LargeStore::Entry>& records = map_->records;
  std::vector<LargeStore::Ref>& live = map_->live;
  const auto by_number = [](const LargeStore::Ref& ref, int n) { return ref.number < n; };
  if (records[index].live) {
    live.erase(std::lower_bound(live.begin(), live.end(), number, by_number));
  }
  // The last record takes the erased one's place.
  const auto last = static_cast<uint32_t>(records.size() - 1);
  if (index != last) {
    LargeStore::Entry& moved = records[index];
    moved = records[last];
    size_t slot = LargeSlotOf(moved.number, mask);
    while (slots[slot].number != moved.number || slots[slot].index == 0) slot = (slot + 1) & mask;
    slots[slot].index = index + 1;
    if (moved.live) {
      std::lower_bound(live.begin(), live.end(), moved.number, by_number)->index = index;
    }
  }
  records.pop_back();
}

void ExtensionSet::GrowCapacity(size_t minimum) {
  if (is_large() || flat_capacity_ >= minimum) return;
  size_t capacity = flat_capacity_;
  do {
    capacity = capacity == 0 ? 1 : capacity * 4;
  } while (capacity < minimum && capacity <= kMaximumFlatCapacity);

  KeyValue* old_flat = flat_;
  if (capacity > kMaximumFlatCapacity) {
    LargeStore* map;
    if (arena_ != nullptr) {
      auto [memory, node] = arena_->AllocateWithCleanupNode(
          (sizeof(LargeStore) + 7) & ~size_t{7}, &typeid(LargeStore));
      map = new (memory) LargeStore();
      node->object = map;
      node->destroy = &DestroyRepeatedFieldInPlace<LargeStore>;
    } else {
      map = new LargeStore();
    }
    const size_t count = flat_size_;
    flat_size_ = kMapModeSize;
    map_ = map;
    map->slots.assign(std::bit_ceil(std::max<size_t>(512, count) * 2),
                      LargeStore::Ref{0, 0});
    for (size_t i = 0; i < count; ++i) {
      const KeyValue& kv = old_flat[i];
      LargeStore::Entry& entry = map->records.emplace_back();
      std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
      entry.number = kv.number;
      entry.extension = kv.extension;
      IndexLarge(kv.number, static_cast<uint32_t>(i));
      // In ascending number, as the flat array holds them.
      if (!IsDormantKind(kv.extension)) MakeLive(static_cast<uint32_t>(i));
    }
  } else {
    const size_t bytes = capacity * sizeof(KeyValue);
    KeyValue* array = static_cast<KeyValue*>(
        arena_ != nullptr
            ? arena_->AllocateBytes((bytes + 7) & ~size_t{7}, &typeid(KeyValue))
            : ::operator new(bytes));
    if (flat_size_ > 0) {
      std::memcpy(static_cast<void*>(array), old_flat,
                  flat_size_ * sizeof(KeyValue));
    }
    flat_ = array;
  }
  if (arena_ == nullptr) FreeFlatArray(old_flat);
  flat_capacity_ = static_cast<uint16_t>(capacity);
}

void ExtensionSet::Erase(int number) {
  if (TVX_PREDICT_FALSE(is_large())) {
    EraseLarge(number);
    return;
  }
  KeyValue* end = flat_ + flat_size_;
  KeyValue* it = std::lower_bound(flat_, end, number, NumberLess());
  if (it == end || it->number != number) return;
  std::memmove(static_cast<void*>(it), it + 1,
               static_cast<size_t>(end - it - 1) * sizeof(KeyValue));
  --flat_size_;
  visit_mask_ = ~uint32_t{0};
}

namespace {
// Whether ItemRecord takes an item into `extension` without the registry's
// answer (see the header).
inline bool TakesItemWithoutLookup(const ExtensionSet::Extension& extension, bool empty_item) {
  return extension.type == WireFormatLite::TYPE_MESSAGE && !extension.is_repeated &&
         !extension.is_lazy && extension.descriptor == nullptr &&
         (!empty_item || extension.item_has_no_required_fields);
}
}  // namespace

ExtensionSet::ItemTarget ExtensionSet::ItemRecord(int number, const MessageLite* containing_type,
                                                  bool empty_item, uint32_t* hint) {
  KeyValue* entry = nullptr;
  Extension* record = nullptr;
  const auto take = [this, hint](KeyValue* taken) {
    *hint = static_cast<uint32_t>(taken - flat_) + 1;
    visit_mask_ |= VisitBit(static_cast<size_t>(taken - flat_));
    taken->extension.is_cleared = 0;
    return ItemTarget{taken->extension.message_value,
                      static_cast<bool>(taken->extension.item_has_no_required_fields)};
  };
  if (TVX_PREDICT_TRUE(!is_large() && flat_size_ != 0)) {
    // A reused set also keeps the records of items this payload lacks: the
    // record wanted is mostly at the hint or after it, and before it when
    // the items are out of order.
    KeyValue* const end = flat_ + flat_size_;
    KeyValue* found;
    if (*hint < flat_size_) {
      found = flat_ + *hint;
      if (found->number < number) {
        found = LowerBoundByNumber(found, flat_size_ - *hint, number);
      } else if (found->number > number) {
        found = LowerBoundByNumber(flat_, *hint, number);
      }
    } else {
      // Past the last record: a larger number has none yet.
      found = end[-1].number < number ? end : LowerBoundByNumber(flat_, flat_size_, number);
    }
    if (found != end && found->number == number) {
      if (TVX_PREDICT_TRUE(TakesItemWithoutLookup(found->extension, empty_item))) {
        return take(found);
      }
      entry = found;
      record = &found->extension;
    }
  } else if (is_large()) {
    // A dormant record comes back to the live ones even if the item is not
    // taken into it: a live record may be a cleared one.
    record = LookupLargeEntry(number);
    if (record != nullptr && TakesItemWithoutLookup(*record, empty_item)) {
      record->is_cleared = 0;
      return {record->message_value, static_cast<bool>(record->item_has_no_required_fields)};
    }
  }
  const ExtensionInfo* info = FindRegisteredExtension(containing_type, number);
  if (info == nullptr || info->type != WireFormatLite::TYPE_MESSAGE || info->is_repeated) {
    return {nullptr, false};
  }
  if (record != nullptr && !record->is_repeated && !record->is_lazy) {
    // A record of this number made for another pool's field may hold
    // another type: the item is the registered type's, as in a new message.
    if (!HoldsMessageOf(*record, info->message_info.prototype,
                        MessageTypeOf(info->descriptor))) {
      ReplaceMessageValue(record, info->type, *info->message_info.prototype);
    }
    record->descriptor = info->descriptor;
    // A record kept for reuse learns, on its first empty item, whether its
    // type has required fields: the type's default instance lacks every one
    // it has. A new record leaves its empty item to the type's field loop.
    if (empty_item) {
      record->item_has_no_required_fields = info->message_info.prototype->IsInitialized();
    }
    if (entry != nullptr) return take(entry);
    record->is_cleared = 0;
    return {record->message_value, static_cast<bool>(record->item_has_no_required_fields)};
  }
  MessageLite* message = MutableMessage(number, info->type, *info->message_info.prototype,
                                        info->descriptor);
  if (!is_large()) {
    // The record is in the array now: the next item's is expected after it.
    const KeyValue* inserted = LowerBoundByNumber(flat_, flat_size_, number);
    *hint = static_cast<uint32_t>(inserted - flat_) + 1;
  }
  return {message, false};
}

bool ExtensionSet::Has(int number) const {
  const Extension* extension = FindOrNull(number);
  return extension != nullptr && (extension->is_cleared & 1) == 0;
}

int ExtensionSet::NumExtensions() const {
  int count = 0;
  // Repeated records count even when empty, dormant ones among them.
  ForEach([&count](int, const Extension& extension) {
    if (extension.is_repeated || (extension.is_cleared & 1) == 0) ++count;
  });
  return count;
}

int ExtensionSet::RepeatedSize(int number, FieldType type) const {
  const Extension* extension = FindOrNull(number);
  return extension == nullptr || !IsOfKind(*extension, type, true) ? 0 : extension->GetSize();
}

ExtensionSet::FieldType ExtensionSet::ExtensionType(int number) const {
  const Extension* extension = FindOrNull(number);
  if (extension == nullptr) {
    TVX_LOG_AT(ERROR, 266).AppendText(
        "Don't lookup extension types if they aren't present (1). ");
    return 0;
  }
  if (extension->is_cleared & 1) {
    TVX_LOG_AT(ERROR, 270).AppendText(
        "Don't lookup extension types if they aren't present (2). ");
  }
  return extension->type;
}

void ExtensionSet::ClearExtension(int number) {
  Extension* extension = LookupEntry(number);
  if (extension != nullptr) extension->Clear();
}

void* ExtensionSet::NewRepeatedContainer(FieldType type) {
  return DispatchByCppType(
      ExtensionCppTypeOf(type),
      [this](auto tag) -> void* {
        using Tag = decltype(tag);
        if constexpr (Tag::cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
          return NewRepeatedOn<RepeatedMessages>(arena_);
        } else {
          return NewRepeatedOn<RepeatedStorageOf<Tag>>(arena_);
        }
      },
      []() -> void* {
        TVX_LOG_AT(FATAL, 1799).AppendText("Can't get here.");
        return nullptr;
      });
}

// One record ----------------------------------------------------------------------

int ExtensionSet::Extension::GetSize() const {
  const int cpp_type = ExtensionCppTypeOf(type);
  if (cpp_type >= WireFormatLite::CPPTYPE_INT32 && cpp_type <= WireFormatLite::CPPTYPE_ENUM) {
    return WithScalarContainer(cpp_type, repeated_value,
                               [](auto* field) { return field->Size(); });
  }
  if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
    return static_cast<const RepeatedPtrField<std::string>*>(repeated_value)
        ->Size();
  }
  if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
    return static_cast<const RepeatedMessages*>(repeated_value)->Size();
  }
  TVX_LOG_AT(FATAL, 1799).AppendText("Can't get here.");
  return 0;
}

void ExtensionSet::Extension::Clear() {
  const int cpp_type = ExtensionCppTypeOf(type);
  if (is_repeated) {
    if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
      static_cast<RepeatedPtrField<std::string>*>(repeated_value)->Clear();
    } else if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
      static_cast<RepeatedMessages*>(repeated_value)->Clear();
    } else {
      WithScalarContainer(cpp_type, repeated_value,
                          [](auto* field) { field->Clear(); });
    }
    return;
  }
  if (is_cleared & 1) return;
  if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
    if (is_lazy) {
      lazymessage_value->Clear();
    } else {
      message_value->Clear();
    }
  } else if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
    string_value->clear();
  }
  is_cleared = 1;
}

void ExtensionSet::Extension::Free() {
  const int cpp_type = ExtensionCppTypeOf(type);
  if (is_repeated) {
    if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
      delete static_cast<RepeatedPtrField<std::string>*>(repeated_value);
    } else if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
      delete static_cast<RepeatedMessages*>(repeated_value);
    } else {
      WithScalarContainer(cpp_type, repeated_value,
                          [](auto* field) { delete field; });
    }
    return;
  }
  if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
    if (is_lazy) {
      delete lazymessage_value;
    } else {
      delete message_value;
    }
  } else if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
    delete string_value;
  }
}

bool ExtensionSet::Extension::IsInitialized() const {
  if (ExtensionCppTypeOf(type) != WireFormatLite::CPPTYPE_MESSAGE) return true;
  if (is_repeated) {
    const auto* messages = static_cast<const RepeatedMessages*>(repeated_value);
    for (int i = 0; i < messages->Size(); ++i) {
      if (!messages->Get(i).IsInitialized()) return false;
    }
    return true;
  }
  if (is_cleared & 1) return true;
  if (is_lazy) return lazymessage_value->IsInitialized();
  return message_value->IsInitialized();
}

// Whole sets ----------------------------------------------------------------------

// A set keeps every record it ever held, so a reused message carries many
// records that Clear set aside before and that were not changed since: the
// walks below pass over those with one test instead of a call (and Clear
// visits mostly the records set since the last Clear, see the header).
namespace {
// Clears one record for ExtensionSet::Clear; returns whether the record must
// stay among those Clear visits: a repeated one (emptied, never marked
// cleared or emptied) whose container a caller holds and may fill unseen.
inline bool ClearForSet(ExtensionSet::Extension& extension) {
  if (extension.is_repeated) {
    if (extension.is_emptied) return false;
    extension.Clear();
    if (extension.container_handed_out) return true;
    extension.is_emptied = 1;
    return false;
  }
  if (extension.is_cleared & 1) return false;
  // Most records of a reused set are singular messages, cleared here
  // without the general record's dispatch on its value kind.
  if (TVX_PREDICT_TRUE(extension.type == WireFormatLite::TYPE_MESSAGE && !extension.is_lazy)) {
    extension.message_value->Clear();
    extension.is_cleared = 1;
    return false;
  }
  extension.Clear();
  return false;
}
}  // namespace

void ExtensionSet::ClearLarge() {
  std::deque<LargeStore::Entry>& records = map_->records;
  std::vector<LargeStore::Ref>& live = map_->live;
  size_t kept = 0;
  for (const LargeStore::Ref& ref : live) {
    LargeStore::Entry& entry = records[ref.index];
    if (ClearForSet(entry.extension)) {
      live[kept++] = ref;
      continue;
    }
    // A cleared singular or emptied repeated record: kept, out of the walks
    // over values.
    entry.live = false;
  }
  live.resize(kept);
}

void ExtensionSet::Clear() {
  if (flat_size_ == 0) return;
  if (TVX_PREDICT_FALSE(is_large())) {
    ClearLarge();
    return;
  }
  // Only the classes of records that may have been set since the last Clear;
  // afterwards only those holding a repeated record whose container a caller
  // holds stay to visit.
  const size_t size = flat_size_;
  uint32_t classes = visit_mask_;
  uint32_t held = 0;
  if (TVX_PREDICT_TRUE(size <= 32)) {
    // One record per class.
    if (size < 32) classes &= VisitBit(size) - 1;
    while (classes != 0) {
      const size_t index = static_cast<size_t>(std::countr_zero(classes));
      classes &= classes - 1;
      if (ClearForSet(flat_[index].extension)) held |= VisitBit(index);
    }
  } else {
    while (classes != 0) {
      const size_t first = static_cast<size_t>(std::countr_zero(classes));
      classes &= classes - 1;
      for (size_t index = first; index < size; index += 32) {
        if (ClearForSet(flat_[index].extension)) held |= VisitBit(index);
      }
    }
  }
  visit_mask_ = held;
}

bool ExtensionSet::IsInitialized() const {
  bool initialized = true;
  ForEachLive([&initialized](int, const Extension& extension) {
    if (initialized && !extension.IsSetAside() && !extension.IsInitialized()) {
      initialized = false;
    }
  });
  return initialized;
}

void ExtensionSet::MergeFrom(const ExtensionSet& other) {
  if (!is_large()) {
    // Size the flat array once for the union of both number sets.
    size_t union_count = flat_size_;
    other.ForEachLive([this, &union_count](int number, const Extension&) {
      if (FindOrNull(number) == nullptr) ++union_count;
    });
    GrowCapacity(union_count);
  }
  // Dormant records of `other` are cleared singular ones, which merge nothing.
  other.ForEachLive([this](int number, const Extension& extension) {
    InternalExtensionMergeFrom(number, extension);
  });
}

void ExtensionSet::InternalExtensionMergeFrom(int number,
                                              const Extension& other) {
  const int cpp_type = ExtensionCppTypeOf(other.type);
  if (other.is_repeated) {
    auto [extension, inserted] = Insert(number);
    // The field the record was made for, before it takes the source's.
    const FieldDescriptor* const held_descriptor = extension->descriptor;
    extension->descriptor = other.descriptor;
    if (inserted) {
      extension->type = other.type;
      extension->is_packed = other.is_packed;
      extension->is_repeated = true;
      extension->repeated_value = NewRepeatedContainer(other.type);
    } else if (TVX_PREDICT_FALSE(!IsOfKind(*extension, other.type, true))) {
      // A record of another kind: the merged one's kind wins, as it would
      // in a new set.
      ReplaceRecord(extension, other.type, true, other.is_packed);
    }
    if (cpp_type == WireFormatLite::CPPTYPE_STRING) {
      static_cast<RepeatedPtrField<std::string>*>(extension->repeated_value)
          ->MergeFrom(*static_cast<const RepeatedPtrField<std::string>*>(
              other.repeated_value));
    } else if (cpp_type == WireFormatLite::CPPTYPE_MESSAGE) {
      MergeRepeatedMessages(extension, held_descriptor, other);
    } else {
      WithScalarContainer(cpp_type, extension->repeated_value,
                          [&other](auto* field) {
                            field->MergeFrom(*static_cast<decltype(field)>(
                                other.repeated_value));
                          });
    }
    return;
  }
  if (other.is_cleared & 1) return;

  switch (cpp_type) {
    case WireFormatLite::CPPTYPE_INT32:
    case WireFormatLite::CPPTYPE_ENUM:
      SetScalar<int32_t>(number, other.type, other.int32_t_value,
                         other.descriptor);
      return;
    case WireFormatLite::CPPTYPE_INT64:
      SetScalar<int64_t>(number, other.type, other.int64_t_value,
                         other.descriptor);
      return;
    case WireFormatLite::CPPTYPE_UINT32:
      SetScalar<uint32_t>(number, other.type, other.uint32_t_value,
                          other.descriptor);
      return;
    case WireFormatLite::CPPTYPE_UINT64:
      SetScalar<uint64_t>(number, other.type, other.uint64_t_value,
                          other.descriptor);
      return;
    case WireFormatLite::CPPTYPE_DOUBLE:
      SetScalar<double>(number, other.type, other.double_value,
                        other.descriptor);
      return;
    case WireFormatLite::CPPTYPE_FLOAT:
      SetScalar<float>(number, other.type, other.float_value, other.descriptor);
      return;
    case WireFormatLite::CPPTYPE_BOOL:
      SetScalar<bool>(number, other.type, other.bool_value, other.descriptor);
      return;
    case WireFormatLite::CPPTYPE_STRING: {
      // Copy first: `other` may be a record of this very set.
      std::string copy = *other.string_value;
      *MutableString(number, other.type, other.descriptor) = std::move(copy);
      return;
    }
    default:
      break;
  }

  auto [extension, inserted] = Insert(number);
  // The field the record was made for, before it takes the source's.
  const FieldDescriptor* const held_descriptor = extension->descriptor;
  extension->descriptor = other.descriptor;
  if (inserted) {
    extension->type = other.type;
    extension->is_packed = other.is_packed;
    extension->is_repeated = false;
    if (other.is_lazy) {
      extension->is_lazy = 1;
      extension->lazymessage_value = other.lazymessage_value->New(arena_);
      extension->lazymessage_value->MergeFrom(*other.lazymessage_value);
    } else {
      extension->is_lazy = 0;
      extension->message_value =
          other.message_value->NewInstanceOnArena(arena_);
      extension->message_value->MergeCheckedType(*other.message_value);
    }
  } else if (other.is_lazy) {
    if (extension->is_lazy) {
      extension->lazymessage_value->MergeFrom(*other.lazymessage_value);
    } else {
      extension->message_value->MergeCheckedType(
          other.lazymessage_value->GetMessage(*extension->message_value));
    }
  } else if (extension->is_lazy) {
    extension->lazymessage_value->MutableMessage(*other.message_value)
        ->MergeCheckedType(*other.message_value);
  } else {
    // Records of two fields under one number (see the header): the merged
    // one's type wins, as it would in a new set. Two records without a
    // descriptor are both the registered type's. The source's type is
    // named by its descriptor when it has one (a merge takes any class of
    // it), else by its class.
    if (TVX_PREDICT_FALSE(held_descriptor != nullptr || other.descriptor != nullptr) &&
        !HoldsMessageOf(*extension, other.message_value, DescriptorOf(*other.message_value))) {
      ReplaceMessageValue(extension, other.type, *other.message_value);
    }
    // A group and a message of one type: the record is the source's kind.
    extension->type = other.type;
    extension->message_value->MergeCheckedType(*other.message_value);
  }
  extension->is_cleared = 0;
}

void ExtensionSet::MergeRepeatedMessages(Extension* extension,
                                         const FieldDescriptor* held_descriptor,
                                         const Extension& other) {
  auto* ours = static_cast<RepeatedMessages*>(extension->repeated_value);
  const auto* theirs = static_cast<const RepeatedMessages*>(other.repeated_value);
  if (theirs->IsEmpty()) return;
  // Records of two fields under one number (see the header): the merged
  // one's type wins, as it would in a new set. Two records without a
  // descriptor are both the registered type's. The source's type is named
  // by its descriptor when it has one, else by its class.
  if (TVX_PREDICT_FALSE(held_descriptor != nullptr || other.descriptor != nullptr) &&
      ours->allocated_count() > 0) {
    const MessageLite& source = theirs->Get(0);
    const MessageLite& held = *static_cast<const MessageLite*>(ours->RawData()[0]);
    if (!IsMessageOf(held, &source, DescriptorOf(source))) {
      ReplaceRecord(extension, other.type, true, other.is_packed);
      ours = static_cast<RepeatedMessages*>(extension->repeated_value);
    } else if (typeid(held) != typeid(source)) {
      // The source's type in another class: the new elements take the
      // record's class, so that the record stays of one class.
      for (int i = 0; i < theirs->Size(); ++i) {
        ours->AddFromPrototype(&held)->MergeCheckedType(theirs->Get(i));
      }
      return;
    }
  }
  ours->MergeFrom(*theirs);
}

void ExtensionSet::Swap(ExtensionSet* other) {
  if (arena_ == other->arena_) {
    SwapStorage(other);
    return;
  }
  ExtensionSet temp;
  temp.MergeFrom(*other);
  other->Clear();
  other->MergeFrom(*this);
  Clear();
  MergeFrom(temp);
}

void ExtensionSet::SwapExtension(ExtensionSet* other, int number) {
  if (this == other) return;
  if (arena_ == other->arena_) {
    SwapExtensionSameArena(other, number);
    return;
  }
  Extension* this_extension = LookupEntry(number);
  Extension* other_extension = other->LookupEntry(number);
  if (this_extension == nullptr && other_extension == nullptr) return;

  if (this_extension != nullptr && other_extension != nullptr) {
    ExtensionSet temp;
    temp.InternalExtensionMergeFrom(number, *other_extension);
    other_extension->Clear();
    other->InternalExtensionMergeFrom(number, *this_extension);
    this_extension->Clear();
    // A cleared singular record leaves nothing in the temporary: this side
    // then stays cleared.
    const Extension* temp_extension = temp.FindOrNull(number);
    if (temp_extension != nullptr) {
      InternalExtensionMergeFrom(number, *temp_extension);
    }
    return;
  }

  if (this_extension == nullptr) {
    InternalExtensionMergeFrom(number, *other_extension);
    if (other->arena_ == nullptr) other_extension->Free();
    other->Erase(number);
  } else {
    other->InternalExtensionMergeFrom(number, *this_extension);
    if (arena_ == nullptr) this_extension->Free();
    Erase(number);
  }
}

void ExtensionSet::SwapExtensionSameArena(ExtensionSet* other, int number) {
  if (this == other) return;
  Extension* this_extension = LookupEntry(number);
  Extension* other_extension = other->LookupEntry(number);
  if (this_extension == nullptr && other_extension == nullptr) return;
  if (this_extension != nullptr && other_extension != nullptr) {
    std::swap(*this_extension, *other_extension);
    return;
  }
  if (this_extension != nullptr) {
    *other->Insert(number).first = *this_extension;
    Erase(number);
  } else {
    *Insert(number).first = *other_extension;
    other->Erase(number);
  }
}

// Shared helpers ------------------------------------------------------------------

void DestroyRepeatedMessageField(void* container) {
  static_cast<RepeatedMessages*>(container)->DestroyElements();
}

namespace {

RepeatedScalarDefaults* scalar_defaults = nullptr;
RepeatedPtrField<std::string>* string_defaults = nullptr;
RepeatedMessages* message_defaults = nullptr;

void DeleteDefaultRepeatedScalarFields(void* defaults) {
  delete static_cast<RepeatedScalarDefaults*>(defaults);
}
void DeleteDefaultRepeatedStringField(void* field) {
  delete static_cast<RepeatedPtrField<std::string>*>(field);
}
void DeleteDefaultRepeatedMessageField(void* field) {
  delete static_cast<RepeatedMessages*>(field);
}

const RepeatedMessages& DefaultRepeatedMessageField() {
  static std::once_flag once;
  std::call_once(once, [] {
    message_defaults = new RepeatedMessages();
    RegisterShutdownCallback(&DeleteDefaultRepeatedMessageField, message_defaults);
  });
  return *message_defaults;
}

}  // namespace

const RepeatedScalarDefaults& DefaultRepeatedScalarFields() {
  static std::once_flag once;
  std::call_once(once, [] {
    scalar_defaults = new RepeatedScalarDefaults();
    RegisterShutdownCallback(&DeleteDefaultRepeatedScalarFields,
                             scalar_defaults);
  });
  return *scalar_defaults;
}

const RepeatedPtrField<std::string>& DefaultRepeatedStringField() {
  static std::once_flag once;
  std::call_once(once, [] {
    string_defaults = new RepeatedPtrField<std::string>();
    RegisterShutdownCallback(&DeleteDefaultRepeatedStringField,
                             string_defaults);
  });
  return *string_defaults;
}

const void* EmptyRepeatedContainer(int cpp_type) {
  const RepeatedScalarDefaults& scalars = DefaultRepeatedScalarFields();
  switch (cpp_type) {
    case WireFormatLite::CPPTYPE_INT64: return &scalars.int64_t_value;
    case WireFormatLite::CPPTYPE_UINT32: return &scalars.uint32_t_value;
    case WireFormatLite::CPPTYPE_UINT64: return &scalars.uint64_t_value;
    case WireFormatLite::CPPTYPE_DOUBLE: return &scalars.double_value;
    case WireFormatLite::CPPTYPE_FLOAT: return &scalars.float_value;
    case WireFormatLite::CPPTYPE_BOOL: return &scalars.bool_value;
    case WireFormatLite::CPPTYPE_STRING: return &DefaultRepeatedStringField();
    case WireFormatLite::CPPTYPE_MESSAGE: return &DefaultRepeatedMessageField();
    default: return &scalars.int32_t_value;  // int32 and enum
  }
}

}  // namespace veltra::tarvex::internal
