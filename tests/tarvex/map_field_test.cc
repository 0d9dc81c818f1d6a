// Map keys and value references, the map entry table, and the dynamic map
// field with its two synchronised views.
#include "veltra/tarvex/map_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/tarvex/descriptor_only_pool.h"
#include "tests/tarvex/dynamic_test_messages.tvx.h"
#include "tests/tarvex/test_text_util.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/map_entry_table.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex {
namespace {

using ::veltra::tarvex::testing::FatalText;

// The key gets the type int32, and the type matters as much as the number: MapKeyTest shows that
// Equals dies when an int32 key meets an int64 key of any value.
MapKey IntKey(int32_t value) {
  MapKey key;
  key.SetInt32Value(value);
  return key;
}

MapKey StringKey(const std::string& value) {
  MapKey key;
  key.SetStringValue(value);
  return key;
}

// --- Keys and value references ---------------------------------------------

TEST(MapKeyTest, UsageErrorsNameTheMethodAndBothTypes) {
  MapKey unset;
  // One text serves a getter and CopyFrom alike: a key without a type fails on that before types
  // are compared, and it can't be the source of a copy.
  const std::string not_initialized =
      "Tarvex map usage error:\nMapKey::type MapKey is not initialized. "
      "Call set methods to initialize MapKey.";
  EXPECT_EQ(FatalText([&] { unset.GetInt32Value(); }), not_initialized);
  EXPECT_EQ(FatalText([&] { MapKey copy; copy.CopyFrom(unset); }), not_initialized);

  // The value 1 would fit an int64, but getters don't widen: the type asked for must be the type
  // that was set.
  MapKey key = IntKey(1);
  EXPECT_EQ(FatalText([&] { key.GetInt64Value(); }),
            "Tarvex map usage error:\nMapKey::GetInt64Value type does not match\n"
            "  Expected : int64\n  Actual   : int32");

  // Without a type the error carries the name MapValueConstRef although the setter belongs to
  // MapValueRef. Once a type is set, as below, the mismatch is reported under the setter's own
  // name.
  MapValueRef value;
  EXPECT_EQ(FatalText([&] { value.SetStringValue("x"); }),
            "Tarvex map usage error:\nMapValueConstRef::type MapValueConstRef is not initialized.");
  // A plain int32 can stand behind a reference typed as message here, because SetStringValue must
  // die on the type check before it treats the cell as a string.
  int32_t cell = 0;
  value.SetValue(&cell);
  value.SetType(FieldDescriptor::CPPTYPE_MESSAGE);
  EXPECT_EQ(FatalText([&] { value.SetStringValue("x"); }),
            "Tarvex map usage error:\nMapValueRef::SetStringValue type does not match\n"
            "  Expected : string\n  Actual   : message");
}

TEST(MapKeyTest, TypeChangesReleaseAndStartStrings) {
  MapKey key = StringKey(std::string(64, 's'));  // heap-held: a leak would show
  key.SetInt32Value(4);
  EXPECT_EQ(key.GetInt32Value(), 4);
  // The storage last held the integer 4, so going back to a string type has to start a new empty
  // string rather than read what was there.
  key.SetType(FieldDescriptor::CPPTYPE_STRING);
  EXPECT_EQ(key.GetStringValue(), "");
  MapKey copy = StringKey("abc");
  // A copy onto itself must not release its string before reading it, or "abc" would be lost.
  copy.CopyFrom(copy);
  EXPECT_EQ(copy.GetStringValue(), "abc");
}

TEST(MapKeyTest, KeyOrders) {
  auto sorted = [](std::vector<MapKey> keys) {
    std::sort(keys.begin(), keys.end(), SortedKeyLess);
    return keys;
  };
  // Signed keys compare as signed: by bit pattern -1 would be the largest value and come last.
  std::vector<MapKey> ints = sorted({IntKey(0), IntKey(-1)});
  EXPECT_EQ(ints[0].GetInt32Value(), -1);
  MapKey big, zero;
  // The reverse case: 0xFFFFFFFF is -1 when read as int32, so a signed comparison of uint32 keys
  // would put it before zero. SortedKeyLess and Less must both avoid that.
  big.SetUInt32Value(0xFFFFFFFFu);
  zero.SetUInt32Value(0);
  EXPECT_TRUE(SortedKeyLess(zero, big));
  EXPECT_TRUE(zero.Less(big));
  // Strings sort by content, a prefix first, and not by length: ordering by length would put "b"
  // ahead of "ab" and "abc".
  std::vector<MapKey> strings = sorted({StringKey("b"), StringKey("abc"), StringKey("ab")});
  EXPECT_EQ(strings[0].GetStringValue(), "ab");
  EXPECT_EQ(strings[1].GetStringValue(), "abc");
  EXPECT_EQ(strings[2].GetStringValue(), "b");
  MapKey no, yes;
  no.SetBoolValue(false);
  yes.SetBoolValue(true);
  EXPECT_TRUE(SortedKeyLess(no, yes));
  EXPECT_FALSE(SortedKeyLess(yes, no));

  // Hash depends on the value and not on the width, so -1 hashes alike as int32 and int64. Equal
  // hashes don't make such keys comparable, though: Equals dies on the differing types.
  MapKey wide;
  wide.SetInt64Value(-1);
  EXPECT_EQ(IntKey(-1).Hash(), wide.Hash());
  EXPECT_EQ(FatalText([&] { IntKey(1).Equals(wide); }), "Unsupported: type mismatch");
}

// --- The entry table ---------------------------------------------------------------

TEST(MapEntryTableTest, GrowsAndShrinksByLoad) {
  // A new table reports one bucket and gets its first eight with the first insertion. Eight
  // buckets hold five entries; the sixth doubles them.
  internal::MapEntryTable table;
  EXPECT_EQ(table.bucket_count(), 1u);
  table.Insert(IntKey(0));
  EXPECT_EQ(table.bucket_count(), 8u);
  EXPECT_NE(table.seed(), 0u);
  for (int i = 1; i < 5; ++i) table.Insert(IntKey(i));
  EXPECT_EQ(table.bucket_count(), 8u);
  table.Insert(IntKey(5));  // the sixth entry
  EXPECT_EQ(table.bucket_count(), 16u);

  for (int i = 6; i < 700; ++i) table.Insert(IntKey(i));
  ASSERT_EQ(table.bucket_count(), 1024u);
  // Keys 0 to 8 stay, nine entries in 1024 buckets. The next insertion makes ten and goes straight
  // to 16 buckets, since eight would be too few for more than five entries.
  for (int i = 9; i < 700; ++i) table.Erase(table.Find(IntKey(i)));
  EXPECT_EQ(table.bucket_count(), 1024u);  // shrinking waits for an insertion
  table.Insert(IntKey(1000));
  EXPECT_EQ(table.bucket_count(), 16u);
  // Shrinking moves the nodes to other buckets, so old survivors and the key that caused the
  // shrink must all still be found, and an erased key must not come back.
  for (int i : {0, 8, 1000}) EXPECT_NE(table.Find(IntKey(i)).node, nullptr) << i;
  EXPECT_EQ(table.Find(IntKey(9)).node, nullptr);

  internal::MapEntryTable emptied;
  for (int i = 0; i < 40; ++i) emptied.Insert(IntKey(i));
  ASSERT_EQ(emptied.bucket_count(), 64u);
  for (int i = 0; i < 40; ++i) emptied.Erase(emptied.Find(IntKey(i)));
  // With no entry left, the first used bucket is the bucket count, one past the last index. The
  // insertion after it must cope with that value and with dropping from 64 buckets to 8 at once.
  EXPECT_EQ(emptied.first_used_bucket(), 64u);
  emptied.Insert(IntKey(1));
  EXPECT_EQ(emptied.bucket_count(), 8u);
}

TEST(MapEntryTableTest, CollidingKeysBecomeATreeAndLeaveNoTrace) {
  Arena arena;
  for (Arena* on : {static_cast<Arena*>(nullptr), &arena}) {
    internal::MapEntryTable table(on);
    // 32 buckets holding six fillers: nine more entries neither grow nor
    // shrink the table.
    std::set<uint64_t> used;
    // Eighteen insertions bring the table to 32 buckets, and erasing twelve leaves it there
    // because erasing doesn't shrink. Starting with six insertions would give 16 buckets.
    for (int i = 0; i < 18; ++i) table.Insert(StringKey("filler" + std::to_string(i)));
    for (int i = 6; i < 18; ++i) table.Erase(table.Find(StringKey("filler" + std::to_string(i))));
    ASSERT_EQ(table.bucket_count(), 32u);
    // A tree takes two neighbouring buckets, so fillers are recorded by pair, with the low bit
    // cleared: buckets 6 and 7 both count as 6. A filler in the target's pair would keep it from
    // ending up empty.
    for (int i = 0; i < 6; ++i) used.insert(table.BucketOf(StringKey("filler" + std::to_string(i))) & ~uint64_t{1});
    std::map<uint64_t, std::vector<std::string>> by_pair;
    std::vector<std::string> colliding;
    uint64_t target = 0;
    // The names are found by asking this table for their buckets. They are grouped by the exact
    // bucket b, not by the pair, so the nine chosen ones share a single bucket.
    for (int i = 0; colliding.empty(); ++i) {
      std::string name = "k" + std::to_string(i);
      const uint64_t b = table.BucketOf(StringKey(name));
      if (used.count(b & ~uint64_t{1}) != 0) continue;
      std::vector<std::string>& names = by_pair[b];
      names.push_back(name);
      if (names.size() == 9) {
        colliding = names;
        target = b;
      }
    }
    // Eight entries in a bucket remain a list; the ninth turns it into a tree. Both buckets of the
    // pair then report it: for target 13 these are 12 and 13.
    for (size_t i = 0; i < 8; ++i) table.Insert(StringKey(colliding[i]));
    EXPECT_FALSE(table.IsTreeBucket(target));
    table.Insert(StringKey(colliding[8]));
    EXPECT_TRUE(table.IsTreeBucket(target & ~uint64_t{1}));
    EXPECT_TRUE(table.IsTreeBucket(target | 1));
    for (const std::string& name : colliding) {
      EXPECT_NE(table.Find(StringKey(name)).node, nullptr) << name;
    }
    std::set<std::string> walked;
    for (auto it = table.Begin(); it.node != nullptr; table.Advance(&it)) {
      walked.insert(it.node->key.GetStringValue());
    }
    for (const std::string& name : colliding) EXPECT_EQ(walked.count(name), 1u) << name;
    // Six fillers and nine colliding keys make fifteen; the walk has to pass through the tree and
    // still reach the list buckets.
    EXPECT_EQ(walked.size(), 15u);
    // target was computed for 32 buckets, so the checks below mean something only while that count
    // holds.
    ASSERT_EQ(table.bucket_count(), 32u);
    // Erasing the last key of the tree must remove the tree itself and free the bucket, while the
    // six fillers stay.
    for (const std::string& name : colliding) table.Erase(table.Find(StringKey(name)));
    EXPECT_FALSE(table.IsTreeBucket(target));
    EXPECT_EQ(table.Find(StringKey(colliding[0])).node, nullptr);
    EXPECT_EQ(table.size(), 6u);
  }
}

TEST(MapEntryTableTest, IteratorSurvivesAResizeAndClearKeepsBuckets) {
  internal::MapEntryTable table;
  for (int i = 0; i < 100; ++i) table.Insert(IntKey(i));
  // The iterator is taken at 100 entries and used again at 200, after its node has moved to
  // another bucket array.
  internal::MapEntryTable::Iterator it = table.Begin();
  const uint64_t before = table.bucket_count();
  for (int i = 100; i < 200; ++i) table.Insert(IntKey(i));  // resizes under the iterator
  ASSERT_GT(table.bucket_count(), before);
  // The walk goes on from the node's new bucket: it ends, and yields each
  // live key at most once.
  std::multiset<int> seen{it.node->key.GetInt32Value()};
  // The first key is already in seen, so the loop advances before it looks at a node.
  for (table.Advance(&it); it.node != nullptr; table.Advance(&it)) {
    const int key = it.node->key.GetInt32Value();
    EXPECT_EQ(seen.count(key), 0u) << key;
    seen.insert(key);
  }
  // This is an upper bound, not an equality: after the resize, entries may lie in buckets before
  // the iterator's new place, and the walk doesn't go back for them.
  EXPECT_LE(seen.size(), 200u);

  const uint64_t buckets = table.bucket_count();
  table.Clear();
  EXPECT_EQ(table.bucket_count(), buckets);
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.Begin().node, nullptr);
}

