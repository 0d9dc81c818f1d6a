// Extension fields and message-set items on the wire: exact bytes and sizes
// of the writers, parsing from the chunked input, round trips, and
// malformed or hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/tarvex/extension_test_util.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::internal {
namespace {

using test::Bytes;
using test::FillEveryKind;
using test::Hex;
using test::Item;
using test::ParseFlat;
using test::Payload;
using test::RegisterTestExtensions;
using test::SerializeFlat;
using test::TestExtendee;
using test::TestMessageSet;
using test::TestPayload;
using test::TypeId;

class ExtensionWireTest : public ::testing::Test {
 protected:
  // GoogleTest calls this before each test in the process, so RegisterTestExtensions() has to
  // tolerate repeated calls. The parsing tests depend on it: a number that is not registered ends
  // up in the unknown fields instead of the extension set.
  void SetUp() override { RegisterTestExtensions(); }
};

// The downcast is unchecked, so `number` must name an extension whose message type is TestPayload.
// Do not use it for 101, whose payload is itself a message set.
const TestPayload& PayloadOf(const ExtensionSet& set, int number) {
  return static_cast<const TestPayload&>(
      set.GetMessage(number, TestPayload::default_instance()));
}

// Fields parsed as TestExtendee or TestMessageSet, either through the
// generated class or through the field loop of lite code (extensions
// through ParseLiteField and ParseLiteMessageSetItem, unknown fields kept as
// bytes); both must store the same.
class ParsedFields {
 public:
  // `lite` picks the parser and `message_set` the extendee. The explicit cast to MessageLite gives
  // the conditional expression a common type, since pointers to two different message classes have
  // none; the other branch then converts implicitly.
  ParsedFields(bool lite, bool message_set)
      : lite_(lite),
        message_set_(message_set),
        lite_fields_(message_set ? static_cast<const MessageLite*>(
                                       &TestMessageSet::default_instance())
                                 : &TestExtendee::default_instance(),
                     message_set) {}

  // Fills just one of the three holders, chosen by the two flags. extensions() and unknown()
  // repeat the same choice, so a change to the selection here must be made in all three or they
  // would read an empty holder.
  bool Parse(const std::string& bytes) {
    if (lite_) return lite_fields_.Parse(bytes);
    return message_set_ ? ParseFlat(&message_set_message_, bytes) : ParseFlat(&extendee_, bytes);
  }
  const ExtensionSet& extensions() const {
    if (lite_) return lite_fields_.extensions();
    return message_set_ ? message_set_message_.extension_set() : extendee_.extension_set();
  }
  std::string unknown() const {
    if (lite_) return lite_fields_.unknown();
    // The cast to Message& serves the same purpose as the one in the constructor: both branches
    // become references to a shared base, so no message is copied.
    return test::UnknownBytes(message_set_ ? static_cast<const Message&>(message_set_message_)
                                           : extendee_);
  }

