// Loads schema files with their imports and resolves them into one set in
// which every name is known. Problems go to the Diagnostics given.
#ifndef TOOLS_TVXGEN_SCHEMA_SET_H_
#define TOOLS_TVXGEN_SCHEMA_SET_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/tvxgen/diagnostics.h"
#include "tools/tvxgen/schema.h"
#include "tools/tvxgen/schema_judge.h"
#include "tools/tvxgen/source_tree.h"

namespace tvxgen {

class SchemaSet {
 public:
  SchemaSet(const SourceTree* tree, Diagnostics* diagnostics)
      : tree_(tree), diagnostics_(diagnostics) {}
  SchemaSet(const SchemaSet&) = delete;
  SchemaSet& operator=(const SchemaSet&) = delete;
  ~SchemaSet();

  // Loads the file registered as `registered_path` and, recursively, its
  // imports. Returns null after reporting why when it cannot be read or
  // parsed. A file is loaded once however often it is asked for.
  const File* Load(const std::string& registered_path);

  // Resolves every loaded file: full names, field types, defaults and the
  // options tvxgen encodes itself. False when any problem was found.
  //
  // With a judge, the judge decides: its refusals are the ones reported, and
  // the front end's own problems only when the judge accepts the files (they
  // are then things tvxgen itself cannot express).
  [[nodiscard]] bool Resolve(SchemaJudge* judge = nullptr);

  // A loaded file, or null.
  const File* Find(const std::string& registered_path) const;

  // Loaded files, each after the files it imports.
  const std::vector<const File*>& files() const { return order_; }

  // Every file read from a disk, loaded or not, as Open gave it (without its
  // contents), so that no output replaces one.
  const std::vector<SourceText>& read_files() const { return read_; }

 private:
  enum class State { kLoading, kLoaded, kFailed };
  struct Entry {
    State state = State::kLoading;
    std::unique_ptr<File> file;
  };
  // `importer`/`pos` name the import statement, or are null for a root file.
  const File* LoadFrom(const std::string& registered_path, const File* importer,
                       SourcePos pos);

  const SourceTree* tree_;
  Diagnostics* diagnostics_;
  std::map<std::string, Entry> entries_;
  std::vector<const File*> order_;
  std::vector<SourceText> read_;
  bool resolved_ = false;
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_SCHEMA_SET_H_
