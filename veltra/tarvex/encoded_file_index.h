// EncodedFileIndex: the index of an EncodedDescriptorDatabase, from file
// names, top-level symbols and extensions to the serialized files.
//
// Each of the three indexes has two levels: additions go into an ordered
// set, and the first lookup after additions merges the set into a sorted
// vector that lookups binary-search. The index keeps names and record
// numbers only; a file's package is stored once, in its record, and a
// symbol key holds the bare symbol, so full names are built only where the
// symbol order cannot be decided without them.
//
// Invariant: no indexed full name covers another (CoversSymbol), so at most
// one indexed name covers any looked-up name, and it is the last key at or
// below that name.
#ifndef VELTRA_TARVEX_ENCODED_FILE_INDEX_H_
#define VELTRA_TARVEX_ENCODED_FILE_INDEX_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "veltra/tarvex/text_piece.h"

namespace veltra::tarvex {

class DescriptorTvx;
class FieldDescriptorTvx;
class FileDescriptorTvx;

class EncodedFileIndex {
 public:
  // Where one serialized file is; data is null when nothing was found.
  struct Encoded {
    const void* data;
    int32_t size;
  };

  EncodedFileIndex();
  EncodedFileIndex(const EncodedFileIndex&) = delete;
  EncodedFileIndex& operator=(const EncodedFileIndex&) = delete;

  // Indexes the file's name, its top-level symbols and every extension it
  // declares. Not transactional: on false, the record and whatever was
  // indexed before the failing step stay.
  bool AddFile(const FileDescriptorTvx& file, const void* data, int32_t size);
  // Indexes one top-level symbol of the last added record.
  bool AddSymbol(TextPiece symbol);
  // The extensions of `message`'s nested types (recursively), then its own.
  bool AddNestedExtensions(TextPiece file_name, const DescriptorTvx& message);
  // Indexes an extension whose extendee begins with "."; others are skipped.
  bool AddExtension(TextPiece file_name, const FieldDescriptorTvx& field);

  // Moves the pending entries of every index into its sorted vector.
  void MergePending();

  Encoded FindFile(TextPiece name);
  Encoded FindSymbol(TextPiece name);
  // The file whose indexed symbol covers `name`, among merged entries only.
  Encoded FindSymbolInSorted(TextPiece name) const;
  // `containing_type` without a leading ".".
  Encoded FindExtension(TextPiece containing_type, int32_t number);
  // Appends, in ascending order, the non-negative numbers of the type's
  // extensions; false when none was appended.
  bool FindAllExtensionNumbers(TextPiece containing_type, std::vector<int32_t>* output);
  // Replaces `output` with the names of the pending files, in order, then
  // those of the merged files, in order; merges nothing.
  void FindAllFileNames(std::vector<std::string>* output) const;

 private:
  struct Record {
    const void* data;
    int32_t size;
    std::string package;
  };
  struct FileNameKey {
    int32_t record;
    std::string name;
  };
  struct SymbolKey {
    int32_t record;
    std::string symbol;  // without the package
  };
  struct ExtensionKey {
    int32_t record;
    std::string extendee;  // as written, leading "." included
    int32_t number;

    TextPiece lookup_name() const {
      return TextPiece(extendee.data() + 1, static_cast<int64_t>(extendee.size()) - 1);
    }
  };

  struct FileNameOrder {
    using is_transparent = void;
    bool operator()(const FileNameKey& a, const FileNameKey& b) const {
      return TextPiece(a.name) < TextPiece(b.name);
    }
    bool operator()(const FileNameKey& a, TextPiece b) const { return TextPiece(a.name) < b; }
    bool operator()(TextPiece a, const FileNameKey& b) const { return a < TextPiece(b.name); }
  };

  // An extension key or a (lookup name, number) pair being looked up.
  struct ExtensionTarget {
    TextPiece name;
    int32_t number;
  };
  struct ExtensionOrder {
    using is_transparent = void;
    static bool Less(TextPiece a_name, int32_t a_number, TextPiece b_name, int32_t b_number) {
      if (a_name != b_name) return a_name < b_name;
      return a_number < b_number;
    }
    bool operator()(const ExtensionKey& a, const ExtensionKey& b) const {
      return Less(a.lookup_name(), a.number, b.lookup_name(), b.number);
    }
    bool operator()(const ExtensionKey& a, ExtensionTarget b) const {
      return Less(a.lookup_name(), a.number, b.name, b.number);
    }
    bool operator()(ExtensionTarget a, const ExtensionKey& b) const {
      return Less(a.name, a.number, b.lookup_name(), b.number);
    }
  };

  // The byte-wise order of full names, comparing a key's package and
  // symbol in place where that decides.
  class SymbolOrder {
   public:
    using is_transparent = void;
    explicit SymbolOrder(const EncodedFileIndex* index) : index_(index) {}
    bool operator()(const SymbolKey& a, const SymbolKey& b) const {
      return Less(Split(a), Split(b));
    }
    bool operator()(const SymbolKey& a, TextPiece b) const { return Less(Split(a), Split(b)); }
    bool operator()(TextPiece a, const SymbolKey& b) const { return Less(Split(a), Split(b)); }

   private:
    struct Parts {
      TextPiece leading;
      TextPiece trailing;
    };
    Parts Split(const SymbolKey& key) const;
    static Parts Split(TextPiece name) { return {name, TextPiece()}; }
    static std::string FullName(const Parts& parts);
    static bool Less(const Parts& a, const Parts& b);

    const EncodedFileIndex* index_;
  };

  std::string FullName(const SymbolKey& key) const;
  Encoded EncodedOf(int32_t record) const {
    return {records_[record].data, records_[record].size};
  }
  // Whether the new full name conflicts with one of the keys that neighbour
  // it in a sorted range, `above` being the first key above it; logs why.
  // Only the neighbours can conflict, as no indexed name covers another.
  template <typename Iterator>
  bool ConflictsAround(Iterator begin, Iterator above, Iterator end,
                       const std::string& full_name) const;

  std::vector<Record> records_;
  std::set<FileNameKey, FileNameOrder> pending_files_;
  std::vector<FileNameKey> sorted_files_;
  std::set<SymbolKey, SymbolOrder> pending_symbols_;
  std::vector<SymbolKey> sorted_symbols_;
  std::set<ExtensionKey, ExtensionOrder> pending_extensions_;
  std::vector<ExtensionKey> sorted_extensions_;
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_ENCODED_FILE_INDEX_H_
