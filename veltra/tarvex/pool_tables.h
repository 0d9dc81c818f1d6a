// The indexes of a descriptor pool and of each of its files.
//
// PoolTables holds a pool's storage (PoolArena), its pool-wide indexes of
// symbols by full name, files by name and extensions by (extended type,
// number), the caches of fallback loading, and the checkpoints that let a
// failed file build be undone. FileTables holds one built file's indexes:
// symbols by (parent, short name), fields and enum values by number, fields
// by stylized name, and the source locations by path. The builder fills
// both; descriptor lookups and the pool read them. Neither has a lock of
// its own except the map of created unknown enum values: the pool's mutex
// guards PoolTables, and a committed FileTables is read-only apart from its
// once-built parts.
#ifndef VELTRA_TARVEX_POOL_TABLES_H_
#define VELTRA_TARVEX_POOL_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/name_forms.h"
#include "veltra/tarvex/pool_arena.h"
#include "veltra/tarvex/text_piece.h"

namespace veltra::tarvex {

class SourceCodeInfo_Location;

// h = 5 * h + byte over the bytes taken as unsigned, wrapping in 64 bits.
inline uint64_t StringHash(TextPiece text) {
  uint64_t h = 0;
  for (int64_t i = 0; i < text.size(); ++i) h = 5 * h + static_cast<unsigned char>(text[i]);
  return h;
}

inline uint64_t ParentNameHash(const void* parent, TextPiece name) {
  return StringHash(name) ^ (reinterpret_cast<uintptr_t>(parent) * uint64_t{16777619});
}


// A map from (parent record, number) to a record of type T.
template <typename T>
class ParentNumberMap {
 public:
  using Key = std::pair<const void*, int32_t>;

  // False, changing nothing, when the key is taken.
  bool InsertIfAbsent(const void* parent, int32_t number, const T* value) {
    return map_.emplace(Key(parent, number), value).second;
  }
  const T* Find(const void* parent, int32_t number) const {
    auto it = map_.find(Key(parent, number));
    return it == map_.end() ? nullptr : it->second;
  }
  template <typename Function>
  void ForEachValue(Function function) const {
    for (const auto& entry : map_) function(entry.second);
  }

 private:
  struct Hash {
    size_t operator()(const Key& key) const {
      return (reinterpret_cast<uintptr_t>(key.first) * uint64_t{16777499}) ^
             (static_cast<uint64_t>(static_cast<int64_t>(key.second)) * uint64_t{16777619});
    }
  };
  std::unordered_map<Key, const T*, Hash> map_;
};

// A map from (parent record, stylized field name) to a field.
class FieldNameMap {
 public:
  // False when the key is taken; `*existing` is then the field holding it.
  bool InsertIfAbsent(const void* parent, TextPiece name, const FieldDescriptor* field,
                      const FieldDescriptor** existing = nullptr);
  const FieldDescriptor* Find(const void* parent, TextPiece name) const;

 private:
  using Key = std::pair<const void*, TextPiece>;
  struct Hash {
    size_t operator()(const Key& key) const { return ParentNameHash(key.first, key.second); }
  };
  std::unordered_map<Key, const FieldDescriptor*, Hash> map_;
};

class FileTables {
 public:
  FileTables();
  FileTables(const FileTables&) = delete;
  FileTables& operator=(const FileTables&) = delete;
  ~FileTables();

  // The empty tables shared by every placeholder file; created on first use
  // and deleted at shutdown.
  static const FileTables& EmptyInstance();

  // The symbol under (parent, short name), or the null symbol.
  Symbol FindSymbolUnderParent(const void* parent, TextPiece name) const;
  // Inserts the symbol under its own parent key; false when taken.
  bool AddSymbolUnderParent(Symbol symbol);
  // (containing type, number) -> field; false when taken (the first stays).
  bool AddFieldByNumber(const FieldDescriptor* field);
  // (enum, number) -> value; false when taken (the first stays).
  bool AddEnumValueByNumber(const EnumValueDescriptor* value);
  // Records the field's lower-case and camel-case names in the build-time
  // maps; names that two fields share go to the final maps, bound to the
  // first field that had them.
  void AddFieldNameVariants(const FieldDescriptor* field);
  // Frees the build-time name maps; the builder calls it once per build.
  void ReleaseBuildNameMaps();

  const FieldDescriptor* FindFieldByNumber(const Descriptor* parent, int32_t number) const {
    return fields_by_number_.Find(parent, number);
  }
  const EnumValueDescriptor* FindEnumValueByNumber(const EnumDescriptor* parent,
                                                   int32_t number) const {
    return enum_values_by_number_.Find(parent, number);
  }
  // The stylized-name lookups complete their map once, on first use.
  const FieldDescriptor* FindFieldByLowercaseName(const void* parent, TextPiece name) const;
  const FieldDescriptor* FindFieldByCamelcaseName(const void* parent, TextPiece name) const;

  // The enum value created for an undeclared number, creating it once.
  const EnumValueDescriptor* FindOrCreateUnknownEnumValue(const EnumDescriptor* enum_type,
                                                          int32_t number) const;

