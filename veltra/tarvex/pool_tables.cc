// PoolTables: the pool-wide indexes, checkpoints and storage helpers; and
// FileTables: one file's indexes.
#include "veltra/tarvex/pool_tables.h"

#include <cstring>

#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/shutdown_registry.h"

namespace veltra::tarvex {

// ------------------------------------------------------------ FieldNameMap

bool FieldNameMap::InsertIfAbsent(const void* parent, TextPiece name,
                                  const FieldDescriptor* field,
                                  const FieldDescriptor** existing) {
  // The key stores the name as a piece beside the parent, so the characters must stay in place as
  // long as the entry. When the key is taken, `emplace` leaves the old field there and
  // `result.first` points to it.
  auto result = map_.emplace(Key(parent, name), field);
  if (!result.second && existing != nullptr) *existing = result.first->second;
  return result.second;
}

const FieldDescriptor* FieldNameMap::Find(const void* parent, TextPiece name) const {
  auto it = map_.find(Key(parent, name));
  return it == map_.end() ? nullptr : it->second;
}

// -------------------------------------------------------------- FileTables

FileTables::FileTables()
    : fields_by_lowercase_name_tmp_(new FieldNameMap),
      fields_by_camelcase_name_tmp_(new FieldNameMap) {}

FileTables::~FileTables() = default;

const FileTables& FileTables::EmptyInstance() {
  // Initialization of a function-local static runs once even with concurrent first callers. The
  // static is only a pointer, so the tables are deleted by the registered callback and not by a
  // static destructor.
  static FileTables* const empty = [] {
    auto* tables = new FileTables;
    RegisterShutdownCallback([](void* object) { delete static_cast<FileTables*>(object); },
                             tables);
    return tables;
  }();
  return *empty;
}

Symbol FileTables::FindSymbolUnderParent(const void* parent, TextPiece name) const {
  // The key lives on the stack and is wrapped as a Symbol so that the set can hash and compare it
  // by parent and name. It serves only for this probe and must not be inserted.
  SymbolLookupKey key{SymbolKind::LOOKUP_KEY, name.data(), name.size(), parent};
  auto it = symbols_by_parent_.find(Symbol(&key));
  return it == symbols_by_parent_.end() ? Symbol() : *it;
}

bool FileTables::AddSymbolUnderParent(Symbol symbol) {
  return symbols_by_parent_.insert(symbol).second;
}

bool FileTables::AddFieldByNumber(const FieldDescriptor* field) {
  return fields_by_number_.InsertIfAbsent(field->containing_type(), field->number(), field);
}

bool FileTables::AddEnumValueByNumber(const EnumValueDescriptor* value) {
  return enum_values_by_number_.InsertIfAbsent(value->type(), value->number(), value);
}

// For an extension, containing_type() is the type being extended, which is why its stylized names
// are filed by place of declaration instead. Filling and lookup must use the same parent, or the
// field is not found.
const void* FileTables::StylizedNameParent(const FieldDescriptor* field) {
  if (!field->is_extension()) return field->containing_type();
  if (field->extension_scope() != nullptr) return field->extension_scope();
  return field->file();
}

// The build-time map remembers the first field with each name. On a clash that first field is put
// in the final map at once, because the later completion walks an unordered map and could
// otherwise let any of the sharers win. Example: `fooBar` is added, then `foobar`; both have the
// lower-case name `foobar`, so the second insert fails, `first` is `fooBar`, and the final map
// binds the name to it. A third sharer repeats that insert without effect.
void FileTables::AddFieldNameVariants(const FieldDescriptor* field) {
  const void* parent = StylizedNameParent(field);
  const FieldDescriptor* first = nullptr;
  if (!fields_by_lowercase_name_tmp_->InsertIfAbsent(parent, field->lowercase_name(), field,
                                                     &first)) {
    fields_by_lowercase_name_.InsertIfAbsent(parent, first->lowercase_name(), first);
  }
  if (!fields_by_camelcase_name_tmp_->InsertIfAbsent(parent, field->camelcase_name(), field,
                                                     &first)) {
    fields_by_camelcase_name_.InsertIfAbsent(parent, first->camelcase_name(), first);
  }
}

// The clashes are already in the final maps, so nothing needed by lookups is lost.
// AddFieldNameVariants dereferences these pointers and must not be called afterwards.
void FileTables::ReleaseBuildNameMaps() {
  fields_by_lowercase_name_tmp_.reset();
  fields_by_camelcase_name_tmp_.reset();
}

// Adds the names that did not clash during the build. InsertIfAbsent keeps the bindings made by
// AddFieldNameVariants, so the walk order does not affect shared names. Only fields that
// AddFieldByNumber accepted are visited.
void FileTables::CompleteLowercaseMap() const {
  fields_by_number_.ForEachValue([this](const FieldDescriptor* field) {
    fields_by_lowercase_name_.InsertIfAbsent(StylizedNameParent(field), field->lowercase_name(),
                                             field);
  });
}

void FileTables::CompleteCamelcaseMap() const {
  fields_by_number_.ForEachValue([this](const FieldDescriptor* field) {
    fields_by_camelcase_name_.InsertIfAbsent(StylizedNameParent(field), field->camelcase_name(),
                                             field);
  });
}

const FieldDescriptor* FileTables::FindFieldByLowercaseName(const void* parent,
                                                            TextPiece name) const {
  // Concurrent first lookups wait here until the map is complete; after that it is only read, so
  // Find needs no lock. The completion is not repeated, so every field has to be added before the
  // first lookup.
  std::call_once(fields_by_lowercase_name_once_, [this] { CompleteLowercaseMap(); });
  return fields_by_lowercase_name_.Find(parent, name);
}

const FieldDescriptor* FileTables::FindFieldByCamelcaseName(const void* parent,
                                                            TextPiece name) const {
  std::call_once(fields_by_camelcase_name_once_, [this] { CompleteCamelcaseMap(); });
  return fields_by_camelcase_name_.Find(parent, name);
}

// -------------------------------------------------------------- PoolTables

PoolTables::PoolTables() {
  // The values start at 1 because WellKnownType returns 0 for a name that is not listed.
  static const struct {
    const char* name;
    int value;
  } kWellKnownTypes[] = {
      {"veltra.tarvex.DoubleValue", 1}, {"veltra.tarvex.FloatValue", 2},
      {"veltra.tarvex.Int64Value", 3},  {"veltra.tarvex.UInt64Value", 4},
      {"veltra.tarvex.Int32Value", 5},  {"veltra.tarvex.UInt32Value", 6},
      {"veltra.tarvex.StringValue", 7}, {"veltra.tarvex.BytesValue", 8},
      {"veltra.tarvex.BoolValue", 9},   {"veltra.tarvex.Any", 10},
      {"veltra.tarvex.FieldMask", 11},  {"veltra.tarvex.Duration", 12},
      {"veltra.tarvex.Timestamp", 13},  {"veltra.tarvex.Value", 14},
      {"veltra.tarvex.ListValue", 15},  {"veltra.tarvex.Struct", 16},
  };
  for (const auto& entry : kWellKnownTypes) well_known_types_.emplace(entry.name, entry.value);
  symbols_by_name_.max_load_factor(1.0f);
  files_by_name_.max_load_factor(1.0f);
}

// Members are destroyed in reverse order of declaration. `arena_` is declared before the symbol,
// file and extension indexes, so it outlives them; keep that order when adding members.
PoolTables::~PoolTables() = default;

int PoolTables::WellKnownType(const std::string& full_name) const {
  auto it = well_known_types_.find(full_name);
  return it == well_known_types_.end() ? 0 : it->second;
}

Symbol PoolTables::FindSymbol(TextPiece full_name) const {
  SymbolLookupKey key{SymbolKind::LOOKUP_KEY, full_name.data(), full_name.size(), nullptr};
  auto it = symbols_by_name_.find(Symbol(&key));
  return it == symbols_by_name_.end() ? Symbol() : *it;
}

Symbol PoolTables::FindSymbol(TextPiece full_name, uint64_t full_name_hash) const {
  // The hash is used as given to choose the bucket. It must equal StringHash(full_name), or a name
  // that is present can be missed.
  SymbolLookupKey key{SymbolKind::LOOKUP_KEY, full_name.data(), full_name.size(), nullptr,
                      full_name_hash, true};
  auto it = symbols_by_name_.find(Symbol(&key));
  return it == symbols_by_name_.end() ? Symbol() : *it;
}

const FileDescriptor* PoolTables::FindFile(TextPiece name) const {
  auto it = files_by_name_.find(name);
  return it == files_by_name_.end() ? nullptr : it->second;
}

const FieldDescriptor* PoolTables::FindExtension(const Descriptor* extendee,
                                                 int32_t number) const {
  auto it = extensions_.find(ExtensionKey(extendee, number));
  return it == extensions_.end() ? nullptr : it->second;
}

void PoolTables::FindAllExtensions(const Descriptor* extendee,
                                   std::vector<const FieldDescriptor*>* output) const {
  // Keys sort by extendee and then by number, so one type's extensions form a single run, and
  // INT32_MIN is the lowest key it can have. Existing contents of `output` are kept.
  for (auto it = extensions_.lower_bound(ExtensionKey(extendee, INT32_MIN));
       it != extensions_.end() && it->first.first == extendee; ++it) {
    output->push_back(it->second);
  }
}

bool PoolTables::AddSymbol(TextPiece full_name, Symbol symbol) {
  // The set takes hash and name from the symbol itself, not from `full_name`. A refused symbol is
  // not logged, so a rollback cannot erase the earlier holder of that name.
  if (!symbols_by_name_.insert(symbol).second) return false;
  (void)full_name;
  symbols_after_checkpoint_.push_back(symbol);
  return true;
}

bool PoolTables::AddFile(const FileDescriptor* file) {
  // Both the index key and the log entry refer to the file's own name string, which must therefore
  // stay unchanged while the file is listed.
  if (!files_by_name_.emplace(TextPiece(file->name()), file).second) return false;
  files_after_checkpoint_.push_back(&file->name());
  return true;
}

bool PoolTables::AddExtension(const FieldDescriptor* field) {
  ExtensionKey key(field->containing_type(), field->number());
  if (!extensions_.emplace(key, field).second) return false;
  extensions_after_checkpoint_.push_back(key);
  return true;
}

// Nested checkpoints share the same logs, and each one stores only the lengths at its start. If
// the outer starts at 5 symbols and the inner at 8, undoing the inner removes entries from index 8
// on, and undoing the outer then removes those from 5 on.
void PoolTables::AddCheckpoint() {
  checkpoints_.push_back({arena_.num_allocations(),
                          static_cast<int32_t>(symbols_after_checkpoint_.size()),
                          static_cast<int32_t>(files_after_checkpoint_.size()),
                          static_cast<int32_t>(extensions_after_checkpoint_.size())});
}

void PoolTables::ClearLastCheckpoint() {
  TVX_CHECK(!checkpoints_.empty());
  checkpoints_.pop_back();
  // Clearing an inner checkpoint keeps the logs, so its additions now belong to the enclosing one
  // and can still be undone with it. Only when none is left is the undo data dropped.
  if (checkpoints_.empty()) {
    symbols_after_checkpoint_.clear();
    files_after_checkpoint_.clear();
    extensions_after_checkpoint_.clear();
    arena_.ClearRollbackInfo();
  }
}

void PoolTables::RollbackToLastCheckpoint() {
  TVX_CHECK(!checkpoints_.empty());
  // This reference points into `checkpoints_`, so the pop has to stay the last step.
  const Checkpoint& checkpoint = checkpoints_.back();

  for (size_t i = checkpoint.symbols_before; i < symbols_after_checkpoint_.size(); ++i) {
    // Erased by the symbol itself: it is still in the table, and its record
    // (with a package level's kept hash) is freed only below.
    symbols_by_name_.erase(symbols_after_checkpoint_[i]);
  }
  // The name is read through the logged pointer to find the entry, so this too comes before the
  // arena rollback. The extension keys below are compared by pointer value and number alone.
  for (size_t i = checkpoint.files_before; i < files_after_checkpoint_.size(); ++i) {
    files_by_name_.erase(TextPiece(*files_after_checkpoint_[i]));
  }
  for (size_t i = checkpoint.extensions_before; i < extensions_after_checkpoint_.size(); ++i) {
    extensions_.erase(extensions_after_checkpoint_[i]);
  }
  symbols_after_checkpoint_.resize(checkpoint.symbols_before);
  files_after_checkpoint_.resize(checkpoint.files_before);
  extensions_after_checkpoint_.resize(checkpoint.extensions_before);

  arena_.RollbackTo(checkpoint.num_allocations);
  checkpoints_.pop_back();
}

std::string* PoolTables::AllocateString(const char* text, int64_t length) {
  void* cell = arena_.Allocate(sizeof(std::string), PoolArena::kStringKind);
  // A null `text` gives an empty string whatever `length` says. Otherwise `length` must not be
  // negative, since it is converted to an unsigned size.
  if (text == nullptr) return new (cell) std::string();
  return new (cell) std::string(text, static_cast<size_t>(length));
}

void* PoolTables::AllocateBytes(size_t size) {
  if (size == 0) return nullptr;
  // The kind encodes the rounded size: 20 bytes round to 24 and give kind 24 / 8 + 16 = 19. The
  // limit of 1912 gives 255, the largest tag a byte can hold.
  const size_t rounded = (size + 7) & ~size_t{7};
  if (rounded <= PoolArena::kMaxRawCellSize) {
    return arena_.Allocate(rounded, static_cast<uint8_t>(rounded / 8 + 16));
  }
  struct HeapBlockRecord {
    void* address;
    uint32_t size;
  };
  // Reached from 1913 bytes on, which round to 1920. The small arena cell ties the block to the
  // arena's allocation order, so a rollback covers it like any other cell.
  void* block = ::operator new(size);
  auto* record = static_cast<HeapBlockRecord*>(
      arena_.Allocate(sizeof(HeapBlockRecord), PoolArena::kHeapBlockKind));
  record->address = block;
  record->size = static_cast<uint32_t>(size);
  return block;
}

std::string* PoolTables::AllocateStringArray(int count) {
  // The count doubles as the cell kind, so it must be 1 to 5; 6 would mark the cell as FileTables.
  // The callers here ask for 2 to 5. All strings are constructed at once, so callers assign to
  // them and the cell can be destroyed at any point.
  void* cell = arena_.Allocate(sizeof(std::string) * count, static_cast<uint8_t>(count));
  auto* strings = static_cast<std::string*>(cell);
  for (int i = 0; i < count; ++i) new (strings + i) std::string();
  return strings;
}

const std::string* PoolTables::AllocateNamePairFromPieces(const char* short_name,
                                                          int64_t short_length,
                                                          const char* full_name,
                                                          int64_t full_length) {
  std::string* names = AllocateStringArray(2);
  // A null piece leaves its entry as the empty string already constructed.
  if (short_name != nullptr) names[0].assign(short_name, static_cast<size_t>(short_length));
  if (full_name != nullptr) names[1].assign(full_name, static_cast<size_t>(full_length));
  return names;
}

const std::string* PoolTables::AllocateNamePairFromCString(const char* short_name,
                                                           std::string&& full_name) {
  std::string* names = AllocateStringArray(2);
  // Unlike the piece variant, this needs a non-null, zero-terminated short name.
  names[0] = short_name;
  names[1] = std::move(full_name);
  return names;
}

const std::string* PoolTables::AllocateNamePair(const std::string& short_name,
                                                const std::string& full_name) {
  std::string* names = AllocateStringArray(2);
  names[0] = short_name;
  names[1] = full_name;
  return names;
}

const std::string* PoolTables::AllocateNamePairMovingFullName(const std::string& short_name,
                                                              std::string&& full_name) {
  std::string* names = AllocateStringArray(2);
  names[0] = short_name;
  names[1] = std::move(full_name);
  return names;
}

// Entries 0 and 1 are always the short and full name; a stylized name equal to the short name
// shares entry 0. Example: for `foo_bar` with camel-case and JSON names both `fooBar`, three
// strings are stored, the lower-case index is 0 and the other two are 2.
PoolTables::FieldNames PoolTables::AllocateFieldNames(const std::string& name,
                                                      const std::string& scope,
                                                      const std::string* json_name) {
  std::string lower = name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  std::string camel = ToCamelCase(name, /*lower_first=*/true);
  std::string json = json_name != nullptr ? *json_name : ToJsonName(name);

  // Compared before the strings are moved into the array, since their contents cannot be relied on
  // afterwards.
  const bool lower_is_name = lower == name;
  const bool camel_is_name = camel == name;
  const bool json_is_name = json == name;
  const bool json_is_camel = json == camel;

  // This count must match the branches below exactly, or they would write past the array. The
  // largest result is 5. The lower-case form is compared only with the name, so camel-case or JSON
  // text equal to it still gets its own entry.
  int count = 2;
  if (!lower_is_name) ++count;
  if (!camel_is_name) ++count;
  if (!json_is_name && !json_is_camel) ++count;

  std::string* names = AllocateStringArray(count);
  names[0] = name;
  // With an empty scope the full name is the short name, without a leading dot.
  names[1] = scope.empty() ? name : scope + "." + name;

  FieldNames result{names, 0, 0, 0};
  int next = 2;
  if (!lower_is_name) {
    result.lowercase_index = next;
    names[next++] = std::move(lower);
  }
  if (!camel_is_name) {
    result.camelcase_index = next;
    names[next++] = camel;
  }
  if (json_is_name) {
    result.json_index = 0;
  } else if (json_is_camel) {
    // The JSON name differs from the short name here, so the equal camel-case name does too and
    // its index was set just above.
    result.json_index = result.camelcase_index;
  } else {
    result.json_index = next;
    names[next++] = std::move(json);
  }
  return result;
}

}  // namespace veltra::tarvex
