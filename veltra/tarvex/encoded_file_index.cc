// Building and searching the index of an EncodedDescriptorDatabase.
#include "veltra/tarvex/encoded_file_index.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_database.h"
#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

// Moves the set's keys and the vector's keys, both in `order`, into one
// sorted vector, and empties the set.
template <typename Key, typename Order>
void MergeInto(std::set<Key, Order>* pending, std::vector<Key>* sorted, const Order& order) {
  // With nothing pending the sorted vector is left alone, so repeated lookups between additions do
  // not rebuild it.
  if (pending->empty()) return;
  std::vector<Key> merged;
  merged.reserve(pending->size() + sorted->size());
  auto from_pending = pending->begin();
  auto from_sorted = sorted->begin();
  while (from_pending != pending->end() && from_sorted != sorted->end()) {
    // Takes the smaller front key each time: pending {b, d} and sorted {a, c} give a, b, c, d.
    // Keys from the vector can be moved because each is passed over at once and not compared
    // again; a set's elements are const, so those are copied.
    if (order(*from_sorted, *from_pending)) {
      merged.push_back(std::move(*from_sorted++));
    } else {
      merged.push_back(*from_pending++);
    }
  }
  for (; from_pending != pending->end(); ++from_pending) merged.push_back(*from_pending);
  for (; from_sorted != sorted->end(); ++from_sorted) merged.push_back(std::move(*from_sorted));
  sorted->swap(merged);
  pending->clear();
}

// The caller passes the line number to log, so the two kinds of conflict can be told apart in the
// log.
void LogSymbolConflict(int line, const std::string& new_name, const std::string& existing) {
  TVX_LOG_AT(ERROR, line)
      .AppendText("Symbol name \"")
      .AppendString(new_name)
      .AppendText("\" conflicts with the existing symbol \"")
      .AppendString(existing)
      .AppendText("\".");
}

}  // namespace

// The set's comparator keeps a pointer to this index to read packages from its records. A copied
// index would have a comparator still reading the other object's records, hence the deleted copy
// operations.
EncodedFileIndex::EncodedFileIndex() : pending_symbols_(SymbolOrder(this)) {}

// ------------------------------------------------------------------ order

EncodedFileIndex::SymbolOrder::Parts EncodedFileIndex::SymbolOrder::Split(
    const SymbolKey& key) const {
  const std::string& package = index_->records_[key.record].package;
  // Without a package the symbol itself leads and nothing trails, which is also how a plain
  // looked-up name is split. Both forms can then go through the same comparison.
  if (package.empty()) return {TextPiece(key.symbol), TextPiece()};
  return {TextPiece(package), TextPiece(key.symbol)};
}

std::string EncodedFileIndex::SymbolOrder::FullName(const Parts& parts) {
  std::string full_name = parts.leading.ToString();
  if (parts.trailing.size() > 0) {
    full_name.push_back('.');
    full_name.append(parts.trailing.data(), parts.trailing.size());
  }
  return full_name;
}

// Compares two names given as leading and trailing parts, with the same result as comparing the
// joined names but mostly without building them. A difference within the common length of the
// leading parts decides at once.
bool EncodedFileIndex::SymbolOrder::Less(const Parts& a, const Parts& b) {
  const int64_t common = std::min(a.leading.size(), b.leading.size());
  if (common > 0) {
    const int c = std::memcmp(a.leading.data(), b.leading.data(), common);
    if (c != 0) return c < 0;
  }
  // Equal leading parts leave the trailing ones to decide. An empty trailing part sorts first,
  // just as "foo" sorts before "foo.Bar".
  if (a.leading.size() == b.leading.size()) return a.trailing < b.trailing;
  // One leading part is a prefix of the other, so the dot or the trailing text may decide. Package
  // "foo" with symbol "Bar" against the plain name "foo.Bar" has leading lengths 3 and 7; only the
  // joined strings show that they are equal.
  return FullName(a) < FullName(b);
}

std::string EncodedFileIndex::FullName(const SymbolKey& key) const {
  const std::string& package = records_[key.record].package;
  if (package.empty()) return key.symbol;
  std::string full_name = package;
  full_name.push_back('.');
  full_name += key.symbol;
  return full_name;
}

// -------------------------------------------------------------- additions

