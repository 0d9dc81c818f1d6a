// ChunkedParseInput decoding continuations, strings, unknown groups and the
// arena-string reader; ChunkedSerializeOutput's varint tail and aliasing.
#include "veltra/tarvex/chunked_parse_input.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/tarvex/wire_bytes.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"

namespace veltra::tarvex::internal {
namespace {

// The decoded value of a varint (or null) read from a slop-padded copy.
struct Decoded {
  bool ok;
  uint64_t value;
  int length;
};
Decoded Decode64(const std::string& bytes) {
  std::string padded = bytes + std::string(16, '\0');
  uint64_t value = 0;
  const char* end = ReadVarint64(padded.data(), &value);
  return {end != nullptr, value, end ? static_cast<int>(end - padded.data()) : 0};
}
Decoded Decode32(const std::string& bytes) {
  std::string padded = bytes + std::string(16, '\0');
  uint32_t value = 0;
  const char* end = ReadVarint32(padded.data(), &value);
  return {end != nullptr, value, end ? static_cast<int>(end - padded.data()) : 0};
}

TEST(ChunkedParseInputTest, VarintTagAndLengthRules) {
  const std::string ten_with_top_bit = std::string(9, '\x80') + "\x01";
  EXPECT_EQ(Decode64(ten_with_top_bit).value, uint64_t{1} << 63);
  EXPECT_EQ(Decode64(ten_with_top_bit).length, 10);
  EXPECT_FALSE(Decode64(std::string(10, '\x80') + "\x01").ok);
  // A negative int32 written as 10 bytes keeps its low 32 bits.
  EXPECT_EQ(Decode32(std::string(9, '\xff') + "\x01").value, 0xffffffffu);
  EXPECT_EQ(Decode32("\xac\x02").value, 300u);
  EXPECT_EQ(Decode32("\x80\x80\x01").value, 16384u);

  std::string tag = "\x88\xf1\xdc\x82\x01" + std::string(16, '\0');
  uint32_t value;
  ASSERT_NE(ReadTag(tag.data(), &value), nullptr);
  EXPECT_EQ(value >> 3, 34268945u);
  tag = "\x80\x80\x80\x80\x80\x01" + std::string(16, '\0');
  EXPECT_EQ(ReadTag(tag.data(), &value), nullptr);

  struct LengthCase {
    std::string bytes;
    bool ok;
  };
  const LengthCase kLengths[] = {
      {"\xef\xff\xff\xff\x07", true},    // 0x7fffffef
      {"\xf0\xff\xff\xff\x07", false},   // 0x7ffffff0
      {"\xff\xff\xff\xff\x08", false},   // fifth byte above 7
      {"\x80\x80\x80\x80\x80\x01", false},
  };
  for (const LengthCase& c : kLengths) {
    std::string padded = c.bytes + std::string(16, '\0');
    uint32_t length;
    EXPECT_EQ(ReadLength(padded.data(), &length) != nullptr, c.ok);
  }
}

// Every length from one to ten bytes, followed by bytes that would continue
// a varint (0xff) or end one (0x00): the decoded value and length depend on
// the varint's own bytes only. Longer-than-needed forms decode to their
// value; an eleventh byte fails.
TEST(ChunkedParseInputTest, VarintOfEveryLengthStopsAtItsOwnLastByte) {
  std::vector<uint64_t> values = {0, 1, 0x7f, ~uint64_t{0}, uint64_t{1} << 63, 0x0123456789abcdefULL};
  for (int bits = 7; bits < 64; bits += 7) {
    values.push_back(uint64_t{1} << bits);
    values.push_back((uint64_t{1} << bits) - 1);
    values.push_back((uint64_t{1} << bits) | 0x2a);
  }
  for (const char filler : {'\xff', '\0'}) {
    for (const uint64_t value : values) {
      const std::string bytes = tarvex::testing::Varint(value);
      std::string padded = bytes + std::string(16, filler);
      uint64_t decoded = 0;
      const char* end = ReadVarint64(padded.data(), &decoded);
      SCOPED_TRACE(::testing::Message() << value << " filler " << int{filler});
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(end - padded.data(), static_cast<ptrdiff_t>(bytes.size()));
      EXPECT_EQ(decoded, value);
    }
  }
  struct Case {
    std::string bytes;
    uint64_t value;
  };
  const Case kLongForms[] = {
      {std::string("\x80\x80\x00", 3), 0},
      {std::string("\x81\x80\x80\x00", 4), 1},
      {std::string(8, '\x80') + std::string("\x00", 1), 0},
      {std::string(9, '\xff') + "\x7f", ~uint64_t{0}},  // bits past 64 dropped
      {std::string(9, '\x80') + "\x02", 0},
  };
  for (const Case& c : kLongForms) {
    const Decoded d = Decode64(c.bytes);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.value, c.value);
    EXPECT_EQ(d.length, static_cast<int>(c.bytes.size()));
  }
  EXPECT_FALSE(Decode64(std::string(10, '\xff') + "\x01").ok);
  EXPECT_FALSE(Decode32(std::string(10, '\x80') + "\x00").ok);
}

TEST(ChunkedParseInputTest, ShortFlatInputIsCopiedLongOneReadInPlace) {
  const std::string sixteen(16, '\x08');
  const std::string seventeen(17, '\x08');
  ChunkedParseInput a(100), b(100);
  EXPECT_NE(a.InitFromFlat(sixteen.data(), 16), sixteen.data());
  EXPECT_EQ(b.InitFromFlat(seventeen.data(), 17), seventeen.data());
}

TEST(ChunkedParseInputTest, StringsAndUnknownGroupsAcrossChunks) {
  std::string payload;
  for (int i = 0; i < 300; ++i) payload.push_back(static_cast<char>('a' + i % 26));
  // Unknown group 3 holding the string as field 1, then an end tag.
  std::string bytes = "\x1b\x0a\xac\x02" + payload + "\x1c";
  for (int block = 1; block <= 20; ++block) {
    io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), block);
    ChunkedParseInput input(100);
    const char* ptr = input.InitFromStream(&stream);
    std::string unknown;
    ptr = ParseUnknownFieldsToString(&unknown, ptr, &input);
    ASSERT_NE(ptr, nullptr) << block;
    EXPECT_EQ(unknown, bytes) << block;
    EXPECT_TRUE(input.EndedAtEndOfStream());
  }
  // The wrong end tag fails.
  const std::string wrong("\x1b\x08\x01\x24", 4);
  ChunkedParseInput input(100);
  std::string unknown;
  EXPECT_EQ(ParseUnknownFieldsToString(&unknown, input.InitFromFlat(wrong.data(), 4), &input),
            nullptr);
}