 private:
  bool lite_;
  bool message_set_;
  TestExtendee extendee_;
  TestMessageSet message_set_message_;
  // Used when lite_ is true; the two messages above then stay empty.
  test::LiteFields lite_fields_;
};

// --- Writers ----------------------------------------------------------------

TEST_F(ExtensionWireTest, WritesExactBytesAndSizes) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*fill)(ExtensionSet*);
    const char* bytes;
  };
  // A tag is the field number shifted left by three, combined with the wire type. Number 1 as a
  // varint gives 08, and number 17 as a fixed32 gives 17 * 8 + 5 = 141, which no longer fits seven
  // bits and is written as 8D 01. Negative int32 and enum values are sign-extended to 64 bits,
  // hence ten varint bytes, whereas zigzag maps -2 to 3 and needs one.
  const Case cases[] = {
      {"negative int32 takes ten value bytes",
       [](ExtensionSet* s) { s->SetInt32(1, WireFormatLite::TYPE_INT32, -1, nullptr); },
       "08 FF FF FF FF FF FF FF FF FF 01"},
      {"negative enum too",
       [](ExtensionSet* s) { s->SetEnum(6, WireFormatLite::TYPE_ENUM, -1, nullptr); },
       "30 FF FF FF FF FF FF FF FF FF 01"},
      {"uint32 max takes five",
       [](ExtensionSet* s) { s->SetUInt32(14, WireFormatLite::TYPE_UINT32, 0xFFFFFFFF, nullptr); },
       "70 FF FF FF FF 0F"},
      {"sint64 is zigzag-encoded",
       [](ExtensionSet* s) { s->SetInt64(3, WireFormatLite::TYPE_SINT64, -2, nullptr); },
       "18 03"},
      {"packed int32 with a negative element",
       [](ExtensionSet* s) {
         // The element 1 takes one byte and -1 takes ten, so the run length is 11 (0B) behind the
         // tag 22.
         s->AddInt32(4, WireFormatLite::TYPE_INT32, true, 1, nullptr);
         s->AddInt32(4, WireFormatLite::TYPE_INT32, true, -1, nullptr);
       },
       "22 0B 01 FF FF FF FF FF FF FF FF FF 01"},
      {"packed fixed32 and bool",
       [](ExtensionSet* s) {
         // Packed fixed32 values are four little-endian bytes without tags of their own, so a
         // single 1 gives length 04 and 01 00 00 00.
         s->AddUInt32(10, WireFormatLite::TYPE_FIXED32, true, 1, nullptr);
         s->AddBool(12, WireFormatLite::TYPE_BOOL, true, true, nullptr);
       },
       "52 04 01 00 00 00 62 01 01"},
      {"empty packed container writes nothing",
       [](ExtensionSet* s) {
         // Adding and then removing an element leaves the extension present with a container of
         // size zero. The writer must skip it entirely; a tag followed by length 0 would be two
         // bytes too many.
         s->AddInt32(4, WireFormatLite::TYPE_INT32, true, 1, nullptr);
         s->RemoveLast(4, WireFormatLite::TYPE_INT32);
       },
       ""},
      {"cleared singular and emptied repeated write nothing",
       [](ExtensionSet* s) {
         // Covers clearing for both shapes: a singular value that was set, and a repeated field
         // that held one string.
         s->SetInt32(1, WireFormatLite::TYPE_INT32, 5, nullptr);
         s->ClearExtension(1);
         *s->AddString(8, WireFormatLite::TYPE_STRING, nullptr) = "x";
         s->ClearExtension(8);
       },
       ""},
      {"repeated group of two empty messages",
       [](ExtensionSet* s) {
         // A group has no length prefix. Each empty message is just its start tag 13 (2 * 8 + 3)
         // and end tag 14 (2 * 8 + 4).
         s->AddMessage(2, WireFormatLite::TYPE_GROUP, TestPayload::default_instance(), nullptr);
         s->AddMessage(2, WireFormatLite::TYPE_GROUP, TestPayload::default_instance(), nullptr);
       },
       "13 14 13 14"},
      {"message, string, double, float, sfixed64",
       [](ExtensionSet* s) {
         // The extensions are added in the order 9, 15, 11, 17, 16, but the expected bytes run 9,
         // 11, 15, 16, 17: output follows ascending field number, not insertion order.
         static_cast<TestPayload*>(s->MutableMessage(9, WireFormatLite::TYPE_MESSAGE,
                                                     TestPayload::default_instance(), nullptr))
             ->set_value(3);
         *s->MutableString(15, WireFormatLite::TYPE_BYTES, nullptr) = "ab";
         s->SetDouble(11, WireFormatLite::TYPE_DOUBLE, 1.0, nullptr);
         s->SetFloat(17, WireFormatLite::TYPE_FLOAT, -2.0f, nullptr);
         s->AddInt64(16, WireFormatLite::TYPE_SFIXED64, false, -1, nullptr);
       },
       "4A 02 08 03 59 00 00 00 00 00 00 F0 3F 7A 02 61 62 "
       "81 01 FF FF FF FF FF FF FF FF 8D 01 00 00 00 C0"},
  };
  for (const Case& c : cases) {
    TestExtendee message;
    c.fill(message.mutable_extension_set());
    const std::string expected = Bytes(c.bytes);
    // The size is checked apart from the bytes, because a wrong ByteSize() could otherwise hide
    // behind correct output. A case that is expected to write nothing must also report 0.
    EXPECT_EQ(message.ByteSize(), expected.size()) << c.what;
    EXPECT_EQ(Hex(SerializeFlat(message)), Hex(expected)) << c.what;
  }
}

