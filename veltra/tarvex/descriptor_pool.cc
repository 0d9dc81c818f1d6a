// DescriptorPool construction, settings and lookups over what the pool
// holds, its underlay and its fallback database.
#include "veltra/tarvex/descriptor_pool.h"

#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/message.h"

namespace veltra::tarvex {

// ------------------------------------------------------------ the pool lock

#ifdef TARVEX_CHECK_POOL_LOCKS
namespace {
// The pool locks this thread holds, innermost first, linked through
// MaybeLock::outer_.
thread_local const void* held_pool_locks = nullptr;
}  // namespace
#endif

void DescriptorPool::CheckLockNotHeld(const DescriptorPool* pool, const char* entry_point) {
#ifdef TARVEX_CHECK_POOL_LOCKS
  if (pool->mutex_ == nullptr) return;
  for (const auto* held = static_cast<const MaybeLock*>(held_pool_locks); held != nullptr;
       held = held->outer_) {
    if (held->pool_ != pool) continue;
    TVX_LOG(FATAL)
        .AppendText("CHECK failed: pool lock not held by this thread: ")
        .AppendString(entry_point)
        .AppendText(" was called by a thread that already holds this pool's lock (taken by ")
        .AppendString(held->entry_point_)
        .AppendText("); it would wait for itself for ever.");
  }
#else
  (void)pool;
  (void)entry_point;
#endif
}

DescriptorPool::MaybeLock::MaybeLock(const DescriptorPool* pool, const char* entry_point)
    : pool_(pool->mutex_ != nullptr ? pool : nullptr) {
  if (pool_ == nullptr) return;
  CheckLockNotHeld(pool_, entry_point);
  pool_->mutex_->lock();
#ifdef TARVEX_CHECK_POOL_LOCKS
  entry_point_ = entry_point;
  outer_ = static_cast<const MaybeLock*>(held_pool_locks);
  held_pool_locks = this;
#else
  (void)entry_point;
#endif
}

DescriptorPool::MaybeLock::~MaybeLock() {
  if (pool_ == nullptr) return;
#ifdef TARVEX_CHECK_POOL_LOCKS
  held_pool_locks = outer_;
#endif
  std::vector<DeferredReport> reports;
  if (!pool_->deferred_reports_.empty()) reports.swap(pool_->deferred_reports_);
  pool_->mutex_->unlock();
  if (!reports.empty()) pool_->DeliverDeferredReports(std::move(reports));
}

void DescriptorPool::DeliverDeferredReports(std::vector<DeferredReport> reports) const {
  // Printing the messages may look extensions up in this pool, and so may
  // the collector: the lock is free again. Lookups that fail builds on
  // several threads deliver from those threads, so a collector of a shared
  // pool may be called from several threads at once.
  for (DeferredReport& report : reports) {
    if (report.unparsed != nullptr) {
      report.text += UnparsedOptionsText(*report.unparsed, *report.attempt);
    }
    DeliverReport(report.collector, report.warning, report.opens_build, report.filename,
                  report.element_name, report.descriptor.get(), report.location, report.text,
                  report.value_place);
  }
}

std::string DescriptorPool::UnparsedOptionsText(const Message& unparsed, const Message& attempt) {
  return unparsed.ToShortDebugText() + "\nParsing attempt:  " + attempt.ToShortDebugText();
}

void DescriptorPool::DeliverReport(ErrorCollector* collector, bool warning, bool opens_build,
                                   const std::string& filename, const std::string& element_name,
                                   const Message* descriptor,
                                   ErrorCollector::ErrorLocation location,
                                   const std::string& text, OptionValuePlace value_place) {
  if (warning) {
    if (collector != nullptr) {
      collector->AddWarning(filename, element_name, descriptor, location, text);
    } else {
      TVX_LOG(WARNING)
          .AppendString(filename)
          .AppendText(" ")
          .AppendString(element_name)
          .AppendText(": ")
          .AppendString(text);
    }
    return;
  }
  if (collector != nullptr) {
    if (value_place.line >= 0) {
      collector->AddErrorInOptionValue(filename, element_name, descriptor, value_place.line,
                                       value_place.column, text);
    } else {
      collector->AddError(filename, element_name, descriptor, location, text);
    }
    return;
  }
  if (opens_build) {
    TVX_LOG(ERROR)
        .AppendText("Invalid tvx descriptor for file \"")
        .AppendString(filename)
        .AppendText("\":");
  }
  TVX_LOG(ERROR).AppendText("  ").AppendString(element_name).AppendText(": ").AppendString(text);
}

DescriptorPool::ErrorCollector::~ErrorCollector() = default;

void DescriptorPool::ErrorCollector::AddErrorInOptionValue(const std::string& filename,
                                                           const std::string& element_name,
                                                           const Message* descriptor, int32_t,
                                                           int32_t, const std::string& message) {
  AddError(filename, element_name, descriptor, ErrorLocation::OPTION_VALUE, message);
}

void DescriptorPool::ErrorCollector::AddWarning(const std::string&, const std::string&,
                                                const Message*, ErrorLocation,
                                                const std::string&) {}

DescriptorPool::DescriptorPool() : tables_(new PoolTables) {}

DescriptorPool::DescriptorPool(DescriptorDatabase* fallback_database,
                               ErrorCollector* error_collector)
    : mutex_(new std::mutex),
      fallback_database_(fallback_database),
      default_error_collector_(error_collector),
      tables_(new PoolTables) {}

DescriptorPool::DescriptorPool(const DescriptorPool* underlay)
    : underlay_(underlay), tables_(new PoolTables) {}

DescriptorPool::~DescriptorPool() = default;

void DescriptorPool::AddUnusedImportTrackFile(const std::string& file_name, bool is_error) {
  unused_import_track_files_[file_name] = is_error;
}

void DescriptorPool::ClearUnusedImportTrackFiles() { unused_import_track_files_.clear(); }

bool DescriptorPool::InternalIsFileLoaded(const std::string& name) const {
  MaybeLock lock(this, "DescriptorPool::InternalIsFileLoaded");
  return tables_->FindFile(name) != nullptr;
}

void DescriptorPool::ClearFailureCaches() const {
  if (fallback_database_ == nullptr) return;
  if (!tables_->known_bad_symbols_.empty()) tables_->known_bad_symbols_.clear();
  if (!tables_->known_bad_files_.empty()) tables_->known_bad_files_.clear();
}

Symbol PoolTables::FindSymbolInPool(const DescriptorPool* pool, TextPiece full_name,
                                    const char* entry_point) {
  PoolTables* tables = pool->tables_.get();
  if (pool->mutex_ != nullptr) {
    DescriptorPool::CheckLockNotHeld(pool, entry_point);
    std::lock_guard<std::mutex> lock(*pool->mutex_);
    if (tables->known_bad_files_.empty() && tables->known_bad_symbols_.empty()) {
      Symbol symbol = tables->FindSymbol(full_name);
      if (!symbol.IsNull()) return symbol;
    }
  }
  DescriptorPool::MaybeLock lock(pool, entry_point);
  pool->ClearFailureCaches();
  Symbol symbol = tables->FindSymbol(full_name);
  if (symbol.IsNull() && pool->underlay_ != nullptr) {
    symbol = FindSymbolInPool(pool->underlay_, full_name);
  }
  if (symbol.IsNull() && pool->TryLoadSymbolFromFallback(full_name.ToString())) {
    symbol = tables->FindSymbol(full_name);
  }
  return symbol;
}

const FileDescriptor* DescriptorPool::FindFileByName(const std::string& name) const {
  MaybeLock lock(this, "DescriptorPool::FindFileByName");
  ClearFailureCaches();
  if (const FileDescriptor* file = tables_->FindFile(name)) return file;
  if (underlay_ != nullptr) {
    if (const FileDescriptor* file = underlay_->FindFileByName(name)) return file;
  }
  if (TryLoadFileFromFallback(name)) return tables_->FindFile(name);
  return nullptr;
}

const FileDescriptor* DescriptorPool::FindFileContainingSymbol(
    const std::string& full_name) const {
  MaybeLock lock(this, "DescriptorPool::FindFileContainingSymbol");
  ClearFailureCaches();
  Symbol symbol = tables_->FindSymbol(full_name);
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
}

const Descriptor* DescriptorPool::FindMessageTypeByName(const std::string& full_name) const {
  return FindSymbolOfKind(full_name, "DescriptorPool::FindMessageTypeByName")
      .message_descriptor();
}

const FieldDescriptor* DescriptorPool::FindFieldByName(const std::string& full_name) const {
  const FieldDescriptor* field =
      FindSymbolOfKind(full_name, "DescriptorPool::FindFieldByName").field_descriptor();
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
  if (mutex_ != nullptr) {
    CheckLockNotHeld(this, "DescriptorPool::FindExtensionByNumber");
    std::lock_guard<std::mutex> lock(*mutex_);
    if (const FieldDescriptor* field = tables_->FindExtension(extendee, number)) return field;
  }
  MaybeLock lock(this, "DescriptorPool::FindExtensionByNumber");
  ClearFailureCaches();
  if (const FieldDescriptor* field = tables_->FindExtension(extendee, number)) return field;
  if (underlay_ != nullptr) {
    if (const FieldDescriptor* field = underlay_->FindExtensionByNumber(extendee, number)) {
      return field;
    }
  }
  if (TryLoadExtensionFromFallback(extendee, number)) {
    return tables_->FindExtension(extendee, number);
  }
  return nullptr;
}

const FieldDescriptor* DescriptorPool::FindBuiltExtensionByNumber(const Descriptor* extendee,
                                                                  int number) const {
  if (extendee->extension_range_count() == 0) return nullptr;
  if (const FieldDescriptor* field = tables_->FindExtension(extendee, number)) return field;
  if (underlay_ != nullptr) return underlay_->FindBuiltExtensionByNumber(extendee, number);
  return nullptr;
}

void DescriptorPool::FindAllExtensions(const Descriptor* extendee,
                                       std::vector<const FieldDescriptor*>* output) const {
  MaybeLock lock(this, "DescriptorPool::FindAllExtensions");
  ClearFailureCaches();
  TryLoadAllExtensionsFromFallback(extendee);
  tables_->FindAllExtensions(extendee, output);
  if (underlay_ != nullptr) underlay_->FindAllExtensions(extendee, output);
}

Symbol DescriptorPool::LookupLazyName(TextPiece name) const {
  if (name.size() > 0 && name[0] == '.') name = TextPiece(name.data() + 1, name.size() - 1);
  return PoolTables::FindSymbolInPool(this, name, "DescriptorPool::LookupLazyName");
}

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

bool DescriptorPool::IsSubSymbolOfBuiltType(TextPiece full_name) const {
  for (int64_t i = full_name.size() - 1; i >= 0; --i) {
    if (full_name[i] != '.') continue;
    Symbol symbol = tables_->FindSymbol(TextPiece(full_name.data(), i));
    if (!symbol.IsNull() && symbol.kind() != SymbolKind::PACKAGE) return true;
  }
  if (underlay_ != nullptr) return underlay_->IsSubSymbolOfBuiltType(full_name);
  return false;
}

}  // namespace veltra::tarvex
