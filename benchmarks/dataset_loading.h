// Reading dataset files and registering the benchmark families of each.
#ifndef BENCHMARKS_DATASET_LOADING_H_
#define BENCHMARKS_DATASET_LOADING_H_

#include <string>

#include "benchmarks.tvx.h"

namespace quillrun {

// The whole content of the file at `path`; a failed CHECK when it cannot be
// opened or is a folder.
std::string LoadFileBytes(const std::string& path);

// Parses one BenchmarkDataset (a failed CHECK when it does not parse) and
// registers its four families. A message type outside the five known ones
// ends the process with status 1.
void RegisterDatasetBenchmarks(const std::string& dataset_bytes);

// Creates and registers the four fixtures of one dataset for the message
// class T: parse-new, parse-reuse, parse-new-arena, serialize.
template <typename T>
void RegisterFixturesForType(const benchmarks::BenchmarkDataset& dataset);

}  // namespace quillrun

#endif  // BENCHMARKS_DATASET_LOADING_H_