TEST_F(ExtensionWireTest, PackedSizeIsCachedForTheWriter) {
  ExtensionSet set;
  set.AddInt32(4, WireFormatLite::TYPE_INT32, true, 1, nullptr);
  set.AddInt32(4, WireFormatLite::TYPE_INT32, true, -1, nullptr);
  // The total is tag (1) + length (1) + payload (11) = 13. The call must come before the next
  // check, since ByteSize() is what stores the payload size there.
  EXPECT_EQ(set.ByteSize(), 13u);
  // The cached value is the payload alone, without tag and length, because that is the number
  // written as the run's length prefix.
  EXPECT_EQ(set.FindOrNull(4)->cached_size.Get(), 11);
}

TEST_F(ExtensionWireTest, WriteRangeWritesOnlyItsNumbers) {
  // Runs once with the flat storage and once with the map storage, which must produce identical
  // output.
  for (bool large : {false, true}) {
    ExtensionSet set;
    set.SetInt32(20, WireFormatLite::TYPE_INT32, 1, nullptr);
    set.SetInt32(21, WireFormatLite::TYPE_INT32, 2, nullptr);
    set.SetInt32(22, WireFormatLite::TYPE_INT32, 3, nullptr);
    // Asking for a capacity of 1000 switches the set to map mode although it holds three entries;
    // the assertion below confirms the switch took place.
    if (large) set.GrowCapacity(1000);
    ASSERT_EQ(set.is_large(), large);
    // Sizes are computed before writing, as the writer relies on cached sizes for packed fields.
    set.ByteSize();
    uint8_t buffer[64];
    ChunkedSerializeOutput output;
    uint8_t* begin = output.InitFlat(buffer, sizeof(buffer));
    // The end of the range is exclusive: 21 to 22 covers number 21 only, so neither 20 nor 22 may
    // appear. The tag is 21 * 8 = 168, written as A8 01.
    uint8_t* end = set.WriteRange(&TestExtendee::default_instance(), 21, 22, begin, &output);
    EXPECT_EQ(Hex(std::string(begin, end)), "A8 01 02") << large;
  }
}

// Ranges visited in ascending order with one cursor write what WriteRange
// writes for each, empty ranges and a range that restarts below the last
// one included.
TEST_F(ExtensionWireTest, WriteRangeAtMatchesWriteRange) {
  // {1, 10} and {23, 30} contain no extension. {21, 40} starts below the end of the range before
  // it, so the cursor has already moved past 21 and 22 and must go back to write them a second
  // time.
  const std::vector<std::pair<int, int>> ranges = {
      {1, 10}, {10, 21}, {21, 22}, {22, 23}, {23, 30}, {21, 40}, {40, 50}};
  for (bool large : {false, true}) {
    ExtensionSet set;
    set.SetInt32(20, WireFormatLite::TYPE_INT32, 1, nullptr);
    set.SetInt32(21, WireFormatLite::TYPE_INT32, 2, nullptr);
    set.SetInt32(22, WireFormatLite::TYPE_INT32, 3, nullptr);
    set.SetInt32(45, WireFormatLite::TYPE_INT32, 4, nullptr);
    if (large) set.GrowCapacity(1000);
    ASSERT_EQ(set.is_large(), large);
    set.ByteSize();
    uint8_t expected[64];
    uint8_t actual[64];
    ChunkedSerializeOutput expected_output;
    ChunkedSerializeOutput actual_output;
    uint8_t* expected_begin = expected_output.InitFlat(expected, sizeof(expected));
    uint8_t* actual_begin = actual_output.InitFlat(actual, sizeof(actual));
    uint8_t* expected_end = expected_begin;
    uint8_t* actual_end = actual_begin;
    // One cursor is carried through all the ranges of a set. It starts at 0 and must not be reset
    // inside the loop, or the restart below the last range would no longer be exercised.
    uint32_t cursor = 0;
    for (const auto& [start, end] : ranges) {
      expected_end = set.WriteRange(&TestExtendee::default_instance(), start, end,
                                    expected_end, &expected_output);
      actual_end = set.WriteRangeAt(&TestExtendee::default_instance(), start, end, &cursor,
                                    actual_end, &actual_output);
      // Compares everything written so far, not just the latest range, so the first failing
      // message shows the start of the range where the outputs diverge.
      EXPECT_EQ(Hex(std::string(actual_begin, actual_end)),
                Hex(std::string(expected_begin, expected_end)))
          << large << " " << start;
    }
    EXPECT_EQ(Hex(std::string(actual_begin, actual_end)),
              "A0 01 01 A8 01 02 B0 01 03 A8 01 02 B0 01 03 E8 02 04")
        << large;
  }
}

