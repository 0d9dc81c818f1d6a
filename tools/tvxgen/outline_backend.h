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

// The version of the outline's format, its "version" key: a reader checks
// it before it reads anything else. It grows whenever a key changes meaning
// or goes, so that a reader of another version refuses the outline instead
// of misreading it; TvxgenImportCheckStep.cmake reads this one.
inline constexpr int kOutlineVersion = 1;

// The outline of `files`, one JSON object (docs/tvxgen.md gives it in full):
//   {"version":1,
//    "files":[{"name":<registered path>,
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
// columns in bytes, as in tvxgen's messages. Names are JSON strings as
// JsonString writes them (json_writer.h): bytes that are no UTF-8 come as
// \udcXX.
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
