// The shared table-driven parse loop, on types generated to use it: every
// input must reach the verdict of the reflective parse of a dynamic message
// of the same type and, on success, serialize to the same bytes; so must
// the table parse from one-byte and odd-sized chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/tarvex/table_parse/table_parse_test_messages.tvx.h"
#include "tests/tarvex/table_parse/table_parse_tvx3_test_messages.tvx.h"
#include "tests/tarvex/wire_bytes.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"

namespace veltra::tarvex {
namespace {

using ::tarvex_table_parse_test::All;
using ::tarvex_table_parse_test3::Implicit;

using testing::Delimited;
using testing::Tag;
using testing::Varint;

void Fill(All* message, int depth) {
  message->set_i32(-1);
  message->set_i64(int64_t{1} << 40);
  message->set_u32(300);
  message->set_u64(~uint64_t{0});
  message->set_s32(-65);
  message->set_s64(-(int64_t{1} << 50));
  message->set_flag(true);
  message->set_f32(7);
  message->set_sf32(-7);
  message->set_fl(1.5f);
  message->set_f64(9);
  message->set_sf64(-9);
  message->set_db(-2.25);
  message->set_color(::tarvex_table_parse_test::BLUE);
  message->set_str("short");
  message->set_raw(std::string(300, '\x80'));
  message->mutable_group()->set_a(129);
  message->mutable_group()->set_s("in a group");
  message->add_r_i32(1);
  message->add_r_i32(-1);
  message->add_r_packed(-2);
  message->add_r_packed(int64_t{1} << 33);
  message->add_r_f32(3);
  message->add_r_packed_db(0.5);
  message->add_r_color(::tarvex_table_parse_test::GREEN);
  message->add_r_packed_color(::tarvex_table_parse_test::RED);
  message->add_r_packed_color(::tarvex_table_parse_test::BLUE);
  message->add_r_str("");
  message->add_r_str(std::string(130, 'r'));
  message->add_r_raw("x");
  message->add_rgroup()->set_a(1);
  message->add_rgroup();
  message->set_needed(42);
  message->mutable_lazy()->set_i32(8);
  message->add_r_lazy()->set_text("not the default");
  message->set_i32_two(5);
  message->set_mid_str("mid");
  message->set_far_str(std::string(40, 'f'));
  message->add_far_r_i64(-3);
  if (depth > 0) {
    Fill(message->mutable_child(), depth - 1);
    Fill(message->add_r_child(), depth - 1);
    message->add_r_child();  // empty
    message->mutable_child_two()->set_needed(1);
    Fill(message->mutable_far_child(), depth - 1);
  }
}

// Fields the generated setters do not write: extensions (the registry
// knows them from the schema), undeclared numbers, an undeclared value of a
// closed enum in each form, and repeated scalars in the form they are not
// declared with.
std::string OtherFields() {
  std::string out;
  out += Tag(100, 0) + Varint(77);                            // ext_i32
  out += Delimited(4000, Tag(1, 0) + Varint(3) + Tag(32, 0) + Varint(1));  // ext_child
  out += Delimited(4001, "ext");                             // ext_r_str
  out += Tag(50, 0) + Varint(1);                             // unknown
  out += Delimited(5000, "unknown bytes");                   // unknown, far
  out += Tag(14, 0) + Varint(3);                             // color 3 is undeclared
  out += Tag(25, 0) + Varint(4);                             // r_color 4 likewise
  out += Delimited(26, Varint(1) + Varint(9) + Varint(0));   // packed, 9 undeclared
  out += Delimited(21, Varint(8) + Varint(300));             // r_i32 packed
  out += Tag(22, 0) + Varint(3);                             // r_packed unpacked
  out += Tag(1, 2) + Varint(1) + "x";                        // i32 with a wrong wire type
  out += Tag(18, 3) + Tag(19, 0) + Varint(2) + Tag(18, 4);   // group again: merged
  out += Tag(17, 2) + Varint(2) + Tag(1, 0) + Varint(6);     // child again: merged
  return out;
}

std::string FilledBytes(int depth) {
  All message;
  Fill(&message, depth);
  std::string bytes;
  EXPECT_TRUE(message.SerializeToString(&bytes));
  return bytes + OtherFields();
}

struct Verdict {
  bool ok;
  std::string bytes;  // the serialization, on success
};

Verdict Finish(bool ok, const MessageLite& message) {
  Verdict verdict{ok, ""};
  if (ok) {
    EXPECT_TRUE(message.SerializePartialToString(&verdict.bytes));
  }
  return verdict;
}

// The table parse (flat, on an arena, from chunks of 1 and of an odd size,
// and into a message that already holds fields) against the reflective
// parse of the same bytes.
template <typename T>
void ExpectSameAsReflective(const std::string& bytes, const std::string& what) {
  SCOPED_TRACE(what);
  DynamicMessageFactory factory;
  std::unique_ptr<Message> dynamic(
      factory.GetPrototype(T::default_instance().GetDescriptor())->NewInstance());
  const Verdict expected = Finish(dynamic->ParsePartialFromString(bytes), *dynamic);

  T flat;
  const Verdict got = Finish(flat.ParsePartialFromString(bytes), flat);
  ASSERT_EQ(got.ok, expected.ok);
  EXPECT_EQ(got.bytes, expected.bytes);

  Arena arena;
  T* on_arena = Arena::CreateMaybeMessage<T>(&arena);
  const Verdict arena_verdict = Finish(on_arena->ParsePartialFromString(bytes), *on_arena);
  EXPECT_EQ(arena_verdict.ok, expected.ok);
  EXPECT_EQ(arena_verdict.bytes, expected.bytes);

  const int size = static_cast<int>(bytes.size());
  for (int block : {1, 2 + (size * 7) % 61}) {
    io::ArrayInputStream stream(bytes.data(), size, block);
    T chunked;
    const Verdict chunked_verdict = Finish(chunked.ParsePartialFromZeroCopyStream(&stream), chunked);
    EXPECT_EQ(chunked_verdict.ok, expected.ok) << "block " << block;
    EXPECT_EQ(chunked_verdict.bytes, expected.bytes) << "block " << block;
  }

  // Parsing into a message that holds fields clears it first: the same
  // message reused across inputs must not keep what the last one set.
  T reused;
  ASSERT_TRUE(reused.ParsePartialFromString(FilledBytes(1)));
  const Verdict reused_verdict = Finish(reused.ParsePartialFromString(bytes), reused);
  EXPECT_EQ(reused_verdict.ok, expected.ok);
  EXPECT_EQ(reused_verdict.bytes, expected.bytes);
}

TEST(TableParseTest, TheTestTypesParseThroughTheirTables) {
  EXPECT_EQ(::tarvex_table_parse_test::All_parse_table_.parse_fields, nullptr);
  EXPECT_EQ(::tarvex_table_parse_test::All_RGroup_parse_table_.parse_fields, nullptr);
  EXPECT_EQ(::tarvex_table_parse_test3::Implicit_parse_table_.parse_fields, nullptr);
  // Sub-message types the table cannot describe: their tables name their
  // generated loops.
  EXPECT_NE(::tarvex_table_parse_test::LazyDefault_parse_table_.parse_fields, nullptr);
  EXPECT_NE(::tarvex_table_parse_test3::WithSub_parse_table_.parse_fields, nullptr);
}

TEST(TableParseTest, EveryKindOfFieldParsesLikeTheReflectiveParse) {
  const std::string bytes = FilledBytes(2);
  ExpectSameAsReflective<All>(bytes, "filled");

  All parsed;
  ASSERT_TRUE(parsed.ParsePartialFromString(bytes));
  EXPECT_EQ(parsed.u64(), ~uint64_t{0});
  EXPECT_EQ(parsed.s64(), -(int64_t{1} << 50));
  EXPECT_EQ(parsed.color(), ::tarvex_table_parse_test::BLUE);  // 3 went to the unknown fields
  EXPECT_EQ(parsed.r_i32_size(), 4);                            // two unpacked, two packed
  EXPECT_EQ(parsed.r_packed_color_size(), 4);                   // 9 went to the unknown fields
  EXPECT_EQ(parsed.child().i32(), 6);                           // merged into the child
  EXPECT_EQ(parsed.child().i64(), int64_t{1} << 40);
  EXPECT_EQ(parsed.group().a(), 2);
  EXPECT_EQ(parsed.group().s(), "in a group");
  EXPECT_EQ(parsed.far_child().far_str(), std::string(40, 'f'));
  EXPECT_EQ(parsed.lazy().i32(), 8);
  EXPECT_EQ(parsed.lazy().text(), "hello");
  EXPECT_EQ(parsed.r_lazy(0).text(), "not the default");
}

TEST(TableParseTest, MalformedInputsGetTheReflectiveVerdict) {
  const std::string good = Tag(1, 0) + Varint(1) + Tag(32, 0) + Varint(1);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"truncated varint", Tag(2, 0) + "\x80"},
      {"truncated fixed64", Tag(11, 1) + "1234"},
      {"length past the end", Tag(15, 2) + Varint(10) + "abc"},
      {"sub-message length past the end", Tag(17, 2) + Varint(10) + good},
      {"sub-message with a bad body", Delimited(17, Tag(2, 0) + "\xff")},
      {"group without its end", Tag(18, 3) + Tag(19, 0) + Varint(1)},
      {"group with the wrong end", Tag(18, 3) + Tag(19, 4)},
      {"stray end-group tag", good + Tag(5, 4)},
      {"sub-message ended by an end-group tag", Delimited(17, good + Tag(5, 4)) + good},
      {"sub-message ended by a 0 tag", Delimited(17, good + Tag(0, 0)) + good},
      {"sub-message cut by a longer field", Delimited(17, Tag(15, 2) + Varint(5) + "ab") + "cdef"},
      {"field number 0", Tag(0, 0) + Varint(1)},
      {"wire type 7", Tag(3, 7)},
      {"packed run cut short", Delimited(22, "\x80")},
      {"ten-byte varint overflow", Tag(4, 0) + std::string(10, '\xff') + "\x01"},
      {"extension with a bad body", Delimited(4000, "\x08")},
      {"tag of six bytes", std::string(5, '\x88') + "\x01"},
  };
  for (const auto& [what, bytes] : cases) ExpectSameAsReflective<All>(bytes, what);
}

