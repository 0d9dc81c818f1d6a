// Parsing unknown fields into an UnknownFieldSet: round trips of every wire
// kind through a generated message that keeps everything as unknown fields,
// order, group nesting within the recursion budget, the malformed-input
// table, the same results for every stream block size, packed closed enums
// of a generated message, heap and arena ownership, and the coded-input
// family.
#include "veltra/tarvex/unknown_field_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tarvex/unknown_field_parse_test_messages.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/repeated_field.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {
namespace {

using internal::ChunkedParseInput;
using internal::ChunkedSerializeOutput;
using Entry = UnknownFieldEntry;

using ::tarvex_test_unknown::KeepsUnknown;
using ::tarvex_test_unknown::PackedEnum;

// Must agree with the closed enum of PackedEnum's field: the block size test sorts its expected
// numbers with this check, while the generated parser uses its own. The coded tests pass it in
// directly, so there it alone decides that 3 is kept and 99 is not.
bool IsSmallEnum(int number) { return number >= 0 && number <= 3; }

// Returns a reference, so take it after the parse. On a message without a container it refers to
// the shared empty set, and would go on doing so once the first unknown field has given the
// message a container of its own.
const UnknownFieldSet& UnknownOf(const Message& message) {
  return message.GetReflection()->UnknownFieldsOrEmpty(message);
}

// Whether the message holds an unknown-field container: without one it
// answers with the shared empty set.
bool HasContainer(const Message& message) {
  // Compares addresses, not contents: a cleared message has an empty set too, but one of its own,
  // and still counts as having a container.
  return &UnknownOf(message) != &UnknownFieldSet::EmptyInstance();
}

std::vector<int> Values(const PackedEnum& message) {
  return std::vector<int>(message.values().begin(), message.values().end());
}

// Nested groups 1 > 1 > ... > 1 around one varint.
std::string NestedGroups(int depth) {
  // 0x0b opens a group of field 1 and 0x0c closes it, so depth 2 gives 0b 0b 08 01 0c 0c. The
  // bytes nest exactly `depth` levels, which the budget tests count on.
  return std::string(depth, '\x0b') + "\x08\x01" + std::string(depth, '\x0c');
}

std::string Varint(uint64_t value) {
  std::string bytes;
  // Seven bits a byte, lowest first, with the high bit set while more follow. For 150, 150 | 0x80
  // gives 0x96, and 150 >> 7 leaves 1 for the last byte. Zero skips the loop and still yields one
  // byte.
  while (value >= 0x80) {
    bytes += static_cast<char>(value | 0x80);
    value >>= 7;
  }
  bytes += static_cast<char>(value);
  return bytes;
}

// Every wire kind, a 10-byte varint, a 5-byte tag, nested groups, a
// repeated number and strings longer than any small stream block.
std::string MixedInput() {
  std::string input;
  input += "\x08\x96\x01";                      // 1: varint 150
  input += "\x15\x01\x02\x03\x04";              // 2: fixed32
  input += "\x19" + std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  // The literal is split because a hex escape takes every hex digit that follows it: joined, the
  // "abc" would become part of the \x03 escape.
  input += "\x22\x03" "abc";                    // 4: "abc"
  // 5: group { 1: 1, group 2 { 3: "" } }
  input += std::string("\x2b\x08\x01\x13\x1a\x00\x14\x2c", 8);
  // Nine bytes of seven set bits make 63, and the final 01 supplies the 64th, so all ten bytes are
  // needed.
  input += "\x08" + std::string(9, '\xff') + "\x01";  // 1 again: ~0
  // The tag decodes to 0xfffffffd: wire type 5 in the low three bits and the largest field number,
  // 536870911, above them. The four bytes after it are its fixed32 value.
  input += "\xfd\xff\xff\xff\x0f" + std::string("\x09\x08\x07\x06", 4);
  // The length c8 01 is 0x48 + (1 << 7) = 200, so the string spans at least ten blocks even at the
  // largest block size the tests use, 20.
  input += "\x32\xc8\x01" + std::string(200, 'y');  // 6: 200 bytes
  input += NestedGroups(30);
  // The explicit length keeps the zero byte, at which a plain literal would end.
  input += std::string("\x3a\x00", 2);         // 7: ""
  return input;
}

std::string Serialize(const Message& message) {
  std::string out;
  EXPECT_TRUE(message.SerializeToString(&out));
  return out;
}

// --- Chunked parsing --------------------------------------------------------------

TEST(UnknownFieldParseTest, EveryKindRoundTripsInOrder) {
  const std::string input = MixedInput();
  KeepsUnknown message;
  ASSERT_TRUE(message.ParseFromString(input));
  const UnknownFieldSet& set = UnknownOf(message);
  // Counts top-level entries only: the thirty nested groups are one entry, and the fields inside
  // group 5 are counted in that group's own set.
  ASSERT_EQ(set.field_count(), 10);

  struct Expected {
    uint32_t number;
    uint32_t kind;
  };
  // Field 1 appears three times, twice as a varint and once as a group. Entries are neither merged
  // by number nor sorted, so each keeps its place in the input.
  const Expected kOrder[] = {
      {1, Entry::KIND_VARINT},  {2, Entry::KIND_FIXED32},
      {3, Entry::KIND_FIXED64}, {4, Entry::KIND_LENGTH_DELIMITED},
      {5, Entry::KIND_GROUP},   {1, Entry::KIND_VARINT},
      {536870911, Entry::KIND_FIXED32}, {6, Entry::KIND_LENGTH_DELIMITED},
      {1, Entry::KIND_GROUP},   {7, Entry::KIND_LENGTH_DELIMITED},
  };
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(set.field(i).number, kOrder[i].number) << i;
    EXPECT_EQ(set.field(i).kind, kOrder[i].kind) << i;
  }
  EXPECT_EQ(set.field(0).value.varint, 150u);
  // Fixed values are little-endian on the wire: the bytes 01 02 03 04 read as 0x04030201.
  EXPECT_EQ(set.field(1).value.fixed32, 0x04030201u);
  EXPECT_EQ(set.field(2).value.fixed64, 0x0807060504030201u);
  EXPECT_EQ(*set.field(3).value.length_delimited, "abc");
  const UnknownFieldSet& group = *set.field(4).value.group;
  ASSERT_EQ(group.field_count(), 2);
  EXPECT_EQ(group.field(0).value.varint, 1u);
  EXPECT_EQ(group.field(1).kind, Entry::KIND_GROUP);
  EXPECT_EQ(*group.field(1).value.group->field(0).value.length_delimited, "");
  EXPECT_EQ(set.field(5).value.varint, ~uint64_t{0});
  EXPECT_EQ(*set.field(7).value.length_delimited, std::string(200, 'y'));