bool EncodedFileIndex::AddFile(const FileDescriptorTvx& file, const void* data, int32_t size) {
  // The record goes in first because AddSymbol and AddExtension attach their keys to the last
  // record.
  records_.push_back(Record{data, size, std::string()});
  const int32_t record = static_cast<int32_t>(records_.size()) - 1;

  if (!internal::IsValidSymbolName(file.package())) {
    TVX_LOG_AT(ERROR, 631).AppendText("Invalid package name: ").AppendString(file.package());
    return false;
  }
  // Must be set before the first AddSymbol: the symbol order reads the package through the record
  // number, and changing it once keys exist would break the order of the set and the vector.
  records_[record].package = file.package();

  const std::string& name = file.name();
  // Both levels are searched, because a file added since the last lookup is still only in the
  // pending set.
  if (pending_files_.find(TextPiece(name)) != pending_files_.end() ||
      std::binary_search(sorted_files_.begin(), sorted_files_.end(), TextPiece(name),
                         FileNameOrder())) {
    TVX_LOG_AT(ERROR, 641).AppendText("File already exists in database: ").AppendString(name);
    return false;
  }
  pending_files_.insert(FileNameKey{record, name});

  // Only the top-level message name becomes a symbol; a nested name such as "foo.Bar.Baz" is found
  // through "foo.Bar", which covers it. Extensions declared inside messages need the separate
  // walk, as they are looked up by extendee and number.
  for (const DescriptorTvx& message : file.message_type()) {
    if (!AddSymbol(message.name())) return false;
    if (!AddNestedExtensions(name, message)) return false;
  }
  for (const EnumDescriptorTvx& enum_type : file.enum_type()) {
    if (!AddSymbol(enum_type.name())) return false;
  }
  for (const FieldDescriptorTvx& extension : file.extension()) {
    if (!AddSymbol(extension.name())) return false;
    if (!AddExtension(name, extension)) return false;
  }
  for (const ServiceDescriptorTvx& service : file.service()) {
    if (!AddSymbol(service.name())) return false;
  }
  return true;
}

template <typename Iterator>
bool EncodedFileIndex::ConflictsAround(Iterator begin, Iterator above, Iterator end,
                                       const std::string& full_name) const {
  // The key before `above` is the greatest one at or below the new name, so it is the one that
  // could cover it: an existing "foo.Bar" stops a new "foo.Bar.Baz". An equal name also lands
  // here, since `above` is strictly greater.
  if (above != begin) {
    std::string previous = FullName(*std::prev(above));
    if (internal::CoversSymbol(previous, full_name)) {
      LogSymbolConflict(668, full_name, previous);
      return true;
    }
  }
  // The opposite case: a new "foo.Bar" would cover an existing "foo.Bar.Baz", which sorts after
  // it.
  if (above != end) {
    std::string next = FullName(*above);
    if (internal::CoversSymbol(full_name, next)) {
      LogSymbolConflict(682, full_name, next);
      return true;
    }
  }
  return false;
}

// Checks the full name against its neighbours in both levels before inserting, which keeps the
// rule that no indexed name covers another. FindSymbolInSorted relies on that rule when it
// examines a single key.
bool EncodedFileIndex::AddSymbol(TextPiece symbol) {
  const int32_t record = static_cast<int32_t>(records_.size()) - 1;
  SymbolKey key{record, symbol.ToString()};
  const std::string full_name = FullName(key);
  if (!internal::IsValidSymbolName(symbol)) {
    TVX_LOG_AT(ERROR, 703).AppendText("Invalid symbol name: ").AppendString(full_name);
    return false;
  }
  // The set's own search: std::upper_bound over a set's iterators would
  // step through every pending key to reach the middle, making each
  // addition linear and a start-up of many files quadratic.
  const auto pending_above = pending_symbols_.upper_bound(TextPiece(full_name));
  if (ConflictsAround(pending_symbols_.begin(), pending_above, pending_symbols_.end(), full_name)) {
    return false;
  }
  // Searching the vector changes nothing in the pending set, so `pending_above` is still a valid
  // hint for the insertion below.
  const auto sorted_above = std::upper_bound(sorted_symbols_.begin(), sorted_symbols_.end(),
                                             TextPiece(full_name), SymbolOrder(this));
  if (ConflictsAround(sorted_symbols_.begin(), sorted_above, sorted_symbols_.end(), full_name)) {
    return false;
  }
  // The new key goes right before the first pending key above it.
  pending_symbols_.emplace_hint(pending_above, std::move(key));
  return true;
}

bool EncodedFileIndex::AddNestedExtensions(TextPiece file_name, const DescriptorTvx& message) {
  for (const DescriptorTvx& nested : message.nested_type()) {
    if (!AddNestedExtensions(file_name, nested)) return false;
  }
  for (const FieldDescriptorTvx& extension : message.extension()) {
    if (!AddExtension(file_name, extension)) return false;
  }
  return true;
}

