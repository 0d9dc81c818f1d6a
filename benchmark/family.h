// A benchmark family: a named piece of code the harness runs on a State, with
// the settings that decide how it runs and how its instances are named. The
// enumerations of time units, complexity classes and aggregate modes live
// here too.
#ifndef BENCHMARK_FAMILY_H_
#define BENCHMARK_FAMILY_H_

#include <cstddef>
#include <string>
#include <vector>

namespace benchmark {

class State;

enum class TimeUnit : int { kNs = 0, kUs = 1, kMs = 2 };

// The class of a complexity fit.
enum class Complexity : int {
  kNone = 0,
  kConstant = 1,
  kLinear = 2,
  kSquare = 3,
  kCube = 4,
  kLog = 5,
  kLinearLog = 6,
  kAuto = 7,
  kCustom = 8,
};

// The text reporters print for a class: "(1)", "N", "N^2", "N^3", "lgN",
// "NlgN", and "f(N)" for any other value.
std::string ComplexityText(Complexity complexity);

// A curve of the problem size N.
using ComplexityFunction = double (*)(int);

// What a repeated run reports; kUnset leaves it to the
// --benchmark_report_aggregates_only flag.
enum class AggregateMode : int { kUnset = 0, kRunsAndAggregates = 1, kAggregatesOnly = 2 };

// |x| < 2^-52.
bool IsNearlyZero(double x);

// Appends lo, then the powers of `factor` strictly between lo and hi (while
// the power stays below INT_MAX / factor), then hi if it differs from lo.
void AppendRangePoints(std::vector<int>* points, int lo, int hi, int factor);

namespace internal {

class Benchmark {
 public:
  explicit Benchmark(const char* name);
  virtual ~Benchmark();
  Benchmark(const Benchmark&) = delete;
  Benchmark& operator=(const Benchmark&) = delete;

  // Runs the benchmark body once on `state`.
  virtual void Run(State& state) = 0;

  void SetFamilyName(const char* name);

  // Setters return the family so that calls chain.
  Benchmark* AddArgument(int x);
  Benchmark* AddRange(int lo, int hi);
  Benchmark* AddDenseRange(int start, int limit, int step);
  Benchmark* AddRangeProduct(const std::vector<std::pair<int, int>>& ranges);
  Benchmark* AddArguments(const std::vector<int>& tuple);
  Benchmark* SetArgumentName(const std::string& name);
  Benchmark* SetArgumentNames(const std::vector<std::string>& names);
  Benchmark* Customize(void (*customizer)(Benchmark* family));
  Benchmark* SetRangeFactor(int factor);
  Benchmark* SetMinTime(double seconds);
  Benchmark* SetIterations(size_t iterations);
  Benchmark* SetRepetitions(int repetitions);
  Benchmark* SetAggregatesOnly(bool aggregates_only);
  Benchmark* UseRealTime();
  Benchmark* UseManualTime();
  Benchmark* SetComplexity(Complexity complexity);
  Benchmark* SetComplexityFunction(ComplexityFunction function);
  Benchmark* AddThreads(int threads);
  Benchmark* AddThreadRange(int min_threads, int max_threads);
  Benchmark* AddDenseThreadRange(int min_threads, int max_threads, int stride);
  Benchmark* AddThreadsPerCpu();

  // Length of the first tuple, else the number of argument names, else -1.
  int ArgumentCount() const;

  const std::string& name() const { return name_; }
  AggregateMode aggregate_mode() const { return aggregate_mode_; }
  const std::vector<std::string>& argument_names() const { return argument_names_; }
  const std::vector<std::vector<int>>& argument_tuples() const { return argument_tuples_; }
  TimeUnit time_unit() const { return time_unit_; }
  int range_factor() const { return range_factor_; }
  double min_time() const { return min_time_; }
  size_t iterations() const { return iterations_; }
  int repetitions() const { return repetitions_; }
  bool use_real_time() const { return use_real_time_; }
  bool use_manual_time() const { return use_manual_time_; }
  Complexity complexity() const { return complexity_; }
  ComplexityFunction complexity_function() const { return complexity_function_; }
  const std::vector<int>& threads() const { return threads_; }

 private:
  std::string name_;
  AggregateMode aggregate_mode_ = AggregateMode::kUnset;
  std::vector<std::string> argument_names_;
  std::vector<std::vector<int>> argument_tuples_;
  TimeUnit time_unit_ = TimeUnit::kNs;
  int range_factor_ = 8;
  double min_time_ = 0;
  size_t iterations_ = 0;
  int repetitions_ = 0;
  bool use_real_time_ = false;
  bool use_manual_time_ = false;
  Complexity complexity_ = Complexity::kNone;
  ComplexityFunction complexity_function_ = nullptr;
  std::vector<int> threads_;
};

// A family whose body is a plain function.
class FunctionBenchmark : public Benchmark {
 public:
  using Function = void (*)(State&);
  FunctionBenchmark(const char* name, Function function) : Benchmark(name), function_(function) {}
  void Run(State& state) override;

 private:
  Function function_;
};

}  // namespace internal
}  // namespace benchmark

#endif  // BENCHMARK_FAMILY_H_
