#include "tools/tvxgen/cpp_backend.h"

#include <fstream>
#include <sstream>

#include "tools/tvxgen/cpp_file.h"
#include "tools/tvxgen/cpp_names.h"

namespace tvxgen {

namespace {

// Rewrites a file only when its contents change, so that a rebuild after
// an unrelated schema edit recompiles only what depends on the edit.
bool WriteIfChanged(const std::string& path, const std::string& contents, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::ostringstream current;
    current << in.rdbuf();
    if (current.str() == contents) return true;
  }
  return WriteOutputFile(path, contents, error);
}

}  // namespace

bool CppBackend::Generate(const std::vector<const File*>& targets, std::string* error) {
  for (const File* file : targets) {
    if (!WriteIfChanged(out_dir_ + "/" + HeaderPath(*file), GenerateCppHeader(*file), error)) return false;
    if (!WriteIfChanged(out_dir_ + "/" + SourcePath(*file), GenerateCppSource(*file), error)) return false;
  }
  return true;
}

}  // namespace tvxgen