bool EncodedFileIndex::AddExtension(TextPiece file_name, const FieldDescriptorTvx& field) {
  const std::string& extendee = field.extendee();
  // An extendee without a leading dot is not a fully qualified name and cannot be matched to a
  // type here, so it is skipped without failing the file.
  if (extendee.empty() || extendee[0] != '.') return true;
  ExtensionKey key{static_cast<int32_t>(records_.size()) - 1, extendee, field.number()};
  // The target views the text inside `key`, so it must not be used once `key` has been moved into
  // the set. For ".foo.Bar" the looked-up name is "foo.Bar".
  const ExtensionTarget target{key.lookup_name(), key.number};
  if (pending_extensions_.find(target) != pending_extensions_.end() ||
      std::binary_search(sorted_extensions_.begin(), sorted_extensions_.end(), target,
                         ExtensionOrder())) {
    TVX_LOG_AT(ERROR, 756)
        .AppendText("Extension conflicts with extension already in database: extend ")
        .AppendString(extendee)
        .AppendText(" { ")
        .AppendString(field.name())
        .AppendText(" = ")
        .AppendLongLong(field.number())
        .AppendText(" } from:")
        .AppendPiece(file_name);
    return false;
  }
  pending_extensions_.insert(std::move(key));
  return true;
}

// ---------------------------------------------------------------- lookups

void EncodedFileIndex::MergePending() {
  // Reallocating the records is harmless to the indexes, because keys refer to records by number
  // and not by address.
  records_.shrink_to_fit();
  MergeInto(&pending_files_, &sorted_files_, FileNameOrder());
  MergeInto(&pending_symbols_, &sorted_symbols_, SymbolOrder(this));
  MergeInto(&pending_extensions_, &sorted_extensions_, ExtensionOrder());
}

EncodedFileIndex::Encoded EncodedFileIndex::FindFile(TextPiece name) {
  MergePending();
  auto it = std::lower_bound(sorted_files_.begin(), sorted_files_.end(), name, FileNameOrder());
  // lower_bound gives the first name not below the wanted one, which may be a different name, so
  // equality is checked.
  if (it == sorted_files_.end() || TextPiece(it->name) != name) return {nullptr, 0};
  return EncodedOf(it->record);
}

EncodedFileIndex::Encoded EncodedFileIndex::FindSymbol(TextPiece name) {
  MergePending();
  return FindSymbolInSorted(name);
}

EncodedFileIndex::Encoded EncodedFileIndex::FindSymbolInSorted(TextPiece name) const {
  auto it = std::upper_bound(sorted_symbols_.begin(), sorted_symbols_.end(), name,
                             SymbolOrder(this));
  // Steps back from the first key above `name` to the last key at or below it. With "foo.Bar" and
  // "foo.Qux" indexed, "foo.Bar.Baz" stops at "foo.Qux" and steps back to "foo.Bar".
  if (it != sorted_symbols_.begin()) --it;
  // Reached with the end iterator only when the vector is empty. If every key is above `name`, the
  // first key stays selected and the cover test rejects it.
  if (it == sorted_symbols_.end()) return {nullptr, 0};
  if (!internal::CoversSymbol(FullName(*it), name)) return {nullptr, 0};
  return EncodedOf(it->record);
}

EncodedFileIndex::Encoded EncodedFileIndex::FindExtension(TextPiece containing_type,
                                                          int32_t number) {
  MergePending();
  auto it = std::lower_bound(sorted_extensions_.begin(), sorted_extensions_.end(),
                             ExtensionTarget{containing_type, number}, ExtensionOrder());
  // Both parts must match, as the search may stop at the same type with a higher number or at the
  // next type.
  if (it == sorted_extensions_.end() || it->lookup_name() != containing_type ||
      it->number != number) {
    return {nullptr, 0};
  }
  return EncodedOf(it->record);
}

bool EncodedFileIndex::FindAllExtensionNumbers(TextPiece containing_type,
                                               std::vector<int32_t>* output) {
  MergePending();
  bool found = false;
  // Keys are ordered by type and then number, so one type's extensions form a single run; starting
  // at number 0 passes over negative numbers.
  for (auto it = std::lower_bound(sorted_extensions_.begin(), sorted_extensions_.end(),
                                  ExtensionTarget{containing_type, 0}, ExtensionOrder());
       it != sorted_extensions_.end() && it->lookup_name() == containing_type; ++it) {
    output->push_back(it->number);
    found = true;
  }
  return found;
}

void EncodedFileIndex::FindAllFileNames(std::vector<std::string>* output) const {
  // Resizing first gives every name a slot to be assigned to, so whatever the vector held before
  // is overwritten or dropped.
  output->resize(pending_files_.size() + sorted_files_.size());
  auto out = output->begin();
  for (const FileNameKey& key : pending_files_) *out++ = key.name;
  for (const FileNameKey& key : sorted_files_) *out++ = key.name;
}

}  // namespace veltra::tarvex
