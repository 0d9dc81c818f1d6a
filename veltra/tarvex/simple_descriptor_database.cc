// SimpleDescriptorDatabase: storing whole files and indexing them.
#include "veltra/tarvex/simple_descriptor_database.h"

#include <iterator>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {

// Keeps each added file alive in a vector and answers lookups through ordered maps that hold raw
// pointers to those files. Add copies its argument and continues in AddAndOwn, which records
// ownership before the index takes the file apart, name first and declarations after. The lookups
// that yield a file get a stored pointer from the index and pass it through CopyIfFound, so a
// caller receives its own copy. FindSymbol examines a single candidate key, which works only
// because AddSymbol refuses a key that covers, or is covered by, one already present.
SimpleDescriptorDatabase::SimpleDescriptorDatabase() = default;

SimpleDescriptorDatabase::~SimpleDescriptorDatabase() {
  // The index still holds pointers to these messages here, but destroying its maps does not
  // dereference them.
  for (auto it = owned_files_.rbegin(); it != owned_files_.rend(); ++it) delete *it;
}

bool SimpleDescriptorDatabase::Add(const FileDescriptorTvx& file) {
  auto* copy = new FileDescriptorTvx(nullptr, false);
  copy->CopyFrom(file);
  return AddAndOwn(copy);
}

bool SimpleDescriptorDatabase::AddAndOwn(FileDescriptorTvx* file) {
  // Ownership comes before indexing: a refused file may already have entries in the maps, so it
  // has to live as long as they do.
  owned_files_.push_back(file);
  return index_.AddFile(*file, file);
}

bool SimpleDescriptorDatabase::CopyIfFound(StoredFile file, FileDescriptorTvx* output) {
  if (file == nullptr) return false;
  output->CopyFrom(*file);
  return true;
}

bool SimpleDescriptorDatabase::FindFileByName(const std::string& filename,
                                              FileDescriptorTvx* output) {
  return CopyIfFound(index_.FindFile(filename), output);
}

bool SimpleDescriptorDatabase::FindFileContainingSymbol(const std::string& symbol_name,
                                                        FileDescriptorTvx* output) {
  return CopyIfFound(index_.FindSymbol(symbol_name), output);
}

bool SimpleDescriptorDatabase::FindFileContainingExtension(const std::string& containing_type,
                                                           int32_t field_number,
                                                           FileDescriptorTvx* output) {
  return CopyIfFound(index_.FindExtension(containing_type, field_number), output);
}

bool SimpleDescriptorDatabase::FindAllExtensionNumbers(const std::string& extendee_type,
                                                       std::vector<int32_t>* output) {
  return index_.FindAllExtensionNumbers(extendee_type, output);
}

bool SimpleDescriptorDatabase::FindAllFileNames(std::vector<std::string>* output) {
  // An empty database gives an empty list and still reports success, unlike the extension listing,
  // which returns false when it finds nothing.
  index_.FindAllFileNames(output);
  return true;
}

// ------------------------------------------------------------------ index

bool SimpleDescriptorDatabase::SimpleFileIndex::AddFile(const FileDescriptorTvx& file,
                                                        StoredFile stored) {
  // Refused before anything is indexed, so that no listing meets the file.
  if (!internal::CheckMessageTypesNamed(file, 121)) return false;
  const std::string& name = file.name();
  // emplace leaves an existing entry alone, so the first file stored under a name stays the one
  // found by it.
  if (!files_by_name_.emplace(name, stored).second) {
    TVX_LOG_AT(ERROR, 120).AppendText("File already exists in database: ").AppendString(name);
    return false;
  }
  // Package "a.b" gives the prefix "a.b.", so message "M" is indexed as "a.b.M". An absent or
  // empty package gives no prefix and no leading dot.
  std::string prefix = file.has_package() ? file.package() : std::string();
  if (!prefix.empty()) prefix.push_back('.');

  for (const DescriptorTvx& message : file.message_type()) {
    if (!AddSymbol(prefix + message.name(), stored)) return false;
    // Nested types get no symbol key of their own, since the key of the enclosing top-level
    // message answers for them; only the extensions declared inside are collected.
    if (!AddNestedExtensions(name, message, stored)) return false;
  }
  for (const EnumDescriptorTvx& enum_type : file.enum_type()) {
    if (!AddSymbol(prefix + enum_type.name(), stored)) return false;
  }
  // A file-level extension is entered twice: as a symbol under its own name, and under the type it
  // extends with its number.
  for (const FieldDescriptorTvx& extension : file.extension()) {
    if (!AddSymbol(prefix + extension.name(), stored)) return false;
    if (!AddExtension(name, extension, stored)) return false;
  }
  for (const ServiceDescriptorTvx& service : file.service()) {
    if (!AddSymbol(prefix + service.name(), stored)) return false;
  }
  return true;
}

