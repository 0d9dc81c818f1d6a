// The repository's schema files as tvxgen's fuzz targets read them: each
// .tvx file below the given folders of the source tree, under the
// registered path the build uses (the root and benchmarks/ are the include
// roots). Needs TARVEX_SOURCE_DIR, which the fuzz targets are built with.
#ifndef TESTS_FUZZ_REPOSITORY_SCHEMAS_H_
#define TESTS_FUZZ_REPOSITORY_SCHEMAS_H_

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tvxgen/source_tree.h"

namespace tarvex_fuzz {

// Adds the files to `tree` and returns their registered paths.
inline std::vector<std::string> AddRepositorySchemas(std::initializer_list<const char*> dirs,
                                                     tvxgen::MemorySourceTree* tree) {
  namespace fs = std::filesystem;
  const fs::path root = TARVEX_SOURCE_DIR;
  std::vector<std::string> paths;
  for (const char* dir : dirs) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root / dir, error), end; !error && it != end;
         it.increment(error)) {
      if (it->path().extension() != ".tvx") continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream contents;
      contents << in.rdbuf();
      const fs::path base = std::string(dir) == "benchmarks" ? root / "benchmarks" : root;
      paths.push_back(it->path().lexically_relative(base).generic_string());
      tree->Add(paths.back(), contents.str());
    }
  }
  return paths;
}

}  // namespace tarvex_fuzz

#endif  // TESTS_FUZZ_REPOSITORY_SCHEMAS_H_
