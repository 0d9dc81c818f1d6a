#include "tools/tvxgen/cpp_backend.h"

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "tools/tvxgen/cpp_file.h"
#include "tools/tvxgen/cpp_name_check.h"
#include "tools/tvxgen/cpp_names.h"

namespace tvxgen {

namespace {

// The per-file symbols of generated code are named after the file's stem
// within its package's namespace, so two files with one stem in one package
// would define the same symbols: the link would fail far from the cause.
bool CheckStemsAreUnique(const std::vector<const File*>& targets, Diagnostics* diagnostics) {
  std::map<std::pair<std::string, std::string>, const File*> owners;
  bool unique = true;
  for (const File* file : FilesOfTheRun(targets)) {
    auto [it, inserted] = owners.emplace(std::make_pair(file->package, FileStem(*file)), file);
    if (inserted) continue;
    diagnostics->Add(file->display_path, SourcePos{},
                     "\"" + it->second->display_path + "\" and \"" + file->display_path +
                         "\" would both define the C++ symbols of the file stem \"" +
                         FileStem(*file) + "\" in " +
                         (file->package.empty() ? std::string("no package")
                                                : "package \"" + file->package + "\"") +
                         ": rename one of them (the stem is the file name without the folder, "
                         "\".tvx\", \"_\", \"-\" and \".\")");
    unique = false;
  }
  return unique;
}

// Generated files include each other by registered path and record it in a
// string literal: a path with a quote, a backslash or a control character
// cannot be written there as it is.
bool CheckPathsCanBeIncluded(const std::vector<const File*>& targets, Diagnostics* diagnostics) {
  bool fine = true;
  for (const File* file : FilesOfTheRun(targets)) {
    for (unsigned char c : file->registered_path) {
      if (c != '"' && c != '\\' && c >= 0x20 && c != 0x7f) continue;
      diagnostics->Add(file->display_path, SourcePos{},
                       "the registered path \"" + file->registered_path +
                           "\" holds a quote, backslash or control character, which C++ output "
                           "(--cpp_out) cannot include: rename the file");
      fine = false;
      break;
    }
  }
  return fine;
}

}  // namespace

bool CheckCppSupport(const std::vector<const File*>& targets, Diagnostics* diagnostics) {
  const size_t before = diagnostics->size();
  // Names are checked only once every file has symbols of its own.
  const bool names_fit = CheckPathsCanBeIncluded(targets, diagnostics) &&
                         CheckStemsAreUnique(targets, diagnostics) &&
                         CheckCppNames(targets, diagnostics);
  return names_fit && diagnostics->size() == before;
}

void CppBackend::Generate(const std::vector<const File*>& targets, OutputSet* outputs) {
  CppOptions options = options_;
  PlanTableParse(targets, &options);
  // A file that already holds what would be written keeps its time (see
  // OutputSet::Add): a rebuild after an unrelated schema edit recompiles only
  // what depends on the edit.
  // One plan for every file of the run: it names types of all of them.
  const auto plan = std::make_shared<const CppOptions>(std::move(options));
  for (const File* file : targets) {
    outputs->AddGenerated(out_dir_ + "/" + HeaderPath(*file),
                          [file, plan] { return GenerateCppHeader(*file, *plan); });
    outputs->AddGenerated(out_dir_ + "/" + SourcePath(*file),
                          [file, plan] { return GenerateCppSource(*file, *plan); });
  }
}

}  // namespace tvxgen
