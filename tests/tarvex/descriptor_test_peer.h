// Test access to descriptor records and pool internals, and a small file
// maker that builds descriptor records into a pool the way the builder
// does: records in the pool's storage, symbols and numbers entered in the
// pool's and the file's tables under a checkpoint.
#ifndef TESTS_TARVEX_DESCRIPTOR_TEST_PEER_H_
#define TESTS_TARVEX_DESCRIPTOR_TEST_PEER_H_

#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/pool_tables.h"

namespace veltra::tarvex {

// Turns nested plain specs into linked descriptor records inside a pool, and opens private pool
// state to tests. A test fills a FileSpec and passes it to Build, whose one-shot FileMaker opens a
// checkpoint, creates the records from the file downwards and enters each symbol as soon as its
// record has a name and a parent. Fields are queued on the way and linked at the end, when every
// type they may name exists. A spec is expected to be well formed: the maker reports no errors of
// its own, and the spec must stay alive until Build returns.
struct FieldSpec {
  std::string name{};
  int number = 0;
  FieldDescriptor::Type type = FieldDescriptor::TYPE_INT32;
  FieldDescriptor::Label label = FieldDescriptor::LABEL_OPTIONAL;
  // Written without a leading dot; LinkField adds one where a lazy record needs it.
  std::string type_name{};    // full name of a message or enum type
  // Any text here makes the field an extension, wherever it is declared.
  std::string extendee{};     // full name of the extended type: an extension
  // Null means that no JSON name was given, which a plain string could not tell apart from an
  // empty one.
  const char* json_name = nullptr;
  // Position in the enclosing MessageSpec::oneofs; a negative value means the field is in no
  // oneof.
  int oneof_index = -1;
  // Null leaves has_default_value_ false, and a field linked at once then takes the enum's first
  // value as its default.
  const char* default_enum_value = nullptr;  // short name
};

// Each value is a short name and a number, and their order matters: the first one serves as the
// default of fields that name none. An enum used as a field type therefore needs at least one
// value.
struct EnumSpec {
  std::string name{};
  std::vector<std::pair<std::string, int>> values{};
  std::vector<std::pair<int, int>> reserved_ranges{};  // inclusive
};

struct MessageSpec {
  std::string name{};
  std::vector<FieldSpec> fields{};
  std::vector<std::string> oneofs{};
  // A struct may hold a vector of itself because std::vector accepts an element type that is still
  // incomplete.
  std::vector<MessageSpec> nested_types{};
  std::vector<EnumSpec> enum_types{};
  // Declared inside this message, though each may extend another one, named by its extendee.
  std::vector<FieldSpec> extensions{};
  std::vector<std::pair<int, int>> extension_ranges{};  // end exclusive
  std::vector<std::pair<int, int>> reserved_ranges{};   // end exclusive
};

// Input and output are full message names without a leading dot.
struct MethodSpec {
  std::string name{};
  std::string input_type{};
  std::string output_type{};
};

struct ServiceSpec {
  std::string name{};
  std::vector<MethodSpec> methods{};
};

struct FileSpec {
  std::string name{};
  std::string package{};
  FileDescriptor::Syntax syntax = FileDescriptor::SYNTAX_TVX3;
  // File names. Unless the pool is lazy, each should already be in the pool's own tables, as it is
  // looked up while the file is made.
  std::vector<std::string> dependencies{};
  std::vector<MessageSpec> message_types{};
  std::vector<EnumSpec> enum_types{};
  std::vector<FieldSpec> extensions{};
  std::vector<ServiceSpec> services{};
};

namespace internal {

// Relies on being a friend of the pool, its tables, the arena and the records. All access goes
// through static functions, so there is no state to set up.
class DescriptorTestPeer {
 public:
  static PoolTables& Tables(DescriptorPool* pool) { return *pool->tables_; }
  static const PoolArena& Arena(const PoolTables& tables) { return tables.arena_; }
  // Counts entries by full name, so packages and enum values add to it as well as types and
  // fields.
  static size_t SymbolCount(const PoolTables& tables) { return tables.symbols_by_name_.size(); }
  static size_t FileCount(const PoolTables& tables) { return tables.files_by_name_.size(); }
  static size_t ExtensionCount(const PoolTables& tables) { return tables.extensions_.size(); }
  static std::unordered_set<std::string>& KnownBadFiles(DescriptorPool* pool) {
    return pool->tables_->known_bad_files_;
  }
  static std::unordered_set<std::string>& KnownBadSymbols(DescriptorPool* pool) {
    return pool->tables_->known_bad_symbols_;
  }
  static void SetFallbackDatabase(DescriptorPool* pool, DescriptorDatabase* database) {
    pool->fallback_database_ = database;
  }
  // Turns `pool` into one that resolves imports and field types on first
  // use, with a mutex like the generated pool.
  static void MakeLazy(DescriptorPool* pool) {
    // Has to be set before Build. The maker reads the flag while storing imports, field types and
    // method types, so a file built earlier keeps its resolved pointers and gets no lazy records.
    pool->lazily_build_dependencies_ = true;
    pool->mutex_.reset(new std::mutex);
  }
  // The number of blocks the arena holds, in every list.
  static int BlockCount(const PoolArena& arena) {
    // The current block is in neither of the lists walked below, so it is counted by itself. One
    // current block, two full ones and one on a small-size list give 4.
    int count = arena.current_ != nullptr ? 1 : 0;
    auto walk = [&count](const PoolArena::Block* block) {
      for (; block != nullptr; block = block->next) ++count;
    };
    walk(arena.full_blocks_);
    for (const PoolArena::Block* list : arena.small_size_blocks_) walk(list);
    return count;
  }
  // Lets the builder stand placeholders in for missing types and imports.
  static void AllowPlaceholders(DescriptorPool* pool) { pool->allow_placeholders_ = true; }
  static void SetFinishedBuilding(const FileDescriptor* file, bool finished) {
    // The cast is well defined because the maker creates the record as a non-const object.
    const_cast<FileDescriptor*>(file)->finished_building_ = finished;
  }