  // The location of the file's source information with exactly this path
  // (the last of several with the same path), or null; null for a file
  // without source information.
  const SourceCodeInfo_Location* FindLocationByPath(const std::vector<int32_t>& path,
                                                    const SourceCodeInfo* info) const;

  // The parent under which a field's stylized names are kept: its
  // containing type, or for an extension its scope or else its file.
  static const void* StylizedNameParent(const FieldDescriptor* field);

 private:
  friend class internal::DescriptorTestPeer;

  struct ParentKeyHash {
    size_t operator()(Symbol symbol) const {
      SymbolParentKey key = symbol.parent_key();
      return ParentNameHash(key.parent, key.name);
    }
  };
  struct ParentKeyEqual {
    bool operator()(Symbol a, Symbol b) const {
      SymbolParentKey x = a.parent_key();
      SymbolParentKey y = b.parent_key();
      return x.parent == y.parent && x.name == y.name;
    }
  };

  void CompleteLowercaseMap() const;
  void CompleteCamelcaseMap() const;

  std::unordered_set<Symbol, ParentKeyHash, ParentKeyEqual> symbols_by_parent_;
  mutable FieldNameMap fields_by_lowercase_name_;
  std::unique_ptr<FieldNameMap> fields_by_lowercase_name_tmp_;
  mutable std::once_flag fields_by_lowercase_name_once_;
  mutable FieldNameMap fields_by_camelcase_name_;
  std::unique_ptr<FieldNameMap> fields_by_camelcase_name_tmp_;
  mutable std::once_flag fields_by_camelcase_name_once_;
  ParentNumberMap<FieldDescriptor> fields_by_number_;
  ParentNumberMap<EnumValueDescriptor> enum_values_by_number_;
  mutable ParentNumberMap<EnumValueDescriptor> unknown_enum_values_by_number_;
  mutable std::once_flag locations_by_path_once_;
  mutable std::unordered_map<std::string, const SourceCodeInfo_Location*> locations_by_path_;
  mutable std::mutex unknown_enum_values_mu_;
};

// The typed cell kind of each object type a pool keeps in its storage.
template <typename T>
struct PoolCellKind;
template <>
struct PoolCellKind<FileTables> : std::integral_constant<uint8_t, 6> {};
template <>
struct PoolCellKind<SourceCodeInfo> : std::integral_constant<uint8_t, 7> {};
template <>
struct PoolCellKind<FileOptions> : std::integral_constant<uint8_t, 8> {};
template <>
struct PoolCellKind<MessageOptions> : std::integral_constant<uint8_t, 9> {};
template <>
struct PoolCellKind<FieldOptions> : std::integral_constant<uint8_t, 10> {};
template <>
struct PoolCellKind<ExtensionRangeOptions> : std::integral_constant<uint8_t, 11> {};
template <>
struct PoolCellKind<OneofOptions> : std::integral_constant<uint8_t, 12> {};
template <>
struct PoolCellKind<EnumOptions> : std::integral_constant<uint8_t, 13> {};
template <>
struct PoolCellKind<EnumValueOptions> : std::integral_constant<uint8_t, 14> {};
template <>
struct PoolCellKind<ServiceOptions> : std::integral_constant<uint8_t, 15> {};
template <>
struct PoolCellKind<MethodOptions> : std::integral_constant<uint8_t, 16> {};

class PoolTables {
 public:
  // A field's name array and the entries that hold its stylized names.
  struct FieldNames {
    const std::string* names;
    int32_t lowercase_index;
    int32_t camelcase_index;
    int32_t json_index;
  };

  PoolTables();
  PoolTables(const PoolTables&) = delete;
  PoolTables& operator=(const PoolTables&) = delete;
  // Releases the indexes, then the arena with every descriptor of the pool.
  ~PoolTables();

  // Lookups in this pool's own tables: no lock, no underlay, no fallback.
  Symbol FindSymbol(TextPiece full_name) const;
  // The same with the name's StringHash already known.
  Symbol FindSymbol(TextPiece full_name, uint64_t full_name_hash) const;
  const FileDescriptor* FindFile(TextPiece name) const;
  const FieldDescriptor* FindExtension(const Descriptor* extendee, int32_t number) const;
  // Appends the extensions of `extendee` in increasing number order.
  void FindAllExtensions(const Descriptor* extendee,
                         std::vector<const FieldDescriptor*>* output) const;

  // The locked lookup through the pool's own tables, its underlay and its
  // fallback database.
  static Symbol FindSymbolInPool(const DescriptorPool* pool, TextPiece full_name,
                                 const char* entry_point = "DescriptorPool name lookup");

  // Each insert returns false, changing nothing, when its key is taken; on
  // success it is recorded for rollback. The full name must be pool-owned.
  bool AddSymbol(TextPiece full_name, Symbol symbol);
  bool AddFile(const FileDescriptor* file);
  bool AddExtension(const FieldDescriptor* field);

