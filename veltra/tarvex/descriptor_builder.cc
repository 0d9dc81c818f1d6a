// The build sequence of one file: the identical-rebuild and import-cycle
// checks, eager import loading, the checkpoint with its commit or rollback,
// the passes in order, and how problems are reported.
#include "veltra/tarvex/descriptor_builder.h"

#include <map>
#include <memory>
#include <new>
#include <utility>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_builder_internal.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {

const FileDescriptor* DescriptorPool::BuildFile(const FileDescriptorTvx& proto) {
  return BuildFileWithCollector(proto, nullptr);
}

const FileDescriptor* DescriptorPool::BuildFileWithCollector(const FileDescriptorTvx& proto,
                                                             ErrorCollector* error_collector) {
  // Precondition: the pool has neither a fallback database nor a mutex. A pool with a lock must
  // hold it for the whole build, and nothing on this path takes one.
  TVX_CHECK(fallback_database_ == nullptr)
      .AppendText(
          "Cannot call BuildFile on a DescriptorPool that uses a DescriptorDatabase.  You must "
          "instead find a way to get your file into the underlying database.");
  TVX_CHECK(mutex_ == nullptr);
  // Both sets are emptied before the build starts, so nothing an earlier build recorded in them
  // carries over into this one.
  tables_->known_bad_symbols_.clear();
  tables_->known_bad_files_.clear();
  // The build's reports wait until it has ended, committed or rolled back,
  // so that the collector or log handler they reach may destroy the pool
  // (the build then returns null) or build into it again. They point into
  // `proto`, which outlives their delivery.
  const FileDescriptor* result;
  try {
    // The builder's scope ends inside the try block, so it is gone before any report is delivered.
    // It holds plain pointers to the pool and its tables, which would dangle if a collector
    // destroyed the pool.
    DescriptorBuilder builder(this, tables_.get(), error_collector);
    result = builder.BuildFile(proto);
  } catch (...) {
    // The build is undone; what it reported before is delivered all the
    // same, and the exception goes on.
    (void)DeliverBuildReports();
    throw;
  }
  // When delivery returns false the pool is gone and `result` points into freed tables, so null is
  // returned and no member may be touched after this call.
  return DeliverBuildReports() ? result : nullptr;
}

DescriptorBuilder::DescriptorBuilder(const DescriptorPool* pool, PoolTables* tables,
                                     DescriptorPool::ErrorCollector* error_collector)
    : pool_(pool), tables_(tables), error_collector_(error_collector) {}

DescriptorBuilder::~DescriptorBuilder() = default;

// Keeps the description in description_, which Report hands to the reporting build. Reports point
// into the description and may be delivered after this builder has ended.
const FileDescriptor* DescriptorBuilder::BuildFile(std::shared_ptr<const FileDescriptorTvx> proto) {
  description_ = std::move(proto);
  return BuildFile(*description_);
}

