/*
 * Exercises RepeatedField directly, from its capacity rules to its element operations. Growth is
 * checked first, both through fields and through the internal size functions, because later tests
 * rely on the minimum capacity of four. The rest covers operations that move or replace storage:
 * adding an element of the field to itself, resizing, erasing, and swapping or moving between heap
 * and arena. Contents are compared as vectors, and failed index checks are caught as exceptions.
 */
#include "veltra/tarvex/repeated_field.h"

#include <climits>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

template <typename T>
std::vector<T> Values(const RepeatedField<T>& field) {
  return std::vector<T>(field.begin(), field.end());
}

// The new capacity is the largest of four, twice the old capacity and the request. From 8, a
// request for 9 gives 16, while 17 gives 17.
TEST(RepeatedFieldTest, GrowthStartsAtFourThenDoublesOrMeetsTheRequest) {
  struct Case {
    int capacity_before;  // reached with EnsureCapacity first (0: none)
    int request;
    int expected;
  };
  const Case kCases[] = {
      {0, 1, 4}, {0, 3, 4}, {0, 4, 4}, {0, 5, 5},
      {4, 5, 8},   // the fifth element doubles
      {8, 17, 17}, // a request beyond double is met exactly
      {8, 9, 16},
  };
  for (const Case& c : kCases) {
    RepeatedField<double> field;
    if (c.capacity_before > 0) field.EnsureCapacity(c.capacity_before);
    field.EnsureCapacity(c.request);
    EXPECT_EQ(field.Capacity(), c.expected)
        << c.capacity_before << " -> " << c.request;
  }
  RepeatedField<bool> flags;
  flags.Add(true);
  EXPECT_EQ(flags.Capacity(), 4);  // the minimum holds for bool too
}

TEST(RepeatedFieldTest, CapacityClampsAtInt32MaxAndSizesIn64Bits) {
  // Doubling 0x3fffffff still fits in an int32. Doubling 0x40000000 would give 2^31, so the next
  // case clamps to INT32_MAX.
  EXPECT_EQ(internal::RepeatedCapacityFor(0x3fffffff, 0x40000000), 0x7ffffffe);
  EXPECT_EQ(internal::RepeatedCapacityFor(0x40000000, 0x40000001), INT32_MAX);
  EXPECT_EQ(internal::RepeatedCapacityFor(INT32_MAX - 1, INT32_MAX), INT32_MAX);
  // An 8-byte header plus the elements comes to 17179869184 bytes, which needs 64-bit arithmetic.
  EXPECT_EQ(internal::RepeatedBlockBytes(INT32_MAX, 8),
            8 + uint64_t{INT32_MAX} * 8);
}

TEST(RepeatedFieldTest, AddingOwnElementSurvivesGrowth) {
  RepeatedField<int64_t> field;
  for (int i = 0; i < 4; ++i) field.Add(i + 10);
  // The field is full at four elements and the argument refers into the old block, so its value
  // must be read before that block is released.
  field.Add(field[0]);  // the storage moves during this call
  EXPECT_EQ(Values(field), (std::vector<int64_t>{10, 11, 12, 13, 10}));

  field.Clear();
  const int64_t* storage = field.Data();
  field.Add(7);
  EXPECT_EQ(field.Data(), storage);  // Clear keeps the block
}

TEST(RepeatedFieldTest, ResizeTruncateExtractAndErase) {
  RepeatedField<int> field;
  field.Truncate(0);
  EXPECT_TRUE(field.IsEmpty());

  field.Resize(3, 7);
  // Only the added positions take the fill value; the three 7s stay.
  field.Resize(5, 9);
  EXPECT_EQ(Values(field), (std::vector<int>{7, 7, 7, 9, 9}));
  field.Resize(2, 0);
  EXPECT_EQ(Values(field), (std::vector<int>{7, 7}));

  field.Clear();
  for (int v : {1, 2, 3, 4, 5}) field.Add(v);
  int out[2] = {0, 0};
  // A count of zero writes nothing to out and removes nothing.
  field.ExtractRange(1, 0, out);
  EXPECT_EQ(out[0], 0);
  field.ExtractRange(1, 2, out);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(Values(field), (std::vector<int>{1, 4, 5}));

  // Removes the 4 and returns the position of the element that moved into its place.
  auto next = field.Erase(field.begin() + 1);
  EXPECT_EQ(*next, 5);
  EXPECT_EQ(Values(field), (std::vector<int>{1, 5}));
}

TEST(RepeatedFieldTest, ArenaFieldsKeepTheirArena) {
  Arena arena;
  RepeatedField<int> on_arena(&arena);
  EXPECT_EQ(on_arena.OwningArena(), &arena);
  for (int i = 0; i < 6; ++i) on_arena.Add(i);
  EXPECT_EQ(on_arena.OwningArena(), &arena);
  // Six elements grow the block from 4 to 8, so it takes 8 * 4 bytes plus the 8-byte header.
  EXPECT_EQ(on_arena.SpaceUsedByElements(), 8u * 4 + 8);
  EXPECT_GT(arena.SpaceUsed(), 0u);

  RepeatedField<int> on_heap;
  EXPECT_EQ(on_heap.OwningArena(), nullptr);
  on_heap.Add(100);
  // Values change places, but each field stays with its own arena or the heap.
  on_heap.Swap(&on_arena);
  EXPECT_EQ(Values(on_heap), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Values(on_arena), (std::vector<int>{100}));
  EXPECT_EQ(on_heap.OwningArena(), nullptr);
  EXPECT_EQ(on_arena.OwningArena(), &arena);

  // Copies are heap fields; moving from an arena field copies.
  RepeatedField<int> copy(on_arena);
  EXPECT_EQ(copy.OwningArena(), nullptr);
  RepeatedField<int> moved(std::move(on_arena));
  EXPECT_EQ(Values(moved), (std::vector<int>{100}));
  EXPECT_EQ(Values(on_arena), (std::vector<int>{100}));
  // Moving from a heap field takes its block.
  RepeatedField<int> taken(std::move(on_heap));
  EXPECT_EQ(taken.Size(), 6);
  EXPECT_EQ(on_heap.Capacity(), 0);
  EXPECT_TRUE(on_heap.IsEmpty());
}

TEST(RepeatedFieldTest, CheckedAccessRejectsBadIndexes) {
  // Turns off the log handler for the failures provoked below; the last line of the test puts the
  // default back for later tests.
  SetLogHandler(nullptr);
  RepeatedField<float> field;
  field.Add(1.5f);
  EXPECT_EQ(field.At(0), 1.5f);
  // With one element, -1 fails the lower bound and 1, equal to the size, fails the upper.
  for (int bad : {-1, 1}) {
    try {
      field.At(bad);
      ADD_FAILURE() << bad;
    } catch (const FatalException& e) {
      EXPECT_EQ(e.message(), bad < 0 ? "CHECK failed: (index) >= (0): "
                                     : "CHECK failed: (index) < (current_size_): ");
    }
  }
  SetLogHandler(&DefaultLogHandler);
}

}  // namespace
}  // namespace veltra::tarvex
