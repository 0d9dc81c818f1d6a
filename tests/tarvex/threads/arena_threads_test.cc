// One arena from many threads: eight threads parse replies into messages on
// a shared arena at once, each allocating from a part of the arena of its
// own. Then they end, and eight new threads do the same on the same arena;
// a new thread whose per-thread record is given the address of an ended
// thread's record takes over that thread's part and allocates in the blocks
// it wrote. Nothing orders the first threads' end before the second
// threads' start but the arena's own hand-over (the first threads are
// joined only at the end), so ThreadSanitizer checks that hand-over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/tarvex/threads/run_together.h"
#include "tests/tarvex/threads/shared_reply.h"
#include "tests/tarvex/threads/threads_test_messages.tvx.h"
#include "veltra/tarvex/arena.h"

namespace tvxtest::threads {
namespace {

using veltra::tarvex::Arena;

// Parses `bytes` into several replies on `arena` (enough to grow the
// thread's part by a few blocks) and returns their texts joined.
std::string ParseOnArena(Arena* arena, const std::string& bytes) {
  std::string out;
  for (int i = 0; i < 6; ++i) {
    Reply* reply = Arena::CreateMaybeMessage<Reply>(arena);
    if (!reply->ParseFromString(bytes)) return "not parsed";
    out += reply->SerializeToNewString();
  }
  return out;
}

TEST(ArenaThreadsTest, EndedThreadsPartsTakenOverByNewThreads) {
  Reply source;
  FillReply(&source);
  const std::string bytes = source.SerializeToNewString();
  Arena alone;
  const std::string expected = ParseOnArena(&alone, bytes);

  Arena arena;
  std::vector<std::string> first(kThreads);
  // Relaxed on purpose: no ordering between the two groups of threads but
  // what the arena provides itself.
  std::atomic<int> done{0};
  std::vector<std::thread> first_threads;
  for (int i = 0; i < kThreads; ++i) {
    first_threads.emplace_back([&, i] {
      first[i] = ParseOnArena(&arena, bytes);
      done.fetch_add(1, std::memory_order_relaxed);
    });
  }
  while (done.load(std::memory_order_relaxed) < kThreads) std::this_thread::yield();
  // Time for the ended threads to free their per-thread records, so that
  // the new threads' records can take their addresses.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<std::string> together =
      RunTogether([&](int) { return ParseOnArena(&arena, bytes); });
  for (std::thread& thread : first_threads) thread.join();

  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(first[i], expected) << "first group, thread " << i;
    EXPECT_EQ(together[i], expected) << "second group, thread " << i;
  }
}

}  // namespace
}  // namespace tvxtest::threads
