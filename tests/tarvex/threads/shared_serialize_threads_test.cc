// Eight threads serialize the same const message at once: default
// instances (which any thread may read), and a reply a server hands to
// several writers. Each serialize stores cached sizes in the shared object
// (the message's own, packed data sizes, a packed extension's, a
// field-less sub-message's); all threads store the same values, and no
// store may race with another thread's store or read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tarvex/threads/run_together.h"
#include "tests/tarvex/threads/shared_reply.h"
#include "tests/tarvex/threads/threads_test_envelope.tvx.h"
#include "tests/tarvex/threads/threads_test_messages.tvx.h"
#include "tests/tarvex/threads/threads_test_tvx3_messages.tvx.h"
#include "veltra/tarvex/message.h"

namespace tvxtest::threads {
namespace {

using veltra::tarvex::Message;

// The bytes of `message` through three entry points, which must agree.
std::string SerializeEachWay(const Message& message) {
  std::string bytes;
  if (!message.SerializeToString(&bytes)) return "failed";
  if (message.SerializeToNewString() != bytes) return "entry points differ";
  std::vector<char> array(message.ByteSize());
  if (!message.SerializeToArray(array.data(), static_cast<int>(array.size())) ||
      std::string(array.begin(), array.end()) != bytes) {
    return "array differs";
  }
  return bytes;
}

TEST(SharedSerializeThreadsTest, DefaultInstances) {
  const std::vector<const Message*> defaults = {
      &Reply::default_instance(), &Leaf::default_instance(), &Empty::default_instance(),
      &Envelope::default_instance(), &threads3::Tally::default_instance()};
  ExpectSameAsAlone([&defaults](int index) {
    std::string out;
    // Each thread starts at another type, so different types overlap too.
    for (size_t i = 0; i < defaults.size(); ++i) {
      out += SerializeEachWay(*defaults[(i + index) % defaults.size()]) + "|";
    }
    return out;
  });
  EXPECT_EQ(SerializeEachWay(Reply::default_instance()), "");
}

TEST(SharedSerializeThreadsTest, SharedConstReplies) {
  Reply filled;
  FillReply(&filled);
  Envelope envelope;
  envelope.set_route("r");
  *envelope.mutable_reply() = filled;
  *envelope.add_history() = filled;
  threads3::Tally tally;
  tally.set_total(3);
  for (int i = 0; i < 20; ++i) tally.add_steps(-i);
  tally.mutable_next()->add_marks(uint64_t{1} << 40);
  const Reply& reply = filled;

  ExpectSameAsAlone([&](int index) {
    switch (index % 3) {
      case 0: return SerializeEachWay(reply);
      case 1: return SerializeEachWay(envelope);
      default: return SerializeEachWay(tally);
    }
  });
  Reply parsed;
  ASSERT_TRUE(parsed.ParseFromString(SerializeEachWay(reply)));
  EXPECT_EQ(parsed.ToShortDebugText(), reply.ToShortDebugText());
}

}  // namespace
}  // namespace tvxtest::threads
