// Message's record-based copy and merge, the unknown-field size step of
// generated size computations, and field-less messages (ZeroFieldsBase),
// through two small hand-written classes shaped like generated ones.
#include "veltra/tarvex/message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/chunked_parse_input.h"
#include "veltra/tarvex/chunked_serialize_output.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/unknown_field_parse.h"
#include "veltra/tarvex/unknown_field_set.h"
#include "veltra/tarvex/wire_format_lite.h"
#include "veltra/tarvex/zero_fields_base.h"

namespace veltra::tarvex {
namespace {

using internal::ChunkedParseInput;
using internal::ChunkedSerializeOutput;
using internal::WireFormatLite;

// Stand-ins for the descriptors of the two test types; only their addresses
// matter here.
alignas(8) const char kPairDescriptor = 0;
alignas(8) const char kOtherDescriptor = 0;

// 1: int32 number, 2: string text; everything else is kept as unknown.
class PairMessage : public Message {
 public:
  PairMessage() = default;
  ~PairMessage() override { internal_metadata_.Delete<UnknownFieldSet>(); }

  bool has_number = false;
  int32_t number = 0;
  bool has_text = false;
  std::string text;

  // Counts calls of the record's merge, to show which path a copy took.
  static int merges;

  static void MergeImpl(Message& to_message, const Message& from_message) {
    ++merges;
    auto& to = static_cast<PairMessage&>(to_message);
    const auto& from = static_cast<const PairMessage&>(from_message);
    if (from.has_number) {
      to.has_number = true;
      to.number = from.number;
    }
    if (from.has_text) {
      to.has_text = true;
      to.text = from.text;
    }
    if (from.internal_metadata_.have_unknown_fields()) {
      to.internal_metadata_.MergeUnknown(from.unknown());
    }
  }

  const UnknownFieldSet& unknown() const {
    return internal_metadata_.unknown_fields<UnknownFieldSet>(
        &UnknownFieldSet::EmptyInstance);
  }
  UnknownFieldSet* mutable_unknown() {
    return internal_metadata_.mutable_unknown_fields<UnknownFieldSet>();
  }
  bool has_unknown_container() const {
    return internal_metadata_.have_unknown_fields();
  }

  PairMessage* NewInstance() const override { return new PairMessage; }
  void Clear() override {
    has_number = has_text = false;
    number = 0;
    text.clear();
    if (internal_metadata_.have_unknown_fields()) {
      internal_metadata_.ResetUnknown<UnknownFieldSet>();
    }
  }
  bool IsInitialized() const override { return true; }
  uint64_t ByteSize() const override {
    uint64_t size = 0;
    if (has_number) size += 1 + WireFormatLite::Int32Size(number);
    if (has_text) {
      size += 1 + WireFormatLite::VarintSize32(
                      static_cast<uint32_t>(text.size())) +
              text.size();
    }
    return AddUnknownFieldsSizeAndCache(*this, size, &cached_size_);
  }
  int32_t CachedSize() const override { return cached_size_; }
  void SetCachedSize(int32_t size) const override { cached_size_ = size; }
  const char* ParseFields(const char* ptr, ChunkedParseInput* input) override {
    while (!input->AtEnd(&ptr)) {
      uint32_t tag;
      ptr = internal::ReadTag(ptr, &tag);
      if (ptr == nullptr) return nullptr;
      if (tag == (1 << 3)) {
        uint32_t value;
        ptr = internal::ReadVarint32(ptr, &value);
        has_number = true;
        number = static_cast<int32_t>(value);
      } else if (tag == (2 << 3 | 2)) {
        has_text = true;
        ptr = internal::ParseStringField(&text, ptr, input);
      } else if (input->EndsFieldLoop(tag)) {
        return ptr;
      } else {
        ptr = internal::ParseIntoUnknownFields(tag, mutable_unknown(), ptr,
                                               input);
      }
      if (ptr == nullptr) return nullptr;
    }
    return ptr;
  }
  uint8_t* WriteFields(uint8_t* ptr,
                       ChunkedSerializeOutput* output) const override {
    if (has_number) {
      ptr = output->MakeRoom(ptr);
      *ptr++ = 1 << 3;
      ptr = internal::WriteVarint64ToArray(
          static_cast<uint64_t>(static_cast<int64_t>(number)), ptr);
    }
    if (has_text) ptr = output->WriteStringField(2, text, ptr);
    if (internal_metadata_.have_unknown_fields()) {
      ptr = unknown().WriteToBuffer(ptr, output);
    }
    return ptr;
  }
  TypeMetadataPair TypeMetadata() const override {
    return {reinterpret_cast<const Descriptor*>(&kPairDescriptor), nullptr};
  }
  const CopyMergeRecord* CopyMergeTable() const override { return &kRecord; }

