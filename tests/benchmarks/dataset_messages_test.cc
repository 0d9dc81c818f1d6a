// Generated classes of the dataset container and of datasets 1 and 2: round
// trips, exact encodings, unknown fields, malformed input, arenas and
// required fields.
#include <string>

#include <gtest/gtest.h>

#include "benchmarks.tvx.h"
#include "datasets/veltra_message1/tvx2/benchmark_message1_tvx2.tvx.h"
#include "datasets/veltra_message1/tvx3/benchmark_message1_tvx3.tvx.h"
#include "datasets/veltra_message2/benchmark_message2.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/logging.h"

namespace {

using ::veltra::tarvex::Arena;

// Taking int lets byte values above 0x7F and character literals share one list; with a signed
// char, braces would reject 0xC0 as a narrowing conversion. Zero bytes are kept, since the string
// grows one character at a time.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

std::string Serialize(const ::veltra::tarvex::MessageLite& message) {
  std::string out;
  EXPECT_TRUE(message.SerializeToString(&out));
  return out;
}

// Works for both editions because their classes share these setter names. The calls do not follow
// the field numbers, which is harmless as the serializer picks its own order.
template <typename M>
void FillMessage1(M* m) {
  m->set_field1("one");
  m->set_field9("nine");
  m->set_field18("eighteen");
  m->set_field80(true);
  m->set_field81(true);
  m->set_field2(-2);
  m->set_field3(3);
  m->set_field280(280);
  m->set_field6(6);
  m->set_field22(-22);
  m->set_field4("four");
  m->add_field5(5);
  m->add_field5(0xffffffffffffffffull);
  m->set_field59(true);
  // A length of 200 no longer fits one varint byte; it is written as 0xC8 0x01.
  m->set_field7(std::string(200, 'x'));
  m->set_field16(16);
  m->set_field130(130);
  m->set_field12(true);
  m->set_field17(true);
  m->set_field13(true);
  m->set_field14(true);
  m->set_field104(104);
  m->set_field100(100);
  m->set_field101(101);
  m->set_field102("hundred two");
  m->set_field103("hundred three");
  m->set_field29(29);
  m->set_field30(true);
  m->set_field60(60);
  m->set_field271(271);
  m->set_field272(272);
  m->set_field150(150);
  m->set_field23(23);
  m->set_field24(true);
  m->set_field25(25);
  m->set_field78(true);
  m->set_field67(67);
  m->set_field68(68);
  m->set_field128(128);
  // Differs from the tvx2 default of 21 x characters, so a lost value cannot pass for the default.
  m->set_field129("not x");
  m->set_field131(131);
  auto* sub = m->mutable_field15();
  sub->set_field1(1);
  sub->set_field2(-1);
  sub->set_field15("fifteen");
  sub->set_field13(1ll << 40);
  sub->set_field21(0x0102030405060708ull);
  sub->set_field203(0xfffffffeu);
  sub->set_field205("205");
  // Just the top bit is set; a parse that lost it would yield 0.
  sub->set_field207(1ull << 63);
  sub->set_field300(300);
  sub->set_field206(true);
}

template <typename M>
void ExpectSameMessage1(const M& a, const M& b) {
  // Comparing bytes covers what the serializer writes; the getters that follow check the values as
  // callers see them and point to the field that differs.
  EXPECT_EQ(Serialize(a), Serialize(b));
  EXPECT_EQ(a.field1(), b.field1());
  EXPECT_EQ(a.field2(), b.field2());
  EXPECT_EQ(a.field22(), b.field22());
  EXPECT_EQ(a.field7(), b.field7());
  EXPECT_EQ(a.field129(), b.field129());
  // Fatal, so that the loop never indexes past the end of the shorter list.
  ASSERT_EQ(a.field5_size(), b.field5_size());
  for (int i = 0; i < a.field5_size(); ++i) EXPECT_EQ(a.field5(i), b.field5(i));
  EXPECT_EQ(a.field15().field21(), b.field15().field21());
  EXPECT_EQ(a.field15().field207(), b.field15().field207());
  EXPECT_EQ(a.field15().field203(), b.field15().field203());
  EXPECT_EQ(a.field15().field205(), b.field15().field205());
}

template <typename M>
class Message1Test : public ::testing::Test {};
using Message1Types =
    ::testing::Types<benchmarks::tvx2::VeltraMessage1, benchmarks::tvx3::VeltraMessage1>;
// Runs each TYPED_TEST of this suite once per edition, with TypeParam as the message class.
TYPED_TEST_SUITE(Message1Test, Message1Types);

TYPED_TEST(Message1Test, EveryFieldRoundTripsOnHeapAndArena) {
  TypeParam original;
  FillMessage1(&original);
  const std::string bytes = Serialize(original);
  // The computed size has to agree with the number of bytes written.
  EXPECT_EQ(bytes.size(), original.ByteSize());

  TypeParam heap;
  ASSERT_TRUE(heap.ParseFromString(bytes));
  ExpectSameMessage1(original, heap);

  Arena arena;
  // The message belongs to the arena and is released with it, so it is not deleted here.
  auto* on_arena = Arena::CreateMaybeMessage<TypeParam>(&arena);
  ASSERT_TRUE(on_arena->ParseFromString(bytes));
  ExpectSameMessage1(original, *on_arena);
  // The second parse must replace the old content: if it merged instead, field5 would hold four
  // elements rather than two.
  ASSERT_TRUE(on_arena->ParseFromString(bytes));  // reuse after Clear
  ExpectSameMessage1(original, *on_arena);

  TypeParam copy(original);
  ExpectSameMessage1(original, copy);
  TypeParam merged;
  merged.MergeFromSame(original);
  ExpectSameMessage1(original, merged);
}

TYPED_TEST(Message1Test, UnknownFieldsSurviveAndComeLast) {
  TypeParam m;
  // field 1000 (varint 7), then field1 = "a", field2 = 1, field3 = 2.
  const std::string input = Bytes({0xc0, 0x3e, 0x07, 0x0a, 0x01, 'a', 0x10, 0x01, 0x18, 0x02});
  // Tag 0xC0 0x3E decodes to 8000, which is field 1000 with wire type 0. Fields 1 to 3 are in the
  // input so that tvx2 also passes its required-field check.
  ASSERT_TRUE(m.ParseFromString(input));
  EXPECT_EQ(Serialize(m), Bytes({0x0a, 0x01, 'a', 0x10, 0x01, 0x18, 0x02, 0xc0, 0x3e, 0x07}));
}

TYPED_TEST(Message1Test, MalformedInputFails) {
  // Prepended to each bad input, so that the parse fails because of the broken bytes and not
  // because a required field is missing.
  const std::string valid = Bytes({0x0a, 0x01, 'a', 0x10, 0x01, 0x18, 0x02});
  // A tag has to fit 32 bits and so needs five varint bytes at most, which is what the last case
  // exceeds. In the nested cases, 0x7A is the length-prefixed tag of field 15.
  const std::string cases[] = {
      Bytes({0x0a, 0x05, 'a'}),                     // string runs past the end
      Bytes({0x10}),                                // varint missing
      Bytes({0x10, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}),  // 11-byte varint
      Bytes({0x7a, 0x03, 0x08}),                    // sub-message cut inside
      Bytes({0x7a, 0x02, 0x0c, 0x00}),              // end-group tag inside a sub-message
      Bytes({0x29, 0x01, 0x02}),                    // fixed64 cut short
      Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),  // 6-byte tag
  };
  for (const std::string& bad : cases) {
    TypeParam m;
    EXPECT_FALSE(m.ParseFromString(valid + bad)) << testing::PrintToString(bad);
  }
}