// The body of a group or sub-message made of unknown fields only.
auto UnknownBody(ChunkedParseInput* input) {
  return [input](const char* p) { return input->ParseUnknownFieldsLoop(nullptr, p); };
}

TEST(ChunkedParseInputTest, GroupsCloseOnlyOnTheirOwnEndTagAndRestoreTheirCounts) {
  struct Case {
    const char* name;
    std::string body;  // after the start tag 0x1b (field 3)
    bool ok;
  };
  const Case kCases[] = {
      {"own end tag", std::string("\x08\x01\x1c", 3), true},
      {"end tag of another field", std::string("\x08\x01\x24", 3), false},
      {"0 tag", std::string("\x08\x01\x00", 3), false},
      {"input ends first", std::string("\x08\x01", 2), false},
  };
  for (const Case& c : kCases) {
    for (bool tracked : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (tracked ? ", tracked" : ""));
      ChunkedParseInput input(5);
      if (tracked) input.TrackGroupEnds();
      const int groups_before = input.group_depth();
      const char* ptr = input.InitFromFlat(c.body.data(), static_cast<int>(c.body.size()));
      ptr = input.ParseGroup(0x1b, ptr, UnknownBody(&input));
      EXPECT_EQ(ptr != nullptr, c.ok);
      EXPECT_EQ(input.depth(), 5);
      EXPECT_EQ(input.group_depth(), groups_before);
      if (c.ok) {
        EXPECT_TRUE(input.EndedAtLimit());
      }
    }
  }
  // No budget left, whatever negative value it was set to: neither a group
  // nor a sub-message body runs, and the budget is not taken below it.
  const std::string group_body("\x1c", 1);
  const std::string message_body("\x00", 1);
  for (int budget : {0, -1, INT_MIN}) {
    SCOPED_TRACE(budget);
    bool ran = false;
    auto body = [&ran](const char* p) {
      ran = true;
      return p;
    };
    ChunkedParseInput group(budget);
    EXPECT_EQ(group.ParseGroup(0x1b, group.InitFromFlat(group_body.data(), 1), body), nullptr);
    EXPECT_EQ(group.depth(), budget);
    ChunkedParseInput message(budget);
    EXPECT_EQ(message.ParseLengthDelimited(message.InitFromFlat(message_body.data(), 1), body),
              nullptr);
    EXPECT_EQ(message.depth(), budget);
    EXPECT_FALSE(ran);
  }
}

