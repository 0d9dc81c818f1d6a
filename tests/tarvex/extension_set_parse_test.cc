// Extension fields and message sets read from a coded stream.
#include <gtest/gtest.h>

#include <string>

#include "tests/tarvex/extension_test_util.h"
#include "veltra/tarvex/extension_set.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"

namespace veltra::tarvex::internal {
namespace {

using test::Bytes;
using test::Hex;
using test::Item;
using test::Payload;
using test::TestExtendee;
using test::TestMessageSet;
using test::TestPayload;
using test::TypeId;

// Outcome of one parse: whether it succeeded, and the raw bytes that landed outside the set. The
// table of field forms compares `unknown` just for inputs that parse.
struct ParseResult {
  bool ok;
  std::string unknown;
};

// Reads every field of `bytes` into `set` as extensions of TestExtendee,
// copying unknown fields.
ParseResult ParseFields(const std::string& bytes, ExtensionSet* set) {
  io::CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()),
                             static_cast<int>(bytes.size()));
  std::string unknown;
  bool ok = true;
  {
    // The inner block destroys both output objects before `unknown` is copied into the result, so
    // bytes they still buffer have reached the string by then.
    io::StringOutputStream stream(&unknown);
    io::CodedOutputStream output(&stream);
    while (ok) {
      const uint32_t tag = input.ReadTag();
      // ReadTag gives 0 at the end of the input; `ok` stays true then, while a failed field ends
      // the loop through its condition.
      if (tag == 0) break;
      ok = set->ParseFieldKeepingUnknown(tag, &input, &TestExtendee::default_instance(),
                                         &output);
    }
  }
  return {ok, unknown};
}

ParseResult ParseMessageSet(const std::string& bytes, ExtensionSet* set) {
  io::CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()),
                             static_cast<int>(bytes.size()));
  std::string unknown;
  const bool ok =
      set->ParseMessageSet(&input, &TestMessageSet::default_instance(), &unknown);
  return {ok, unknown};
}

const TestPayload& PayloadOf(const ExtensionSet& set, int number) {
  return static_cast<const TestPayload&>(
      set.GetMessage(number, TestPayload::default_instance()));
}

class ExtensionCodedParseTest : public ::testing::Test {
 protected:
  void SetUp() override { test::RegisterTestExtensions(); }
};

TEST_F(ExtensionCodedParseTest, FieldFormsAndWhatGoesToTheSkipper) {
  struct Case {
    const char* what;
    const char* input;
    // Rows with false cover broken framing, such as 6B 0C, where group 13 (start tag 6B) meets the
    // end tag of field 1, or a length of FF FF FF FF 0F, which is 2^32 - 1 and does not fit an
    // int.
    bool ok;
    // These bytes need not equal the input. The rejected enum arrives as the five-byte varint FF
    // FF FF FF 0F, is read as the int -1, and goes to the skipper sign-extended to 64 bits, which
    // takes ten bytes.
    const char* unknown;
    std::string (*check)(const ExtensionSet&);
    const char* expected;
  };
  const Case cases[] = {
      {"unpacked repeated accepts packed and plain forms", "28 01 2A 02 02 03",
       true, "",
       [](const ExtensionSet& s) {
         // Tag 28 is field 5 as a plain varint and 2A is field 5 length-delimited: one value plus
         // two packed ones make 3. The entry stays unpacked though a packed run was read into it.
         return std::to_string(s.RepeatedSize(5, WireFormatLite::TYPE_INT32)) +
                (s.FindOrNull(5)->is_packed ? " packed" : " unpacked");
       },
       "3 unpacked"},
      {"packed payload of length 0 creates no entry", "22 00", true, "",
       [](const ExtensionSet& s) { return std::to_string(s.NumExtensions()); },
       "0"},
      {"singular int32 with a fixed64 wire type is unknown",
       "09 01 02 03 04 05 06 07 08", true, "09 01 02 03 04 05 06 07 08",
       [](const ExtensionSet& s) { return std::to_string(s.NumExtensions()); },
       "0"},
      {"repeated group with wire type 2 goes to the skipper", "12 00", true,
       "12 00",
       [](const ExtensionSet& s) { return std::to_string(s.NumExtensions()); },
       "0"},
      {"rejected enum reaches the skipper", "30 FF FF FF FF 0F", true,
       "30 FF FF FF FF FF FF FF FF FF 01",
       [](const ExtensionSet& s) { return std::to_string(s.NumExtensions()); },
       "0"},
      {"packed enum diverts only the rejected value", "3A 03 01 63 02", true,
       "38 63",
       [](const ExtensionSet& s) {
         // The run 01 63 02 holds 1, 99 and 2. Rejecting 99 leaves no gap, so 2 sits at index 1,
         // and 99 is written out as the plain field 38 63.
         return std::to_string(s.GetRepeatedEnum(7, WireFormatLite::TYPE_ENUM, 0)) + "," +
                std::to_string(s.GetRepeatedEnum(7, WireFormatLite::TYPE_ENUM, 1));
       },
       "1,2"},
      {"strings, groups and messages",
       "42 01 61 6B 08 05 6C 4A 02 08 09 7A 00", true, "",
       [](const ExtensionSet& s) {
         // 42, 6B, 4A and 7A are the tags of fields 8, 13, 9 and 15. The string in field 15 has
         // length 0 yet still counts as present.
         return s.GetRepeatedString(8, WireFormatLite::TYPE_STRING, 0) + "," +
                std::to_string(PayloadOf(s, 13).value()) + "," +
                std::to_string(PayloadOf(s, 9).value()) + "," +
                std::to_string(s.Has(15));
       },
       "a,5,9,1"},
      {"group closed by another number's end tag", "6B 0C", false, "", nullptr,
       nullptr},
      {"truncated sub-message", "4A 05 08", false, "", nullptr, nullptr},
      {"sub-message ending on an end-group tag", "4A 03 08 01 0C", false, "",
       nullptr, nullptr},
      {"truncated packed run", "22 05 01", false, "", nullptr, nullptr},
      {"string longer than the input", "7A FF FF FF FF 07", false, "", nullptr,
       nullptr},
      {"packed length beyond int", "22 FF FF FF FF 0F", false, "", nullptr,
       nullptr},
  };
  for (const Case& c : cases) {
    ExtensionSet set;
    const ParseResult result = ParseFields(Bytes(c.input), &set);
    EXPECT_EQ(result.ok, c.ok) << c.what;
    // Failing rows have a null `check`, so the rest of the loop must not run for them.
    if (!c.ok) continue;
    EXPECT_EQ(Hex(result.unknown), Hex(Bytes(c.unknown))) << c.what;
    EXPECT_EQ(c.check(set), c.expected) << c.what;
  }
}

