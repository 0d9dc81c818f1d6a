// Parse and serialize entry points over flat bytes, chunked streams and coded
// streams, with the generated WireTestMessage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tarvex/filled_wire_messages.h"
#include "tests/tarvex/wire_test_messages.tvx.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::testing {
namespace {

using ::tarvex_test::RequiredWireTestMessage;

// Wraps a message and reports its size `skew` bytes off, so that the entry
// points' checks of the size against the bytes written can be exercised; a
// generated class always computes its size right.
class SkewedSize final : public MessageLite {
 public:
  // Takes ownership of the wrapped message. A negative skew makes the reported size too small, a
  // positive one too large.
  SkewedSize(std::unique_ptr<WireTestMessage> message, int skew)
      : message_(std::move(message)), skew_(skew) {}

  std::string TypeName() const override { return message_->TypeName(); }
  // Gives a plain message of the wrapped type, so the skew is not carried over to new instances.
  MessageLite* NewInstance() const override { return message_->NewInstance(); }
  void Clear() override { message_->Clear(); }
  bool IsInitialized() const override { return message_->IsInitialized(); }
  void MergeCheckedType(const MessageLite&) override {}
  // The sum is unsigned, so a negative skew wraps modulo 2^64 and still comes out as the size
  // minus 3 for a skew of -3, provided the real size is at least 3.
  uint64_t ByteSize() const override { return message_->ByteSize() + skew_; }
  int32_t CachedSize() const override { return message_->CachedSize() + skew_; }
  const char* ParseFields(const char* ptr, internal::ChunkedParseInput* input) override {
    return message_->ParseFields(ptr, input);
  }
  // Writes the wrapped message's real bytes without regard to the skew. This is what makes the
  // bytes written disagree with ByteSize() and CachedSize().
  uint8_t* WriteFields(uint8_t* ptr, internal::ChunkedSerializeOutput* out) const override {
    return message_->WriteFields(ptr, out);
  }

 private:
  std::unique_ptr<WireTestMessage> message_;
  int skew_;
};

std::unique_ptr<SkewedSize> MakeSkewedFull(int skew) {
  return std::make_unique<SkewedSize>(MakeFullWireTestMessage(), skew);
}

std::string Serialize(const MessageLite& message) {
  std::string bytes;
  EXPECT_TRUE(message.SerializeToString(&bytes));
  return bytes;
}

// Captures the text of the last log record.
std::string last_log;
// The handler is a plain function and cannot carry state, so the text goes to a global. Each
// record overwrites the one before.
void CaptureLog(LogLevel, const char*, int32_t, const std::string& text) {
  last_log = text;
}
// Redirects log records to last_log for the length of a scope and then puts the previous handler
// back. Instances may nest, since each restores what it found, but they share the one last_log,
// and a new instance clears it.
class LogCapture {
 public:
  LogCapture() : previous_(SetLogHandler(&CaptureLog)) { last_log.clear(); }
  ~LogCapture() { SetLogHandler(previous_); }

