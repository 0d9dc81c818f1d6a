// The reads of string fields into a message parsed again and again: a
// singular string copied in place, the run of a repeated string's elements
// into the elements a cleared field keeps (their old bytes overwritten, not
// emptied first). Every round must read back exactly what it encoded,
// whatever the strings held before (shorter, longer, short or heap form),
// through the table loop and generated loops, on the heap and on an arena,
// flat and from chunks that end inside a run.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/tarvex/table_parse/table_parse_test_messages.tvx.h"
#include "tests/tarvex/table_parse/table_parse_tvx3_test_messages.tvx.h"
#include "tests/tarvex/wire_bytes.h"
#include "tests/tarvex/wire_test_messages.tvx.h"
#include "tests/tarvex/wire_test_tvx3_messages.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/repeated_ptr_field.h"

namespace veltra::tarvex {
namespace {

using testing::Delimited;
using testing::Tag;
using testing::Varint;

using Strings = std::vector<std::string>;

// A type with a singular string, a repeated string and a sub-message of its
// own type; `child` is the sub-message the encoded child field fills.
struct Subject {
  const char* name;
  std::function<MessageLite*(Arena*)> make;
  uint32_t string_number;
  uint32_t repeated_number;
  uint32_t child_number;
  bool checks_utf8;
  std::function<const std::string&(const MessageLite&)> singular;
  std::function<const RepeatedPtrField<std::string>&(const MessageLite&)> repeated;
  std::function<const MessageLite&(const MessageLite&)> child;
};

// The subject of type T whose fields the three accessors read.
template <typename T, auto kSingular, auto kRepeated, auto kChild>
Subject For(const char* name, uint32_t string_number, uint32_t repeated_number,
            uint32_t child_number, bool checks_utf8) {
  auto as = [](const MessageLite& message) -> const T& { return static_cast<const T&>(message); };
  return {name,
          [](Arena* arena) -> MessageLite* { return Arena::CreateMaybeMessage<T>(arena); },
          string_number,
          repeated_number,
          child_number,
          checks_utf8,
          [as](const MessageLite& m) -> const std::string& { return kSingular(as(m)); },
          [as](const MessageLite& m) -> const RepeatedPtrField<std::string>& {
            return kRepeated(as(m));
          },
          [as](const MessageLite& m) -> const MessageLite& { return kChild(as(m)); }};
}

// The fields of the four types.
constexpr auto kStr = [](const auto& m) -> auto& { return m.str(); };
constexpr auto kRStr = [](const auto& m) -> auto& { return m.r_str(); };
constexpr auto kChild = [](const auto& m) -> auto& { return m.child(); };
constexpr auto kS = [](const auto& m) -> auto& { return m.s(); };
constexpr auto kRS = [](const auto& m) -> auto& { return m.r_s(); };
constexpr auto kFirstRSub = [](const auto& m) -> auto& { return m.r_sub(0); };
constexpr auto kSub = [](const auto& m) -> auto& { return m.sub(); };
constexpr auto kOString = [](const auto& m) -> auto& { return m.o_string(); };
constexpr auto kRString = [](const auto& m) -> auto& { return m.r_string(); };
constexpr auto kOMessage = [](const auto& m) -> auto& { return m.o_message(); };

std::vector<Subject> Subjects() {
  using TableAll = ::tarvex_table_parse_test::All;
  using TableImplicit = ::tarvex_table_parse_test3::Implicit;
  using LoopAll = ::tarvex_test::AllKinds;
  using LoopImplicit = ::tarvex_test3::Implicit;
  return {
      For<TableAll, kStr, kRStr, kChild>("table loop, two-byte tags", 15, 27, 17, false),
      For<TableImplicit, kS, kRS, kFirstRSub>("table loop, one-byte tags, UTF-8", 2, 8, 9, true),
      For<LoopAll, kOString, kRString, kOMessage>("generated loop, two-byte tags", 14, 44, 17,
                                                  false),
      For<LoopImplicit, kS, kRS, kSub>("generated loop, one-byte tags, UTF-8", 2, 9, 8, true),
  };
}

// Lengths around the 15 bytes a string holds in its short form and the 16
// of the block copy, and longer ones that take the heap.
constexpr size_t kLengths[] = {0, 15, 16, 17, 1, 40, 14, 200, 7, 130, 13};

// The value of element `index` in round `round`: its bytes differ from
// round to round, so stale bytes show.
std::string Value(int round, int index) {
  const size_t length = kLengths[(round * 5 + index * 3) % std::size(kLengths)];
  std::string value(length, static_cast<char>('a' + (round * 7 + index) % 26));
  if (length > 1) value.back() = static_cast<char>('A' + round % 26);
  return value;
}

Strings Values(int round, int count, int first_index) {
  Strings values;
  for (int i = 0; i < count; ++i) values.push_back(Value(round, first_index + i));
  return values;
}

std::string Run(uint32_t number, const Strings& values) {
  std::string out;
  for (const std::string& value : values) out += Delimited(number, value);
  return out;
}

// One round's fields: the singular string, a run that another field ends,
// the child with a run that its limit ends, and a last run that the end of
// the input ends.
struct Round {
  std::string singular;
  Strings first;   // ended by the singular string that follows
  Strings nested;  // the child's run
  Strings last;    // at the end of the input
};

std::string Encode(const Subject& subject, const Round& round) {
  return Run(subject.repeated_number, round.first) +
         Delimited(subject.string_number, round.singular) +
         Delimited(subject.child_number, Run(subject.repeated_number, round.nested)) +
         Run(subject.repeated_number, round.last);
}

void ExpectStrings(const RepeatedPtrField<std::string>& field, const Strings& expected) {
  ASSERT_EQ(field.Size(), static_cast<int>(expected.size()));
  for (int i = 0; i < field.Size(); ++i) {
    EXPECT_EQ(field.Get(i), expected[static_cast<size_t>(i)]) << "element " << i;
    EXPECT_EQ(field.Get(i).c_str()[field.Get(i).size()], '\0') << "element " << i;
  }
}

// The objects of a reused field's elements: each slot keeps its string (a
// cleared element is reused, never replaced), and a reused string keeps its
// heap buffer when the new value fits. Fields are told apart by address (a
// tvx3 sub-message on an arena may be a different object in each round).
class ElementTracker {
 public:
  void Check(const RepeatedPtrField<std::string>& field) {
    Slots& slots = slots_[&field];
    for (int i = 0; i < field.Size(); ++i) {
      const std::string* element = &field.Get(i);
      auto [slot, added] = slots.try_emplace(i, Slot{element, element->capacity()});
      if (!added) {
        EXPECT_EQ(slot->second.element, element) << "slot " << i;
        EXPECT_GE(element->capacity(), slot->second.capacity) << "slot " << i;
        slot->second.capacity = element->capacity();
      }
    }
  }