TEST(MapEntryTableTest, SwapAcrossArenasCopiesEntries) {
  Arena arena;
  internal::MapEntryTable heap;
  internal::MapEntryTable on_arena(&arena);
  // One entry against three lets the sizes tell which contents went where. Only the contents
  // change sides: heap must still have no arena afterwards, so it can't simply take over the other
  // table's arena.
  heap.Insert(StringKey("heap"));
  for (int i = 0; i < 3; ++i) on_arena.Insert(StringKey("arena" + std::to_string(i)));
  heap.Swap(&on_arena);
  EXPECT_EQ(heap.size(), 3u);
  EXPECT_EQ(on_arena.size(), 1u);
  EXPECT_NE(heap.Find(StringKey("arena2")).node, nullptr);
  EXPECT_NE(on_arena.Find(StringKey("heap")).node, nullptr);
  EXPECT_EQ(heap.arena(), nullptr);
}

// Entries appended unplaced are placed at once: the newest of each key
// stays and each older one is dropped, a bucket that gets more than eight
// becomes a tree, and an unplaced table clears and destroys cleanly.
TEST(MapEntryTableTest, UnplacedEntriesArePlacedAtOnceTheNewestOfAKeyStaying) {
  Arena arena;
  for (Arena* on : {static_cast<Arena*>(nullptr), &arena}) {
    internal::MapEntryTable table(on);
    // 32 buckets and no entry, so twelve appended entries keep the count.
    for (int i = 0; i < 18; ++i) table.Insert(StringKey("filler" + std::to_string(i)));
    for (int i = 0; i < 18; ++i) table.Erase(table.Find(StringKey("filler" + std::to_string(i))));
    ASSERT_EQ(table.bucket_count(), 32u);
    ASSERT_EQ(table.size(), 0u);
    std::map<uint64_t, std::vector<std::string>> by_bucket;
    std::vector<std::string> colliding;
    // No fillers remain in this table, so any bucket will do and none has to be skipped.
    for (int i = 0; colliding.empty(); ++i) {
      std::string name = "k" + std::to_string(i);
      std::vector<std::string>& names = by_bucket[table.BucketOf(StringKey(name))];
      names.push_back(name);
      if (names.size() == 9) colliding = names;
    }
    const uint64_t target = table.BucketOf(StringKey(colliding[0]));
    // Nine keys of one bucket, then three of them again; each node's cell
    // says when it was appended.
    std::vector<std::string> order = colliding;
    // The appended order gives the first nine keys the cells 0 to 8; then key 4 comes again with
    // cell 9, key 0 with 10 and key 8 with 11.
    for (int i : {4, 0, 8}) order.push_back(colliding[static_cast<size_t>(i)]);
    for (size_t i = 0; i < order.size(); ++i) {
      table.AppendUnplaced(StringKey(order[i]))->cell = i;
    }
    EXPECT_TRUE(table.has_unplaced());
    // size counts placed entries, so the twelve waiting ones don't show in it yet.
    EXPECT_EQ(table.size(), 0u);
    std::vector<uint64_t> dropped;
    // The callback captures nothing, so its state comes through the context pointer. That pointer
    // is const, hence the cast back to the vector, which collects the cell of each dropped node.
    table.PlaceUnplaced(
        [](const void* context, internal::MapEntryNode* node) {
          static_cast<std::vector<uint64_t>*>(const_cast<void*>(context))->push_back(node->cell);
        },
        &dropped);
    EXPECT_FALSE(table.has_unplaced());
    // The order in which older nodes are dropped is not part of the check, so the cells are sorted
    // first.
    std::sort(dropped.begin(), dropped.end());
    EXPECT_EQ(dropped, (std::vector<uint64_t>{0, 4, 8}));
    ASSERT_EQ(table.size(), 9u);
    EXPECT_EQ(table.bucket_count(), 32u);
    EXPECT_TRUE(table.IsTreeBucket(target));
    std::map<std::string, uint64_t> walked;
    for (auto it = table.Begin(); it.node != nullptr; table.Advance(&it)) {
      walked[it.node->key.GetStringValue()] = it.node->cell;
    }
    ASSERT_EQ(walked.size(), 9u);
    for (size_t i = 0; i < colliding.size(); ++i) {
      // For a repeated key the cell must be that of its second append; for the other six it is
      // still their own index.
      const uint64_t newest = i == 4 ? 9 : i == 0 ? 10 : i == 8 ? 11 : i;
      EXPECT_EQ(walked[colliding[i]], newest) << colliding[i];
      EXPECT_EQ(table.Find(StringKey(colliding[i])).node->cell, newest);
    }

    // Many entries size the buckets once, as one by one would.
    internal::MapEntryTable many(on);
    // Keys 0 to 199 are appended twice and 200 to 499 once, which leaves 500 entries. The ordinary
    // Insert below checks that the table works as usual after placing.
    for (int i = 0; i < 700; ++i) many.AppendUnplaced(IntKey(i % 500));
    many.PlaceUnplaced([](const void*, internal::MapEntryNode*) {}, nullptr);
    EXPECT_EQ(many.size(), 500u);
    EXPECT_EQ(many.bucket_count(), 1024u);
    many.Insert(IntKey(-1));
    EXPECT_EQ(many.size(), 501u);
    // Unplaced entries go with Clear and with the table.
    for (int i = 0; i < 3; ++i) {
      internal::MapEntryTable pending(on);
      // Twenty entries share seven keys of 40 characters. They are left to the destructor when i
      // is 0, cleared when it is 1 and swapped into many when it is 2.
      for (int k = 0; k < 20; ++k) pending.AppendUnplaced(StringKey(std::string(40, 'a' + k % 7)));
      if (i == 1) pending.Clear();
      if (i == 2) {
        // many is emptied and given one waiting entry, so both sides of the swap have unplaced
        // entries. pending then places that single one, and many keeps the twenty until after the
        // loop.
        many.Clear();
        many.AppendUnplaced(IntKey(5));
        pending.Swap(&many);
        EXPECT_TRUE(many.has_unplaced());
        EXPECT_TRUE(pending.has_unplaced());
        pending.PlaceUnplaced([](const void*, internal::MapEntryNode*) {}, nullptr);
        EXPECT_EQ(pending.size(), 1u);
      }
      EXPECT_EQ(pending.has_unplaced(), i == 0);
    }
    many.PlaceUnplaced([](const void*, internal::MapEntryNode*) {}, nullptr);
    // The twenty swapped entries come down to their seven distinct keys, and none of the 501
    // earlier integer keys remains.
    EXPECT_EQ(many.size(), 7u);
  }
}

