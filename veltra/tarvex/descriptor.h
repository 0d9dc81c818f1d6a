// The descriptor records of a built schema: files, message types, fields,
// oneofs, enums, enum values, services and methods.
//
// The builder fills these plain records once inside the storage of one
// DescriptorPool; afterwards they are read-only, except for the parts that a
// lazily building pool resolves on first use (a field's type, a file's
// imports, a method's input and output types), each under its own once flag.
// Every record but FileDescriptor begins with a one-byte SymbolKind tag, so a
// pointer to its first byte (a Symbol) names both the record and its kind;
// the pool's name tables store nothing else. Records are never copied and
// never freed one by one: they die with their pool.
#ifndef VELTRA_TARVEX_DESCRIPTOR_H_
#define VELTRA_TARVEX_DESCRIPTOR_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "veltra/tarvex/text_piece.h"

namespace veltra::tarvex {

class DescriptorPool;
class DescriptorBuilder;
class PoolTables;
class FileTables;
class Message;

class FileDescriptor;
class Descriptor;
class FieldDescriptor;
class OneofDescriptor;
class EnumDescriptor;
class EnumValueDescriptor;
class ServiceDescriptor;
class MethodDescriptor;

// Messages of the descriptor schema; the records only point at them.
class FileOptions;
class MessageOptions;
class FieldOptions;
class OneofOptions;
class EnumOptions;
class EnumValueOptions;
class ServiceOptions;
class MethodOptions;
class ExtensionRangeOptions;
class SourceCodeInfo;
class DescriptorTvx_ExtensionRange;
class FileDescriptorTvx;
class DescriptorTvx;
class FieldDescriptorTvx;
class OneofDescriptorTvx;
class EnumDescriptorTvx;
class EnumValueDescriptorTvx;
class ServiceDescriptorTvx;
class MethodDescriptorTvx;

namespace internal {
class DescriptorTestPeer;

// The still-open part of a field in a lazily building pool: the type name
// and the default enum value name to resolve (each null when none).
// `resolved` is set (release) once the step has run, so that later readers
// skip the pool's lock that the step takes before its once flag.
struct LazyFieldType {
  std::once_flag once;
  std::atomic<bool> resolved{false};
  const std::string* type_name;
  const std::string* default_value_name;
};

// The imports of a file in a lazily building pool still to be looked up:
// one name per import, null where nothing is left to do.
struct LazyDependencies {
  std::once_flag once;
  const std::string** names;
};

// A method's input or output type name still to be resolved, and the file
// whose pool resolves it.
struct LazyTypeName {
  std::once_flag once;
  std::atomic<bool> resolved{false};
  const std::string* name;
  const FileDescriptor* file;
};
}  // namespace internal

// The one-byte tag that begins every record but FileDescriptor.
enum class SymbolKind : uint8_t {
  NONE = 0,
  MESSAGE = 1,
  FIELD = 2,
  ONEOF = 3,
  ENUM = 4,
  ENUM_VALUE = 5,          // an enum value, seen from its enum's scope
  ENUM_VALUE_IN_ENUM = 6,  // the same value, seen inside its own enum
  SERVICE = 7,
  METHOD = 8,
  PACKAGE = 9,
  LOOKUP_KEY = 10,
};

// The record of one package level: its whole dotted name and the file that
// declared it first. Every level's name is a prefix of the declaring file's
// package text, and its hash is kept, so that a package of n levels costs
// memory and hashing linear in its length, not in the sum of its prefixes.
struct PackageRecord {
  SymbolKind kind;  // PACKAGE
  const char* name;
  int64_t name_size;
  uint64_t name_hash;  // StringHash of the name
  const FileDescriptor* file;
};

// A transient key built on the stack for one table lookup; never stored.
// `name_hash` is used only when `has_name_hash` is set.
struct SymbolLookupKey {
  SymbolKind kind;  // LOOKUP_KEY
  const char* name;
  int64_t name_size;
  const void* parent;
  uint64_t name_hash = 0;
  bool has_name_hash = false;
};

// A (parent record, short name) pair: the key of the by-parent tables.
struct SymbolParentKey {
  const void* parent;
  TextPiece name;
};

// A handle to a record's kind-tag byte, or null. An enum value has two
// handles: its own address (ENUM_VALUE) and its address plus one
// (ENUM_VALUE_IN_ENUM); the typed getters step back as needed.
class Symbol {
 public:
  constexpr Symbol() : tag_(nullptr) {}
  explicit Symbol(const void* tag) : tag_(static_cast<const uint8_t*>(tag)) {}

  static Symbol ForEnumValueInEnum(const EnumValueDescriptor* value) {
    return Symbol(reinterpret_cast<const uint8_t*>(value) + 1);
  }