 private:
  struct Slot {
    const std::string* element;
    size_t capacity;
  };
  using Slots = std::map<int, Slot>;
  std::map<const RepeatedPtrField<std::string>*, Slots> slots_;
};

// What a parse of `round` leaves: the two runs of the top level are one
// field's elements.
void ExpectRound(const Subject& subject, const MessageLite& message, const Round& round) {
  EXPECT_EQ(subject.singular(message), round.singular);
  Strings top = round.first;
  top.insert(top.end(), round.last.begin(), round.last.end());
  ExpectStrings(subject.repeated(message), top);
  ExpectStrings(subject.repeated(subject.child(message)), round.nested);
}

bool Parse(MessageLite* message, const std::string& bytes, int block) {
  if (block == 0) return message->ParsePartialFromString(bytes);
  io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()), block);
  return message->ParsePartialFromZeroCopyStream(&stream);
}

// Element counts per round, rising and falling: fewer elements than the
// field keeps, more, none.
constexpr int kCounts[][3] = {{3, 2, 1}, {6, 0, 4}, {1, 5, 0}, {0, 1, 7},
                              {4, 3, 2}, {2, 0, 1}, {7, 6, 3}, {1, 1, 1}};

Round MakeRound(int round) {
  const int* counts = kCounts[round % std::size(kCounts)];
  return {Value(round, 99), Values(round, counts[0], 0), Values(round, counts[1], 10),
          Values(round, counts[2], 20)};
}

// Flat, and from chunks whose ends fall inside runs, lengths and values.
constexpr int kBlocks[] = {0, 1, 2, 3, 16, 17};

TEST(StringFieldReuseTest, RoundsReadBackExactly) {
  for (const Subject& subject : Subjects()) {
    for (bool on_arena : {false, true}) {
      for (int block : kBlocks) {
        SCOPED_TRACE(std::string(subject.name) + (on_arena ? ", arena" : ", heap") +
                     ", block " + std::to_string(block));
        Arena arena;
        MessageLite* message = subject.make(on_arena ? &arena : nullptr);
        std::unique_ptr<MessageLite> owned(on_arena ? nullptr : message);
        ElementTracker tracker;
        for (int round = 0; round < 24; ++round) {
          SCOPED_TRACE("round " + std::to_string(round));
          const Round expected = MakeRound(round);
          ASSERT_TRUE(Parse(message, Encode(subject, expected), block));
          ExpectRound(subject, *message, expected);
          tracker.Check(subject.repeated(*message));
          tracker.Check(subject.repeated(subject.child(*message)));
        }
      }
    }
  }
}