  // Checkpoints nest; only clearing the outermost one commits.
  void AddCheckpoint();
  void ClearLastCheckpoint();
  void CommitLastCheckpoint() { ClearLastCheckpoint(); }
  // Removes every symbol, file and extension added since the last
  // checkpoint and destroys everything allocated since, then pops it.
  void RollbackToLastCheckpoint();

  // Storage in the pool arena.
  std::string* AllocateString(const char* text, int64_t length);
  // Raw bytes: null for 0; a raw cell up to 1912 bytes; beyond, a heap
  // block owned through a kind-0 cell.
  void* AllocateBytes(size_t size);
  // An array of `count` records, constructed by the caller.
  template <typename T>
  T* AllocateArray(int count) {
    return static_cast<T*>(AllocateBytes(sizeof(T) * static_cast<size_t>(count)));
  }
  // A zeroed three-word lazy record constructed as T.
  template <typename T>
  T* AllocateLazyRecord() {
    static_assert(sizeof(T) <= 3 * sizeof(void*) && std::is_trivially_destructible_v<T>);
    void* cell = arena_.Allocate(3 * sizeof(void*), PoolArena::kFirstRawKind + 2);
    return new (cell) T();
  }
  FileTables* AllocateFileTables() { return Create<FileTables>(); }
  // A typed object in the pool's storage (options, source information).
  template <typename T>
  T* Create() {
    static_assert(alignof(T) <= 8);
    static const bool registered = RegisterCellType<T>();
    (void)registered;
    return new (arena_.Allocate(sizeof(T), PoolCellKind<T>::value)) T();
  }

  // Name pairs: entry 0 the short name, entry 1 the full name.
  const std::string* AllocateNamePairFromPieces(const char* short_name, int64_t short_length,
                                                const char* full_name, int64_t full_length);
  const std::string* AllocateNamePairFromCString(const char* short_name,
                                                 std::string&& full_name);
  const std::string* AllocateNamePair(const std::string& short_name,
                                      const std::string& full_name);
  const std::string* AllocateNamePairMovingFullName(const std::string& short_name,
                                                    std::string&& full_name);
  // The name array of a field: short name, full name, then each of the
  // lower-case, camel-case and JSON names that differs from those before.
  // `json_name` is null when the schema gave none.
  FieldNames AllocateFieldNames(const std::string& name, const std::string& scope,
                                const std::string* json_name);

  // The well-known-type value of a message's full name, 0 for others.
  int WellKnownType(const std::string& full_name) const;

  PoolArena& arena() { return arena_; }

 private:
  friend class DescriptorBuilder;
  friend class DescriptorPool;
  friend class internal::DescriptorTestPeer;

  // Package levels and keys that carry their hash are not hashed again.
  struct SymbolFullNameHash {
    size_t operator()(Symbol symbol) const {
      if (const PackageRecord* package = symbol.package_record()) return package->name_hash;
      if (symbol.kind() == SymbolKind::LOOKUP_KEY) {
        const auto* key = reinterpret_cast<const SymbolLookupKey*>(symbol.handle());
        if (key->has_name_hash) return key->name_hash;
      }
      return StringHash(symbol.full_name());
    }
  };
  struct SymbolFullNameEqual {
    bool operator()(Symbol a, Symbol b) const { return a == b || a.full_name() == b.full_name(); }
  };
  struct TextPieceHash {
    size_t operator()(TextPiece text) const { return StringHash(text); }
  };
  using ExtensionKey = std::pair<const Descriptor*, int32_t>;
  struct ExtensionKeyLess {
    bool operator()(const ExtensionKey& a, const ExtensionKey& b) const {
      if (a.first != b.first) return std::less<const Descriptor*>()(a.first, b.first);
      return a.second < b.second;
    }
  };
  struct Checkpoint {
    int32_t num_allocations;
    int32_t symbols_before;
    int32_t files_before;
    int32_t extensions_before;
  };

  template <typename T>
  static bool RegisterCellType() {
    PoolArena::RegisterTypedCellType(
        PoolCellKind<T>::value,
        {static_cast<uint32_t>(sizeof(T)), [](void* object) { static_cast<T*>(object)->~T(); }});
    return true;
  }
  std::string* AllocateStringArray(int count);

  std::vector<std::string> pending_files_;
  std::unordered_set<std::string> known_bad_files_;
  std::unordered_set<std::string> known_bad_symbols_;
  std::unordered_set<const Descriptor*> extensions_loaded_from_db_;
  std::unordered_map<std::string, int> well_known_types_;
  PoolArena arena_;
  std::unordered_set<Symbol, SymbolFullNameHash, SymbolFullNameEqual> symbols_by_name_;
  std::unordered_map<TextPiece, const FileDescriptor*, TextPieceHash> files_by_name_;
  std::map<ExtensionKey, const FieldDescriptor*, ExtensionKeyLess> extensions_;
  std::vector<Checkpoint> checkpoints_;
  std::vector<Symbol> symbols_after_checkpoint_;
  std::vector<const std::string*> files_after_checkpoint_;
  std::vector<ExtensionKey> extensions_after_checkpoint_;
};

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_POOL_TABLES_H_
