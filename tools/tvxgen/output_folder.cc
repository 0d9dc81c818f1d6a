#include "tools/tvxgen/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace tvxgen {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ThroughLink(const std::string& shown) {
  return "would be written through the symbolic link " + Quoted(shown) + " in the output folder";
}

std::string NeedsFolder(const std::string& shown) {
  return "needs " + Quoted(shown) + " as a folder, but the output folder holds a file there";
}

constexpr char kNotARegularFile[] =
    "names something in the output folder that is not a regular file";

// "a/b/c" as {"a", "b", "c"}.
std::vector<std::string> Components(const std::string& relative) {
  std::vector<std::string> parts;
  size_t begin = 0;
  while (begin <= relative.size()) {
    size_t end = relative.find('/', begin);
    if (end == std::string::npos) end = relative.size();
    parts.push_back(relative.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(-1); }
  int get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const std::string& contents) {
  size_t done = 0;
  while (done < contents.size()) {
    const ssize_t count = write(fd, contents.data() + done, contents.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

// Opens (creating it when absent) the folder `name` of `parent`, refusing a
// symbolic link. Returns -1 with the reason in `why` ("it ...").
int OpenFolderAt(int parent, const std::string& name, const std::string& shown, std::string* why) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(parent, name.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
      *why = "needs the folder " + Quoted(shown) + ", which cannot be made: " + std::strerror(errno);
      return -1;
    }
    fd = openat(parent, name.c_str(), kFlags);
  }
  if (fd >= 0) return fd;
  const int open_errno = errno;
  struct stat info;
  const bool found = fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (found && S_ISLNK(info.st_mode)) {
    *why = ThroughLink(shown);
  } else if (found && !S_ISDIR(info.st_mode)) {
    *why = NeedsFolder(shown);
  } else {
    *why = "cannot open the folder " + Quoted(shown) + ": " + std::strerror(open_errno);
  }
  return -1;
}

}  // namespace

bool ReplaceFileAt(int folder_fd, const std::string& name, const std::string& contents,
                   std::string* error) {
  // A fresh name for every attempt, created exclusively: the temporary
  // never replaces a file, an output file of this run included.
  static std::mt19937_64 random_names{std::random_device{}()};
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = ".tvxgen-" + std::to_string(random_names()) + ".tmp";
    fd = openat(folder_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *error = std::string("cannot create a temporary file: ") + std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(fd, contents);
  const int write_errno = errno;
  const bool closed = close(fd) == 0;
  if (!written || !closed) {
    *error = std::string("write failed: ") + std::strerror(written ? errno : write_errno);
    unlinkat(folder_fd, temporary.c_str(), 0);
    return false;
  }
  if (renameat(folder_fd, temporary.c_str(), folder_fd, name.c_str()) != 0) {
    *error = std::string("cannot replace: ") + std::strerror(errno);
    unlinkat(folder_fd, temporary.c_str(), 0);
    return false;
  }
  return true;
}

bool CheckPathUnderFolder(const std::string& root, const std::string& relative,
                          std::string* why) {
  const std::vector<std::string> parts = Components(relative);
  std::string shown;
  for (size_t i = 0; i < parts.size(); ++i) {
    shown += (i == 0 ? "" : "/") + parts[i];
    struct stat info;
    if (lstat((root + "/" + shown).c_str(), &info) != 0) {
      if (errno == ENOENT) return true;  // made by the writer from here on
      *why = "cannot be checked: " + Quoted(shown) + ": " + std::strerror(errno);
      return false;
    }
    const bool last = i + 1 == parts.size();
    if (S_ISLNK(info.st_mode)) {
      *why = ThroughLink(shown);
      return false;
    }
    if (!last && !S_ISDIR(info.st_mode)) {
      *why = NeedsFolder(shown);
      return false;
    }
    if (last && !S_ISREG(info.st_mode)) {
      *why = kNotARegularFile;
      return false;
    }
  }
  return true;
}

bool WriteUnderFolder(const std::string& root, const std::string& relative,
                      const std::string& contents, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  Descriptor folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) {
    *error = "cannot open the output folder " + Quoted(root) + ": " + std::strerror(errno);
    return false;
  }
  const std::vector<std::string> parts = Components(relative);
  std::string shown;
  std::string why;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    shown += (i == 0 ? "" : "/") + parts[i];
    const int next = OpenFolderAt(folder.get(), parts[i], shown, &why);
    if (next < 0) {
      *error = "refused output file " + Quoted(relative) + ": it " + why;
      return false;
    }
    folder.Reset(next);
  }
  // Renaming over a symbolic link would not follow it, but the file would
  // then no longer be where the link's owner expects it: refuse it alike.
  struct stat info;
  if (fstatat(folder.get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(info.st_mode)) {
    *error = "refused output file " + Quoted(relative) + ": it " +
             (S_ISLNK(info.st_mode) ? ThroughLink(relative) : std::string(kNotARegularFile));
    return false;
  }
  if (!ReplaceFileAt(folder.get(), parts.back(), contents, &why)) {
    *error = root + "/" + relative + ": " + why;
    return false;
  }
  return true;
}

}  // namespace tvxgen
