// A tvx3 message reused without an arena keeps the sub-message its Clear
// drops and hands it to the next parse: the reused instance must read as a
// new one, nested instances of the same class must neither leak nor be
// shared, and messages on an arena must not take part.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/tarvex/wire_test_tvx3_messages.tvx.h"
#include "veltra/tarvex/arena.h"

namespace veltra::tarvex::testing {
namespace {

using ::tarvex_test3::Implicit;

// A chain of `depth` nested sub-messages, each with every kind of field set.
Implicit Chain(int depth, const std::string& text) {
  Implicit top;
  Implicit* level = &top;
  for (int i = 0; i < depth; ++i) {
    level->set_i32(i + 1);
    level->set_s(text + std::to_string(i));
    level->set_b(std::string(40, static_cast<char>('a' + i)));
    level->add_packed(i);
    level->add_unpacked(-i);
    level = level->mutable_sub();
  }
  return top;
}

TEST(SpareSubMessage, ReparsedMessageReadsAsAFreshParse) {
  // Deep then shallow then deep again: every level a Clear dropped is either
  // kept or freed, and the next parse sees none of the old values.
  const std::string deep = Chain(4, "first value long enough to need a heap buffer ").SerializeToNewString();
  const std::string shallow_payload = [] {
    Implicit m;
    m.mutable_sub()->set_i32(9);
    return m.SerializeToNewString();
  }();
  const std::string other_deep = Chain(3, "x").SerializeToNewString();

  Implicit reused;
  for (const std::string* payload : {&deep, &shallow_payload, &other_deep, &deep}) {
    ASSERT_TRUE(reused.ParseFromString(*payload));
    Implicit fresh;
    ASSERT_TRUE(fresh.ParseFromString(*payload));
    EXPECT_EQ(reused.SerializeToNewString(), fresh.SerializeToNewString());
    EXPECT_EQ(reused.ToDebugText(), fresh.ToDebugText());
  }
  ASSERT_TRUE(reused.ParseFromString(shallow_payload));
  EXPECT_EQ(reused.sub().i32(), 9);
  EXPECT_TRUE(reused.sub().s().empty());
  EXPECT_EQ(reused.sub().packed_size(), 0);
  EXPECT_FALSE(reused.sub().has_sub());
}

TEST(SpareSubMessage, ClearDropsTheFieldAndTheNextCreationReusesTheInstance) {
  Implicit message = Chain(2, "text");
  const Implicit* kept = &message.sub();
  message.Clear();
  EXPECT_FALSE(message.has_sub());
  EXPECT_EQ(message.ByteSize(), 0u);

  Implicit* again = message.mutable_sub();
  EXPECT_EQ(again, kept);
  EXPECT_EQ(again->SerializeToNewString(), "");
  EXPECT_FALSE(again->has_sub());

  // clear_sub drops the field the same way.
  again->set_s("y");
  message.clear_sub();
  EXPECT_FALSE(message.has_sub());
  EXPECT_EQ(message.mutable_sub()->s(), "");
}

TEST(SpareSubMessage, CopyIntoAReusedMessageMatchesTheSource) {
  const Implicit source = Chain(3, "copied");
  Implicit target = Chain(5, "older and deeper");
  target.CopyFrom(source);
  EXPECT_EQ(target.SerializeToNewString(), source.SerializeToNewString());
}

TEST(SpareSubMessage, MessagesOnAnArenaKeepTheirSubMessagesOnTheArena) {
  Arena arena;
  Implicit* message = Arena::CreateMaybeMessage<Implicit>(&arena);
  ASSERT_TRUE(message->ParseFromString(Chain(3, "on the arena").SerializeToNewString()));
  message->Clear();
  EXPECT_FALSE(message->has_sub());
  ASSERT_TRUE(message->ParseFromString(Chain(2, "again").SerializeToNewString()));
  EXPECT_EQ(message->sub().GetArena(), &arena);
  EXPECT_EQ(message->sub().s(), "again1");
}

TEST(SpareSubMessage, AnInstanceKeptByAnotherThreadIsFreedWhenItEnds) {
  // The leak checker of the sanitizer build reports the instance if the
  // thread's end does not free it.
  std::thread worker([] {
    Implicit message = Chain(3, "worker");
    message.Clear();
    Implicit other = Chain(2, "second");
    other.Clear();
  });
  worker.join();
  Implicit message = Chain(2, "main");
  EXPECT_EQ(message.sub().s(), "main1");
}

}  // namespace
}  // namespace veltra::tarvex::testing
