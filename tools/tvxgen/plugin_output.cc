#include "tools/tvxgen/plugin_output.h"

#include <filesystem>
#include <map>
#include <vector>

#include "tools/tvxgen/insertion_point.h"

namespace tvxgen {

namespace {

namespace fs = std::filesystem;

// The name as a path inside the output folder, in one spelling ("a/./b",
// "a//b" and "a/c/../b" are "a/b"), or empty with the reason in `why`. A
// ".." takes back the part before it as written: no symbolic link below the
// folder is followed, so "c" in "c/../b" is never looked at.
std::string SafeRelativePath(const std::string& name, std::string* why) {
  if (name.empty()) {
    *why = "has no name";
    return "";
  }
  if (name.find('\0') != std::string::npos) {
    *why = "holds a NUL character";
    return "";
  }
  const fs::path path(name);
  if (path.is_absolute() || name.front() == '/') {
    *why = "is an absolute path";
    return "";
  }
  const fs::path normal_path = path.lexically_normal();
  if (!normal_path.empty() && *normal_path.begin() == "..") {
    *why = "climbs out of the output folder";
    return "";
  }
  std::string normal = normal_path.generic_string();
  if (normal.empty() || normal == "." || normal.back() == '/') {
    *why = "names a folder, not a file";
    return "";
  }
  return normal;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

bool AddPluginOutput(const PluginResponse& response, const std::string& out_dir,
                     const std::string& owner, OutputSet* outputs, std::string* error) {
  std::map<std::string, std::string> contents;
  std::vector<std::string> order;
  std::vector<const PluginOutputFile*> to_own_files;
  std::vector<std::string> own_paths;
  for (const PluginOutputFile& entry : response.files) {
    std::string why;
    const std::string path = SafeRelativePath(entry.name, &why);
    if (path.empty()) {
      *error = "refused output file " + Quoted(entry.name) + ": it " + why;
      return false;
    }
    auto existing = contents.find(path);
    // An insertion into (or an append to) a file that tvxgen's own outputs
    // write in this folder, the C++ header of a named file say, goes into
    // that file.
    if (entry.has_insertion_point && existing == contents.end() &&
        outputs->WritesOwnFile(out_dir, path)) {
      to_own_files.push_back(&entry);
      own_paths.push_back(path);
      continue;
    }
    if (entry.has_insertion_point && entry.insertion_point.empty()) {
      // An append (GeneratorContext::OpenForAppend): the text goes at the
      // end of the file, which it starts when nothing was written yet.
      if (existing == contents.end()) {
        contents.emplace(path, entry.content);
        order.push_back(path);
      } else {
        existing->second += entry.content;
      }
      continue;
    }
    if (!entry.has_insertion_point) {
      if (existing != contents.end()) {
        *error = "output file " + Quoted(entry.name) + " written twice";
        return false;
      }
      contents.emplace(path, entry.content);
      order.push_back(path);
      continue;
    }
    if (existing == contents.end()) {
      *error = "insertion point " + Quoted(entry.insertion_point) + " of " + Quoted(entry.name) +
               ": the file was not written earlier in the response";
      return false;
    }
    if (!InsertAtMarker(entry.insertion_point, entry.content, &existing->second)) {
      *error =
          "unknown insertion point " + Quoted(entry.insertion_point) + " in " + Quoted(entry.name);
      return false;
    }
  }
  // "a" and "a/b" cannot both be files.
  for (const std::string& path : order) {
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      const std::string folder = path.substr(0, slash);
      if (contents.count(folder) != 0) {
        *error = "output files " + Quoted(folder) + " and " + Quoted(path) + ": " +
                 Quoted(folder) + " would have to be both a file and a folder";
        return false;
      }
    }
  }
  for (const std::string& path : order) {
    outputs->AddUnderFolder(out_dir, path, std::move(contents[path]), owner);
  }
  for (size_t i = 0; i < to_own_files.size(); ++i) {
    outputs->AddToOwnFile(out_dir, own_paths[i], to_own_files[i]->insertion_point,
                          to_own_files[i]->content, owner);
  }
  return true;
}

}  // namespace tvxgen