TEST_F(ExtensionCodedParseTest, EveryKindRoundTrips) {
  TestExtendee original;
  test::FillEveryKind(original.mutable_extension_set());
  const std::string bytes = test::SerializeFlat(original);
  TestExtendee parsed;
  const ParseResult result = ParseFields(bytes, parsed.mutable_extension_set());
  ASSERT_TRUE(result.ok);
  // An empty string shows that each kind was recognised; fields merely passed through as unknown
  // would land here.
  EXPECT_EQ(result.unknown, "");
  EXPECT_EQ(Hex(test::SerializeFlat(parsed)), Hex(bytes));
}

TEST_F(ExtensionCodedParseTest, MessageSetItems) {
  const std::string value7 = Bytes("08 07");
  for (const std::string& input :
       {Item(TypeId(100) + Payload(value7)), Item(Payload(value7) + TypeId(100))}) {
    ExtensionSet set;
    const ParseResult result = ParseMessageSet(input, &set);
    ASSERT_TRUE(result.ok) << Hex(input);
    EXPECT_EQ(PayloadOf(set, 100).value(), 7) << Hex(input);
    EXPECT_EQ(result.unknown, "");
  }

  // A buffered payload goes to the first type id that follows it.
  ExtensionSet two_ids;
  ASSERT_TRUE(
      ParseMessageSet(Item(Payload(value7) + TypeId(104) + TypeId(100)), &two_ids)
          .ok);
  EXPECT_EQ(PayloadOf(two_ids, 104).value(), 7);
  EXPECT_FALSE(two_ids.Has(100));

  ExtensionSet id_only;
  ASSERT_TRUE(ParseMessageSet(Item(TypeId(100)), &id_only).ok);
  EXPECT_EQ(id_only.NumExtensions(), 0);

  for (const std::string& input : {Item(Payload(value7) + TypeId(1000)),
                                   Item(TypeId(1000) + Payload(value7))}) {
    ExtensionSet set;
    const ParseResult result = ParseMessageSet(input, &set);
    ASSERT_TRUE(result.ok);
    // An unregistered type id is kept as a length-delimited field of that number: 1000 << 3 | 2 =
    // 8002, whose varint is C2 3E, followed by the length 02 and the payload.
    EXPECT_EQ(Hex(result.unknown), "C2 3E 02 08 07");
    EXPECT_EQ(set.NumExtensions(), 0);
  }

  // Nested message sets: payloads first, many levels down.
  std::string nested = Item(Payload(value7) + TypeId(100));
  // Each pass wraps the previous item as the payload of type 101 with the id behind it, so each
  // level has to be buffered before its type is known: sixteen items deep in all.
  for (int i = 0; i < 15; ++i) nested = Item(Payload(nested) + TypeId(101));
  ExtensionSet outer;
  ASSERT_TRUE(ParseMessageSet(nested, &outer).ok);
  EXPECT_TRUE(outer.Has(101));
}