TEST_F(ExtensionWireTest, MessageSetItemsAndTheirSizes) {
  TestMessageSet message;
  message.mutable_extension_set()->MutableMessage(100, WireFormatLite::TYPE_MESSAGE,
                                                  TestPayload::default_instance(), nullptr);
  // An item is the start tag 0B, the type id field 10 64, the payload field 1A with length 00, and
  // the end tag 0C: six bytes even for an empty message.
  EXPECT_EQ(message.ByteSize(), 6u);
  EXPECT_EQ(Hex(SerializeFlat(message)), "0B 10 64 1A 00 0C");

  // A non-message extension is written as an ordinary field, with a warning.
  static int warned_line;
  static std::string warned_text;
  LogHandler previous = SetLogHandler(
      [](LogLevel level, const char*, int32_t line, const std::string& text) {
        if (level == LOGLEVEL_WARNING) {
          warned_line = line;
          warned_text = text;
        }
      });
  TestMessageSet invalid;
  invalid.mutable_extension_set()->SetInt32(103, WireFormatLite::TYPE_INT32, 1, nullptr);
  // Number 103 as an ordinary varint field has the tag 103 * 8 = 824, written as B8 06, plus one
  // value byte. The item framing is absent.
  EXPECT_EQ(invalid.ByteSize(), 3u);
  EXPECT_EQ(Hex(SerializeFlat(invalid)), "B8 06 01");
  // The earlier handler is restored before the checks on the warning, so later tests log as usual.
  SetLogHandler(previous);
  // The line number handed to the log handler is part of the expectation, so it has to be updated
  // whenever the reported line changes.
  EXPECT_EQ(warned_line, 2160);
  EXPECT_EQ(warned_text, "Invalid message set extension.");
}

// --- Round trips ---------------------------------------------------------------

TEST_F(ExtensionWireTest, EveryKindRoundTripsOnHeapAndArena) {
  TestExtendee original;
  FillEveryKind(original.mutable_extension_set());
  const std::string bytes = SerializeFlat(original);
  // With an arena the message belongs to it and must not be deleted; without one the test owns the
  // message, hence the conditional delete at the end of the loop.
  for (bool on_arena : {false, true}) {
    Arena arena;
    TestExtendee* parsed =
        test::NewOnArena<TestExtendee>(on_arena ? &arena : nullptr);
    ASSERT_TRUE(ParseFlat(parsed, bytes)) << on_arena;
    const ExtensionSet& s = parsed->extension_set();
    // The expected values mirror what FillEveryKind() stores and must change along with it. The
    // defaults passed to the getters differ from the expected values, so a lost extension cannot
    // pass.
    EXPECT_EQ(s.GetInt32(1, WireFormatLite::TYPE_INT32, 0), -5);
    EXPECT_EQ(static_cast<const TestPayload&>(s.GetRepeatedMessage(2, WireFormatLite::TYPE_GROUP,
                                                                   &TestPayload::default_instance(),
                                                                   nullptr, 1))
                  .value(),
              22);
    EXPECT_EQ(s.GetInt64(3, WireFormatLite::TYPE_SINT64, 0), -(int64_t{1} << 50));
    EXPECT_EQ(s.GetRepeatedInt32(4, WireFormatLite::TYPE_INT32, 2), -1);
    EXPECT_EQ(s.GetRepeatedString(8, WireFormatLite::TYPE_STRING, 0), std::string(200, 'z'));
    EXPECT_EQ(PayloadOf(s, 9).text(), "nested");
    EXPECT_EQ(s.GetRepeatedUInt32(10, WireFormatLite::TYPE_FIXED32, 0), 0xDEADBEEF);
    // Looks at the sign bit because -0.0 and 0.0 compare equal. The default 1.0 has a clear sign
    // bit, so a missing value fails too.
    EXPECT_TRUE(std::signbit(s.GetDouble(11, WireFormatLite::TYPE_DOUBLE, 1.0)));
    EXPECT_EQ(PayloadOf(s, 13).value(), 13);
    EXPECT_EQ(s.GetRepeatedInt64(16, WireFormatLite::TYPE_SFIXED64, 0), INT64_MIN);
    EXPECT_EQ(s.GetRepeatedInt32(18, WireFormatLite::TYPE_SINT32, 0), INT32_MIN);
    // Nothing may have been diverted: a field kept as unknown could still reproduce its bytes and
    // escape the comparison below.
    EXPECT_EQ(test::UnknownBytes(*parsed), "");
    EXPECT_EQ(Hex(SerializeFlat(*parsed)), Hex(bytes));
    if (!on_arena) delete parsed;
  }

  // A set in map mode writes the same bytes.
  TestExtendee large;
  FillEveryKind(large.mutable_extension_set());
  large.mutable_extension_set()->GrowCapacity(1000);
  ASSERT_TRUE(large.extension_set().is_large());
  EXPECT_EQ(Hex(SerializeFlat(large)), Hex(bytes));
}

