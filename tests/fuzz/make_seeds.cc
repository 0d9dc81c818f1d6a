// fuzz_seeds: writes the seed corpora of the fuzz targets from the project's
// own data, at build time.
//   fuzz_seeds <dataset files dir> <repository root> <output dir>
// makes <output dir>/wire (a selector byte and a payload of each dataset, and
// small dataset containers), text (the same messages printed), descriptor
// (the serialized description of every compiled-in schema file), plugin (a
// code-generation request for each of those files, its imports first) and
// tvxgen (the repository's schema files) and differential (random messages
// of every type of the test schemas, filled through reflection from a fixed
// seed, some merged into a second random message).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/plugin.tvx.h"
#include "tests/fuzz/dataset_types.h"
#include "tests/fuzz/reflective_fill.h"
#include "tests/fuzz/test_schema_types.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/generated_database.h"
#include "veltra/tarvex/message_factory.h"
#include "veltra/tarvex/text_format.h"

namespace fs = std::filesystem;

namespace {

// Seeds above this size slow every fuzzing step down; the datasets have
// plenty of smaller payloads.
constexpr size_t kMaxSeedSize = 8 * 1024;
constexpr int kPayloadsPerDataset = 6;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void WriteFile(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) {
    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// Adds the compiled-in file `name` to `request`, after its imports.
void AddWithImports(const std::string& name, std::set<std::string>* added,
                    veltra::tarvex::compiler::CodeGeneratorRequest* request) {
  if (!added->insert(name).second) return;
  veltra::tarvex::FileDescriptorTvx file;
  if (!veltra::tarvex::GeneratedDatabase()->FindFileByName(name, &file)) return;
  for (const std::string& dependency : file.dependency()) {
    AddWithImports(dependency, added, request);
  }
  *request->add_schema_file() = file;
}

struct PrintText {
  const std::string& payload;
  std::string* text;

  template <typename T>
  void operator()() const {
    T message;
    if (message.ParseFromString(payload)) {
      veltra::tarvex::TextFormat::Printer().WriteToString(message, text);
    }
  }
};

// A random message of `type`, serialized; empty when it comes out larger
// than `limit`.
std::string RandomMessage(const veltra::tarvex::Descriptor* type, tarvex_fuzz::SeedRandom* random,
                          int percent, int depth, size_t limit) {
  const veltra::tarvex::Message* prototype =
      veltra::tarvex::MessageFactory::ForGeneratedTypes()->GetPrototype(type);
  std::unique_ptr<veltra::tarvex::Message> message(prototype->NewInstance());
  tarvex_fuzz::FillRandomly(message.get(), random, percent, depth);
  std::string bytes;
  (void)message->SerializePartialToString(&bytes);  // small: a best-effort seed
  return bytes.size() <= limit ? bytes : std::string();
}

// A varint field and a length-delimited field under a number `type` does
// not know, so that both kinds keep them as unknown fields.
std::string UnknownFields(const veltra::tarvex::Descriptor* type) {
  int number = 900;
  while (type->FindFieldByNumber(number) != nullptr ||
         type->file()->pool()->FindExtensionByNumber(type, number) != nullptr) {
    ++number;
  }
  std::string bytes;
  auto varint = [&bytes](uint64_t value) {
    for (; value >= 0x80; value >>= 7) bytes.push_back(static_cast<char>(value | 0x80));
    bytes.push_back(static_cast<char>(value));
  };
  varint(static_cast<uint64_t>(number) << 3);
  varint(300);
  varint((static_cast<uint64_t>(number) << 3) | 2);
  varint(2);
  bytes += "\x01\x02";
  return bytes;
}

// The differential target's input: selector, destination size, destination,
// source.
void WriteDifferentialSeed(const std::filesystem::path& path, int selector,
                           const std::string& destination, const std::string& source) {
  std::string input(1, static_cast<char>(selector));
  input.push_back(static_cast<char>(destination.size()));
  WriteFile(path, input + destination + source);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fuzz_seeds <dataset dir> <repository root> <output dir>\n");
    return 2;
  }
  const fs::path datasets = argv[1], root = argv[2], out = argv[3];
  for (const char* target : {"wire", "text", "descriptor", "plugin", "tvxgen", "differential"}) {
    fs::create_directories(out / target);
  }

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(datasets)) {
    if (entry.path().extension() == ".tvxb") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    benchmarks::BenchmarkDataset dataset;
    if (!dataset.ParseFromString(ReadFile(file))) {
      std::fprintf(stderr, "fuzz_seeds: %s is not a dataset\n", file.c_str());
      return 1;
    }
    const int selector = tarvex_fuzz::SelectorOfType(dataset.message_name().c_str());
    if (selector < 0) continue;
    benchmarks::BenchmarkDataset small;
    small.set_name(dataset.name());
    small.set_message_name(dataset.message_name());
    int written = 0;
    for (const std::string& payload : dataset.payload()) {
      if (payload.size() > kMaxSeedSize || written == kPayloadsPerDataset) continue;
      const std::string stem = dataset.name() + "_" + std::to_string(written++);
      WriteFile(out / "wire" / stem, std::string(1, static_cast<char>(selector)) + payload);
      if (small.payload_size() < 2) small.add_payload(payload);

      std::string text;
      tarvex_fuzz::VisitDatasetType(static_cast<uint8_t>(selector), PrintText{payload, &text});
      if (!text.empty() && text.size() <= kMaxSeedSize) {
        WriteFile(out / "text" / stem, std::string(1, static_cast<char>(selector)) + text);
      }
      if (written == 1) {
        WriteFile(out / "text" / (stem + "_wire"),
                  std::string(1, static_cast<char>(selector | 0x80)) + payload);
      }
    }
    if (written == 0 && dataset.payload_size() > 0) {
      // Every payload is large: the start of the smallest still shows the
      // fuzzer the type's fields.
      std::string smallest = dataset.payload(0);
      for (const std::string& payload : dataset.payload()) {
        if (payload.size() < smallest.size()) smallest = payload;
      }
      smallest.resize(std::min(smallest.size(), kMaxSeedSize));
      WriteFile(out / "wire" / (dataset.name() + "_prefix"),
                std::string(1, static_cast<char>(selector)) + smallest);
    }
    std::string container;
    // Seeds are a best effort: these small messages only fail past 2 GB.
    (void)small.SerializeToString(&container);
    WriteFile(out / "wire" / (dataset.name() + "_container"),
              std::string(1, static_cast<char>(tarvex_fuzz::kDatasetTypeCount - 1)) + container);
  }

