// SimpleDescriptorDatabase: a descriptor database that keeps whole
// FileDescriptorTvx messages and hands out copies of them.
//
// Files are indexed by name, by the full names of their top-level symbols
// and by (extended type, number) of the extensions they declare. A nested
// type, a field or an enum value is found through its top-level type.
// Lookups do not change the database; additions must not run concurrently
// with anything else on it.
#ifndef VELTRA_TARVEX_SIMPLE_DESCRIPTOR_DATABASE_H_
#define VELTRA_TARVEX_SIMPLE_DESCRIPTOR_DATABASE_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "veltra/tarvex/descriptor_database.h"

namespace veltra::tarvex {

class DescriptorTvx;
class FieldDescriptorTvx;

class SimpleDescriptorDatabase : public DescriptorDatabase {
 public:
  SimpleDescriptorDatabase();
  // Deletes the stored files, last first.
  ~SimpleDescriptorDatabase() override;

  // Stores a copy of `file` and indexes it; false (with an ERROR record)
  // when a message type has no name (nothing is indexed then) or the file
  // clashes with what is indexed. The copy stays owned either way.
  bool Add(const FileDescriptorTvx& file);
  // The same, taking ownership of a heap message instead of copying.
  bool AddAndOwn(FileDescriptorTvx* file);

  bool FindFileByName(const std::string& filename, FileDescriptorTvx* output) override;
  bool FindFileContainingSymbol(const std::string& symbol_name,
                                FileDescriptorTvx* output) override;
  bool FindFileContainingExtension(const std::string& containing_type, int32_t field_number,
                                   FileDescriptorTvx* output) override;
  bool FindAllExtensionNumbers(const std::string& extendee_type,
                               std::vector<int32_t>* output) override;
  bool FindAllFileNames(std::vector<std::string>* output) override;

 private:
  using StoredFile = const FileDescriptorTvx*;

  // Byte-ordered maps from names to stored files. No symbol key covers
  // another, and not transactional: a refused file keeps whatever was
  // indexed for it before the failing step.
  class SimpleFileIndex {
   public:
    bool AddFile(const FileDescriptorTvx& file, StoredFile stored);
    StoredFile FindFile(const std::string& name) const;
    StoredFile FindSymbol(const std::string& name) const;
    StoredFile FindExtension(const std::string& containing_type, int32_t number) const;
    bool FindAllExtensionNumbers(const std::string& containing_type,
                                 std::vector<int32_t>* output) const;
    void FindAllFileNames(std::vector<std::string>* output) const;

   private:
    bool AddSymbol(const std::string& full_name, StoredFile stored);
    bool AddNestedExtensions(const std::string& file_name, const DescriptorTvx& message,
                             StoredFile stored);
    bool AddExtension(const std::string& file_name, const FieldDescriptorTvx& field,
                      StoredFile stored);

    std::map<std::string, StoredFile> files_by_name_;
    std::map<std::string, StoredFile> files_by_symbol_;
    std::map<std::pair<std::string, int32_t>, StoredFile> files_by_extension_;
  };

  // False, leaving `output` untouched, for a null file; else copies it.
  static bool CopyIfFound(StoredFile file, FileDescriptorTvx* output);

  SimpleFileIndex index_;
  std::vector<FileDescriptorTvx*> owned_files_;
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_SIMPLE_DESCRIPTOR_DATABASE_H_