// --- Parsing -----------------------------------------------------------------------

TEST_F(ExtensionWireTest, ParsesWireFormsAndDivertsWhatItCannotStore) {
  struct Case {
    const char* what;
    const char* input;
    bool ok;
    const char* unknown;  // expected unknown-field bytes
    // Null for inputs that must be rejected; the loop skips those before calling it.
    std::string (*check)(const ExtensionSet&);
  };
  // In the first case 28 01 is a plain element of number 5, and 2A 02 02 03 is a packed run of
  // two, giving three elements while the field stays unpacked. In the packed enum case 63 is the
  // value 99: it is rejected, while 1 and 2 are stored, and it reappears among the unknown fields
  // as the plain varint 38 63. Among the failing inputs, the length FF FF FF FF 07 is 2^31 - 1.
  const Case cases[] = {
      {"unpacked repeated accepts packed and plain forms", "28 01 2A 02 02 03", true, "",
       [](const ExtensionSet& s) {
         return std::to_string(s.RepeatedSize(5, WireFormatLite::TYPE_INT32)) +
                (s.FindOrNull(5)->is_packed ? " packed" : " unpacked");
       }},
      {"singular int32 with a fixed64 wire type is unknown", "09 01 02 03 04 05 06 07 08", true,
       "09 01 02 03 04 05 06 07 08",
       [](const ExtensionSet& s) { return std::to_string(s.NumExtensions()); }},
      {"repeated string with wire type 2 is one string, never a packed run", "42 02 01 02", true,
       "",
       [](const ExtensionSet& s) {
         return Hex(s.GetRepeatedString(8, WireFormatLite::TYPE_STRING, 0));
       }},
      {"repeated group with wire type 2 is unknown", "12 00", true, "12 00",
       [](const ExtensionSet& s) { return std::to_string(s.NumExtensions()); }},
      {"rejected enum value goes to the unknown fields", "30 09", true, "30 09",
       [](const ExtensionSet& s) { return std::to_string(s.NumExtensions()); }},
      {"packed enum diverts only the rejected value", "3A 03 01 63 02", true, "38 63",
       [](const ExtensionSet& s) {
         return std::to_string(s.GetRepeatedEnum(7, WireFormatLite::TYPE_ENUM, 0)) + "," +
                std::to_string(s.GetRepeatedEnum(7, WireFormatLite::TYPE_ENUM, 1));
       }},
      {"unregistered number is kept unknown", "C8 3E 05", true, "C8 3E 05",
       [](const ExtensionSet& s) { return std::to_string(s.NumExtensions()); }},
      {"group closed by another number's end tag", "6B 0C", false, "", nullptr},
      {"truncated sub-message", "4A 05 08", false, "", nullptr},
      {"varint longer than ten bytes", "08 FF FF FF FF FF FF FF FF FF FF 01", false, "", nullptr},
      {"packed fixed32 payload not a multiple of four", "52 03 01 02 03", false, "", nullptr},
      {"packed run longer than the input", "22 7F 01", false, "", nullptr},
      {"string longer than the input", "7A FF FF FF FF 07", false, "", nullptr},
  };
  // Holds one entry per accepted case, in table order. Adding or moving an accepted case means
  // changing this list at the same position.
  const std::string expected_checks[] = {"3 unpacked", "0", "01 02", "0", "0",
                                         "1,2", "0"};
  for (bool lite : {false, true}) {
    SCOPED_TRACE(lite ? "lite" : "generated");
    int checked = 0;
    for (const Case& c : cases) {
      ParsedFields message(lite, false);
      EXPECT_EQ(message.Parse(Bytes(c.input)), c.ok) << c.what;
      // Rejected inputs stop here, so `checked` advances for accepted cases only. What a failed
      // parse leaves behind is not tested.
      if (!c.ok) continue;
      EXPECT_EQ(Hex(message.unknown()), Hex(Bytes(c.unknown))) << c.what;
      EXPECT_EQ(c.check(message.extensions()), expected_checks[checked++]) << c.what;
    }
  }
}