 private:
  static const CopyMergeRecord kRecord;
  mutable int32_t cached_size_ = 0;
};

int PairMessage::merges = 0;
const CopyMergeRecord PairMessage::kRecord = {&Message::ClearThenMerge,
                                              &PairMessage::MergeImpl};

// A second class with fields, of another type.
class OtherMessage final : public PairMessage {
 public:
  OtherMessage* NewInstance() const override { return new OtherMessage; }
  TypeMetadataPair TypeMetadata() const override {
    return {reinterpret_cast<const Descriptor*>(&kOtherDescriptor), nullptr};
  }
  const CopyMergeRecord* CopyMergeTable() const override { return &kRecord; }

 private:
  static const CopyMergeRecord kRecord;
};
const CopyMergeRecord OtherMessage::kRecord = {&Message::ClearThenMerge,
                                               &PairMessage::MergeImpl};

// A field-less class, written as generated field-less classes are.
class EmptyMessage final : public ZeroFieldsBase {
 public:
  constexpr EmptyMessage() = default;
  EmptyMessage(Arena* arena, bool is_message_owned)
      : ZeroFieldsBase(arena, is_message_owned) {}

  EmptyMessage* NewInstance() const override { return new EmptyMessage; }
  TypeMetadataPair TypeMetadata() const override { return {nullptr, nullptr}; }
  const CopyMergeRecord* CopyMergeTable() const override { return &kRecord; }

  const UnknownFieldSet& unknown() const {
    return internal_metadata_.unknown_fields<UnknownFieldSet>(
        &UnknownFieldSet::EmptyInstance);
  }
  bool has_unknown_container() const {
    return internal_metadata_.have_unknown_fields();
  }

