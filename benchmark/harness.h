// Everything a benchmark program needs of the harness: flags, the state and
// fixture base, registration and the runner.
#ifndef BENCHMARK_HARNESS_H_
#define BENCHMARK_HARNESS_H_

#include "benchmark/fixture.h"
#include "benchmark/flags.h"
#include "benchmark/registry.h"
#include "benchmark/runner.h"
#include "benchmark/state.h"
#include "benchmark/stream_init.h"

#endif  // BENCHMARK_HARNESS_H_