TEST_F(ExtensionWireTest, MessageSetItemsInEveryOrder) {
  const std::string value7 = Bytes("08 07");
  struct Case {
    const char* what;
    std::string input;
  };
  // Later checks pick cases[2] and cases[3] by index, so new cases belong at the end. Each input
  // must leave value 7 in extension 100, which the loop checks for all of them.
  const Case cases[] = {
      {"type id first", Item(TypeId(100) + Payload(value7))},
      {"payload first", Item(Payload(value7) + TypeId(100))},
      {"payload first, then two ids", Item(Payload(value7) + TypeId(100) +
                                           TypeId(104))},
      {"two items for one id merge",
       Item(TypeId(100) + Payload(Bytes("12 01 61"))) +
           Item(Payload(value7) + TypeId(100))},
  };
  for (const Case& c : cases) {
    for (bool on_arena : {false, true}) {
      Arena arena;
      TestMessageSet* message =
          test::NewOnArena<TestMessageSet>(on_arena ? &arena : nullptr);
      ASSERT_TRUE(ParseFlat(message, c.input)) << c.what;
      EXPECT_EQ(PayloadOf(message->extension_set(), 100).value(), 7) << c.what;
      EXPECT_EQ(test::UnknownBytes(*message), "") << c.what;
      if (!on_arena) delete message;
    }
    ParsedFields lite(true, true);
    ASSERT_TRUE(lite.Parse(c.input)) << c.what;
    EXPECT_EQ(PayloadOf(lite.extensions(), 100).value(), 7) << c.what;
    EXPECT_EQ(lite.unknown(), "") << c.what;
  }

  // With two type ids after one payload, the payload is applied to both. The loop above saw it in
  // 100; here it must also be in 104.
  for (bool lite : {false, true}) {
    ParsedFields both(lite, true);
    ASSERT_TRUE(both.Parse(cases[2].input));
    EXPECT_EQ(PayloadOf(both.extensions(), 104).value(), 7);
  }

  ParsedFields lite_merged(true, true);
  ASSERT_TRUE(lite_merged.Parse(cases[3].input));
  // The first item carries only the text and the second only the value. Finding "a" here and 7 in
  // the loop shows that the second item was merged into the message rather than replacing it.
  EXPECT_EQ(PayloadOf(lite_merged.extensions(), 100).text(), "a");
  TestMessageSet merged;
  ASSERT_TRUE(ParseFlat(&merged, cases[3].input));
  EXPECT_EQ(PayloadOf(merged.extension_set(), 100).text(), "a");

  // Round trip through the writer.
  TestMessageSet again;
  ASSERT_TRUE(ParseFlat(&again, SerializeFlat(merged)));
  EXPECT_EQ(Hex(SerializeFlat(again)), Hex(SerializeFlat(merged)));
}

TEST_F(ExtensionWireTest, MessageSetOddItems) {
  for (bool lite : {false, true}) {
    SCOPED_TRACE(lite ? "lite" : "generated");
    ParsedFields id_only(lite, true);
    // A type id without a payload is accepted, but creates no extension.
    ASSERT_TRUE(id_only.Parse(Item(TypeId(100))));
    EXPECT_EQ(id_only.extensions().NumExtensions(), 0);

    ParsedFields unknown(lite, true);
    ASSERT_TRUE(unknown.Parse(Item(Payload(Bytes("08 07")) + TypeId(1000))));
    // The item framing is dropped and the payload is kept as a length-delimited field under its
    // type id: 1000 * 8 + 2 = 8002 is C2 3E, followed by length 02. Both item orders must give the
    // same bytes.
    EXPECT_EQ(Hex(unknown.unknown()), "C2 3E 02 08 07");

    ParsedFields unknown_id_first(lite, true);
    ASSERT_TRUE(unknown_id_first.Parse(Item(TypeId(1000) + Payload(Bytes("08 07")))));
    EXPECT_EQ(Hex(unknown_id_first.unknown()), "C2 3E 02 08 07");
  }

  // Lite code takes a buffered payload for a group extension as a message;
  // a generated class takes only message extensions and keeps the item.
  ParsedFields group_typed(true, true);
  ASSERT_TRUE(group_typed.Parse(Item(Payload(Bytes("08 05")) + TypeId(102))));
  // The stored type comes from the payload's form, not from the registered group type.
  EXPECT_EQ(group_typed.extensions().FindOrNull(102)->type, WireFormatLite::TYPE_MESSAGE);
  EXPECT_EQ(PayloadOf(group_typed.extensions(), 102).value(), 5);
  TestMessageSet generated;
  ASSERT_TRUE(ParseFlat(&generated, Item(Payload(Bytes("08 05")) + TypeId(102))));
  EXPECT_EQ(generated.extension_set().FindOrNull(102), nullptr);
  EXPECT_EQ(Hex(test::UnknownBytes(generated)), "B2 06 02 08 05");
}

