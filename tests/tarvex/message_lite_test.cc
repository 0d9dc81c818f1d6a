// MessageLite's base slots and arena ownership, the metadata word behind
// every message, and the shutdown registry. The message is a generated
// class; the base defaults it overrides are called by their qualified names.
#include "veltra/tarvex/message_lite.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tarvex/message_lite_test_messages.tvx.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/internal_metadata.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/shutdown_registry.h"
#include "veltra/tarvex/unknown_field_set.h"

namespace veltra::tarvex {
namespace {

using ::tarvex_test_lite::TinyMessage;

TEST(MessageLiteTest, DefaultsOfTheBaseSlots) {
  TinyMessage message;
  EXPECT_EQ(message.MessageLite::MissingFieldsText(),
            "(cannot determine missing fields for lite message)");
  // The base slot returns null even for empty input, so a null result here does not depend on
  // malformed bytes.
  EXPECT_EQ(message.MessageLite::ParseFields("", nullptr), nullptr);
  EXPECT_EQ(message.MessageLite::ParseTable(), nullptr);
  char expected[64];
  // The text takes 17 characters before the digits and at most 16 hex digits for a 64-bit address,
  // so 64 bytes leave room for the terminator.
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
  // This is the wire form of the name: 0x0a is field 1 with wire type 2, and 0x28 is the length
  // 40. Forty characters also exceed the inline buffer of common std::string implementations, so
  // the name needs storage of its own.
  const std::string name_bytes = "\x0a\x28" + std::string(40, 'n');
  for (Case c : {Case{nullptr, false}, Case{nullptr, true}, Case{&arena, false},
                 Case{&arena, true}}) {
    auto* message = Arena::CreateMaybeMessage<TinyMessage>(c.arena);
    message->set_name(std::string(40, 'n'));
    if (c.with_unknown) {
      const Reflection* reflection = message->GetReflection();
      // The reference is bound before any unknown field is added, so the checks below see the
      // message's own word change in place.
      internal::InternalMetadata& word =
          *reflection->MutableMetadataWord(message);
      reflection->UnknownFieldsForWrite(message)->AppendVarint(2, 1);
      EXPECT_TRUE(word.have_unknown_fields());
      // The low two bits are a tag. They must read 1 with and without an arena, so this value
      // tells that a container is present, not where it lives.
      EXPECT_EQ(word.raw() & 3, 1u);
      UnknownFieldSet more;
      more.AppendVarint(3, 2);
      // Merging adds to the entries already there: field 2 with value 1 gives 10 01, then field 3
      // with value 2 gives 18 02, both after the name.
      word.MergeUnknown<UnknownFieldSet>(more);
      EXPECT_EQ(message->SerializeToNewString(),
                name_bytes + "\x10\x01\x18\x02");
      message->Clear();
      EXPECT_TRUE(reflection->UnknownFieldsOrEmpty(*message).empty());

      // The lite form of the container holds raw wire bytes.
      internal::InternalMetadata lite(c.arena);
      lite.mutable_unknown_fields<std::string>()->assign("\x08\x01");
      EXPECT_TRUE(lite.have_unknown_fields());
      EXPECT_EQ(lite.raw() & 3, 1u);
      EXPECT_EQ(lite.arena(), c.arena);
      // For raw bytes a merge is concatenation, so the earlier field 08 01 stays in front of 10
      // 02.
      lite.MergeUnknown<std::string>(std::string("\x10\x02"));
      EXPECT_EQ(*lite.mutable_unknown_fields<std::string>(),
                std::string("\x08\x01\x10\x02"));
      lite.ResetUnknown<std::string>();
      EXPECT_TRUE(lite.mutable_unknown_fields<std::string>()->empty());
      lite.Delete<std::string>();
    }
    // The arena must still be found after the word has come to refer to an unknown-field
    // container, not just while it is fresh.
    EXPECT_EQ(message->GetArena(), c.arena);
    EXPECT_EQ(message->GetOwningArena(), c.arena);
    // Only the heap message belongs to the test; the arena releases its own, and deleting that one
    // here would destroy it twice.
    if (c.arena == nullptr) delete message;
  }
}

TEST(MessageLiteTest, MessageOwnedArenaIsDestroyedWithTheMessage) {
  for (bool with_unknown : {false, true}) {
    auto* owned = new Arena();
    {
      TinyMessage message(owned, /*message_owns_arena=*/true);
      EXPECT_EQ(message.GetArena(), owned);
      // Ownership runs the other way here: the message frees the arena, so no arena owns the
      // message and the test must not delete `owned`.
      EXPECT_EQ(message.GetOwningArena(), nullptr);
      message.set_name(std::string(40, 'o'));
      if (with_unknown) {
        message.GetReflection()
            ->UnknownFieldsForWrite(&message)
            ->AppendLengthDelimited(2)
            ->assign(30, 'u');
      }
      EXPECT_EQ(message.GetArena(), owned);
    }
    // The sanitizer build reports the arena and its strings if they leaked.
  }
}

TEST(MessageLiteTest, NewInstanceOnArenaHandsHeapMessageToArena) {
  TinyMessage prototype;
  Arena arena;
  MessageLite* on_arena = prototype.MessageLite::NewInstanceOnArena(&arena);
  static_cast<TinyMessage*>(on_arena)->set_name(std::string(40, 'a'));
  MessageLite* on_heap = prototype.MessageLite::NewInstanceOnArena(nullptr);
  // The source comes first and the destination second, as the check on `on_heap` shows.
  internal::MessageLiteTypeHandler::Merge(*on_arena, on_heap);
  EXPECT_EQ(static_cast<TinyMessage*>(on_heap)->name(), std::string(40, 'a'));
  internal::DeleteMessageObject(on_heap);
  // `on_arena` is deleted by the arena's cleanup.
}

// Plain function pointers carry no state, so the callbacks reach the vector through this global.
// It must be set before they run, and it points to a local of the test.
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
  // A second run must find nothing left; repeating the callbacks would bring the size to 6.
  RunShutdownCallbacks();
  EXPECT_EQ(order.size(), 3u);
}

}  // namespace
}  // namespace veltra::tarvex