 private:
  LogHandler previous_;
};

TEST(EntryPointsTest, EveryWireTypeRoundTripsThroughFlatChunkedAndCodedPaths) {
  const auto original = MakeFullWireTestMessage();
  const std::string bytes = Serialize(*original);

  WireTestMessage flat;
  ASSERT_TRUE(flat.ParseFromString(bytes));
  EXPECT_EQ(Serialize(flat), bytes);
  EXPECT_EQ(flat.i32(), -5);
  EXPECT_EQ(flat.s64(), -123456789);
  EXPECT_EQ(flat.far(), ~uint64_t{0});
  EXPECT_EQ(flat.child().child().i32(), 300);
  EXPECT_EQ(flat.packed(5), -1);
  EXPECT_EQ(flat.group().i64(), 16384);
  EXPECT_EQ(flat.farthest(), std::string(200, 'z'));

  // Block sizes from 1 to 20 move the chunk boundaries through the message, so that tags, varints,
  // lengths and strings get split at many different places.
  for (int block = 1; block <= 20; ++block) {
    SCOPED_TRACE(block);
    io::ArrayInputStream input(bytes.data(), static_cast<int>(bytes.size()), block);
    WireTestMessage chunked;
    ASSERT_TRUE(chunked.ParseFromZeroCopyStream(&input));
    EXPECT_EQ(Serialize(chunked), bytes);

    io::ArrayInputStream coded_source(bytes.data(), static_cast<int>(bytes.size()),
                                      block);
    io::CodedInputStream coded_input(&coded_source);
    WireTestMessage coded;
    ASSERT_TRUE(coded.ParseFromCodedStream(&coded_input));
    // True only when parsing ended at the end of the input; a stop on a 0 or end-group tag also
    // lets a coded parse succeed, so the parse result alone would not show it.
    EXPECT_TRUE(coded_input.ConsumedEntireMessage());
    EXPECT_EQ(Serialize(coded), bytes);

    // Output side: the same bytes whatever the block size.
    std::string target(bytes.size(), '\0');
    {
      io::ArrayOutputStream output(&target[0], static_cast<int>(target.size()), block);
      ASSERT_TRUE(original->SerializeToZeroCopyStream(&output));
      EXPECT_EQ(output.ByteCount(), static_cast<int64_t>(bytes.size()));
    }
    EXPECT_EQ(target, bytes);
    std::string coded_target;
    {
      // The inner scope destroys the coded stream before coded_target is compared, so bytes it
      // still holds back cannot be missing from the string.
      io::StringOutputStream string_output(&coded_target);
      io::CodedOutputStream coded_output(&string_output);
      ASSERT_TRUE(original->SerializeToCodedStream(&coded_output));
    }
    EXPECT_EQ(coded_target, bytes);
  }
}

TEST(EntryPointsTest, CodedStreamMergeStopsAtPushedLimitAndGivesBackTheRest) {
  WireTestMessage source;
  source.set_i32(7);
  const std::string message = Serialize(source);
  const std::string bytes = message + "\x08\x09";  // trailing field after it

  for (int block = 1; block <= 20; ++block) {
    io::ArrayInputStream raw(bytes.data(), static_cast<int>(bytes.size()), block);
    io::CodedInputStream input(&raw);
    // The message is the two bytes 08 07, so the limit is 2. With blocks of 3 or more the stream
    // has already handed out bytes beyond the limit, and these must still be there after PopLimit
    // for ReadTag to return the trailing tag 8.
    const auto limit = input.PushLimit(static_cast<int>(message.size()));
    WireTestMessage parsed;
    ASSERT_TRUE(parsed.MergeFromCodedStream(&input)) << block;
    EXPECT_EQ(parsed.i32(), 7);
    input.PopLimit(limit);
    uint32_t tag = input.ReadTag();
    EXPECT_EQ(tag, 8u) << block;
  }
}

// A merge from a coded stream may stop on an end-group or 0 tag; one that
// is the last byte available is still a stop on that tag, not a run past
// the end, whatever the blocks the stream hands out.
TEST(EntryPointsTest, CodedMergeStoppingOnTheLastByteRecordsItsEndTag) {
  struct Case {
    const char* name;
    std::string bytes;
    int pushed_limit;  // -1: none
    uint32_t last_tag;
  };
  // 0x4c is the end-group tag of field 9 (9 * 8 + 4). Each input starts with a two-byte field, so
  // the stopping tag is the third byte: a block of 3 ends exactly on it, a block of 1 isolates it,
  // and a block of 100 holds everything at once.
  const Case kCases[] = {
      {"end-group tag last", std::string("\x08\x01\x4c", 3), -1, 0x4c},
      {"end-group tag before more", std::string("\x08\x01\x4c\x08\x02", 5), -1, 0x4c},
      {"0 tag last", std::string("\x08\x01\x00", 3), -1, 0},
      {"0 tag before more", std::string("\x08\x01\x00\x08\x02", 5), -1, 0},
      {"group body ending at a pushed limit", std::string("\x08\x05\x4c\x08\x02", 5), 3,
       0x4c},
  };
  for (const Case& c : kCases) {
    for (int block : {1, 3, 100}) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      io::ArrayInputStream raw(c.bytes.data(), static_cast<int>(c.bytes.size()), block);
      io::CodedInputStream input(&raw);
      // The old limit is dropped because it is never popped; the stream is used for this one merge
      // only.
      if (c.pushed_limit >= 0) (void)input.PushLimit(c.pushed_limit);
      WireTestMessage message;
      ASSERT_TRUE(message.MergeFromCodedStream(&input));
      EXPECT_TRUE(input.LastTagWas(c.last_tag));
      // Stopping on a tag is not the same as reaching the end, even when no byte follows the tag.
      EXPECT_FALSE(input.ConsumedEntireMessage());
    }
  }
}

