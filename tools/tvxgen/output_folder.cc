/*
 * Finds out where an output path leads on the disk, checks that a file can go there, and makes the
 * folders, temporaries and kept old files that output_set.cc works with. Paths the user named may
 * pass through symbolic links (CheckPath, OpenFolder); paths below a plugin's root may not
 * (CheckPathUnderFolder, OpenFolderBelow). The checks change nothing and hold nothing open, so the
 * openers look again for themselves. Once a folder is open, files in it are reached by descriptor
 * and bare name, so a later change to the path above cannot redirect them.
 */
#include "tools/tvxgen/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "tools/tvxgen/errno_text.h"

namespace tvxgen {

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string NeedsFolder(const std::string& shown) {
  return "needs " + Quoted(shown) + " as a folder, but the output folder holds a file there";
}

// Reads errno itself, so it has to be called right after the mkdir or mkdirat that failed.
std::string CannotMake(const std::string& shown) {
  return "needs the folder " + Quoted(shown) + ", which cannot be made: " + ErrnoText(errno);
}

// One write may take just a part: if 4 of 10 bytes go out, the next call offers the other 6. A
// count of 0 is a failure, as retrying it could loop forever. Empty contents succeed without a
// call.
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

// ".tvxgen-<random>.<suffix>": a fresh name for every attempt, so that a
// name made here never replaces a file, an output file of this run included.
std::string UniqueName(const char* suffix) {
  // Seeded once per process. A clash is unlikely but possible, which is why the callers draw
  // another name on EEXIST.
  static std::mt19937_64 random_names{std::random_device{}()};
  return ".tvxgen-" + std::to_string(random_names()) + "." + suffix;
}

// Checks that `folder` is a folder or can be made: the deepest part of it
// that exists is a folder.
bool CheckFolder(const std::string& folder, std::string* why) {
  struct stat info;
  if (stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    *why = "needs " + Quoted(folder) + " as a folder, but it is not one";
    return false;
  }
  if (errno != ENOENT && errno != ENOTDIR) {
    *why = "cannot be checked: " + Quoted(folder) + ": " + ErrnoText(errno);
    return false;
  }
  // Something on the way is missing or is no folder: the first part that
  // is not there says which.
  fs::path prefix;
  // For "out/a/b" where "out" is a folder, a missing "out/a" ends the walk with true, while a
  // plain file "out/a" is the part named in `why`.
  for (const fs::path& part : fs::path(folder)) {
    prefix /= part;
    if (stat(prefix.c_str(), &info) != 0) {
      if (errno == ENOENT) return true;  // made by the writer from here on
      *why = "cannot be checked: " + Quoted(prefix.string()) + ": " + ErrnoText(errno);
      return false;
    }
    if (!S_ISDIR(info.st_mode)) {
      *why = "needs " + Quoted(prefix.string()) + " as a folder, but it is not one";
      return false;
    }
  }
  // Reached when the parts are all folders although the first stat failed, as when another process
  // made the last one in between.
  return true;
}

}  // namespace

const char kNotARegularFile[] = "names something in the output folder that is not a regular file";

std::string ThroughLink(const std::string& shown) {
  return "would be written through the symbolic link " + Quoted(shown) + " in the output folder";
}

