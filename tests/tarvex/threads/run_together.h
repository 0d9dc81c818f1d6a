// The threads tests' one tool: run a piece of work on eight threads that
// start at the same moment, then once more on the calling thread alone, and
// compare. Each scenario family is a program of its own, so the first
// access it makes is its process's first; CTest gives each a timeout, so a
// deadlock fails instead of hanging the suite. Built with ThreadSanitizer
// (./build.sh tsan), every data race in the work ends the program.
//
// The work runs no GoogleTest assertion inside the threads: each returns
// its result, and the main thread checks them after joining.
#ifndef TESTS_TARVEX_THREADS_RUN_TOGETHER_H_
#define TESTS_TARVEX_THREADS_RUN_TOGETHER_H_

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tvxtest::threads {

inline constexpr int kThreads = 8;

// work(i) for i in [0, kThreads), each on a thread of its own; the threads
// wait at a start line until all of them exist, so that their first steps
// overlap. Results by index.
template <typename Work>
auto RunTogether(const Work& work) -> std::vector<decltype(work(0))> {
  std::vector<decltype(work(0))> results(kThreads);
  std::atomic<int> arrived{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      arrived.fetch_add(1);
      while (arrived.load() < kThreads) std::this_thread::yield();
      results[i] = work(i);
    });
  }
  for (std::thread& thread : threads) thread.join();
  return results;
}

// The same work for each index, one after another on the calling thread.
template <typename Work>
auto RunAlone(const Work& work) -> std::vector<decltype(work(0))> {
  std::vector<decltype(work(0))> results;
  for (int i = 0; i < kThreads; ++i) results.push_back(work(i));
  return results;
}

// Runs `work` together and then alone (the single-threaded run comes second:
// the first access of a scenario must be the concurrent one), and expects
// the same result for every index.
template <typename Work>
void ExpectSameAsAlone(const Work& work) {
  const auto together = RunTogether(work);
  const auto alone = RunAlone(work);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(together[i], alone[i]) << "thread " << i;
  }
}

}  // namespace tvxtest::threads

#endif  // TESTS_TARVEX_THREADS_RUN_TOGETHER_H_
