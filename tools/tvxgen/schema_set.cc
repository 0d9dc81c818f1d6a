/*
 * Loads a schema file depth first through its imports, then resolves the whole set at once.
 * LoadFrom moves each entry from kLoading to kLoaded or kFailed, and a file joins order_ only
 * after its imports have loaded, so Resolve hands files on with dependencies first. Resolve does
 * its work once, so files must be loaded before the first call.
 */
#include "tools/tvxgen/schema_set.h"

#include "tools/tvxgen/parser.h"
#include "tools/tvxgen/resolver.h"

namespace tvxgen {

SchemaSet::~SchemaSet() = default;

const File* SchemaSet::Load(const std::string& registered_path) {
  return LoadFrom(registered_path, nullptr, SourcePos{});
}

const File* SchemaSet::LoadFrom(const std::string& registered_path, const File* importer,
                                SourcePos pos) {
  auto found = entries_.find(registered_path);
  if (found != entries_.end()) {
    switch (found->second.state) {
      case State::kLoaded:
        return found->second.file.get();
      // The failure was reported when it was first met; a further importer gets null without a
      // second message and fails in turn.
      case State::kFailed:
        return nullptr;
      // The entry's imports are still being walked further up the call stack. If a.tvx imports
      // b.tvx and that imports a.tvx, the second request for a.tvx lands here, the error points at
      // the import in b.tvx, and the null fails b.tvx, then a.tvx.
      case State::kLoading:
        diagnostics_->Add(importer != nullptr ? importer->display_path : registered_path, pos,
                          "import cycle: \"" + registered_path + "\" imports itself through \"" +
                              (importer != nullptr ? importer->registered_path : "") + "\"");
        return nullptr;
    }
  }
  // Creates the entry as kLoading before any import is followed; without that mark a cycle would
  // recurse without end.
  Entry& entry = entries_[registered_path];
  std::optional<SourceText> source = tree_->Open(registered_path);
  if (!source) {
    entry.state = State::kFailed;
    const std::string why = tree_->WhyNotOpened(registered_path);
    if (importer != nullptr) {
      diagnostics_->Add(importer->display_path, pos,
                        "imported file \"" + registered_path + "\" " + why);
    } else {
      diagnostics_->Add(registered_path, SourcePos{}, why);
    }
    return nullptr;
  }
  // Noted before parsing, so that a file that fails to parse is still listed in read_. A file that
  // is not on a disk has both numbers 0 and is left out.
  if (source->device != 0 || source->inode != 0) {
    read_.push_back(SourceText{"", source->display_path, source->device, source->inode});
  }
  std::unique_ptr<File> file =
      ParseSchema(source->contents, registered_path, source->display_path, diagnostics_);
  if (file == nullptr) {
    entries_[registered_path].state = State::kFailed;
    return nullptr;
  }
  // A bad import does not stop the loop, so one run reports the problems of the remaining imports
  // too.
  bool imports_ok = true;
  for (Import& import : file->imports) {
    // One file is one file however the import spells it: the statement's
    // path becomes the registered path it names, which the description,
    // the generated #include and the outline carry.
    std::string why;
    std::optional<std::string> path = tree_->ImportedPath(import.path, &why);
    if (!path) {
      diagnostics_->Add(file->display_path, import.pos,
                        "imported file \"" + import.path + "\" " + why);
      imports_ok = false;
      continue;
    }
    import.path = std::move(*path);
    import.file = LoadFrom(import.path, file.get(), import.pos);
    if (import.file == nullptr) imports_ok = false;
  }
  // The map may have grown while loading imports; look the entry up again.
  Entry& done = entries_[registered_path];
  if (!imports_ok) {
    done.state = State::kFailed;
    return nullptr;
  }
  done.state = State::kLoaded;
  done.file = std::move(file);
  // If a imports b and c, the order is b, c, a. The raw pointer stays valid because entries_ owns
  // the file and drops no entry.
  order_.push_back(done.file.get());
  return done.file.get();
}

bool SchemaSet::Resolve(SchemaJudge* judge) {
  if (resolved_) return diagnostics_->empty();
  resolved_ = true;
  std::vector<File*> files;
  // The files are owned as non-const in entries_, so casting away the const of order_ is well
  // defined; the resolver takes them as mutable.
  for (const File* file : order_) files.push_back(const_cast<File*>(file));
  if (judge == nullptr) {
    Resolver resolver(diagnostics_);
    for (File* file : files) resolver.AddFile(file);
    return resolver.ResolveAll() && diagnostics_->empty();
  }
  // What the description cannot carry is refused before anything is judged.
  Diagnostics front_end;
  Diagnostics unexpressible;
  // Ordinary problems wait in front_end until the judge has accepted the files.
  Resolver resolver(&front_end, &unexpressible);
  for (File* file : files) resolver.AddFile(file);
  const bool resolved = resolver.ResolveAll();
  if (!unexpressible.empty()) {
    diagnostics_->Append(unexpressible);
    return false;
  }
  Diagnostics verdict;
  const bool accepted = judge->Judge(files, &verdict);
  // The judge's warnings stand whatever its verdict.
  diagnostics_->Append(verdict);
  if (!accepted) return false;
  diagnostics_->Append(front_end);
  return resolved && diagnostics_->empty();
}

const File* SchemaSet::Find(const std::string& registered_path) const {
  auto found = entries_.find(registered_path);
  // A failed entry has no file to give and looks like an unknown path.
  if (found == entries_.end() || found->second.state != State::kLoaded) return nullptr;
  return found->second.file.get();
}

}  // namespace tvxgen