  bool IsNull() const { return tag_ == nullptr; }
  SymbolKind kind() const { return tag_ == nullptr ? SymbolKind::NONE : SymbolKind(*tag_); }
  const void* handle() const { return tag_; }

  // The record when the kind matches, otherwise null.
  const Descriptor* message_descriptor() const { return As<Descriptor>(SymbolKind::MESSAGE); }
  const FieldDescriptor* field_descriptor() const { return As<FieldDescriptor>(SymbolKind::FIELD); }
  const OneofDescriptor* oneof_descriptor() const { return As<OneofDescriptor>(SymbolKind::ONEOF); }
  const EnumDescriptor* enum_descriptor() const { return As<EnumDescriptor>(SymbolKind::ENUM); }
  const ServiceDescriptor* service_descriptor() const {
    return As<ServiceDescriptor>(SymbolKind::SERVICE);
  }
  const MethodDescriptor* method_descriptor() const {
    return As<MethodDescriptor>(SymbolKind::METHOD);
  }
  const PackageRecord* package_record() const { return As<PackageRecord>(SymbolKind::PACKAGE); }
  // Accepts both enum-value kinds and returns the record.
  const EnumValueDescriptor* enum_value_descriptor() const {
    switch (kind()) {
      case SymbolKind::ENUM_VALUE:
        return reinterpret_cast<const EnumValueDescriptor*>(tag_);
      case SymbolKind::ENUM_VALUE_IN_ENUM:
        return reinterpret_cast<const EnumValueDescriptor*>(tag_ - 1);
      default:
        return nullptr;
    }
  }

  // The full name (kinds 1 to 5, 7 and 8: the record's full name; PACKAGE:
  // the package name; LOOKUP_KEY: the key's name). Any other kind is a
  // FATAL CHECK failure.
  TextPiece full_name() const;
  // The (parent, short name) key of the by-parent tables. PACKAGE has none:
  // asking is a FATAL CHECK failure.
  SymbolParentKey parent_key() const;
  // The defining file, or null for ENUM_VALUE_IN_ENUM and unknown kinds.
  const FileDescriptor* GetFile() const;

  friend bool operator==(Symbol a, Symbol b) { return a.tag_ == b.tag_; }

 private:
  template <typename T>
  const T* As(SymbolKind wanted) const {
    return kind() == wanted ? reinterpret_cast<const T*>(tag_) : nullptr;
  }

  const uint8_t* tag_;
};

// What the schema text printer adds to the plain layout; all off by default.
struct DebugStringOptions {
  // Print the comments of the file's source information around each element.
  bool include_comments = false;
  // Print a group field's body as " { ... };" instead of its contents.
  bool elide_group_body = false;
  // Print a oneof's body as " ... }" instead of its fields.
  bool elide_oneof_body = false;
};

// One element's place in its schema file and the comments around it, as the
// file's source information recorded them.
struct SourceLocation {
  int32_t start_line = 0;
  int32_t end_line = 0;
  int32_t start_column = 0;
  int32_t end_column = 0;
  std::string leading_comments;
  std::string trailing_comments;
  std::vector<std::string> leading_detached_comments;
};

// A reference to a method's input or output type, resolved on first use in
// a lazily building pool.
class LazyTypeRef {
 public:
  const Descriptor* Get() const;
  // The type name the schema gave, kept for a lazily built reference (also
  // when it did not resolve); null for a reference linked at build time.
  const std::string* lazy_name() const { return once_ != nullptr ? once_->name : nullptr; }

 private:
  friend class DescriptorBuilder;
  friend class internal::DescriptorTestPeer;

  const Descriptor* descriptor_;
  internal::LazyTypeName* once_;
};

class FileDescriptor {
 public:
  enum Syntax : uint8_t { SYNTAX_UNKNOWN = 0, SYNTAX_TVX2 = 2, SYNTAX_TVX3 = 3 };

  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  const std::string& name() const { return *name_; }
  const std::string& package() const { return *package_; }
  const DescriptorPool* pool() const { return pool_; }
  int dependency_count() const { return dependency_count_; }
  // The imported file, resolving the imports first in a lazily building
  // pool; null when the import could not be found.
  const FileDescriptor* dependency(int index) const;
  int public_dependency_count() const { return public_dependency_count_; }
  const FileDescriptor* public_dependency(int index) const {
    return dependency(public_dependencies_[index]);
  }
  int weak_dependency_count() const { return weak_dependency_count_; }
  const FileDescriptor* weak_dependency(int index) const {
    return dependency(weak_dependencies_[index]);
  }
  int message_type_count() const { return message_type_count_; }
  const Descriptor* message_type(int index) const;
  int enum_type_count() const { return enum_type_count_; }
  const EnumDescriptor* enum_type(int index) const;
  int service_count() const { return service_count_; }
  const ServiceDescriptor* service(int index) const;
  int extension_count() const { return extension_count_; }
  const FieldDescriptor* extension(int index) const;
  bool is_placeholder() const { return is_placeholder_; }
  bool finished_building() const { return finished_building_; }
  Syntax syntax() const { return static_cast<Syntax>(syntax_); }
  const FileOptions& options() const { return *options_; }
  const FileOptions* options_pointer() const { return options_; }
  const FileTables* tables() const { return tables_; }
  const SourceCodeInfo* source_code_info_pointer() const { return source_code_info_; }

