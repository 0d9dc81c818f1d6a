// UnknownFieldSet: the exact bytes and sizes it writes (flat and across
// small stream blocks), message-set items, deep copies, removal, and the
// unknown-field container behind a message's metadata word.
#include "veltra/tarvex/unknown_field_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"

namespace veltra::tarvex {
namespace {

using internal::ChunkedSerializeOutput;
using internal::InternalMetadata;
using Entry = UnknownFieldEntry;

// Writes through a flat array sized by ByteSize; fails the test when the
// writer's end disagrees with the size.
std::string WriteFlat(const UnknownFieldSet& set) {
  // The size comes first because the flat array gets exactly that many bytes, with no slack behind
  // it. For an empty set both are zero.
  const size_t size = set.ByteSize();
  std::string bytes(size, '\0');
  ChunkedSerializeOutput output;
  uint8_t* begin = output.InitFlat(bytes.data(), static_cast<int>(size));
  uint8_t* end = set.WriteToBuffer(begin, &output);
  EXPECT_FALSE(output.HadError());
  EXPECT_EQ(static_cast<size_t>(end - begin), size);
  return bytes;
}

// The bytes `write` produces through a stream of `block_size`-byte blocks.
std::string WriteThroughBlocks(
    const std::function<uint8_t*(uint8_t*, ChunkedSerializeOutput*)>& write,
    size_t size, int block_size) {
  // The 64 spare bytes leave room for a writer that produces more than `size`, so the excess shows
  // up as a longer result in the caller's comparison.
  std::string bytes(size + 64, '\0');
  io::ArrayOutputStream stream(bytes.data(), static_cast<int>(bytes.size()),
                               block_size);
  ChunkedSerializeOutput output;
  uint8_t* ptr = output.InitStream(&stream);
  ptr = write(ptr, &output);
  // Trim has to run before ByteCount is read: it settles how much of the current block was really
  // used. With one 73-byte block and a 9-byte item, the result must still be 9 bytes long.
  output.Trim(ptr);
  EXPECT_FALSE(output.HadError());
  bytes.resize(static_cast<size_t>(stream.ByteCount()));
  return bytes;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The bytes are taken as unsigned so that both digit indexes stay within 0 to 15. 0x96 gives 9
  // and 6, while a negative char would index before the table.
  for (unsigned char c : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

// A set holding every kind, a long string, nested groups and a repeated
// number: the common fixture of the writer tests.
void FillMixed(UnknownFieldSet* set) {
  // The tests rely on the order of these seven entries: index 3 is the long string, index 4 the
  // group, and number 1 sits at both index 0 and index 5.
  set->AppendVarint(1, 150);
  set->AppendFixed32(2, 0xdeadbeef);
  set->AppendFixed64(3, 0x0102030405060708);
  set->AppendLengthDelimited(4)->assign(200, 'x');
  UnknownFieldSet* group = set->AppendGroup(5);
  // All 64 bits set makes the longest varint, ten bytes, so small blocks end inside it.
  group->AppendVarint(1, ~uint64_t{0});
  group->AppendLengthDelimited(2)->assign("inner");
  group->AppendGroup(3)->AppendFixed32(4, 7);
  set->AppendVarint(1, 1);
  // 536870911 is 2^29 - 1, the largest field number, and its tag takes five bytes.
  set->AppendLengthDelimited(536870911)->assign("far");
}

TEST(UnknownFieldSetTest, WritesEachKindAsWireBytes) {
  struct Case {
    const char* what;
    std::function<void(UnknownFieldSet*)> fill;
    const char* hex;
  };
  // A tag is the field number shifted left by 3, plus the wire type, written as a varint. Group 5
  // opens with 5 * 8 + 3 = 0x2B and closes with 5 * 8 + 4 = 0x2C. The value 150 has low seven bits
  // 0x16, so it becomes 96 with the continuation bit, then 01.
  const Case kCases[] = {
      {"empty set", [](UnknownFieldSet*) {}, ""},
      {"varint", [](UnknownFieldSet* s) { s->AppendVarint(1, 150); },
       "08 96 01"},
      {"fixed32 is wire type 5",
       [](UnknownFieldSet* s) { s->AppendFixed32(2, 1); },
       "15 01 00 00 00"},
      {"fixed64 is wire type 1",
       [](UnknownFieldSet* s) { s->AppendFixed64(3, 1); },
       "19 01 00 00 00 00 00 00 00"},
      {"length-delimited",
       [](UnknownFieldSet* s) { s->AppendLengthDelimited(4)->assign("abc"); },
       "22 03 61 62 63"},
      {"group",
       [](UnknownFieldSet* s) { s->AppendGroup(5)->AppendVarint(1, 1); },
       "2B 08 01 2C"},
      {"top-bit varint takes 10 value bytes",
       [](UnknownFieldSet* s) { s->AppendVarint(1, uint64_t{1} << 63); },
       "08 80 80 80 80 80 80 80 80 80 01"},
      {"largest field number takes a 5-byte tag",
       [](UnknownFieldSet* s) { s->AppendFixed32(536870911, 0); },
       "FD FF FF FF 0F 00 00 00 00"},
      {"same number twice keeps both, in order",
       [](UnknownFieldSet* s) {
         // The string stands between two varints of the same number, so grouping by number or by
         // kind would change the bytes. The tags are 0x38 for the varints and 0x3A for the string.
         s->AppendVarint(7, 2);
         s->AppendLengthDelimited(7)->assign("z");
         s->AppendVarint(7, 1);
       },
       "38 02 3A 01 7A 38 01"},
      {"empty group and empty string",
       [](UnknownFieldSet* s) {
         s->AppendGroup(1);
         s->AppendLengthDelimited(2);
       },
       "0B 0C 12 00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    UnknownFieldSet set;
    c.fill(&set);
    EXPECT_EQ(Hex(WriteFlat(set)), c.hex);
  }
}

TEST(UnknownFieldSetTest, LongStringsAndBlockBoundariesWriteTheSameBytes) {
  UnknownFieldSet set;
  set.AppendLengthDelimited(4)->assign(200, 'x');
  // Tag, a 2-byte length and the bytes.
  EXPECT_EQ(set.ByteSize(), 1u + 2u + 200u);
  const std::string flat = WriteFlat(set);
  // 200 does not fit in seven bits: the low ones, 0x48, gain the continuation bit and become C8,
  // and 01 follows.
  EXPECT_EQ(Hex(flat.substr(0, 3)), "22 C8 01");
  EXPECT_EQ(flat.substr(3), std::string(200, 'x'));

  UnknownFieldSet mixed;
  FillMixed(&mixed);
  const std::string expected = WriteFlat(mixed);
  ASSERT_EQ(expected.size(), mixed.ByteSize());
  // Stepping the block size by one moves the block ends through tags, lengths, fixed values and
  // payloads, so values get split at many different points. The output must not depend on where
  // the splits fall.
  for (int block = 1; block <= 20; ++block) {
    SCOPED_TRACE(block);
    EXPECT_EQ(WriteThroughBlocks(
                  [&](uint8_t* p, ChunkedSerializeOutput* o) {
                    return mixed.WriteToBuffer(p, o);
                  },
                  expected.size(), block),
              expected);
  }
}

TEST(UnknownFieldSetTest, MessageSetItemsWriteOnlyLengthDelimitedEntries) {
  UnknownFieldSet set;
  EXPECT_EQ(set.MessageSetByteSize(), 0u);
  set.AppendVarint(1000, 5);
  set.AppendLengthDelimited(1000)->assign("xy");
  // The varint entry adds nothing. The string entry takes 1 byte for the group start, 1 + 2 for
  // the type id 1000, 1 + 1 + 2 for the payload with its tag and length, and 1 for the group end.
  EXPECT_EQ(set.MessageSetByteSize(), 9u);
  // The set is captured by reference, so the same function also writes the entry appended further
  // down.
  const auto write = [&](uint8_t* p, ChunkedSerializeOutput* o) {
    return set.WriteMessageSetItems(p, o);
  };
  EXPECT_EQ(Hex(WriteThroughBlocks(write, 9, -1)),
            "0B 10 E8 07 1A 02 78 79 0C");

  // A type id using all 32 bits and a payload longer than any block.
  set.AppendLengthDelimited(0xffffffffu)->assign(300, 'p');
  const std::string one_block =
      WriteThroughBlocks(write, set.MessageSetByteSize(), -1);
  EXPECT_EQ(one_block.size(), set.MessageSetByteSize());
  // The first item fills bytes 0 to 8, so the second starts at 9. Its type id takes five bytes, FF
  // FF FF FF 0F, and the payload length 300 is AC 02.
  EXPECT_EQ(Hex(one_block.substr(9, 10)), "0B 10 FF FF FF FF 0F 1A AC 02");
  for (int block = 1; block <= 20; ++block) {
    EXPECT_EQ(WriteThroughBlocks(write, one_block.size(), block), one_block)
        << block;
  }
}

TEST(UnknownFieldSetTest, AppendCopiesFromMakesIndependentDeepCopies) {
  UnknownFieldSet source;
  FillMixed(&source);
  const std::string original = WriteFlat(source);

  UnknownFieldSet copy;
  // This entry shifts every copied index up by one and shows that copies are appended after
  // existing content. It takes three bytes, since the tag 99 * 8 = 792 needs two, which is why the
  // comparison skips three.
  copy.AppendVarint(99, 1);
  copy.AppendCopiesFrom(source);
  ASSERT_EQ(copy.field_count(), 1 + source.field_count());
  EXPECT_EQ(WriteFlat(copy).substr(3), original);  // after 99: 1

  // Changing and removing what the copy owns leaves the source alone.
  copy.mutable_field(4)->value.length_delimited->assign("changed");
  UnknownFieldSet* copied_group = copy.mutable_field(5)->value.group;
  EXPECT_NE(copied_group, source.field(4).value.group);
  copied_group->mutable_field(1)->value.length_delimited->clear();
  // The copied group is emptied before its parent removes it, so the parent must cope with a group
  // that has already freed its own values.
  copied_group->RemoveAll();
  copy.RemoveAll();
  EXPECT_EQ(WriteFlat(source), original);

  // Appending a set to itself doubles it, each half owning its own values.
  source.AppendCopiesFrom(source);
  EXPECT_EQ(WriteFlat(source), original + original);
  // Entry 3 + 7 is the copy of entry 3, the long string. Two entries sharing one pointer would
  // both try to free it.
  EXPECT_NE(source.field(3).value.length_delimited,
            source.field(3 + 7).value.length_delimited);

  UnknownFieldSet single;
  single.AppendCopyOf(source.field(4));
  // The argument refers into the array that this call may replace, so its contents must be read
  // while the old storage is still alive.
  single.AppendCopyOf(single.field(0));  // its own entry, across a growth
  EXPECT_EQ(single.field_count(), 2);
  EXPECT_NE(single.field(0).value.group, single.field(1).value.group);
  // A group's ByteSize leaves out its own start and end tags. Those are one byte each for number
  // 5, so two copies add four.
  EXPECT_EQ(WriteFlat(single).size(), 2 * source.field(4).value.group->ByteSize() + 4);
}

TEST(UnknownFieldSetTest, RemoveAllFreesEveryLevelAndKeepsCapacity) {
  UnknownFieldSet set;
  FillMixed(&set);
  const Entry* storage = set.begin();
  const int count = set.field_count();
  set.RemoveAll();
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set.ByteSize(), 0u);
  FillMixed(&set);  // refills the same array: no growth was needed
  EXPECT_EQ(set.begin(), storage);
  EXPECT_EQ(set.field_count(), count);
}

TEST(UnknownFieldSetTest, RemoveRangeNumberTakeAllAndSwap) {
  const auto numbers = [](const UnknownFieldSet& set) {
    std::string text;
    for (const Entry& e : set) text += std::to_string(e.number) + ",";
    return text;
  };
  UnknownFieldSet set;
  FillMixed(&set);  // numbers 1 2 3 4 5 1 536870911
  // Both entries numbered 1 go, at index 0 and index 5, and the rest keep their order.
  set.RemoveNumber(1);
  EXPECT_EQ(numbers(set), "2,3,4,5,536870911,");
  // The arguments are a start index and a count, not field numbers.
  set.RemoveRange(1, 2);  // drops 3 and the long string
  EXPECT_EQ(numbers(set), "2,5,536870911,");
  set.RemoveRange(2, 100);  // clamped to the end
  set.RemoveRange(-3, 1);   // nothing before the start
  EXPECT_EQ(numbers(set), "2,5,");

  UnknownFieldSet other;
  other.AppendLengthDelimited(8)->assign("moved");
  // Kept to show that the string object itself changes owner. After TakeAllFrom only `set` may
  // free it.
  const std::string* moved = other.field(0).value.length_delimited;
  set.TakeAllFrom(&other);
  EXPECT_TRUE(other.empty());
  EXPECT_EQ(numbers(set), "2,5,8,");
  EXPECT_EQ(set.field(2).value.length_delimited, moved);  // not copied

  // Into an empty set, TakeAllFrom hands over the array itself.
  UnknownFieldSet empty;
  const Entry* storage = set.begin();
  empty.TakeAllFrom(&set);
  EXPECT_EQ(empty.begin(), storage);
  EXPECT_TRUE(set.empty());

  // A set whose array was handed over can be filled again, which gives Swap two non-empty sides to
  // exchange.
  set.AppendVarint(9, 9);
  set.Swap(&empty);
  EXPECT_EQ(numbers(set), "2,5,8,");
  EXPECT_EQ(numbers(empty), "9,");
}

TEST(UnknownFieldSetTest, SpaceEstimateAndSharedEmptySet) {
  UnknownFieldSet set;
  // An empty set that never grew owns nothing, while SpaceUsedBytes also counts the set object
  // itself.
  EXPECT_EQ(set.OwnedSpaceBytes(), 0u);
  EXPECT_EQ(set.SpaceUsedBytes(), static_cast<int>(sizeof(UnknownFieldSet)));
  set.AppendVarint(1, 1);
  set.AppendLengthDelimited(2)->assign(100, 'a');
  set.AppendGroup(3)->AppendFixed64(1, 1);
  // What the group reports for itself: a set object and one entry. The fixed64 value lives inside
  // the entry and adds nothing. The outer sum adds a further set object for the group, and for the
  // string its object plus its heap bytes.
  const size_t nested = sizeof(UnknownFieldSet) + sizeof(Entry);
  EXPECT_EQ(set.OwnedSpaceBytes(),
            sizeof(UnknownFieldSet) + 3 * sizeof(Entry) + sizeof(std::string) +
                internal::HeapBytesOfString(*set.field(1).value.length_delimited) +
                sizeof(UnknownFieldSet) + nested);

  const UnknownFieldSet& shared = UnknownFieldSet::EmptyInstance();
  EXPECT_EQ(&shared, &UnknownFieldSet::EmptyInstance());
  EXPECT_TRUE(shared.empty());
}

// --- The container behind the metadata word ----------------------------------------

TEST(UnknownFieldContainerTest, HeapContainerIsCreatedOnDemandAndFreed) {
  UnknownFieldSet source;
  FillMixed(&source);
  InternalMetadata metadata;
  // Starts at -1, which no call here stores, so reading 10 afterwards proves that the cache was
  // written.
  internal::CachedSize cached(-1);
  // Without a container the size passes through unchanged, and asking for it must not create one.
  EXPECT_EQ(UnknownFieldSet::AddSizeAndCache(metadata, 10, &cached), 10u);
  EXPECT_EQ(cached.Get(), 10);
  EXPECT_FALSE(metadata.have_unknown_fields());

  UnknownFieldSet::MergeIntoMetadata(source, &metadata);
  ASSERT_TRUE(metadata.have_unknown_fields());
  EXPECT_EQ(metadata.arena(), nullptr);
  // This reference follows the container, not its contents, so it stays good through the merge,
  // swap and reset below and shows their effect.
  const UnknownFieldSet& held =
      metadata.unknown_fields<UnknownFieldSet>(&UnknownFieldSet::EmptyInstance);
  EXPECT_EQ(WriteFlat(held), WriteFlat(source));
  EXPECT_EQ(UnknownFieldSet::AddSizeAndCache(metadata, 10, &cached),
            10 + source.ByteSize());
  EXPECT_EQ(cached.Get(), static_cast<int32_t>(10 + source.ByteSize()));

  // A total beyond 32 bits is returned whole and cached cut to 32 bits.
  EXPECT_EQ(UnknownFieldSet::AddSizeAndCache(metadata, uint64_t{1} << 32,
                                             &cached),
            (uint64_t{1} << 32) + source.ByteSize());
  EXPECT_EQ(cached.Get(), static_cast<int32_t>(source.ByteSize()));

  metadata.MergeUnknown<UnknownFieldSet>(source);  // appended after
  EXPECT_EQ(held.field_count(), 2 * source.field_count());
  UnknownFieldSet outside;
  outside.AppendVarint(42, 1);
  // The contents trade places while the container stays where it is: `held` now sees the single
  // entry, and `outside` gets the 14 merged ones.
  metadata.SwapUnknown<UnknownFieldSet>(&outside);
  EXPECT_EQ(held.field_count(), 1);
  EXPECT_EQ(outside.field_count(), 2 * source.field_count());
  metadata.ResetUnknown<UnknownFieldSet>();
  EXPECT_TRUE(held.empty());
  EXPECT_TRUE(metadata.have_unknown_fields());  // clearing keeps the container
  // Refilled so that Delete has strings and nested groups to free. `held` dangles after that call
  // and must not be read.
  metadata.MergeUnknown<UnknownFieldSet>(source);
  metadata.Delete<UnknownFieldSet>();  // frees the container and its values
}

TEST(UnknownFieldContainerTest, ArenaContainerIsFreedByTheArena) {
  UnknownFieldSet source;
  FillMixed(&source);
  for (const bool message_owned : {false, true}) {
    SCOPED_TRACE(message_owned);
    // A new arena for each round, so its cleanup runs at the end of that round. It is declared
    // before the metadata and therefore outlives it.
    Arena arena;
    InternalMetadata metadata(&arena, message_owned);
    UnknownFieldSet* set = metadata.mutable_unknown_fields<UnknownFieldSet>();
    EXPECT_EQ(metadata.arena(), &arena);
    // Creating the container changes what the metadata word points to, yet both the arena and the
    // ownership tag must still be readable from it.
    EXPECT_EQ(metadata.HasMessageOwnedArenaTag(), message_owned);
    set->AppendCopiesFrom(source);
    set->AppendLengthDelimited(9)->assign(1000, 'h');  // heap, not arena
    // Not the metadata's to free: the arena's cleanup empties the set.
    metadata.Delete<UnknownFieldSet>();
    // `set` can still be read because Delete leaves an arena's container alone: seven copied
    // entries and the extra string.
    EXPECT_EQ(set->field_count(), source.field_count() + 1);
  }
  // Reset runs the cleanup too, and the arena stays usable.
  Arena arena;
  InternalMetadata metadata(&arena);
  metadata.mutable_unknown_fields<UnknownFieldSet>()->AppendCopiesFrom(source);
  // Reset ends the life of the container, so `metadata` must not be used after this. A new
  // metadata word is built on the same arena instead.
  arena.Reset();
  InternalMetadata again(&arena);
  again.mutable_unknown_fields<UnknownFieldSet>()->AppendCopiesFrom(source);
}

}  // namespace
}  // namespace veltra::tarvex