// --- The dynamic map field -------------------------------------------------------------

class DynamicMapFieldTest : public ::testing::Test {
 protected:
  DynamicMapFieldTest()
      : entry_type_(dyn::IntStr::default_instance().GetDescriptor()),
        entry_prototype_(factory_.GetPrototype(entry_type_)),
        key_(entry_type_->field(0)),
        value_(entry_type_->field(1)) {}

  // Key -> value, read from the entries view.
  std::map<int, std::string> ViewContents(const MapFieldBase& map) {
    // Reading the view syncs it first, so this call can change the field's state. A later entry
    // with the same key overwrites an earlier one, which hides duplicates: tests that care about
    // them check the view's Size.
    std::map<int, std::string> contents;
    const RepeatedPtrField<Message>& view = map.EntriesView();
    for (int i = 0; i < view.Size(); ++i) {
      const Message& entry = view.Get(i);
      contents[entry.GetReflection()->GetInt32(entry, key_)] =
          entry.GetReflection()->GetString(entry, value_);
    }
    return contents;
  }
  // An existing key has its value overwritten, and either way the map becomes the newer side.
  void Insert(MapFieldBase* map, int key, const std::string& value) {
    MapValueRef ref;
    map->InsertOrLookupMapValue(IntKey(key), &ref);
    ref.SetStringValue(value);
  }
  // This appends to the view without looking for the key, so a test can create duplicates with it.
  // It leaves the view as the newer side.
  Message* AddViewEntry(MapFieldBase* map, int key, const std::string& value) {
    RepeatedPtrField<Message>* view = map->MutableEntriesView();
    Message* entry = static_cast<Message*>(view->AddFromPrototype(entry_prototype_));
    entry->GetReflection()->SetInt32(entry, key_, key);
    entry->GetReflection()->SetString(entry, value_, value);
    return entry;
  }