  // Builds `spec` into `pool` under a checkpoint; commits it unless
  // `commit` is false (the caller then rolls back or commits).
  static const FileDescriptor* Build(DescriptorPool* pool, const FileSpec& spec,
                                     bool commit = true) {
    // A maker serves one file: its queue of fields is not emptied after Make.
    FileMaker maker(pool);
    return maker.Make(spec, commit);
  }

 private:
  // Nested in the peer so that it shares the peer's friend access to private members.
  class FileMaker {
   public:
    explicit FileMaker(DescriptorPool* pool) : pool_(pool), tables_(*pool->tables_) {}

    // Fills in the file record, then messages, enums, extensions and services, and links the
    // fields last. Services rely on that order, since their method types are looked up on the
    // spot.
    const FileDescriptor* Make(const FileSpec& spec, bool commit) {
      // Opened before the first allocation, so that a rollback covers everything made for this
      // file.
      tables_.AddCheckpoint();
      // Built in the pool's storage, so the pool frees it and nothing here may delete it.
      auto* file = new (tables_.AllocateBytes(sizeof(FileDescriptor))) FileDescriptor;
      file_ = file;
      file->name_ = tables_.AllocateString(spec.name.data(), spec.name.size());
      file->package_ = tables_.AllocateString(spec.package.data(), spec.package.size());
      file->pool_ = pool_;
      file->syntax_ = spec.syntax;
      file->options_ = nullptr;
      file->source_code_info_ = nullptr;
      file_tables_ = tables_.AllocateFileTables();
      file->tables_ = file_tables_;

      file->dependency_count_ = static_cast<int32_t>(spec.dependencies.size());
      file->public_dependency_count_ = 0;
      file->weak_dependency_count_ = 0;
      file->dependencies_ = tables_.AllocateArray<const FileDescriptor*>(file->dependency_count_);
      file->dependencies_once_ = nullptr;
      // A lazy pool gets the import names and null pointers, to be resolved on first use; any
      // other pool gets the file pointers now.
      if (pool_->lazily_build_dependencies()) {
        auto* lazy = tables_.AllocateLazyRecord<LazyDependencies>();
        lazy->names = tables_.AllocateArray<const std::string*>(file->dependency_count_);
        for (int i = 0; i < file->dependency_count_; ++i) {
          file->dependencies_[i] = nullptr;
          lazy->names[i] = Str(spec.dependencies[i]);
        }
        file->dependencies_once_ = lazy;
      } else {
        for (int i = 0; i < file->dependency_count_; ++i) {
          file->dependencies_[i] = tables_.FindFile(spec.dependencies[i]);
        }
      }
      tables_.AddFile(file);
      if (!spec.package.empty()) {
        // The record points at the characters of file->package_ and does not copy them, which
        // works because that string is in the pool's storage as well. Only the whole name is
        // entered: package "a.b" gets no separate symbol for "a".
        auto* package = static_cast<PackageRecord*>(tables_.AllocateBytes(sizeof(PackageRecord)));
        *package = {SymbolKind::PACKAGE, file->package_->data(),
                    static_cast<int64_t>(file->package_->size()), StringHash(*file->package_),
                    file};
        // Goes straight to the pool's tables. The AddSymbol helper also files a symbol under its
        // parent, and a package has no parent key.
        tables_.AddSymbol(*file->package_, Symbol(package));
      }

      file->message_type_count_ = static_cast<int32_t>(spec.message_types.size());
      file->message_types_ = tables_.AllocateArray<Descriptor>(file->message_type_count_);
      for (int i = 0; i < file->message_type_count_; ++i) {
        // Top-level records take the package as scope and a null parent. Spec order is kept in the
        // array, and index() and location paths depend on it.
        MakeMessage(spec.message_types[i], spec.package, nullptr, &file->message_types_[i]);
      }
      file->enum_type_count_ = static_cast<int32_t>(spec.enum_types.size());
      file->enum_types_ = tables_.AllocateArray<EnumDescriptor>(file->enum_type_count_);
      for (int i = 0; i < file->enum_type_count_; ++i) {
        MakeEnum(spec.enum_types[i], spec.package, nullptr, &file->enum_types_[i]);
      }
      file->extension_count_ = static_cast<int32_t>(spec.extensions.size());
      file->extensions_ = tables_.AllocateArray<FieldDescriptor>(file->extension_count_);
      for (int i = 0; i < file->extension_count_; ++i) {
        MakeField(spec.extensions[i], spec.package, nullptr, &file->extensions_[i]);
      }
      file->service_count_ = static_cast<int32_t>(spec.services.size());
      file->services_ = tables_.AllocateArray<ServiceDescriptor>(file->service_count_);
      for (int i = 0; i < file->service_count_; ++i) {
        MakeService(spec.services[i], spec.package, &file->services_[i]);
      }

      // Waits until all records exist, so a field can name a type that is declared after it, such
      // as a nested type of its own message.
      for (auto& [field, spec_field] : fields_) LinkField(field, *spec_field);
      // Linking is the last step that adds to the file's tables, so the maps used for building can
      // go only now.
      file_tables_->ReleaseBuildNameMaps();
      file->is_placeholder_ = false;
      // Set once everything else in the record is complete.
      file->finished_building_ = true;
      if (commit) tables_.ClearLastCheckpoint();
      return file;
    }

