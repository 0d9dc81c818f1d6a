/*
 * Holds the table of benchmark datasets and turns each entry into a file of random payloads.
 * WriteDatasets loads and resolves the schemas, finds each payload type, and then builds, encodes
 * and writes one dataset after another. Schema errors and unknown types stop the run before the
 * output folder is touched; a later failure leaves the files already written in place.
 */
#include "tools/datasetgen/datasets.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "tools/datasetgen/wire_encoding.h"
#include "tools/tvxgen/diagnostics.h"
#include "tools/tvxgen/schema_set.h"

namespace datasetgen {

namespace {

namespace fs = std::filesystem;

// The arguments are positional and mostly ints, so swapping two in the table compiles without
// complaint. Profile(65, 20, 3, 2, 2, ...) gives optional fields a 65 percent chance at the top
// and 45 one level down; depth 2 reaches the limit, where they are left out.
PayloadProfile Profile(int presence, int drop, int top_repeated, int repeated, int depth,
                       int string_max, size_t min_size, size_t max_size) {
  PayloadProfile profile;
  profile.presence_percent = presence;
  profile.presence_drop_per_level = drop;
  profile.top_repeated_max = top_repeated;
  profile.repeated_max = repeated;
  profile.max_depth = depth;
  profile.string_max = string_max;
  profile.min_size = min_size;
  profile.max_size = max_size;
  return profile;
}

// Searches every file given, so a type may come from an import as well as from the dataset's own
// schema. The name must match in full; the result is null when nothing does, and otherwise
// borrowed from the files.
const tvxgen::Message* FindMessage(const std::vector<const tvxgen::File*>& files,
                                   const std::string& full_name) {
  for (const tvxgen::File* file : files) {
    for (const tvxgen::Message* message : tvxgen::PostOrderMessages(*file)) {
      if (message->full_name == full_name) return message;
    }
  }
  return nullptr;
}

// Writes next to the target and renames, so a failed run never leaves a
// truncated dataset behind for the benchmark to read.
bool WriteFile(const fs::path& path, const std::string& bytes, std::ostream& err) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, and flushing brings out errors
    // still hidden by buffering, so this one test covers all three.
    if (!file.flush()) {
      err << "datasetgen: cannot write \"" << temporary.string() << "\"\n";
      return false;
    }
  }
  // The block above has closed the stream, so the complete file is what gets renamed.
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    err << "datasetgen: cannot rename \"" << temporary.string() << "\" to \"" << path.string()
        << "\": " << ec.message() << "\n";
    // Reusing ec is fine here because the rename error has already been reported.
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace

// Built on the first call and kept for the whole run, so the reference stays valid. The order of
// the entries is the order in which files are written and reported.
const std::vector<DatasetSpec>& BenchmarkDatasets() {
  static const std::vector<DatasetSpec> kDatasets = {
      {"veltra_message1_tvx3", "benchmarks.tvx3.VeltraMessage1",
       "datasets/veltra_message1/tvx3/benchmark_message1_tvx3.tvx", 40,
       Profile(65, 20, 3, 2, 2, 30, 200, 300)},
      {"veltra_message1_tvx2", "benchmarks.tvx2.VeltraMessage1",
       "datasets/veltra_message1/tvx2/benchmark_message1_tvx2.tvx", 40,
       Profile(65, 20, 3, 2, 2, 30, 200, 300)},
      {"veltra_message2", "benchmarks.tvx2.VeltraMessage2",
       "datasets/veltra_message2/benchmark_message2.tvx", 20,
       Profile(60, 10, 250, 3, 3, 40, 15000, 60000)},
      {"veltra_message3", "benchmarks.veltra_message3.VeltraMessage3",
       "datasets/veltra_message3/benchmark_message3.tvx", 30,
       Profile(60, 8, 4, 3, 7, 24, 2000, 8000)},
      {"veltra_message4", "benchmarks.veltra_message4.VeltraMessage4",
       "datasets/veltra_message4/benchmark_message4.tvx", 30,
       Profile(80, 8, 4, 3, 7, 24, 2000, 8000)},
  };
  return kDatasets;
}

std::string DatasetFileName(const DatasetSpec& spec) { return "dataset." + spec.name + ".tvxb"; }

// Name "d", type "m" and one payload 08 01 become 0A 01 64, 12 01 6D, 1A 02 08 01. Each payload is
// a separate field 3 entry, in the order given.
std::string EncodeDataset(const std::string& name, const std::string& message_name,
                          const std::vector<std::string>& payloads) {
  std::string out;
  AppendLengthDelimited(1, name, &out);
  AppendLengthDelimited(2, message_name, &out);
  for (const std::string& payload : payloads) AppendLengthDelimited(3, payload, &out);
  return out;
}

bool WriteDatasets(const tvxgen::SourceTree& tree, const std::vector<DatasetSpec>& specs,
                   uint64_t seed, const std::string& out_dir, std::ostream& out,
                   std::ostream& err) {
  tvxgen::Diagnostics diagnostics;
  tvxgen::SchemaSet schemas(&tree, &diagnostics);
  // The result of each load is ignored on purpose: problems collect in diagnostics, so one run
  // reports those of all the schema files.
  for (const DatasetSpec& spec : specs) schemas.Load(spec.schema_file);
  // Resolving is skipped once loading has reported a problem. Diagnostics are checked again below,
  // so a reported problem fails the run even if Resolve returned true.
  const bool resolved = diagnostics.empty() && schemas.Resolve();
  if (!resolved || !diagnostics.empty()) {
    err << diagnostics.ToString();
    return false;
  }

  // Resolve every type before writing anything.
  std::vector<const tvxgen::Message*> types;
  // The loop goes on after a miss so that every unknown type is named in the same run.
  bool all_found = true;
  for (const DatasetSpec& spec : specs) {
    types.push_back(FindMessage(schemas.files(), spec.message_name));
    if (types.back() == nullptr) {
      err << "datasetgen: dataset \"" << spec.name << "\": unknown message type \""
          << spec.message_name << "\" (not declared by \"" << spec.schema_file
          << "\" or its imports)\n";
      all_found = false;
    }
  }
  if (!all_found) return false;

  std::error_code ec;
  // A folder that already exists is not an error.
  fs::create_directories(out_dir, ec);
  if (ec) {
    err << "datasetgen: cannot create \"" << out_dir << "\": " << ec.message() << "\n";
    return false;
  }
  for (size_t i = 0; i < specs.size(); ++i) {
    const DatasetSpec& spec = specs[i];
    // The profile is fixed at construction, so each dataset needs a builder of its own.
    PayloadBuilder builder(schemas.files(), spec.profile);
    // Starting a fresh stream from the seed and the dataset's name keeps its payloads independent
    // of the other entries and their order. Renaming a dataset changes its stream.
    Random random = Random::ForStream(seed, spec.name);
    // All payloads are held in memory until the last one succeeds, so a failed build does not
    // touch this dataset's existing file.
    std::vector<std::string> payloads(static_cast<size_t>(spec.payload_count));
    size_t payload_bytes = 0;
    for (std::string& payload : payloads) {
      std::string error;
      if (!builder.Build(*types[i], &random, &payload, &error)) {
        err << "datasetgen: dataset \"" << spec.name << "\": " << error << "\n";
        return false;
      }
      payload_bytes += payload.size();
    }
    const fs::path path = fs::path(out_dir) / DatasetFileName(spec);
    if (!WriteFile(path, EncodeDataset(spec.name, spec.message_name, payloads), err)) {
      return false;
    }
    out << path.string() << ": " << payloads.size() << " payloads of "
        << spec.message_name << ", " << payload_bytes << " bytes\n";
  }
  return true;
}

}  // namespace datasetgen
