// Two pools, one over a database of the other: pool Q loads its files from
// a DescriptorPoolDatabase of pool P. Thread A looks up a file in Q that
// fails to build in P, so P's build runs, and reports, while A holds Q's
// lock. Thread B is inside P's collector at that moment and looks a file up
// in Q. P's reports must reach the collector only once A has released Q's
// lock: delivered under it, A would wait for B to leave P's collector and B
// for A to release Q's lock. The two threads meet at fixed points (no
// start line as in run_together.h); a watchdog ends the program if they
// wait for each other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/tarvex/file_with_errors.h"
#include "tests/tarvex/threads/watchdog.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/descriptor_pool_database.h"
#include "veltra/tarvex/simple_descriptor_database.h"

namespace tvxtest::threads {
namespace {

using veltra::tarvex::DescriptorPool;
using veltra::tarvex::DescriptorPoolDatabase;
using veltra::tarvex::FileDescriptorTvx;
using veltra::tarvex::Message;
using veltra::tarvex::SimpleDescriptorDatabase;

void WaitFor(const std::atomic<bool>& flag) {
  while (!flag.load()) std::this_thread::yield();
}

// Q's database: asked for "bad.tvx" (by thread A, under Q's lock), it says
// so and waits until thread B is inside P's collector before asking P.
class MeetingDatabase : public DescriptorPoolDatabase {
 public:
  using DescriptorPoolDatabase::DescriptorPoolDatabase;
  bool FindFileByName(const std::string& name, FileDescriptorTvx* output) override {
    if (name == "bad.tvx") {
      a_holds_q_lock.store(true);
      WaitFor(*b_in_collector);
    }
    return DescriptorPoolDatabase::FindFileByName(name, output);
  }
  std::atomic<bool> a_holds_q_lock{false};
  const std::atomic<bool>* b_in_collector = nullptr;
};

// P's collector: at the first error of "bad_b.tvx" (thread B) it waits
// until thread A holds Q's lock, then looks "plain.tvx" up in Q.
class CollectorOfP : public DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element, const Message*,
                ErrorLocation, const std::string&) override {
    errors.push_back(filename + ": " + element);
    if (filename != "bad_b.tvx" || looked_up_in_q) return;
    looked_up_in_q = true;
    b_in_collector.store(true);
    WaitFor(q_database->a_holds_q_lock);
    found_in_q = q->FindFileByName("plain.tvx") != nullptr;
  }
  std::vector<std::string> errors;  // entered by one thread at a time
  bool looked_up_in_q = false;
  bool found_in_q = false;
  std::atomic<bool> b_in_collector{false};
  const MeetingDatabase* q_database = nullptr;
  const DescriptorPool* q = nullptr;
};

TEST(PoolReportsAcrossPoolsThreadsTest, AnInnerPoolsReportsWaitForTheOuterLocksRelease) {
  SimpleDescriptorDatabase p_database;
  ASSERT_TRUE(p_database.Add(veltra::tarvex::FileWithErrors("bad.tvx", "In_bad", 2)));
  ASSERT_TRUE(p_database.Add(veltra::tarvex::FileWithErrors("bad_b.tvx", "In_bad_b", 2)));
  ASSERT_TRUE(p_database.Add(veltra::tarvex::FileWithErrors("plain.tvx", "Plain", 0)));
  CollectorOfP collector;
  DescriptorPool p(&p_database, &collector);
  MeetingDatabase q_database(p);
  q_database.b_in_collector = &collector.b_in_collector;
  DescriptorPool q(&q_database, nullptr);
  collector.q_database = &q_database;
  collector.q = &q;

  bool found_bad = true;
  bool found_bad_b = true;
  size_t errors_when_a_returned = 0;
  {
    Watchdog watchdog(std::chrono::seconds(30), "a lookup in Q against a collector of P");
    std::thread a([&] {
      found_bad = q.FindFileByName("bad.tvx") != nullptr;
      errors_when_a_returned = collector.errors.size();
    });
    std::thread b([&] { found_bad_b = p.FindFileByName("bad_b.tvx") != nullptr; });
    a.join();
    b.join();
  }
  EXPECT_FALSE(found_bad);
  EXPECT_FALSE(found_bad_b);
  EXPECT_TRUE(collector.found_in_q);
  // B's build's errors, then A's, each build's together; A's lookup
  // returned after its own were delivered.
  EXPECT_EQ(collector.errors,
            (std::vector<std::string>{"bad_b.tvx: In_bad_b.f0", "bad_b.tvx: In_bad_b.f1",
                                      "bad.tvx: In_bad.f0", "bad.tvx: In_bad.f1"}));
  EXPECT_EQ(errors_when_a_returned, 4u);
}

}  // namespace
}  // namespace tvxtest::threads
