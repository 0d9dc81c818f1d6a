// Lookups inside a descriptor's scope through its file's tables, and the
// lazy resolution of the parts that a lazily building pool leaves open.
#include <mutex>
#include <new>
#include <string>

#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_option_reads.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/pool_tables.h"
#include "veltra/tarvex/string_printf.h"
#include "veltra/tarvex/string_util.h"

namespace veltra::tarvex {
namespace {

// Extensions are kept under their scope, so the stylized-name maps answer
// for fields and extensions alike; each caller keeps the kind it wants.
const FieldDescriptor* KeepIfExtension(const FieldDescriptor* field, bool want_extension) {
  // Null stays null, and a hit of the other kind becomes null without a further search: with
  // `want_extension` true, an ordinary field under the given name yields null.
  return field != nullptr && field->is_extension() == want_extension ? field : nullptr;
}

}  // namespace

// ---------------------------------------------------------- FileDescriptor

const FileDescriptor* FileDescriptor::dependency(int index) const {
  // A null `dependencies_once_` means the table was complete when the file was built. `index` is
  // not checked against `dependency_count_`, and the entry is null when the pool could not find a
  // lazily named import.
  if (dependencies_once_ != nullptr) ResolveLazyImports();
  return dependencies_[index];
}

void FileDescriptor::ResolveLazyImports() const {
  if (dependencies_once_ == nullptr) return;
  // Threads that arrive together wait here until one has filled the table. The step calls
  // FindFileByName, which takes the pool's lock itself, so a caller must not come here with that
  // lock held while imports are open.
  std::call_once(dependencies_once_->once, &FileDescriptor::ResolveDependencies, this);
}

void FileDescriptor::ResolveDependencies(const FileDescriptor* file) {
  // Resolving the imports of a file that is still being built is fatal.
  if (!file->finished_building_) {
    TVX_LOG_AT(FATAL, 7849).AppendText("CHECK failed: finished_building_ == true: ");
  }
  const std::string** names = file->dependencies_once_->names;
  for (int i = 0; i < file->dependency_count_; ++i) {
    // A slot without a name is left as it stands. With names {null, "a.x"}, slot 0 is untouched
    // and slot 1 is looked up, which may build that import from the pool's fallback database.
    if (names[i] == nullptr) continue;
    file->dependencies_[i] = file->pool_->FindFileByName(*names[i]);
  }
}

// The key is the pair of parent and short name, so this reaches only what is declared directly in
// the file. A message nested in another has that message as its parent and is found through
// Descriptor::FindNestedTypeByName.
const Descriptor* FileDescriptor::FindMessageTypeByName(TextPiece name) const {
  return tables_->FindSymbolUnderParent(this, name).message_descriptor();
}

const EnumDescriptor* FileDescriptor::FindEnumTypeByName(TextPiece name) const {
  return tables_->FindSymbolUnderParent(this, name).enum_descriptor();
}

// Finds values of enums declared at file level, as an enum value is a sibling of its enum in the
// naming scope.
const EnumValueDescriptor* FileDescriptor::FindEnumValueByName(TextPiece name) const {
  return tables_->FindSymbolUnderParent(this, name).enum_value_descriptor();
}

const ServiceDescriptor* FileDescriptor::FindServiceByName(TextPiece name) const {
  return tables_->FindSymbolUnderParent(this, name).service_descriptor();
}

// At file level this finds extensions by where they are declared, whatever type they extend.
const FieldDescriptor* FileDescriptor::FindExtensionByName(TextPiece name) const {
  return KeepIfExtension(tables_->FindSymbolUnderParent(this, name).field_descriptor(), true);
}

// `name` is handed on as given. This goes through the lowercase-name map, not the symbol table
// that FindExtensionByName uses.
const FieldDescriptor* FileDescriptor::FindExtensionByLowercaseName(TextPiece name) const {
  return KeepIfExtension(tables_->FindFieldByLowercaseName(this, name), true);
}

const FieldDescriptor* FileDescriptor::FindExtensionByCamelcaseName(TextPiece name) const {
  return KeepIfExtension(tables_->FindFieldByCamelcaseName(this, name), true);
}

// -------------------------------------------------------------- Descriptor

const FieldDescriptor* Descriptor::FindFieldByNumber(int number) const {
  // The map also holds the file's extensions under the type they extend.
  return KeepIfExtension(file_->tables()->FindFieldByNumber(this, number), false);
}

// A nested extension shares this scope with the fields, so a name that belongs to one gives null
// here and is answered by FindExtensionByName.
const FieldDescriptor* Descriptor::FindFieldByName(TextPiece name) const {
  return KeepIfExtension(file_->tables()->FindSymbolUnderParent(this, name).field_descriptor(),
                         false);
}

const FieldDescriptor* Descriptor::FindFieldByLowercaseName(TextPiece name) const {
  return KeepIfExtension(file_->tables()->FindFieldByLowercaseName(this, name), false);
}

const FieldDescriptor* Descriptor::FindFieldByCamelcaseName(TextPiece name) const {
  return KeepIfExtension(file_->tables()->FindFieldByCamelcaseName(this, name), false);
}

const OneofDescriptor* Descriptor::FindOneofByName(TextPiece name) const {
  return file_->tables()->FindSymbolUnderParent(this, name).oneof_descriptor();
}

const Descriptor* Descriptor::FindNestedTypeByName(TextPiece name) const {
  return file_->tables()->FindSymbolUnderParent(this, name).message_descriptor();
}

const EnumDescriptor* Descriptor::FindEnumTypeByName(TextPiece name) const {
  return file_->tables()->FindSymbolUnderParent(this, name).enum_descriptor();
}

// Takes the message as parent, so it covers the values of enums nested directly in it without
// naming the enum.
const EnumValueDescriptor* Descriptor::FindEnumValueByName(TextPiece name) const {
  return file_->tables()->FindSymbolUnderParent(this, name).enum_value_descriptor();
}

// Finds extensions declared inside this message, which need not extend it. FindFieldByNumber
// differs: its map files an extension under the type it extends.
const FieldDescriptor* Descriptor::FindExtensionByName(TextPiece name) const {
  return KeepIfExtension(file_->tables()->FindSymbolUnderParent(this, name).field_descriptor(),
                         true);
}

const FieldDescriptor* Descriptor::FindExtensionByLowercaseName(TextPiece name) const {
  return KeepIfExtension(file_->tables()->FindFieldByLowercaseName(this, name), true);
}

const FieldDescriptor* Descriptor::FindExtensionByCamelcaseName(TextPiece name) const {
  return KeepIfExtension(file_->tables()->FindFieldByCamelcaseName(this, name), true);
}

// Null for a message that is not a map entry. For one that is, the code relies on the key being
// field 0 and the value field 1, as map_value does.
const FieldDescriptor* Descriptor::map_key() const {
  if (options_ == nullptr || !internal::MapEntryOption(*options_)) return nullptr;
  return field(0);
}

const FieldDescriptor* Descriptor::map_value() const {
  if (options_ == nullptr || !internal::MapEntryOption(*options_)) return nullptr;
  return field(1);
}

void Descriptor::ExtensionRange::CopyTo(DescriptorTvx_ExtensionRange* proto) const {
  internal::CopyExtensionRange(start, end, options_, proto);
}

// --------------------------------------------------------- FieldDescriptor

void FieldDescriptor::ResolveTypeOnce() const {
  // `type_once_` must not be null here. The acquire load pairs with the release store below: a
  // reader that sees `resolved` true also sees the members that ResolveType wrote, and takes no
  // lock.
  internal::LazyFieldType* lazy = type_once_;
  if (lazy->resolved.load(std::memory_order_acquire)) return;
  // The pool's lock comes before the once flag. A build resolves fields of
  // its own file in that order (it holds the lock already), so a reader on
  // another thread must not hold the flag while it waits for the lock.
  const DescriptorPool* pool = file_->pool();
  pool->WithLock("FieldDescriptor lazy type resolution", [this, lazy, pool] {
    // A thread that waited for the lock while another resolved the field finds the flag spent and
    // passes through. In a pool without a mutex, this flag alone keeps the step single. If the
    // step throws, the flag stays unspent and `resolved` false, so the next reader tries again.
    std::call_once(lazy->once, [this, pool] {
      if (!file_->finished_building()) {
        TVX_LOG_AT(FATAL, 7774).AppendText("CHECK failed: file()->finished_building_ == true: ");
      }
      // The lookup must be the form for a held lock, because the mutex is not recursive and taking
      // it again would deadlock. The lambda captures nothing; the pool reaches it through
      // `context`.
      const LazyLookup lookup = [](const void* context, TextPiece name) {
        return static_cast<const DescriptorPool*>(context)->LookupLazyNameLocked(name);
      };
      ResolveType(this, lookup, pool);
    });
    // Stored only after the once step has ended. An earlier store would let the fast path above
    // return while the type is still being written.
    lazy->resolved.store(true, std::memory_order_release);
  });
}

// Settles what the build left open: first the type, then the default value of an enum field, which
// needs the enum found in the first part. The caller supplies the lookup, since it knows which
// locks it holds.
void FieldDescriptor::ResolveType(const FieldDescriptor* const_field, LazyLookup lookup,
                                  const void* context) {
  // The record lives in the pool's writable storage; only this once step
  // writes these members after the build.
  auto* field = const_cast<FieldDescriptor*>(const_field);
  const internal::LazyFieldType* lazy = field->type_once_;

  // Without a type name the type is left as the build set it, and only the enum default may remain
  // to be settled. A name that is neither a message nor an enum changes nothing and reports
  // nothing here.
  if (lazy->type_name != nullptr) {
    Symbol result = lookup(context, *lazy->type_name);
    if (const Descriptor* message = result.message_descriptor()) {
      // A group keeps its type: only its wire form differs from a message's.
      if (field->type_ != TYPE_GROUP) field->type_ = TYPE_MESSAGE;
      field->message_type_ = message;
    } else if (const EnumDescriptor* enum_type = result.enum_descriptor()) {
      field->type_ = TYPE_ENUM;
      field->enum_type_ = enum_type;
    }
  }

  // A default that is already set is kept.
  if (field->enum_type_ != nullptr && field->default_value_enum_ == nullptr) {
    if (lazy->default_value_name != nullptr) {
      // Enum values are siblings of their enum: replace the enum's own name.
      const std::string& enum_name = field->enum_type_->full_name();
      std::string value_name;
      // For enum "foo.Bar.Color" and default "RED", `last_dot` is 7, the prefix is "foo.Bar" and
      // the name looked up is "foo.Bar.RED". For an enum "Color" without a package it is plain
      // "RED".
      size_t last_dot = enum_name.rfind('.');
      if (last_dot != std::string::npos) {
        value_name = enum_name.substr(0, last_dot) + "." + *lazy->default_value_name;
      } else {
        value_name = *lazy->default_value_name;
      }
      field->default_value_enum_ = lookup(context, value_name).enum_value_descriptor();
    }
    // Reached with no default name, or with one that names no enum value. The default is then the
    // first value declared, which is not necessarily the one numbered 0. An enum without values
    // has nothing to fall back on, hence the fatal check.
    if (field->default_value_enum_ == nullptr) {
      if (!field->enum_type_->value_count()) {
        TVX_LOG_AT(FATAL, 7805).AppendText("CHECK failed: enum_type_->value_count(): ");
      }
      field->default_value_enum_ = field->enum_type_->value(0);
    }
  }
}

// Reads `message_type_` directly and does not resolve a lazy type, so the caller must have a
// message field whose type is already known.
bool FieldDescriptor::has_map_entry_type() const {
  const MessageOptions* options = message_type_->options_pointer();
  return options != nullptr && internal::MapEntryOption(*options);
}

bool FieldDescriptor::is_packed() const {
  if (label_ != LABEL_REPEATED) return false;
  // Only repeated scalars and enums can be packed; elements of these four types each carry their
  // own delimiters on the wire.
  switch (type()) {
    case TYPE_STRING:
    case TYPE_GROUP:
    case TYPE_MESSAGE:
    case TYPE_BYTES:
      return false;
    default:
      break;
  }
  // Under this syntax packing must be asked for: no options, or options without `packed`, give
  // false.
  if (file_->syntax() == FileDescriptor::SYNTAX_TVX2) {
    return options_ != nullptr && internal::PackedOption(*options_);
  }
  // Otherwise packing is the default, and only an explicit `packed = false` turns it off. Testing
  // PackedOption alone would not do, as it cannot tell an unset option from one set to false.
  return options_ == nullptr || !internal::HasPackedOption(*options_) ||
         internal::PackedOption(*options_);
}

// Gives the name that FindExtensionByTextName accepts. An optional extension "foo.Bar.ext" of a
// message set, of type foo.Bar and declared inside foo.Bar, is named "foo.Bar"; if any of these
// conditions fails, its own full name is used.
const std::string& FieldDescriptor::ExtensionTextName() const {
  if (is_extension_) {
    const MessageOptions* extendee_options = containing_type_->options_pointer();
    if (extendee_options != nullptr && internal::MessageSetWireFormatOption(*extendee_options) &&
        type() == TYPE_MESSAGE && label_ == LABEL_OPTIONAL &&
        extension_scope_ == message_type()) {
      return message_type()->full_name();
    }
  }
  return full_name();
}

// ------------------------------------------------------------- LazyTypeRef

const Descriptor* LazyTypeRef::Get() const {
  // A null `once_` means nothing was left open. Otherwise the acquire load pairs with the release
  // store below, so a set flag makes the plain read of `descriptor_` sound.
  if (once_ == nullptr || once_->resolved.load(std::memory_order_acquire)) return descriptor_;
  // The pool's lock before the once flag, as for a field's type.
  const FileDescriptor* file = once_->file;
  const DescriptorPool* pool = file->pool();
  pool->WithLock("MethodDescriptor lazy type resolution", [this, file, pool] {
    std::call_once(once_->once, [this, file, pool] {
      if (!file->finished_building()) {
        TVX_LOG_AT(FATAL, 7911).AppendText("CHECK failed: file->finished_building_: ");
      }
      // A descriptor that is already known is kept. A name that resolves to something other than a
      // message leaves it null, and the lookup is not repeated.
      if (descriptor_ == nullptr && once_->name != nullptr) {
        const_cast<LazyTypeRef*>(this)->descriptor_ =
            pool->LookupLazyNameLocked(*once_->name).message_descriptor();
      }
    });
    once_->resolved.store(true, std::memory_order_release);
  });
  return descriptor_;
}

// ---------------------------------------------------------- EnumDescriptor

const EnumValueDescriptor* EnumDescriptor::FindValueByNumber(int number) const {
  // Answers for declared numbers only; an undeclared one gives null, which
  // FindValueByNumberCreatingUnknown builds on.
  return file_->tables()->FindEnumValueByNumber(this, number);
}

const EnumValueDescriptor* EnumDescriptor::FindValueByName(TextPiece name) const {
  // Here the enum itself is the parent, so an equal value name in a neighbouring enum cannot
  // answer.
  return file_->tables()->FindSymbolUnderParent(this, name).enum_value_descriptor();
}

const EnumValueDescriptor* EnumDescriptor::FindValueByNumberCreatingUnknown(int number) const {
  // Declared values are tried first, so the lock for created values is taken only for undeclared
  // numbers.
  if (const EnumValueDescriptor* value = FindValueByNumber(number)) return value;
  return file_->tables()->FindOrCreateUnknownEnumValue(this, number);
}

const EnumValueDescriptor* FileTables::FindOrCreateUnknownEnumValue(
    const EnumDescriptor* enum_type, int32_t number) const {
  // Held from the search to the insertion, so that two threads asking for the same number get the
  // same record. The generated pool's mutex is taken inside this one; that order must be kept.
  std::lock_guard<std::mutex> lock(unknown_enum_values_mu_);
  if (const EnumValueDescriptor* value = unknown_enum_values_by_number_.Find(enum_type, number)) {
    return value;
  }

  // For number 7 of enum "foo.Color" this gives "UNKNOWN_ENUM_VALUE_Color_7" and the full name
  // "foo.Color.UNKNOWN_ENUM_VALUE_Color_7". Unlike a declared value's, this full name includes the
  // enum's own name.
  std::string name = FormatToString("UNKNOWN_ENUM_VALUE_%s_%d", enum_type->name().c_str(), number);
  std::string full_name = ConcatPieces3(enum_type->full_name(), ".", name);
  // Created values live in the generated pool's storage, whatever pool the
  // enum belongs to, and are entered in no symbol table.
  DescriptorPool* generated_pool = DescriptorPool::InternalGeneratedPool();
  EnumValueDescriptor* value;
  {
    // The caller must not already hold the generated pool's lock, as the mutex cannot be taken
    // twice by one thread.
    DescriptorPool::CheckLockNotHeld(generated_pool,
                                     "EnumDescriptor::FindValueByNumberCreatingUnknown");
    std::lock_guard<std::mutex> pool_lock(*generated_pool->mutex_);
    PoolTables* tables = generated_pool->tables_.get();
    // Placement new into the pool's storage: the record belongs to the pool and must not be
    // deleted by a caller.
    value = new (tables->AllocateBytes(sizeof(EnumValueDescriptor))) EnumValueDescriptor;
    value->kind_ = SymbolKind::ENUM_VALUE;
    value->kind_in_enum_ = SymbolKind::ENUM_VALUE_IN_ENUM;
    value->all_names_ = tables->AllocateNamePairMovingFullName(name, std::move(full_name));
  }
  value->number_ = number;
  value->type_ = enum_type;
  value->options_ = internal::DefaultEnumValueOptions();
  // Inserted last, when the record is complete: other threads can reach it only through this map.
  unknown_enum_values_by_number_.InsertIfAbsent(enum_type, number, value);
  return value;
}

// -------------------------------------------------------------- FileTables

namespace {

// {4, 0, 2} becomes "4,0,2" and an empty path the empty key. The comma keeps {1, 23} and {12, 3}
// apart.
std::string LocationPathKey(const std::vector<int32_t>& path) {
  std::string key;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i > 0) key.push_back(',');
    key.append(std::to_string(path[i]));
  }
  return key;
}

}  // namespace

