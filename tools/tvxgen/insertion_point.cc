#include "tools/tvxgen/insertion_point.h"

namespace tvxgen {

bool InsertAtMarker(const std::string& point, const std::string& content, std::string* file) {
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

}  // namespace tvxgen