// Group extension 13 whose end tag is the last byte the stream has: the
// group's merge stops on that tag, whatever blocks the stream hands out.
TEST_F(ExtensionCodedParseTest, GroupEndingOnTheLastByteOfEveryBlockSize) {
  for (const char* hex : {"6B 08 05 6C", "08 01 6B 08 05 6C", "6B 08 05 6C 08 01"}) {
    const std::string bytes = Bytes(hex);
    // Block 1 splits the input at every byte, block 3 cuts 6B 08 05 | 6C just before the end tag,
    // and 100 delivers the input in one piece.
    for (int block : {1, 3, 100}) {
      SCOPED_TRACE(std::string(hex) + ", block " + std::to_string(block));
      io::ArrayInputStream raw(bytes.data(), static_cast<int>(bytes.size()), block);
      io::CodedInputStream input(&raw);
      ExtensionSet set;
      std::string unknown;
      {
        io::StringOutputStream stream(&unknown);
        io::CodedOutputStream output(&stream);
        for (uint32_t tag = input.ReadTag(); tag != 0; tag = input.ReadTag()) {
          ASSERT_TRUE(set.ParseFieldKeepingUnknown(tag, &input,
                                                   &TestExtendee::default_instance(), &output));
        }
      }
      // Needs the loop to have run until ReadTag returned 0, as it reports on how that last read
      // ended.
      EXPECT_TRUE(input.ConsumedEntireMessage());
      EXPECT_EQ(PayloadOf(set, 13).value(), 5);
    }
  }
}

// A length that runs past the enclosing limit fails, though the bytes it
// names exist after the limit.
TEST_F(ExtensionCodedParseTest, LengthPastTheEnclosingLimitFails) {
  for (const char* hex : {"4A 05 08 01 08 02 08", "22 05 01 02 03 04 05", "3A 04 01 02 03 01"}) {
    SCOPED_TRACE(hex);
    const std::string bytes = Bytes(hex);
    io::CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()),
                               static_cast<int>(bytes.size()));
    (void)input.PushLimit(4);
    ExtensionSet set;
    // The limit covers four bytes. Tag and length take two, so two remain, fewer than the 5 or 4
    // the length asks for.
    EXPECT_FALSE(set.ParseFieldSkipping(input.ReadTag(), &input,
                                        &TestExtendee::default_instance()));
  }
}

// A type id above the largest field number cannot name a field: the item
// stays whole among the unknown fields, never under another number.
TEST_F(ExtensionCodedParseTest, TypeIdAboveTheLargestFieldNumberKeepsTheItemWhole) {
  // The id varint 81 80 80 80 02 is 1 + 2 * 2^28 = 536870913, while field numbers end at 2^29 - 1
  // = 536870911.
  const std::string whole = Bytes("0B 10 81 80 80 80 02 1A 02 08 07 0C");
  for (const std::string& input :
       {whole, Bytes("0B 1A 02 08 07 10 81 80 80 80 02 0C")}) {
    SCOPED_TRACE(Hex(input));
    ExtensionSet coded;
    const ParseResult result = ParseMessageSet(input, &coded);
    EXPECT_TRUE(result.ok);
    // Both inputs come out with the type id first, so the payload-first item is rewritten rather
    // than copied.
    EXPECT_EQ(Hex(result.unknown), Hex(whole));
    EXPECT_EQ(coded.NumExtensions(), 0);

    test::LiteFields chunked(&TestMessageSet::default_instance(), true);
    EXPECT_TRUE(chunked.Parse(input));
    EXPECT_EQ(Hex(chunked.unknown()), Hex(whole));
    EXPECT_EQ(chunked.extensions().NumExtensions(), 0);
  }
}

TEST_F(ExtensionCodedParseTest, MalformedMessageSetsFail) {
  struct Case {
    const char* what;
    std::string input;
  };
  // The two large lengths sit on either side of the int range: F0 FF FF FF 07 is 2^31 - 16 and
  // still fits, 80 80 80 80 08 is 2^31 and does not. The overlong id spends eleven bytes where a
  // varint has at most ten.
  const Case cases[] = {
      {"item ends before its end tag", "\x0B" + TypeId(100) + Payload("\x08\x01")},
      {"payload length far beyond the input",
       Bytes("0B 1A F0 FF FF FF 07 10 64 0C")},
      {"payload length of 2^31", Bytes("0B 1A 80 80 80 80 08 10 64 0C")},
      {"payload that is not a valid message",
       Item(Payload(Bytes("08")) + TypeId(100))},
      {"malformed tag in the body", Bytes("FF FF FF FF FF FF")},
      {"stray zero byte in the body", Bytes("00 0B 10 64 0C")},
      {"overlong type id", Bytes("0B 10 FF FF FF FF FF FF FF FF FF FF 01 0C")},
  };
  for (const Case& c : cases) {
    ExtensionSet set;
    EXPECT_FALSE(ParseMessageSet(c.input, &set).ok) << c.what;
  }
}

}  // namespace
}  // namespace veltra::tarvex::internal