  // The size and the bytes can match exactly because MixedInput writes each tag, length and varint
  // in its shortest form. A padded varint added there would be written back shorter and break this
  // check.
  EXPECT_EQ(message.ByteSize(), input.size());
  EXPECT_EQ(Serialize(message), input);
}

TEST(UnknownFieldParseTest, EveryBlockSizeGivesTheSameResult) {
  const std::string input = MixedInput();
  for (int block = 1; block <= 20; ++block) {
    SCOPED_TRACE(block);
    io::ArrayInputStream in(input.data(), static_cast<int>(input.size()),
                            block);
    KeepsUnknown message;
    ASSERT_TRUE(message.ParseFromZeroCopyStream(&in));
    // The output has room for exactly the input's bytes, so a serializer that wrote even one more
    // would run out of space and fail.
    std::string out(input.size(), '\0');
    io::ArrayOutputStream sink(out.data(), static_cast<int>(out.size()),
                               block);
    ASSERT_TRUE(message.SerializeToZeroCopyStream(&sink));
    EXPECT_EQ(out, input);
  }
}

TEST(UnknownFieldParseTest, MergeAppendsAfterExistingFields) {
  KeepsUnknown message;
  ASSERT_TRUE(message.ParseFromString("\x08\x01\x12\x01z"));
  // A second field 1 is added at the end and does not replace the first, as the expected bytes 08
  // 01 ... 08 02 show.
  ASSERT_TRUE(message.MergeFromString("\x08\x02"));
  KeepsUnknown other;
  ASSERT_TRUE(other.ParseFromString("\x0b\x08\x03\x0c"));
  message.MergeCheckedType(other);
  EXPECT_EQ(Serialize(message),
            std::string("\x08\x01\x12\x01z\x08\x02\x0b\x08\x03\x0c"));
  // Merging copies the group: the source must still hold and serialize its own.
  EXPECT_EQ(Serialize(other), std::string("\x0b\x08\x03\x0c"));

  // A parse into a used message starts from an empty set.
  ASSERT_TRUE(message.ParseFromString("\x10\x05"));
  EXPECT_EQ(Serialize(message), std::string("\x10\x05"));
}

