// DescriptorDatabase: a source of schema descriptions that a DescriptorPool
// asks for files it has not built yet.
//
// A database answers with a whole FileDescriptorTvx: the file of a given
// name, the file that defines a symbol, or the file that declares an
// extension of a type. Implementations: EncodedDescriptorDatabase (serialized
// files it does not copy), SimpleDescriptorDatabase (whole messages),
// DescriptorPoolDatabase (a pool's built files) and MergedDescriptorDatabase
// (several databases in order of precedence). None of them has a lock.
#ifndef VELTRA_TARVEX_DESCRIPTOR_DATABASE_H_
#define VELTRA_TARVEX_DESCRIPTOR_DATABASE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "veltra/tarvex/text_piece.h"

namespace veltra::tarvex {

class FileDescriptorTvx;

class DescriptorDatabase {
 public:
  DescriptorDatabase() = default;
  DescriptorDatabase(const DescriptorDatabase&) = delete;
  DescriptorDatabase& operator=(const DescriptorDatabase&) = delete;
  virtual ~DescriptorDatabase();

  // Each returns true only when `output` holds the whole description of one
  // file. On false the implementations leave `output` as it was unless they
  // say otherwise.
  virtual bool FindFileByName(const std::string& filename, FileDescriptorTvx* output) = 0;
  // Finds the file defining the symbol, or the type, field or value inside
  // one of its top-level definitions.
  virtual bool FindFileContainingSymbol(const std::string& symbol_name,
                                        FileDescriptorTvx* output) = 0;
  // `containing_type` is the full name without a leading ".".
  virtual bool FindFileContainingExtension(const std::string& containing_type,
                                           int32_t field_number, FileDescriptorTvx* output) = 0;
  // Appends the numbers of every known extension of the type, never
  // removing what `output` held. The base knows none and returns false.
  virtual bool FindAllExtensionNumbers(const std::string& extendee_type,
                                       std::vector<int32_t>* output);
  // Replaces the content of `output` with every file name. The base cannot
  // list its files and returns false.
  virtual bool FindAllFileNames(std::vector<std::string>* output);

  // The distinct packages (the empty one included) of every file, appended
  // in ascending order; false when the files cannot be listed or one of
  // them cannot be fetched.
  bool FindAllPackageNames(std::vector<std::string>* output);
  // The full names of every message type, nested ones included, appended in
  // ascending order; false as for FindAllPackageNames.
  bool FindAllMessageNames(std::vector<std::string>* output);
};

namespace internal {

// Whether every character is ".", "_", a digit or an ASCII letter; the
// empty text qualifies. "." sorts below every other such character, which
// keeps all the names that one name covers right after it in byte order.
bool IsValidSymbolName(TextPiece name);

// Whether every message type of the file, nested ones included, has its
// name set; when one has not, logs ERROR at `line` "Message type without a
// name in file: " and the file's name. The databases that list message
// names refuse such a file when it is added, since the listing cannot name
// the type.
bool CheckMessageTypesNamed(const FileDescriptorTvx& file, int line);

// Whether `outer` equals `name`, or is a dotted prefix of it: "a.b" covers
// "a.b" and "a.b.c" but not "a.bc".
inline bool CoversSymbol(TextPiece outer, TextPiece name) {
  if (outer.size() > name.size()) return false;
  if (TextPiece(name.data(), outer.size()) != outer) return false;
  return outer.size() == name.size() || name[outer.size()] == '.';
}

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_DESCRIPTOR_DATABASE_H_