 private:
  static const CopyMergeRecord kRecord;
};
const CopyMergeRecord EmptyMessage::kRecord = {&ZeroFieldsBase::CopyFromSame,
                                               &ZeroFieldsBase::MergeFromSame};

// Default instances are constant-initialised statics.
constinit const EmptyMessage kEmptyDefault;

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

void FillPair(PairMessage* message, int32_t number, const std::string& text,
              const std::string& unknown_bytes) {
  EXPECT_TRUE(message->ParseFromString(unknown_bytes));
  message->has_number = true;
  message->number = number;
  message->has_text = true;
  message->text = text;
}

// ---------------------------------------------------------------------------
// Copy and merge through the class's record

TEST(MessageCopyMergeTest, SameClassGoesThroughTheRecord) {
  PairMessage from;
  ASSERT_TRUE(from.ParseFromString(Bytes({0x08, 0x07, 0x12, 0x02, 'h', 'i',
                                          0x18, 0x05, 0x25, 1, 2, 3, 4})));
  ASSERT_EQ(from.unknown().field_count(), 2);

  // Merge keeps what the destination had and appends unknown fields.
  PairMessage merged;
  ASSERT_TRUE(merged.ParseFromString(Bytes({0x08, 0x01, 0x30, 0x09})));
  PairMessage::merges = 0;
  merged.MergeFromMessage(from);
  EXPECT_EQ(PairMessage::merges, 1);
  EXPECT_EQ(merged.number, 7);
  EXPECT_EQ(merged.text, "hi");
  EXPECT_EQ(merged.SerializeToNewString(),
            Bytes({0x08, 0x07, 0x12, 0x02, 'h', 'i', 0x30, 0x09, 0x18, 0x05,
                   0x25, 1, 2, 3, 4}));

  // Copy replaces everything, unknown fields included.
  PairMessage copied;
  ASSERT_TRUE(copied.ParseFromString(Bytes({0x12, 0x01, 'x', 0x30, 0x09})));
  copied.CopyFrom(from);
  EXPECT_EQ(copied.SerializeToNewString(), from.SerializeToNewString());

  // MergeCheckedType, the lite entry, is the same merge.
  PairMessage via_lite;
  static_cast<MessageLite&>(via_lite).MergeCheckedType(from);
  EXPECT_EQ(via_lite.SerializeToNewString(), from.SerializeToNewString());
}

TEST(MessageCopyMergeTest, CopyOntoItselfChangesNothing) {
  PairMessage message;
  FillPair(&message, 3, "abc", Bytes({0x18, 0x01}));
  const std::string before = message.SerializeToNewString();
  PairMessage::merges = 0;
  message.CopyFrom(message);
  EXPECT_EQ(PairMessage::merges, 0);
  EXPECT_EQ(message.SerializeToNewString(), before);

  // Called directly with one object on both sides, ClearThenMerge must not
  // clear the source away either.
  Message::ClearThenMerge(message, message);
  EXPECT_EQ(message.SerializeToNewString(), before);
}

TEST(MessageCopyMergeTest, ClearThenMergeClearsFirst) {
  PairMessage to;
  FillPair(&to, 1, "old", Bytes({0x18, 0x01}));
  PairMessage from;
  from.has_text = true;
  from.text = "new";
  Message::ClearThenMerge(to, from);
  EXPECT_FALSE(to.has_number);
  EXPECT_EQ(to.text, "new");
  EXPECT_TRUE(to.unknown().empty());
  // The container stays for reuse once created.
  EXPECT_TRUE(to.has_unknown_container());
}

TEST(MessageCopyMergeTest, CopyBetweenDifferentTypesIsFatal) {
  MutedLog muted;
  PairMessage to;
  FillPair(&to, 1, "keep", "");
  OtherMessage from;
  from.has_number = true;
  from.number = 2;
  EXPECT_THROW(to.CopyFrom(from), FatalException);
  EXPECT_EQ(to.number, 1);
  EXPECT_EQ(to.text, "keep");
}

TEST(MessageTest, NewInstanceOnArena) {
  PairMessage prototype;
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
    PairMessage message;
    if (c.unknown_bytes == "clear") {
      message.mutable_unknown()->AppendVarint(5, 1);
      message.Clear();
    } else {
      ASSERT_TRUE(message.ParseFromString(c.unknown_bytes));
    }
    int32_t cached = -1;
    EXPECT_EQ(Message::AddUnknownFieldsSizeAndCache(message, c.computed, &cached),
              c.total);
    EXPECT_EQ(cached, c.cached);
  }
}

TEST(MessageTest, ByteSizeAgreesWithWrittenBytes) {
  PairMessage message;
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
    EmptyMessage message;
    ASSERT_TRUE(message.ParseFromString(input));
    EXPECT_TRUE(message.IsInitialized());
    EXPECT_EQ(message.ByteSize(), input.size());
    EXPECT_EQ(message.CachedSize(), static_cast<int32_t>(input.size()));
    EXPECT_EQ(message.SerializeToNewString(), input);

    // The same on an arena, where the container lives on the arena.
    Arena arena;
    EmptyMessage* on_arena = Arena::CreateMaybeMessage<EmptyMessage>(&arena);
    ASSERT_TRUE(on_arena->ParseFromString(input));
    EXPECT_EQ(on_arena->SerializeToNewString(), input);
  }
}

TEST(ZeroFieldsBaseTest, LongInputAcrossChunks) {
  std::string input;
  for (int i = 1; i <= 300; ++i) {
    input += Bytes({0x0A, 0x03, 'x', 'y', 'z', 0x10, i & 0x7F});
  }
  EmptyMessage message;
  ASSERT_TRUE(message.ParseFromString(input));
  EXPECT_EQ(message.unknown().field_count(), 600);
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
    EmptyMessage message;
    EXPECT_FALSE(message.ParseFromString(input));
  }
}