TEST_F(ExtensionWireTest, MalformedMessageSetItemsFail) {
  struct Case {
    const char* what;
    std::string input;
  };
  // The length 80 80 80 80 08 decodes to 8 << 28 = 2^31, one more than a signed 32-bit int can
  // hold. In the case with missing bytes, length 05 is followed by only three bytes. The tag 14
  // closes a group numbered 2, whereas an item is opened as group 1.
  const Case cases[] = {
      {"input ends before the end tag", "\x0B" + TypeId(100) + Payload("")},
      {"payload length beyond the input", Bytes("0B 1A FF FF FF FF 07 10 64 0C")},
      {"payload length of 2^31", Bytes("0B 1A 80 80 80 80 08 0C")},
      {"payload bytes missing", Bytes("0B 1A 05 08 10 64")},
      {"payload that is not a valid message",
       Item(Payload(Bytes("08")) + TypeId(100))},
      {"payload ending on an end-group tag",
       Item(Payload(Bytes("08 01 0C")) + TypeId(100))},
      {"type id overlong", Bytes("0B 10 FF FF FF FF FF FF FF FF FF FF 01 0C")},
      {"item closed by a foreign end tag", "\x0B" + TypeId(100) + "\x14"},
  };
  for (const Case& c : cases) {
    for (bool lite : {false, true}) {
      ParsedFields message(lite, true);
      EXPECT_FALSE(message.Parse(c.input)) << c.what << (lite ? " (lite)" : "");
    }
  }
}

// Items whose payload is again a message set, `depth` levels deep.
std::string NestedItems(int depth, bool payload_first) {
  std::string inner;
  for (int i = 0; i < depth; ++i) {
    std::string payload = "\x1A";
    // Encodes the payload length as a varint, lowest seven bits first. For 300 the first round
    // pushes AC (the low bits 2C plus the continuation bit) and shifts to 2, which the next round
    // pushes as the last byte. The loop has no condition because a length of 0 still needs one
    // byte.
    for (unsigned v = static_cast<unsigned>(inner.size()); ; v >>= 7) {
      if (v < 0x80) {
        payload.push_back(static_cast<char>(v));
        break;
      }
      payload.push_back(static_cast<char>(v | 0x80));
    }
    payload += inner;
    inner = payload_first ? Item(payload + TypeId(101))
                          : Item(TypeId(101) + payload);
  }
  return inner;
}

TEST_F(ExtensionWireTest, NestedItemsSpendTheDepthBudget) {
  // Both orders matter: a payload that precedes its type id can only be interpreted once the id is
  // known, so it takes another path and must be charged for its depth as well. The limit lies
  // somewhere between 50 and 150 levels; the test does not pin it.
  for (bool payload_first : {false, true}) {
    for (bool lite : {false, true}) {
      ParsedFields shallow(lite, true);
      EXPECT_TRUE(shallow.Parse(NestedItems(50, payload_first))) << payload_first << lite;
      ParsedFields deep(lite, true);
      EXPECT_FALSE(deep.Parse(NestedItems(150, payload_first))) << payload_first << lite;
    }
  }
  // Far deeper than any stack would bear if the budget were not spent.
  TestMessageSet hostile;
  EXPECT_FALSE(ParseFlat(&hostile, NestedItems(3000, true)));
}