// A tag is a 32-bit varint of at most 5 bytes on both inputs.
TEST(EntryPointsTest, LongTagsGetTheSameVerdictOnBothInputs) {
  struct Case {
    const char* name;
    std::string bytes;
    bool parses;
  };
  // A varint carries 7 bits per byte, so 88 80 80 80 00 is simply a long spelling of tag 8, field
  // 1. In the second case the fifth byte 70 sets bits 32 to 34, which are dropped, and the tag is
  // again 8. A fifth byte of 80 announces a sixth and is refused, even though the added bits are
  // all zero.
  const Case kCases[] = {
      {"field 1 in a 5-byte tag", std::string("\x88\x80\x80\x80\x00\x01", 6), true},
      {"5-byte tag with bits above 32", std::string("\x88\x80\x80\x80\x70\x01", 6), true},
      {"6-byte tag", std::string("\x88\x80\x80\x80\x80\x00\x01", 7), false},
      {"10-byte tag", std::string("\x88\x80\x80\x80\x80\x80\x80\x80\x80\x00\x01", 11),
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WireTestMessage flat;
    EXPECT_EQ(flat.ParseFromString(c.bytes), c.parses);
    for (int block : {1, 3, 100}) {
      SCOPED_TRACE(block);
      io::ArrayInputStream raw(c.bytes.data(), static_cast<int>(c.bytes.size()), block);
      io::CodedInputStream input(&raw);
      WireTestMessage coded;
      // Both conditions are needed to match the flat parse: a coded parse also returns true when
      // it stops early on a tag.
      EXPECT_EQ(coded.ParseFromCodedStream(&input) && input.ConsumedEntireMessage(), c.parses);
      if (c.parses) {
        EXPECT_EQ(coded.i32(), 1);
      }
    }
  }
}

TEST(EntryPointsTest, MalformedInputFailsCleanly) {
  struct Case {
    const char* name;
    std::string bytes;
    // A coded-stream merge stops on a 0 or end-group tag and succeeds.
    bool coded_merge_stops = false;
  };
  // Two lengths sit on either side of the largest one accepted: f0 ff ff ff 07 is 0x7ffffff0 and
  // is refused for its size, while ef ff ff ff 07 is 0x7fffffef and fails because just one byte
  // follows. In the packed varint case the length 1 covers only the byte 80, whose continuation
  // lies outside the field. The flag is set just for a 0 or end-group tag at the top level; a 0
  // tag inside a sub-message fails the coded merge as well.
  const Case kCases[] = {
      {"truncated varint", std::string("\x08\x80", 2)},
      {"varint of 11 bytes", std::string("\x10") + std::string(10, '\xff') + "\x01"},
      {"truncated fixed64", std::string("\x29\x01\x02", 3)},
      {"length past end", std::string("\x32\x05" "abc", 5)},
      {"length over the maximum", std::string("\x32\xf0\xff\xff\xff\x07", 6)},
      {"length of 6 bytes", std::string("\x32\x80\x80\x80\x80\x80\x01", 7)},
      {"sub-message past end", std::string("\x3a\x04\x08\x01", 4)},
      {"sub-message past its parent", std::string("\x3a\x02\x3a\x05\x08\x01\x08\x01", 8)},
      {"field number 0", std::string("\x00\x01", 2), true},
      {"field number 0 with wire type 2", std::string("\x02\x00", 2)},
      {"wire type 6", std::string("\x0e\x01", 2)},
      {"wire type 7", std::string("\x0f\x01", 2)},
      {"unmatched end-group tag", std::string("\x0c", 1), true},
      {"group ended by another number", std::string("\x4b\x08\x01\x54", 4)},
      {"unknown group ended by another number", std::string("\x5b\x08\x01\x64", 4)},
      {"group without end", std::string("\x4b\x08\x01", 3)},
      {"packed fixed32 not a multiple of 4", std::string("\x52\x05\x01\x02\x03\x04\x05", 7)},
      {"packed varint runs past its length", std::string("\x42\x01\x80\x01", 4)},
      {"tag of 6 bytes", std::string("\x80\x80\x80\x80\x80\x01", 6)},
      {"0 tag before the end", std::string("\x08\x01\x00", 3), true},
      {"sub-message ending on a 0 tag", std::string("\x3a\x03\x08\x01\x00", 5)},
      {"huge declared string length, few bytes", std::string("\x32\xef\xff\xff\xff\x07") + "x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WireTestMessage message;
    EXPECT_FALSE(message.ParseFromString(c.bytes));
    for (int block = 1; block <= 4; ++block) {
      io::ArrayInputStream input(c.bytes.data(), static_cast<int>(c.bytes.size()), block);
      EXPECT_FALSE(message.ParseFromZeroCopyStream(&input));
    }
    io::ArrayInputStream raw(c.bytes.data(), static_cast<int>(c.bytes.size()), 1);
    io::CodedInputStream coded(&raw);
    // With the flag set, the coded parse succeeds on bytes that the flat and chunked parses above
    // reject. The caller has to tell the two apart through ConsumedEntireMessage().
    EXPECT_EQ(message.ParseFromCodedStream(&coded), c.coded_merge_stops);
    // Stopping on a tag is never having consumed the whole input.
    EXPECT_FALSE(coded.ConsumedEntireMessage());
  }
}

std::string LengthPrefixed(const std::string& body) {
  // Five bytes are enough for any 32-bit varint at 7 bits per byte. A body of 200 bytes gets the
  // prefix c8 01.
  uint8_t buffer[5];
  const uint8_t* end = internal::WriteVarint32ToArray(static_cast<uint32_t>(body.size()), buffer);
  return std::string(reinterpret_cast<const char*>(buffer), end - buffer) + body;
}

// `depth` levels of child 7 around field 1. With `as_group` every other
// level is group 9 instead: a group type holds no group of its own type, so
// the group levels nest through the group's child 7.
std::string Nested(int depth, bool as_group) {
  // The nesting is built from the inside out, since a length prefix can only be written once the
  // body is complete. Nested(2, true) first makes 3a 02 08 01 and then wraps it as 4b 3a 02 08 01
  // 4c, so the outermost level is always a group when groups are asked for.
  std::string inner("\x08\x01", 2);
  for (int i = 0; i < depth; ++i) {
    // Level depth - 1 - i, counted from the outside, is read by a
    // WireTestMessage when even and by a WireTestMessage.Group when odd.
    const bool group_level = as_group && (depth - 1 - i) % 2 == 0;
    // 4b and 4c are the start and end tags of group 9, which needs no length; 3a is the
    // length-delimited tag of child 7.
    inner = group_level ? "\x4b" + inner + "\x4c" : "\x3a" + LengthPrefixed(inner);
  }
  return inner;
}

TEST(EntryPointsTest, RecursionBudgetAllowsOneHundredLevelsAndNoMore) {
  for (bool as_group : {false, true}) {
    SCOPED_TRACE(as_group ? "groups" : "messages");
    WireTestMessage message;
    EXPECT_TRUE(message.ParseFromString(Nested(100, as_group)));
    EXPECT_FALSE(message.ParseFromString(Nested(101, as_group)));
    const std::string deep = Nested(101, as_group);
    // The chunked path has to enforce the same budget, here with blocks of 7 bytes that cut
    // through the nesting.
    io::ArrayInputStream input(deep.data(), static_cast<int>(deep.size()), 7);
    EXPECT_FALSE(message.ParseFromZeroCopyStream(&input));
  }
  // Unknown groups spend the same budget.
  std::string unknown_groups = "\x08\x01";
  for (int i = 0; i < 101; ++i) unknown_groups = "\x5b" + unknown_groups + "\x5c";
  WireTestMessage message;
  EXPECT_FALSE(message.ParseFromString(unknown_groups));
  // Dropping the first and last byte removes the outermost start and end tag. That leaves 100
  // levels, just within the budget, and shows that the failure above came from the depth and not
  // from the unknown field.
  EXPECT_TRUE(message.ParseFromString(unknown_groups.substr(1, unknown_groups.size() - 2)));
}

TEST(EntryPointsTest, RequiredFieldsFailParseButNotPartialParse) {
  LogCapture capture;
  RequiredWireTestMessage message;
  // Sets field 2 only, so the wire format is valid and nothing but the missing i32 can make the
  // parse fail.
  const std::string bytes("\x10\x05", 2);
  EXPECT_FALSE(message.ParseFromString(bytes));
  EXPECT_EQ(last_log,
            "Can't parse message of type \"tarvex_test.RequiredWireTestMessage\" because "
            "it is missing required fields: i32");
  EXPECT_TRUE(message.ParsePartialFromString(bytes));
  EXPECT_FALSE(message.ParseFromString(""));  // i32 still required
  WireTestMessage optional;
  EXPECT_TRUE(optional.ParseFromString(""));
}

TEST(EntryPointsTest, MergeAppendsAndAppendKeepsPrefix) {
  // Packed field 8 with the two elements 1 and 2. Merging does not clear the message, so the
  // second merge brings the repeated field to four elements.
  const std::string bytes("\x42\x02\x01\x02", 4);
  WireTestMessage message;
  ASSERT_TRUE(message.MergeFromString(bytes));
  ASSERT_TRUE(message.MergeFromString(bytes));
  EXPECT_EQ(message.packed_size(), 4);

  std::string output = "abc";
  ASSERT_TRUE(message.AppendToString(&output));
  EXPECT_EQ(output.substr(0, 3), "abc");
  EXPECT_EQ(output.substr(3), Serialize(message));
}

TEST(EntryPointsTest, ArrayTargetsOfWrongSizeAndBoundedStreams) {
  const auto message = MakeFullWireTestMessage();
  const std::string bytes = Serialize(*message);
  // The filler byte makes a write visible: after the refused call the array must be untouched,
  // which means the size is checked before anything is written.
  std::string target(bytes.size(), '\x55');
  EXPECT_FALSE(message->SerializeToArray(&target[0], static_cast<int>(bytes.size() - 1)));
  EXPECT_EQ(target, std::string(bytes.size(), '\x55'));
  EXPECT_TRUE(message->SerializeToArray(&target[0], static_cast<int>(bytes.size())));
  EXPECT_EQ(target, bytes);

  // Two copies back to back. The bounded parse may fetch a block that reaches into the second
  // copy, but it has to hand back the surplus, so ByteCount() ends exactly at the first copy's
  // size.
  const std::string two = bytes + bytes;
  for (int block = 1; block <= 20; ++block) {
    io::ArrayInputStream input(two.data(), static_cast<int>(two.size()), block);
    WireTestMessage parsed;
    ASSERT_TRUE(parsed.ParseFromBoundedZeroCopyStream(&input, static_cast<int>(bytes.size())))
        << block;
    EXPECT_EQ(input.ByteCount(), static_cast<int64_t>(bytes.size())) << block;
  }
  io::ArrayInputStream input(bytes.data(), static_cast<int>(bytes.size()));
  WireTestMessage parsed;
  EXPECT_FALSE(parsed.ParseFromBoundedZeroCopyStream(&input, -1));
}

TEST(EntryPointsTest, BoundedStreamStoppingEarlyFailsWithoutOverBackingUp) {
  // Nine one-byte fields, then a 0 tag or an end-group tag at byte 18 of a
  // 25-byte bound. Chunks of 20 and 5 bytes: the reader has fetched the short
  // second chunk when the parse stops inside the first one, so the unread
  // bytes are more than the last chunk holds.
  for (char stop : {'\x00', '\x0c'}) {
    std::string bytes;
    for (int i = 0; i < 9; ++i) bytes += std::string("\x08\x01", 2);
    // Appended as a single char, so the 0 tag is kept; a C string would end there.
    bytes += stop;
    bytes += std::string(6, '\x01');
    ASSERT_EQ(bytes.size(), 25u);
    // The stop tag is the 19th byte, which leaves 6 of the 25 bytes unread. The second chunk holds
    // only 5, so backing up by all 6 at once would go past what the last Next() returned.
    io::ArrayInputStream input(bytes.data(), static_cast<int>(bytes.size()), 20);
    WireTestMessage parsed;
    EXPECT_FALSE(parsed.ParseFromBoundedZeroCopyStream(&input, 25));
  }
}

TEST(EntryPointsTest, SizeMismatchOnStringOrArrayIsAnErrorNotDamagedBytes) {
  LogCapture capture;
  for (int skew : {-3, 3}) {
    SCOPED_TRACE(skew);
    auto message = MakeSkewedFull(skew);
    std::string output = "keep";
    EXPECT_FALSE(message->AppendToString(&output));
    // On failure the string is cut back to what it held before the call.
    EXPECT_EQ(output, "keep");
    EXPECT_NE(last_log.find("Byte size calculation and serialization were inconsistent"),
              std::string::npos);
    EXPECT_EQ(message->SerializeToNewString(), "");
  }
  auto message = MakeSkewedFull(2);
  // The array has 16 bytes to spare beyond the reported size, so the failure comes from the size
  // mismatch and not from lack of room.
  std::string target(message->ByteSize() + 16, '\0');
  EXPECT_FALSE(message->SerializeToArray(&target[0], static_cast<int>(target.size())));
}

TEST(EntryPointsTest, SizeMismatchOnStreamFileAndOstreamIsAnError) {
  for (int skew : {-3, 3}) {
    SCOPED_TRACE(skew);
    auto message = MakeSkewedFull(skew);
    {
      LogCapture capture;
      std::string target;
      io::StringOutputStream output(&target);
      EXPECT_FALSE(message->SerializeToZeroCopyStream(&output));
      EXPECT_NE(last_log.find("Byte size calculation and serialization were inconsistent"),
                std::string::npos);
    }
    // One-byte blocks force constant refills, while a 4096-byte block leaves the most room to
    // write directly. The mismatch has to be noticed either way.
    for (int block : {1, 7, 4096}) {
      std::string target(4096, '\0');
      io::ArrayOutputStream output(&target[0], static_cast<int>(target.size()), block);
      LogCapture capture;
      EXPECT_FALSE(message->SerializePartialToZeroCopyStream(&output)) << block;
    }
    {
      LogCapture capture;
      std::ostringstream out;
      EXPECT_FALSE(message->SerializeToOstream(&out));
      EXPECT_FALSE(message->SerializePartialToOstream(&out));
    }
    int fds[2];
    // Nothing reads from this pipe, so the bytes of both calls must fit its buffer or the write
    // would block. The read end stays open until both calls are done, because writing to a pipe
    // without a reader raises SIGPIPE.
    ASSERT_EQ(pipe(fds), 0);
    {
      LogCapture capture;
      EXPECT_FALSE(message->SerializeToFileDescriptor(fds[1]));
      EXPECT_FALSE(message->SerializePartialToFileDescriptor(fds[1]));
    }
    close(fds[0]);
    close(fds[1]);
  }
}

// Unlike the string, array and stream entry points, which return false, the coded stream entry
// point raises a fatal record, and this arrives here as an exception.
TEST(EntryPointsTest, SizeMismatchOnCodedStreamIsFatal) {
  auto message = MakeSkewedFull(1);
  std::string target;
  io::StringOutputStream output(&target);
  io::CodedOutputStream coded(&output);
  QuietLogScope quiet;
  try {
    (void)message->SerializeToCodedStream(&coded);  // throws before it returns
    FAIL() << "expected a FATAL record";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.line(), 87);
    // rfind with position 0 is a starts-with test: it fixes the two compared expressions and
    // leaves the text after the colon open.
    EXPECT_EQ(std::string(e.message()).rfind(
                  "CHECK failed: (bytes_produced_by_serialization) == "
                  "(byte_size_before_serialization): ",
                  0),
              0u);
  }
}

TEST(EntryPointsTest, OstreamFailuresAreReported) {
  const auto message = MakeFullWireTestMessage();
  std::ostringstream good;
  EXPECT_TRUE(message->SerializePartialToOstream(&good));
  EXPECT_EQ(good.str(), Serialize(*message));

  // A stream that fails only when the buffered bytes are finally written.
  std::ostringstream bad;
  // With badbit set the stream accepts no bytes, so the entry points must report its state and not
  // merely that serialization went through.
  bad.setstate(std::ios::badbit);
  EXPECT_FALSE(message->SerializePartialToOstream(&bad));
  EXPECT_FALSE(message->SerializeToOstream(&bad));

  std::istringstream in(good.str());
  WireTestMessage parsed;
  EXPECT_TRUE(parsed.ParseFromIstream(&in));
  EXPECT_EQ(Serialize(parsed), good.str());
}

TEST(EntryPointsTest, FileDescriptorRoundTrip) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const auto message = MakeFullWireTestMessage();
  ASSERT_TRUE(message->SerializeToFileDescriptor(fds[1]));
  // The parser reads until end of file, which a pipe reports only once its write end is closed.
  // Without this close the parse would wait forever.
  close(fds[1]);
  WireTestMessage parsed;
  EXPECT_TRUE(parsed.ParseFromFileDescriptor(fds[0]));
  close(fds[0]);
  EXPECT_EQ(Serialize(parsed), Serialize(*message));
}

