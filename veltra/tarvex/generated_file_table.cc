// Registration of schema file tables and the once-per-file metadata build.
#include "veltra/tarvex/generated_file_table.h"

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection_seam.h"
#include "veltra/tarvex/shutdown_registry.h"

namespace veltra::tarvex::internal {
namespace {

// Held around lazy registration, which runs inside a file's once flag while
// other threads may be building other files.
std::mutex& RegistrationMutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}

}  // namespace

void RegisterFileTable(GeneratedFileTable* table) {
  if (table->registered != 0) return;
  // Marked first, so that a file reached again through another import path
  // (or through its own dependencies) is registered once.
  table->registered = 1;
  GetEmptyString();
  for (int32_t i = 0; i < table->dependency_count; ++i) {
    GeneratedFileTable* dependency = table->dependencies[i];
    if (dependency != nullptr) RegisterFileTable(dependency);
  }
  AddGeneratedFileToDatabase(table->encoded_file, table->encoded_size);
  AddFileTableToGeneratedFactory(table);
}

TypeMetadataPair FetchTypeMetadata(FileTableGetter table_getter,
                                   std::once_flag* once_flag,
                                   const TypeMetadataPair* entry) {
  std::call_once(*once_flag, [table_getter] {
    GeneratedFileTable* table = table_getter();
    BuildFileMetadata(table, table->build_dependencies_first != 0);
  });
  return *entry;
}

void EnsureFileMetadata(GeneratedFileTable* table,
                        bool force_dependencies_first) {
  std::call_once(*table->once_flag, [table, force_dependencies_first] {
    BuildFileMetadata(table, force_dependencies_first ||
                                 table->build_dependencies_first != 0);
  });
}

void BuildFileMetadata(GeneratedFileTable* table, bool dependencies_first) {
  {
    std::lock_guard<std::mutex> lock(RegistrationMutex());
    RegisterFileTable(table);
  }
  if (dependencies_first) {
    for (int32_t i = 0; i < table->dependency_count; ++i) {
      GeneratedFileTable* dependency = table->dependencies[i];
      if (dependency == nullptr) continue;
      std::call_once(*dependency->once_flag,
                     [dependency] { BuildFileMetadata(dependency, true); });
    }
  }
  const FileDescriptor* file = FindFileInGeneratedPool(table->file_name);
  TVX_CHECK(file != nullptr);

  MetadataBuilder builder{GeneratedTypesFactory(), table->metadata,
                          table->enum_descriptors, table->layouts,
                          table->prototypes,      table->layout_words};
  FillFileMetadata(file, &builder, table);
  ReflectionKeeper::Instance()->AddRange(table->metadata,
                                         builder.metadata_cursor);
}

void RegisterFileTypes(GeneratedFileTable* table) {
  std::call_once(*table->once_flag, [table] {
    BuildFileMetadata(table, table->build_dependencies_first != 0);
  });
  for (int32_t i = 0; i < table->message_count; ++i) {
    AddTypeToGeneratedFactory(table->metadata[i].descriptor,
                              table->prototypes[i]);
  }
}

void MetadataBuilder::AddMessageType(MetadataBuilder* builder,
                                     const Descriptor* type) {
  AddMessageTypeMetadata(builder, type);
}

ReflectionKeeper* ReflectionKeeper::Instance() {
  static ReflectionKeeper* const keeper = [] {
    ReflectionKeeper* created = new ReflectionKeeper;
    RegisterShutdownCallback(&ReflectionKeeper::Delete, created);
    return created;
  }();
  return keeper;
}

void ReflectionKeeper::AddRange(TypeMetadataPair* first,
                                TypeMetadataPair* end) {
  if (first == end) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ranges_.push_back(Range{first, end});
}

ReflectionKeeper::~ReflectionKeeper() {
  for (const Range& range : ranges_) {
    for (TypeMetadataPair* entry = range.first; entry != range.end; ++entry) {
      DeleteGeneratedReflection(entry->reflection);
      // The tables outlive the keeper; leave no dangling pointer in them.
      entry->reflection = nullptr;
    }
  }
}

void ReflectionKeeper::Delete(void* keeper) {
  delete static_cast<ReflectionKeeper*>(keeper);
}

}  // namespace veltra::tarvex::internal
