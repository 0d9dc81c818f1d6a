// EncodedDescriptorDatabase: adding serialized files and handing them out.
#include "veltra/tarvex/encoded_descriptor_database.h"

#include <cstring>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/io/coded_stream.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/wire_format_lite.h"

namespace veltra::tarvex {

// Keeps serialized file descriptions as raw bytes and parses the matching ones again whenever a
// lookup asks for a whole file. Add parses the bytes once to check and index them, and the index
// records just the pointer and size it was given. AddCopy first stores a copy that the database
// owns, then follows the same path. Whole-file lookups pass the index's answer through
// ParseRecord, where null data stands for "not found".
EncodedDescriptorDatabase::EncodedDescriptorDatabase() : file_index_(new EncodedFileIndex) {}

// The index holds raw pointers into the copies, but destroying it reads none of those bytes, so
// freeing the copies first does no harm.
EncodedDescriptorDatabase::~EncodedDescriptorDatabase() {
  owned_copies_.clear();
  file_index_.reset();
}

bool EncodedDescriptorDatabase::Add(const void* encoded_file_descriptor, int32_t size) {
  // The parsed message serves only the indexing.
  FileDescriptorTvx file(nullptr, false);
  // The tests run left to right, so the parser never sees a negative size, nor a null pointer with
  // a positive size.
  if (size < 0 || (size > 0 && encoded_file_descriptor == nullptr) ||
      !file.ParseFromArray(encoded_file_descriptor, size)) {
    TVX_LOG_AT(ERROR, 559).AppendText(
        "Invalid file descriptor data passed to EncodedDescriptorDatabase::Add().");
    return false;
  }
  // Refused before anything is indexed, so that no listing meets the file.
  if (!internal::CheckMessageTypesNamed(file, 560)) return false;
  return file_index_->AddFile(file, encoded_file_descriptor, size);
}

bool EncodedDescriptorDatabase::AddCopy(const void* encoded_file_descriptor, int32_t size) {
  // A negative size goes straight to Add, which logs and refuses it; allocating or copying with it
  // would be invalid.
  if (size < 0) return Add(encoded_file_descriptor, size);
  // Even a zero-byte file gets a non-null address, because ParseRecord reads null data as "not
  // found".
  std::unique_ptr<char[]> copy(new char[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(copy.get(), encoded_file_descriptor, size);
  const void* data = copy.get();
  // Stored before Add runs, since a file refused halfway can leave index entries that point at
  // these bytes. Moving the unique_ptr, or a later growth of the vector, does not move the
  // characters, so `data` stays valid.
  owned_copies_.push_back(std::move(copy));
  return Add(data, size);
}

bool EncodedDescriptorDatabase::ParseRecord(EncodedFileIndex::Encoded file,
                                            FileDescriptorTvx* output) {
  if (file.data == nullptr) return false;
  return output->ParseFromArray(file.data, file.size);
}

bool EncodedDescriptorDatabase::FindFileByName(const std::string& filename,
                                               FileDescriptorTvx* output) {
  return ParseRecord(file_index_->FindFile(filename), output);
}

bool EncodedDescriptorDatabase::FindFileContainingSymbol(const std::string& symbol_name,
                                                         FileDescriptorTvx* output) {
  return ParseRecord(file_index_->FindSymbol(symbol_name), output);
}

bool EncodedDescriptorDatabase::FindFileContainingExtension(const std::string& containing_type,
                                                            int32_t field_number,
                                                            FileDescriptorTvx* output) {
  return ParseRecord(file_index_->FindExtension(containing_type, field_number), output);
}

bool EncodedDescriptorDatabase::FindAllExtensionNumbers(const std::string& extendee_type,
                                                        std::vector<int32_t>* output) {
  return file_index_->FindAllExtensionNumbers(extendee_type, output);
}

bool EncodedDescriptorDatabase::FindAllFileNames(std::vector<std::string>* output) {
  file_index_->FindAllFileNames(output);
  return true;
}

bool EncodedDescriptorDatabase::FindFileNameContainingSymbol(const std::string& symbol_name,
                                                             std::string* output) {
  // FindSymbolInSorted sees merged entries only, so without this step symbols added since the last
  // lookup would be missed.
  file_index_->MergePending();
  const EncodedFileIndex::Encoded file = file_index_->FindSymbolInSorted(symbol_name);
  if (file.data == nullptr) return false;

  // Serialized descriptions normally begin with the file name: read just it.
  io::CodedInputStream input(static_cast<const uint8_t*>(file.data), file.size);
  // Field number 1 with wire type 2 (length-delimited): 8 | 2 = 10, a single tag byte.
  constexpr uint32_t kNameTag = (1 << 3) | 2;
  if (input.ReadTag() == kNameTag) {
    return internal::WireFormatLite::ReadLengthPrefixedString(&input, output);
  }
  // Another field came first, or there are no bytes at all, so the name has to come from a full
  // parse.
  FileDescriptorTvx parsed(nullptr, false);
  if (!parsed.ParseFromArray(file.data, file.size)) return false;
  *output = parsed.name();
  return true;
}

}  // namespace veltra::tarvex