  // Members are initialised in this order, and entry_prototype_ needs both factory_ and
  // entry_type_. Standing first also makes factory_ the last to be destroyed, after the prototype
  // pointer got from it is out of use.
  DynamicMessageFactory factory_;
  const Descriptor* entry_type_;
  const Message* entry_prototype_;
  const FieldDescriptor* key_;
  const FieldDescriptor* value_;
};

TEST_F(DynamicMapFieldTest, NewFieldIsEmptyAndItsViewIsCreatedOnRead) {
  DynamicMapField map(entry_prototype_);
  EXPECT_EQ(map.MapSize(), 0);
  // Even an empty new field counts its map as newer, so the first read of the view goes through a
  // sync and leaves the state clean. MapSize doesn't need one.
  EXPECT_EQ(map.state(), MapFieldBase::STATE_MAP_MODIFIED);
  EXPECT_EQ(map.EntriesView().Size(), 0);
  EXPECT_EQ(map.state(), MapFieldBase::STATE_CLEAN);
}

TEST_F(DynamicMapFieldTest, MapWritesShowInTheViewInIterationOrder) {
  DynamicMapField map(entry_prototype_);
  MapValueRef ref;
  EXPECT_TRUE(map.InsertOrLookupMapValue(IntKey(1), &ref));
  EXPECT_EQ(ref.type(), FieldDescriptor::CPPTYPE_STRING);
  ref.SetStringValue("one");
  Insert(&map, 2, std::string(30, 't'));

  const RepeatedPtrField<Message>& view = map.EntriesView();
  ASSERT_EQ(view.Size(), 2);
  const internal::MapEntryTable& table = map.GetMap();
  int index = 0;
  // The view was filled by walking the table, so while the state is clean, entry number index
  // belongs to the node at the same step of the walk.
  for (auto it = table.Begin(); it.node != nullptr; table.Advance(&it), ++index) {
    const Message& entry = view.Get(index);
    EXPECT_EQ(entry.GetReflection()->GetInt32(entry, key_), it.node->key.GetInt32Value());
  }
  EXPECT_EQ(ViewContents(map), (std::map<int, std::string>{{1, "one"}, {2, std::string(30, 't')}}));
  EXPECT_EQ(map.state(), MapFieldBase::STATE_CLEAN);

  // An existing key answers false and its value, and still marks the map newer.
  MapValueRef again;
  // The caller gets a reference it may write through, so the field has to expect a change even
  // when no entry was added.
  EXPECT_FALSE(map.InsertOrLookupMapValue(IntKey(1), &again));
  EXPECT_EQ(again.GetStringValue(), "one");
  EXPECT_EQ(map.state(), MapFieldBase::STATE_MAP_MODIFIED);
}