TEST(Message1Encoding, FieldOrderAndPackingFollowTheEdition) {
  benchmarks::tvx2::VeltraMessage1 two;
  benchmarks::tvx3::VeltraMessage1 three;
  // Set in descending order to show that the output follows the field numbers, not the order of
  // the calls.
  two.set_field3(2);
  two.set_field2(1);
  two.set_field1("a");
  EXPECT_EQ(two.ByteSize(), 7u);
  EXPECT_EQ(Serialize(two), Bytes({0x0a, 0x01, 'a', 0x10, 0x01, 0x18, 0x02}));
  three.set_field3(2);
  three.set_field2(1);
  three.set_field1("a");
  EXPECT_EQ(Serialize(three), Bytes({0x0a, 0x01, 'a', 0x10, 0x01, 0x18, 0x02}));

  benchmarks::tvx2::VeltraMessage1 unpacked;
  benchmarks::tvx3::VeltraMessage1 packed;
  unpacked.add_field5(1);
  unpacked.add_field5(2);
  packed.add_field5(1);
  packed.add_field5(2);
  std::string le1 = Bytes({1, 0, 0, 0, 0, 0, 0, 0}), le2 = Bytes({2, 0, 0, 0, 0, 0, 0, 0});
  // One length-prefixed tag, then 0x10 for sixteen bytes: two fixed64 values of eight bytes.
  EXPECT_EQ(Serialize(packed), Bytes({0x2a, 0x10}) + le1 + le2);
  // Unpacked elements carry a tag of their own, so two of them take 2 * (1 + 8) = 18 bytes.
  // Whatever follows is not compared.
  EXPECT_EQ(Serialize(unpacked).substr(0, 18), Bytes({0x29}) + le1 + Bytes({0x29}) + le2);

  // Either form parses into either edition.
  benchmarks::tvx2::VeltraMessage1 from_packed;
  // Partial, because this input has none of the fields tvx2 requires; the tvx3 parse below can use
  // the full form.
  ASSERT_TRUE(from_packed.ParsePartialFromString(Serialize(packed)));
  EXPECT_EQ(from_packed.field5_size(), 2);
  benchmarks::tvx3::VeltraMessage1 from_unpacked;
  ASSERT_TRUE(from_unpacked.ParseFromString(Serialize(unpacked)));
  EXPECT_EQ(from_unpacked.field5(1), 2u);
}