  // "unknown", "tvx2" or "tvx3"; any other value is FATAL.
  static const char* SyntaxName(Syntax syntax);

  // Top-level lookups by short name; null when absent or of another kind.
  const Descriptor* FindMessageTypeByName(TextPiece name) const;
  const EnumDescriptor* FindEnumTypeByName(TextPiece name) const;
  const EnumValueDescriptor* FindEnumValueByName(TextPiece name) const;
  const ServiceDescriptor* FindServiceByName(TextPiece name) const;
  const FieldDescriptor* FindExtensionByName(TextPiece name) const;
  const FieldDescriptor* FindExtensionByLowercaseName(TextPiece name) const;
  const FieldDescriptor* FindExtensionByCamelcaseName(TextPiece name) const;

  // Looks up, once, the imports still open in a lazily building pool.
  void ResolveLazyImports() const;

  // Copies the file back into its schema message, without source
  // information and without JSON names the schema did not give. Nothing is
  // cleared first: singular fields are overwritten, repeated ones appended.
  void CopyTo(FileDescriptorTvx* proto) const;
  // Copies the source information, when the file has any.
  void CopySourceCodeInfoTo(FileDescriptorTvx* proto) const;

  // The whole file as schema text (descriptor_debug_string.cc).
  std::string DebugString() const;
  std::string DebugStringWithOptions(const DebugStringOptions& options) const;

  // Fills *out_location from the source information's location with exactly
  // this path (the last one when several have it). False, *out_location
  // untouched, when the file has no such location or its span does not hold
  // 3 or 4 numbers. A null out_location is a FATAL CHECK failure.
  bool GetSourceLocationByPath(const std::vector<int>& path, SourceLocation* out_location) const;
  // The location of the file itself (the empty path).
  bool GetSourceLocation(SourceLocation* out_location) const;
  // Sets the JSON name of every field and extension of `proto`, which must
  // already have the file's shape (an ERROR record, and nothing written for
  // the mismatching part, otherwise).
  void CopyJsonNameTo(FileDescriptorTvx* proto) const;

 private:
  friend class DescriptorBuilder;
  friend class DescriptorPool;
  friend class PoolTables;
  friend class FileTables;
  friend class internal::DescriptorTestPeer;

  FileDescriptor() = default;
  static void ResolveDependencies(const FileDescriptor* file);

  const std::string* name_;
  const std::string* package_;
  const DescriptorPool* pool_;
  internal::LazyDependencies* dependencies_once_;
  int32_t dependency_count_;
  int32_t public_dependency_count_;
  int32_t weak_dependency_count_;
  int32_t message_type_count_;
  int32_t enum_type_count_;
  int32_t service_count_;
  bool is_placeholder_;
  bool finished_building_;
  uint8_t syntax_;
  int32_t extension_count_;
  // Entries stay null until the lazy step ran, and for imports not found.
  const FileDescriptor** dependencies_;
  const int32_t* public_dependencies_;
  const int32_t* weak_dependencies_;
  Descriptor* message_types_;
  EnumDescriptor* enum_types_;
  ServiceDescriptor* services_;
  FieldDescriptor* extensions_;
  const FileOptions* options_;
  const FileTables* tables_;
  const SourceCodeInfo* source_code_info_;
};

class Descriptor {
 public:
  // A range of extension numbers, `end` exclusive.
  struct ExtensionRange {
    int32_t start;
    int32_t end;
    // The default instance when the schema gave none; null in the single
    // range of a placeholder message.
    const ExtensionRangeOptions* options_;

