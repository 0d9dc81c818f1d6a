// The shared out-of-line field writers that generated classes of large
// schemas serialize through: what they write must match, byte for byte, the
// reflective writer of a dynamic message of the same type, and be the same
// whatever the output's block size (every writer meets block boundaries
// before its tag, inside its length and inside its body).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/tarvex/compact_writer_test_messages.tvx.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"
#include "veltra/tarvex/reflection.h"

namespace veltra::tarvex {
namespace {

using ::tarvex_compact_test::Padding;
using ::tarvex_compact_test::Strings;
using ::tarvex_compact_test::Wide;

// Every writer: sub-messages empty and not, groups, strings short and long
// (past the inline limit), varints of one to ten bytes, repeated forms and
// three-byte tags.
void Fill(Wide* message, int depth) {
  message->set_i32(-1);
  message->set_i64(int64_t{1} << 40);
  message->set_u32(127);
  message->set_s32(-65);
  message->set_s64(300);
  message->set_flag(true);
  message->set_str("short");
  message->set_raw(std::string(300, '\x80'));
  message->mutable_group()->set_a(129);
  message->mutable_group()->set_s(std::string(200, 'g'));
  message->add_r_str("");
  message->add_r_str(std::string(130, 'r'));
  message->add_r_i64(5);
  message->add_r_i64(-5);
  message->add_r_packed(-2);
  message->add_r_packed(1 << 20);
  message->add_rgroup()->set_a(1);
  message->add_rgroup();
  message->set_far_str(std::string(40, 'f'));
  message->mutable_fargroup()->set_u(~uint64_t{0});
  message->add_far_r_raw("x");
  message->add_far_r_raw(std::string(128, 'y'));
  if (depth > 0) {
    Fill(message->mutable_child(), depth - 1);
    message->add_r_child();  // empty
    Fill(message->add_r_child(), depth - 1);
    Fill(message->mutable_far_child(), depth - 1);
    message->add_far_r_child();
  } else {
    message->mutable_child();  // present and empty
  }
}

TEST(CompactWritersTest, MatchReflectiveWriterAtEveryBlockSize) {
  Wide message;
  Fill(&message, 2);
  const uint64_t size = message.ByteSize();
  std::string bytes;
  ASSERT_TRUE(message.SerializeToString(&bytes));
  ASSERT_EQ(bytes.size(), size);

  DynamicMessageFactory factory;
  std::unique_ptr<Message> dynamic(
      factory.GetPrototype(Wide::default_instance().GetDescriptor())->NewInstance());
  ASSERT_TRUE(dynamic->ParseFromString(bytes));
  std::string reflective;
  ASSERT_TRUE(dynamic->SerializeToString(&reflective));
  EXPECT_EQ(reflective, bytes);

  Wide parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  std::string again;
  ASSERT_TRUE(parsed.SerializeToString(&again));
  EXPECT_EQ(again, bytes);

  for (int block = 1; block <= 20; ++block) {
    SCOPED_TRACE(block);
    std::string target(bytes.size(), '\0');
    {
      io::ArrayOutputStream output(&target[0], static_cast<int>(target.size()), block);
      ASSERT_TRUE(message.SerializeToZeroCopyStream(&output));
      EXPECT_EQ(output.ByteCount(), static_cast<int64_t>(bytes.size()));
    }
    EXPECT_EQ(target, bytes);
  }
  std::string coded_target;
  {
    io::StringOutputStream string_output(&coded_target);
    io::CodedOutputStream coded_output(&string_output);
    ASSERT_TRUE(message.SerializeToCodedStream(&coded_output));
  }
  EXPECT_EQ(coded_target, bytes);
}

// Optional scalars are written in runs behind one room test, each kept only
// when present, and one by one near the end of the output. Whatever fields
// are set, the bytes are each present field's tag and value in number order,
// in a flat array of exactly the message's size (a heap block, so that a
// write past it shows under the sanitizer) and through small stream blocks.
TEST(CompactWritersTest, OptionalScalarRunsWriteExactlyThePresentFields) {
  const std::vector<int32_t> values = {0, 1, 127, 128, 300, -1, INT32_MIN, INT32_MAX, 1 << 21};
  struct Pattern {
    const char* name;
    bool (*present)(int number);
  };
  const Pattern patterns[] = {
      {"none", [](int) { return false; }},
      {"all", [](int) { return true; }},
      {"every third", [](int number) { return number % 3 == 0; }},
      {"first only", [](int number) { return number == 1; }},
      {"last only", [](int number) { return number == 140; }},
      {"last run", [](int number) { return number > 130; }},
  };
  const Descriptor* descriptor = Padding::default_instance().GetDescriptor();
  for (const Pattern& pattern : patterns) {
    SCOPED_TRACE(pattern.name);
    Padding message;
    std::string expected;
    for (int number = 1; number <= 140; ++number) {
      if (!pattern.present(number)) continue;
      const int32_t value = values[static_cast<size_t>(number) % values.size()];
      message.GetReflection()->SetInt32(&message, descriptor->FindFieldByNumber(number), value);
      for (uint64_t v : {static_cast<uint64_t>(number) << 3, static_cast<uint64_t>(static_cast<int64_t>(value))}) {
        for (; v >= 0x80; v >>= 7) expected.push_back(static_cast<char>(v | 0x80));
        expected.push_back(static_cast<char>(v));
      }
    }
    const size_t size = message.ByteSize();
    ASSERT_EQ(size, expected.size());
    auto flat = std::make_unique<char[]>(size + 1);  // never empty
    ASSERT_TRUE(message.SerializeToArray(flat.get(), static_cast<int>(size)));
    EXPECT_EQ(std::string(flat.get(), size), expected);
    for (int block : {1, 7, 16, 33}) {
      SCOPED_TRACE(block);
      std::string target(size, '\0');
      io::ArrayOutputStream output(target.data(), static_cast<int>(target.size()), block);
      ASSERT_TRUE(message.SerializeToZeroCopyStream(&output));
      EXPECT_EQ(target, expected);
    }
  }
}

// Singular strings are written whether or not they are set and kept only
// when they are. For every subset of the string fields set (the others
// cleared after holding long values, or never set), with lengths on both
// sides of the inline copy, the bytes match the reflective writer of a
// dynamic message with the same fields set: in a flat array of exactly the
// message's size (a heap block, so that a write past it shows under the
// sanitizer) and through small stream blocks, where the room runs out.
TEST(CompactWritersTest, SingularStringsWriteExactlyTheSetFields) {
  const char* const names[] = {"a", "b", "lazy", "c", "d", "e", "f"};
  const std::string values[] = {"", "s", std::string(15, 'q'), std::string(16, 'r'), std::string(130, 'l'),
                                std::string(300, 'w')};
  const Descriptor* descriptor = Strings::default_instance().GetDescriptor();
  DynamicMessageFactory factory;
  const Message* prototype = factory.GetPrototype(descriptor);
  for (uint32_t subset = 0; subset < (1u << 7); ++subset) {
    SCOPED_TRACE(subset);
    Strings message;
    std::unique_ptr<Message> dynamic(prototype->NewInstance());
    if (subset % 2 == 0) {
      // Long values first, in the fields that end up cleared as well.
      for (const char* name : names) {
        message.GetReflection()->SetString(&message, descriptor->FindFieldByName(name), values[5]);
      }
      message.Clear();
    }
    for (int i = 0; i < 7; ++i) {
      if ((subset >> i & 1) == 0) continue;
      const FieldDescriptor* field = descriptor->FindFieldByName(names[i]);
      const std::string& value = values[(subset + static_cast<uint32_t>(i)) % 6];
      message.GetReflection()->SetString(&message, field, value);
      dynamic->GetReflection()->SetString(dynamic.get(), field, value);
    }
    if (subset % 3 == 0) {
      message.set_n(-3);
      message.mutable_child()->set_d("x");
      dynamic->GetReflection()->SetInt32(dynamic.get(), descriptor->FindFieldByName("n"), -3);
      Message* child = dynamic->GetReflection()->MutableMessage(dynamic.get(), descriptor->FindFieldByName("child"));
      child->GetReflection()->SetString(child, child->GetDescriptor()->FindFieldByName("d"), "x");
    }
    std::string expected;
    ASSERT_TRUE(dynamic->SerializeToString(&expected));
    const size_t size = message.ByteSize();
    ASSERT_EQ(size, expected.size());
    auto flat = std::make_unique<char[]>(size + 1);  // never empty
    ASSERT_TRUE(message.SerializeToArray(flat.get(), static_cast<int>(size)));
    EXPECT_EQ(std::string(flat.get(), size), expected);
    for (int block : {1, 6, 19}) {
      SCOPED_TRACE(block);
      std::string target(size, '\0');
      io::ArrayOutputStream output(target.data(), static_cast<int>(target.size()), block);
      ASSERT_TRUE(message.SerializeToZeroCopyStream(&output));
      EXPECT_EQ(target, expected);
    }
  }
}

}  // namespace
}  // namespace veltra::tarvex