// Numbers around the dense index's end: each number from 1 to 17 in each
// wire type, after and between the declared fields, into types whose
// highest number is 3 (below the 16 every index covers) and 16.
TEST(TableParseTest, NumbersAroundTheDenseIndexEnd) {
  std::string others;
  for (int number = 1; number <= 17; ++number) {
    others += Tag(number, 0) + Varint(static_cast<uint64_t>(number));
    others += Tag(number, 1) + "12345678";
    others += Delimited(number, "abcd");
    others += Tag(number, 5) + "1234";
  }
  const std::string tiny = Tag(1, 0) + Varint(7) + Tag(3, 0) + Varint(1) + Delimited(3, Varint(2));
  ExpectSameAsReflective<::tarvex_table_parse_test::Tiny>(tiny + others + tiny, "tiny");
  const std::string edge = Delimited(15, "fifteen") + Tag(16, 5) + "abcd" + Delimited(16, "efgh");
  ExpectSameAsReflective<::tarvex_table_parse_test::DenseEdge>(edge + others + edge, "edge");

  ::tarvex_table_parse_test::DenseEdge parsed;
  ASSERT_TRUE(parsed.ParseFromString(edge + others + edge));
  EXPECT_EQ(parsed.at15(), "fifteen");
  EXPECT_EQ(parsed.at16_size(), 2 + 2 + 2);  // both forms, before, among and after the others
}

