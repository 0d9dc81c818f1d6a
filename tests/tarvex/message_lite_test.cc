#include "veltra/tarvex/message_lite.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/shutdown_registry.h"

namespace veltra::tarvex {
namespace {

using internal::ArenaStringPtr;

// A hand-written message with one string field, following the pattern of
// generated classes: fields freed by the destructor only without an arena.
class TinyMessage : public MessageLite {
 public:
  TinyMessage() : TinyMessage(nullptr, false) {}
  TinyMessage(Arena* arena, bool is_message_owned)
      : MessageLite(arena, is_message_owned),
        name_(internal::EmptyStringAddress()) {}
  ~TinyMessage() override {
    if (GetArena() == nullptr) {
      name_.Destroy(ArenaStringPtr::EmptyDefault{}, nullptr);
      internal_metadata_.Delete<std::string>();
    }
  }

  std::string TypeName() const override { return "test.TinyMessage"; }
  MessageLite* NewInstance() const override { return new TinyMessage(); }
  void Clear() override {
    name_.ClearToEmpty();
    if (internal_metadata_.have_unknown_fields()) {
      internal_metadata_.ResetUnknown<std::string>();
    }
  }
  bool IsInitialized() const override { return true; }
  void MergeCheckedType(const MessageLite& other) override {
    const auto& from = static_cast<const TinyMessage&>(other);
    name_.Set(ArenaStringPtr::EmptyDefault{}, from.name(), GetArena());
  }
  uint64_t ByteSize() const override { return 0; }
  int32_t CachedSize() const override { return 0; }
  uint8_t* WriteFields(uint8_t* target,
                       internal::ChunkedSerializeOutput*) const override {
    return target;
  }

  const std::string& name() const { return name_.Get(); }
  void set_name(const std::string& value) {
    name_.Set(ArenaStringPtr::EmptyDefault{}, value, GetArena());
  }
  std::string* mutable_unknown() {
    return internal_metadata_.mutable_unknown_fields<std::string>();
  }
  const internal::InternalMetadata& metadata() const { return internal_metadata_; }

 private:
  ArenaStringPtr name_;
};

TEST(MessageLiteTest, DefaultsOfTheBaseSlots) {
  TinyMessage message;
  EXPECT_EQ(message.MissingFieldsText(),
            "(cannot determine missing fields for lite message)");
  EXPECT_EQ(message.ParseFields("", nullptr), nullptr);
  EXPECT_EQ(message.ParseTable(), nullptr);
  char expected[64];
  std::snprintf(expected, sizeof(expected), "MessageLite at 0x%lx",
                reinterpret_cast<unsigned long>(&message));
  EXPECT_EQ(message.DebugText(), expected);
  internal::DeleteMessageObject(nullptr);  // does nothing
}

TEST(MessageLiteTest, MetadataWordNamesArenaAndUnknownFields) {
  Arena arena;
  struct Case {
    Arena* arena;
    bool with_unknown;
  };
  for (Case c : {Case{nullptr, false}, Case{nullptr, true}, Case{&arena, false},
                 Case{&arena, true}}) {
    auto* message = Arena::CreateMaybeMessage<TinyMessage>(c.arena);
    message->set_name(std::string(40, 'n'));
    if (c.with_unknown) {
      message->mutable_unknown()->assign("\x08\x01");
      EXPECT_TRUE(message->metadata().have_unknown_fields());
      EXPECT_EQ(message->metadata().raw() & 3, 1u);
      internal::InternalMetadata& word =
          const_cast<internal::InternalMetadata&>(message->metadata());
      word.MergeUnknown<std::string>(std::string("\x10\x02"));
      EXPECT_EQ(*message->mutable_unknown(), std::string("\x08\x01\x10\x02"));
      message->Clear();
      EXPECT_TRUE(message->mutable_unknown()->empty());
    }
    EXPECT_EQ(message->GetArena(), c.arena);
    EXPECT_EQ(message->GetOwningArena(), c.arena);
    if (c.arena == nullptr) delete message;
  }
}

TEST(MessageLiteTest, MessageOwnedArenaIsDestroyedWithTheMessage) {
  for (bool with_unknown : {false, true}) {
    auto* owned = new Arena();
    {
      TinyMessage message(owned, /*is_message_owned=*/true);
      EXPECT_EQ(message.GetArena(), owned);
      EXPECT_EQ(message.GetOwningArena(), nullptr);
      message.set_name(std::string(40, 'o'));
      if (with_unknown) message.mutable_unknown()->assign(30, 'u');
      EXPECT_EQ(message.GetArena(), owned);
    }
    // The sanitizer build reports the arena and its strings if they leaked.
  }
}

TEST(MessageLiteTest, NewInstanceOnArenaHandsHeapMessageToArena) {
  TinyMessage prototype;
  Arena arena;
  MessageLite* on_arena = prototype.NewInstanceOnArena(&arena);
  static_cast<TinyMessage*>(on_arena)->set_name(std::string(40, 'a'));
  MessageLite* on_heap = prototype.NewInstanceOnArena(nullptr);
  internal::MessageLiteTypeHandler::Merge(*on_arena, on_heap);
  EXPECT_EQ(static_cast<TinyMessage*>(on_heap)->name(), std::string(40, 'a'));
  internal::DeleteMessageObject(on_heap);
  // `on_arena` is deleted by the arena's cleanup.
}

std::vector<char>* shutdown_order = nullptr;
void RecordA() { shutdown_order->push_back('A'); }
void RecordB() { shutdown_order->push_back('B'); }
void RecordWithArgument(void* c) {
  shutdown_order->push_back(*static_cast<char*>(c));
}

TEST(ShutdownRegistryTest, RunsCallbacksNewestFirstOnce) {
  std::vector<char> order;
  shutdown_order = &order;
  static char c = 'C';
  OnShutdown(&RecordA);
  OnShutdown(&RecordB);
  RegisterShutdownCallback(&RecordWithArgument, &c);
  RunShutdownCallbacks();
  // The global empty string's release, registered at start-up, ran last.
  EXPECT_EQ(order, (std::vector<char>{'C', 'B', 'A'}));
  RunShutdownCallbacks();
  EXPECT_EQ(order.size(), 3u);
}

}  // namespace
}  // namespace veltra::tarvex
