// Registration of schema file tables and the once-per-file metadata build.
#include "veltra/tarvex/generated_file_table.h"

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/generated_message_factory.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/reflection.h"
#include "veltra/tarvex/shutdown_registry.h"

namespace veltra::tarvex::internal {
namespace {

// Held around lazy registration, which runs inside a file's once flag while
// other threads may be building other files.
std::mutex& RegistrationMutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}

std::vector<const GeneratedFileTable*>& MutableRegisteredFileTables() {
  static auto* const tables = new std::vector<const GeneratedFileTable*>;
  return *tables;
}

// The file's top-level message types (each after its nested types), then its
// top-level enums at the enum cursor, then its services when the file asks
// for generic services.
void FillFileMetadata(const FileDescriptor* file, MetadataBuilder* builder,
                      GeneratedFileTable* table) {
  for (int i = 0; i < file->message_type_count(); ++i) {
    MetadataBuilder::AddMessageType(builder, file->message_type(i));
  }
  for (int i = 0; i < file->enum_type_count(); ++i) {
    *builder->enum_cursor++ = file->enum_type(i);
  }
  // Only files that ask for generic services carry service slots.
  if (table->service_descriptors != nullptr) {
    for (int i = 0; i < file->service_count(); ++i) {
      table->service_descriptors[i] = file->service(i);
    }
  }
}

}  // namespace

const std::vector<const GeneratedFileTable*>& RegisteredFileTables() {
  return MutableRegisteredFileTables();
}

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
  DescriptorPool::AddGeneratedFile(table->encoded_file, table->encoded_size);
  GeneratedMessageFactory::Instance()->AddFileTable(table);
  // Registration runs on the start-up thread or under the registration
  // mutex, so the record is never appended to concurrently.
  MutableRegisteredFileTables().push_back(table);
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
  // The descriptor schema's own metadata is built before the pool's lock is
  // taken for this file: building a file with custom options interprets them
  // under that lock, through the reflection of the descriptor schema's
  // options classes, whose first use would otherwise look its file up
  // through the same, already held, lock.
  GeneratedFileTable* descriptor_schema = DescriptorDescriptorTable();
  if (table != descriptor_schema) EnsureFileMetadata(descriptor_schema, false);
  const FileDescriptor* file =
      DescriptorPool::InternalGeneratedPool()->FindFileByName(table->file_name);
  TVX_CHECK(file != nullptr);

  MetadataBuilder builder{GeneratedMessageFactory::Instance(), table->metadata,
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
    GeneratedMessageFactory::Instance()->AddType(table->metadata[i].descriptor,
                                                 table->prototypes[i]);
  }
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
      delete entry->reflection;
      // The tables outlive the keeper; leave no dangling pointer in them.
      entry->reflection = nullptr;
    }
  }
}

void ReflectionKeeper::Delete(void* keeper) {
  delete static_cast<ReflectionKeeper*>(keeper);
}

}  // namespace veltra::tarvex::internal
