#include "tools/tvxgen/backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/tvxgen/output_folder.h"

namespace tvxgen {

bool WriteOutputFile(const std::string& path, const std::string& contents, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file(path);
  fs::path parent = file.parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (ec) {
    *error = path + ": cannot create directory: " + ec.message();
    return false;
  }
  if (parent.empty()) parent = ".";
  const int folder = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    *error = path + ": cannot open its directory: " + std::strerror(errno);
    return false;
  }
  std::string why;
  const bool written = ReplaceFileAt(folder, file.filename().string(), contents, &why);
  close(folder);
  if (!written) *error = path + ": " + why;
  return written;
}

}  // namespace tvxgen