namespace {

// Where a path leads: the deepest folder on the way that exists (the kernel
// resolves that part, links and ".." included) and the rest of the path, in
// normal form, below it.
struct Place {
  bool found = false;  // false when nothing on the way can be looked at
  fs::path folder;
  FileIdentity folder_identity;
  fs::path rest;
};

// Climbs from the file's parent until a folder is found. For "o/x/m" with just "o" there,
// `missing` grows from {"m"} to {"m", "x"}, and the result is the folder "o" with the rest "x/m".
Place Resolve(const std::string& path) {
  const fs::path file(path);
  std::vector<fs::path> missing = {file.filename()};  // innermost first
  fs::path folder = file.parent_path();
  Place place;
  struct stat info;
  for (;;) {
    const fs::path shown = folder.empty() ? fs::path(".") : folder;
    if (stat(shown.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      fs::path rest;
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) rest /= *it;
      rest = rest.lexically_normal();
      // "x/../../m" with no "x" climbs above the folder found.
      if (rest.empty() || *rest.begin() != "..") {
        place.found = true;
        place.folder = shown;
        place.folder_identity = FileIdentity{info.st_dev, info.st_ino};
        place.rest = rest;
        return place;
      }
      // Here `rest` is "../m" in the example above: the ".." moves into `folder`, where the kernel
      // resolves it on the next round, and "m" goes back into `missing`, innermost first.
      missing.clear();
      for (auto part = ++rest.begin(); part != rest.end(); ++part) {
        missing.insert(missing.begin(), *part);
      }
      folder = shown / "..";
      continue;
    }
    // No parent is left to try, so `found` stays false.
    if (folder.empty() || folder == folder.root_path()) return place;
    missing.push_back(folder.filename());
    folder = folder.parent_path();
  }
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  const Place place = Resolve(path);
  // A path through a folder that is not there yet names no file.
  if (!place.found || std::distance(place.rest.begin(), place.rest.end()) != 1) {
    return std::nullopt;
  }
  struct stat info;
  // Follows a link at the path itself, so a link to a file gives that file's identity and a
  // dangling link gives nothing.
  if (stat((place.folder / place.rest).c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

std::string PlaceOf(const std::string& path) {
  const Place place = Resolve(path);
  if (!place.found) {
    // Nothing on the way can be looked at: the spelling is all there is.
    std::error_code ec;
    // The other form starts with a digit, so the "?" keeps the two from ever being equal.
    return "?" + fs::absolute(path, ec).lexically_normal().string();
  }
  // Device 5, inode 77 and the rest "x/m" give "5:77/x/m". The slashes matter: CheckNoFileOnTheWay
  // in output_set.cc finds a place below another by this prefix.
  return std::to_string(place.folder_identity.device) + ":" +
         std::to_string(place.folder_identity.inode) + "/" + place.rest.string();
}

// Takes ownership of `fd`, which must not be the descriptor already held, as that one is closed
// first. -1 just closes.
void Descriptor::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

std::vector<std::string> PathComponents(const std::string& relative) {
  std::vector<std::string> parts;
  size_t begin = 0;
  // With "<=" an empty string gives one empty part and "a/" gives {"a", ""}. The result thus has
  // at least one element, which output_set.cc needs for back() and size() - 1.
  while (begin <= relative.size()) {
    size_t end = relative.find('/', begin);
    if (end == std::string::npos) end = relative.size();
    parts.push_back(relative.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

int OpenFolder(const std::string& path, std::vector<std::string>* made, std::string* why) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  // A bare file name has an empty parent path, which stands for the current folder.
  const std::string folder = path.empty() ? "." : path;
  int fd = open(folder.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT && made != nullptr) {
    // Outermost first; the folders that are there refuse with EEXIST.
    fs::path prefix;
    for (const fs::path& part : fs::path(folder)) {
      prefix /= part;
      if (part.empty() || part == "." || part == "..") continue;
      if (mkdir(prefix.c_str(), 0777) == 0) {
        // Recorded at once, and just for folders this call made: Undo in output_set.cc removes
        // what is listed, also after a failure halfway, and must not touch folders that were there
        // before.
        made->push_back(prefix.string());
      } else if (errno != EEXIST) {
        *why = CannotMake(prefix.string());
        return -1;
      }
    }
    fd = open(folder.c_str(), kFlags);
  }
  if (fd < 0) *why = "cannot open the folder " + Quoted(folder) + ": " + ErrnoText(errno);
  return fd;
}

int OpenFolderBelow(int root_fd, const std::string& root, const std::vector<std::string>& parts,
                    size_t count, std::vector<std::string>* made, std::string* why) {
  // O_NOFOLLOW guards the last part of a path alone, so the parts are opened one by one, each
  // relative to the folder before it.
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  // A duplicate, because the loop closes the folder it leaves while `root_fd` stays the caller's.
  // With a `count` of 0 the duplicate itself is returned.
  Descriptor folder(dup(root_fd));
  if (folder.get() < 0) {
    *why = "cannot open the output folder " + Quoted(root) + ": " + ErrnoText(errno);
    return -1;
  }
  std::string shown;
  for (size_t i = 0; i < count; ++i) {
    shown += (i == 0 ? "" : "/") + parts[i];
    const char* name = parts[i].c_str();
    int fd = openat(folder.get(), name, kFlags);
    if (fd < 0 && errno == ENOENT && made != nullptr) {
      if (mkdirat(folder.get(), name, 0777) == 0) {
        made->push_back(root + "/" + shown);
      } else if (errno != EEXIST) {
        *why = CannotMake(shown);
        return -1;
      }
      // After EEXIST another process may have put something here; the same flags still refuse a
      // link.
      fd = openat(folder.get(), name, kFlags);
    }
    if (fd < 0) {
      // Saved because fstatat may overwrite errno. The look below just picks the wording; the part
      // is refused already.
      const int open_errno = errno;
      struct stat info;
      const bool found = fstatat(folder.get(), name, &info, AT_SYMLINK_NOFOLLOW) == 0;
      if (found && S_ISLNK(info.st_mode)) {
        *why = ThroughLink(shown);
      } else if (found && !S_ISDIR(info.st_mode)) {
        *why = NeedsFolder(shown);
      } else {
        *why = "cannot open the folder " + Quoted(shown) + ": " + ErrnoText(open_errno);
      }
      return -1;
    }
    folder.Reset(fd);
  }
  return folder.Release();
}

bool HoldsExactly(int folder_fd, const std::string& name, const std::string& contents,
                  bool follow_link) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the fstat below then
  // turns it down as no regular file.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow_link ? 0 : O_NOFOLLOW);
  Descriptor file(openat(folder_fd, name.c_str(), flags));
  if (file.get() < 0) return false;
  struct stat info;
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<size_t>(info.st_size) != contents.size()) {
    return false;
  }
  std::string buffer(contents.size(), '\0');
  size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = read(file.get(), buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the file became shorter after fstat.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return buffer == contents;
}

bool WriteTemporaryAt(int folder_fd, const std::string& contents, std::string* temporary,
                      std::string* why) {
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    *temporary = UniqueName("tmp");
    // O_EXCL makes the open fail if the name is taken, a link included. Just that case is worth
    // another name; other errors would come back.
    fd = openat(folder_fd, temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *why = "cannot get a temporary file beside it: " + ErrnoText(errno);
    temporary->clear();
    return false;
  }
  const bool written = WriteAll(fd, contents);
  const int write_errno = errno;
  // close can report a write error that came late, so its result counts too. It can also change
  // errno, hence the copy taken before it.
  const bool closed = close(fd) == 0;
  if (!written || !closed) {
    *why = "could not be written in full: " + ErrnoText(written ? errno : write_errno);
    unlinkat(folder_fd, temporary->c_str(), 0);
    temporary->clear();
    return false;
  }
  return true;
}

bool KeepFileAt(int folder_fd, const std::string& name, std::string* kept, std::string* why) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *kept = UniqueName("old");
    // A hard link leaves `name` in place until the new file is renamed over it. After the rename
    // below, `name` is gone for a while, so Place in output_set.cc checks which of the two
    // happened before it puts the old file back.
    if (linkat(folder_fd, name.c_str(), folder_fd, kept->c_str(), 0) == 0) return true;
    if (errno == EEXIST) continue;
    // A file system without hard links: the file steps aside until the new
    // one takes its name.
    if (renameat(folder_fd, name.c_str(), folder_fd, kept->c_str()) == 0) return true;
    break;
  }
  *why = "cannot be kept for a restore: " + ErrnoText(errno);
  kept->clear();
  return false;
}

bool CheckPath(const std::string& path, std::string* why) {
  const fs::path file(path);
  const fs::path name = file.filename();
  // "out/" has an empty file name.
  if (name.empty() || name == "." || name == "..") {
    *why = "names a folder, not a file";
    return false;
  }
  const std::string folder = file.parent_path().string();
  if (!CheckFolder(folder.empty() ? "." : folder, why)) return false;
  struct stat info;
  // Follows links: one to a folder is refused, one to a file passes, and a dangling one counts as
  // absent.
  if (stat(path.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return true;
    *why = "is a folder";
    return false;
  }
  if (errno == ENOENT) return true;
  *why = "cannot be checked: " + ErrnoText(errno);
  return false;
}

bool CheckPathUnderFolder(const std::string& root, const std::string& relative,
                          std::string* why) {
  if (!CheckFolder(root, why)) return false;
  const std::vector<std::string> parts = PathComponents(relative);
  std::string shown;
  for (size_t i = 0; i < parts.size(); ++i) {
    shown += (i == 0 ? "" : "/") + parts[i];
    struct stat info;
    // lstat looks at the link itself, where stat would report its target. The root was checked
    // with stat, so it may be a link.
    if (lstat((root + "/" + shown).c_str(), &info) != 0) {
      if (errno == ENOENT) return true;  // made by the writer from here on
      *why = "cannot be checked: " + Quoted(shown) + ": " + ErrnoText(errno);
      return false;
    }
    const bool last = i + 1 == parts.size();
    // Tested first, as a link is neither a folder nor a regular file here and would otherwise get
    // a less exact reason. For "a/b.h", "a" must then be a folder and "b.h" a regular file.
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

}  // namespace tvxgen
