// The fixture's run sequence.
#include "benchmark/fixture.h"

#include "benchmark/stream_init.h"

namespace benchmark {

void Fixture::Run(State& state) {
  this->Prepare(state);
  this->BenchmarkBody(state);
  this->Cleanup(state);
}

}  // namespace benchmark
