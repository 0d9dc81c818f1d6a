// WireFormatLite: sizes, skipping (plain and copying), packed enums, the
// field skippers and the UTF-8 message.
#include "veltra/tarvex/wire_format_lite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/repeated_field.h"

namespace veltra::tarvex::internal {
namespace {

using io::CodedInputStream;
using io::CodedOutputStream;

// The stream is given a pointer into `bytes`, so each caller keeps the string in a named variable
// for as long as it reads.
CodedInputStream Over(const std::string& bytes) {
  return CodedInputStream(reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<int>(bytes.size()));
}

TEST(WireFormatLiteTest, SizesAndZigZag) {
  // A varint carries seven bits per byte. 127 is the last value to fit in one byte, 32 set bits
  // need five, and a value with bit 63 set needs ten.
  EXPECT_EQ(WireFormatLite::VarintSize32(0), 1u);
  EXPECT_EQ(WireFormatLite::VarintSize32(127), 1u);
  EXPECT_EQ(WireFormatLite::VarintSize32(128), 2u);
  EXPECT_EQ(WireFormatLite::VarintSize32(0xffffffff), 5u);
  EXPECT_EQ(WireFormatLite::VarintSize64(uint64_t{1} << 63), 10u);
  EXPECT_EQ(WireFormatLite::ZigZagEncode32(-1), 1u);
  // INT64_MIN is the extreme input: it encodes to the largest uint64_t, so the round trip fails if
  // either direction loses a bit.
  EXPECT_EQ(WireFormatLite::ZigZagDecode64(WireFormatLite::ZigZagEncode64(INT64_MIN)),
            INT64_MIN);
  RepeatedField<int> values;
  values.Add(-1);
  values.Add(1);
  // A negative int32 is sign-extended to 64 bits on the wire, so -1 takes ten bytes and 1 takes
  // one, eleven together.
  EXPECT_EQ(WireFormatLite::SumVarintSizesInt32(values), 11u);
  EXPECT_EQ(WireFormatLite::kFieldTypeToWireType[WireFormatLite::TYPE_GROUP], 3);
  EXPECT_EQ(WireFormatLite::kFieldTypeToCppType[WireFormatLite::TYPE_SINT32], 1);
}

TEST(WireFormatLiteTest, SkipFieldAcceptsGoodFieldsAndRejectsBadOnes) {
  struct Case {
    const char* name;
    std::string bytes;  // tag first
    bool ok;
    int consumed;
  };
  // Lengths are passed explicitly where a literal may hold a zero byte, which would otherwise end
  // the string early. In "bytes", 0x0a is field 1 with wire type 2, then comes length 2 and "xy",
  // so four bytes are consumed. In "group ended by another number", 0x0b opens field 1 but 0x14
  // closes field 2.
  const Case kCases[] = {
      {"varint", std::string("\x08\x96\x01", 3), true, 3},
      {"10-byte varint", "\x08" + std::string(9, '\xff') + "\x01", true, 11},
      {"fixed64", std::string("\x09") + std::string(8, 'a'), true, 9},
      {"fixed32", std::string("\x0d") + std::string(4, 'a'), true, 5},
      {"bytes", std::string("\x0a\x02xy", 4), true, 4},
      {"nested unknown group", std::string("\x0b\x13\x08\x01\x14\x0c", 6), true, 6},
      {"tag 0", std::string("\x00", 1), false, -1},
      {"field number 0", std::string("\x05\x00\x00\x00\x00", 5), false, -1},
      {"end group alone", std::string("\x0c", 1), false, -1},
      {"wire type 6", std::string("\x0e\x01", 2), false, -1},
      {"wire type 7", std::string("\x0f\x01", 2), false, -1},
      {"length of 2^31", std::string("\x0a\x80\x80\x80\x80\x08", 6), false, -1},
      {"group ended by another number", std::string("\x0b\x14", 2), false, -1},
      {"group without end", std::string("\x0b\x08\x01", 3), false, -1},
      {"truncated bytes", std::string("\x0a\x05xy", 4), false, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CodedInputStream input = Over(c.bytes);
    // The tag is read here and handed over, so SkipField itself has to turn down tag 0, field
    // number 0 and an end-group tag with no open group.
    const uint32_t tag = input.ReadTag();
    EXPECT_EQ(WireFormatLite::SkipField(&input, tag), c.ok);
    // The position is compared only after a success, so the -1 in the failing rows is never looked
    // at.
    if (c.ok) {
      EXPECT_EQ(input.CurrentPosition(), c.consumed);
    }
  }
}

TEST(WireFormatLiteTest, NestedGroupsSpendTheRecursionBudget) {
  // 0x0b is 1 << 3 | 3, the start of group 1, and 0x0c is 1 << 3 | 4, its end. The result is
  // `depth` empty groups, one inside the other.
  auto nested = [](int depth) {
    std::string bytes;
    for (int i = 0; i < depth; ++i) bytes += "\x0b";
    for (int i = 0; i < depth; ++i) bytes += "\x0c";
    return bytes;
  };
  // These two depths sit on either side of the default limit: 100 open groups are accepted and the
  // 101st is refused. The outermost group counts, although its tag is read before SkipField is
  // called.
  for (int depth : {100, 101}) {
    const std::string bytes = nested(depth);
    CodedInputStream input = Over(bytes);
    EXPECT_EQ(WireFormatLite::SkipField(&input, input.ReadTag()), depth == 100);
  }
}

TEST(WireFormatLiteTest, CopyingSkipperReproducesCanonicalBytes) {
  // Some literals are split because a hex escape takes in all hex digits that follow:
  // "\x11abcdefgh" would not be 0x11 and then eight letters. The total is 3 + 9 + 5 + 4 + 5 = 26
  // bytes.
  const std::string bytes(
      "\x08\x96\x01"            // varint
      "\x11" "abcdefgh"         // fixed64
      "\x1a\x03xyz"             // bytes
      "\x23\x08\x01\x24"        // group with a field
      "\x2d" "wxyz",            // fixed32
      26);
  CodedInputStream input = Over(bytes);
  std::string copy;
  {
    // The writers live in an inner scope, so they are destroyed, and anything they do on
    // destruction is done, before `copy` is compared.
    io::StringOutputStream sink(&copy);
    CodedOutputStream output(&sink);
    CodedOutputStreamFieldSkipper skipper(&output);
    // ReadTag returns 0 at the end of the input, which ends the loop.
    for (uint32_t tag = input.ReadTag(); tag != 0; tag = input.ReadTag()) {
      ASSERT_TRUE(skipper.SkipField(&input, tag));
    }
    // This adds a varint field with no input behind it: tag 0x28 is 5 << 3 | 0, and -1 follows in
    // its ten-byte form.
    skipper.SkipUnknownEnum(5, -1);
  }
  EXPECT_EQ(copy, bytes + "\x28" + std::string(9, '\xff') + "\x01");
}

TEST(WireFormatLiteTest, PackedEnumKeepsUnknownValuesAside) {
  struct Case {
    const char* name;
    std::string payload;  // the packed run, its length first
    std::vector<int> kept;
    std::string unknown;
  };
  // The varint of -1 widened to 64 bits: nine bytes of seven set bits make 63, and the last byte
  // holds the remaining one.
  const std::string minus_one = std::string(9, '\xff') + "\x01";
  // In the first row the run is three bytes long and holds 1, 3, 2. The validator rejects 3, so 1
  // and 2 are kept in order and 3 goes out as its own field, 0x38 (7 << 3 | 0) then 0x03. In the
  // last row five bytes decode to 2^32 - 1, which is -1 as an int and is written back in ten
  // bytes.
  const Case kCases[] = {
      {"undeclared value between declared ones", std::string("\x03\x01\x03\x02", 4), {1, 2},
       std::string("\x38\x03", 2)},
      // Ten bytes, as the unknown-field path and the generated parse keep it.
      {"negative undeclared value", "\x0b\x01" + minus_one, {1}, "\x38" + minus_one},
      {"negative value sent in five bytes", std::string("\x05\xff\xff\xff\xff\x0f", 6), {},
       "\x38" + minus_one},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CodedInputStream input = Over(c.payload);
    RepeatedField<int> values;
    std::string unknown;
    {
      io::StringOutputStream sink(&unknown);
      CodedOutputStream output(&sink);
      ASSERT_TRUE(WireFormatLite::ReadPackedEnumKeepUnknown(
          &input, 7, [](int v) { return v == 1 || v == 2; }, &output, &values));
    }
    EXPECT_EQ(std::vector<int>(values.begin(), values.end()), c.kept);
    EXPECT_EQ(unknown, c.unknown);
  }
}

TEST(WireFormatLiteTest, PackedEnumLongerThanItsEnclosingBytesFails) {
  struct Case {
    const char* name;
    std::string bytes;
    int enclosing;  // limit pushed before the field, -1 for none
  };
  // The second length would turn into -1 if it were stored in an int, so it must be refused as a
  // length and not taken as a small or negative limit.
  const Case kCases[] = {
      {"length past the enclosing limit", std::string("\x05\x01\x02\x08\x01", 5), 3},
      {"length of 2^32 - 1", std::string("\xff\xff\xff\xff\x0f\x01\x02", 7), -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CodedInputStream input = Over(c.bytes);
    // The limit counts from the current position, 0, so its three bytes include the length byte.
    // Only two are left for a run that claims five.
    if (c.enclosing >= 0) input.PushLimit(c.enclosing);
    RepeatedField<int> values;
    std::string unknown;
    io::StringOutputStream sink(&unknown);
    CodedOutputStream output(&sink);
    EXPECT_FALSE(
        WireFormatLite::ReadPackedEnumKeepUnknown(&input, 7, nullptr, &output, &values));
  }
}

// A log handler is a plain function pointer and cannot carry state, so the captured text goes
// through this global.
std::string last_log;
void CaptureLog(LogLevel, const char*, int32_t, const std::string& text) {
  last_log = text;
}

TEST(WireFormatLiteTest, InvalidUtf8IsLoggedWithFieldAndOperation) {
  LogHandler previous = SetLogHandler(&CaptureLog);
  // 0xc3 0xa9 is one two-byte character, so the three bytes are valid UTF-8.
  EXPECT_TRUE(WireFormatLite::CheckUtf8OrLog("h\xc3\xa9", 3, WireFormatLite::UTF8_PARSE, "f"));
  // In order: an overlong form of U+0000, the surrogate U+D800, a code point just past U+10FFFF,
  // and a three-byte sequence cut after two. None contains a zero byte, so strlen gives the full
  // length.
  for (const char* bad : {"\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
    // Without this, the text from the previous round would satisfy the comparison even if nothing
    // were logged.
    last_log.clear();
    EXPECT_FALSE(WireFormatLite::CheckUtf8OrLog(bad, static_cast<int>(strlen(bad)),
                                                WireFormatLite::UTF8_PARSE, "foo"));
    EXPECT_EQ(last_log,
              "String field 'foo' contains invalid UTF-8 data when parsing a "
              "tarvex. Use the 'bytes' type if you intend to send raw bytes. ");
  }
  // With no field name the quoted part is dropped and the rest of the sentence stays the same.
  WireFormatLite::LogInvalidUtf8(nullptr, "parsing");
  EXPECT_EQ(last_log,
            "String field contains invalid UTF-8 data when parsing a tarvex. "
            "Use the 'bytes' type if you intend to send raw bytes. ");
  SetLogHandler(previous);
}

}  // namespace
}  // namespace veltra::tarvex::internal