// Parses `bytes` read from a stream in blocks of `block` bytes, so that
// values, strings and packed runs straddle chunk boundaries.
bool ParseInBlocks(MessageLite* message, const std::string& bytes, int block) {
  io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()),
                              block);
  ChunkedParseInput input(100);
  const char* ptr = input.InitFromStream(&stream);
  ptr = message->ParseFields(ptr, &input);
  // Both conditions are needed: a non-null pointer means no error was met, and the second check
  // rejects a parse that stopped before the stream ended.
  return ptr != nullptr && input.EndedAtEndOfStream();
}

TEST_F(ExtensionWireTest, ChunkBoundariesAnywhere) {
  TestExtendee extendee;
  FillEveryKind(extendee.mutable_extension_set());
  // Taking v % 4 turns the list into 1, 0, 3, 3, 2, 0, 3, which lengthens the packed run of number
  // 7 so that small blocks split it.
  for (int v : {1, 300, 7, 99, 2, 100000, 3}) {
    extendee.mutable_extension_set()->AddEnum(7, WireFormatLite::TYPE_ENUM, true, v % 4,
                                  nullptr);
  }
  const std::string extendee_bytes = SerializeFlat(extendee);
  // Forty bytes of 08 are twenty fields "number 1 = 8". The payload comes before its type id and
  // is longer than most of the block sizes, so it has to be collected across chunks.
  const std::string message_set_bytes =
      Item(Payload(std::string(40, '\x08')) + TypeId(100)) +
      Item(TypeId(104) + Payload(Bytes("08 01 12 03 61 62 63")));
  // The repeated fields collapse when parsed, so the output is shorter than the input. The block
  // parses are therefore compared with a flat parse, not with message_set_bytes.
  TestMessageSet reference;
  ASSERT_TRUE(ParseFlat(&reference, message_set_bytes));
  for (int block : {1, 2, 3, 5, 17, 64}) {
    TestExtendee parsed;
    ASSERT_TRUE(ParseInBlocks(&parsed, extendee_bytes, block)) << block;
    EXPECT_EQ(Hex(SerializeFlat(parsed)), Hex(extendee_bytes)) << block;
    TestMessageSet parsed_set;
    ASSERT_TRUE(ParseInBlocks(&parsed_set, message_set_bytes, block)) << block;
    EXPECT_EQ(Hex(SerializeFlat(parsed_set)), Hex(SerializeFlat(reference)))
        << block;
  }
}

TEST_F(ExtensionWireTest, MutatedInputNeverCrashes) {
  TestExtendee extendee;
  FillEveryKind(extendee.mutable_extension_set());
  TestMessageSet message_set;
  ASSERT_TRUE(ParseFlat(&message_set,
                        Item(Payload(Bytes("08 07 12 01 61")) + TypeId(100)) +
                            Item(TypeId(104) + Payload(Bytes("08 01"))) +
                            Item(TypeId(101) + Payload(Item(Payload("") +
                                                            TypeId(100))))));
  const std::string seeds[] = {SerializeFlat(extendee),
                               SerializeFlat(message_set)};
  // The fixed seed makes a failing round reproducible, since std::mt19937 yields the same sequence
  // everywhere. Adding or reordering calls to random() changes all later inputs.
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    std::string input = seeds[round % 2];
    const int edits = 1 + static_cast<int>(random() % 4);
    // An edit may erase the last byte, so emptiness is checked before each one; otherwise the
    // modulo below would divide by zero.
    for (int i = 0; i < edits && !input.empty(); ++i) {
      const size_t at = random() % input.size();
      switch (random() % 3) {
        case 0:
          input[at] = static_cast<char>(random());
          break;
        case 1:
          // The count may reach past the end of the string; erase() then removes only what is
          // left.
          input.erase(at, 1 + random() % 3);
          break;
        default:
          input.insert(at, 1, static_cast<char>(random()));
      }
    }
    Arena arena;
    auto* a = test::NewOnArena<TestExtendee>(&arena);
    auto* b = test::NewOnArena<TestMessageSet>(&arena);
    // Each input goes to both message types, whichever seed it came from. Either parse result is
    // acceptable, so nothing is asserted; an accepted message is also serialized, to run the
    // writer on whatever state the parser built.
    if (ParseFlat(a, input)) SerializeFlat(*a);
    if (ParseFlat(b, input)) SerializeFlat(*b);
  }
}

}  // namespace
}  // namespace veltra::tarvex::internal