   private:
    // Puts the text in pool storage, because records outlive the spec it came from.
    const std::string* Str(const std::string& text) {
      return tables_.AllocateString(text.data(), text.size());
    }
    // Joins "p.Outer" and "E" to "p.Outer.E"; with an empty scope, as in a file without a package,
    // the name stands alone with no leading dot.
    static std::string Join(const std::string& scope, const std::string& name) {
      return scope.empty() ? name : scope + "." + name;
    }
    // Reads the full name and the parent through the handle, so a record must have its names and
    // parent set before it is passed in.
    void AddSymbol(Symbol symbol) {
      tables_.AddSymbol(symbol.full_name(), symbol);
      file_tables_->AddSymbolUnderParent(symbol);
    }

    // Builds one message and everything declared in it, calling itself for nested types with this
    // message's full name as their scope.
    void MakeMessage(const MessageSpec& spec, const std::string& scope, const Descriptor* parent,
                     Descriptor* message) {
      new (message) Descriptor;
      message->kind_ = SymbolKind::MESSAGE;
      message->is_placeholder_ = 0;
      message->is_unqualified_placeholder_ = 0;
      const std::string full_name = Join(scope, spec.name);
      message->all_names_ = tables_.AllocateNamePair(spec.name, full_name);
      message->well_known_type_ = static_cast<uint8_t>(tables_.WellKnownType(full_name));
      message->file_ = file_;
      message->containing_type_ = parent;
      message->options_ = nullptr;
      AddSymbol(Symbol(message));

      message->oneof_decl_count_ = static_cast<int32_t>(spec.oneofs.size());
      // All oneofs count as real, in keeping with MakeField, which marks no field as optional in
      // the tvx3 sense.
      message->real_oneof_decl_count_ = message->oneof_decl_count_;
      message->oneof_decls_ = tables_.AllocateArray<OneofDescriptor>(message->oneof_decl_count_);
      // Oneofs come before fields because MakeField writes each member into its oneof's list.
      for (int i = 0; i < message->oneof_decl_count_; ++i) {
        OneofDescriptor* oneof = new (&message->oneof_decls_[i]) OneofDescriptor;
        oneof->kind_ = SymbolKind::ONEOF;
        oneof->all_names_ =
            tables_.AllocateNamePair(spec.oneofs[i], Join(full_name, spec.oneofs[i]));
        oneof->containing_type_ = message;
        oneof->options_ = nullptr;
        // Starts at zero and is advanced by MakeField, which uses it as the next free slot.
        oneof->field_count_ = 0;
        int members = 0;
        // Adds one for each field that names this oneof, so the list below has exactly the room
        // that MakeField will fill.
        for (const FieldSpec& field : spec.fields) members += field.oneof_index == i;
        oneof->fields_ = tables_.AllocateArray<const FieldDescriptor*>(members);
        AddSymbol(Symbol(oneof));
      }

      message->field_count_ = static_cast<int32_t>(spec.fields.size());
      message->fields_ = tables_.AllocateArray<FieldDescriptor>(message->field_count_);
      for (int i = 0; i < message->field_count_; ++i) {
        MakeField(spec.fields[i], full_name, message, &message->fields_[i]);
      }
      message->nested_type_count_ = static_cast<int32_t>(spec.nested_types.size());
      message->nested_types_ = tables_.AllocateArray<Descriptor>(message->nested_type_count_);
      for (int i = 0; i < message->nested_type_count_; ++i) {
        MakeMessage(spec.nested_types[i], full_name, message, &message->nested_types_[i]);
      }
      message->enum_type_count_ = static_cast<int32_t>(spec.enum_types.size());
      message->enum_types_ = tables_.AllocateArray<EnumDescriptor>(message->enum_type_count_);
      for (int i = 0; i < message->enum_type_count_; ++i) {
        MakeEnum(spec.enum_types[i], full_name, message, &message->enum_types_[i]);
      }
      message->extension_count_ = static_cast<int32_t>(spec.extensions.size());
      message->extensions_ = tables_.AllocateArray<FieldDescriptor>(message->extension_count_);
      // The message is passed as the scope of the declaration; what the extension extends is found
      // later by LinkField.
      for (int i = 0; i < message->extension_count_; ++i) {
        MakeField(spec.extensions[i], full_name, message, &message->extensions_[i]);
      }
      message->extension_range_count_ = static_cast<int32_t>(spec.extension_ranges.size());
      message->extension_ranges_ =
          tables_.AllocateArray<Descriptor::ExtensionRange>(message->extension_range_count_);
      for (int i = 0; i < message->extension_range_count_; ++i) {
        // Copied with the end exclusive: {100, 200} covers 100 to 199.
        message->extension_ranges_[i] = {spec.extension_ranges[i].first,
                                         spec.extension_ranges[i].second, nullptr};
      }
      message->reserved_range_count_ = static_cast<int32_t>(spec.reserved_ranges.size());
      message->reserved_ranges_ =
          tables_.AllocateArray<Descriptor::ReservedRange>(message->reserved_range_count_);
      for (int i = 0; i < message->reserved_range_count_; ++i) {
        message->reserved_ranges_[i] = {spec.reserved_ranges[i].first,
                                        spec.reserved_ranges[i].second};
      }
      message->reserved_name_count_ = 0;
      message->reserved_names_ = nullptr;
    }

