// ExtensionSet storage, typed accessors, clear, merge, swap and the
// initialization check, on heap and arena sets.
#include "veltra/tarvex/extension_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/tarvex/extension_test_util.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::internal {
namespace {

using test::TestPayload;

// Runs `action` and turns the FatalException it is expected to throw into "position: message"
// text, so a test can compare both in one string. Without a throw the fixed "no fatal record" text
// comes back and the comparison fails.
template <typename Action>
std::string FatalOf(Action action) {
  // The handler is global state: null is installed so the expected record is not passed to a
  // handler, and the former one is put back before returning.
  LogHandler previous = SetLogHandler(nullptr);
  std::string result = "no fatal record";
  try {
    action();
  } catch (const FatalException& e) {
    result = std::to_string(e.line()) + ": " + e.message();
  }
  SetLogHandler(previous);
  return result;
}

struct Captured {
  int line = 0;
  std::string text;
};
// A global, because the handler is a plain function that gets no context argument. Each record
// overwrites the one before.
Captured last_log;
void CaptureLog(LogLevel, const char*, int32_t line, const std::string& text) {
  last_log = {line, text};
}

// --- Storage --------------------------------------------------------------

TEST(ExtensionSetStorageTest, FlatArrayStaysSortedAndGrowsByFour) {
  ExtensionSet set;
  set.SetInt32(5, WireFormatLite::TYPE_INT32, 50, nullptr);
  EXPECT_EQ(set.flat_capacity(), 1);
  set.SetInt32(3, WireFormatLite::TYPE_INT32, 30, nullptr);
  set.SetInt32(9, WireFormatLite::TYPE_INT32, 90, nullptr);
  // Capacity goes from 1 to 4 when the second record arrives, so the third fits without another
  // growth.
  EXPECT_EQ(set.flat_capacity(), 4);
  EXPECT_EQ(set.flat_size(), 3);
  std::string order;
  set.ForEach([&order](int number, const ExtensionSet::Extension&) {
    order += std::to_string(number) + " ";
  });
  EXPECT_EQ(order, "3 5 9 ");
  // Inserting 3 pushed 5 up by one, and 9 went to the end; each value must have moved along with
  // its number.
  EXPECT_EQ(set.GetInt32(3, WireFormatLite::TYPE_INT32, 0), 30);
  EXPECT_EQ(set.GetInt32(9, WireFormatLite::TYPE_INT32, 0), 90);
  EXPECT_EQ(set.FindOrNull(4), nullptr);
  EXPECT_EQ(set.FindOrNull(10), nullptr);

  set.Erase(4);  // absent: nothing changes
  EXPECT_EQ(set.flat_size(), 3);
  // Removing the middle entry closes the gap, so 9 now has to be found one place earlier.
  set.Erase(5);
  EXPECT_EQ(set.flat_size(), 2);
  EXPECT_FALSE(set.Has(5));
  EXPECT_EQ(set.GetInt32(9, WireFormatLite::TYPE_INT32, 0), 90);
}

// Insert remembers where it last found or made an entry and looks there
// first; whatever order numbers come in, with erasures and growth between
// them, every number must land once, in order, and be found again.
TEST(ExtensionSetStorageTest, InsertKeepsOrderInAnyArrivalOrder) {
  // The rows run upward, downward, mixed, evens before odds, and with negative numbers and
  // repeats. The first four hold 17 distinct numbers, so a capacity that goes 1, 4, 16, 64 has to
  // grow again at the very last insertion.
  const std::vector<std::vector<int>> orders = {
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
      {17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
      {5, 1, 9, 3, 7, 2, 8, 4, 6, 40, 20, 30, 10, 11, 12, 13, 14},
      {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 1, 3, 5, 7, 9, 11, 13},
      {-5, 100, -200, 3, 3, 100, -5, 7, 50, 60, 70, 8, 9, 10, 11, 1, 0},
  };
  for (const std::vector<int>& order : orders) {
    ExtensionSet set;
    std::set<int> expected;
    // In the second round just the two numbers erased at the end of the first are new again; the
    // rest must be found in place.
    for (int round = 0; round < 2; ++round) {
      for (int number : order) {
        auto [extension, inserted] = set.Insert(number);
        EXPECT_EQ(inserted, expected.insert(number).second) << number;
        // Insert hands back a raw record, so type and value are filled in by hand, and for new
        // records alone: writing them again would hide a lookup that returned the wrong record.
        if (inserted) {
          extension->type = WireFormatLite::TYPE_INT32;
          extension->int32_t_value = number * 3;
        }
        EXPECT_EQ(extension->int32_t_value, number * 3) << number;
      }
      // Lookups in a different order than the insertions, then erasures,
      // move the remembered place around.
      for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
        EXPECT_FALSE(set.Insert(*it).second) << *it;
      }
      set.Erase(order[2]);
      expected.erase(order[2]);
      set.Erase(order[0]);
      expected.erase(order[0]);
    }
    std::vector<int> seen;
    set.ForEach([&](int number, const ExtensionSet::Extension& extension) {
      seen.push_back(number);
      EXPECT_EQ(extension.int32_t_value, number * 3);
    });
    // The model iterates in ascending order without repeats, so equality proves both order and
    // uniqueness.
    EXPECT_EQ(seen, std::vector<int>(expected.begin(), expected.end()));
    // Every number around and between the entries: found exactly when present.
    for (int number = -210; number <= 110; ++number) {
      // The range starts below the smallest number used, -200, and ends above the largest, 100, so
      // misses at both ends are covered too.
      const ExtensionSet::Extension* found = set.FindOrNull(number);
      EXPECT_EQ(found != nullptr, expected.count(number) == 1) << number;
      if (found != nullptr) {
        EXPECT_EQ(found->int32_t_value, number * 3);
      }
    }
  }
}

// The parameter picks the storage: true puts the set on the arena, false on the heap.
class MapModeTest : public ::testing::TestWithParam<bool> {};

TEST_P(MapModeTest, SwitchesToMapModeAtEntry257) {
  Arena arena;
  ExtensionSet set(GetParam() ? &arena : nullptr);
  // Inserted in descending order so each insertion moves the whole array.
  for (int number = 256; number >= 1; --number) {
    set.MutableString(number * 2, WireFormatLite::TYPE_STRING, nullptr)->assign(
        std::to_string(number));
  }
  EXPECT_FALSE(set.is_large());
  // 256 entries fill the array exactly; it is still flat, with no room for another.
  EXPECT_EQ(set.flat_capacity(), 256);
  // Number 1 is entry 257 and sorts before all the others. It is also the repeated one that the
  // count at the end relies on.
  set.AddInt32(1, WireFormatLite::TYPE_INT32, false, 7, nullptr);
  EXPECT_TRUE(set.is_large());
  // In map mode this reads as the marker 0xFFFF instead of a count, so the number of entries has
  // to come from NumExtensions.
  EXPECT_EQ(set.flat_size(), 0xFFFF);
  EXPECT_EQ(set.NumExtensions(), 257);
  for (int number = 1; number <= 256; ++number) {
    ASSERT_NE(set.FindOrNull(number * 2), nullptr) << number;
    EXPECT_EQ(set.GetString(number * 2, WireFormatLite::TYPE_STRING, ""), std::to_string(number));
  }
  EXPECT_EQ(set.GetRepeatedInt32(1, WireFormatLite::TYPE_INT32, 0), 7);
  int previous = 0;
  set.ForEach([&previous](int number, const ExtensionSet::Extension&) {
    EXPECT_LT(previous, number);
    previous = number;
  });

  set.Clear();  // keeps map mode and every entry
  EXPECT_TRUE(set.is_large());
  EXPECT_NE(set.FindOrNull(2), nullptr);
  // The string is still stored but marked cleared, so the caller's default is returned.
  EXPECT_EQ(set.GetString(2, WireFormatLite::TYPE_STRING, "default"), "default");

  for (int number = 1; number <= 256; ++number) {
    set.ClearExtension(number * 2);
  }
  // Erasing every entry leaves an empty map, still in map mode. Values are
  // handed off (or owned by the arena) before erasing.
  ExtensionSet other(set.GetArena());
  for (int number = 1; number <= 512; ++number) {
    // Both sets share an arena or both have none. A number present on one side alone moves over
    // and is erased here, so after 512 calls all 257 entries are gone; the odd numbers above 1
    // exist on neither side.
    set.SwapExtension(&other, number);
  }
  EXPECT_TRUE(set.is_large());
  EXPECT_EQ(set.NumExtensions(), 0);
  EXPECT_EQ(other.NumExtensions(), 1);  // only the repeated entry counts
}

INSTANTIATE_TEST_SUITE_P(HeapAndArena, MapModeTest, ::testing::Bool());

TEST(ExtensionSetStorageTest, ClearedEntriesStayFindable) {
  ExtensionSet set;
  set.SetInt32(1, WireFormatLite::TYPE_INT32, 5, nullptr);
  set.AddInt32(2, WireFormatLite::TYPE_INT32, false, 1, nullptr);
  set.AddInt32(2, WireFormatLite::TYPE_INT32, false, 2, nullptr);
  set.AddInt32(2, WireFormatLite::TYPE_INT32, false, 3, nullptr);
  set.ClearExtension(1);
  set.ClearExtension(2);
  EXPECT_FALSE(set.Has(1));
  // A cleared singular entry keeps its record and type but reads as absent, so the caller's
  // default -4 comes back. An emptied repeated entry differs: Has stays true and it still counts,
  // with size 0.
  EXPECT_NE(set.FindOrNull(1), nullptr);
  EXPECT_EQ(set.GetInt32(1, WireFormatLite::TYPE_INT32, -4), -4);
  EXPECT_TRUE(set.Has(2));
  EXPECT_EQ(set.RepeatedSize(2, WireFormatLite::TYPE_INT32), 0);
  EXPECT_EQ(set.NumExtensions(), 1);

  LogHandler previous = SetLogHandler(&CaptureLog);
  // Both lookups log, but with different results: an absent number returns 0, while a cleared one
  // still has a record and returns its type.
  EXPECT_EQ(set.ExtensionType(7), 0);
  EXPECT_EQ(last_log.line, 266);
  EXPECT_EQ(last_log.text,
            "Don't lookup extension types if they aren't present (1). ");
  EXPECT_EQ(set.ExtensionType(1), WireFormatLite::TYPE_INT32);
  EXPECT_EQ(last_log.line, 270);
  EXPECT_EQ(last_log.text,
            "Don't lookup extension types if they aren't present (2). ");
  SetLogHandler(previous);

  set.SetInt32(1, WireFormatLite::TYPE_INT32, 8, nullptr);
  EXPECT_TRUE(set.Has(1));
  EXPECT_EQ(set.GetInt32(1, WireFormatLite::TYPE_INT32, 0), 8);
}

// Clear visits only the records that may have been set since the last Clear
// (kept by classes of index modulo 32, so a class holds several records in
// sets of more than 32). Each way of setting a record again must reach the
// next Clear, whether the record keeps its index or others move around it;
// the set then reads as cleared, as a new set does.
TEST(ExtensionSetStorageTest, ClearSeesEveryRecordSetSinceTheLastClear) {
  const TestPayload& prototype = TestPayload::default_instance();
  // Messages under even numbers, int32 values under odd ones.
  const auto set_record = [&prototype](ExtensionSet* s, int number, int value) {
    // The two kinds are cleared differently: an int32 record is just marked, a message must also
    // have its fields emptied, and the checks below look at both.
    if (number % 2 == 1) {
      s->SetInt32(number, WireFormatLite::TYPE_INT32, value, nullptr);
      return;
    }
    static_cast<TestPayload*>(
        s->MutableMessage(number, WireFormatLite::TYPE_MESSAGE, prototype, nullptr))
        ->set_value(value);
  };
  // Each entry sets a value again in a set that has been cleared; the lambdas capture nothing so
  // that they fit a plain function pointer.
  const struct {
    const char* name;
    void (*set_again)(ExtensionSet* s, int number);
  } kWays[] = {
      {"set through the accessors",
       [](ExtensionSet* s, int number) {
         if (number % 2 == 1) {
           s->SetInt32(number, WireFormatLite::TYPE_INT32, 9, nullptr);
         } else {
           static_cast<TestPayload*>(s->MutableMessage(number, WireFormatLite::TYPE_MESSAGE,
                                                       TestPayload::default_instance(), nullptr))
               ->set_value(9);
         }
       }},
      {"merged from another set",
       [](ExtensionSet* s, int number) {
         ExtensionSet other(s->GetArena());
         if (number % 2 == 1) {
           other.SetInt32(number, WireFormatLite::TYPE_INT32, 9, nullptr);
         } else {
           static_cast<TestPayload*>(other.MutableMessage(number, WireFormatLite::TYPE_MESSAGE,
                                                          TestPayload::default_instance(),
                                                          nullptr))
               ->set_value(9);
         }
         s->MergeFrom(other);
       }},
      {"swapped in from another set",
       [](ExtensionSet* s, int number) {
         // With the same arena on both sides the swap moves the records themselves, so a record
         // enters `s` already set, without going through its accessors.
         ExtensionSet other(s->GetArena());
         other.SetInt32(number, WireFormatLite::TYPE_INT32, 9, nullptr);
         const ExtensionSet::Extension* record = s->FindOrNull(number);
         // ReleaseMessage returns an object the caller owns, hence the delete, in arena sets too.
         if (record != nullptr && record->type == WireFormatLite::TYPE_MESSAGE) {
           // Released first (the record goes, the ones after it move), then
           // an int32 record swapped in under the same number.
           delete s->ReleaseMessage(number, TestPayload::default_instance());
         }
         s->SwapExtension(&other, number);
       }},
      {"set, then the first message record removed",
       [](ExtensionSet* s, int number) {
         // An even number is mapped to the odd one below it, so the record set here is an int32: 4
         // sets 3, 7 sets 7.
         s->SetInt32(number % 2 == 1 ? number : number - 1, WireFormatLite::TYPE_INT32, 9,
                     nullptr);
         // Every record after it, those set before in this round too, moves
         // down by one.
         for (int first = 2; first < number; first += 2) {
           // Looks for the lowest message record still there. A call with 4 sets number 3 at index
           // 2, then releases number 2, and 3 ends at index 1; the note that it was set has to
           // follow it.
           const ExtensionSet::Extension* record = s->FindOrNull(first);
           if (record != nullptr && record->type == WireFormatLite::TYPE_MESSAGE) {
             delete s->ReleaseMessage(first, TestPayload::default_instance());
             break;
           }
         }
       }},
  };
  for (const auto& way : kWays) {
    // With the repeated record added, the sets hold 6, 33, 34 and 71 records: index 32 shares
    // class 0 with index 0, and in the largest set a class can hold three, such as 0, 32 and 64.
    for (const int size : {5, 32, 33, 70}) {
      for (const bool on_arena : {false, true}) {
        SCOPED_TRACE(std::string(way.name) + ", " + std::to_string(size) + " records" +
                     (on_arena ? ", arena" : ""));
        Arena arena;
        ExtensionSet set(on_arena ? &arena : nullptr);
        for (int number = 1; number <= size; ++number) set_record(&set, number, number);
        set.AddInt32(size + 1, WireFormatLite::TYPE_INT32, false, 1, nullptr);
        // Starts the rounds from a set with nothing marked, so what a later Clear misses is a
        // record set in that round.
        set.Clear();
        // Steps of three pass disjoint numbers: 1, 4, 7, then 2, 5, 8, then 3, 6, 9. What was
        // cleared in an earlier round must still read as cleared in the later ones.
        for (int round = 0; round < 3; ++round) {
          // Different records each round, in classes of every kind.
          for (int number = 1 + round; number <= size; number += 3) way.set_again(&set, number);
          set.AddInt32(size + 1, WireFormatLite::TYPE_INT32, false, 2, nullptr);
          set.Clear();
          for (int number = 1; number <= size; ++number) {
            EXPECT_FALSE(set.Has(number)) << number;
            const ExtensionSet::Extension* record = set.FindOrNull(number);
            // The last two ways replace message records with int32 ones or remove them, so the
            // record's type has to be looked up before its content is checked. An unset value
            // shows that Clear emptied the message and did not just mark the record.
            if (record != nullptr && record->type == WireFormatLite::TYPE_MESSAGE) {
              EXPECT_FALSE(static_cast<const TestPayload&>(set.GetMessage(number, prototype))
                               .has_value())
                  << number;
            }
          }
          EXPECT_EQ(set.RepeatedSize(size + 1, WireFormatLite::TYPE_INT32), 0);
          EXPECT_EQ(set.NumExtensions(), 1);  // the repeated record
          EXPECT_EQ(set.ByteSize(), 0u);
        }
      }
    }
  }
}

// --- Typed scalar accessors ---------------------------------------------------

// The members of one scalar family.
template <typename T>
struct FamilyMembers {
  // Pointers to the accessors of one family, with T fixing their signatures, so that Exercise
  // needs no code per type.
  T (ExtensionSet::*get)(int, uint8_t, T) const;
  const T& (ExtensionSet::*get_reference)(int, uint8_t, const T&) const;
  void (ExtensionSet::*set)(int, uint8_t, T, const FieldDescriptor*);
  void (ExtensionSet::*add)(int, uint8_t, bool, T, const FieldDescriptor*);
  T (ExtensionSet::*get_repeated)(int, uint8_t, int) const;
  void (ExtensionSet::*set_repeated)(int, uint8_t, int, T);
};

// Set, get (with default), reference, append, repeated get/set, swap and
// removal; returns the failed checks.
template <typename T>
std::string Exercise(ExtensionSet* s, uint8_t type, T a, T b,
                     FamilyMembers<T> m) {
  // Failures are gathered as text instead of asserted, so the caller can name the family and
  // storage next to them; an empty string means success.
  std::string failures;
  auto expect = [&failures](bool ok, const char* what) {
    if (!ok) failures += std::string(what) + "; ";
  };
  // `a` doubles as the default and must differ from `b` and from T{}; otherwise checks such as the
  // overwritten element could not tell the values apart. Floating-point values can be compared
  // exactly because they are stored and read back without arithmetic.
  expect((s->*m.get)(1, type, a) == a, "absent returns default");
  // The address is compared because an absent entry must return the caller's own object, not a
  // copy.
  expect(&(s->*m.get_reference)(1, type, a) == &a, "absent reference is default's");
  (s->*m.set)(1, type, b, nullptr);
  expect((s->*m.get)(1, type, a) == b, "set value read back");
  expect((s->*m.get_reference)(1, type, a) == b, "reference reads stored value");
  s->ClearExtension(1);
  expect((s->*m.get)(1, type, a) == a, "cleared returns default");
  (s->*m.add)(2, type, true, a, nullptr);
  (s->*m.add)(2, type, false, b, nullptr);
  (s->*m.add)(2, type, false, T{}, nullptr);
  expect(s->RepeatedSize(2, type) == 3, "three appended");
  // The first append passes true and the two after it pass false; the flag is taken when the entry
  // is created.
  expect(s->FindOrNull(2)->is_packed, "first packed flag kept");
  expect((s->*m.get_repeated)(2, type, 1) == b, "element 1");
  (s->*m.set_repeated)(2, type, 2, a);
  expect((s->*m.get_repeated)(2, type, 2) == a, "element overwritten");
  s->SwapElements(2, type, 0, 1);
  expect((s->*m.get_repeated)(2, type, 0) == b && (s->*m.get_repeated)(2, type, 1) == a,
         "elements swapped");
  s->RemoveLast(2, type);
  expect(s->RepeatedSize(2, type) == 2, "last removed");
  return failures;
}

struct ScalarFamily {
  const char* name;
  std::string (*exercise)(ExtensionSet* set);
};

using ES = ExtensionSet;
// Values such as -(2^40) and -1e300 would not survive a pass through int32 or float, so an
// accessor of the wrong width shows up.
const ScalarFamily kScalarFamilies[] = {
    {"Int32",
     [](ES* s) {
       return Exercise<int32_t>(
           s, WireFormatLite::TYPE_INT32, -7, 1 << 30,
           {&ES::GetInt32, &ES::GetInt32Reference, &ES::SetInt32, &ES::AddInt32,
            &ES::GetRepeatedInt32, &ES::SetRepeatedInt32});
     }},
    {"Int64",
     [](ES* s) {
       return Exercise<int64_t>(
           s, WireFormatLite::TYPE_SINT64, -(int64_t{1} << 40), 9,
           {&ES::GetInt64, &ES::GetInt64Reference, &ES::SetInt64, &ES::AddInt64,
            &ES::GetRepeatedInt64, &ES::SetRepeatedInt64});
     }},
    {"UInt32",
     [](ES* s) {
       return Exercise<uint32_t>(
           s, WireFormatLite::TYPE_FIXED32, 0xFFFFFFFFu, 3u,
           {&ES::GetUInt32, &ES::GetUInt32Reference, &ES::SetUInt32,
            &ES::AddUInt32, &ES::GetRepeatedUInt32, &ES::SetRepeatedUInt32});
     }},
    {"UInt64",
     [](ES* s) {
       return Exercise<uint64_t>(
           s, WireFormatLite::TYPE_UINT64, ~uint64_t{0}, 4u,
           {&ES::GetUInt64, &ES::GetUInt64Reference, &ES::SetUInt64,
            &ES::AddUInt64, &ES::GetRepeatedUInt64, &ES::SetRepeatedUInt64});
     }},
    {"Float",
     [](ES* s) {
       return Exercise<float>(
           s, WireFormatLite::TYPE_FLOAT, -0.5f, 1e30f,
           {&ES::GetFloat, &ES::GetFloatReference, &ES::SetFloat, &ES::AddFloat,
            &ES::GetRepeatedFloat, &ES::SetRepeatedFloat});
     }},
    {"Double",
     [](ES* s) {
       return Exercise<double>(
           s, WireFormatLite::TYPE_DOUBLE, 2.5, -1e300,
           {&ES::GetDouble, &ES::GetDoubleReference, &ES::SetDouble,
            &ES::AddDouble, &ES::GetRepeatedDouble, &ES::SetRepeatedDouble});
     }},
    {"Bool",
     [](ES* s) {
       return Exercise<bool>(
           s, WireFormatLite::TYPE_BOOL, true, false,
           {&ES::GetBool, &ES::GetBoolReference, &ES::SetBool, &ES::AddBool,
            &ES::GetRepeatedBool, &ES::SetRepeatedBool});
     }},
    {"Enum",
     [](ES* s) {
       return Exercise<int>(
           s, WireFormatLite::TYPE_ENUM, 3, -2,
           {&ES::GetEnum, &ES::GetEnumReference, &ES::SetEnum, &ES::AddEnum,
            &ES::GetRepeatedEnum, &ES::SetRepeatedEnum});
     }},
};

TEST(ExtensionSetAccessorTest, EveryScalarFamilyOnHeapAndArena) {
  for (const ScalarFamily& family : kScalarFamilies) {
    // Exercise expects numbers 1 and 2 to be absent at the start, so each run gets a new set.
    ExtensionSet heap_set;
    EXPECT_EQ(family.exercise(&heap_set), "") << family.name << " (heap)";
    Arena arena;
    ExtensionSet arena_set(&arena);
    EXPECT_EQ(family.exercise(&arena_set), "") << family.name << " (arena)";
  }
}

TEST(ExtensionSetAccessorTest, MissingRepeatedEntriesAreFatal) {
  ExtensionSet set;
  // The message repeats the checked expression as written, and the checks spell null in two ways,
  // so two prefixes are needed.
  const std::string kNull = "CHECK failed: extension != NULL: ";
  const std::string kNullptr = "CHECK failed: extension != nullptr: ";
  const std::string kEmpty = "Index out-of-bounds (field is empty).";
  struct Case {
    std::string (*run)(ExtensionSet*);
    std::string expected;
  };
  // The rows share one set in which number 1 stays absent. The outer lambda captures nothing and
  // fits `run`; the inner one captures `s` for FatalOf. Each expected text starts with the source
  // position reported by the failing check, so it has to change when that check moves.
  const Case cases[] = {
      {[](ExtensionSet* s) {
         return FatalOf([s] { s->GetRepeatedInt32(1, WireFormatLite::TYPE_INT32, 0); });
       },
       "380: " + kNull + kEmpty},
      {[](ExtensionSet* s) {
         return FatalOf([s] { s->SetRepeatedBool(1, WireFormatLite::TYPE_BOOL, 0, 1); });
       },
       "386: " + kNull + kEmpty},
      {[](ExtensionSet* s) {
         return FatalOf([s] { s->GetRepeatedEnum(1, WireFormatLite::TYPE_ENUM, 0); });
       },
       "515: " + kNullptr + kEmpty},
      {[](ExtensionSet* s) {
         return FatalOf([s] { s->GetRepeatedEnumReference(1, WireFormatLite::TYPE_ENUM, 0); });
       },
       "522: " + kNullptr + kEmpty},
      {[](ExtensionSet* s) {
         return FatalOf([s] { s->SetRepeatedEnum(1, WireFormatLite::TYPE_ENUM, 0, 0); });
       },
       "529: " + kNullptr + kEmpty},
      {[](ExtensionSet* s) {
         return FatalOf([s] { s->GetRepeatedString(1, WireFormatLite::TYPE_STRING, 0); });
       },
       "584: " + kNull + kEmpty},
      {[](ExtensionSet* s) {
         return FatalOf([s] { s->MutableRepeatedString(1, WireFormatLite::TYPE_STRING, 0); });
       },
       "591: " + kNull + kEmpty},
      {[](ExtensionSet* s) {
         return FatalOf([s] {
           s->GetRepeatedMessage(1, WireFormatLite::TYPE_MESSAGE, &TestPayload::default_instance(),
                                 nullptr, 0);
         });
       },
       "797: " + kNull + kEmpty},
      {[](ExtensionSet* s) {
         return FatalOf([s] {
           s->MutableRepeatedMessage(1, WireFormatLite::TYPE_MESSAGE,
                                     &TestPayload::default_instance(), nullptr, 0);
         });
       },
       "804: " + kNull + kEmpty},
      {[](ExtensionSet* s) {
         return FatalOf([s] { s->RemoveLast(1, WireFormatLite::TYPE_INT32); });
       },
       "844: " + kNull + kEmpty},
      {[](ExtensionSet* s) {
         return FatalOf([s] { s->ReleaseLast(1, WireFormatLite::TYPE_MESSAGE, nullptr); });
       },
       "883: " + kNull + kEmpty},
      {[](ExtensionSet* s) {
         return FatalOf(
             [s] { s->UnsafeArenaReleaseLast(1, WireFormatLite::TYPE_MESSAGE, nullptr); });
       },
       "891: " + kNullptr + kEmpty},
      {[](ExtensionSet* s) {
         return FatalOf([s] { s->SwapElements(1, WireFormatLite::TYPE_INT32, 0, 1); });
       },
       "899: " + kNull + kEmpty},
      {[](ExtensionSet* s) { return FatalOf([s] { s->HandOutRepeatedContainer(1); }); },
       "467: " + kNull + "Extension not found."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(&set), c.expected);
}

// --- Strings and messages -------------------------------------------------------

TEST(ExtensionSetAccessorTest, StringsReuseClearedStorage) {
  ExtensionSet set;
  const std::string kDefault = "dflt";
  *set.MutableString(1, WireFormatLite::TYPE_STRING, nullptr) = "value";
  set.ClearExtension(1);
  // A cleared string yields the caller's default by reference, which is why kDefault is a named
  // object whose address can be compared.
  EXPECT_EQ(&set.GetString(1, WireFormatLite::TYPE_STRING, kDefault), &kDefault);
  std::string* revived = set.MutableString(1, WireFormatLite::TYPE_STRING, nullptr);
  EXPECT_EQ(*revived, "");
  EXPECT_TRUE(set.Has(1));

  std::string* first = set.AddString(2, WireFormatLite::TYPE_BYTES, nullptr);
  *first = "a";
  *set.AddString(2, WireFormatLite::TYPE_BYTES, nullptr) = "b";
  *set.AddString(2, WireFormatLite::TYPE_BYTES, nullptr) = "c";
  const std::string* second = &set.GetRepeatedString(2, WireFormatLite::TYPE_BYTES, 1);
  set.SwapElements(2, WireFormatLite::TYPE_BYTES, 0, 1);
  EXPECT_EQ(&set.GetRepeatedString(2, WireFormatLite::TYPE_BYTES, 0), second);  // pointers moved
  EXPECT_EQ(set.GetRepeatedString(2, WireFormatLite::TYPE_BYTES, 1), "a");
  // Clearing keeps the string objects for reuse. Slot 0 holds the former second string since the
  // swap, so the next AddString returns that one, emptied.
  set.ClearExtension(2);
  EXPECT_EQ(set.AddString(2, WireFormatLite::TYPE_BYTES, nullptr), second);
  EXPECT_EQ(*set.MutableRepeatedString(2, WireFormatLite::TYPE_BYTES, 0), "");
}

TEST(ExtensionSetAccessorTest, MessagesAddReuseAndRelease) {
  for (bool on_arena : {false, true}) {
    Arena arena;
    ExtensionSet set(on_arena ? &arena : nullptr);
    const TestPayload& prototype = TestPayload::default_instance();
    // An absent message gives back the prototype itself; after a clear, further down, the stored
    // object is returned instead, unlike a cleared string, which gives the default.
    EXPECT_EQ(&set.GetMessage(1, prototype), &prototype);
    auto* a = static_cast<TestPayload*>(
        set.MutableMessage(1, WireFormatLite::TYPE_MESSAGE, prototype, nullptr));
    a->set_value(4);
    set.ClearExtension(1);
    EXPECT_FALSE(set.Has(1));
    EXPECT_EQ(&set.GetMessage(1, prototype), a);  // cleared, still stored
    EXPECT_FALSE(a->has_value());

    MessageLite* e0 = set.AddMessage(2, WireFormatLite::TYPE_MESSAGE, prototype, nullptr);
    MessageLite* e1 = set.AddMessage(2, WireFormatLite::TYPE_MESSAGE, prototype, nullptr);
    set.RemoveLast(2, WireFormatLite::TYPE_MESSAGE);
    // RemoveLast shrinks the count but keeps the object, so the next AddMessage returns e1 again;
    // clearing likewise keeps both and hands them out in their old order.
    EXPECT_EQ(set.AddMessage(2, WireFormatLite::TYPE_MESSAGE, prototype, nullptr), e1);
    set.ClearExtension(2);
    EXPECT_EQ(set.AddMessage(2, WireFormatLite::TYPE_MESSAGE, prototype, nullptr), e0);
    EXPECT_EQ(set.AddMessage(2, WireFormatLite::TYPE_MESSAGE, prototype, nullptr), e1);
    static_cast<TestPayload*>(e1)->set_value(11);

    // The caller owns what ReleaseLast returns in both cases.
    std::unique_ptr<MessageLite> last(set.ReleaseLast(2, WireFormatLite::TYPE_MESSAGE, nullptr));
    EXPECT_EQ(static_cast<TestPayload*>(last.get())->value(), 11);
    EXPECT_EQ(set.RepeatedMessagesSize(2, WireFormatLite::TYPE_MESSAGE, &prototype, nullptr), 1);
    // The heap set gives up e1 itself. The arena set cannot, since the arena owns e1, so the
    // caller gets a heap copy carrying the value 11.
    EXPECT_EQ(last.get() == e1, !on_arena);
    if (on_arena) last.reset();  // the arena keeps e1 itself

    set.MutableMessage(3, WireFormatLite::TYPE_MESSAGE, prototype, nullptr);
    static_cast<TestPayload*>(
        set.MutableMessage(3, WireFormatLite::TYPE_MESSAGE, prototype, nullptr))
        ->set_value(9);
    std::unique_ptr<MessageLite> released(set.ReleaseMessage(3, prototype));
    EXPECT_EQ(static_cast<TestPayload*>(released.get())->value(), 9);
    // No owning arena means the unique_ptr may delete it, for the arena set as well.
    EXPECT_EQ(released->GetOwningArena(), nullptr);
    EXPECT_EQ(set.FindOrNull(3), nullptr);
    EXPECT_EQ(set.ReleaseMessage(3, prototype), nullptr);
  }
}

TEST(ExtensionSetAccessorTest, SetAllocatedMessageFollowsOwnership) {
  Arena set_arena;
  Arena other_arena;
  ExtensionSet set(&set_arena);

  auto* heap = new TestPayload();
  set.SetAllocatedMessage(1, WireFormatLite::TYPE_MESSAGE, nullptr, heap);
  EXPECT_EQ(&set.GetMessage(1, TestPayload::default_instance()), heap);  // arena owns it

  // The set cannot take ownership of an object that lives in a different arena, so it stores a
  // copy: another address, the same value 3.
  auto* foreign = test::NewOnArena<TestPayload>(&other_arena);
  foreign->set_value(3);
  set.SetAllocatedMessage(2, WireFormatLite::TYPE_MESSAGE, nullptr, foreign);
  const auto& stored =
      static_cast<const TestPayload&>(set.GetMessage(2, TestPayload::default_instance()));
  EXPECT_NE(&stored, foreign);
  EXPECT_EQ(stored.value(), 3);

  set.SetAllocatedMessage(1, WireFormatLite::TYPE_MESSAGE, nullptr, nullptr);
  EXPECT_FALSE(set.Has(1));
  EXPECT_NE(set.FindOrNull(1), nullptr);

  ExtensionSet heap_set;
  auto* first = new TestPayload();
  heap_set.SetAllocatedMessage(1, WireFormatLite::TYPE_MESSAGE, nullptr, first);
  // Passing the message already held must not delete it, or the entry would point to freed memory.
  heap_set.SetAllocatedMessage(1, WireFormatLite::TYPE_MESSAGE, nullptr, first);  // same one
  heap_set.SetAllocatedMessage(1, WireFormatLite::TYPE_MESSAGE, nullptr, new TestPayload());
  // The replacement was allocated while `first` was still alive, so the two addresses are sure to
  // differ.
  EXPECT_NE(&heap_set.GetMessage(1, TestPayload::default_instance()), first);
}

// --- Whole sets --------------------------------------------------------------------

TEST(ExtensionSetMergeTest, MergeSkipsClearedAndAppendsRepeated) {
  ExtensionSet source;
  source.SetInt32(1, WireFormatLite::TYPE_INT32, 5, nullptr);
  source.SetInt32(2, WireFormatLite::TYPE_INT32, 6, nullptr);
  source.ClearExtension(2);
  source.AddInt32(3, WireFormatLite::TYPE_INT32, false, 1, nullptr);
  source.AddInt32(3, WireFormatLite::TYPE_INT32, false, 2, nullptr);
  *source.AddString(4, WireFormatLite::TYPE_STRING, nullptr) = "s";

  ExtensionSet empty;
  empty.MergeFrom(source);
  EXPECT_EQ(empty.GetInt32(1, WireFormatLite::TYPE_INT32, 0), 5);
  EXPECT_EQ(empty.FindOrNull(2), nullptr);
  EXPECT_EQ(empty.flat_capacity(), 4);  // sized once for the union of 4

  ExtensionSet target;
  target.AddInt32(3, WireFormatLite::TYPE_INT32, false, 3, nullptr);
  target.MergeFrom(source);
  ASSERT_EQ(target.RepeatedSize(3, WireFormatLite::TYPE_INT32), 3);
  // The target's own 3 stays in front and the source's 1 and 2 follow it.
  EXPECT_EQ(target.GetRepeatedInt32(3, WireFormatLite::TYPE_INT32, 0), 3);
  EXPECT_EQ(target.GetRepeatedInt32(3, WireFormatLite::TYPE_INT32, 1), 1);
  EXPECT_EQ(target.GetRepeatedInt32(3, WireFormatLite::TYPE_INT32, 2), 2);
  EXPECT_EQ(target.GetRepeatedString(4, WireFormatLite::TYPE_STRING, 0), "s");
}

TEST(ExtensionSetMergeTest, MergeRevivesClearedMessageAndPresizesMap) {
  ExtensionSet target;
  auto* mine = static_cast<TestPayload*>(target.MutableMessage(
      1, WireFormatLite::TYPE_MESSAGE, TestPayload::default_instance(), nullptr));
  mine->set_value(1);
  *mine->mutable_text() = "old";
  // The object stays in the entry, so `mine` remains valid for the checks after the merge.
  target.ClearExtension(1);

  ExtensionSet source;
  static_cast<TestPayload*>(source.MutableMessage(1, WireFormatLite::TYPE_MESSAGE,
                                                  TestPayload::default_instance(), nullptr))
      ->set_value(2);
  // 299 entries plus number 1 make 300, above the 256 the array can hold, so the merge ends in map
  // mode.
  for (int number = 2; number <= 300; ++number) {
    source.SetBool(number, WireFormatLite::TYPE_BOOL, true, nullptr);
  }
  target.MergeFrom(source);
  EXPECT_TRUE(target.is_large());
  EXPECT_TRUE(target.Has(1));
  // Records moved into the map, but the message they point to did not, so `mine` sees the merged
  // value. The empty text shows that the content from before the clear did not come back.
  EXPECT_EQ(mine->value(), 2);
  EXPECT_EQ(mine->text(), "");
  EXPECT_TRUE(target.GetBool(300, WireFormatLite::TYPE_BOOL, false));
}

TEST(ExtensionSetMergeTest, SwapBetweenHeapAndArenaSets) {
  Arena arena;
  ExtensionSet heap_set;
  ExtensionSet arena_set(&arena);
  heap_set.SetInt32(1, WireFormatLite::TYPE_INT32, 10, nullptr);
  *heap_set.MutableString(2, WireFormatLite::TYPE_STRING, nullptr) = "heap";
  static_cast<TestPayload*>(heap_set.AddMessage(3, WireFormatLite::TYPE_MESSAGE,
                                                TestPayload::default_instance(), nullptr))
      ->set_value(30);
  arena_set.SetInt32(1, WireFormatLite::TYPE_INT32, 20, nullptr);
  arena_set.SetDouble(4, WireFormatLite::TYPE_DOUBLE, 0.25, nullptr);

  // Contents change sides while each set keeps its arena, so strings and messages have to be
  // copied across.
  heap_set.Swap(&arena_set);
  EXPECT_EQ(heap_set.GetArena(), nullptr);
  EXPECT_EQ(arena_set.GetArena(), &arena);
  EXPECT_EQ(heap_set.GetInt32(1, WireFormatLite::TYPE_INT32, 0), 20);
  EXPECT_FALSE(heap_set.Has(2));
  EXPECT_EQ(heap_set.RepeatedMessagesSize(3, WireFormatLite::TYPE_MESSAGE,
                                          &TestPayload::default_instance(), nullptr),
            0);
  EXPECT_EQ(heap_set.GetDouble(4, WireFormatLite::TYPE_DOUBLE, 0), 0.25);
  EXPECT_EQ(arena_set.GetInt32(1, WireFormatLite::TYPE_INT32, 0), 10);
  EXPECT_EQ(arena_set.GetString(2, WireFormatLite::TYPE_STRING, ""), "heap");
  EXPECT_FALSE(arena_set.Has(4));
  const MessageLite& copied = arena_set.GetRepeatedMessage(
      3, WireFormatLite::TYPE_MESSAGE, &TestPayload::default_instance(), nullptr, 0);
  EXPECT_EQ(static_cast<const TestPayload&>(copied).value(), 30);

  // One extension at a time, across arenas.
  ExtensionSet lone;
  // With the number present on one side alone, its value is carried over and the record erased
  // from the other set.
  lone.SwapExtension(&arena_set, 2);
  EXPECT_EQ(lone.GetString(2, WireFormatLite::TYPE_STRING, ""), "heap");
  EXPECT_EQ(arena_set.FindOrNull(2), nullptr);
  lone.SwapExtension(&arena_set, 1);
  EXPECT_EQ(lone.GetInt32(1, WireFormatLite::TYPE_INT32, 0), 10);
  EXPECT_EQ(arena_set.FindOrNull(1), nullptr);
  lone.SwapExtension(&heap_set, 1);  // same (null) arena: records move
  EXPECT_EQ(lone.GetInt32(1, WireFormatLite::TYPE_INT32, 0), 20);
  // Number 1 exists in both sets here, so the values are exchanged: lone brings the 10 it took
  // from arena_set and gets 20.
  EXPECT_EQ(heap_set.GetInt32(1, WireFormatLite::TYPE_INT32, 0), 10);
}

TEST(ExtensionSetMergeTest, IsInitializedLooksAtMessagesOnly) {
  using test::TestRequiredPayload;
  ExtensionSet set;
  set.SetInt32(1, WireFormatLite::TYPE_INT32, 0, nullptr);
  // The required field is unset in this message. The int32 of value 0 plays no part in the check.
  set.MutableMessage(2, WireFormatLite::TYPE_MESSAGE, TestRequiredPayload::default_instance(),
                     nullptr);
  EXPECT_FALSE(set.IsInitialized());
  set.ClearExtension(2);
  EXPECT_TRUE(set.IsInitialized());

  static_cast<TestRequiredPayload*>(
      set.AddMessage(3, WireFormatLite::TYPE_MESSAGE, TestRequiredPayload::default_instance(),
                     nullptr))
      ->set_value(1);
  auto* element = static_cast<TestRequiredPayload*>(set.AddMessage(
      3, WireFormatLite::TYPE_MESSAGE, TestRequiredPayload::default_instance(), nullptr));
  // Every element of a repeated message counts: the first has its field set, the second does not
  // yet.
  EXPECT_FALSE(set.IsInitialized());
  element->set_value(2);
  EXPECT_TRUE(set.IsInitialized());
}

}  // namespace
}  // namespace veltra::tarvex::internal
