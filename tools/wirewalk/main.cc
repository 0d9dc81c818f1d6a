// wirewalk: the schema-less reference walk over the dataset files named on
// the command line, measured by the same harness as quillrun and reported
// under the family name <dataset name>_wirewalk, so that its bytes per
// second sit beside quillrun's in the same report formats.
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/harness.h"
#include "tools/wirewalk/dataset_file.h"
#include "tools/wirewalk/wire_walk.h"

namespace wirewalk {

// One walk per iteration, over the payloads in turn, like quillrun's loops.
class WireWalkFixture : public benchmark::Fixture {
 public:
  explicit WireWalkFixture(wirewalk::DatasetFile dataset) : dataset_(std::move(dataset)) {
    SetFamilyName((dataset_.name + "_wirewalk").c_str());
  }

  void BenchmarkBody(benchmark::State& state) override {
    const std::vector<std::string>& payloads = dataset_.payloads;
    int64_t total = 0;
    wirewalk::WalkTotals totals;
    size_t i = 0;
    while (state.KeepRunning()) {
      if (payloads.empty()) continue;
      WalkOnePayload(payloads[i], &totals);
      total += static_cast<int64_t>(payloads[i].size());
      i = (i + 1 == payloads.size()) ? 0 : i + 1;
    }
    // Keeps the walk's results alive.
    asm volatile("" : : "r"(totals.fields), "r"(totals.varint_bits) : "memory");
    state.SetBytesCount(total);
  }

 private:
  // Out of line so that instruction counts can find one call per iteration.
  [[gnu::noinline]] static bool WalkOnePayload(const std::string& payload,
                                               wirewalk::WalkTotals* totals) {
    return wirewalk::WalkMessage(payload, totals);
  }

  wirewalk::DatasetFile dataset_;
};

}  // namespace wirewalk

int main(int argc, char** argv) {
  // Takes the harness's own flags out of argv; may end the process (--help).
  benchmark::InitFromCommandLine(&argc, argv);
  if (argc == 1) {
    std::cerr << "Usage: ./wirewalk <dataset file>..." << std::endl;
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    std::optional<std::string> bytes = wirewalk::ReadWholeFile(argv[i]);
    if (!bytes) {
      std::cerr << "Couldn't read file '" << argv[i] << "'" << std::endl;
      return 1;
    }
    std::optional<wirewalk::DatasetFile> dataset = wirewalk::DecodeDatasetFile(*bytes);
    if (!dataset) {
      std::cerr << "Not a dataset file: '" << argv[i] << "'" << std::endl;
      return 1;
    }
    benchmark::RegisterBenchmarkObject(new wirewalk::WireWalkFixture(std::move(*dataset)));
  }
  benchmark::RunAllBenchmarks();
  return 0;
}