    // Makes both plain fields and extensions. The parent is the enclosing message, or null for an
    // extension at file level. Anything that needs another record is left null here for LinkField.
    void MakeField(const FieldSpec& spec, const std::string& scope, const Descriptor* parent,
                   FieldDescriptor* field) {
      new (field) FieldDescriptor;
      field->kind_ = SymbolKind::FIELD;
      field->has_default_value_ = spec.default_enum_value != nullptr;
      field->tvx3_optional_ = false;
      field->has_json_name_ = spec.json_name != nullptr;
      field->is_extension_ = !spec.extendee.empty();
      field->type_ = spec.type;
      field->label_ = spec.label;
      std::string json = spec.json_name != nullptr ? spec.json_name : "";
      // A null JSON pointer tells the allocator that no name was given. The string it otherwise
      // points to need only last for this call.
      PoolTables::FieldNames names =
          tables_.AllocateFieldNames(spec.name, scope, spec.json_name != nullptr ? &json : nullptr);
      field->all_names_ = names.names;
      // The spelling variants are kept as small indexes and not as pointers; the masks keep the
      // first two within 0 to 3 and the JSON one within 0 to 7.
      field->lowercase_name_index_ = names.lowercase_index & 3;
      field->camelcase_name_index_ = names.camelcase_index & 3;
      field->json_name_index_ = names.json_index & 7;
      field->file_ = file_;
      field->type_once_ = nullptr;
      field->number_ = spec.number;
      field->index_in_oneof_ = 0;
      // For an extension the enclosing message is only its scope. The type it extends may not
      // exist yet, so it stays null until linking.
      field->containing_type_ = field->is_extension_ ? nullptr : parent;
      field->extension_scope_ = field->is_extension_ ? parent : nullptr;
      field->containing_oneof_ = nullptr;
      // Needs a non-null parent and an index within its oneofs, so an extension at file level must
      // leave the index negative.
      if (spec.oneof_index >= 0) {
        auto* oneof = const_cast<OneofDescriptor*>(parent->oneof_decl(spec.oneof_index));
        field->containing_oneof_ = oneof;
        // The count serves as the position before it is raised: the first member gets 0 and slot
        // 0, the second gets 1 and slot 1.
        field->index_in_oneof_ = oneof->field_count_;
        oneof->fields_[oneof->field_count_++] = field;
      }
      field->message_type_ = nullptr;
      field->enum_type_ = nullptr;
      field->options_ = nullptr;
      field->default_value_uint64_ = 0;
      AddSymbol(Symbol(field));
      // Both pointers stay valid until linking: the record's array is allocated once and does not
      // move, and the spec belongs to the caller of Build.
      fields_.emplace_back(field, &spec);
    }

