// DescriptorPoolDatabase: answering database queries from a pool.
#include "veltra/tarvex/descriptor_pool_database.h"

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"

namespace veltra::tarvex {
namespace {

// The file queries each get a FileDescriptor pointer from the pool and pass it to one helper,
// which returns false on null with the output untouched, and otherwise clears the output before
// copying the file in. Extension queries first resolve the type name, because the pool's extension
// lookups take a descriptor.
bool CopyIfFound(const FileDescriptor* file, FileDescriptorTvx* output) {
  if (file == nullptr) return false;
  output->Clear();
  file->CopyTo(output);
  return true;
}

}  // namespace

DescriptorPoolDatabase::~DescriptorPoolDatabase() = default;

bool DescriptorPoolDatabase::FindFileByName(const std::string& filename,
                                            FileDescriptorTvx* output) {
  return CopyIfFound(pool_.FindFileByName(filename), output);
}

bool DescriptorPoolDatabase::FindFileContainingSymbol(const std::string& symbol_name,
                                                      FileDescriptorTvx* output) {
  return CopyIfFound(pool_.FindFileContainingSymbol(symbol_name), output);
}

bool DescriptorPoolDatabase::FindFileContainingExtension(const std::string& containing_type,
                                                         int32_t field_number,
                                                         FileDescriptorTvx* output) {
  const Descriptor* extendee = pool_.FindMessageTypeByName(containing_type);
  if (extendee == nullptr) return false;
  const FieldDescriptor* extension = pool_.FindExtensionByNumber(extendee, field_number);
  if (extension == nullptr) return false;
  // The file copied is the one declaring the extension, which need not declare `containing_type`.
  return CopyIfFound(extension->file(), output);
}

bool DescriptorPoolDatabase::FindAllExtensionNumbers(const std::string& extendee_type,
                                                     std::vector<int32_t>* output) {
  const Descriptor* extendee = pool_.FindMessageTypeByName(extendee_type);
  // When a pool uses this as its fallback, false makes TryLoadAllExtensionsFromFallback return
  // without marking the type loaded, so a later call asks again.
  if (extendee == nullptr) return false;
  std::vector<const FieldDescriptor*> extensions;
  pool_.FindAllExtensions(extendee, &extensions);
  // Appends without clearing, unlike the file queries: an output holding 7 becomes 7, 100, 101 if
  // the pool yields extensions 100 and 101.
  for (const FieldDescriptor* extension : extensions) output->push_back(extension->number());
  return true;
}

}  // namespace veltra::tarvex
