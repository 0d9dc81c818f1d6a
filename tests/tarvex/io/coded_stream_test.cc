// CodedInputStream limits, ends and failures; CodedOutputStream over small
// and failing blocks.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::io {
namespace {

// Holds the text of the latest record only. It is a global because the handler is a plain function
// with no state of its own, so a test has to clear it before relying on it.
std::string last_log;
void CaptureLog(LogLevel, const char*, int32_t, const std::string& text) {
  last_log = text;
}

// Blocks of 1 to 20 bytes put a block boundary at varying places inside the values, so both the
// reads within one block and those that cross into the next must agree.
TEST(CodedInputStreamTest, VarintsAndFixedValuesAcrossEveryBlockSize) {
  const std::string bytes(
      "\x96\x01"                                         // 150
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"         // ~0 (10 bytes)
      "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01"         // 2^63
      "\x78\x56\x34\x12"                                 // fixed32
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01",    // 11 bytes: bad
      37);
  for (int block = 1; block <= 20; ++block) {
    SCOPED_TRACE(block);
    ArrayInputStream raw(bytes.data(), static_cast<int>(bytes.size()), block);
    CodedInputStream input(&raw);
    uint32_t small;
    uint64_t big;
    ASSERT_TRUE(input.ReadVarint32(&small));
    // Low seven bits first: 0x16 is 22, plus 1 shifted left by 7, which is 128, makes 150.
    EXPECT_EQ(small, 150u);
    ASSERT_TRUE(input.ReadVarint64(&big));
    EXPECT_EQ(big, ~uint64_t{0});
    ASSERT_TRUE(input.ReadVarint64(&big));
    EXPECT_EQ(big, uint64_t{1} << 63);
    ASSERT_TRUE(input.ReadLittleEndian32(&small));
    EXPECT_EQ(small, 0x12345678u);
    // The tenth byte still announces another one, and a 64-bit varint has at most ten, so the read
    // fails although bytes remain.
    EXPECT_FALSE(input.ReadVarint64(&big));
  }
}

TEST(CodedInputStreamTest, LimitsEndTagsLegitimately) {
  const std::string bytes("\x08\x01\x08\x02", 4);
  ArrayInputStream raw(bytes.data(), 4);
  CodedInputStream input(&raw);
  const auto outer = input.NarrowLimit(2);
  // The return value is the limit that was in force, 2, which is what a later restore would need.
  EXPECT_EQ(input.NarrowLimit(10), 2);  // wider: ignored
  EXPECT_EQ(input.ReadTag(), 8u);
  uint32_t value;
  ASSERT_TRUE(input.ReadVarint32(&value));
  // Two bytes are read and the limit is reached, so the tag is 0 and the end counts as a proper
  // one, although the array holds two more bytes.
  EXPECT_EQ(input.ReadTag(), 0u);
  EXPECT_TRUE(input.ConsumedEntireMessage());
  input.RestoreLimit(outer);
  // Restoring the limit also withdraws the verdict of a finished message, and the next tag is read
  // from the third byte.
  EXPECT_FALSE(input.ConsumedEntireMessage());
  EXPECT_EQ(input.ReadTag(), 8u);
}

TEST(CodedInputStreamTest, ExhaustedOrNegativeBudgetRefusesEveryLevelWithoutOverflow) {
  const std::string bytes("\x0b\x0c\x0a\x00", 4);  // empty group 1, empty field 1
  for (int budget : {0, -1, INT_MIN}) {
    SCOPED_TRACE(budget);
    CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()), 4);
    input.SetRecursionLimit(budget);
    EXPECT_EQ(input.recursion_budget(), budget);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(input.IncrementRecursionDepth());
    // The callbacks would return true, so a false result here and below can come only from the
    // refused level.
    EXPECT_FALSE(input.ParseGroup(0x0b, [] { return true; }));
    EXPECT_FALSE(input.ParseLengthDelimited([] { return true; }));
    // Refused levels must leave the budget as it was. Counting down from INT_MIN would overflow.
    EXPECT_EQ(input.recursion_budget(), budget);
    // Raising the limit again from INT_MIN stays in range.
    input.SetRecursionLimit(INT_MAX);
    EXPECT_EQ(input.recursion_budget(), INT_MAX);
  }
}

TEST(CodedInputStreamTest, LengthPastTheEnclosingLimitIsRefused) {
  // Field bytes: a length of 5 under an enclosing limit of 3.
  const std::string bytes("\x05\x08\x01\x08\x02\x08\x03", 7);
  CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()), 7);
  // The limit covers the length byte and two more. A length of 5 would end at byte 6, which is
  // inside the 7-byte buffer, so it is the limit and not the end of the data that refuses it.
  const auto outer = input.PushLimit(3);
  bool ran = false;
  // The callback records that it ran and returns true, so the test can tell a refusal beforehand
  // from a failure inside.
  EXPECT_FALSE(input.ReadLengthDelimited([&] { return ran = true; }));
  EXPECT_FALSE(ran);
  input.PopLimit(outer);
}