TEST(UnknownFieldParseTest, GroupsNestWithinTheRecursionBudget) {
  KeepsUnknown message;
  // The budget is 100 levels. The varint inside the innermost group takes none, so 100 groups pass
  // and the 101st fails.
  EXPECT_TRUE(message.ParseFromString(NestedGroups(100)));
  EXPECT_EQ(Serialize(message), NestedGroups(100));
  EXPECT_FALSE(message.ParseFromString(NestedGroups(101)));
  // The budget is per nesting level, not per group: many siblings are fine.
  std::string siblings;
  for (int i = 0; i < 300; ++i) siblings += NestedGroups(2);
  EXPECT_TRUE(message.ParseFromString(siblings));

  // Even block sizes get the deepest input that is accepted and odd ones the shallowest that is
  // refused, so both sides of the limit are met with block ends at many different places. One
  // message serves all rounds, failed ones included.
  for (int block = 1; block <= 20; ++block) {
    const std::string deep = NestedGroups(block % 2 == 0 ? 100 : 101);
    io::ArrayInputStream in(deep.data(), static_cast<int>(deep.size()), block);
    EXPECT_EQ(message.ParseFromZeroCopyStream(&in), block % 2 == 0) << block;
  }
}

TEST(UnknownFieldParseTest, MalformedInputFailsCleanly) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The two entries holding a zero byte give their length explicitly, or the literal would end
  // early. The largest length, ef ff ff ff 07, is 0x7fffffef, or INT_MAX - 16. The next entry is
  // one more, so the pair stands on either side of the limit: one fails for lack of data, the
  // other for the length itself.
  const Case kCases[] = {
      {"field number 0", std::string("\x02\x00", 2)},
      {"tag 0 before the end", std::string("\x08\x01\x00", 3)},
      {"wire type 6", "\x0e"},
      {"wire type 7", "\x0f\x01"},
      {"truncated tag", "\x80"},
      {"tag longer than 5 bytes", "\x80\x80\x80\x80\x80\x01"},
      {"truncated varint", "\x08\x96"},
      {"varint longer than 10 bytes",
       "\x08" + std::string(10, '\x80') + "\x01"},
      {"truncated fixed32", "\x15\x01\x02"},
      {"truncated fixed64", "\x19\x01\x02\x03\x04\x05\x06\x07"},
      {"truncated length", "\x22\x80"},
      {"length past the end", "\x22\x05" "abc"},
      {"length past the end of a long input",
       "\x22\xc8\x01" + std::string(150, 'a')},
      {"largest length, little data", "\x22\xef\xff\xff\xff\x07" "ab"},
      {"length above the largest", "\x22\xf0\xff\xff\xff\x07" "ab"},
      {"length longer than 5 bytes", "\x22\x80\x80\x80\x80\x80\x01"},
      {"unmatched end group", "\x08\x01\x0c"},
      {"group closed by another number", "\x0b\x08\x01\x14"},
      {"group that never ends", "\x0b\x08\x01"},
      {"inner group that never ends", "\x0b\x13\x08\x01\x0c"},
      {"bad field inside a group", "\x0b\x0e\x0c"},
      {"nesting deeper than the budget", NestedGroups(101)},
      {"deep nesting that never ends", std::string(5000, '\x0b')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    KeepsUnknown message;
    EXPECT_FALSE(message.ParseFromString(c.bytes));
    // The small blocks move the faulty byte to the start, middle and end of a block, where the
    // parser takes different paths. The same message is parsed into again after each failure, so a
    // failure must leave it usable.
    for (int block = 1; block <= 20; ++block) {
      io::ArrayInputStream in(c.bytes.data(), static_cast<int>(c.bytes.size()),
                              block);
      EXPECT_FALSE(message.ParseFromZeroCopyStream(&in)) << block;
    }
    Arena arena;
    // Repeats the failure with an arena as owner, where half-built groups and strings are left to
    // the arena. The message is declared after the arena, so it is destroyed first.
    KeepsUnknown on_arena(&arena);
    EXPECT_FALSE(on_arena.ParseFromString(c.bytes));
  }
}