    const ExtensionRangeOptions* options() const { return options_; }
    // Sets start and end, and copies the options unless they are the
    // default instance.
    void CopyTo(DescriptorTvx_ExtensionRange* proto) const;
  };
  // A range of reserved field numbers, `end` exclusive.
  struct ReservedRange {
    int32_t start;
    int32_t end;
  };

  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  const std::string& name() const { return all_names_[0]; }
  const std::string& full_name() const { return all_names_[1]; }
  const FileDescriptor* file() const { return file_; }
  const Descriptor* containing_type() const { return containing_type_; }
  const MessageOptions& options() const { return *options_; }
  const MessageOptions* options_pointer() const { return options_; }
  bool is_placeholder() const { return is_placeholder_; }
  bool is_unqualified_placeholder() const { return is_unqualified_placeholder_; }
  uint8_t well_known_type() const { return well_known_type_; }
  // The position of this type in the array it lives in.
  int index() const;

  int field_count() const { return field_count_; }
  const FieldDescriptor* field(int index) const;
  int oneof_decl_count() const { return oneof_decl_count_; }
  int real_oneof_decl_count() const { return real_oneof_decl_count_; }
  const OneofDescriptor* oneof_decl(int index) const;
  int nested_type_count() const { return nested_type_count_; }
  const Descriptor* nested_type(int index) const { return nested_types_ + index; }
  int enum_type_count() const { return enum_type_count_; }
  const EnumDescriptor* enum_type(int index) const;
  int extension_range_count() const { return extension_range_count_; }
  const ExtensionRange* extension_range(int index) const { return extension_ranges_ + index; }
  int extension_count() const { return extension_count_; }
  const FieldDescriptor* extension(int index) const;
  int reserved_range_count() const { return reserved_range_count_; }
  const ReservedRange* reserved_range(int index) const { return reserved_ranges_ + index; }
  int reserved_name_count() const { return reserved_name_count_; }
  const std::string& reserved_name(int index) const { return *reserved_names_[index]; }

  // The first range, in declaration order, with start <= number < end.
  const ExtensionRange* FindExtensionRangeContainingNumber(int number) const;
  const ReservedRange* FindReservedRangeContainingNumber(int number) const;

  // The first and second field when the options set map_entry, else null.
  const FieldDescriptor* map_key() const;
  const FieldDescriptor* map_value() const;

  // Lookups inside this type's scope; null when absent or of another kind.
  const FieldDescriptor* FindFieldByNumber(int number) const;
  const FieldDescriptor* FindFieldByName(TextPiece name) const;
  const FieldDescriptor* FindFieldByLowercaseName(TextPiece name) const;
  const FieldDescriptor* FindFieldByCamelcaseName(TextPiece name) const;
  const OneofDescriptor* FindOneofByName(TextPiece name) const;
  const Descriptor* FindNestedTypeByName(TextPiece name) const;
  const EnumDescriptor* FindEnumTypeByName(TextPiece name) const;
  const EnumValueDescriptor* FindEnumValueByName(TextPiece name) const;
  // Extensions declared inside this type (not extensions of it).
  const FieldDescriptor* FindExtensionByName(TextPiece name) const;
  const FieldDescriptor* FindExtensionByLowercaseName(TextPiece name) const;
  const FieldDescriptor* FindExtensionByCamelcaseName(TextPiece name) const;

  // Appends the source-location path of this type.
  void AppendLocationPath(std::vector<int32_t>* path) const;

  // Copies the type with everything nested in it (see FileDescriptor).
  void CopyTo(DescriptorTvx* proto) const;
  void CopyJsonNameTo(DescriptorTvx* proto) const;

  // The type with everything nested in it as schema text, at depth 0; empty
  // for a map-entry type, which its map field shows instead.
  std::string DebugString() const;
  std::string DebugStringWithOptions(const DebugStringOptions& options) const;
  // Appends the type at `depth` (two blanks per level). Without the opening
  // clause only the braced body is written, as a group field needs.
  void AppendDebugString(int depth, std::string* contents, const DebugStringOptions& options,
                         bool include_opening_clause) const;
  bool GetSourceLocation(SourceLocation* out_location) const;

 private:
  friend class DescriptorBuilder;
  friend class DescriptorPool;
  friend class PoolTables;
  friend class FileTables;
  friend class internal::DescriptorTestPeer;

  Descriptor() = default;

