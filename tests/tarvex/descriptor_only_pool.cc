/*
 * Turns a folder of schema files into one descriptor pool at run time. The first request lists the
 * folder, has tvxgen load and resolve the schemas, and builds each resulting file into the pool;
 * later requests reuse that pool. Any failure on the way ends the process, so callers never see a
 * null or partial result.
 */
#include "tests/tarvex/descriptor_only_pool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tools/tvxgen/description_backend.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/source_tree.h"
#include "veltra/tarvex/descriptor.tvx.h"

namespace veltra::tarvex::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kFolder[] = "tests/tarvex/descriptor_only";

[[noreturn]] void Stop(const std::string& why) {
  std::fprintf(stderr, "descriptor-only test schemas: %s\n", why.c_str());
  std::abort();
}

const DescriptorPool* BuildPool() {
  std::vector<std::string> paths;
  std::error_code ec;
  // With `ec` passed, a folder that cannot be opened yields no entries rather than an exception,
  // and the empty check below reports it.
  for (const auto& entry : fs::directory_iterator(fs::path(TARVEX_SOURCE_DIR) / kFolder, ec)) {
    if (entry.path().extension() == ".tvx") {
      paths.push_back(std::string(kFolder) + "/" + entry.path().filename().string());
    }
  }
  if (paths.empty()) Stop(std::string("no schema files in ") + TARVEX_SOURCE_DIR + "/" + kFolder);
  // Directory order is unspecified; sorting keeps load order and diagnostics repeatable.
  std::sort(paths.begin(), paths.end());

  tvxgen::DiskSourceTree tree({TARVEX_SOURCE_DIR});
  tvxgen::Diagnostics diagnostics;
  tvxgen::SchemaSet set(&tree, &diagnostics);
  for (const std::string& path : paths) set.Load(path);
  // Resolve is skipped once loading has reported anything; the second check catches diagnostics
  // that Resolve itself adds.
  const bool resolved = diagnostics.empty() && set.Resolve();
  if (!resolved || !diagnostics.empty()) Stop(diagnostics.ToString());

  auto* pool = new DescriptorPool;
  for (const tvxgen::File* file : set.files()) {  // imports first
    FileDescriptorTvx description;
    // The encoded bytes carry tvxgen's own file model over to the runtime's descriptor message.
    if (!description.ParseFromString(tvxgen::EncodeDescription(*file)) ||
        pool->BuildFile(description) == nullptr) {
      Stop(file->registered_path + " does not build");
    }
  }
  return pool;
}

}  // namespace

// The static's initializer runs once, even when several threads make the first call together.
const DescriptorPool& DescriptorOnlyPool() {
  // Never destroyed: dynamic messages of its types may outlive any scope.
  static const DescriptorPool* pool = BuildPool();
  return *pool;
}

const Descriptor* DescriptorOnlyType(const std::string& full_name) {
  const Descriptor* type = DescriptorOnlyPool().FindMessageTypeByName(full_name);
  if (type == nullptr) Stop("no message type \"" + full_name + "\"");
  return type;
}

}  // namespace veltra::tarvex::testing
