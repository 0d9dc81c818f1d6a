// Dataset files: loading, parsing and choosing the message class.
#include "benchmarks/dataset_loading.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "benchmark/harness.h"
#include "benchmarks/fixtures.h"
#include "datasets/veltra_message1/tvx2/benchmark_message1_tvx2.tvx.h"
#include "datasets/veltra_message1/tvx3/benchmark_message1_tvx3.tvx.h"
#include "datasets/veltra_message2/benchmark_message2.tvx.h"
#include "datasets/veltra_message3/benchmark_message3.tvx.h"
#include "datasets/veltra_message4/benchmark_message4.tvx.h"
#include "veltra/tarvex/logging.h"

namespace quillrun {

// Turns dataset files into registered benchmarks. LoadFileBytes returns the raw bytes of a file;
// RegisterDatasetBenchmarks parses such bytes and compares the message name inside with the known
// ones; RegisterFixturesForType then creates the fixtures for the matching class. A name read at
// run time thus selects a type fixed at compile time.
std::string LoadFileBytes(const std::string& path) {
  std::ifstream file;
  // A folder opens like a file and fails only at the first read, with an
  // exception; it is no more a dataset file than a missing path is.
  std::error_code ec;
  // The error_code overload reports a failed lookup through ec instead of throwing. For a folder,
  // open is never called, so the check below fails as it does for a missing path.
  if (!std::filesystem::is_directory(path, ec)) file.open(path, std::ios::in | std::ios::binary);
  TVX_CHECK_AT(file.is_open(), 196)
          .AppendText("Couldn't find file '")
          .AppendString(path)
          .AppendText(
              "', please make sure you are running this command from the benchmarks/ "
              "directory.\n");
  // Stream-buffer iterators copy every byte without skipping whitespace, which binary data needs.
  // An empty file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

template <typename T>
void RegisterFixturesForType(const benchmarks::BenchmarkDataset& dataset) {
  // The dataset is a local variable of RegisterDatasetBenchmarks and is gone once that returns, so
  // a fixture must take what it needs from it during construction and keep no reference.
  benchmark::RegisterBenchmarkObject(new ParseNewFixture<T>(dataset));
  benchmark::RegisterBenchmarkObject(new ParseReuseFixture<T>(dataset));
  benchmark::RegisterBenchmarkObject(new ParseNewArenaFixture<T>(dataset));
  benchmark::RegisterBenchmarkObject(new SerializeFixture<T>(dataset));
}

// The template body is visible only in this source file, so other files can link only against the
// instantiations listed here. A new message class needs its header, a line here and a branch in
// RegisterDatasetBenchmarks.
template void RegisterFixturesForType<benchmarks::tvx3::VeltraMessage1>(
    const benchmarks::BenchmarkDataset&);
template void RegisterFixturesForType<benchmarks::tvx2::VeltraMessage1>(
    const benchmarks::BenchmarkDataset&);
template void RegisterFixturesForType<benchmarks::tvx2::VeltraMessage2>(
    const benchmarks::BenchmarkDataset&);
template void RegisterFixturesForType<benchmarks::veltra_message3::VeltraMessage3>(
    const benchmarks::BenchmarkDataset&);
template void RegisterFixturesForType<benchmarks::veltra_message4::VeltraMessage4>(
    const benchmarks::BenchmarkDataset&);

void RegisterDatasetBenchmarks(const std::string& dataset_bytes) {
  benchmarks::BenchmarkDataset dataset;
  TVX_CHECK_AT(dataset.ParseFromString(dataset_bytes), 218);

  const std::string& name = dataset.message_name();
  // The match is exact and includes the package: the two VeltraMessage1 classes differ only in
  // tvx2 or tvx3, and each needs its own branch.
  if (name == "benchmarks.tvx3.VeltraMessage1") {
    RegisterFixturesForType<benchmarks::tvx3::VeltraMessage1>(dataset);
  } else if (name == "benchmarks.tvx2.VeltraMessage1") {
    RegisterFixturesForType<benchmarks::tvx2::VeltraMessage1>(dataset);
  } else if (name == "benchmarks.tvx2.VeltraMessage2") {
    RegisterFixturesForType<benchmarks::tvx2::VeltraMessage2>(dataset);
  } else if (name == "benchmarks.veltra_message3.VeltraMessage3") {
    RegisterFixturesForType<benchmarks::veltra_message3::VeltraMessage3>(dataset);
  } else if (name == "benchmarks.veltra_message4.VeltraMessage4") {
    RegisterFixturesForType<benchmarks::veltra_message4::VeltraMessage4>(dataset);
  } else {
    std::cerr << "Unknown message type: " << name << std::flush;
    // std::exit does not return or unwind the stack, so no later dataset gets registered after an
    // unknown name.
    std::exit(1);
  }
}

}  // namespace quillrun
