#include "tools/tvxgen/backend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/tvxgen/output_folder.h"

namespace tvxgen {

namespace {

// Whether `name` in the folder is a regular file holding exactly `contents`.
bool HoldsExactly(int folder, const std::string& name, const std::string& contents) {
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<size_t>(info.st_size) == contents.size();
  std::string buffer(same ? contents.size() : 0, '\0');
  size_t done = 0;
  while (same && done < buffer.size()) {
    const ssize_t n = read(fd, buffer.data() + done, buffer.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      same = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return same && buffer == contents;
}

}  // namespace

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
  // An output that already holds these bytes keeps its time, so that the
  // build does not recompile what includes it after every rebuild of tvxgen.
  if (HoldsExactly(folder, file.filename().string(), contents)) {
    close(folder);
    return true;
  }
  std::string why;
  const bool written = ReplaceFileAt(folder, file.filename().string(), contents, &why);
  close(folder);
  if (!written) *error = path + ": " + why;
  return written;
}

}  // namespace tvxgen
