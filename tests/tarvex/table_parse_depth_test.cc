// How much stack a deep chain takes through the table loop. The loop enters
// the sub-messages and the groups of table-driven types within one call, so
// a chain of groups costs the stack per level that one of sub-messages
// does, and a parse whose recursion limit is raised far above the default
// goes as deep on groups as on sub-messages.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tarvex/table_parse/table_parse_test_messages.tvx.h"
#include "tests/tarvex/wire_bytes.h"
#include "veltra/tarvex/arena.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/io/zero_copy_stream_impl_lite.h"

namespace veltra::tarvex {
namespace {

using ::tarvex_table_parse_test::Chain;

using testing::Tag;
using testing::Varint;

constexpr int kInnermostValue = 7;

// `levels` levels of nesting below a Chain: its `child` sub-messages alone,
// or groups (`link`, whose `next` holds the next Chain: two levels a group).
// The innermost Chain holds kInnermostValue. Written front to back from the
// sizes of the nested values, as each length comes before its value: a
// chain built by wrapping would copy it once a level.
std::string ChainBytes(int levels, bool groups) {
  const std::string innermost = Tag(6, 0) + Varint(kInnermostValue);
  auto starts_group = [groups](int level) { return groups && level % 2 == 0; };
  // sizes[i]: the bytes within level i (0: the outermost Chain's fields).
  std::vector<size_t> sizes(static_cast<size_t>(levels) + 1);
  sizes[static_cast<size_t>(levels)] = innermost.size();
  for (int i = levels - 1; i >= 0; --i) {
    const size_t inner = sizes[static_cast<size_t>(i) + 1];
    sizes[static_cast<size_t>(i)] =
        starts_group(i) ? 1 + inner + 1 : 1 + Varint(inner).size() + inner;
  }
  std::string out;
  for (int i = 0; i < levels; ++i) {
    out += starts_group(i) ? Tag(1, 3)
                           : Tag(groups ? 2 : 3, 2) + Varint(sizes[static_cast<size_t>(i) + 1]);
  }
  out += innermost;
  for (int i = levels - 1; i >= 0; --i) {
    if (starts_group(i)) out += Tag(1, 4);
  }
  EXPECT_EQ(out.size(), sizes[0]);
  return out;
}

// The innermost Chain's value, walked down without recursion; -1 when the
// chain is shorter than `levels`.
int InnermostValue(const Chain& chain, int levels, bool groups) {
  const Chain* at = &chain;
  for (int i = 0; i < levels; i += groups ? 2 : 1) {
    if (groups ? !at->has_link() || !at->link().has_next() : !at->has_child()) return -1;
    at = groups ? &at->link().next() : &at->child();
  }
  return at->value();
}

// Hands out the bytes in small blocks, and notes how far below the parse's
// start the stack reached when a block was asked for: blocks are asked for
// all along the chain, its deepest point included. A frame address, not the
// address of a local: a sanitizer may move locals off the stack.
class StackDepthStream final : public io::ZeroCopyInputStream {
 public:
  StackDepthStream(const std::string& bytes, const char* start)
      : blocks_(bytes.data(), static_cast<int>(bytes.size()), 64), start_(start) {}
  bool Next(const void** data, int* size) override {
    const auto* frame = static_cast<const char*>(__builtin_frame_address(0));
    if (start_ - frame > deepest_) deepest_ = start_ - frame;
    return blocks_.Next(data, size);
  }
  void BackUp(int count) override { blocks_.BackUp(count); }
  bool Skip(int count) override { return blocks_.Skip(count); }
  int64_t ByteCount() const override { return blocks_.ByteCount(); }
  int64_t deepest() const { return deepest_; }

 private:
  io::ArrayInputStream blocks_;
  const char* const start_;
  int64_t deepest_ = 0;
};

// Parses the stream's bytes into `chain` with a recursion limit that does
// not stop them.
bool ParseDeep(io::ZeroCopyInputStream* stream, Chain* chain) {
  io::CodedInputStream input(stream);
  input.SetRecursionLimit(1 << 30);
  return chain->ParseFromCodedStream(&input) && input.ConsumedEntireMessage();
}

// The stack a chain of `levels` takes, in bytes below the caller's frame.
int64_t StackOfChain(int levels, bool groups) {
  const std::string bytes = ChainBytes(levels, groups);
  StackDepthStream stream(bytes, static_cast<const char*>(__builtin_frame_address(0)));
  Arena arena;  // no destructor walks the chain afterwards
  Chain* chain = Arena::CreateMaybeMessage<Chain>(&arena);
  EXPECT_TRUE(ParseDeep(&stream, chain));
  EXPECT_EQ(InnermostValue(*chain, levels, groups), kInnermostValue);
  return stream.deepest();
}

// Stack bytes a level, from the difference between two depths (what the
// parse's entry points take drops out).
double StackPerLevel(bool groups) {
  constexpr int kShallow = 2000;
  constexpr int kDeep = 6000;
  return static_cast<double>(StackOfChain(kDeep, groups) - StackOfChain(kShallow, groups)) /
         (kDeep - kShallow);
}

TEST(TableParseDepthTest, GroupsTakeTheStackOfSubMessagesALevel) {
  const double messages = StackPerLevel(false);
  const double groups = StackPerLevel(true);
  RecordProperty("stack_bytes_per_message_level", std::to_string(messages));
  RecordProperty("stack_bytes_per_group_level", std::to_string(groups));
  EXPECT_GT(messages, 0);
  // Both recurse once every so many levels, through call frames of about
  // the same size; a call for each group costs many times more.
  EXPECT_LE(groups, 1.25 * messages) << "messages " << messages << " bytes a level";
}

// The chain of 10,000 groups in 20,000 levels on a thread with the default
// stack of 8 MiB (a parse with the default recursion limit stops at 100).
TEST(TableParseDepthTest, TenThousandNestedGroupsParseOnAnEightMiBStack) {
  struct Run {
    std::string bytes;
    bool parsed = false;
    int innermost = -1;
  } run{ChainBytes(20000, true)};
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, size_t{8} << 20), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  auto* run = static_cast<Run*>(argument);
                  io::ArrayInputStream stream(run->bytes.data(),
                                              static_cast<int>(run->bytes.size()));
                  Arena arena;
                  Chain* chain = Arena::CreateMaybeMessage<Chain>(&arena);
                  run->parsed = ParseDeep(&stream, chain);
                  run->innermost = InnermostValue(*chain, 20000, true);
                  return nullptr;
                },
                &run),
            0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(run.parsed);
  EXPECT_EQ(run.innermost, kInnermostValue);
}

}  // namespace
}  // namespace veltra::tarvex