    // Cross-links a field once every record of the file exists.
    void LinkField(FieldDescriptor* field, const FieldSpec& spec) {
      if (field->is_extension_) {
        // Extendees are resolved here even in a lazy pool. The containing type must be set before
        // AddExtension, since extensions are found by extended type and number.
        field->containing_type_ = tables_.FindSymbol(spec.extendee).message_descriptor();
        tables_.AddExtension(field);
      }
      // Reached after the step above, so an extension already has its containing type when it is
      // entered.
      file_tables_->AddFieldByNumber(field);
      file_tables_->AddFieldNameVariants(field);
      // A field without a type name is a scalar and has nothing more to resolve.
      if (spec.type_name.empty()) return;
      if (pool_->lazily_build_dependencies()) {
        auto* lazy = tables_.AllocateLazyRecord<LazyFieldType>();
        // The leading dot marks a full name, as LookupLazyName expects: ".p.Outer.E" is looked up
        // as "p.Outer.E".
        lazy->type_name = Str("." + spec.type_name);
        lazy->default_value_name =
            spec.default_enum_value != nullptr ? Str(spec.default_enum_value) : nullptr;
        field->type_once_ = lazy;
        // Leaves the message and enum pointers null; in a lazy pool they are found through
        // type_once_.
        return;
      }
      // One lookup serves both kinds: an accessor of the wrong kind returns null, so at most one
      // of the two pointers is set.
      Symbol type = tables_.FindSymbol(spec.type_name);
      field->message_type_ = type.message_descriptor();
      field->enum_type_ = type.enum_descriptor();
      if (field->enum_type_ != nullptr) {
        // The default is a record of this enum, looked up by its short name, or the first value
        // when the spec names none.
        field->default_value_enum_ =
            spec.default_enum_value != nullptr
                ? field->enum_type_->FindValueByName(spec.default_enum_value)
                : field->enum_type_->value(0);
      }
    }