// A bad element fails the parse wherever it stands in the run; the next
// parse into the same message reads back exactly.
TEST(StringFieldReuseTest, BadTextInARunFailsAndTheNextParseIsExact) {
  const std::string bad = "ok\xC3\x28";
  for (const Subject& subject : Subjects()) {
    if (!subject.checks_utf8) continue;
    for (bool on_arena : {false, true}) {
      for (int block : {0, 1, 3}) {
        for (int position : {0, 2, 4}) {
          SCOPED_TRACE(std::string(subject.name) + (on_arena ? ", arena" : ", heap") +
                       ", block " + std::to_string(block) + ", bad element " +
                       std::to_string(position));
          Arena arena;
          MessageLite* message = subject.make(on_arena ? &arena : nullptr);
          std::unique_ptr<MessageLite> owned(on_arena ? nullptr : message);
          ASSERT_TRUE(Parse(message, Encode(subject, MakeRound(6)), block));
          Round broken = MakeRound(1);
          broken.first = Values(1, 5, 0);
          broken.first[static_cast<size_t>(position)] = bad;
          EXPECT_FALSE(Parse(message, Encode(subject, broken), block));
          const Round expected = MakeRound(2);
          ASSERT_TRUE(Parse(message, Encode(subject, expected), block));
          ExpectRound(subject, *message, expected);
        }
      }
    }
  }
}

// A run whose element's read fails (its length runs past the input, is
// too large, or is no varint) fails the parse, and the element it was read
// into holds none of the bytes an earlier parse left there.
TEST(StringFieldReuseTest, AFailedReadKeepsNoBytesOfAnEarlierParse) {
  const std::string bad_lengths[] = {Varint(40) + "abc", Varint(uint64_t{1} << 33) + "abc",
                                     std::string(11, '\xff')};
  for (const Subject& subject : Subjects()) {
    for (bool on_arena : {false, true}) {
      for (int block : {0, 1, 3}) {
        for (size_t good : {size_t{0}, size_t{2}}) {
          for (size_t form = 0; form < std::size(bad_lengths); ++form) {
            SCOPED_TRACE(std::string(subject.name) + (on_arena ? ", arena" : ", heap") +
                         ", block " + std::to_string(block) + ", good elements " +
                         std::to_string(good) + ", bad length " + std::to_string(form));
            Arena arena;
            MessageLite* message = subject.make(on_arena ? &arena : nullptr);
            std::unique_ptr<MessageLite> owned(on_arena ? nullptr : message);
            const Strings earlier = {"earlier element 0", "earlier 1", "earlier element 2",
                                     std::string(40, 'e')};
            ASSERT_TRUE(Parse(message, tarvex::Run(subject.repeated_number, earlier), block));
            const std::string cut = tarvex::Run(subject.repeated_number, Strings(good, "ok")) +
                                    Tag(subject.repeated_number, 2) + bad_lengths[form];
            EXPECT_FALSE(Parse(message, cut, block));
            const RepeatedPtrField<std::string>& field = subject.repeated(*message);
            for (int i = 0; i < field.Size(); ++i) {
              for (const std::string& old : earlier) {
                EXPECT_NE(field.Get(i), old) << "element " << i;
              }
            }
          }
        }
      }
    }
  }
}

// The same when the element's old bytes are bad text (left by a parse that
// failed on them): the failed read is reported as such and still empties
// the element.
TEST(StringFieldReuseTest, AFailedReadAfterBadTextKeepsNoneOfIt) {
  const std::string bad = "ok\xC3\x28";
  for (const Subject& subject : Subjects()) {
    if (!subject.checks_utf8) continue;
    for (int block : {0, 1, 3}) {
      SCOPED_TRACE(std::string(subject.name) + ", block " + std::to_string(block));
      std::unique_ptr<MessageLite> message(subject.make(nullptr));
      EXPECT_FALSE(Parse(message.get(), tarvex::Run(subject.repeated_number, {bad}), block));
      const std::string cut =
          Tag(subject.repeated_number, 2) + Varint(uint64_t{1} << 33) + "abc";
      EXPECT_FALSE(Parse(message.get(), cut, block));
      const RepeatedPtrField<std::string>& field = subject.repeated(*message);
      for (int i = 0; i < field.Size(); ++i) EXPECT_NE(field.Get(i), bad) << "element " << i;
    }
  }
}

}  // namespace
}  // namespace veltra::tarvex
