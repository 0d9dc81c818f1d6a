#include "tools/tvxgen/plugin_output.h"

#include <filesystem>
#include <map>
#include <vector>


namespace tvxgen {

namespace {

namespace fs = std::filesystem;

// The name as a path inside the output folder, in one spelling ("a/./b" and
// "a//b" are "a/b"), or empty with the reason in `why`.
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
  for (const fs::path& part : path) {
    if (part == "..") {
      *why = "climbs out of the output folder";
      return "";
    }
  }
  std::string normal = path.lexically_normal().generic_string();
  if (normal.empty() || normal == "." || normal.back() == '/') {
    *why = "names a folder, not a file";
    return "";
  }
  return normal;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Inserts `content` before the line of `file` that holds the marker of
// `point`, indenting each inserted line as the marker line is indented.
bool Insert(const std::string& point, const std::string& content, std::string* file) {
  const std::string marker = "@@tvx_insertion_point(" + point + ")";
  const size_t found = file->find(marker);
  if (found == std::string::npos) return false;
  const size_t line_start =
      file->rfind('\n', found) == std::string::npos ? 0 : file->rfind('\n', found) + 1;
  const size_t indent_end = file->find_first_not_of(" \t", line_start);
  const std::string indent = file->substr(line_start, indent_end - line_start);
  std::string text;
  size_t begin = 0;
  while (begin < content.size()) {
    size_t end = content.find('\n', begin);
    end = end == std::string::npos ? content.size() : end + 1;
    // Blank lines stay blank.
    if (content[begin] != '\n') text += indent;
    text.append(content, begin, end - begin);
    begin = end;
  }
  if (!text.empty() && text.back() != '\n') text += '\n';
  file->insert(line_start, text);
  return true;
}

}  // namespace

bool AddPluginOutput(const PluginResponse& response, const std::string& out_dir,
                     const std::string& owner, OutputSet* outputs, std::string* error) {
  std::map<std::string, std::string> contents;
  std::vector<std::string> order;
  for (const PluginOutputFile& entry : response.files) {
    std::string why;
    const std::string path = SafeRelativePath(entry.name, &why);
    if (path.empty()) {
      *error = "refused output file " + Quoted(entry.name) + ": it " + why;
      return false;
    }
    auto existing = contents.find(path);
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
    if (!Insert(entry.insertion_point, entry.content, &existing->second)) {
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
  return true;
}

}  // namespace tvxgen