TEST_F(DynamicMapFieldTest, ViewWritesRebuildTheMapAndLaterDuplicatesWin) {
  Arena arena;
  for (Arena* on : {static_cast<Arena*>(nullptr), &arena}) {
    DynamicMapField map(entry_prototype_, on);
    // Asking for the view to write syncs it first, so it holds (1, first) before (5, five) and (1,
    // replaced) are appended: three entries, which rebuild into a map of two.
    Insert(&map, 1, "first");
    AddViewEntry(&map, 5, "five");
    AddViewEntry(&map, 1, "replaced");
    EXPECT_EQ(map.state(), MapFieldBase::STATE_ENTRIES_MODIFIED);

    MapValueConstRef found;
    ASSERT_TRUE(map.LookupMapValue(IntKey(5), &found));
    EXPECT_EQ(found.GetStringValue(), "five");
    ASSERT_TRUE(map.LookupMapValue(IntKey(1), &found));
    EXPECT_EQ(found.GetStringValue(), "replaced");
    EXPECT_EQ(map.MapSize(), 2);
    EXPECT_EQ(map.EntriesView().Size(), 3);  // the view keeps its order and entries
    EXPECT_EQ(map.state(), MapFieldBase::STATE_CLEAN);
    // Without an arena the field is destroyed by hand and built anew in the same place, so that
    // the destructor at the end of the scope meets a live object.
    if (on == nullptr) map.~DynamicMapField(), new (&map) DynamicMapField(entry_prototype_);
  }
}

