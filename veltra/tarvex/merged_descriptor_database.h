// MergedDescriptorDatabase: several descriptor databases behind one, in
// order of precedence.
//
// A file found by name comes from the first source that has it. A symbol or
// an extension comes from the first source that defines it, unless an
// earlier source has a file of the same name: that file then hides the
// answer, and the lookup fails. It cannot list its files.
#ifndef VELTRA_TARVEX_MERGED_DESCRIPTOR_DATABASE_H_
#define VELTRA_TARVEX_MERGED_DESCRIPTOR_DATABASE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "veltra/tarvex/descriptor_database.h"

namespace veltra::tarvex {

class MergedDescriptorDatabase : public DescriptorDatabase {
 public:
  // The sources are not owned and must outlive the database.
  MergedDescriptorDatabase(DescriptorDatabase* source1, DescriptorDatabase* source2);
  explicit MergedDescriptorDatabase(const std::vector<DescriptorDatabase*>& sources);
  ~MergedDescriptorDatabase() override;

  bool FindFileByName(const std::string& filename, FileDescriptorTvx* output) override;
  bool FindFileContainingSymbol(const std::string& symbol_name,
                                FileDescriptorTvx* output) override;
  bool FindFileContainingExtension(const std::string& containing_type, int32_t field_number,
                                   FileDescriptorTvx* output) override;
  // The union of every source's numbers, ascending and without duplicates;
  // true when at least one source answered.
  bool FindAllExtensionNumbers(const std::string& extendee_type,
                               std::vector<int32_t>* output) override;

 private:
  // Runs `find` on each source in turn; at the first hit, true unless an
  // earlier source has a file of the found file's name.
  template <typename Find>
  bool FindUnhidden(FileDescriptorTvx* output, Find find);

  std::vector<DescriptorDatabase*> sources_;
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_MERGED_DESCRIPTOR_DATABASE_H_
