// ImplicitWeakMessage keeps its bytes unparsed and writes them back as read.
#include "veltra/tarvex/implicit_weak_message.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"

namespace veltra::tarvex::internal {
namespace {

TEST(ImplicitWeakMessageTest, RoundTripsItsBytesExactly) {
  // Field 1 varint 150, field 2 "hi", and an unknown-looking field 15 fixed32.
  const std::string bytes("\x08\x96\x01\x12\x02hi\x7d\x01\x02\x03\x04", 11);
  std::unique_ptr<MessageLite> message(ImplicitWeakMessage::DefaultInstance()->NewInstance());
  ASSERT_TRUE(message->ParseFromString(bytes));
  // The size must count the stored bytes, all 11 of them, including those of fields that no schema
  // here describes.
  EXPECT_EQ(message->ByteSize(), bytes.size());
  std::string written;
  ASSERT_TRUE(message->SerializeToString(&written));
  EXPECT_EQ(written, bytes);
}

// The arena owns this message, hence the raw pointer and no delete, and the message must not be
// used after the arena is gone.
TEST(ImplicitWeakMessageTest, LargePayloadOnArenaRoundTrips) {
  std::string bytes;
  // Each round appends field 1 with value 1, giving 10,000 bytes. A message that kept just the
  // last value of a repeated tag would write 2 bytes back.
  for (int i = 0; i < 5000; ++i) bytes += std::string("\x08\x01", 2);
  Arena arena;
  MessageLite* message = ImplicitWeakMessage::DefaultInstance()->NewInstanceOnArena(&arena);
  ASSERT_TRUE(message->ParseFromString(bytes));
  std::string written;
  ASSERT_TRUE(message->SerializeToString(&written));
  EXPECT_EQ(written, bytes);
}

TEST(ImplicitWeakMessageTest, KeepsExactlyTheBytesOfAStream) {
  // Sizes around the 16 bytes of slop, read in chunks of several sizes.
  for (int size : {0, 5, 16, 17, 20, 40, 100}) {
    std::string bytes;
    while (static_cast<int>(bytes.size()) < size) bytes += std::string("\x08\x01", 2);
    // The loop adds two bytes at a time and can overshoot by one, which this cuts off. For size 5
    // it builds 6 bytes and leaves 5, ending in a tag without its value; the parse below must
    // still succeed, because the content is kept and not interpreted.
    bytes.resize(size);
    // Block 1 hands over single bytes, while block 1000 gives each of these inputs in one piece.
    for (int block : {1, 7, 16, 20, 1000}) {
      SCOPED_TRACE(testing::Message() << "size " << size << " block " << block);
      io::ArrayInputStream input(bytes.data(), size, block);
      std::unique_ptr<MessageLite> message(
          ImplicitWeakMessage::DefaultInstance()->NewInstance());
      ASSERT_TRUE(message->ParseFromZeroCopyStream(&input));
      std::string written;
      ASSERT_TRUE(message->SerializeToString(&written));
      EXPECT_EQ(written, bytes);
    }
  }
}

}  // namespace
}  // namespace veltra::tarvex::internal
