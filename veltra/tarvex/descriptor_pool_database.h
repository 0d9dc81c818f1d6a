// DescriptorPoolDatabase: a descriptor database that answers from the files
// of a DescriptorPool, copying each built file back into a FileDescriptorTvx.
//
// Every query goes through the pool's public lookups, so a pool with a
// fallback database of its own may load files while answering; the pool's
// locking is all the locking there is. It cannot list its files.
#ifndef VELTRA_TARVEX_DESCRIPTOR_POOL_DATABASE_H_
#define VELTRA_TARVEX_DESCRIPTOR_POOL_DATABASE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "veltra/tarvex/descriptor_database.h"

namespace veltra::tarvex {

class DescriptorPool;

class DescriptorPoolDatabase : public DescriptorDatabase {
 public:
  // `pool` is not owned and must outlive the database.
  explicit DescriptorPoolDatabase(const DescriptorPool& pool) : pool_(pool) {}
  ~DescriptorPoolDatabase() override;

  bool FindFileByName(const std::string& filename, FileDescriptorTvx* output) override;
  bool FindFileContainingSymbol(const std::string& symbol_name,
                                FileDescriptorTvx* output) override;
  bool FindFileContainingExtension(const std::string& containing_type, int32_t field_number,
                                   FileDescriptorTvx* output) override;
  // True for every type the pool knows, also one without extensions.
  bool FindAllExtensionNumbers(const std::string& extendee_type,
                               std::vector<int32_t>* output) override;

 private:
  const DescriptorPool& pool_;
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_DESCRIPTOR_POOL_DATABASE_H_