TEST(CodedInputStreamTest, TagsLongerThanFiveBytesAreMalformedInEveryBlockSize) {
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t tag;  // 0: malformed
  };
  // The first byte gives 8 and the padding bytes add zeros. In the second row 0x70 is shifted left
  // by 28, so its set bits land on 32 to 34 and fall outside the tag.
  const Case kCases[] = {
      {"5 bytes", std::string("\x88\x80\x80\x80\x00", 5), 8},
      {"5 bytes, bits above 32 dropped", std::string("\x88\x80\x80\x80\x70", 5), 8},
      {"6 bytes", std::string("\x88\x80\x80\x80\x80\x00", 6), 0},
      {"10 bytes", std::string("\x88\x80\x80\x80\x80\x80\x80\x80\x80\x00", 10), 0},
  };
  for (const Case& c : kCases) {
    for (int block : {1, 3, 100}) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      // One more byte follows each tag, so a malformed tag cannot pass for the end of the input.
      const std::string bytes = c.bytes + "\x01";
      ArrayInputStream raw(bytes.data(), static_cast<int>(bytes.size()), block);
      CodedInputStream input(&raw);
      EXPECT_EQ(input.ReadTag(), c.tag);
      if (c.tag == 0) {
        // A tag of 0 stands for both a proper end and a failure; this call is what tells them
        // apart.
        EXPECT_FALSE(input.ConsumedEntireMessage());
      }
    }
  }
}

TEST(CodedInputStreamTest, TotalBytesLimitLogsAndIsNotALegitimateEnd) {
  const std::string bytes("\x08\x01\x08\x02", 4);
  ArrayInputStream raw(bytes.data(), 4, 2);
  CodedInputStream input(&raw);
  input.SetTotalBytesLimit(2);
  LogHandler previous = SetLogHandler(&CaptureLog);
  last_log.clear();
  EXPECT_EQ(input.ReadTag(), 8u);
  uint32_t value;
  ASSERT_TRUE(input.ReadVarint32(&value));
  EXPECT_EQ(input.ReadTag(), 0u);
  EXPECT_FALSE(input.ConsumedEntireMessage());
  // Finding the text at position 0 is a prefix test, so whatever the log says after this sentence
  // is left open.
  EXPECT_EQ(last_log.rfind("A protocol message was rejected because it was too big (more than 2 bytes).", 0), 0u);
  SetLogHandler(previous);
  input.SetTotalBytesLimit(0);  // below the position: clamps to it
  // Two bytes have been read, so a limit of 0 becomes 2 and nothing remains, rather than a
  // negative count.
  EXPECT_EQ(input.RemainingBeforeTotalLimit(), 0);
}

TEST(CodedInputStreamTest, FailedLengthReadIsAFailureNotAnEmptyLimit) {
  // Both bytes announce a further one, so the length breaks off at the end of the data.
  const std::string bytes("\x80\x80", 2);
  CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()), 2);
  CodedInputStream::Limit old_limit = -7;
  EXPECT_FALSE(input.ReadLengthAndNarrowLimit(&old_limit));
  // The marker value must survive: on failure the caller's variable is not written, so there is no
  // limit to restore. The -1 below means that no limit is in force.
  EXPECT_EQ(old_limit, -7);
  EXPECT_EQ(input.RemainingBeforeLimit(), -1);
}

TEST(CodedInputStreamTest, DestructionGivesUnreadBytesBack) {
  const std::string bytes(10, '\x01');
  ArrayInputStream raw(bytes.data(), 10, 6);
  {
    CodedInputStream input(&raw);
    uint32_t value;
    ASSERT_TRUE(input.ReadVarint32(&value));
  }
  // The first block lent 6 bytes and the varint used one. The other 5 go back when the reader is
  // destroyed, which is why it lives in an inner scope that ends before this check.
  EXPECT_EQ(raw.ByteCount(), 1);
}

TEST(CodedOutputStreamTest, SmallBlocksGiveTheSameBytesAndFailuresAreSticky) {
  std::string expected;
  {
    // The scope ends before the string is read, so the writer is destroyed first and then the
    // sink, and the string has its final length when the target is sized from it.
    StringOutputStream sink(&expected);
    CodedOutputStream output(&sink);
    for (uint32_t i = 0; i < 40; ++i) output.WriteVarint32(i * 1000);
    output.WriteString(std::string(50, 's'));
  }
  std::string target(expected.size(), '\0');
  {
    // With blocks of 8 bytes the 50-byte string has to be split over several blocks, and some
    // varints may straddle two.
    ArrayOutputStream sink(&target[0], static_cast<int>(target.size()), 8);
    CodedOutputStream output(&sink);
    for (uint32_t i = 0; i < 40; ++i) output.WriteVarint32(i * 1000);
    output.WriteString(std::string(50, 's'));
    EXPECT_EQ(output.ByteCount(), static_cast<int64_t>(expected.size()));
  }
  EXPECT_EQ(target, expected);

  char small[8];
  ArrayOutputStream too_small(small, 8, 8);
  {
    CodedOutputStream output(&too_small);
    output.WriteString(std::string(20, 'x'));
    // A small write after the failed one must not clear the error.
    output.WriteVarint32(5);
    EXPECT_TRUE(output.HadError());
  }
  EXPECT_EQ(too_small.ByteCount(), 8);  // nothing given back after an error
}

}  // namespace
}  // namespace veltra::tarvex::io