// Returns the existing file for an identical description, the new file on success, or null after
// an error. Everything up to AddCheckpoint leaves this file's own tables untouched, so the early
// returns need no rollback; past it, each exit must either commit or roll back.
const FileDescriptor* DescriptorBuilder::BuildFile(const FileDescriptorTvx& proto) {
  filename_ = proto.name();

  // A description identical to a file already built is no new build.
  if (const FileDescriptor* existing = tables_->FindFile(filename_)) {
    // A file of the same name with different contents does not stop here but goes on through the
    // full build.
    if (IsSameAsExisting(existing, proto)) return existing;
  }

  // A file whose build is still in its import step imports itself.
  std::vector<std::string>& pending = tables_->pending_files_;
  // pending_files_ belongs to the tables, so a build started while loading an import sees the
  // files that wait on it. If a imports b and b imports a, the list is [a, b] when a comes up
  // again, and the match is at index 0.
  for (size_t i = 0; i < pending.size(); ++i) {
    if (pending[i] == proto.name()) {
      ReportImportCycle(proto, i);
      return nullptr;
    }
  }

  // Imports are loaded before this build's checkpoint, so they stay even
  // when this file fails.
  if (!pool_->lazily_build_dependencies_ && pool_->fallback_database_ != nullptr) {
    // Each push needs its pop on both the normal and the throwing path. A name left behind would
    // make the next build of that file look like an import cycle.
    pending.push_back(proto.name());
    try {
      for (int i = 0; i < proto.dependency_size(); ++i) {
        const std::string& name = proto.dependency(i);
        if (tables_->FindFile(name) != nullptr) continue;
        if (pool_->underlay_ != nullptr && pool_->underlay_->FindFileByName(name) != nullptr) {
          continue;
        }
        // The outcome is not examined, so an import that cannot be loaded does not end the build
        // at this point.
        pool_->TryLoadFileFromFallback(name);
      }
    } catch (...) {
      pending.pop_back();
      throw;
    }
    pending.pop_back();
  }

  tables_->AddCheckpoint();
  const FileDescriptor* result;
  try {
    result = BuildFileBody(proto);
  } catch (...) {
    // An exception (a collector's, a database's, a FATAL record's) leaves
    // the pool as it was before the build, ready for the next one.
    if (file_tables_ != nullptr) file_tables_->ReleaseBuildNameMaps();
    // The name maps are released before the rollback because file_tables_ was allocated after the
    // checkpoint and must not be used once that is undone. It is still null if the exception came
    // before its allocation.
    tables_->RollbackToLastCheckpoint();
    throw;
  }
  if (file_tables_ != nullptr) file_tables_->ReleaseBuildNameMaps();
  if (result == nullptr) {
    tables_->RollbackToLastCheckpoint();
    return nullptr;
  }
  tables_->CommitLastCheckpoint();
  // Set only after the commit, so a file whose build is still running or has failed never carries
  // the flag. `result` is the same object as file_, seen through a const pointer.
  file_->finished_building_ = true;
  return result;
}

// With pending [a, b, c] and b coming up again, first_index is 1: the text ends in "b -> c -> b"
// and the error names c, the import that b asked for. A file that imports itself has no next
// entry, so the error names the file: "a -> a".
void DescriptorBuilder::ReportImportCycle(const FileDescriptorTvx& proto, size_t first_index) {
  const std::vector<std::string>& pending = tables_->pending_files_;
  std::string text = "File recursively imports itself: ";
  for (size_t i = first_index; i < pending.size(); ++i) {
    text += pending[i];
    text += " -> ";
  }
  text += proto.name();
  const std::string& element =
      first_index + 1 < pending.size() ? pending[first_index + 1] : proto.name();
  ReportError(element, proto, ErrorLocation::IMPORT, text);
}

