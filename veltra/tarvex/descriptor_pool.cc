// DescriptorPool construction, settings and lookups over what the pool
// holds, its underlay and its fallback database.
#include "veltra/tarvex/descriptor_pool.h"

#include <memory>
#include <mutex>

namespace veltra::tarvex {

// Without a mutex, WithLock runs its body unlocked, so lookups here give no protection against a
// build on another thread.
DescriptorPool::DescriptorPool() : tables_(new PoolTables) {}

// Lookups in this pool may build files and so change its tables, which is why it gets a mutex. The
// reporting desk is made at once, as any lookup may have reports to deliver.
DescriptorPool::DescriptorPool(DescriptorDatabase* fallback_database,
                               ErrorCollector* error_collector)
    : mutex_(new std::mutex),
      fallback_database_(fallback_database),
      default_error_collector_(error_collector),
      tables_(new PoolTables),
      reporting_desk_(std::make_shared<ReportingDesk>()) {}

// The underlay is only pointed to and must outlive this pool.
DescriptorPool::DescriptorPool(const DescriptorPool* underlay)
    : underlay_(underlay), tables_(new PoolTables) {}

DescriptorPool::~DescriptorPool() {
  // Reports of this pool may still wait for delivery on a thread that holds
  // another pool's lock, or be in delivery on this thread, whose collector
  // destroys the pool; they are dropped from now on. The desk lives on with
  // them.
  if (reporting_desk_ != nullptr) {
    // The guard ends with this block, before the members are destroyed. The pool may hold the last
    // reference to the desk, and a mutex must not be destroyed while locked.
    std::lock_guard<std::recursive_mutex> reporting(reporting_desk_->mutex);
    reporting_desk_->closed = true;
  }
}

void DescriptorPool::AddUnusedImportTrackFile(const std::string& file_name, bool is_error) {
  // Adding a name again replaces its `is_error` flag.
  unused_import_track_files_[file_name] = is_error;
}

void DescriptorPool::ClearUnusedImportTrackFiles() { unused_import_track_files_.clear(); }

bool DescriptorPool::InternalIsFileLoaded(const std::string& name) const {
  // Looks only at what is already built and loads nothing, so false does not mean that
  // FindFileByName would fail.
  return WithLock("DescriptorPool::InternalIsFileLoaded",
                  [&] { return tables_->FindFile(name) != nullptr; });
}

void DescriptorPool::ClearFailureCaches() const {
  // Only fallback loading records failures. Clearing them at the start of a lookup lets a name
  // that failed before be tried again. The caller holds the mutex.
  if (fallback_database_ == nullptr) return;
  if (!tables_->known_bad_symbols_.empty()) tables_->known_bad_symbols_.clear();
  if (!tables_->known_bad_files_.empty()) tables_->known_bad_files_.clear();
}

Symbol PoolTables::FindSymbolInPool(const DescriptorPool* pool, TextPiece full_name,
                                    const char* entry_point) {
  PoolTables* tables = pool->tables_.get();
  // A quick path for names already built: it makes no build, so it has no reports to hand on and
  // can do without WithLock. It is taken only when no recorded failures are left to clear.
  if (pool->mutex_ != nullptr) {
    DescriptorPool::CheckLockNotHeld(pool, entry_point);
    std::lock_guard<std::mutex> lock(*pool->mutex_);
    if (tables->known_bad_files_.empty() && tables->known_bad_symbols_.empty()) {
      Symbol symbol = tables->FindSymbol(full_name);
      if (!symbol.IsNull()) return symbol;
    }
  }
  // The guard above has been released, as WithLock takes the same mutex. Another thread may have
  // built the symbol in between, so the tables are searched again before the underlay and the
  // fallback.
  return pool->WithLock(entry_point, [&] {
    pool->ClearFailureCaches();
    Symbol symbol = tables->FindSymbol(full_name);
    if (symbol.IsNull() && pool->underlay_ != nullptr) {
      symbol = FindSymbolInPool(pool->underlay_, full_name);
    }
    // True means only that a file was built that may hold the name, so the tables are asked once
    // more and the result can still be null.
    if (symbol.IsNull() && pool->TryLoadSymbolFromFallback(full_name.ToString())) {
      symbol = tables->FindSymbol(full_name);
    }
    return symbol;
  });
}

const FileDescriptor* DescriptorPool::FindFileByName(const std::string& name) const {
  return WithLock("DescriptorPool::FindFileByName", [&]() -> const FileDescriptor* {
    ClearFailureCaches();
    if (const FileDescriptor* file = tables_->FindFile(name)) return file;
    // The underlay comes before the fallback, so a file it already has is not built a second time
    // here. It answers under its own lock, if it has one.
    if (underlay_ != nullptr) {
      if (const FileDescriptor* file = underlay_->FindFileByName(name)) return file;
    }
    if (TryLoadFileFromFallback(name)) return tables_->FindFile(name);
    return nullptr;
  });
}

const FileDescriptor* DescriptorPool::FindFileContainingSymbol(
    const std::string& full_name) const {
  return WithLock("DescriptorPool::FindFileContainingSymbol", [&]() -> const FileDescriptor* {
    ClearFailureCaches();
    Symbol symbol = tables_->FindSymbol(full_name);
    // A symbol of whatever kind will do, as only its file is wanted.
    if (!symbol.IsNull()) return symbol.GetFile();
    if (underlay_ != nullptr) {
      if (const FileDescriptor* file = underlay_->FindFileContainingSymbol(full_name)) {
        return file;
      }
    }
    if (TryLoadSymbolFromFallback(full_name)) {
      symbol = tables_->FindSymbol(full_name);
      if (!symbol.IsNull()) return symbol.GetFile();
    }
    return nullptr;
  });
}

// The search stops at the first symbol with this name, whatever its kind. If this pool holds an
// enum under the name, the result is null even when the underlay has a message so named.
const Descriptor* DescriptorPool::FindMessageTypeByName(const std::string& full_name) const {
  return FindSymbolOfKind(full_name, "DescriptorPool::FindMessageTypeByName")
      .message_descriptor();
}

const FieldDescriptor* DescriptorPool::FindFieldByName(const std::string& full_name) const {
  const FieldDescriptor* field =
      FindSymbolOfKind(full_name, "DescriptorPool::FindFieldByName").field_descriptor();
  // Fields and extensions are the same kind of symbol, so the flag decides. FindExtensionByName
  // makes the opposite choice.
  return field != nullptr && !field->is_extension() ? field : nullptr;
}

const FieldDescriptor* DescriptorPool::FindExtensionByName(const std::string& full_name) const {
  const FieldDescriptor* field =
      FindSymbolOfKind(full_name, "DescriptorPool::FindExtensionByName").field_descriptor();
  return field != nullptr && field->is_extension() ? field : nullptr;
}

const OneofDescriptor* DescriptorPool::FindOneofByName(const std::string& full_name) const {
  return FindSymbolOfKind(full_name, "DescriptorPool::FindOneofByName").oneof_descriptor();
}

const EnumDescriptor* DescriptorPool::FindEnumTypeByName(const std::string& full_name) const {
  return FindSymbolOfKind(full_name, "DescriptorPool::FindEnumTypeByName").enum_descriptor();
}

const EnumValueDescriptor* DescriptorPool::FindEnumValueByName(
    const std::string& full_name) const {
  return FindSymbolOfKind(full_name, "DescriptorPool::FindEnumValueByName")
      .enum_value_descriptor();
}

const ServiceDescriptor* DescriptorPool::FindServiceByName(const std::string& full_name) const {
  return FindSymbolOfKind(full_name, "DescriptorPool::FindServiceByName").service_descriptor();
}

const MethodDescriptor* DescriptorPool::FindMethodByName(const std::string& full_name) const {
  return FindSymbolOfKind(full_name, "DescriptorPool::FindMethodByName").method_descriptor();
}

const FieldDescriptor* DescriptorPool::FindExtensionByNumber(const Descriptor* extendee,
                                                             int number) const {
  if (extendee->extension_range_count() == 0) return nullptr;
  // A quick look for extensions already built. The guard ends with this block, so that WithLock
  // can take the mutex again after a miss.
  if (mutex_ != nullptr) {
    CheckLockNotHeld(this, "DescriptorPool::FindExtensionByNumber");
    std::lock_guard<std::mutex> lock(*mutex_);
    if (const FieldDescriptor* field = tables_->FindExtension(extendee, number)) return field;
  }
  return WithLock("DescriptorPool::FindExtensionByNumber", [&]() -> const FieldDescriptor* {
    ClearFailureCaches();
    if (const FieldDescriptor* field = tables_->FindExtension(extendee, number)) return field;
    if (underlay_ != nullptr) {
      if (const FieldDescriptor* field = underlay_->FindExtensionByNumber(extendee, number)) {
        return field;
      }
    }
    // As with symbols, a successful load is followed by a fresh search of the tables, which may
    // still find nothing.
    if (TryLoadExtensionFromFallback(extendee, number)) {
      return tables_->FindExtension(extendee, number);
    }
    return nullptr;
  });
}

const FieldDescriptor* DescriptorPool::FindBuiltExtensionByNumber(const Descriptor* extendee,
                                                                  int number) const {
  if (extendee->extension_range_count() == 0) return nullptr;
  // Own extensions win over those of the underlay, which is asked through this same method and so
  // takes no lock either. The caller must see to the locking of this pool.
  if (const FieldDescriptor* field = tables_->FindExtension(extendee, number)) return field;
  if (underlay_ != nullptr) return underlay_->FindBuiltExtensionByNumber(extendee, number);
  return nullptr;
}

void DescriptorPool::FindAllExtensions(const Descriptor* extendee,
                                       std::vector<const FieldDescriptor*>* output) const {
  // Remembers what the caller had already collected: with 2 entries on entry, the list is cut back
  // to 2 if the pool is gone, and those 2 are kept.
  const size_t known = output->size();
  const bool pool_remains = WithLock("DescriptorPool::FindAllExtensions", [&] {
    ClearFailureCaches();
    // Loading comes first, so that the extensions it builds are in the tables when they are read
    // on the next line.
    TryLoadAllExtensionsFromFallback(extendee);
    tables_->FindAllExtensions(extendee, output);
    if (underlay_ != nullptr) underlay_->FindAllExtensions(extendee, output);
    // WithLock returns a value-initialized result, here false, when a collector destroyed the
    // pool; true therefore means it still exists.
    return true;
  });
  // What was appended went with the pool, which a collector destroyed.
  if (!pool_remains) output->resize(known);
}

Symbol DescriptorPool::LookupLazyName(TextPiece name) const {
  // ".foo.Bar" becomes "foo.Bar". Only one dot is removed, and the new piece is a view of the same
  // characters, not a copy.
  if (name.size() > 0 && name[0] == '.') name = TextPiece(name.data() + 1, name.size() - 1);
  return PoolTables::FindSymbolInPool(this, name, "DescriptorPool::LookupLazyName");
}

// Makes the same search as LookupLazyName but takes no lock on this pool: the caller holds the
// mutex, and a second attempt would deadlock. The underlay is another pool and is searched with
// its own locking.
Symbol DescriptorPool::LookupLazyNameLocked(TextPiece name) const {
  if (name.size() > 0 && name[0] == '.') name = TextPiece(name.data() + 1, name.size() - 1);
  ClearFailureCaches();
  Symbol symbol = tables_->FindSymbol(name);
  if (symbol.IsNull() && underlay_ != nullptr) {
    symbol = PoolTables::FindSymbolInPool(underlay_, name);
  }
  if (symbol.IsNull() && TryLoadSymbolFromFallback(name.ToString())) {
    symbol = tables_->FindSymbol(name);
  }
  return symbol;
}

// For "foo.Bar.baz" the prefixes tried are "foo.Bar", then "foo". A package does not count, since
// many files may add to it, while a message or enum is complete once built. The full name itself
// is not tested.
bool DescriptorPool::IsSubSymbolOfBuiltType(TextPiece full_name) const {
  // The index is signed because the loop ends by passing below 0.
  for (int64_t i = full_name.size() - 1; i >= 0; --i) {
    if (full_name[i] != '.') continue;
    Symbol symbol = tables_->FindSymbol(TextPiece(full_name.data(), i));
    if (!symbol.IsNull() && symbol.kind() != SymbolKind::PACKAGE) return true;
  }
  // Goes on to the underlay only when no prefix matched here; the fallback database is not
  // consulted.
  if (underlay_ != nullptr) return underlay_->IsSubSymbolOfBuiltType(full_name);
  return false;
}

}  // namespace veltra::tarvex
