#include "tools/tvxgen/source_tree.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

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

std::optional<std::string> ReadRegularFile(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream contents;
  contents << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return contents.str();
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

std::optional<SourceText> DiskSourceTree::Open(const std::string& registered_path) const {
  if (!IsSafeRelativePath(registered_path)) return std::nullopt;
  for (const std::string& root : roots_) {
    fs::path candidate = fs::path(root) / registered_path;
    if (auto contents = ReadRegularFile(candidate)) {
      return SourceText{std::move(*contents), candidate.lexically_normal().string()};
    }
  }
  return std::nullopt;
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

std::optional<SourceText> MemorySourceTree::Open(const std::string& registered_path) const {
  auto it = files_.find(registered_path);
  if (it == files_.end()) return std::nullopt;
  return SourceText{it->second, registered_path};
}

}  // namespace tvxgen