TEST_F(DynamicMapFieldTest, DeleteAndClearMoveTheState) {
  DynamicMapField map(entry_prototype_);
  Insert(&map, 3, "three");
  AddViewEntry(&map, 4, "four");
  // A delete first brings the map up to date with the view, then looks for the key. Key 9 is
  // missing, so nothing changes after the sync and the state stays clean.
  EXPECT_FALSE(map.DeleteMapValue(IntKey(9)));
  EXPECT_EQ(map.state(), MapFieldBase::STATE_CLEAN);  // synced from the view, not modified
  EXPECT_TRUE(map.DeleteMapValue(IntKey(3)));
  EXPECT_EQ(map.state(), MapFieldBase::STATE_MAP_MODIFIED);
  EXPECT_EQ(ViewContents(map), (std::map<int, std::string>{{4, "four"}}));

  map.Clear();
  EXPECT_EQ(map.state(), MapFieldBase::STATE_MAP_MODIFIED);
  EXPECT_EQ(map.EntriesView().Size(), 0);
  EXPECT_GT(map.EntriesView().ClearedCount(), 0);  // kept for reuse
  EXPECT_EQ(map.MapSize(), 0);
}

TEST_F(DynamicMapFieldTest, MergeSwapAndCursors) {
  DynamicMapField a(entry_prototype_);
  DynamicMapField b(entry_prototype_);
  Insert(&a, 1, "a1");
  Insert(&b, 1, "b1");
  Insert(&b, 2, "b2");
  // On a key both sides have, the source wins: key 1 goes from "a1" to "b1".
  a.MergeFrom(b);
  EXPECT_EQ(ViewContents(a), (std::map<int, std::string>{{1, "b1"}, {2, "b2"}}));

  DynamicMapField c(entry_prototype_);
  Insert(&c, 7, "c7");
  // a is clean with a view already built, while c has never built one. The swap must take the
  // state along with the contents, or a would go on showing its old view of keys 1 and 2.
  a.Swap(&c);
  EXPECT_EQ(ViewContents(a), (std::map<int, std::string>{{7, "c7"}}));
  EXPECT_EQ(c.MapSize(), 2);

  // A map of message values, walked and copied with cursors.
  DynamicMessageFactory factory;
  // Its value type dyn.Node has a oneof, so both come from the descriptor-only pool.
  const Descriptor* str_msg = testing::DescriptorOnlyType("dyn.StrMsg");
  // The prototype comes from the local factory, which is declared before the field and so outlives
  // it.
  DynamicMapField messages(factory.GetPrototype(str_msg));
  MapValueRef value;
  messages.InsertOrLookupMapValue(StringKey("x"), &value);
  Message* node = value.MutableMessageValue();
  node->GetReflection()->SetInt32(node, node->GetDescriptor()->FindFieldByName("i32"), 12);
  // The value for "y" is left at its default, so its i32 reads 0.
  messages.InsertOrLookupMapValue(StringKey("y"), &value);
  const RepeatedPtrField<Message>& view = messages.EntriesView();
  ASSERT_EQ(view.Size(), 2);
  int found = 0;
  for (int i = 0; i < 2; ++i) {
    const Message& entry = view.Get(i);
    const Message& held = entry.GetReflection()->GetMessage(entry, str_msg->field(1));
    // Summing makes the check independent of the order of the two entries: 12 for "x" and 0 for
    // "y" give 12 either way.
    found += held.GetReflection()->GetInt32(held, held.GetDescriptor()->FindFieldByName("i32"));
  }
  EXPECT_EQ(found, 12);
}

}  // namespace
}  // namespace veltra::tarvex
