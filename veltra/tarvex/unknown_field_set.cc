// UnknownFieldSet storage, copying, removal, the wire writers and the size
// computations. Parsing into a set is in unknown_field_parse.cc.
#include "veltra/tarvex/unknown_field_set.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/io/byte_order.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/shutdown_registry.h"

namespace veltra::tarvex {
namespace {

using internal::ChunkedSerializeOutput;
using internal::WriteVarint32ToArray;
using internal::WriteVarint64ToArray;

// These values fill the low three bits of a tag; the readers in unknown_field_parse.cc switch on
// the same numbers through tag & 7, so the two must agree.
constexpr uint32_t kWireVarint = 0;
constexpr uint32_t kWireFixed64 = 1;
constexpr uint32_t kWireLengthDelimited = 2;
constexpr uint32_t kWireStartGroup = 3;
constexpr uint32_t kWireEndGroup = 4;
constexpr uint32_t kWireFixed32 = 5;

// Tags are computed in 32 bits: a message-set type id above 2^29 loses its
// top bits here, as it does on the wire.
constexpr uint32_t MakeTag(uint32_t number, uint32_t wire_type) {
  // Number 1 with the start-group type gives 1 << 3 | 3 = 11, the 0x0B byte that opens a
  // message-set item below.
  return number << 3 | wire_type;
}

// Gets the varint length without a loop: with b the index of the highest set bit, (b * 9 + 73) /
// 64 equals b / 7 + 1 over this range. For 127, b is 6 and 127 / 64 gives 1 byte; for 128, b is 7
// and 136 / 64 gives 2. The "| 1" makes zero count as one byte, since __builtin_clz(0) is
// undefined.
size_t VarintSize32(uint32_t value) {
  return static_cast<size_t>(((31 - __builtin_clz(value | 1)) * 9 + 73) / 64);
}
size_t VarintSize64(uint64_t value) {
  // The same formula holds up to bit 63, where 640 / 64 gives the ten bytes of the longest varint.
  return static_cast<size_t>(((63 - __builtin_clzll(value | 1)) * 9 + 73) /
                             64);
}

// A length-delimited value shorter than this whose tag, one length byte and
// bytes fit in the room left (plus the slop) is copied in place.
constexpr size_t kInPlaceStringLimit = 128;

}  // namespace

// --- Entries -------------------------------------------------------------------

void UnknownFieldEntry::FreeOwnedValue() {
  switch (kind) {
    case KIND_LENGTH_DELIMITED:
      delete value.length_delimited;
      break;
    case KIND_GROUP:
      // Deleting a nested set runs its destructor, which frees the groups below it in turn. The
      // entry keeps its stale pointer, so the caller must drop or overwrite the entry afterwards.
      delete value.group;
      break;
    default:
      break;
  }
}

// Expects an entry that was just copied bitwise, whose pointer still belongs to the source entry.
// The pointer is replaced by a clone and the old value is not freed. Until this returns, the copy
// must not be stored in a set, or two sets would delete the same value.
void UnknownFieldEntry::DeepCopyValue() {
  switch (kind) {
    case KIND_LENGTH_DELIMITED:
      value.length_delimited = new std::string(*value.length_delimited);
      break;
    case KIND_GROUP: {
      // The unique_ptr frees a half-built nested set if copying throws; value.group is replaced
      // only after the copy is complete.
      auto copy = std::make_unique<UnknownFieldSet>();
      copy->AppendCopiesFrom(*value.group);
      value.group = copy.release();
      break;
    }
    default:
      break;
  }
}

// For length-delimited entries only. The caller has written the tag and left room for the length
// varint; the bytes themselves go through WriteRaw, which gets the output so that they need not
// fit in the current room.
uint8_t* UnknownFieldEntry::WriteLengthAndBytes(
    uint8_t* ptr, ChunkedSerializeOutput* output) const {
  const std::string& bytes = *value.length_delimited;
  const int size = static_cast<int>(bytes.size());
  ptr = WriteVarint32ToArray(static_cast<uint32_t>(size), ptr);
  return output->WriteRaw(bytes.data(), size, ptr);
}

// --- Storage -------------------------------------------------------------------

UnknownFieldSet::~UnknownFieldSet() {
  // The values must go first: FreeStorage releases just the array and would lose the pointers to
  // strings and groups still in it.
  RemoveAll();
  FreeStorage();
}

void UnknownFieldSet::FreeStorage() {
  // Pairs with the realloc in Grow, so the array must not come from new[].
  std::free(begin_);
  begin_ = end_ = capacity_end_ = nullptr;
}

// Makes room for at least `extra` more entries and at least doubles the capacity, which keeps
// repeated appends cheap. A full array of 4 grows to 8 for one more entry and to 14 for ten more;
// an empty set starts at 4 because realloc of null allocates. Pointers to entries become invalid,
// but the strings and groups they own stay where they are.
void UnknownFieldSet::Grow(size_t extra) {
  const size_t size = static_cast<size_t>(end_ - begin_);
  const size_t capacity = static_cast<size_t>(capacity_end_ - begin_);
  const size_t wanted = std::max({capacity * 2, size + extra, size_t{4}});
  // Entries are trivially copyable, so the array may move bitwise.
  void* memory = std::realloc(begin_, wanted * sizeof(UnknownFieldEntry));
  // A failed realloc leaves the old block alone, and no member has changed yet, so the set is
  // still usable after the throw.
  if (memory == nullptr) throw std::bad_alloc();
  begin_ = static_cast<UnknownFieldEntry*>(memory);
  end_ = begin_ + size;
  capacity_end_ = begin_ + wanted;
}

const UnknownFieldSet& UnknownFieldSet::EmptyInstance() {
  // Built once on first use and then shared by all callers, hence the const result. The shutdown
  // callback deletes it, so references must not be used after that.
  static const UnknownFieldSet* const instance = [] {
    auto* set = new UnknownFieldSet();
    RegisterShutdownCallback(&DeleteHeapSet, set);
    return set;
  }();
  return *instance;
}

void UnknownFieldSet::DeleteHeapSet(void* set) {
  delete static_cast<UnknownFieldSet*>(set);
}

// --- Appending -----------------------------------------------------------------

std::string* UnknownFieldSet::AppendLengthDelimited(uint32_t number) {
  // Allocated before the slot is taken: if this throws, the set has no half-filled entry, and if
  // NextSlot throws, the unique_ptr frees the string.
  auto value = std::make_unique<std::string>();
  UnknownFieldEntry* entry = NextSlot();
  entry->number = number;
  entry->kind = UnknownFieldEntry::KIND_LENGTH_DELIMITED;
  entry->value.length_delimited = value.release();
  // The set keeps ownership. The string is its own heap object, so the pointer survives later
  // growth of the array and lasts until the entry is removed.
  return entry->value.length_delimited;
}

UnknownFieldSet* UnknownFieldSet::AppendGroup(uint32_t number) {
  // Same order as in AppendLengthDelimited. The returned set can be filled while its parent goes
  // on growing.
  auto value = std::make_unique<UnknownFieldSet>();
  UnknownFieldEntry* entry = NextSlot();
  entry->number = number;
  entry->kind = UnknownFieldEntry::KIND_GROUP;
  entry->value.group = value.release();
  return entry->value.group;
}

void UnknownFieldSet::AppendCopiesFrom(const UnknownFieldSet& other) {
  // Fixed before the loop: in a self-append other.field_count() rises with every stored entry, and
  // testing it afresh would never end.
  const int count = other.field_count();
  if (count == 0) return;
  if (static_cast<int>(capacity_end_ - end_) < count) {
    Grow(static_cast<size_t>(count));
  }
  // Indexing (not iterators) keeps a self-append valid after the growth;
  // each entry is stored only once its copy is complete, so a failed
  // allocation never leaves two entries sharing an owned value.
  for (int i = 0; i < count; ++i) {
    UnknownFieldEntry copy = other.begin_[i];
    copy.DeepCopyValue();
    *end_++ = copy;
  }
}

void UnknownFieldSet::AppendCopyOf(const UnknownFieldEntry& entry) {
  // Copied before Grow because `entry` may lie in this set's own array, which realloc can move.
  // Growing before the deep copy means a failed growth has no fresh value to leak.
  UnknownFieldEntry copy = entry;
  if (end_ == capacity_end_) Grow(1);
  copy.DeepCopyValue();
  *end_++ = copy;
}

void UnknownFieldSet::TakeAllFrom(UnknownFieldSet* other) {
  // Without the self test, the last line would empty the very set being appended to.
  if (other == this || other->empty()) return;
  if (empty()) {
    // Taking over the whole array avoids copying; `other` receives this set's empty array along
    // with any capacity it had.
    Swap(other);
    return;
  }
  const int count = other->field_count();
  if (static_cast<int>(capacity_end_ - end_) < count) {
    Grow(static_cast<size_t>(count));
  }
  std::memcpy(static_cast<void*>(end_), other->begin_,
              static_cast<size_t>(count) * sizeof(UnknownFieldEntry));
  end_ += count;
  // Ownership moved with the bitwise copy, so `other` forgets its entries without freeing them.
  // Its array stays for reuse.
  other->end_ = other->begin_;
}

void UnknownFieldSet::Swap(UnknownFieldSet* other) {
  std::swap(begin_, other->begin_);
  std::swap(end_, other->end_);
  std::swap(capacity_end_, other->capacity_end_);
}

// --- Removing ------------------------------------------------------------------

void UnknownFieldSet::RemoveAllSlow() {
  for (UnknownFieldEntry* entry = begin_; entry != end_; ++entry) {
    entry->FreeOwnedValue();
  }
  // The capacity is kept, so refilling the set need not allocate; FreeStorage is what gives the
  // array back.
  end_ = begin_;
}

void UnknownFieldSet::RemoveRange(int start, int count) {
  // Only the part of [start, start + count) that lies inside the set.
  const int64_t size = field_count();
  // With 5 entries, start -1 and count 3 give the range [0, 2), so two entries go, not three. The
  // sum is made in 64 bits because start + count could overflow an int.
  const int64_t first_index = std::clamp<int64_t>(start, 0, size);
  const int64_t end_index =
      std::clamp<int64_t>(int64_t{start} + std::max(count, 0), 0, size);
  if (end_index <= first_index) return;
  start = static_cast<int>(first_index);
  count = static_cast<int>(end_index - first_index);
  UnknownFieldEntry* first = begin_ + start;
  for (int i = 0; i < count; ++i) first[i].FreeOwnedValue();
  // The tail slides down over the freed entries in its old order; source and target can overlap,
  // which rules out memcpy.
  std::memmove(static_cast<void*>(first), first + count,
               static_cast<size_t>(end_ - (first + count)) *
                   sizeof(UnknownFieldEntry));
  end_ -= count;
}

// Compacts in one pass: `kept` never runs ahead of `entry`, so no unread entry is overwritten.
// Removing 5 from numbers 5, 7, 5, 9 leaves 7, 9. Nested groups are not searched.
void UnknownFieldSet::RemoveNumber(uint32_t number) {
  UnknownFieldEntry* kept = begin_;
  for (UnknownFieldEntry* entry = begin_; entry != end_; ++entry) {
    if (entry->number == number) {
      entry->FreeOwnedValue();
    } else {
      *kept++ = *entry;
    }
  }
  end_ = kept;
}

// --- Writing and sizes -----------------------------------------------------------

uint8_t* UnknownFieldSet::WriteToBuffer(uint8_t* ptr,
                                        ChunkedSerializeOutput* output) const {
  // Entries go out in stored order, not sorted by number. ByteSize mirrors this switch and must
  // change with it.
  for (const UnknownFieldEntry& entry : *this) {
    // 16 bytes of room cover the longest tag plus the longest scalar.
    ptr = output->MakeRoom(ptr);
    const uint32_t number = entry.number;
    switch (entry.kind) {
      case UnknownFieldEntry::KIND_VARINT:
        ptr = WriteVarint32ToArray(MakeTag(number, kWireVarint), ptr);
        ptr = WriteVarint64ToArray(entry.value.varint, ptr);
        break;
      case UnknownFieldEntry::KIND_FIXED32:
        ptr = WriteVarint32ToArray(MakeTag(number, kWireFixed32), ptr);
        ptr = io::StoreLittleEndian32(entry.value.fixed32, ptr);
        break;
      case UnknownFieldEntry::KIND_FIXED64:
        ptr = WriteVarint32ToArray(MakeTag(number, kWireFixed64), ptr);
        ptr = io::StoreLittleEndian64(entry.value.fixed64, ptr);
        break;
      case UnknownFieldEntry::KIND_LENGTH_DELIMITED: {
        const std::string& bytes = *entry.value.length_delimited;
        const uint32_t tag = MakeTag(number, kWireLengthDelimited);
        const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(bytes.size());
        // What is left for the bytes after the tag and one length byte. It is signed because the
        // subtraction can go below zero, which then fails the test below.
        const std::ptrdiff_t room =
            output->end() - ptr + ChunkedSerializeOutput::kSlopBytes -
            static_cast<std::ptrdiff_t>(VarintSize32(tag)) - 1;
        // Below 128 the length is a one-byte varint, which is why a plain byte store can write it.
        if (bytes.size() < kInPlaceStringLimit && room >= size) {
          ptr = WriteVarint32ToArray(tag, ptr);
          *ptr++ = static_cast<uint8_t>(size);
          std::memcpy(ptr, bytes.data(), static_cast<size_t>(size));
          ptr += size;
        } else {
          ptr = output->WriteStringField(number, bytes, ptr);
        }
        break;
      }
      case UnknownFieldEntry::KIND_GROUP:
        ptr = WriteVarint32ToArray(MakeTag(number, kWireStartGroup), ptr);
        // The nested set may use up the room reserved above, so room is made again before the end
        // tag.
        ptr = entry.value.group->WriteToBuffer(ptr, output);
        ptr = output->MakeRoom(ptr);
        ptr = WriteVarint32ToArray(MakeTag(number, kWireEndGroup), ptr);
        break;
      default:
        break;
    }
  }
  return ptr;
}

uint64_t UnknownFieldSet::ByteSize() const {
  uint64_t total = 0;
  for (const UnknownFieldEntry& entry : *this) {
    const uint32_t number = entry.number;
    switch (entry.kind) {
      case UnknownFieldEntry::KIND_VARINT:
        total += VarintSize32(MakeTag(number, kWireVarint)) +
                 VarintSize64(entry.value.varint);
        break;
      case UnknownFieldEntry::KIND_FIXED32:
        total += VarintSize32(MakeTag(number, kWireFixed32)) + 4;
        break;
      case UnknownFieldEntry::KIND_FIXED64:
        total += VarintSize32(MakeTag(number, kWireFixed64)) + 8;
        break;
      case UnknownFieldEntry::KIND_LENGTH_DELIMITED: {
        const size_t size = entry.value.length_delimited->size();
        // A 200-byte string under number 1 counts 1 + 2 + 200 = 203 bytes.
        total += VarintSize32(MakeTag(number, kWireLengthDelimited)) +
                 VarintSize32(static_cast<uint32_t>(size)) + size;
        break;
      }
      case UnknownFieldEntry::KIND_GROUP:
        // Groups carry no length, just a tag at each end. An empty group numbered 16 takes 4
        // bytes, as 16 << 3 | 3 = 131 already needs a two-byte varint.
        total += VarintSize32(MakeTag(number, kWireStartGroup)) +
                 entry.value.group->ByteSize() +
                 VarintSize32(MakeTag(number, kWireEndGroup));
        break;
      default:
        break;
    }
  }
  return total;
}

uint8_t* UnknownFieldSet::WriteMessageSetItems(
    uint8_t* ptr, ChunkedSerializeOutput* output) const {
  for (const UnknownFieldEntry& entry : *this) {
    // Only length-delimited entries can form an item; MessageSetByteSize applies the same filter
    // so that size and output agree.
    if (entry.kind != UnknownFieldEntry::KIND_LENGTH_DELIMITED) continue;
    ptr = output->MakeRoom(ptr);
    *ptr++ = 0x0B;  // item start: field 1, start group
    *ptr++ = 0x10;  // type id: field 2, varint
    // Written as a value rather than inside a tag, so the type id keeps all 32 bits.
    ptr = WriteVarint32ToArray(entry.number, ptr);
    *ptr++ = 0x1A;  // message: field 3, length-delimited
    ptr = entry.WriteLengthAndBytes(ptr, output);
    // The payload may have consumed the room, and the end tag still needs a byte.
    ptr = output->MakeRoom(ptr);
    *ptr++ = 0x0C;  // item end: field 1, end group
  }
  return ptr;
}

// A 3-byte payload under type id 100 counts 4 + 1 + 1 + 3 = 9 bytes.
uint64_t UnknownFieldSet::MessageSetByteSize() const {
  uint64_t total = 0;
  for (const UnknownFieldEntry& entry : *this) {
    if (entry.kind != UnknownFieldEntry::KIND_LENGTH_DELIMITED) continue;
    const size_t size = entry.value.length_delimited->size();
    // The four one-byte tags 0x0B, 0x10, 0x1A and 0x0C.
    total += 4 + VarintSize32(entry.number) +
             VarintSize32(static_cast<uint32_t>(size)) + size;
  }
  return total;
}

// Counts the entries in use, not spare capacity, and descends into groups. An empty set reports 0
// even if it still holds an array.
size_t UnknownFieldSet::OwnedSpaceBytes() const {
  if (empty()) return 0;
  size_t total = sizeof(UnknownFieldSet) +
                 sizeof(UnknownFieldEntry) * static_cast<size_t>(field_count());
  for (const UnknownFieldEntry& entry : *this) {
    if (entry.kind == UnknownFieldEntry::KIND_LENGTH_DELIMITED) {
      total += sizeof(std::string) +
               internal::HeapBytesOfString(*entry.value.length_delimited);
    } else if (entry.kind == UnknownFieldEntry::KIND_GROUP) {
      total += sizeof(UnknownFieldSet) +
               static_cast<uint32_t>(entry.value.group->OwnedSpaceBytes());
    }
  }
  return total;
}

int UnknownFieldSet::SpaceUsedBytes() const {
  return static_cast<int>(static_cast<uint32_t>(sizeof(UnknownFieldSet)) +
                          static_cast<uint32_t>(OwnedSpaceBytes()));
}

// --- Metadata-word helpers ---------------------------------------------------------

void UnknownFieldSet::MergeIntoMetadata(const UnknownFieldSet& other,
                                        internal::InternalMetadata* metadata) {
  // Copies deeply, so `other` keeps its entries and the two share no values.
  metadata->mutable_unknown_fields<UnknownFieldSet>()->AppendCopiesFrom(other);
}

uint64_t UnknownFieldSet::AddSizeAndCache(
    const internal::InternalMetadata& metadata, uint64_t size,
    const internal::CachedSize* cached_size) {
  // `size` is what the caller has counted so far; a message without unknown fields falls back to
  // the empty instance and adds 0. The cache holds 32 bits, while the caller gets the full 64-bit
  // total.
  const uint64_t total =
      size + metadata.unknown_fields<UnknownFieldSet>(&EmptyInstance).ByteSize();
  cached_size->Set(static_cast<int32_t>(static_cast<uint32_t>(total)));
  return total;
}

namespace internal {

template <>
void InternalMetadata::WriteUnknownAt<UnknownFieldSet>(const void* object, uint32_t offset,
                                                       io::CodedOutputStream* output) {
  // `offset` must be the byte distance from the object's start to its metadata word.
  const auto* word =
      reinterpret_cast<const InternalMetadata*>(static_cast<const uint8_t*>(object) + offset);
  if (!word->have_unknown_fields()) return;
  const UnknownFieldSet& set =
      word->unknown_fields<UnknownFieldSet>(&UnknownFieldSet::EmptyInstance);
  // WriteToBuffer returns the advanced position; unless it is stored back, the next write would
  // start over these bytes.
  output->SetCur(set.WriteToBuffer(output->Cur(), output->output()));
}

}  // namespace internal
}  // namespace veltra::tarvex