// Runs the passes in order and returns null if any of them reported an error. Most passes go on
// after an error, so one build can report several problems; only a failed BuildFileRecord stops at
// once.
const FileDescriptor* DescriptorBuilder::BuildFileBody(const FileDescriptorTvx& proto) {
  // The file is constructed in memory that belongs to the tables, so nothing here deletes it, on
  // failure either.
  file_ = new (tables_->AllocateBytes(sizeof(FileDescriptor))) FileDescriptor();
  file_->is_placeholder_ = false;
  file_->finished_building_ = false;

  if (proto.has_source_code_info()) {
    SourceCodeInfo* info = tables_->Create<SourceCodeInfo>();
    info->CopyFrom(proto.source_code_info());
    file_->source_code_info_ = info;
  } else {
    file_->source_code_info_ = &SourceCodeInfo::default_instance();
  }

  file_tables_ = tables_->AllocateFileTables();
  file_->tables_ = file_tables_;

  if (!BuildFileRecord(proto)) return nullptr;

  file_->message_type_count_ = proto.message_type_size();
  // The array gets its full size before any element is built, so element addresses stay fixed
  // while other descriptors point to them. The null parent marks a top-level message.
  file_->message_types_ = tables_->AllocateArray<Descriptor>(proto.message_type_size());
  for (int i = 0; i < proto.message_type_size(); ++i) {
    BuildMessage(proto.message_type(i), nullptr, &file_->message_types_[i]);
  }
  file_->enum_type_count_ = proto.enum_type_size();
  file_->enum_types_ = tables_->AllocateArray<EnumDescriptor>(proto.enum_type_size());
  for (int i = 0; i < proto.enum_type_size(); ++i) {
    BuildEnum(proto.enum_type(i), nullptr, &file_->enum_types_[i]);
  }
  file_->service_count_ = proto.service_size();
  file_->services_ = tables_->AllocateArray<ServiceDescriptor>(proto.service_size());
  for (int i = 0; i < proto.service_size(); ++i) {
    BuildService(proto.service(i), &file_->services_[i]);
  }
  file_->extension_count_ = proto.extension_size();
  file_->extensions_ = tables_->AllocateArray<FieldDescriptor>(proto.extension_size());
  for (int i = 0; i < proto.extension_size(); ++i) {
    BuildField(proto.extension(i), nullptr, &file_->extensions_[i], /*is_extension=*/true);
  }

  file_->options_ = nullptr;
  if (proto.has_options()) CopyFileOptions(proto.options(), file_);

  // Linking waits until all messages, enums, services and extensions are built, so a reference may
  // name something declared later in the file.
  LinkFile(file_, proto);

  // Options are interpreted and checked only if everything before succeeded; a single earlier
  // error skips both steps.
  if (!had_errors_) InterpretPendingOptions();
  if (!had_errors_ && !pool_->lazily_build_dependencies_) CheckFileOptions(file_, proto);

  if (had_errors_) {
    // Reached only when the build has already failed, so these checks add an explanation and never
    // turn a good build into a bad one.
    for (int i = 0; i < proto.message_type_size(); ++i) {
      CheckMapEntryConflicts(file_->message_type(i), proto.message_type(i));
    }
    return nullptr;
  }

  if (!pool_->lazily_build_dependencies_ && !unused_imports_.empty()) {
    ReportUnusedImports(proto);
    // Unused imports may be reported as errors, which sets had_errors_ and fails the build even
    // this late; as warnings they leave it alone.
    if (had_errors_) return nullptr;
  }
  return file_;
}

// Walks the descriptor and its description in parallel by index, and reports names that clash with
// a nested type marked as a map entry. The descriptor serves only for the full name.
void DescriptorBuilder::CheckMapEntryConflicts(const Descriptor* message,
                                               const DescriptorTvx& proto) {
  std::map<std::string, const DescriptorTvx*> seen_types;
  for (int i = 0; i < proto.nested_type_size(); ++i) {
    const DescriptorTvx& nested = proto.nested_type(i);
    auto inserted = seen_types.emplace(nested.name(), &nested);
    // emplace keeps the first type of a name. Two nested types named FooEntry are reported if
    // either is a map entry; two ordinary ones pass silently here.
    if (!inserted.second &&
        (inserted.first->second->options().map_entry() || nested.options().map_entry())) {
      ReportError(message->full_name(), proto, ErrorLocation::NAME,
                  "Expanded map entry type " + nested.name() +
                      " conflicts with an existing nested message type.");
    }
    CheckMapEntryConflicts(message->nested_type(i), nested);
  }
  // Looks a sibling's name up among the nested types, so it must run after the loop has filled
  // seen_types. An enum named FooEntry beside a map entry type FooEntry is reported as conflicting
  // with "an existing enum type".
  auto check = [&](const std::string& name, const char* what) {
    auto it = seen_types.find(name);
    if (it != seen_types.end() && it->second->options().map_entry()) {
      ReportError(message->full_name(), proto, ErrorLocation::NAME,
                  "Expanded map entry type " + it->second->name() + " conflicts with an existing " +
                      what + ".");
    }
  };
  for (const FieldDescriptorTvx& field : proto.field()) check(field.name(), "field");
  for (const EnumDescriptorTvx& enum_type : proto.enum_type()) check(enum_type.name(), "enum type");
  for (const OneofDescriptorTvx& oneof : proto.oneof_decl()) check(oneof.name(), "oneof type");
}