TEST(ChunkedParseInputTest, FailedNestedParseNeverRestoresAStaleLimit) {
  // An outer sub-message declaring 0x7fffffef bytes holds a 3-byte one, which
  // holds a group whose body is a sub-message declaring 127 bytes that stops
  // on a 0 tag. The innermost failure leaves its own limit in place; adding
  // the outer levels' distances to it would overflow.
  const std::string bytes("\xef\xff\xff\xff\x07\x03\x7f\x00", 8);
  for (int block : {0, 1, 3}) {
    SCOPED_TRACE(block);
    io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()),
                                block == 0 ? -1 : block);
    ChunkedParseInput input(100);
    const char* ptr = block == 0 ? input.InitFromFlat(bytes.data(), static_cast<int>(bytes.size()))
                                 : input.InitFromStream(&stream);
    ptr = input.ParseLengthDelimited(ptr, [&input](const char* outer) {
      return input.ParseLengthDelimited(outer, [&input](const char* middle) {
        return input.ParseGroup(0x0b, middle, [&input](const char* group) {
          return input.ParseLengthDelimited(group, UnknownBody(&input));
        });
      });
    });
    EXPECT_EQ(ptr, nullptr);
  }
}

TEST(ChunkedParseInputTest, DeclaredLengthAloneReservesNothing) {
  // A string declaring 40,000,000 bytes with 8 present, on a stream: the
  // read fails without having allocated for the declared length.
  std::string bytes = "\x80\xb4\x89\x13" + std::string(8, 'x');
  io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), 5);
  ChunkedParseInput input(100);
  const char* ptr = input.InitFromStream(&stream);
  uint32_t length;
  ptr = ReadLength(ptr, &length);
  ASSERT_NE(ptr, nullptr);
  ASSERT_EQ(length, 40000000u);
  std::string value;
  EXPECT_EQ(input.ReadString(ptr, static_cast<int>(length), &value), nullptr);
  EXPECT_LT(value.capacity(), 4096u);
}

TEST(ChunkedParseInputTest, ReadArenaStringFreesReplacedHeapStringAndLeaksNothing) {
  ArenaStringPtr field;
  field.InitDefault();
  const std::string first("\x03" "abc", 4);
  const std::string second("\x02" "de", 3);
  for (const std::string* bytes : {&first, &second}) {
    ChunkedParseInput input(100);
    const char* ptr = input.InitFromFlat(bytes->data(), static_cast<int>(bytes->size()));
    ASSERT_NE(ReadArenaString(&input, ptr, &field, nullptr), nullptr);
  }
  EXPECT_EQ(field.Get(), "de");  // "abc" was freed: the leak checker sees it

  // Declares 40 bytes, holds 2: more than the slop can cover.
  const std::string truncated("\x28" "ab", 3);
  ChunkedParseInput input(100);
  const char* ptr = input.InitFromFlat(truncated.data(), 3);
  EXPECT_EQ(ReadArenaString(&input, ptr, &field, nullptr), nullptr);
  EXPECT_EQ(field.Get(), "de");
  field.Destroy(ArenaStringPtr::EmptyDefault{}, nullptr);

  Arena arena;
  ArenaStringPtr on_arena;
  on_arena.InitDefault();
  ChunkedParseInput arena_input(100);
  ptr = arena_input.InitFromFlat(first.data(), 4);
  ASSERT_NE(ReadArenaString(&arena_input, ptr, &on_arena, &arena), nullptr);
  EXPECT_EQ(on_arena.Get(), "abc");
}

TEST(ChunkedSerializeOutputTest, VarintTailCompletesTheFirstByte) {
  uint8_t bytes[8] = {0x2c};
  EXPECT_EQ(WriteVarint32Tail(300, bytes), bytes + 2);
  EXPECT_EQ(bytes[0], 0xac);
  EXPECT_EQ(bytes[1], 0x02);
}

// Records aliased writes instead of copying them.
class AliasRecorder : public io::ZeroCopyOutputStream {
 public:
  bool Next(void** data, int* size) override {
    blocks.emplace_back(64, '\0');
    *data = &blocks.back()[0];
    *size = 64;
    count_ += 64;
    return true;
  }
  void BackUp(int count) override {
    blocks.back().resize(64 - count);
    count_ -= count;
  }
  int64_t ByteCount() const override { return count_; }
  bool AllowsAliasing() const override { return true; }
  bool WriteAliased(const void* data, int size) override {
    aliased.push_back(static_cast<const char*>(data));
    count_ += size;
    return true;
  }
  std::vector<std::string> blocks;
  std::vector<const char*> aliased;

 private:
  int64_t count_ = 0;
};

TEST(ChunkedSerializeOutputTest, LargeStringsAreHandedOverUncopiedWhenAliasing) {
  const std::string big(1 << 20, 'q');
  AliasRecorder stream;
  ChunkedSerializeOutput output;
  uint8_t* ptr = output.InitStream(&stream);
  output.EnableAliasing(true);
  ptr = output.WriteStringFieldMaybeAliased(1, big, ptr);
  output.Trim(ptr);
  ASSERT_EQ(stream.aliased.size(), 1u);
  EXPECT_EQ(stream.aliased[0], big.data());
  EXPECT_EQ(stream.blocks[0], std::string("\x0a\x80\x80\x40", 4));
  EXPECT_FALSE(output.HadError());
}

}  // namespace
}  // namespace veltra::tarvex::internal
