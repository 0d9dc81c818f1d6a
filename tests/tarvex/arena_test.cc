#include "veltra/tarvex/arena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "veltra/tarvex/logging.h"

#if defined(__SANITIZE_ADDRESS__)
#define ARENA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARENA_TEST_ASAN 1
#endif
#endif
#ifdef ARENA_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace veltra::tarvex {
namespace {

bool Aligned8(const void* p) { return reinterpret_cast<uintptr_t>(p) % 8 == 0; }

// Records the order in which cleanups run.
struct CleanupLog {
  std::vector<int> order;
};
struct Tracked {
  CleanupLog* log;
  int id;
};
void RecordCleanup(void* object) {
  auto* tracked = static_cast<Tracked*>(object);
  tracked->log->order.push_back(tracked->id);
}

// Swallows log lines of the FATAL records the tests provoke.
class MutedLog {
 public:
  MutedLog() : previous_(SetLogHandler(nullptr)) {}
  ~MutedLog() { SetLogHandler(previous_); }

 private:
  LogHandler previous_;
};

TEST(ArenaTest, BlocksStartAt256AndDoubleTo8192) {
  Arena arena;
  EXPECT_EQ(arena.SpaceAllocated(), 0u);

  // Fill blocks with 8-byte allocations and note the size of every new block.
  std::vector<uint64_t> block_sizes;
  uint64_t allocated = 0;
  char* previous = nullptr;
  for (int i = 0; block_sizes.size() < 8; ++i) {
    char* p = static_cast<char*>(arena.AllocateBytes(8, &typeid(int64_t)));
    ASSERT_TRUE(Aligned8(p));
    if (arena.SpaceAllocated() != allocated) {
      block_sizes.push_back(arena.SpaceAllocated() - allocated);
      allocated = arena.SpaceAllocated();
      if (block_sizes.size() == 2) {
        // 80 bytes of header and record, then 22 allocations fill 256 bytes.
        EXPECT_EQ(i, 22);
        EXPECT_EQ(allocated, 768u);
      }
    } else {
      EXPECT_EQ(p, previous + 8);  // bump allocation within a block
    }
    previous = p;
  }
  EXPECT_EQ(block_sizes, (std::vector<uint64_t>{256, 512, 1024, 2048, 4096,
                                                8192, 8192, 8192}));

  // A request larger than the next block gets a block of its own size.
  arena.AllocateBytes(10000, nullptr);
  EXPECT_EQ(arena.SpaceAllocated() - allocated, 10024u);
}

TEST(ArenaTest, SpaceUsedCountsOnlyHandedOutBytes) {
  Arena arena;
  uint64_t handed_out = 0;
  for (size_t n : {8, 64, 200, 1000, 16, 9000, 24}) {
    arena.AllocateBytes(n, nullptr);
    handed_out += n;
    auto [memory, node] = arena.AllocateWithCleanupNode(n, nullptr);
    node->object = memory;
    node->destroy = [](void*) {};
    handed_out += n;
    EXPECT_EQ(arena.SpaceUsed(), handed_out);
  }
}

TEST(ArenaTest, CleanupNodesAreAlignedAndRunNewestFirst) {
  CleanupLog log;
  {
    Arena arena;
    // Enough objects to spread their nodes over several blocks, mixing the
    // three ways of adding a node.
    for (int id = 0; id < 60; ++id) {
      Tracked* tracked;
      if (id % 3 == 0) {
        auto [memory, node] = arena.AllocateWithCleanupNode(
            sizeof(Tracked) + 8 * id, &typeid(Tracked));
        ASSERT_TRUE(Aligned8(memory));
        ASSERT_TRUE(Aligned8(node));
        tracked = new (memory) Tracked{&log, id};
        node->object = tracked;
        node->destroy = &RecordCleanup;
      } else {
        tracked = new (arena.AllocateBytes(sizeof(Tracked), &typeid(Tracked)))
            Tracked{&log, id};
        arena.RegisterDestructor(tracked, &RecordCleanup);
      }
    }
    EXPECT_GT(arena.SpaceAllocated(), 256u);
    EXPECT_TRUE(log.order.empty());
  }
  ASSERT_EQ(log.order.size(), 60u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(log.order[i], 59 - i);
}

TEST(ArenaTest, CleanupWithNoRoomLeftGoesToEndOfNewBlock) {
  Arena arena;
  // 176 free bytes in the first block: 160 + a 16-byte node would fit
  // exactly, 168 + 16 does not.
  auto [first, first_node] = arena.AllocateWithCleanupNode(160, nullptr);
  first_node->object = nullptr;
  first_node->destroy = [](void*) {};
  EXPECT_EQ(arena.SpaceAllocated(), 256u);
  auto [second, second_node] = arena.AllocateWithCleanupNode(8, nullptr);
  second_node->object = nullptr;
  second_node->destroy = [](void*) {};
  EXPECT_EQ(arena.SpaceAllocated(), 768u);
  // The node is the last 16 bytes of the new 512-byte block, which starts
  // 24 bytes before the allocation.
  EXPECT_EQ(reinterpret_cast<char*>(second_node),
            static_cast<char*>(second) - 24 + 512 - 16);
  (void)first;
}

TEST(ArenaTest, ResetRunsCleanupsFreesBlocksAndStartsAfresh) {
  CleanupLog log;
  Arena arena;
  for (int id = 0; id < 3; ++id) {
    auto* tracked = new (arena.AllocateBytes(sizeof(Tracked), nullptr))
        Tracked{&log, id};
    arena.RegisterDestructor(tracked, &RecordCleanup);
  }
  for (int i = 0; i < 20; ++i) arena.AllocateBytes(8, nullptr);
  ASSERT_EQ(arena.SpaceAllocated(), 768u);

  EXPECT_EQ(arena.Reset(), 768u);
  EXPECT_EQ(log.order, (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(arena.SpaceAllocated(), 0u);
  EXPECT_EQ(arena.SpaceUsed(), 0u);

  // The thread's cache still names the freed SerialArena; the new lifetime
  // must not use it (the sanitizer build catches a stale block).
  void* p = arena.AllocateBytes(8, nullptr);
  std::memset(p, 0xab, 8);
  EXPECT_EQ(arena.SpaceAllocated(), 256u);
  EXPECT_EQ(log.order.size(), 3u);  // nothing runs twice
}

TEST(ArenaTest, NeverUsedArenaResetsAndDestroysCleanly) {
  Arena arena;
  EXPECT_EQ(arena.Reset(), 0u);
  EXPECT_EQ(arena.Reset(), 0u);
  arena.AllocateBytes(8, nullptr);
  EXPECT_EQ(arena.Reset(), 256u);
  Arena untouched;  // destroyed without ever allocating
}

TEST(ArenaTest, CallerOwnedInitialBlockIsReusedAndNeverFreed) {
  alignas(8) static char block[1000];
  Arena arena(block, sizeof(block));
  EXPECT_EQ(arena.SpaceAllocated(), 1000u);
  EXPECT_EQ(arena.AllocateBytes(16, nullptr), block + 80);
  arena.AllocateBytes(2000, nullptr);  // spills into a heap block
  EXPECT_EQ(arena.SpaceAllocated(), 1000u + 2024u);

  EXPECT_EQ(arena.Reset(), 3024u);
  EXPECT_EQ(arena.SpaceAllocated(), 1000u);
  EXPECT_EQ(arena.AllocateBytes(8, nullptr), block + 80);
  // Destruction must not free the static block (the sanitizer would fail).
}

TEST(ArenaTest, TooSmallInitialBlockIsIgnored) {
  alignas(8) char block[79];
  Arena arena(block, sizeof(block));
  EXPECT_EQ(arena.SpaceAllocated(), 0u);
  char* p = static_cast<char*>(arena.AllocateBytes(8, nullptr));
  EXPECT_TRUE(p < block || p >= block + sizeof(block));
  EXPECT_EQ(arena.SpaceAllocated(), 256u);
}

TEST(ArenaTest, TwoThreadsAllocateAtOnce) {
  constexpr int kPerThread = 5000;
  std::atomic<int> cleanups{0};
  auto count_cleanup = [](void* counter) {
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
  };
  {
    Arena arena;
    arena.AllocateBytes(8, nullptr);  // the main thread's SerialArena
    std::vector<std::vector<uint64_t*>> allocations(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          auto* value = static_cast<uint64_t*>(
              arena.AllocateBytes(8 * (1 + i % 5), &typeid(uint64_t)));
          *value = (uint64_t{static_cast<uint64_t>(t)} << 32) | i;
          allocations[t].push_back(value);
          arena.RegisterDestructor(&cleanups, count_cleanup);
        }
      });
    }
    for (auto& thread : threads) thread.join();
    // No allocation of one thread overlapped one of the other.
    for (int t = 0; t < 2; ++t) {
      for (int i = 0; i < kPerThread; ++i) {
        ASSERT_EQ(*allocations[t][i],
                  (uint64_t{static_cast<uint64_t>(t)} << 32) | i);
      }
    }
    // Three SerialArenas, each with blocks of its own.
    EXPECT_GT(arena.SpaceAllocated(), 2 * 8192u);
  }
  EXPECT_EQ(cleanups.load(), 2 * kPerThread);
}

// Counts block traffic and the reports of the metrics collector.
struct PolicyCounters : ArenaMetricsCollector {
  void OnDestroy(uint64_t total) override { destroyed_total = total; }
  void OnReset(uint64_t total) override { reset_total = total; }
  void OnAlloc(const std::type_info*, uint64_t n) override {
    ++allocs;
    alloc_bytes += n;
  }
  int allocs = 0;
  uint64_t alloc_bytes = 0;
  uint64_t reset_total = 0;
  uint64_t destroyed_total = 0;
};
int live_blocks = 0;
void* CountingAlloc(size_t size) {
  ++live_blocks;
  return ::operator new(size);
}
void CountingDealloc(void* memory, size_t) {
  --live_blocks;
  ::operator delete(memory);
}

TEST(ArenaTest, PolicyBlocksAndRecordedAllocations) {
  PolicyCounters collector;
  ArenaOptionsPolicy policy{512, 1024, &CountingAlloc, &CountingDealloc,
                            &collector};
  {
    Arena arena(policy, nullptr, 0, /*record_allocs=*/true);
    EXPECT_EQ(live_blocks, 1);
    EXPECT_EQ(arena.SpaceAllocated(), 512u);
    EXPECT_EQ(arena.SpaceUsed(), 0u);  // the policy copy is not counted

    arena.AllocateBytes(16, &typeid(int));
    auto [memory, node] = arena.AllocateWithCleanupNode(8, &typeid(int));
    node->object = memory;
    node->destroy = [](void*) {};
    arena.RegisterDestructor(nullptr, [](void*) {});
    EXPECT_EQ(collector.allocs, 2);
    EXPECT_EQ(collector.alloc_bytes, 24u);

    arena.AllocateBytes(900, nullptr);  // next block: 1024, the maximum
    arena.AllocateBytes(900, nullptr);  // capped at 1024 again
    EXPECT_EQ(live_blocks, 3);
    EXPECT_EQ(arena.Reset(), 512u + 1024u + 1024u);
    EXPECT_EQ(collector.reset_total, 2560u);
    EXPECT_EQ(live_blocks, 1);  // a fresh first block holding the policy
    EXPECT_TRUE(arena.records_allocations());

    arena.AllocateBytes(8, nullptr);
    EXPECT_EQ(collector.allocs, 5);
  }
  EXPECT_EQ(collector.destroyed_total, 512u);
  EXPECT_EQ(live_blocks, 0);
}

TEST(ArenaTest, PolicyWithCallerBlockKeepsIt) {
  alignas(8) static char block[200];
  ArenaOptionsPolicy policy{256, 8192, nullptr, nullptr, nullptr};
  Arena arena(policy, block, sizeof(block), false);
  EXPECT_EQ(arena.AllocateBytes(8, nullptr), block + 80 + 40);
  arena.AllocateBytes(100, nullptr);
  EXPECT_EQ(arena.Reset(), 200u + 400u);
  EXPECT_EQ(arena.AllocateBytes(8, nullptr), block + 80 + 40);
}

TEST(ArenaTest, MisconfiguredArenasFailChecks) {
  MutedLog muted;
  ArenaOptionsPolicy no_collector{256, 8192, nullptr, nullptr, nullptr};
  EXPECT_THROW(Arena(no_collector, nullptr, 0, /*record_allocs=*/true),
               FatalException);

  Arena arena;
  EXPECT_THROW(arena.InitWithPolicy(nullptr, 0, false, nullptr),
               FatalException);
  EXPECT_THROW(arena.InitEmpty(/*record_allocs=*/true), FatalException);
  // The failed initialisations changed nothing: the arena still works.
  EXPECT_NE(arena.AllocateBytes(8, nullptr), nullptr);
}

TEST(ArenaTest, OversizedRequestsFailTheSizeCheck) {
  MutedLog muted;
  Arena arena;
  size_t huge = std::numeric_limits<size_t>::max() - 8;
  try {
    arena.AllocateBytes(huge, nullptr);
    FAIL() << "expected a FATAL record";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.message(),
              "CHECK failed: (min_bytes) <= (std::numeric_limits<size_t>::max() "
              "- SerialArena::kBlockHeaderSize): ");
    EXPECT_EQ(e.line(), 67);
  }
  // Adding the cleanup node's 16 bytes must not wrap into a small request.
  EXPECT_THROW(arena.AllocateWithCleanupNode(huge, nullptr), FatalException);
  EXPECT_EQ(arena.SpaceAllocated(), 256u);  // only the first block exists
}