    // Makes an enum with its values, each of which is entered twice: once beside the enum and once
    // inside it.
    void MakeEnum(const EnumSpec& spec, const std::string& scope, const Descriptor* parent,
                  EnumDescriptor* enum_type) {
      new (enum_type) EnumDescriptor;
      enum_type->kind_ = SymbolKind::ENUM;
      enum_type->is_placeholder_ = false;
      enum_type->is_unqualified_placeholder_ = false;
      const std::string full_name = Join(scope, spec.name);
      enum_type->all_names_ = tables_.AllocateNamePair(spec.name, full_name);
      enum_type->file_ = file_;
      enum_type->containing_type_ = parent;
      enum_type->options_ = nullptr;
      AddSymbol(Symbol(enum_type));
      enum_type->value_count_ = static_cast<int32_t>(spec.values.size());
      enum_type->values_ = tables_.AllocateArray<EnumValueDescriptor>(enum_type->value_count_);
      for (int i = 0; i < enum_type->value_count_; ++i) {
        EnumValueDescriptor* value = new (&enum_type->values_[i]) EnumValueDescriptor;
        value->number_ = spec.values[i].second;
        // Joined to the scope around the enum and not to the enum's full name: value E_ONE of
        // p.Outer.E becomes "p.Outer.E_ONE".
        value->all_names_ =
            tables_.AllocateNamePair(spec.values[i].first, Join(scope, spec.values[i].first));
        value->type_ = enum_type;
        value->options_ = nullptr;
        // Seen from the enclosing scope, then inside the enum itself.
        value->kind_ = SymbolKind::ENUM_VALUE;
        AddSymbol(Symbol(value));
        // A handle reads its kind from the byte it points at, so this second byte must be written
        // before the in-enum handle is used.
        value->kind_in_enum_ = SymbolKind::ENUM_VALUE_IN_ENUM;
        // Goes only into the file's tables, under the enum. This handle has no full name, so the
        // AddSymbol helper, which asks for one, cannot take it.
        file_tables_->AddSymbolUnderParent(Symbol::ForEnumValueInEnum(value));
        file_tables_->AddEnumValueByNumber(value);
      }
      enum_type->reserved_range_count_ = static_cast<int32_t>(spec.reserved_ranges.size());
      enum_type->reserved_ranges_ =
          tables_.AllocateArray<EnumDescriptor::ReservedRange>(enum_type->reserved_range_count_);
      for (int i = 0; i < enum_type->reserved_range_count_; ++i) {
        // Copied unchanged with the end inclusive, unlike a message's ranges: {5, 10} covers 10 as
        // well.
        enum_type->reserved_ranges_[i] = {spec.reserved_ranges[i].first,
                                          spec.reserved_ranges[i].second};
      }
      enum_type->reserved_name_count_ = 0;
      enum_type->reserved_names_ = nullptr;
    }

    // Takes no parent, because a service stands directly in its file.
    void MakeService(const ServiceSpec& spec, const std::string& scope,
                     ServiceDescriptor* service) {
      new (service) ServiceDescriptor;
      service->kind_ = SymbolKind::SERVICE;
      const std::string full_name = Join(scope, spec.name);
      service->all_names_ = tables_.AllocateNamePair(spec.name, full_name);
      service->file_ = file_;
      service->options_ = nullptr;
      AddSymbol(Symbol(service));
      service->method_count_ = static_cast<int32_t>(spec.methods.size());
      service->methods_ = tables_.AllocateArray<MethodDescriptor>(service->method_count_);
      for (int i = 0; i < service->method_count_; ++i) {
        MethodDescriptor* method = new (&service->methods_[i]) MethodDescriptor;
        method->kind_ = SymbolKind::METHOD;
        method->client_streaming_ = false;
        method->server_streaming_ = false;
        method->all_names_ =
            tables_.AllocateNamePair(spec.methods[i].name, Join(full_name, spec.methods[i].name));
        method->service_ = service;
        method->options_ = nullptr;
        // Resolved at once and not queued as fields are, which works because Make has already
        // created all messages of the file.
        MakeTypeRef(spec.methods[i].input_type, &method->input_type_);
        MakeTypeRef(spec.methods[i].output_type, &method->output_type_);
        AddSymbol(Symbol(method));
      }
    }

    // Fills a reference in one of two ways. A lazy pool stores the dotted name and the file and
    // leaves the descriptor null; any other pool looks the message up now and leaves once_ null. A
    // name of another kind, such as an enum, gives a null descriptor.
    void MakeTypeRef(const std::string& name, LazyTypeRef* ref) {
      ref->descriptor_ = nullptr;
      ref->once_ = nullptr;
      if (pool_->lazily_build_dependencies()) {
        auto* lazy = tables_.AllocateLazyRecord<LazyTypeName>();
        lazy->name = Str("." + name);
        lazy->file = file_;
        ref->once_ = lazy;
      } else {
        ref->descriptor_ = tables_.FindSymbol(name).message_descriptor();
      }
    }

    DescriptorPool* pool_;
    PoolTables& tables_;
    FileDescriptor* file_ = nullptr;
    FileTables* file_tables_ = nullptr;
    // Fields and extensions from all levels, in the order they were made, each with the spec that
    // LinkField reads again.
    std::vector<std::pair<FieldDescriptor*, const FieldSpec*>> fields_;
  };
};

}  // namespace internal
}  // namespace veltra::tarvex

#endif  // TESTS_TARVEX_DESCRIPTOR_TEST_PEER_H_