TEST(UnknownFieldParseTest, FailedLengthDelimitedFieldLeavesItsEntry) {
  KeepsUnknown message;
  EXPECT_FALSE(message.ParseFromString("\x08\x01\x22\x05" "abc"));
  const UnknownFieldSet& set = UnknownOf(message);
  // The length promises five bytes and three follow. The field's entry is there all the same,
  // after the complete field 1. Its contents are not checked, since only number and kind are
  // settled by then. A failed merge from a coded stream differs: it drops what it had added.
  ASSERT_EQ(set.field_count(), 2);
  EXPECT_EQ(set.field(1).number, 4u);
  EXPECT_EQ(set.field(1).kind, Entry::KIND_LENGTH_DELIMITED);
}

// An end-group tag in ordinary input, as in the "unmatched end group" case above, makes the parse
// return false. Reaching the single-field parser with one is a caller's error, so it throws.
TEST(UnknownFieldParseTest, EndGroupTagHandedToTheFieldParserIsFatal) {
  const std::string bytes(32, '\0');
  ChunkedParseInput input(100);
  // One byte is declared as input, and its value does not matter: the tag 0x0c, end group of field
  // 1, is passed by hand.
  const char* ptr = input.InitFromFlat(bytes.data(), 1);
  UnknownFieldSet set;
  const LogHandler previous = SetLogHandler(nullptr);  // mute the FATAL line
  try {
    internal::ParseOneUnknownField(0x0c, &set, ptr, &input);
    ADD_FAILURE() << "no FatalException";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.message(), "Can't happen");
  }
  // Restores the handler after the try block, so that it is reached whether or not the exception
  // came and later tests log as before.
  SetLogHandler(previous);
}

TEST(UnknownFieldParseTest, HeapAndArenaMessagesOwnTheirUnknownFields) {
  const std::string input = MixedInput();
  {
    KeepsUnknown heap;
    // A new message has no container; the first unknown field creates it.
    EXPECT_FALSE(HasContainer(heap));
    ASSERT_TRUE(heap.ParseFromString(input));
    heap.Clear();  // empties, keeps the container
    EXPECT_TRUE(HasContainer(heap));
    EXPECT_TRUE(UnknownOf(heap).empty());
    ASSERT_TRUE(heap.ParseFromString(input));
  }
  Arena arena;
  // The arena outlives the rounds while each message lives in a scope of its own, so no message
  // still points into the arena when Reset releases its memory.
  for (int round = 0; round < 3; ++round) {
    {
      KeepsUnknown on_arena(&arena);
      ASSERT_TRUE(on_arena.ParseFromString(input));
      EXPECT_EQ(on_arena.GetArena(), &arena);
      EXPECT_EQ(Serialize(on_arena), input);
    }
    arena.Reset();  // the cleanup frees the strings and groups on the heap
  }
  // No Reset follows this one, so what it holds is left to the arena's destruction, the other way
  // the cleanup can run.
  KeepsUnknown last(&arena);
  ASSERT_TRUE(last.ParseFromString(input));
}

// --- Packed closed enums -------------------------------------------------------------

