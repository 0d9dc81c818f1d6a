// EncodedDescriptorDatabase: a descriptor database over serialized
// FileDescriptorTvx byte strings.
//
// Add indexes a file without copying its bytes (the caller keeps them alive
// and unchanged for the database's lifetime); AddCopy keeps a copy. A file
// is parsed once when it is added, to index it, and again each time it is
// handed out. Lookups reorganize the index, so every call, lookup or
// addition, must be serialized by the caller.
#ifndef VELTRA_TARVEX_ENCODED_DESCRIPTOR_DATABASE_H_
#define VELTRA_TARVEX_ENCODED_DESCRIPTOR_DATABASE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "veltra/tarvex/descriptor_database.h"
#include "veltra/tarvex/encoded_file_index.h"

namespace veltra::tarvex {

class EncodedDescriptorDatabase : public DescriptorDatabase {
 public:
  EncodedDescriptorDatabase();
  // Frees the copies made by AddCopy, then the index; never the bytes given
  // to Add.
  ~EncodedDescriptorDatabase() override;

  // Indexes one serialized file; false (with an ERROR record saying why)
  // when the bytes do not parse, a message type has no name (nothing of the
  // file is indexed then) or the file clashes with one already added.
  bool Add(const void* encoded_file_descriptor, int32_t size);
  // The same on a copy of the bytes, which the database keeps even when the
  // file is refused.
  bool AddCopy(const void* encoded_file_descriptor, int32_t size);

  bool FindFileByName(const std::string& filename, FileDescriptorTvx* output) override;
  bool FindFileContainingSymbol(const std::string& symbol_name,
                                FileDescriptorTvx* output) override;
  bool FindFileContainingExtension(const std::string& containing_type, int32_t field_number,
                                   FileDescriptorTvx* output) override;
  bool FindAllExtensionNumbers(const std::string& extendee_type,
                               std::vector<int32_t>* output) override;
  bool FindAllFileNames(std::vector<std::string>* output) override;

  // The name of the file defining the symbol, read from the start of the
  // stored bytes when the name comes first there, else by parsing the file.
  bool FindFileNameContainingSymbol(const std::string& symbol_name, std::string* output);

 private:
  // False, leaving `output` untouched, when `file.data` is null; else the
  // parse result (the parse clears `output` first).
  static bool ParseRecord(EncodedFileIndex::Encoded file, FileDescriptorTvx* output);

  std::unique_ptr<EncodedFileIndex> file_index_;
  std::vector<std::unique_ptr<char[]>> owned_copies_;
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_ENCODED_DESCRIPTOR_DATABASE_H_
