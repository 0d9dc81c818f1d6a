// Message's record-based copy and merge, the unknown-field size step of
// generated size computations, and field-less messages (ZeroFieldsBase),
// on generated classes.
#include "veltra/tarvex/message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/tarvex/message_test_messages.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/zero_fields_base.h"

namespace veltra::tarvex {
namespace {

using internal::ChunkedParseInput;

using ::tarvex_test_message::Empty;
using ::tarvex_test_message::OtherPair;
using ::tarvex_test_message::Pair;

const UnknownFieldSet& UnknownOf(const Message& message) {
  return message.GetReflection()->UnknownFieldsOrEmpty(message);
}

// Whether the message holds an unknown-field container: without one it
// answers with the shared empty set.
bool HasUnknownContainer(const Message& message) {
  return &UnknownOf(message) != &UnknownFieldSet::EmptyInstance();
}

class MutedLog {
 public:
  MutedLog() : previous_(SetLogHandler(nullptr)) {}
  ~MutedLog() { SetLogHandler(previous_); }

 private:
  LogHandler previous_;
};

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

void FillPair(Pair* message, int32_t number, const std::string& text,
              const std::string& unknown_bytes) {
  EXPECT_TRUE(message->ParseFromString(unknown_bytes));
  message->set_number(number);
  message->set_text(text);
}

// ---------------------------------------------------------------------------
// Copy and merge through the class's record

TEST(MessageCopyMergeTest, SameClassGoesThroughTheRecord) {
  Pair from;
  ASSERT_TRUE(from.ParseFromString(Bytes({0x08, 0x07, 0x12, 0x02, 'h', 'i',
                                          0x18, 0x05, 0x25, 1, 2, 3, 4})));
  ASSERT_EQ(UnknownOf(from).field_count(), 2);

  // Merge keeps what the destination had and appends unknown fields. Both
  // messages share the class's record, whose merge is the class's own.
  Pair merged;
  ASSERT_TRUE(merged.ParseFromString(Bytes({0x08, 0x01, 0x30, 0x09})));
  ASSERT_EQ(merged.CopyMergeTable(), from.CopyMergeTable());
  EXPECT_EQ(merged.CopyMergeTable()->merge, &Pair::MergeThunk);
  EXPECT_EQ(merged.CopyMergeTable()->copy, &Message::ClearThenMerge);
  merged.MergeFromMessage(from);
  EXPECT_EQ(merged.number(), 7);
  EXPECT_EQ(merged.text(), "hi");
  EXPECT_EQ(merged.SerializeToNewString(),
            Bytes({0x08, 0x07, 0x12, 0x02, 'h', 'i', 0x30, 0x09, 0x18, 0x05,
                   0x25, 1, 2, 3, 4}));

  // Copy replaces everything, unknown fields included.
  Pair copied;
  ASSERT_TRUE(copied.ParseFromString(Bytes({0x12, 0x01, 'x', 0x30, 0x09})));
  copied.CopyFrom(from);
  EXPECT_EQ(copied.SerializeToNewString(), from.SerializeToNewString());

  // MergeCheckedType, the lite entry, is the same merge.
  Pair via_lite;
  static_cast<MessageLite&>(via_lite).MergeCheckedType(from);
  EXPECT_EQ(via_lite.SerializeToNewString(), from.SerializeToNewString());
}

TEST(MessageCopyMergeTest, CopyOntoItselfChangesNothing) {
  Pair message;
  FillPair(&message, 3, "abc", Bytes({0x18, 0x01}));
  const std::string before = message.SerializeToNewString();
  message.CopyFrom(message);
  EXPECT_EQ(message.SerializeToNewString(), before);

  // Called directly with one object on both sides, ClearThenMerge must not
  // clear the source away either.
  Message::ClearThenMerge(message, message);
  EXPECT_EQ(message.SerializeToNewString(), before);
}

TEST(MessageCopyMergeTest, ClearThenMergeClearsFirst) {
  Pair to;
  FillPair(&to, 1, "old", Bytes({0x18, 0x01}));
  Pair from;
  from.set_text("new");
  Message::ClearThenMerge(to, from);
  EXPECT_FALSE(to.has_number());
  EXPECT_EQ(to.text(), "new");
  EXPECT_TRUE(UnknownOf(to).empty());
  // The container stays for reuse once created.
  EXPECT_TRUE(HasUnknownContainer(to));
}

TEST(MessageCopyMergeTest, CopyBetweenDifferentTypesIsFatal) {
  MutedLog muted;
  Pair to;
  FillPair(&to, 1, "keep", "");
  OtherPair from;
  from.set_number(2);
  EXPECT_THROW(to.CopyFrom(from), FatalException);
  EXPECT_EQ(to.number(), 1);
  EXPECT_EQ(to.text(), "keep");
}

TEST(MessageTest, NewInstanceOnArena) {
  Pair prototype;
  std::unique_ptr<Message> heap(Message::NewSibling(prototype, nullptr));
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(heap->CopyMergeTable(), prototype.CopyMergeTable());

  // On an arena the instance (and whatever it allocated) goes with the
  // arena; the leak checker sees any that does not.
  Arena arena;
  Message* on_arena = prototype.NewInstanceOnArena(&arena);
  ASSERT_NE(on_arena, nullptr);
  ASSERT_TRUE(on_arena->ParseFromString(Bytes({0x12, 0x01, 'a', 0x1A, 0x01, 'b'})));
  arena.Reset();
}

// ---------------------------------------------------------------------------
// The size step every generated ByteSize ends with

TEST(MessageTest, AddUnknownFieldsSizeAndCache) {
  struct Case {
    const char* name;
    std::string unknown_bytes;
    uint64_t computed;
    uint64_t total;
    int32_t cached;
  };
  const Case cases[] = {
      {"no container", "", 7, 7, 7},
      {"unknown fields", Bytes({0x18, 0x96, 0x01, 0x22, 0x01, 'z'}), 7, 13, 13},
      {"emptied container", "clear", 4, 4, 4},
      // The cached copy is the total cut to 32 bits.
      {"above 32 bits", "", (uint64_t{1} << 32) + 5, (uint64_t{1} << 32) + 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair message;
    if (c.unknown_bytes == "clear") {
      message.GetReflection()->UnknownFieldsForWrite(&message)->AppendVarint(
          5, 1);
      message.Clear();
    } else {
      ASSERT_TRUE(message.ParseFromString(c.unknown_bytes));
    }
    internal::CachedSize cached(-1);
    EXPECT_EQ(Message::AddUnknownFieldsSizeAndCache(message, c.computed, &cached),
              c.total);
    EXPECT_EQ(cached.Get(), c.cached);
  }
}

TEST(MessageTest, ByteSizeAgreesWithWrittenBytes) {
  Pair message;
  FillPair(&message, -1, std::string(200, 'q'), Bytes({0x1B, 0x20, 0x01, 0x1C}));
  const std::string bytes = message.SerializeToNewString();
  EXPECT_EQ(message.ByteSize(), bytes.size());
  EXPECT_EQ(message.CachedSize(), static_cast<int32_t>(bytes.size()));
}

// ---------------------------------------------------------------------------
// Field-less messages

TEST(ZeroFieldsBaseTest, KeepsEveryFieldAndWritesItBack) {
  const std::string inputs[] = {
      "",
      Bytes({0x08, 0x00}),
      Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
      Bytes({0x0D, 1, 2, 3, 4, 0x09, 1, 2, 3, 4, 5, 6, 7, 8}),
      Bytes({0x12, 0x00, 0x12, 0x03, 'a', 'b', 'c'}),
      // A group holding a varint and a nested group.
      Bytes({0x0B, 0x10, 0x01, 0x1B, 0x20, 0x02, 0x1C, 0x0C}),
      // The largest field number, with a 5-byte tag.
      Bytes({0xF8, 0xFF, 0xFF, 0xFF, 0x0F, 0x01}),
      // Repeats and order are kept as read.
      Bytes({0x18, 0x02, 0x08, 0x01, 0x18, 0x03}),
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(::testing::PrintToString(input));
    Empty message;
    ASSERT_TRUE(message.ParseFromString(input));
    EXPECT_TRUE(message.IsInitialized());
    EXPECT_EQ(message.ByteSize(), input.size());
    EXPECT_EQ(message.CachedSize(), static_cast<int32_t>(input.size()));
    EXPECT_EQ(message.SerializeToNewString(), input);

    // The same on an arena, where the container lives on the arena.
    Arena arena;
    Empty* on_arena = Arena::CreateMaybeMessage<Empty>(&arena);
    ASSERT_TRUE(on_arena->ParseFromString(input));
    EXPECT_EQ(on_arena->SerializeToNewString(), input);
  }
}

TEST(ZeroFieldsBaseTest, LongInputAcrossChunks) {
  std::string input;
  for (int i = 1; i <= 300; ++i) {
    input += Bytes({0x0A, 0x03, 'x', 'y', 'z', 0x10, i & 0x7F});
  }
  Empty message;
  ASSERT_TRUE(message.ParseFromString(input));
  EXPECT_EQ(UnknownOf(message).field_count(), 600);
  EXPECT_EQ(message.SerializeToNewString(), input);
}

TEST(ZeroFieldsBaseTest, MalformedInputFails) {
  const std::string inputs[] = {
      Bytes({0x08}),                    // varint missing
      Bytes({0x08, 0x80}),              // varint cut short
      Bytes({0x12, 0x05, 'a'}),         // length beyond the input
      Bytes({0x0D, 1, 2}),              // fixed32 cut short
      Bytes({0x0E, 0x00}),              // wire type 6
      Bytes({0x0F, 0x00}),              // wire type 7
      Bytes({0x02, 0x00}),              // field number 0
      Bytes({0x0B, 0x08, 0x01}),        // group never closed
      Bytes({0x0B, 0x14}),              // group closed by another number
      Bytes({0x0C}),                    // end of a group never opened
      Bytes({0x08, 0x01, 0x00}),        // a 0 tag ends the message early
      Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),  // tag longer than 5 bytes
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(::testing::PrintToString(input));
    Empty message;
    EXPECT_FALSE(message.ParseFromString(input));
  }
}

TEST(ZeroFieldsBaseTest, DeepGroupsStopAtTheRecursionBudget) {
  std::string input;
  for (int i = 0; i < 150; ++i) input += Bytes({0x0B});
  for (int i = 0; i < 150; ++i) input += Bytes({0x0C});
  Empty message;
  EXPECT_FALSE(message.ParseFromString(input));
}

TEST(ZeroFieldsBaseTest, GroupBodyStopsAtEndGroupTag) {
  // As the body of group 3: one field, the end-group tag, then bytes of the
  // enclosing message that the body must not read.
  const std::string input = Bytes({0x08, 0x01, 0x1C, 0x10, 0x02});
  ChunkedParseInput context(100);
  const char* ptr = context.InitFromFlat(input.data(),
                                         static_cast<int>(input.size()));
  Empty body;
  ptr = body.ZeroFieldsBase::ParseFields(ptr, &context);
  ASSERT_NE(ptr, nullptr);
  EXPECT_EQ(context.LastTag(), 0x1Cu);
  EXPECT_EQ(body.SerializeToNewString(), Bytes({0x08, 0x01}));
  EXPECT_EQ(static_cast<uint8_t>(*ptr), 0x10);
}

TEST(ZeroFieldsBaseTest, MergeAppendsAndCopyReplaces) {
  const std::string first = Bytes({0x08, 0x01, 0x12, 0x01, 'a'});
  const std::string second = Bytes({0x08, 0x02, 0x1B, 0x1C});

  Empty to;
  ASSERT_TRUE(to.ParseFromString(first));
  Empty from;
  ASSERT_TRUE(from.ParseFromString(second));
  to.MergeFromMessage(from);
  EXPECT_EQ(to.SerializeToNewString(), first + second);
  EXPECT_EQ(from.SerializeToNewString(), second);

  to.CopyFrom(from);
  EXPECT_EQ(to.SerializeToNewString(), second);
  to.CopyFrom(to);
  EXPECT_EQ(to.SerializeToNewString(), second);

  // A source without a container (the default instance) leaves the
  // destination alone; copying it empties the destination.
  const Empty& default_instance = Empty::default_instance();
  to.MergeFromMessage(default_instance);
  EXPECT_EQ(to.SerializeToNewString(), second);
  EXPECT_FALSE(HasUnknownContainer(default_instance));
  to.CopyFrom(default_instance);
  EXPECT_EQ(to.SerializeToNewString(), "");
}

TEST(ZeroFieldsBaseTest, MergeBetweenHeapAndArena) {
  const std::string bytes = Bytes({0x12, 0x02, 'h', 'i', 0x0B, 0x10, 0x05, 0x0C});
  Arena arena;
  Empty* on_arena = Arena::CreateMaybeMessage<Empty>(&arena);
  {
    Empty heap;
    ASSERT_TRUE(heap.ParseFromString(bytes));
    on_arena->MergeFromMessage(heap);
  }
  EXPECT_EQ(on_arena->SerializeToNewString(), bytes);

  Empty heap_copy;
  heap_copy.CopyFrom(*on_arena);
  arena.Reset();
  EXPECT_EQ(heap_copy.SerializeToNewString(), bytes);
}

TEST(ZeroFieldsBaseTest, ClearEmptiesAndKeepsTheContainer) {
  Empty message;
  message.Clear();  // no container: nothing to do, none created
  EXPECT_FALSE(HasUnknownContainer(message));

  ASSERT_TRUE(message.ParseFromString(Bytes({0x08, 0x01})));
  message.ZeroFieldsBase::Clear();
  EXPECT_TRUE(HasUnknownContainer(message));
  EXPECT_TRUE(UnknownOf(message).empty());
  EXPECT_EQ(message.ByteSize(), 0u);
  EXPECT_EQ(message.SerializeToNewString(), "");
}

TEST(ZeroFieldsBaseTest, SwapUnknown) {
  const std::string bytes = Bytes({0x08, 0x01, 0x15, 1, 2, 3, 4});
  Empty a;
  ASSERT_TRUE(a.ParseFromString(bytes));
  Empty b;
  ZeroFieldsBase::SwapUnknown(a, b);
  EXPECT_EQ(a.SerializeToNewString(), "");
  EXPECT_EQ(b.SerializeToNewString(), bytes);

  // Across a heap and an arena message the entries still change places, and
  // each side frees only what it ends up holding.
  Arena arena;
  Empty* on_arena = Arena::CreateMaybeMessage<Empty>(&arena);
  ZeroFieldsBase::SwapUnknown(*on_arena, b);
  EXPECT_EQ(b.SerializeToNewString(), "");
  EXPECT_EQ(on_arena->SerializeToNewString(), bytes);
}

}  // namespace
}  // namespace veltra::tarvex