TEST(UnknownFieldParseTest, PackedClosedEnumKeepsUndeclaredNumbers) {
  // Field 3 packed: 1, 99, 2, -1 (10 bytes), 3.
  const std::string minus_one = std::string(9, '\xff') + "\x01";
  const std::string payload = "\x01\x63\x02" + minus_one + "\x03";
  // The payload is 3 + 10 + 1 = 14 bytes, so the input starts 1a 0e: field 3, length-delimited, 14
  // bytes.
  const std::string input = "\x1a" + Varint(payload.size()) + payload;

  PackedEnum message;
  ASSERT_TRUE(message.ParseFromString(input));
  EXPECT_EQ(Values(message),
            (std::vector<int>{1, 2, 3}));
  const UnknownFieldSet& set = UnknownOf(message);
  ASSERT_EQ(set.field_count(), 2);
  EXPECT_EQ(set.field(0).number, 3u);
  EXPECT_EQ(set.field(0).value.varint, 99u);
  EXPECT_EQ(set.field(1).value.varint, ~uint64_t{0});
  // Written back in ten bytes, as the coded paths keep it.
  std::string written;
  ASSERT_TRUE(message.SerializeToString(&written));
  // 0x18 is field 3 as a plain varint: a rejected number leaves the packed run and is written as
  // an unknown field of its own.
  EXPECT_NE(written.find("\x18" + minus_one), std::string::npos);

  // A declared length that ends inside a varint fails.
  EXPECT_FALSE(message.ParseFromString("\x1a\x02\x01\x96\x01"));

  // The extension form asks its test with the extension's argument.
  struct Declared {
    int largest;
  };
  // A largest value of 2 is stricter than the message's own enum, so 3 is now rejected as well.
  // That shows the test passed in decides, not the generated one.
  const Declared declared{2};
  // Captures nothing; the bound reaches it only through `argument`, which must point to a Declared
  // that outlives the parse.
  const auto is_declared = [](const void* argument, int number) {
    return number >= 0 &&
           number <= static_cast<const Declared*>(argument)->largest;
  };
  PackedEnum target;
  ChunkedParseInput context(100);
  // Skips the tag byte 1a: the parser expects to start at the run's length, and the field number
  // is handed over as the 3 in its last argument.
  const char* ptr = context.InitFromFlat(input.data() + 1,
                                         static_cast<int>(input.size() - 1));
  ptr = internal::ParsePackedEnumValidatedWithArg(
      &context, ptr,
      {target.mutable_values(), is_declared, &declared,
       target.GetReflection()->MutableMetadataWord(&target), 3});
  ASSERT_NE(ptr, nullptr);
  EXPECT_TRUE(context.AtEnd(&ptr));
  EXPECT_EQ(Values(target), (std::vector<int>{1, 2}));
  ASSERT_EQ(UnknownOf(target).field_count(), 3);
  // Rejected numbers keep their wire order, 99, -1, 3, so the new one comes last.
  EXPECT_EQ(UnknownOf(target).field(2).value.varint, 3u);
}

TEST(UnknownFieldParseTest, PackedClosedEnumIsTheSameForEveryBlockSize) {
  std::string payload;
  std::vector<int> valid;
  std::vector<uint64_t> invalid;
  for (int i = 0; i < 60; ++i) {
    // Every fifth number is negative (-4, -9, ... -59) and takes ten bytes; the rest run over 0 to
    // 6 in one byte each. That is 12 * 10 + 48 = 168 payload bytes, more than any block from 1 to
    // 20 holds, with long varints lying across block ends.
    const int64_t number = (i % 5 == 4) ? -i : (i % 7);
    payload += Varint(static_cast<uint64_t>(number));
    if (IsSmallEnum(static_cast<int>(number))) {
      valid.push_back(static_cast<int>(number));
    } else {
      invalid.push_back(static_cast<uint64_t>(number));
    }
  }
  const std::string input = "\x08\x01\x1a" + Varint(payload.size()) + payload +
                            "\x10\x02";
  for (int block = -1; block <= 20; ++block) {
    if (block == 0) continue;
    SCOPED_TRACE(block);
    io::ArrayInputStream in(input.data(), static_cast<int>(input.size()),
                            block);
    PackedEnum message;
    ASSERT_TRUE(message.ParseFromZeroCopyStream(&in));
    EXPECT_EQ(Values(message),
              valid);
    const UnknownFieldSet& set = UnknownOf(message);
    // The two extra entries are the plain fields 1 and 2 placed before and after the run. They
    // must stay first and last, with the rejected numbers between them.
    ASSERT_EQ(set.field_count(), static_cast<int>(invalid.size()) + 2);
    EXPECT_EQ(set.field(0).number, 1u);
    for (size_t i = 0; i < invalid.size(); ++i) {
      EXPECT_EQ(set.field(static_cast<int>(i) + 1).value.varint, invalid[i]);
    }
    EXPECT_EQ(set.field(set.field_count() - 1).number, 2u);

    // The same run cut one byte short fails: its last varint is cut too.
    std::string cut = "\x1a" + Varint(payload.size() - 1) + payload;
    // The last number is -59, so the declared 167 bytes end after the ninth of its ten. The tenth
    // is still in the stream, so the parse has to fail at the declared end and not read on past
    // it.
    io::ArrayInputStream short_in(cut.data(), static_cast<int>(cut.size()),
                                  block);
    EXPECT_FALSE(message.ParseFromZeroCopyStream(&short_in));
  }
}