// Hands out 32-byte blocks and accepts aliased runs, recording where each
// aliased run came from.
class AliasRecordingStream : public io::ZeroCopyOutputStream {
 public:
  // Every call hands out the same block again, so the bytes of the previous one are saved first.
  // All 32 bytes count as written until BackUp() takes some off: after BackUp(20) the next commit
  // keeps 12.
  bool Next(void** data, int* size) override {
    Commit();
    *data = block_;
    *size = pending_ = static_cast<int>(sizeof(block_));
    return true;
  }
  void BackUp(int count) override { pending_ -= count; }
  int64_t ByteCount() const override { return static_cast<int64_t>(bytes_.size()) + pending_; }
  bool AllowsAliasing() const override { return true; }
  bool WriteAliased(const void* data, int size) override {
    // Bytes still in the block come before the aliased run, so they have to be appended first to
    // keep the output in order.
    Commit();
    aliased_.push_back(data);
    bytes_.append(static_cast<const char*>(data), static_cast<size_t>(size));
    return true;
  }
  // Not const, because it first moves the block's remaining bytes into the result. Call it after
  // the coded stream is gone, when the unused part of the block has been given back.
  const std::string& bytes() {
    Commit();
    return bytes_;
  }
  const std::vector<const void*>& aliased() const { return aliased_; }

