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
      case State::kFailed:
        return nullptr;
      case State::kLoading:
        diagnostics_->Add(importer != nullptr ? importer->display_path : registered_path, pos,
                          "import cycle: \"" + registered_path + "\" imports itself through \"" +
                              (importer != nullptr ? importer->registered_path : "") + "\"");
        return nullptr;
    }
  }
  Entry& entry = entries_[registered_path];
  std::optional<SourceText> source = tree_->Open(registered_path);
  if (!source) {
    entry.state = State::kFailed;
    if (importer != nullptr) {
      diagnostics_->Add(importer->display_path, pos,
                        "cannot read imported file \"" + registered_path + "\"");
    } else {
      diagnostics_->Add(registered_path, SourcePos{}, "cannot read file");
    }
    return nullptr;
  }
  std::unique_ptr<File> file =
      ParseSchema(source->contents, registered_path, source->display_path, diagnostics_);
  if (file == nullptr) {
    entries_[registered_path].state = State::kFailed;
    return nullptr;
  }
  bool imports_ok = true;
  for (Import& import : file->imports) {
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
  order_.push_back(done.file.get());
  return done.file.get();
}

bool SchemaSet::Resolve() {
  if (resolved_) return diagnostics_->empty();
  resolved_ = true;
  Resolver resolver(diagnostics_);
  for (const File* file : order_) resolver.AddFile(const_cast<File*>(file));
  return resolver.ResolveAll() && diagnostics_->empty();
}

const File* SchemaSet::Find(const std::string& registered_path) const {
  auto found = entries_.find(registered_path);
  if (found == entries_.end() || found->second.state != State::kLoaded) return nullptr;
  return found->second.file.get();
}

}  // namespace tvxgen