// --- Coded input -------------------------------------------------------------------

TEST(UnknownFieldCodedParseTest, ParseFromArrayMatchesTheChunkedParse) {
  const std::string input = MixedInput();
  UnknownFieldSet set;
  ASSERT_TRUE(set.ParseFromArray(input.data(), static_cast<int>(input.size())));
  KeepsUnknown message;
  ASSERT_TRUE(message.ParseFromString(input));
  EXPECT_EQ(set.ByteSize(), input.size());
  EXPECT_EQ(set.field_count(), UnknownOf(message).field_count());

  std::string written(input.size(), '\0');
  ChunkedSerializeOutput output;
  // The buffer is exactly as long as the input, and the returned pointer marks the end of what was
  // written, so the difference below is the byte count.
  uint8_t* begin = output.InitFlat(written.data(), static_cast<int>(written.size()));
  EXPECT_EQ(set.WriteToBuffer(begin, &output) - begin,
            static_cast<std::ptrdiff_t>(input.size()));
  EXPECT_EQ(written, input);

  for (int block = 1; block <= 20; ++block) {
    io::ArrayInputStream in(input.data(), static_cast<int>(input.size()),
                            block);
    UnknownFieldSet chunked;
    ASSERT_TRUE(chunked.ParseFromZeroCopyStream(&in)) << block;
    EXPECT_EQ(chunked.ByteSize(), input.size()) << block;
  }

  // The set still holds the fields parsed above; empty input is valid and must clear them.
  EXPECT_TRUE(set.ParseFromArray("", 0));
  EXPECT_TRUE(set.empty());
}

TEST(UnknownFieldCodedParseTest, FailuresLeaveTheSetAsDocumented) {
  const std::string kBad[] = {
      "\x08\x96",                        // truncated varint
      std::string("\x02\x00", 2),        // field number 0
      "\x0e",                            // wire type 6
      "\x22\x05" "abc",                  // length past the end
      "\x22\xff\xff\xff\xff\x0f",        // length above INT_MAX
      "\x0b\x08\x01\x14",                // group closed by another number
      "\x0b\x08\x01",                    // group that never ends
      "\x08\x01\x0c",                    // unmatched end group
      NestedGroups(101),
  };
  for (const std::string& bad : kBad) {
    SCOPED_TRACE(bad.size());
    // Parse empties first, so a failure leaves nothing.
    UnknownFieldSet parsed;
    // Starts with a field in place, so that an empty set afterwards proves it was cleared and not
    // just never filled.
    parsed.AppendVarint(9, 9);
    EXPECT_FALSE(parsed.ParseFromArray(bad.data(), static_cast<int>(bad.size())));
    EXPECT_TRUE(parsed.empty());

    // Merge keeps exactly what was there before.
    UnknownFieldSet merged;
    merged.AppendVarint(9, 9);
    merged.AppendLengthDelimited(8)->assign("kept");
    io::CodedInputStream coded(reinterpret_cast<const uint8_t*>(bad.data()),
                               static_cast<int>(bad.size()));
    EXPECT_FALSE(merged.MergeFromCodedStream(&coded));
    // Some inputs hold good fields before the fault: 08 01 0c reads a complete field 1 before the
    // stray end tag. That field must be taken out again, leaving the two entries added above.
    ASSERT_EQ(merged.field_count(), 2);
    EXPECT_EQ(*merged.field(1).value.length_delimited, "kept");
  }
  UnknownFieldSet deep;
  const std::string ok = NestedGroups(100);
  EXPECT_TRUE(deep.ParseFromArray(ok.data(), static_cast<int>(ok.size())));
}