TEST(ArenaTest, ResetBlocksAreReusedButStayOffLimits) {
  // An arena reset before every round gets its blocks back from the
  // thread's spares: same sizes and totals as fresh blocks, and the same
  // memory, which the address sanitizer keeps unusable while it waits.
  Arena arena;
  std::vector<char*> first_round;
  for (int i = 0; i < 200; ++i) {
    first_round.push_back(static_cast<char*>(arena.AllocateBytes(64, nullptr)));
  }
  const uint64_t allocated = arena.SpaceAllocated();
  EXPECT_EQ(arena.Reset(), allocated);
#ifdef ARENA_TEST_ASAN
  EXPECT_TRUE(__asan_address_is_poisoned(first_round.front()));
  EXPECT_TRUE(__asan_address_is_poisoned(first_round.back()));
#endif
  EXPECT_EQ(arena.SpaceAllocated(), 0u);
  for (int i = 0; i < 200; ++i) {
    char* p = static_cast<char*>(arena.AllocateBytes(64, nullptr));
    std::memset(p, 0x5A, 64);  // usable again
  }
  EXPECT_EQ(arena.SpaceAllocated(), allocated);
  arena.Reset();
  // The first block of a new lifetime is again a 256-byte block.
  arena.AllocateBytes(8, nullptr);
  EXPECT_EQ(arena.SpaceAllocated(), 256u);
}

