// Extension registry: registration, duplicate and type checks, lookups.
#include "veltra/tarvex/extension_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tarvex/extension_test_util.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::internal {
namespace {

using test::TestExtendee;
using test::TestMessageSet;
using test::TestPayload;

// Serves as the enum validity check in the registrations below; it takes only the value, so 3 is
// accepted and 4 is rejected.
bool IsOdd(int value) { return value % 2 != 0; }

// Runs `action`, which must end with a FATAL record; returns it as
// "line: text".
template <typename Action>
std::string FatalOf(Action action) {
  // Keeps the handler that was installed before, so that it can be put back once the action has
  // ended.
  LogHandler previous = SetLogHandler(nullptr);
  // This text survives when the action returns normally, so a missing failure shows up as a
  // readable mismatch in the caller's comparison.
  std::string result = "no fatal record";
  try {
    action();
  } catch (const FatalException& e) {
    result = std::to_string(e.line()) + ": " + e.message();
  }
  SetLogHandler(previous);
  return result;
}

// Must run first: nothing is registered yet in this process.
TEST(ExtensionRegistryTest, LookupBeforeAnyRegistrationFindsNothing) {
  GeneratedExtensionFinder finder(&TestExtendee::default_instance());
  ExtensionInfo info;
  // A value no test registers, so a failed lookup that wrote to the output would be noticed.
  info.number = -7;
  EXPECT_FALSE(finder.Find(5, &info));
  EXPECT_EQ(info.number, -7);  // untouched
}

TEST(ExtensionRegistryTest, RecordsAreKeyedByContainingTypeAndNumber) {
  const MessageLite* a = &TestExtendee::default_instance();
  const MessageLite* b = &TestMessageSet::default_instance();
  // Number 5 goes in under both a and b with different types and flags. If the key were the number
  // alone, the second call would be a duplicate or the lookups would mix up the two records.
  // Registrations last for the whole process, so a new test needs numbers not yet used for its
  // containing type.
  ExtensionSet::RegisterExtension(a, 5, WireFormatLite::TYPE_INT32, true, true);
  ExtensionSet::RegisterMessageExtension(b, 5, WireFormatLite::TYPE_MESSAGE, false, false,
                                         &TestPayload::default_instance());
  ExtensionSet::RegisterEnumExtension(a, 6, WireFormatLite::TYPE_ENUM, false, false, &IsOdd);
  // Negative numbers are plain keys to the registry; this one is looked up again at the end.
  ExtensionSet::RegisterExtension(a, -3, WireFormatLite::TYPE_BOOL, false, false);

  ExtensionInfo info;
  GeneratedExtensionFinder finder_a(a);
  // ASSERT rather than EXPECT, because the checks that follow read what the lookup filled in.
  ASSERT_TRUE(finder_a.Find(5, &info));
  EXPECT_EQ(info.containing_type, a);
  EXPECT_EQ(info.number, 5);
  EXPECT_EQ(info.type, WireFormatLite::TYPE_INT32);
  EXPECT_TRUE(info.is_repeated);
  EXPECT_TRUE(info.is_packed);
  EXPECT_EQ(info.descriptor, nullptr);

  GeneratedExtensionFinder finder_b(b);
  ASSERT_TRUE(finder_b.Find(5, &info));
  EXPECT_EQ(info.message_info.prototype, &TestPayload::default_instance());
  EXPECT_FALSE(info.is_repeated);

  ASSERT_TRUE(finder_a.Find(6, &info));
  // The stored check is called with its own argument as well as the value, although IsOdd takes
  // only the value.
  EXPECT_TRUE(info.enum_validity_check.func(info.enum_validity_check.arg, 3));
  EXPECT_FALSE(info.enum_validity_check.func(info.enum_validity_check.arg, 4));

  ASSERT_TRUE(finder_a.Find(-3, &info));
  EXPECT_EQ(info.type, WireFormatLite::TYPE_BOOL);

  // TestPayload was registered only as the prototype of b's extension, not as a containing type,
  // so number 5 must not be found under it.
  GeneratedExtensionFinder finder_c(&TestPayload::default_instance());
  EXPECT_FALSE(finder_c.Find(5, &info));
  EXPECT_FALSE(finder_a.Find(7, &info));
}

TEST(ExtensionRegistryTest, FailuresAreFatalWithTheirLines) {
  const MessageLite* a = &TestExtendee::default_instance();
  // This first registration succeeds outside FatalOf, so the "duplicate" case collides with it.
  ExtensionSet::RegisterExtension(a, 40, WireFormatLite::TYPE_STRING, false, false);
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture; each fetches the
    // default instance itself instead of using `a`.
    std::string (*run)();
    // Starts with the line number carried by the fatal record, so moving the checks in the
    // registration code means updating these strings.
    std::string expected;
  };
  const Case cases[] = {
      {"duplicate",
       [] {
         return FatalOf([] {
           // Repeats the earlier call exactly: even an identical registration is fatal.
           ExtensionSet::RegisterExtension(&TestExtendee::default_instance(), 40,
                                           WireFormatLite::TYPE_STRING, false, false);
         });
       },
       "115: Multiple extension registrations for type \"tvxtest.Extendee\", "
       "field number 40."},
      {"enum through the plain form",
       [] {
         return FatalOf([] {
           // Number 41 is used by every wrong-type case and is never registered successfully, so a
           // type check is what fails, not the duplicate check.
           ExtensionSet::RegisterExtension(&TestExtendee::default_instance(), 41,
                                           WireFormatLite::TYPE_ENUM, false, false);
         });
       },
       "154: CHECK failed: (type) != (WireFormatLite::TYPE_ENUM): "},
      {"message through the plain form",
       [] {
         return FatalOf([] {
           ExtensionSet::RegisterExtension(&TestExtendee::default_instance(), 41,
                                           WireFormatLite::TYPE_MESSAGE, false, false);
         });
       },
       "155: CHECK failed: (type) != (WireFormatLite::TYPE_MESSAGE): "},
      {"group through the plain form",
       [] {
         return FatalOf([] {
           ExtensionSet::RegisterExtension(&TestExtendee::default_instance(), 41,
                                           WireFormatLite::TYPE_GROUP, false, false);
         });
       },
       "156: CHECK failed: (type) != (WireFormatLite::TYPE_GROUP): "},
      {"non-enum through the enum form",
       [] {
         return FatalOf([] {
           ExtensionSet::RegisterEnumExtension(&TestExtendee::default_instance(), 41,
                                               WireFormatLite::TYPE_INT32, false, false,
                                               &IsOdd);
         });
       },
       "178: CHECK failed: (type) == (WireFormatLite::TYPE_ENUM): "},
      {"non-message through the message form",
       [] {
         // The message form accepts both messages and groups, hence a single check joining the two
         // types; bytes is neither.
         return FatalOf([] {
           ExtensionSet::RegisterMessageExtension(&TestExtendee::default_instance(), 41,
                                                  WireFormatLite::TYPE_BYTES, false, false,
                                                  &TestPayload::default_instance());
         });
       },
       "191: CHECK failed: type == WireFormatLite::TYPE_MESSAGE || type == "
       "WireFormatLite::TYPE_GROUP: "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;

  // None of the failed registrations left a record behind.
  ExtensionInfo info;
  GeneratedExtensionFinder finder(a);
  // Number 41 stays absent because each wrong-type call failed before storing anything, while 40
  // keeps its record after the rejected duplicate.
  EXPECT_FALSE(finder.Find(41, &info));
  ASSERT_TRUE(finder.Find(40, &info));
  EXPECT_EQ(info.type, WireFormatLite::TYPE_STRING);
}

TEST(ExtensionRegistryTest, ManyRecordsStayFindableAsTheTableGrows) {
  // Enough records, interleaved over two containing types, to make the
  // table grow several times; every one must still be found, with its own
  // type, and neighbouring numbers must not.
  const MessageLite* a = &TestExtendee::default_instance();
  const MessageLite* b = &TestMessageSet::default_instance();
  // Even numbers go to a and odd ones to b, while multiples of three get INT64. So 1000 is FIXED32
  // under a, 1002 is INT64 under a and 1005 is INT64 under b. The range stays clear of the numbers
  // used by the other tests.
  for (int number = 1000; number < 1600; ++number) {
    ExtensionSet::RegisterExtension(number % 2 == 0 ? a : b, number,
                                    number % 3 == 0 ? WireFormatLite::TYPE_INT64
                                                    : WireFormatLite::TYPE_FIXED32,
                                    false, false);
  }
  GeneratedExtensionFinder finder_a(a);
  GeneratedExtensionFinder finder_b(b);
  // A separate pass after all insertions, so early records are looked up once the table has
  // reached its full size.
  for (int number = 1000; number < 1600; ++number) {
    ExtensionInfo info;
    GeneratedExtensionFinder& owner = number % 2 == 0 ? finder_a : finder_b;
    GeneratedExtensionFinder& other = number % 2 == 0 ? finder_b : finder_a;
    ASSERT_TRUE(owner.Find(number, &info)) << number;
    EXPECT_EQ(info.number, number);
    EXPECT_EQ(info.type, number % 3 == 0 ? WireFormatLite::TYPE_INT64
                                         : WireFormatLite::TYPE_FIXED32);
    // Comes last because it passes the same info; number 1000, for example, must be found through
    // finder_a but not through finder_b.
    EXPECT_FALSE(other.Find(number, &info)) << number;
  }
  ExtensionInfo info;
  // The numbers just past either end of the registered range, 1000 to 1599.
  EXPECT_FALSE(finder_a.Find(1600, &info));
  EXPECT_FALSE(finder_a.Find(999, &info));
}

}  // namespace
}  // namespace veltra::tarvex::internal
