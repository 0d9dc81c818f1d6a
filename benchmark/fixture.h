// The base of benchmarks with set-up and tear-down hooks: Run calls Prepare,
// the body, then Cleanup, each with the same state.
#ifndef BENCHMARK_FIXTURE_H_
#define BENCHMARK_FIXTURE_H_

#include "benchmark/family.h"
#include "benchmark/state.h"

namespace benchmark {

class Fixture : public internal::Benchmark {
 public:
  // The family name starts empty; the derived class sets it with
  // SetFamilyName.
  Fixture() : internal::Benchmark("") {}

  void Run(State& state) override;

  virtual void Prepare(const State&) {}
  virtual void Cleanup(const State&) {}
  virtual void Prepare(State& state) { Prepare(static_cast<const State&>(state)); }
  virtual void Cleanup(State& state) { Cleanup(static_cast<const State&>(state)); }

  // The measured loop.
  virtual void BenchmarkBody(State& state) = 0;
};

}  // namespace benchmark

#endif  // BENCHMARK_FIXTURE_H_