TEST(ArenaTest, ResetGivesBackEveryBlockOfALargeArena) {
  // An arena with a dozen 8192-byte blocks gets all of them back after a
  // reset, not only the first few: the same rounds of allocations land at
  // the same addresses. (With the address sanitizer's quarantine, blocks
  // that went back to the heap would come back elsewhere.)
  Arena arena;
  auto round = [&arena] {
    std::vector<char*> addresses;
    for (int i = 0; i < 100; ++i) {
      addresses.push_back(static_cast<char*>(arena.AllocateBytes(1000, nullptr)));
    }
    std::sort(addresses.begin(), addresses.end());
    return addresses;
  };
  const std::vector<char*> first = round();
  const uint64_t allocated = arena.SpaceAllocated();
  EXPECT_GT(allocated, 12u * 8192);
  EXPECT_EQ(arena.Reset(), allocated);
  EXPECT_EQ(round(), first);
  EXPECT_EQ(arena.SpaceAllocated(), allocated);
}

TEST(ArenaTest, SpareBlocksOfAnExitingThreadAreFreed) {
  // The leak checker of the sanitizer build fails the run if the spares a
  // thread kept outlive it.
  std::thread worker([] {
    for (int round = 0; round < 3; ++round) {
      Arena arena;
      for (int i = 0; i < 500; ++i) arena.AllocateBytes(48, nullptr);
      arena.Reset();
      for (int i = 0; i < 100; ++i) arena.AllocateBytes(48, nullptr);
    }
  });
  worker.join();
}

}  // namespace
}  // namespace veltra::tarvex
