// Eight threads look up files that fail to build in one pool that loads its
// files from a database. The pool's collector appends to a plain vector, as
// ordinary collectors do: it must never be entered by two threads at once,
// and each build's reports must reach it together, in the order made.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/tarvex/file_with_errors.h"
#include "tests/tarvex/threads/run_together.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/simple_descriptor_database.h"

namespace tvxtest::threads {
namespace {

using veltra::tarvex::DescriptorPool;
using veltra::tarvex::Message;
using veltra::tarvex::SimpleDescriptorDatabase;

constexpr int kFiles = 120;
constexpr int kErrorsPerFile = 20;

std::string FileName(int index) { return "bad" + std::to_string(index) + ".tvx"; }

class OverlapCountingCollector : public DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element, const Message*,
                ErrorLocation, const std::string&) override {
    if (inside_.fetch_add(1) != 0) overlapping.fetch_add(1);
    errors.push_back(filename + " " + element);
    // Gives another thread the chance to come in while this one is inside.
    std::this_thread::yield();
    inside_.fetch_sub(1);
  }
  std::atomic<int> overlapping{0};
  std::vector<std::string> errors;

 private:
  std::atomic<int> inside_{0};
};

TEST(PoolErrorCollectorThreadsTest, ACollectorIsEnteredByOneThreadAtATime) {
  SimpleDescriptorDatabase database;
  for (int i = 0; i < kFiles; ++i) ASSERT_TRUE(database.Add(
        veltra::tarvex::FileWithErrors(FileName(i), "Bad" + std::to_string(i), kErrorsPerFile)));
  OverlapCountingCollector collector;
  DescriptorPool pool(&database, &collector);
  const std::vector<int> found = RunTogether([&pool](int thread) {
    int found = 0;
    for (int i = thread; i < kFiles; i += kThreads) {
      found += pool.FindFileByName(FileName(i)) != nullptr;
    }
    return found;
  });
  EXPECT_EQ(found, std::vector<int>(kThreads, 0));
  EXPECT_EQ(collector.overlapping.load(), 0);
  // Every file's errors, together and in field order.
  ASSERT_EQ(collector.errors.size(), static_cast<size_t>(kFiles * kErrorsPerFile));
  for (size_t start = 0; start < collector.errors.size(); start += kErrorsPerFile) {
    const std::string& first = collector.errors[start];
    const std::string file = first.substr(0, first.find(' '));
    const std::string message = "Bad" + file.substr(3, file.size() - 7);
    for (int i = 0; i < kErrorsPerFile; ++i) {
      EXPECT_EQ(collector.errors[start + i], file + " " + message + ".f" + std::to_string(i));
    }
  }
}

}  // namespace
}  // namespace tvxtest::threads