bool SimpleDescriptorDatabase::SimpleFileIndex::AddSymbol(const std::string& full_name,
                                                          StoredFile stored) {
  if (!internal::IsValidSymbolName(full_name)) {
    TVX_LOG_AT(ERROR, 204).AppendText("Invalid symbol name: ").AppendString(full_name);
    return false;
  }
  // Checking the two neighbours of the insertion point is enough. '.' sorts before letters, digits
  // and '_', so names below "a.M" follow it directly: "a.M", "a.M.N", "a.MX". An equal key sorts
  // before the upper bound and is therefore met as the predecessor.
  auto above = files_by_symbol_.upper_bound(full_name);
  const std::string* conflict = nullptr;
  int line = 0;
  if (above != files_by_symbol_.begin() &&
      internal::CoversSymbol(std::prev(above)->first, full_name)) {
    conflict = &std::prev(above)->first;
    // The predecessor is an equal or enclosing name; the other branch handles the reverse, where
    // the new name would enclose a key already stored, as "a" would "a.M".
    line = 220;
  } else if (above != files_by_symbol_.end() &&
             internal::CoversSymbol(full_name, above->first)) {
    conflict = &above->first;
    line = 235;
  }
  if (conflict != nullptr) {
    TVX_LOG_AT(ERROR, line)
        .AppendText("Symbol name \"")
        .AppendString(full_name)
        .AppendText("\" conflicts with the existing symbol \"")
        .AppendString(*conflict)
        .AppendText("\".");
    return false;
  }
  // The new key belongs directly before `above`, so the hint spares a second search.
  files_by_symbol_.emplace_hint(above, full_name, stored);
  return true;
}

bool SimpleDescriptorDatabase::SimpleFileIndex::AddNestedExtensions(const std::string& file_name,
                                                                    const DescriptorTvx& message,
                                                                    StoredFile stored) {
  // Recursion reaches extensions at any nesting depth, and inner messages are handled before the
  // message's own extensions.
  for (const DescriptorTvx& nested : message.nested_type()) {
    if (!AddNestedExtensions(file_name, nested, stored)) return false;
  }
  for (const FieldDescriptorTvx& extension : message.extension()) {
    if (!AddExtension(file_name, extension, stored)) return false;
  }
  return true;
}

bool SimpleDescriptorDatabase::SimpleFileIndex::AddExtension(const std::string& file_name,
                                                             const FieldDescriptorTvx& field,
                                                             StoredFile stored) {
  const std::string& extendee = field.extendee();
  // Only a fully qualified extendee, marked by its leading dot, can serve as a key. Any other is
  // skipped without failing the file, and that extension cannot be found by type and number.
  if (extendee.empty() || extendee[0] != '.') return true;
  // Extendee ".a.M" with number 5 becomes the key ("a.M", 5), so lookups must pass the type
  // without the leading dot.
  if (!files_by_extension_.emplace(std::make_pair(extendee.substr(1), field.number()), stored)
           .second) {
    TVX_LOG_AT(ERROR, 277)
        .AppendText("Extension conflicts with extension already in database: extend ")
        .AppendString(extendee)
        .AppendText(" { ")
        .AppendString(field.name())
        .AppendText(" = ")
        .AppendLongLong(field.number())
        .AppendText(" } from:")
        .AppendString(file_name);
    return false;
  }
  return true;
}

SimpleDescriptorDatabase::StoredFile SimpleDescriptorDatabase::SimpleFileIndex::FindFile(
    const std::string& name) const {
  auto it = files_by_name_.find(name);
  return it == files_by_name_.end() ? nullptr : it->second;
}

SimpleDescriptorDatabase::StoredFile SimpleDescriptorDatabase::SimpleFileIndex::FindSymbol(
    const std::string& name) const {
  // The candidate is the last key not greater than the name: with "a.M" and "a.MX" stored, "a.M.N"
  // has "a.MX" as upper bound and steps back to "a.M". If every key is greater, the iterator stays
  // on the first one, which cannot cover a smaller name; in an empty map it equals end().
  auto it = files_by_symbol_.upper_bound(name);
  if (it != files_by_symbol_.begin()) --it;
  if (it == files_by_symbol_.end() || !internal::CoversSymbol(it->first, name)) return nullptr;
  return it->second;
}

SimpleDescriptorDatabase::StoredFile SimpleDescriptorDatabase::SimpleFileIndex::FindExtension(
    const std::string& containing_type, int32_t number) const {
  auto it = files_by_extension_.find(std::make_pair(containing_type, number));
  return it == files_by_extension_.end() ? nullptr : it->second;
}

bool SimpleDescriptorDatabase::SimpleFileIndex::FindAllExtensionNumbers(
    const std::string& containing_type, std::vector<int32_t>* output) const {
  bool found = false;
  // Pairs sort by type, then number, so one type's entries are adjacent and the scan from number 0
  // yields ascending numbers until the type changes.
  for (auto it = files_by_extension_.lower_bound(std::make_pair(containing_type, 0));
       it != files_by_extension_.end() && it->first.first == containing_type; ++it) {
    // Appends, keeping what the caller's vector already holds; FindAllFileNames replaces the
    // contents instead.
    output->push_back(it->first.second);
    found = true;
  }
  return found;
}

void SimpleDescriptorDatabase::SimpleFileIndex::FindAllFileNames(
    std::vector<std::string>* output) const {
  // Sized up front so that the loop can assign through a plain iterator; names come out in byte
  // order.
  output->resize(files_by_name_.size());
  auto out = output->begin();
  for (const auto& entry : files_by_name_) *out++ = entry.first;
}

}  // namespace veltra::tarvex
