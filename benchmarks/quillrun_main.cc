// quillrun: runs the parse and serialize benchmarks over the dataset files
// named on the command line.
#include <iostream>
#include <string>

#include "benchmark/harness.h"
#include "benchmarks/dataset_loading.h"
#include "benchmarks/fixtures.h"

int main(int argc, char** argv) {
  // Takes the harness's own flags out of argv; may end the process (--help).
  benchmark::InitFromCommandLine(&argc, argv);
  if (argc == 1) {
    std::cerr << "Usage: ./quillrun <input data>" << std::endl;
    std::cerr << "input data is in the format of \"benchmarks.tvx\"" << std::endl;
    return 1;
  }
  // Each dataset is registered in full before the next file is read.
  for (int i = 1; i < argc; ++i) {
    quillrun::RegisterDatasetBenchmarks(quillrun::LoadFileBytes(argv[i]));
  }
  benchmark::RunAllBenchmarks();
  // A dataset whose payloads do not parse, or that holds none, was reported
  // as an error in its benchmarks; the run as a whole fails too.
  return quillrun::AnyDatasetFailed() ? 1 : 0;
}