void DescriptorBuilder::ReportUnusedImports(const FileDescriptorTvx& proto) {
  auto tracked = pool_->unused_import_track_files_.find(proto.name());
  // Only a file tracked with the value true gets errors; one tracked with false, or not tracked,
  // gets warnings. The comparison with end() must come first, as it guards the dereference.
  const bool as_error = tracked != pool_->unused_import_track_files_.end() && tracked->second;
  for (const FileDescriptor* unused : unused_imports_) {
    std::string text = "Import " + unused->name() + " is unused.";
    if (as_error) {
      ReportError(unused->name(), proto, ErrorLocation::IMPORT, text);
    } else {
      ReportWarning(unused->name(), proto, ErrorLocation::IMPORT, text);
    }
  }
}

// ---------------------------------------------------------------- reporting

// Reports wait in the pool, in the order reported: a pool with a lock is
// locked for the whole build and delivers them once the lock is released;
// BuildFile delivers them once the build has ended.
DescriptorPool::DeferredReport* DescriptorBuilder::Report(DescriptorPool::BuildReport report) {
  // This flag is what BuildFileBody tests between passes, so any report that is not a warning
  // makes the build fail.
  if (!report.warning) had_errors_ = true;
  // Created at the first report and shared by all later ones of this builder; a build without
  // problems never creates it.
  if (reporting_build_ == nullptr) {
    // Every build of a pool with a lock comes from its fallback database,
    // with the description shared (BuildFileFromDatabase).
    TVX_DCHECK(pool_->mutex_ == nullptr || description_ != nullptr);
    reporting_build_ =
        DescriptorPool::NewReportingBuild(error_collector_, filename_, description_);
  }
  // The returned pointer refers to an element of the pool's queue; ReportUnparsedOptions fills in
  // the rest through it straight away, before another report is added.
  return &pool_->deferred_reports_.emplace_back(reporting_build_, std::move(report));
}

// The report stores the address of `descriptor`, not a copy, so the message must stay alive until
// delivery, which comes after the build and any rollback.
void DescriptorBuilder::ReportError(const std::string& element_name, const Message& descriptor,
                                    ErrorLocation location, const std::string& text) {
  Report({.element_name = element_name,
          .descriptor = &descriptor,
          .location = location,
          .text = text});
}

void DescriptorBuilder::ReportError(const std::string& element_name, const Message& descriptor,
                                    ErrorLocation location, const char* text) {
  ReportError(element_name, descriptor, location, std::string(text));
}

// Unlike the other report methods, this one also records a line and column, giving the place of
// the problem within the option value.
void DescriptorBuilder::ReportErrorInOptionValue(const std::string& element_name,
                                                 const Message& descriptor, int32_t line,
                                                 int32_t column, const std::string& text) {
  Report({.element_name = element_name,
          .descriptor = &descriptor,
          .location = ErrorLocation::OPTION_VALUE,
          .value_place = {line, column},
          .text = text});
}

void DescriptorBuilder::ReportUnparsedOptions(const std::string& element_name,
                                              const Message& declared_options,
                                              const std::string& prefix,
                                              std::unique_ptr<Message> unparsed,
                                              std::unique_ptr<Message> attempt) {
  DescriptorPool::DeferredReport* deferred = Report({.element_name = element_name,
                                                     .descriptor = &declared_options,
                                                     .location = ErrorLocation::OTHER,
                                                     .text = prefix});
  // The report takes ownership of both messages, so they outlive the caller and are still there at
  // delivery. `declared_options` is held by address only and must live that long by itself.
  deferred->unparsed = std::move(unparsed);
  deferred->attempt = std::move(attempt);
}

void DescriptorBuilder::ReportWarning(const std::string& element_name, const Message& descriptor,
                                      ErrorLocation location, const std::string& text) {
  // The warning flag keeps had_errors_ unchanged, so a build that yields only warnings still
  // commits.
  Report({.warning = true,
          .element_name = element_name,
          .descriptor = &descriptor,
          .location = location,
          .text = text});
}

void DescriptorBuilder::ReportWarning(const std::string& element_name, const Message& descriptor,
                                      ErrorLocation location, const char* text) {
  ReportWarning(element_name, descriptor, location, std::string(text));
}

}  // namespace veltra::tarvex
