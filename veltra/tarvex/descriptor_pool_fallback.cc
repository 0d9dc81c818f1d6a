// Loading missing files from a pool's fallback database.
//
// Each loader runs with the pool's mutex held. A name that the database
// cannot supply, or whose file fails to build, is remembered in the pool's
// failure caches for the rest of the current top-level lookup, so nested
// builds do not ask again. A database answer naming a file the pool already
// has counts as no answer: building it again could only fail or return the
// same file, and would not define what was asked for.
#include <memory>
#include <utility>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_builder.h"
#include "veltra/tarvex/descriptor_database.h"
#include "veltra/tarvex/descriptor_pool.h"

namespace veltra::tarvex {

bool DescriptorPool::TryLoadFileFromFallback(const std::string& name) const {
  if (fallback_database_ == nullptr) return false;
  if (tables_->known_bad_files_.count(name) != 0) return false;
  auto file = std::make_shared<FileDescriptorTvx>();
  if (!fallback_database_->FindFileByName(name, file.get()) ||
      BuildFileFromDatabase(std::move(file)) == nullptr) {
    tables_->known_bad_files_.insert(name);
    return false;
  }
  return true;
}

bool DescriptorPool::TryLoadSymbolFromFallback(const std::string& full_name) const {
  if (fallback_database_ == nullptr) return false;
  if (tables_->known_bad_symbols_.count(full_name) != 0) return false;
  auto file = std::make_shared<FileDescriptorTvx>();
  // When a prefix is already built, the symbol's definition is known and the
  // database is not asked.
  const bool loaded = !IsSubSymbolOfBuiltType(full_name) &&
                      fallback_database_->FindFileContainingSymbol(full_name, file.get()) &&
                      tables_->FindFile(file->name()) == nullptr &&
                      BuildFileFromDatabase(std::move(file)) != nullptr;
  if (!loaded) tables_->known_bad_symbols_.insert(full_name);
  return loaded;
}

bool DescriptorPool::TryLoadExtensionFromFallback(const Descriptor* extendee, int number) const {
  if (fallback_database_ == nullptr) return false;
  auto file = std::make_shared<FileDescriptorTvx>();
  if (!fallback_database_->FindFileContainingExtension(extendee->full_name(), number,
                                                       file.get())) {
    return false;
  }
  if (tables_->FindFile(file->name()) != nullptr) return false;
  return BuildFileFromDatabase(std::move(file)) != nullptr;
}

void DescriptorPool::TryLoadAllExtensionsFromFallback(const Descriptor* extendee) const {
  if (fallback_database_ == nullptr) return;
  if (tables_->extensions_loaded_from_db_.count(extendee) != 0) return;
  std::vector<int32_t> numbers;
  if (!fallback_database_->FindAllExtensionNumbers(extendee->full_name(), &numbers)) return;
  for (int32_t number : numbers) {
    if (tables_->FindExtension(extendee, number) == nullptr) {
      TryLoadExtensionFromFallback(extendee, number);
    }
  }
  tables_->extensions_loaded_from_db_.insert(extendee);
}

const FileDescriptor* DescriptorPool::BuildFileFromDatabase(
    std::shared_ptr<const FileDescriptorTvx> proto) const {
  if (tables_->known_bad_files_.count(proto->name()) != 0) return nullptr;
  DescriptorBuilder builder(this, tables_.get(), default_error_collector_);
  const FileDescriptor* result = builder.BuildFile(proto);
  if (result == nullptr) tables_->known_bad_files_.insert(proto->name());
  return result;
}

}  // namespace veltra::tarvex
