// The once-only stream initialization shared by the harness's static
// initializers.
#include "benchmark/stream_init.h"

#include <ios>

namespace benchmark {

int EnsureStandardStreams() {
  static std::ios_base::Init stream_initializer;
  return 0;
}

}  // namespace benchmark
