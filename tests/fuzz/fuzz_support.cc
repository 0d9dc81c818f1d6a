// What the fuzz targets share: the selector of a dataset type by name, the
// report of a disagreement and the silenced log.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "veltra/tarvex/logging.h"

namespace tarvex_fuzz {

int SelectorOfType(const char* full_name) {
  static const char* const kNames[kDatasetTypeCount] = {
      "benchmarks.tvx2.VeltraMessage1",
      "benchmarks.tvx3.VeltraMessage1",
      "benchmarks.tvx2.VeltraMessage2",
      "benchmarks.veltra_message3.VeltraMessage3",
      "benchmarks.veltra_message4.VeltraMessage4",
      "benchmarks.BenchmarkDataset",
  };
  for (int i = 0; i < kDatasetTypeCount; ++i) {
    if (std::strcmp(kNames[i], full_name) == 0) return i;
  }
  return -1;
}

void Disagree(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

namespace {
void DropRecord(veltra::tarvex::LogLevel, const char*, int32_t, const std::string&) {}
}  // namespace

void SilenceLogs() { veltra::tarvex::SetLogHandler(&DropRecord); }

}  // namespace tarvex_fuzz
