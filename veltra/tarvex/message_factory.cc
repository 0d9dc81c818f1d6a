// The generated message factory: its tables of files and types, and the
// prototype lookup that registers a whole file's types on first request.
#include <string>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/generated_file_table.h"
#include "veltra/tarvex/generated_message_factory.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/shutdown_registry.h"

namespace veltra::tarvex {

// Hands out the prototypes of compiled-in message types from one factory created on first use.
// File tables go into files_ under files_mutex_. GetPrototype first looks in types_ under mutex_,
// and on a miss finds the file's table by name, runs RegisterFileTypes on it and looks again.
// AddType takes no lock of its own, so it can be called while GetPrototype holds mutex_, which is
// not recursive.
MessageFactory* MessageFactory::ForGeneratedTypes() { return GeneratedMessageFactory::Instance(); }

GeneratedMessageFactory::GeneratedMessageFactory() {
  files_.max_load_factor(1.0f);
  types_.max_load_factor(1.0f);
}

GeneratedMessageFactory* GeneratedMessageFactory::Instance() {
  // A function-local static is initialized once even when threads race here, so a single factory
  // exists and its shutdown callback is registered once.
  static GeneratedMessageFactory* const instance = [] {
    auto* created = new GeneratedMessageFactory;
    RegisterShutdownCallback(&GeneratedMessageFactory::Destroy, created);
    return created;
  }();
  return instance;
}

void GeneratedMessageFactory::Destroy(void* factory) {
  delete static_cast<GeneratedMessageFactory*>(factory);
}

void GeneratedMessageFactory::AddFileTable(const internal::GeneratedFileTable* table) {
  std::lock_guard<std::mutex> lock(files_mutex_);
  // The key is the name's text, so two different tables with equal file names collide; emplace
  // keeps the first.
  if (!files_.emplace(std::string_view(table->file_name), table).second) {
    TVX_LOG(FATAL).AppendText("File is already registered: ").AppendText(table->file_name);
  }
}

void GeneratedMessageFactory::AddType(const Descriptor* type, const Message* prototype) {
  // A duplicate keeps the first prototype and is only logged, unlike a duplicate file, which is
  // FATAL.
  if (!types_.emplace(type, prototype).second) {
    TVX_LOG(ERROR).AppendText("Type is already registered: ").AppendString(type->full_name());
  }
}

const Message* GeneratedMessageFactory::GetPrototype(const Descriptor* type) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = types_.find(type);
    if (found != types_.end() && found->second != nullptr) return found->second;
  }
  // Files are looked up by name alone, so a type from another pool whose file has the same name
  // must be turned away before that lookup.
  if (type->file()->pool() != DescriptorPool::InternalGeneratedPool()) return nullptr;

  const internal::GeneratedFileTable* table = nullptr;
  {
    std::lock_guard<std::mutex> lock(files_mutex_);
    auto found = files_.find(std::string_view(type->file()->name()));
    if (found != files_.end()) table = found->second;
  }
  if (table == nullptr) {
    TVX_LOG(ERROR)
        .AppendText("File appears to be in generated pool but wasn't registered: ")
        .AppendString(type->file()->name());
    return nullptr;
  }

  std::lock_guard<std::mutex> lock(mutex_);
  auto found = types_.find(type);
  // Another thread may have registered the file after the first lookup released mutex_; without
  // this second look the file's types would be registered twice.
  if (found != types_.end() && found->second != nullptr) return found->second;
  internal::RegisterFileTypes(const_cast<internal::GeneratedFileTable*>(table));
  found = types_.find(type);
  if (found != types_.end() && found->second != nullptr) return found->second;
  TVX_LOG(ERROR)
      .AppendText("Type appears to be in generated pool but wasn't registered: ")
      .AppendString(type->full_name());
  return nullptr;
}

}  // namespace veltra::tarvex