TEST(Message1Encoding, Tvx2DefaultsAndPresence) {
  benchmarks::tvx2::VeltraMessage1 m;
  EXPECT_TRUE(m.field81());
  EXPECT_EQ(m.field60(), -1);
  EXPECT_EQ(m.field129(), std::string(21, 'x'));
  // Reading a default does not set the field, so nothing is written yet.
  EXPECT_EQ(m.ByteSize(), 0u);
  m.set_field6(0);  // a default value with its has-bit set is written
  EXPECT_EQ(Serialize(m), Bytes({0x30, 0x00}));
  m.set_field129("abc");
  m.Clear();
  // Clear has to bring back the declared default, not an empty string.
  EXPECT_EQ(m.field129(), std::string(21, 'x'));
  EXPECT_FALSE(m.has_field129());
  EXPECT_TRUE(m.field81());

  benchmarks::tvx3::VeltraMessage1 three;
  three.set_field81(false);
  three.set_field2(0);
  // Unlike tvx2 above, these tvx3 fields do not record that they were set: a value equal to the
  // default is left out.
  EXPECT_EQ(three.ByteSize(), 0u);
  three.set_field2(-1);  // negative int32: ten-byte varint
  // One tag byte plus ten value bytes, because the sign is extended to 64 bits and a varint
  // carries seven bits per byte.
  EXPECT_EQ(Serialize(three).size(), 11u);
}

TEST(Message1Required, MissingRequiredFieldsFailTheParse) {
  benchmarks::tvx2::VeltraMessage1 m;
  const std::string without_field3 = Bytes({0x0a, 0x01, 'a', 0x10, 0x01});
  EXPECT_TRUE(m.ParsePartialFromString(without_field3));
  EXPECT_FALSE(m.IsInitialized());
  // Zero is enough: the check looks at whether the field is present, not at its value.
  m.set_field3(0);
  EXPECT_TRUE(m.IsInitialized());
}

TEST(Message1Utf8, Tvx3StringsAreCheckedTvx2StringsAreNot) {
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte. Fields 2 and 3
  // follow so that the tvx2 parse has its required fields.
  const std::string bad = Bytes({0x0a, 0x02, 0xc3, 0x28, 0x10, 0x01, 0x18, 0x02});
  benchmarks::tvx2::VeltraMessage1 two;
  EXPECT_TRUE(two.ParseFromString(bad));
  ::veltra::tarvex::QuietLogScope quiet;
  benchmarks::tvx3::VeltraMessage1 three;
  EXPECT_FALSE(three.ParseFromString(bad));
}

