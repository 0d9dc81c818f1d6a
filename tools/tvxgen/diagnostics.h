// Problems found while reading and checking schema files. Each problem is one
// line "file:line:column: message", control characters and bytes that are no
// UTF-8 in it escaped (shown_text.h); the tool prints them and exits with 1.
// Warnings, lines "file:line:column: warning: message", are printed too but
// fail nothing.
#ifndef TOOLS_TVXGEN_DIAGNOSTICS_H_
#define TOOLS_TVXGEN_DIAGNOSTICS_H_

#include <string>
#include <vector>

namespace tvxgen {

// A place in a schema file, 1-based. Line 0 means "the file as a whole".
struct SourcePos {
  int line = 0;
  int column = 0;
};

struct Diagnostic {
  std::string file;  // the path shown to the user
  SourcePos pos;
  std::string message;

  std::string ToString() const;
};

class Diagnostics {
 public:
  void Add(const std::string& file, SourcePos pos, std::string message);
  void AddWarning(const std::string& file, SourcePos pos, std::string message);
  void Append(const Diagnostics& other);
  // Whether there is no problem; warnings do not count.
  bool empty() const { return list_.empty(); }
  size_t size() const { return list_.size(); }
  const std::vector<Diagnostic>& list() const { return list_; }
  // All problems, one per line.
  std::string ToString() const;
  // All warnings, one per line.
  std::string WarningsToString() const;

 private:
  std::vector<Diagnostic> list_;
  std::vector<Diagnostic> warnings_;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_DIAGNOSTICS_H_