 private:
  void Commit() {
    bytes_.append(block_, static_cast<size_t>(pending_));
    pending_ = 0;
  }
  char block_[32] = {};
  int pending_ = 0;
  std::string bytes_;
  std::vector<const void*> aliased_;
};

// Writes `message` through an aliasing coded stream; returns the pointers
// the stream received uncopied, and checks the bytes match a flat write.
std::vector<const void*> AliasedRuns(const MessageLite& message) {
  AliasRecordingStream stream;
  {
    io::CodedOutputStream coded(&stream);
    coded.EnableAliasing(true);
    EXPECT_TRUE(message.SerializeToCodedStream(&coded));
  }
  EXPECT_EQ(stream.bytes(), Serialize(message));
  return stream.aliased();
}

TEST(EntryPointsTest, AliasingHandsOverLongSingularStringsButCopiesRepeatedOnes) {
  const auto message = MakeFullWireTestMessage();
  ASSERT_EQ(message->farthest().size(), 200u);  // singular, five-byte tag
  const auto aliased = AliasedRuns(*message);
  // Equal addresses prove that the string's own buffer reached the stream, which equal contents
  // could not show.
  EXPECT_NE(std::find(aliased.begin(), aliased.end(), message->farthest().data()), aliased.end());

  AllKinds kinds;
  FillAllKinds(&kinds);
  // Longer than the 200-byte string handed over above, so length cannot be the reason that this
  // one is copied.
  ASSERT_EQ(kinds.r_string(1).size(), 300u);
  for (const void* data : AliasedRuns(kinds)) {
    for (const std::string& value : kinds.r_string()) EXPECT_NE(data, value.data());
  }
}

}  // namespace
}  // namespace veltra::tarvex::testing
