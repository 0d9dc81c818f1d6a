// The benchmark datasets: which message type each one holds, how its
// payloads are shaped, and writing them as dataset files. A dataset file is
// one serialized benchmarks.BenchmarkDataset: name (1), message_name (2) and
// the payloads (3, repeated bytes).
#ifndef TOOLS_DATASETGEN_DATASETS_H_
#define TOOLS_DATASETGEN_DATASETS_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/datasetgen/payload_builder.h"
#include "tools/tvxgen/source_tree.h"

namespace datasetgen {

struct DatasetSpec {
  std::string name;          // the dataset's name; its file is dataset.<name>.tvxb
  std::string message_name;  // full name of the payloads' type
  std::string schema_file;   // registered path of the schema that declares it
  int payload_count = 0;
  PayloadProfile profile;
};

// The five datasets of the benchmark, one per top-level type.
const std::vector<DatasetSpec>& BenchmarkDatasets();

// The seed used when none is given.
constexpr uint64_t kDefaultSeed = 20240611;

// The file name of a dataset.
std::string DatasetFileName(const DatasetSpec& spec);

// The serialized BenchmarkDataset holding `payloads`.
std::string EncodeDataset(const std::string& name, const std::string& message_name,
                          const std::vector<std::string>& payloads);

// Loads and resolves the schema files of `specs` from `tree`, builds every
// dataset from `seed` and writes its file into `out_dir` (created when
// missing). Reports each file written to `out` and each problem to `err`;
// false when anything failed.
bool WriteDatasets(const tvxgen::SourceTree& tree, const std::vector<DatasetSpec>& specs,
                   uint64_t seed, const std::string& out_dir, std::ostream& out,
                   std::ostream& err);

}  // namespace datasetgen

#endif  // TOOLS_DATASETGEN_DATASETS_H_