const SourceCodeInfo_Location* FileTables::FindLocationByPath(const std::vector<int32_t>& path,
                                                              const SourceCodeInfo* info) const {
  if (info == nullptr) return nullptr;
  // The index is built once, from the first non-null `info`; later calls search that index
  // whatever they pass. It stores addresses inside `info`, which must therefore outlive these
  // tables. A null `info` returns earlier and does not spend the flag.
  std::call_once(locations_by_path_once_, [this, info] {
    const int count = internal::SourceLocationCount(*info);
    for (int i = 0; i < count; ++i) {
      // The last location with a given path wins.
      locations_by_path_[LocationPathKey(internal::SourceLocationPath(*info, i))] =
          internal::SourceLocation(*info, i);
    }
  });
  auto it = locations_by_path_.find(LocationPathKey(path));
  return it == locations_by_path_.end() ? nullptr : it->second;
}

// ------------------------------------------------------- ServiceDescriptor

const MethodDescriptor* ServiceDescriptor::FindMethodByName(TextPiece name) const {
  return file_->tables()->FindSymbolUnderParent(this, name).method_descriptor();
}

// ---------------------------------------------------------- DescriptorPool

const FieldDescriptor* DescriptorPool::FindExtensionByTextName(const Descriptor* extendee,
                                                               const std::string& name) const {
  // A type without extension ranges can have no extensions, so no lookup is made.
  if (extendee->extension_range_count() == 0) return nullptr;
  // One lookup answers both readings of the name: the extension's own full
  // name, or on a message set the name of its message type. It is null when
  // a collector destroyed the pool during the lookup, and then nothing more
  // is read here, `extendee` included, as it may have gone with the pool.
  const Symbol symbol = FindSymbolOfKind(name, "DescriptorPool::FindExtensionByTextName");
  // A name that belongs to a field is settled here: an ordinary field, or an extension of another
  // type, gives null and is not tried as a message name.
  if (const FieldDescriptor* extension = symbol.field_descriptor()) {
    return extension->is_extension() && extension->containing_type() == extendee ? extension
                                                                                  : nullptr;
  }
  const Descriptor* message = symbol.message_descriptor();
  if (message == nullptr) return nullptr;
  const MessageOptions* options = extendee->options_pointer();
  if (options == nullptr || !internal::MessageSetWireFormatOption(*options)) return nullptr;
  // A message-set extension is written under the name of its message type.
  for (int i = 0; i < message->extension_count(); ++i) {
    // Only extensions declared inside the message itself are considered, by the same conditions as
    // in ExtensionTextName. The first match in declaration order is returned.
    const FieldDescriptor* candidate = message->extension(i);
    if (candidate->containing_type() == extendee &&
        candidate->type() == FieldDescriptor::TYPE_MESSAGE &&
        candidate->label() == FieldDescriptor::LABEL_OPTIONAL &&
        candidate->message_type() == message) {
      return candidate;
    }
  }
  return nullptr;
}

}  // namespace veltra::tarvex