TEST(ZeroFieldsBaseTest, DeepGroupsStopAtTheRecursionBudget) {
  std::string input;
  for (int i = 0; i < 150; ++i) input += Bytes({0x0B});
  for (int i = 0; i < 150; ++i) input += Bytes({0x0C});
  EmptyMessage message;
  EXPECT_FALSE(message.ParseFromString(input));
}

TEST(ZeroFieldsBaseTest, GroupBodyStopsAtEndGroupTag) {
  // As the body of group 3: one field, the end-group tag, then bytes of the
  // enclosing message that the body must not read.
  const std::string input = Bytes({0x08, 0x01, 0x1C, 0x10, 0x02});
  ChunkedParseInput context(100);
  const char* ptr = context.InitFromFlat(input.data(),
                                         static_cast<int>(input.size()));
  EmptyMessage body;
  ptr = body.ZeroFieldsBase::ParseFields(ptr, &context);
  ASSERT_NE(ptr, nullptr);
  EXPECT_EQ(context.LastTag(), 0x1Cu);
  EXPECT_EQ(body.SerializeToNewString(), Bytes({0x08, 0x01}));
  EXPECT_EQ(static_cast<uint8_t>(*ptr), 0x10);
}

TEST(ZeroFieldsBaseTest, MergeAppendsAndCopyReplaces) {
  const std::string first = Bytes({0x08, 0x01, 0x12, 0x01, 'a'});
  const std::string second = Bytes({0x08, 0x02, 0x1B, 0x1C});

  EmptyMessage to;
  ASSERT_TRUE(to.ParseFromString(first));
  EmptyMessage from;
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
  to.MergeFromMessage(kEmptyDefault);
  EXPECT_EQ(to.SerializeToNewString(), second);
  EXPECT_FALSE(kEmptyDefault.has_unknown_container());
  to.CopyFrom(kEmptyDefault);
  EXPECT_EQ(to.SerializeToNewString(), "");
}

TEST(ZeroFieldsBaseTest, MergeBetweenHeapAndArena) {
  const std::string bytes = Bytes({0x12, 0x02, 'h', 'i', 0x0B, 0x10, 0x05, 0x0C});
  Arena arena;
  EmptyMessage* on_arena = Arena::CreateMaybeMessage<EmptyMessage>(&arena);
  {
    EmptyMessage heap;
    ASSERT_TRUE(heap.ParseFromString(bytes));
    on_arena->MergeFromMessage(heap);
  }
  EXPECT_EQ(on_arena->SerializeToNewString(), bytes);

  EmptyMessage heap_copy;
  heap_copy.CopyFrom(*on_arena);
  arena.Reset();
  EXPECT_EQ(heap_copy.SerializeToNewString(), bytes);
}

TEST(ZeroFieldsBaseTest, ClearEmptiesAndKeepsTheContainer) {
  EmptyMessage message;
  message.Clear();  // no container: nothing to do, none created
  EXPECT_FALSE(message.has_unknown_container());

  ASSERT_TRUE(message.ParseFromString(Bytes({0x08, 0x01})));
  message.ZeroFieldsBase::Clear();
  EXPECT_TRUE(message.has_unknown_container());
  EXPECT_TRUE(message.unknown().empty());
  EXPECT_EQ(message.ByteSize(), 0u);
  EXPECT_EQ(message.SerializeToNewString(), "");
}

TEST(ZeroFieldsBaseTest, SwapUnknown) {
  const std::string bytes = Bytes({0x08, 0x01, 0x15, 1, 2, 3, 4});
  EmptyMessage a;
  ASSERT_TRUE(a.ParseFromString(bytes));
  EmptyMessage b;
  ZeroFieldsBase::SwapUnknown(a, b);
  EXPECT_EQ(a.SerializeToNewString(), "");
  EXPECT_EQ(b.SerializeToNewString(), bytes);

  // Across a heap and an arena message the entries still change places, and
  // each side frees only what it ends up holding.
  Arena arena;
  EmptyMessage* on_arena = Arena::CreateMaybeMessage<EmptyMessage>(&arena);
  ZeroFieldsBase::SwapUnknown(*on_arena, b);
  EXPECT_EQ(b.SerializeToNewString(), "");
  EXPECT_EQ(on_arena->SerializeToNewString(), bytes);
}

}  // namespace
}  // namespace veltra::tarvex
