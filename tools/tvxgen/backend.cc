#include "tools/tvxgen/backend.h"

#include <filesystem>
#include <fstream>

namespace tvxgen {

bool WriteOutputFile(const std::string& path, const std::string& contents, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (ec) {
    *error = path + ": cannot create directory: " + ec.message();
    return false;
  }
  // Write a sibling and rename it, so an interrupted run leaves no half file.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      *error = path + ": cannot open for writing";
      return false;
    }
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    if (!out) {
      *error = path + ": write failed";
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    *error = path + ": cannot replace: " + ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace tvxgen
