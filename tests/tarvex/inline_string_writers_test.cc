// The inline string writers of generated classes: short strings are copied
// as a whole 16-byte block and unset optional strings are written and then
// stepped over, so the bytes must still be exactly the fields that are set,
// never past the end of an exact-size array, whatever the output's block
// size.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/tarvex/inline_writer_test_messages.tvx.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"

namespace veltra::tarvex {
namespace {

using ::tarvex_inline_test::Strings;

// Tag bytes, one-byte length and the bytes of a length-delimited field.
void AppendField(const std::string& tag, const std::string& value, std::string* out) {
  ASSERT_LT(value.size(), 128u);
  *out += tag;
  *out += static_cast<char>(value.size());
  *out += value;
}

const std::string kTagA = "\x0a";
const std::string kTagB = "\x12";
const std::string kTagR = "\x1a";
const std::string kTagFar = "\xc2\xbb\x01";  // field 3000, length-delimited

// Serializes into an array of exactly ByteSize bytes (so that a write past
// it is a sanitizer error) and into streams of blocks of 1 to 20 bytes.
void ExpectWritten(const Strings& message, const std::string& expected) {
  ASSERT_EQ(message.ByteSize(), expected.size());
  const int size = static_cast<int>(expected.size());
  std::unique_ptr<char[]> exact(new char[expected.size()]);
  ASSERT_TRUE(message.SerializeToArray(exact.get(), size));
  EXPECT_EQ(std::string(exact.get(), expected.size()), expected);
  for (int block = 1; block <= 20; ++block) {
    SCOPED_TRACE(block);
    std::string target(expected.size(), '\0');
    {
      io::ArrayOutputStream output(target.data(), size, block);
      ASSERT_TRUE(message.SerializeToZeroCopyStream(&output));
      EXPECT_EQ(output.ByteCount(), size);
    }
    EXPECT_EQ(target, expected);
  }
}

TEST(InlineStringWritersTest, EveryShortLengthWithFieldsSetAndUnset) {
  // Lengths around the 16-byte copy, each with every combination of the
  // three optional strings set, so that an unset field sits before, between
  // and after set ones and at the very end of the message.
  for (size_t length = 0; length <= 18; ++length) {
    for (int set = 0; set < 8; ++set) {
      SCOPED_TRACE(testing::Message() << "length " << length << " set " << set);
      const std::string text(length, static_cast<char>('a' + length));
      Strings message;
      std::string expected;
      if (set & 1) {
        message.set_a(text);
        AppendField(kTagA, text, &expected);
      }
      if (set & 2) {
        message.set_b(text + "b");
        AppendField(kTagB, text + "b", &expected);
      }
      if (set & 4) {
        message.set_far(text);
      }
      if (length % 2 == 0) {
        message.add_r(text);
        message.add_r("");
        AppendField(kTagR, text, &expected);
        AppendField(kTagR, "", &expected);
      }
      if (set & 4) AppendField(kTagFar, text, &expected);
      ExpectWritten(message, expected);
    }
  }
}

TEST(InlineStringWritersTest, ClearedFieldsWriteNothing) {
  // Strings that were set and then cleared, or emptied with the field still
  // set: only the has-bit decides.
  Strings message;
  message.set_a("long enough to live on the heap");
  message.set_b("short");
  message.set_far("x");
  message.clear_a();
  message.clear_far();
  message.mutable_far()->clear();  // set again, empty
  message.set_n(1);
  std::string expected;
  AppendField(kTagB, "short", &expected);
  expected += "\x20\x01";
  AppendField(kTagFar, "", &expected);
  ExpectWritten(message, expected);
}

}  // namespace
}  // namespace veltra::tarvex