// The dense index's slot of a number holds the wire type its field has:
// each number of the index (those of fields of every kind, those of none,
// those of an extension range) in every wire type, between declared
// fields, each payload on its own. An absent number whose tag's low byte is
// 0 (64, 256 with a varint) matches the end entry's slot.
TEST(TableParseTest, DenseNumbersInEveryWireType) {
  const std::string around = Tag(1, 0) + Varint(3) + Delimited(15, "s") + Tag(32, 0) + Varint(1);
  std::vector<int> numbers;
  for (int number = 1; number <= 40; ++number) numbers.push_back(number);
  for (int number : {64, 99, 100, 199, 200, 201, 255, 256, 299, 300}) numbers.push_back(number);
  for (const int number : numbers) {
    const std::vector<std::pair<const char*, std::string>> forms = {
        {"varint", Tag(number, 0) + Varint(2)},
        {"fixed64", Tag(number, 1) + "12345678"},
        {"empty length-delimited", Delimited(number, "")},
        {"length-delimited", Delimited(number, Varint(1))},
        {"empty group", Tag(number, 3) + Tag(number, 4)},
        {"fixed32", Tag(number, 5) + "1234"},
    };
    for (const auto& [form, field] : forms) {
      ExpectSameAsReflective<All>(around + field + around + field,
                                  std::to_string(number) + " " + form);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(TableParseTest, RecursionStopsAtTheDepthLimit) {
  std::string nested = Tag(1, 0) + Varint(1);
  for (int i = 0; i < 120; ++i) nested = Delimited(17, nested);
  ExpectSameAsReflective<All>(nested, "deep sub-messages");
  std::string groups;
  for (int i = 0; i < 120; ++i) groups = Tag(18, 3) + groups + Tag(18, 4);
  ExpectSameAsReflective<All>(groups, "deep groups");
}

// Groups of table-driven types are entered within the loop's call, as
// sub-messages are: each must still end on its own end tag and nowhere else,
// inside and around sub-messages, at the recursion limit and in every chunk
// layout.
TEST(TableParseTest, GroupsEnteredInTheLoopEndOnTheirOwnEndTag) {
  using ::tarvex_table_parse_test::Chain;
  const std::string value = Tag(6, 0) + Varint(7);
  auto link = [](const std::string& next) { return Tag(1, 3) + Delimited(2, next) + Tag(1, 4); };
  auto ring = [](const std::string& next) { return Tag(4, 3) + Delimited(5, next) + Tag(4, 4); };
  auto groups = [&](int count) {
    std::string out = value;
    for (int i = 0; i < count; ++i) out = link(out);
    return out;
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"group in a sub-message in a group", link(Delimited(3, link(value)) + value)},
      {"repeated groups around a group", ring(link(value)) + ring("") + ring(ring(value))},
      {"empty groups", Tag(1, 3) + Tag(1, 4) + Tag(4, 3) + Tag(4, 4)},
      {"unknown group in an entered group", Tag(1, 3) + Tag(9, 3) + value + Tag(9, 4) + Tag(1, 4)},
      // 49 groups and their sub-messages are 98 levels; the reflective
      // parse fails at the same level as the loop.
      {"groups to the recursion limit", groups(49) + Tag(1, 3) + Tag(1, 4)},
      {"groups past the recursion limit", groups(50) + Tag(1, 3) + Tag(1, 4)},
      {"group cut by its sub-message's end", Delimited(3, Tag(1, 3) + value) + value},
      {"group cut by its sub-message's end after a sub-message",
       Delimited(3, Tag(1, 3) + Delimited(2, value)) + value},
      {"group without its end", link(Tag(1, 3) + value)},
      {"group ended by another group's end", Tag(1, 3) + value + Tag(4, 4)},
      {"group ended inside its sub-message", Tag(1, 3) + Delimited(2, value + Tag(1, 4))},
      {"group ended by a 0 tag", Tag(1, 3) + value + Tag(0, 0)},
  };
  for (const auto& [what, bytes] : cases) ExpectSameAsReflective<Chain>(bytes, what);

  Chain parsed;
  ASSERT_TRUE(parsed.ParseFromString(link(Delimited(3, link(value)) + value) + ring(value)));
  EXPECT_EQ(parsed.link().next().child().link().next().value(), 7);
  EXPECT_EQ(parsed.link().next().value(), 7);
  EXPECT_EQ(parsed.ring(0).next().value(), 7);
}

// A group body parsed from a coded stream stops on the end tag that closes
// it, and a stream parse counts the groups the loop enters so that it asks
// for no chunk beyond that tag.
TEST(TableParseTest, GroupBodyFromACodedStreamStopsOnItsEndTag) {
  using ::tarvex_table_parse_test::Chain;
  const std::string value = Tag(6, 0) + Varint(7);
  const std::string body = Tag(4, 3) + Tag(4, 4) + Tag(1, 3) + Delimited(2, value) + Tag(1, 4);
  const std::string bytes = body + Tag(20, 4) + "after";
  for (int block : {1, 3, static_cast<int>(bytes.size())}) {
    SCOPED_TRACE("block " + std::to_string(block));
    io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), block);
    io::CodedInputStream input(&stream);
    Chain chain;
    ASSERT_TRUE(chain.MergePartialFromCodedStream(&input));
    EXPECT_TRUE(input.LastTagWas(20u << 3 | 4));
    EXPECT_EQ(chain.link().next().value(), 7);
    EXPECT_EQ(chain.ring_size(), 1);
    std::string rest;
    ASSERT_TRUE(input.ReadString(&rest, 5));
    EXPECT_EQ(rest, "after");
  }
}

