// Back end 4: the outline of the named files that a build step reads instead
// of reading schema text itself: each file's import statements (what each
// names and where it stands) and its extensions (the type each extends, its
// number and where the number stands), as tvxgen's own lexer and resolver
// found them, and what its C++ classes define in its package's namespace.
// tvxgen_cpp_sources() checks a call's imports, and the extension numbers,
// file stems and types of its calls against each other, with it
// (cmake/TvxgenImportCheck.cmake).
#ifndef TOOLS_TVXGEN_OUTLINE_BACKEND_H_
#define TOOLS_TVXGEN_OUTLINE_BACKEND_H_

#include <string>
#include <vector>

#include "tools/tvxgen/backend.h"
#include "tools/tvxgen/schema.h"

namespace tvxgen {

// The outline of `files`, one JSON object:
//   {"files":[{"name":<registered path>,
//              "imports":[{"name":<registered path>,"line":L,"column":C},...],
//              "extensions":[{"name":<full name>,"extendee":<full name>,
//                             "number":N,"line":L,"column":C},...],
//              "package":<package>,"stem":<C++ file stem>,
//              "types":[<full name>,...],"type_places":["L:C",...]},...]}
// An import's name is the registered path it names (its normal form) and its
// place that of its `import` word; an extension's place is that of its
// number. "stem" is what the file's per-file C++ symbols are named after
// (FileStem, cpp_names.h), and "types" are its top-level messages, enums and
// services, "type_places" the place of each one's first word, in the same
// order (plain strings, which a build step reads in one pass: a full name
// holds no quote or backslash): two files of one package with one stem, or
// one type, define the same C++ symbols. Lines and columns count from 1,
// columns in bytes, as in tvxgen's messages.
std::string OutlineJson(const std::vector<const File*>& files);

class OutlineBackend : public Backend {
 public:
  explicit OutlineBackend(std::string out_path) : out_path_(std::move(out_path)) {}
  void Generate(const std::vector<const File*>& targets, OutputSet* outputs) override;

 private:
  std::string out_path_;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_OUTLINE_BACKEND_H_