  SymbolKind kind_;
  uint8_t is_placeholder_ : 1;
  uint8_t is_unqualified_placeholder_ : 1;
  uint8_t well_known_type_;
  int32_t field_count_;
  const std::string* all_names_;
  const FileDescriptor* file_;
  const Descriptor* containing_type_;
  const MessageOptions* options_;
  FieldDescriptor* fields_;
  OneofDescriptor* oneof_decls_;
  Descriptor* nested_types_;
  EnumDescriptor* enum_types_;
  ExtensionRange* extension_ranges_;
  FieldDescriptor* extensions_;
  ReservedRange* reserved_ranges_;
  const std::string** reserved_names_;
  int32_t oneof_decl_count_;
  int32_t real_oneof_decl_count_;
  int32_t nested_type_count_;
  int32_t enum_type_count_;
  int32_t extension_range_count_;
  int32_t extension_count_;
  int32_t reserved_range_count_;
  int32_t reserved_name_count_;
};

class FieldDescriptor {
 public:
  enum Type : uint8_t {
    TYPE_DOUBLE = 1,
    TYPE_FLOAT = 2,
    TYPE_INT64 = 3,
    TYPE_UINT64 = 4,
    TYPE_INT32 = 5,
    TYPE_FIXED64 = 6,
    TYPE_FIXED32 = 7,
    TYPE_BOOL = 8,
    TYPE_STRING = 9,
    TYPE_GROUP = 10,
    TYPE_MESSAGE = 11,
    TYPE_BYTES = 12,
    TYPE_UINT32 = 13,
    TYPE_ENUM = 14,
    TYPE_SFIXED32 = 15,
    TYPE_SFIXED64 = 16,
    TYPE_SINT32 = 17,
    TYPE_SINT64 = 18,
    MAX_TYPE = 18,
  };
  enum CppType {
    CPPTYPE_INT32 = 1,
    CPPTYPE_INT64 = 2,
    CPPTYPE_UINT32 = 3,
    CPPTYPE_UINT64 = 4,
    CPPTYPE_DOUBLE = 5,
    CPPTYPE_FLOAT = 6,
    CPPTYPE_BOOL = 7,
    CPPTYPE_ENUM = 8,
    CPPTYPE_STRING = 9,
    CPPTYPE_MESSAGE = 10,
    MAX_CPPTYPE = 10,
  };
  enum Label : uint8_t { LABEL_OPTIONAL = 1, LABEL_REQUIRED = 2, LABEL_REPEATED = 3 };

  // The value type of each field type, indexed by type (entry 0 unused).
  static CppType TypeToCppType(Type type) { return kTypeToCppTypeMap[type]; }

  FieldDescriptor(const FieldDescriptor&) = delete;
  FieldDescriptor& operator=(const FieldDescriptor&) = delete;

  const std::string& name() const { return all_names_[0]; }
  const std::string& full_name() const { return all_names_[1]; }
  const std::string& lowercase_name() const { return all_names_[lowercase_name_index_]; }
  const std::string& camelcase_name() const { return all_names_[camelcase_name_index_]; }
  const std::string& json_name() const { return all_names_[json_name_index_]; }
  const FileDescriptor* file() const { return file_; }
  int number() const { return number_; }
  bool is_extension() const { return is_extension_; }
  bool has_default_value() const { return has_default_value_; }
  bool has_json_name() const { return has_json_name_; }
  bool tvx3_optional() const { return tvx3_optional_; }
  Label label() const { return static_cast<Label>(label_); }
  bool is_repeated() const { return label_ == LABEL_REPEATED; }
  bool is_required() const { return label_ == LABEL_REQUIRED; }
  bool is_optional() const { return label_ == LABEL_OPTIONAL; }
  int index_in_oneof() const { return index_in_oneof_; }
  const Descriptor* containing_type() const { return containing_type_; }
  const OneofDescriptor* containing_oneof() const { return containing_oneof_; }
  const Descriptor* extension_scope() const { return extension_scope_; }
  const FieldOptions& options() const { return *options_; }
  const FieldOptions* options_pointer() const { return options_; }
  // The position among the fields of the containing type, or among the
  // extensions of the extension scope or the file.
  int index() const;

  // These resolve a lazily built field's type first.
  Type type() const {
    if (type_once_ != nullptr) ResolveTypeOnce();
    return static_cast<Type>(type_);
  }
  CppType cpp_type() const { return TypeToCppType(type()); }
  const Descriptor* message_type() const {
    if (type_once_ != nullptr) ResolveTypeOnce();
    return message_type_;
  }
  const EnumDescriptor* enum_type() const {
    if (type_once_ != nullptr) ResolveTypeOnce();
    return enum_type_;
  }
  const EnumValueDescriptor* default_enum_value() const {
    if (type_once_ != nullptr) ResolveTypeOnce();
    return default_value_enum_;
  }

  int32_t default_value_int32() const { return default_value_int32_; }
  int64_t default_value_int64() const { return default_value_int64_; }
  uint32_t default_value_uint32() const { return default_value_uint32_; }
  uint64_t default_value_uint64() const { return default_value_uint64_; }
  float default_value_float() const { return default_value_float_; }
  double default_value_double() const { return default_value_double_; }
  bool default_value_bool() const { return default_value_bool_; }
  const std::string& default_value_string() const { return *default_value_string_; }

