// Loading missing files from a pool's fallback database.
//
// Each loader runs with the pool's mutex held. A name that the database
// cannot supply, or whose file fails to build, is remembered in the pool's
// failure caches for the rest of the current top-level lookup, so nested
// builds do not ask again.
//
// Fetching a description from the database and building it needs the
// descriptor-schema messages and the descriptor builder; until those are
// part of the runtime, a pool has no way to build a fetched file, so every
// loader answers that nothing was loaded.
#include "veltra/tarvex/descriptor_pool.h"

namespace veltra::tarvex {

bool DescriptorPool::TryLoadFileFromFallback(const std::string& name) const {
  if (fallback_database_ == nullptr) return false;
  if (tables_->known_bad_files_.count(name) != 0) return false;
  // The database is asked for the file here, and the answer is built with
  // BuildFileFromDatabase; a refusal or a failed build marks the name bad.
  tables_->known_bad_files_.insert(name);
  return false;
}

bool DescriptorPool::TryLoadSymbolFromFallback(const std::string& full_name) const {
  if (fallback_database_ == nullptr) return false;
  if (tables_->known_bad_symbols_.count(full_name) != 0) return false;
  // When a prefix is already built, the symbol's definition is known and the
  // database is not asked.
  if (!IsSubSymbolOfBuiltType(full_name)) {
    // Here the database is asked for the file defining the symbol (a file
    // this pool already has counts as no answer) and that file is built.
  }
  tables_->known_bad_symbols_.insert(full_name);
  return false;
}

bool DescriptorPool::TryLoadExtensionFromFallback(const Descriptor* extendee, int number) const {
  (void)extendee;
  (void)number;
  if (fallback_database_ == nullptr) return false;
  // The database is asked for the file declaring the extension; nothing is
  // cached.
  return false;
}

void DescriptorPool::TryLoadAllExtensionsFromFallback(const Descriptor* extendee) const {
  if (fallback_database_ == nullptr) return;
  if (tables_->extensions_loaded_from_db_.count(extendee) != 0) return;
  // The database is asked for every extension number of the type; when it
  // answers, each number without an entry is loaded and the type recorded
  // in extensions_loaded_from_db_.
}

}  // namespace veltra::tarvex