TEST(TableParseTest, Tvx3FieldsParseLikeTheReflectiveParse) {
  Implicit message;
  message.set_i32(-5);
  message.set_s("text");
  message.set_b(std::string(3, '\xff'));
  message.set_e(::tarvex_table_parse_test3::OPEN_ONE);
  message.set_d(0.25);
  message.add_packed(1);
  message.add_packed(-1);
  message.add_unpacked(2);
  message.add_r_s("one");
  message.add_r_sub()->set_i32(3);
  message.add_r_with_sub()->mutable_sub()->set_s("inner");
  std::string bytes;
  ASSERT_TRUE(message.SerializeToString(&bytes));
  ExpectSameAsReflective<Implicit>(bytes, "filled");
  ExpectSameAsReflective<Implicit>(bytes + Tag(4, 0) + Varint(7), "open enum value 7");
  ExpectSameAsReflective<Implicit>(Delimited(2, "\xc3\x28"), "singular string not UTF-8");
  ExpectSameAsReflective<Implicit>(Delimited(8, "\xff"), "repeated string not UTF-8");
  ExpectSameAsReflective<Implicit>(Delimited(3, "\xff"), "bytes need no UTF-8");

  Implicit parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  EXPECT_EQ(parsed.s(), "text");
  EXPECT_EQ(parsed.r_sub(0).i32(), 3);
  EXPECT_EQ(parsed.r_with_sub(0).sub().s(), "inner");
}

// Random damage to a valid payload: flipped, inserted and dropped bytes and
// cuts, so that every handler meets tags it did not predict, wrong wire
// types, bad lengths and truncation.
TEST(TableParseTest, DamagedPayloadsGetTheReflectiveVerdict) {
  const std::string good = FilledBytes(1);
  std::mt19937 random(12345);
  auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
  for (int round = 0; round < 400; ++round) {
    std::string bytes = good;
    const int edits = 1 + static_cast<int>(below(3));
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const size_t at = below(bytes.size());
      switch (below(4)) {
        case 0: bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(8))); break;
        case 1: bytes.insert(at, 1, static_cast<char>(below(256))); break;
        case 2: bytes.erase(at, 1 + below(4)); break;
        default: bytes.resize(at); break;
      }
    }
    ExpectSameAsReflective<All>(bytes, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace veltra::tarvex