  // Whether the message type is a map entry, read without any lazy step:
  // only for fields whose message type is known to be resolved.
  bool has_map_entry_type() const;
  // Whether this is a map field: a repeated message field of its own type
  // (not an extension) whose message type is a map entry. Such a field is
  // stored as a map; an extension of a map-entry type is an ordinary
  // repeated message extension. Resolves a lazily built field's type first.
  bool is_map() const {
    return !is_extension() && is_repeated() && type() == TYPE_MESSAGE &&
           message_type_ != nullptr && has_map_entry_type();
  }
  // Whether repeated values of this field are written packed.
  bool is_packed() const;
  // The name under which the text format writes this extension.
  const std::string& ExtensionTextName() const;

  // Appends the source-location path of this field or extension.
  void AppendLocationPath(std::vector<int32_t>* path) const;

  void CopyTo(FieldDescriptorTvx* proto) const;
  void CopyJsonNameTo(FieldDescriptorTvx* proto) const;
  // The declared default as schema text; string defaults are C-escaped and
  // quoted when `quote_string_value`, bytes defaults always escaped. FATAL
  // for a field without a default.
  std::string DefaultValueAsString(bool quote_string_value) const;

  // The field's type as schema text: "." and the full name of its message
  // or enum type, else the type's word ("int32", "group", ...). A type that
  // a lazily building pool could not resolve shows the name the schema gave.
  std::string SchemaTypeName() const;
  // The field as schema text at depth 0; an extension comes inside its own
  // extend block, at depth 1.
  std::string DebugString() const;
  std::string DebugStringWithOptions(const DebugStringOptions& options) const;
  void AppendDebugString(int depth, std::string* contents,
                         const DebugStringOptions& options) const;
  bool GetSourceLocation(SourceLocation* out_location) const;

  // Reflection's per-field cache of the default sub-message; read with
  // acquire and written with release order.
  std::atomic<const Message*>& default_message_cache() const { return default_message_cache_; }

 private:
  friend class DescriptorBuilder;
  friend class DescriptorPool;
  friend class PoolTables;
  friend class FileTables;
  friend class internal::DescriptorTestPeer;

  // Derived from WireFormatLite::kFieldTypeToCppType (descriptor.cc).
  static const std::array<CppType, MAX_TYPE + 1> kTypeToCppTypeMap;

  FieldDescriptor() = default;
  void ResolveTypeOnce() const;
  // The lazy step itself: `lookup` (given `context`) finds a full name in
  // the field's pool, with the pool's mutex held.
  using LazyLookup = Symbol (*)(const void* context, TextPiece name);
  static void ResolveType(const FieldDescriptor* field, LazyLookup lookup, const void* context);
  // The type name the schema gave, when a lazily building pool could not
  // resolve it to a message or enum type; null otherwise.
  const std::string* UnresolvedTypeName() const;

  SymbolKind kind_;
  bool has_default_value_;
  bool tvx3_optional_;
  bool has_json_name_;
  bool is_extension_;
  uint8_t type_;  // provisional until the lazy step ran
  uint8_t label_;
  uint8_t lowercase_name_index_ : 2;
  uint8_t camelcase_name_index_ : 2;
  uint8_t json_name_index_ : 3;
  const std::string* all_names_;
  const FileDescriptor* file_;
  internal::LazyFieldType* type_once_;
  int32_t number_;
  int32_t index_in_oneof_;
  const Descriptor* containing_type_;
  const OneofDescriptor* containing_oneof_;
  const Descriptor* extension_scope_;
  const Descriptor* message_type_;
  const EnumDescriptor* enum_type_;
  const FieldOptions* options_;
  union {
    int32_t default_value_int32_;
    int64_t default_value_int64_;
    uint32_t default_value_uint32_;
    uint64_t default_value_uint64_;
    float default_value_float_;
    double default_value_double_;
    bool default_value_bool_;
    const EnumValueDescriptor* default_value_enum_;
    const std::string* default_value_string_;
  };
  mutable std::atomic<const Message*> default_message_cache_;
};

class OneofDescriptor {
 public:
  OneofDescriptor(const OneofDescriptor&) = delete;
  OneofDescriptor& operator=(const OneofDescriptor&) = delete;

  const std::string& name() const { return all_names_[0]; }
  const std::string& full_name() const { return all_names_[1]; }
  const Descriptor* containing_type() const { return containing_type_; }
  int index() const;
  int field_count() const { return field_count_; }
  const FieldDescriptor* field(int index) const { return fields_[index]; }
  const OneofOptions& options() const { return *options_; }
  const OneofOptions* options_pointer() const { return options_; }

  void AppendLocationPath(std::vector<int32_t>* path) const;
  void CopyTo(OneofDescriptorTvx* proto) const;

