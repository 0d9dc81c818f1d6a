// The process-wide registry of benchmark families and their expansion into
// runnable instances, one per argument tuple and thread count, filtered by a
// regular expression on the instance name.
#ifndef BENCHMARK_REGISTRY_H_
#define BENCHMARK_REGISTRY_H_

#include <cstddef>
#include <mutex>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "benchmark/family.h"

namespace benchmark {

// One runnable combination of a family's argument tuple and thread count,
// with a copy of the family's settings.
struct BenchmarkInstance {
  std::string name;
  internal::Benchmark* family = nullptr;  // not owned
  AggregateMode aggregate_mode = AggregateMode::kUnset;
  std::vector<int> arguments;
  TimeUnit time_unit = TimeUnit::kNs;
  bool use_real_time = false;
  bool use_manual_time = false;
  Complexity complexity = Complexity::kNone;
  ComplexityFunction complexity_function = nullptr;
  bool last_in_family = false;
  int repetitions = 0;
  double min_time = 0;
  size_t iterations = 0;
  int threads = 1;
};

// A compiled filter: `compiled` turns true once compilation succeeded.
struct FilterRegex {
  bool compiled = false;
  std::regex expression;
};

// Compiles `text` as a POSIX extended regular expression; on failure stores
// the library's description in `*error` and returns false.
bool CompileFilter(FilterRegex* holder, const std::string& text, std::string* error);

// True when the compiled filter is found anywhere in `name`.
bool FilterMatches(const FilterRegex& holder, const std::string& name);

class BenchmarkRegistry {
 public:
  // The process-wide registry, created on first use and destroyed at exit,
  // deleting its families from the last registered to the first.
  static BenchmarkRegistry& Global();

  ~BenchmarkRegistry();

  // Takes ownership of `family`; a null entry is kept and skipped.
  void Add(internal::Benchmark* family);

  // Appends every instance whose name matches `filter` to `out`; messages go
  // to `err`. False when the filter does not compile.
  bool FindInstances(const std::string& filter, std::vector<BenchmarkInstance>* out,
                     std::ostream* err);

  // Deletes every family.
  void Clear();

 private:
  BenchmarkRegistry() = default;

  std::vector<internal::Benchmark*> families_;
  std::mutex mutex_;
};

// Hands `family` to the registry, which owns it from then on; returns it.
internal::Benchmark* RegisterBenchmarkObject(internal::Benchmark* family);

// BenchmarkRegistry::FindInstances on the process-wide registry.
bool FindBenchmarkInstances(const std::string& filter, std::vector<BenchmarkInstance>* out,
                            std::ostream* err);

}  // namespace benchmark

#endif  // BENCHMARK_REGISTRY_H_
