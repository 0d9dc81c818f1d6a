// The generated database and the registration of serialized schema files.
#include "veltra/tarvex/generated_database.h"

#include <mutex>

#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/shutdown_registry.h"

namespace veltra::tarvex {
namespace {

// Schema files may register lazily, on first use of their metadata, while
// another thread looks a file up through the generated pool; every lookup
// reorganizes the index. One mutex around each call keeps the two apart.
// It is a leaf lock: nothing called while it is held takes another one.
class GeneratedEncodedDatabase final : public EncodedDescriptorDatabase {
 public:
  bool AddLocked(const void* encoded_file_descriptor, int32_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    return Add(encoded_file_descriptor, size);
  }

  bool FindFileByName(const std::string& filename, FileDescriptorTvx* output) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return EncodedDescriptorDatabase::FindFileByName(filename, output);
  }
  bool FindFileContainingSymbol(const std::string& symbol_name,
                                FileDescriptorTvx* output) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return EncodedDescriptorDatabase::FindFileContainingSymbol(symbol_name, output);
  }
  bool FindFileContainingExtension(const std::string& containing_type, int32_t field_number,
                                   FileDescriptorTvx* output) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return EncodedDescriptorDatabase::FindFileContainingExtension(containing_type,
                                                                  field_number, output);
  }
  bool FindAllExtensionNumbers(const std::string& extendee_type,
                               std::vector<int32_t>* output) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return EncodedDescriptorDatabase::FindAllExtensionNumbers(extendee_type, output);
  }
  bool FindAllFileNames(std::vector<std::string>* output) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return EncodedDescriptorDatabase::FindAllFileNames(output);
  }

 private:
  std::mutex mutex_;
};

GeneratedEncodedDatabase* TheGeneratedDatabase() {
  static GeneratedEncodedDatabase* const database = [] {
    auto* created = new GeneratedEncodedDatabase;
    RegisterShutdownCallback(
        [](void* object) { delete static_cast<EncodedDescriptorDatabase*>(object); }, created);
    return created;
  }();
  return database;
}

}  // namespace

EncodedDescriptorDatabase* GeneratedDatabase() { return TheGeneratedDatabase(); }

void DescriptorPool::AddGeneratedFile(const void* encoded_file_descriptor, int size) {
  if (!TheGeneratedDatabase()->AddLocked(encoded_file_descriptor, size)) {
    TVX_LOG_AT(FATAL, 1936)
        .AppendText("CHECK failed: GeneratedDatabase()->Add(encoded_file_descriptor, size): ");
  }
}

}  // namespace veltra::tarvex