  std::string DebugString() const;
  std::string DebugStringWithOptions(const DebugStringOptions& options) const;
  void AppendDebugString(int depth, std::string* contents,
                         const DebugStringOptions& options) const;
  bool GetSourceLocation(SourceLocation* out_location) const;

 private:
  friend class DescriptorBuilder;
  friend class DescriptorPool;
  friend class PoolTables;
  friend class FileTables;
  friend class internal::DescriptorTestPeer;

  OneofDescriptor() = default;

  SymbolKind kind_;
  int32_t field_count_;
  const std::string* all_names_;
  const Descriptor* containing_type_;
  const FieldDescriptor** fields_;
  const OneofOptions* options_;
};

class EnumDescriptor {
 public:
  // A range of reserved numbers, both ends inclusive.
  struct ReservedRange {
    int32_t start;
    int32_t end;
  };

  EnumDescriptor(const EnumDescriptor&) = delete;
  EnumDescriptor& operator=(const EnumDescriptor&) = delete;

  const std::string& name() const { return all_names_[0]; }
  const std::string& full_name() const { return all_names_[1]; }
  const FileDescriptor* file() const { return file_; }
  const Descriptor* containing_type() const { return containing_type_; }
  const EnumOptions& options() const { return *options_; }
  const EnumOptions* options_pointer() const { return options_; }
  bool is_placeholder() const { return is_placeholder_; }
  bool is_unqualified_placeholder() const { return is_unqualified_placeholder_; }
  int index() const;
  int value_count() const { return value_count_; }
  const EnumValueDescriptor* value(int index) const;
  int reserved_range_count() const { return reserved_range_count_; }
  const ReservedRange* reserved_range(int index) const { return reserved_ranges_ + index; }
  int reserved_name_count() const { return reserved_name_count_; }
  const std::string& reserved_name(int index) const { return *reserved_names_[index]; }

  // The first range with start <= number <= end.
  const ReservedRange* FindReservedRangeContainingNumber(int number) const;

  // The first declared value of that number, or null.
  const EnumValueDescriptor* FindValueByNumber(int number) const;
  const EnumValueDescriptor* FindValueByName(TextPiece name) const;
  // The declared value of that number, or one created once for it in the
  // generated pool's storage; never null.
  const EnumValueDescriptor* FindValueByNumberCreatingUnknown(int number) const;

  void AppendLocationPath(std::vector<int32_t>* path) const;
  void CopyTo(EnumDescriptorTvx* proto) const;

  std::string DebugString() const;
  std::string DebugStringWithOptions(const DebugStringOptions& options) const;
  void AppendDebugString(int depth, std::string* contents,
                         const DebugStringOptions& options) const;
  bool GetSourceLocation(SourceLocation* out_location) const;

 private:
  friend class DescriptorBuilder;
  friend class DescriptorPool;
  friend class PoolTables;
  friend class FileTables;
  friend class internal::DescriptorTestPeer;

  EnumDescriptor() = default;

  SymbolKind kind_;
  bool is_placeholder_;
  bool is_unqualified_placeholder_;
  int32_t value_count_;
  const std::string* all_names_;
  const FileDescriptor* file_;
  const Descriptor* containing_type_;
  const EnumOptions* options_;
  EnumValueDescriptor* values_;
  int32_t reserved_range_count_;
  int32_t reserved_name_count_;
  ReservedRange* reserved_ranges_;
  const std::string** reserved_names_;
};

class EnumValueDescriptor {
 public:
  EnumValueDescriptor(const EnumValueDescriptor&) = delete;
  EnumValueDescriptor& operator=(const EnumValueDescriptor&) = delete;

  const std::string& name() const { return all_names_[0]; }
  // The enum's full name without the enum's own short name, then the
  // value's name: values are siblings of their enum.
  const std::string& full_name() const { return all_names_[1]; }
  int number() const { return number_; }
  const EnumDescriptor* type() const { return type_; }
  const EnumValueOptions& options() const { return *options_; }
  const EnumValueOptions* options_pointer() const { return options_; }
  int index() const;

  void AppendLocationPath(std::vector<int32_t>* path) const;
  void CopyTo(EnumValueDescriptorTvx* proto) const;

  std::string DebugString() const;
  std::string DebugStringWithOptions(const DebugStringOptions& options) const;
  void AppendDebugString(int depth, std::string* contents,
                         const DebugStringOptions& options) const;
  bool GetSourceLocation(SourceLocation* out_location) const;

 private:
  friend class DescriptorBuilder;
  friend class DescriptorPool;
  friend class PoolTables;
  friend class FileTables;
  friend class EnumDescriptor;
  friend class internal::DescriptorTestPeer;