TEST(Message2, GroupElementsRoundTripAndCheckTheirEnd) {
  const std::string f11 = Bytes({0x5d, 0, 0, 0x80, 0x3f});  // field11 = 1.0f
  const std::string f15 = Bytes({0x78, 0x01});
  // 0x53 and 0x54 are the start and end tags of group field 10; 0x5D is field 11 as a fixed32 and
  // 0x78 is field 15 as a varint.
  const std::string element = Bytes({0x53}) + f11 + f15 + Bytes({0x54});
  benchmarks::tvx2::VeltraMessage2 m;
  // field3 sits between the two elements; they still land in one list, and the serializer then
  // writes field3 ahead of both.
  ASSERT_TRUE(m.ParseFromString(element + Bytes({0x18, 0x01}) + element));
  ASSERT_EQ(m.group1_size(), 2);
  EXPECT_EQ(m.field3(), 1);
  EXPECT_EQ(m.group1(1).field11(), 1.0f);
  EXPECT_EQ(Serialize(m), Bytes({0x18, 0x01}) + element + element);

  // The elements hold both field11 and field15, so the way the group ends is what makes these
  // parses fail.
  const std::string failures[] = {
      Bytes({0x53}) + f11 + f15 + Bytes({0x5c}),  // another field's end tag
      Bytes({0x53}) + f11 + f15 + Bytes({0x00}),  // tag 0
      Bytes({0x53}) + f11 + f15,                  // input ends inside
  };
  for (const std::string& bad : failures) {
    benchmarks::tvx2::VeltraMessage2 broken;
    EXPECT_FALSE(broken.ParseFromString(bad)) << testing::PrintToString(bad);
  }
  benchmarks::tvx2::VeltraMessage2 incomplete;
  EXPECT_TRUE(incomplete.ParsePartialFromString(Bytes({0x53}) + f11 + Bytes({0x54})));
  // The missing field15 of the nested element makes the whole message incomplete. The outer
  // message is not the cause: the next test fully parses one that holds nothing but field130.
  EXPECT_FALSE(incomplete.IsInitialized());
}

TEST(Message2, PackedAndUnpackedRepeatedAndSubMessages) {
  benchmarks::tvx2::VeltraMessage2 m;
  // field130 packed: 1, 300.
  ASSERT_TRUE(m.ParseFromString(Bytes({0x92, 0x08, 0x03, 0x01, 0xac, 0x02})));
  ASSERT_EQ(m.field130_size(), 2);
  EXPECT_EQ(m.field130(1), 300);
  // Packed input comes back unpacked in this edition: tag 0x90 0x08 precedes 1 and again 0xAC
  // 0x02, which is 300.
  EXPECT_EQ(Serialize(m), Bytes({0x90, 0x08, 0x01, 0x90, 0x08, 0xac, 0x02}));

  auto* group = m.add_group1();
  group->set_field11(2.5f);
  group->set_field15(7);
  group->set_field5(-3);
  // field6 defaults to true, so an explicit false must survive together with its presence.
  group->mutable_field31()->set_field6(false);
  group->add_field14("x");
  benchmarks::tvx2::VeltraMessage2 back;
  ASSERT_TRUE(back.ParseFromString(Serialize(m)));
  EXPECT_EQ(Serialize(back), Serialize(m));
  EXPECT_EQ(back.group1(0).field5(), -3);
  EXPECT_TRUE(back.group1(0).field31().has_field6());
  EXPECT_FALSE(back.group1(0).field31().field6());

  benchmarks::tvx2::VeltraMessage2GroupedMessage grouped;
  EXPECT_TRUE(grouped.field6());
  EXPECT_EQ(grouped.ByteSize(), 0u);
}

TEST(Message2, RecursionBudgetBoundsNesting) {
  // 101 nested groups of field 10.
  std::string deep;
  for (int i = 0; i < 101; ++i) deep += Bytes({0x53});
  for (int i = 0; i < 101; ++i) deep += Bytes({0x54});
  benchmarks::tvx2::VeltraMessage2 m;
  // Start and end tags balance and the partial parse ignores required fields, so the depth alone
  // makes this fail.
  EXPECT_FALSE(m.ParsePartialFromString(deep));
}

TEST(BenchmarkDataset, ParsesPayloadsAndKeepsUnknownFields) {
  benchmarks::BenchmarkDataset dataset;
  ASSERT_TRUE(dataset.ParseFromString(""));
  EXPECT_EQ(dataset.payload_size(), 0);
  // Holds the name "n", an empty payload, a payload with the bytes 0xFF 0xFE, and field 4 as the
  // unknown one. That field already stands last, so the output can match the input exactly.
  const std::string input =
      Bytes({0x0a, 0x01, 'n', 0x1a, 0x00, 0x1a, 0x02, 0xff, 0xfe, 0x20, 0x05});
  ASSERT_TRUE(dataset.ParseFromString(input));
  EXPECT_EQ(dataset.name(), "n");
  ASSERT_EQ(dataset.payload_size(), 2);
  EXPECT_EQ(dataset.payload(0), "");
  EXPECT_EQ(Serialize(dataset), input);
  dataset.set_name("");
  // An empty name is not written, so the output starts with the payload tag 0x1A.
  EXPECT_EQ(Serialize(dataset).substr(0, 1), Bytes({0x1a}));
}

}  // namespace