  std::vector<std::string> names;
  veltra::tarvex::GeneratedDatabase()->FindAllFileNames(&names);
  for (const std::string& name : names) {
    veltra::tarvex::FileDescriptorTvx file;
    if (!veltra::tarvex::GeneratedDatabase()->FindFileByName(name, &file)) continue;
    std::string bytes;
    (void)file.SerializeToString(&bytes);  // a best-effort seed, as above
    std::string stem = name;
    std::replace(stem.begin(), stem.end(), '/', '_');
    WriteFile(out / "descriptor" / stem, bytes);

    veltra::tarvex::compiler::CodeGeneratorRequest request;
    std::set<std::string> added;
    AddWithImports(name, &added, &request);
    request.add_file_to_generate(name);
    std::string request_bytes;
    (void)request.SerializeToString(&request_bytes);  // a best-effort seed
    WriteFile(out / "plugin" / stem, request_bytes);
  }

  // A message set holding an extension that is not a message logs a
  // warning when written; some random fills make one.
  tarvex_fuzz::SilenceLogs();
  const std::vector<const veltra::tarvex::Descriptor*>& types = tarvex_fuzz::TestSchemaTypes();
  tarvex_fuzz::SeedRandom random(0x646966667a);
  for (size_t i = 0; i < types.size(); ++i) {
    const int selector = tarvex_fuzz::SelectorOfTestSchemaType(types[i]);
    const std::string stem = types[i]->full_name() + "_";
    // A dense message two levels deep; a sparse one with a second merged
    // into it; every field set once, with unknown fields after it.
    std::string dense;
    for (int attempt = 0; attempt < 4 && dense.empty(); ++attempt) {
      dense = RandomMessage(types[i], &random, 60, 2, 4096);
    }
    WriteDifferentialSeed(out / "differential" / (stem + "dense"), selector, "", dense);
    WriteDifferentialSeed(out / "differential" / (stem + "merged"), selector,
                          RandomMessage(types[i], &random, 30, 1, 255),
                          RandomMessage(types[i], &random, 30, 1, 2048));
    WriteDifferentialSeed(out / "differential" / (stem + "flat"), selector, "",
                          RandomMessage(types[i], &random, 100, 0, 4096) + UnknownFields(types[i]));
  }

  for (const char* dir : {"benchmarks", "veltra/tarvex", "plugin"}) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      if (entry.path().extension() != ".tvx") continue;
      std::string stem = entry.path().lexically_relative(root).generic_string();
      std::replace(stem.begin(), stem.end(), '/', '_');
      WriteFile(out / "tvxgen" / stem, ReadFile(entry.path()));
    }
  }
  return 0;
}