  EnumValueDescriptor() = default;

  SymbolKind kind_;          // ENUM_VALUE: the handle of the enclosing scope
  SymbolKind kind_in_enum_;  // ENUM_VALUE_IN_ENUM: the handle inside the enum
  int32_t number_;
  const std::string* all_names_;
  const EnumDescriptor* type_;
  const EnumValueOptions* options_;
};

class ServiceDescriptor {
 public:
  ServiceDescriptor(const ServiceDescriptor&) = delete;
  ServiceDescriptor& operator=(const ServiceDescriptor&) = delete;

  const std::string& name() const { return all_names_[0]; }
  const std::string& full_name() const { return all_names_[1]; }
  const FileDescriptor* file() const { return file_; }
  const ServiceOptions& options() const { return *options_; }
  const ServiceOptions* options_pointer() const { return options_; }
  int index() const;
  int method_count() const { return method_count_; }
  const MethodDescriptor* method(int index) const;

  const MethodDescriptor* FindMethodByName(TextPiece name) const;

  void AppendLocationPath(std::vector<int32_t>* path) const;
  void CopyTo(ServiceDescriptorTvx* proto) const;

  std::string DebugString() const;
  std::string DebugStringWithOptions(const DebugStringOptions& options) const;
  // A service always stands at the top level of its file.
  void AppendDebugString(std::string* contents, const DebugStringOptions& options) const;
  bool GetSourceLocation(SourceLocation* out_location) const;

 private:
  friend class DescriptorBuilder;
  friend class DescriptorPool;
  friend class PoolTables;
  friend class FileTables;
  friend class internal::DescriptorTestPeer;

  ServiceDescriptor() = default;

  SymbolKind kind_;
  const std::string* all_names_;
  const FileDescriptor* file_;
  const ServiceOptions* options_;
  MethodDescriptor* methods_;
  int32_t method_count_;
};

class MethodDescriptor {
 public:
  MethodDescriptor(const MethodDescriptor&) = delete;
  MethodDescriptor& operator=(const MethodDescriptor&) = delete;

  const std::string& name() const { return all_names_[0]; }
  const std::string& full_name() const { return all_names_[1]; }
  const ServiceDescriptor* service() const { return service_; }
  bool client_streaming() const { return client_streaming_; }
  bool server_streaming() const { return server_streaming_; }
  const MethodOptions& options() const { return *options_; }
  const MethodOptions* options_pointer() const { return options_; }
  int index() const;
  // Resolved on first use in a lazily building pool; null when the name
  // did not resolve to a message type.
  const Descriptor* input_type() const { return input_type_.Get(); }
  const Descriptor* output_type() const { return output_type_.Get(); }

  void AppendLocationPath(std::vector<int32_t>* path) const;
  void CopyTo(MethodDescriptorTvx* proto) const;

  std::string DebugString() const;
  std::string DebugStringWithOptions(const DebugStringOptions& options) const;
  void AppendDebugString(int depth, std::string* contents,
                         const DebugStringOptions& options) const;
  bool GetSourceLocation(SourceLocation* out_location) const;

 private:
  friend class DescriptorBuilder;
  friend class DescriptorPool;
  friend class PoolTables;
  friend class FileTables;
  friend class internal::DescriptorTestPeer;

  MethodDescriptor() = default;

  SymbolKind kind_;
  bool client_streaming_;
  bool server_streaming_;
  const std::string* all_names_;
  const ServiceDescriptor* service_;
  LazyTypeRef input_type_;
  LazyTypeRef output_type_;
  const MethodOptions* options_;
};

// Element accessors: the address of the element in its parent's array.
inline const Descriptor* FileDescriptor::message_type(int index) const {
  return message_types_ + index;
}
inline const EnumDescriptor* FileDescriptor::enum_type(int index) const {
  return enum_types_ + index;
}
inline const ServiceDescriptor* FileDescriptor::service(int index) const {
  return services_ + index;
}
inline const FieldDescriptor* FileDescriptor::extension(int index) const {
  return extensions_ + index;
}
inline const FieldDescriptor* Descriptor::field(int index) const { return fields_ + index; }
inline const OneofDescriptor* Descriptor::oneof_decl(int index) const {
  return oneof_decls_ + index;
}
inline const EnumDescriptor* Descriptor::enum_type(int index) const {
  return enum_types_ + index;
}
inline const FieldDescriptor* Descriptor::extension(int index) const {
  return extensions_ + index;
}
inline const EnumValueDescriptor* EnumDescriptor::value(int index) const {
  return values_ + index;
}
inline const MethodDescriptor* ServiceDescriptor::method(int index) const {
  return methods_ + index;
}

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_DESCRIPTOR_H_
