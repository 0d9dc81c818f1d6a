// datasetgen: writes the benchmark's dataset files, each one serialized
// BenchmarkDataset of random but reproducible payloads built from the
// dataset schemas.
#include <iostream>
#include <string>
#include <vector>

#include "tools/datasetgen/command_line.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return datasetgen::RunDatasetgen(args, std::cout, std::cerr);
}
