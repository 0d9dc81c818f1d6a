#include "tools/tvxgen/source_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace tvxgen {

namespace fs = std::filesystem;

namespace {

// A registered path must stay inside its root: relative, without "..".
bool IsSafeRelativePath(const std::string& path) {
  if (path.empty()) return false;
  fs::path p(path);
  if (p.is_absolute()) return false;
  for (const auto& part : p) {
    if (part == "..") return false;
  }
  return true;
}

// The regular file at `path`, read whole. Nothing when there is none, with
// the errno in `error` (ENOENT also for a path through something that is
// not a folder; EISDIR or EINVAL for a folder or another kind of file).
std::optional<SourceText> ReadRegularFile(const fs::path& path, int* error) {
  // O_NONBLOCK: a FIFO must not hold the run up before it is refused.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = errno == ENOTDIR ? ENOENT : errno;
    return std::nullopt;
  }
  struct stat info;
  SourceText text;
  *error = 0;
  if (fstat(fd, &info) != 0) {
    *error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    *error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    *error = EINVAL;
  } else {
    text.device = info.st_dev;
    text.inode = info.st_ino;
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) *error = errno;
      if (n <= 0) break;
      text.contents.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  if (*error != 0) return std::nullopt;
  return text;
}

fs::path Normalized(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  return absolute.lexically_normal();
}

// `path` relative to `root` when it lies inside it.
std::optional<fs::path> RelativeInside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r) {
    if (r->empty()) continue;  // trailing separator
    if (p == path.end() || *p != *r) return std::nullopt;
    ++p;
  }
  fs::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  if (rest.empty()) return std::nullopt;
  return rest;
}

}  // namespace

std::optional<std::string> SourceTree::ImportedPath(const std::string& written,
                                                    std::string* why) const {
  const fs::path path(written);
  const fs::path normal = path.lexically_normal();
  if (IsSafeRelativePath(written)) return normal.generic_string();
  if (written.empty()) {
    *why = "is refused: an import names a file by its path below an -I root, not by an empty "
           "text";
    return std::nullopt;
  }
  const bool absolute = path.is_absolute();
  *why = std::string("is refused: an import names a file by its path below an -I root, ") +
         (absolute ? "not by an absolute path" : "which holds no \"..\" part");
  std::optional<std::string> form = RegisteredPathFor(written);
  // "sub/../a.tvx" that stays inside its root is "a.tvx" there.
  if (!form && !absolute && *normal.begin() != "..") form = normal.generic_string();
  if (form) {
    *why += ": write \"" + *form + "\"";
  } else {
    const std::string roots = DescribedRoots();
    *why += std::string(absolute ? ", and the file lies under no -I root" : "") +
            (roots.empty() ? "" : " (" + roots + ")") +
            ": write the file's path below a root, adding the folder that holds it as one";
  }
  return std::nullopt;
}

std::string DescribeRoots(const std::vector<std::string>& roots) {
  std::string names;
  for (size_t i = 0; i < roots.size(); ++i) {
    names += (i == 0 ? "\"" : i + 1 == roots.size() ? " and \"" : ", \"") + roots[i] + "\"";
  }
  return (roots.size() == 1 ? "the root is " : "the roots are ") + names;
}

DiskSourceTree::Found DiskSourceTree::Find(const std::string& registered_path) const {
  Found found;
  if (!IsSafeRelativePath(registered_path)) return found;
  for (const std::string& root : roots_) {
    const fs::path candidate = fs::path(root) / registered_path;
    int error = 0;
    found.text = ReadRegularFile(candidate, &error);
    // Only a file that is not there lets a later root give one: a file
    // there that this user cannot read (or that is no regular file) is the
    // one another user would get, so it stops the search.
    if (!found.text && error == ENOENT) continue;
    found.held = true;
    found.path = candidate.lexically_normal().string();
    found.error = error;
    if (found.text) found.text->display_path = found.path;
    return found;
  }
  return found;
}

std::optional<SourceText> DiskSourceTree::Open(const std::string& registered_path) const {
  return Find(registered_path).text;
}

std::string DiskSourceTree::Found::Problem() const {
  const std::string shown = "\"" + path + "\"";
  if (error == EISDIR) return shown + " is a folder";
  if (error == EINVAL) return shown + " is not a regular file";
  return shown + ": " + ErrnoText(error);
}

std::string DiskSourceTree::WhyNotOpened(const std::string& registered_path) const {
  const Found found = Find(registered_path);
  if (found.held && !found.text) return "cannot be read: " + found.Problem();
  return "is not found under any -I root (" + DescribeRoots(roots_) + ")";
}

std::optional<std::string> DiskSourceTree::RegisteredPathOf(const std::string& path) const {
  const fs::path target = Normalized(path);
  std::error_code ec;
  if (fs::is_regular_file(target, ec)) {
    std::optional<fs::path> best;
    size_t best_depth = 0;
    for (const std::string& root : roots_) {
      fs::path normal_root = Normalized(root);
      auto relative = RelativeInside(target, normal_root);
      if (!relative) continue;
      size_t depth = 0;
      for (const auto& part : normal_root) depth += part.empty() ? 0 : 1;
      if (!best || depth > best_depth) {
        best = relative;
        best_depth = depth;
      }
    }
    if (best) return best->generic_string();
  }
  // Not under a root: maybe a registered path already.
  if (IsSafeRelativePath(path)) {
    for (const std::string& root : roots_) {
      if (fs::is_regular_file(fs::path(root) / path, ec)) {
        return fs::path(path).lexically_normal().generic_string();
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> DiskSourceTree::RegisteredPathFor(const std::string& written) const {
  if (fs::path(written).is_absolute()) return RegisteredPathOf(written);
  std::error_code ec;
  for (const std::string& root : roots_) {
    const fs::path candidate = fs::path(root) / written;
    if (fs::is_regular_file(candidate, ec)) return RegisteredPathOf(candidate.string());
  }
  return std::nullopt;
}

std::optional<SourceText> MemorySourceTree::Open(const std::string& registered_path) const {
  auto it = files_.find(registered_path);
  if (it == files_.end()) return std::nullopt;
  return SourceText{it->second, registered_path};
}

}  // namespace tvxgen