TEST(UnknownFieldCodedParseTest, SkipperAndPackedEnumKeepValues) {
  // Skipping without a set consumes the field and keeps nothing.
  const std::string group = "\x0b\x08\x01\x12\x02xy\x0c\x10\x07";
  io::CodedInputStream skip(reinterpret_cast<const uint8_t*>(group.data()),
                            static_cast<int>(group.size()));
  // The caller reads the tag and passes it in; the call then consumes everything up to and
  // including the matching end tag 0c.
  EXPECT_TRUE(internal::SkipFieldIntoUnknownFields(&skip, skip.ReadTag(),
                                                   nullptr));
  // 0x10, the tag of the field after the group, shows that the skip stopped exactly at the group's
  // end.
  EXPECT_EQ(skip.ReadTag(), 0x10u);

  UnknownFieldSet set;
  internal::UnknownFieldSetFieldSkipper skipper(&set);
  io::CodedInputStream coded(reinterpret_cast<const uint8_t*>(group.data()),
                             static_cast<int>(group.size()));
  EXPECT_TRUE(skipper.SkipField(&coded, coded.ReadTag()));
  skipper.SkipUnknownEnum(5, -1);
  ASSERT_EQ(set.field_count(), 2);
  EXPECT_EQ(set.field(0).value.group->field_count(), 2);
  EXPECT_EQ(set.field(1).value.varint, ~uint64_t{0});
  internal::UnknownFieldSetFieldSkipper dropper(nullptr);
  // Without a set the number is dropped, and the call must do nothing with the null pointer.
  dropper.SkipUnknownEnum(5, -1);

  // A packed run from a coded input: undeclared numbers as 32-bit values
  // sign-extended, whatever width they had on the wire.
  // 1, 99, 2, 16383, -1 in five bytes
  const std::string packed = "\x0a\x01\x63\x02\xff\x7f\xff\xff\xff\xff\x0f";
  io::CodedInputStream run(reinterpret_cast<const uint8_t*>(packed.data()),
                           static_cast<int>(packed.size()));
  RepeatedField<int> values;
  UnknownFieldSet rejected;
  // The run has no tag: it starts at its length, 0x0a, for 1 + 1 + 1 + 2 + 5 = 10 bytes, and the
  // field number 3 is supplied for the rejected entries.
  ASSERT_TRUE(internal::ReadPackedEnumKeepUnknown(&run, 3, &IsSmallEnum,
                                                  &rejected, &values));
  EXPECT_EQ(std::vector<int>(values.begin(), values.end()),
            (std::vector<int>{1, 2}));
  ASSERT_EQ(rejected.field_count(), 3);
  EXPECT_EQ(rejected.field(0).value.varint, 99u);
  EXPECT_EQ(rejected.field(1).value.varint, 16383u);
  // The five bytes carry only 32 set bits, 4294967295 if taken as they stand. Passing through a
  // signed 32-bit value makes them -1, which widens to all 64 bits.
  EXPECT_EQ(rejected.field(2).value.varint, ~uint64_t{0});
}

// A length that runs past the enclosing limit fails on every coded path of
// this file, though the bytes it names follow the limit.
TEST(UnknownFieldCodedParseTest, LengthPastTheEnclosingLimitFails) {
  struct Case {
    const char* name;
    std::string bytes;  // the limit is pushed after the first byte
    // A plain function pointer, so the lambdas below can capture nothing and build their own
    // containers. `first` is the tag already read, which only the skipping case needs.
    bool (*parse)(io::CodedInputStream* input, uint32_t first);
  };
  const Case kCases[] = {
      {"packed closed enum", std::string("\x1a\x05\x01\x02\x01\x02\x03", 7),
       [](io::CodedInputStream* input, uint32_t) {
         RepeatedField<int> values;
         UnknownFieldSet set;
         return internal::ReadPackedEnumKeepUnknown(input, 3, &IsSmallEnum, &set, &values);
       }},
      {"unknown length-delimited field", std::string("\x1a\x05\x01\x02\x01\x02\x03", 7),
       [](io::CodedInputStream* input, uint32_t first) {
         UnknownFieldSet set;
         return internal::SkipFieldIntoUnknownFields(input, first, &set);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    io::CodedInputStream input(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                               static_cast<int>(c.bytes.size()));
    // The tag is read before the limit is set, so the three bytes allowed are the length 05 and
    // two of the five it promises. The other three are in the buffer but beyond the limit, so a
    // check against the buffer's end alone would let them through.
    const uint32_t first = input.ReadTag();
    (void)input.PushLimit(3);
    EXPECT_FALSE(c.parse(&input, first));
  }
}

}  // namespace
}  // namespace veltra::tarvex
