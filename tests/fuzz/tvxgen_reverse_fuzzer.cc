// The schema generator from the runtime's side: the input is a serialized
// FileDescriptorTvx. When the runtime's pool builds it (in a fresh pool that
// holds its imports, the repository's schemas as tvxgen describes them), the
// file is printed back as schema text (FileDescriptor::DebugString) and that
// text goes through tvxgen's front end and back ends in memory. What the
// pool builds and prints, tvxgen must read: a refusal is a finding, except
// the refusals tvxgen makes by design, which are recognised here from the
// built descriptors (never from tvxgen's message):
//  - an extension number that another file of the set already uses for the
//    same extended type (the pool only warns; a generated program would
//    abort when the second file registers);
//  - a weak import of a file the set does not hold (the pool stands a
//    placeholder in for it; tvxgen reads every file a schema imports);
//  - what no schema text can say:
//    - a name that starts with a digit (the pool takes any run of letters,
//      digits and underscores; the text reads a number there);
//    - a group whose field is not named after its type in lower case, whose
//      type is not declared in the field's own scope or is used by another
//      group field too, or whose name does not start with a capital letter
//      (the text declares the type once, at the field);
//    - message types of one scope in another order than the text's: those
//      no group or map uses first, then each group's or map's type in the
//      order of its field (the text declares a group's type, and a map's
//      entry type, at its field);
//    - a map field whose entry type holds more than map<K, V> says: options
//      other than map_entry, or options, a default, a json name, a oneof or
//      reserved names or numbers on the entry or its key and value;
//    - declared oneofs in another order than that of their first fields
//      (the text writes each oneof where its first field stands);
//    - a tvx3 optional field whose one-field oneof is not named "_" and the
//      field's name, or does not come after the declared oneofs in field
//      order (the text writes only the field);
//    - a reserved range of a message that ends past the largest field
//      number (it prints as "to max", which reads back ending at that
//      number), or that is empty (the pool takes an end not above the
//      start; the text writes a range by its first and last number);
//    - positive infinity or NaN as the value of a float or double option
//      set directly (not inside a message value): they print as the words
//      inf and nan, and a word as an option value is an identifier, which
//      only boolean and enum options take ("-inf" is read as a number);
//    - message types nested deeper than tvxgen reads (64 levels).
// C++ output is generated but not asked for, so its refusal of oneofs and of
// names it cannot spell is no finding here.
// tvxgen's description of the text must build again, print the same text
// and, options aside (the text shows them as the pool reads them), equal
// the description the pool built: the printer loses nothing that tvxgen
// would read differently. Where the file holds something the text cannot
// say, that comparison is skipped.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/repository_schemas.h"
#include "tools/tvxgen/cpp_backend.h"
#include "tools/tvxgen/cpp_file.h"
#include "tools/tvxgen/description_backend.h"
#include "tools/tvxgen/diagnostics.h"
#include "tools/tvxgen/layout.h"
#include "tools/tvxgen/pool_judge.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/source_tree.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/dynamic_message.h"
#include "veltra/tarvex/message.h"
#include "veltra/tarvex/reflection.h"

namespace tarvex_fuzz {
namespace {

using veltra::tarvex::Descriptor;
using veltra::tarvex::DescriptorPool;
using veltra::tarvex::FieldDescriptor;
using veltra::tarvex::FileDescriptor;
using veltra::tarvex::FileDescriptorTvx;

// The repository's schemas: their text under the registered paths the
// build uses (the root and benchmarks/ are the include roots), and the
// description tvxgen writes of each that it accepts alone.
struct Repository {
  tvxgen::MemorySourceTree tree;
  std::map<std::string, FileDescriptorTvx> descriptions;
};

const Repository& RepositorySchemas() {
  static const Repository* repository = [] {
    auto* made = new Repository();
    const std::vector<std::string> paths =
        AddRepositorySchemas({"benchmarks", "veltra/tarvex", "plugin", "tests/tarvex",
                              "tests/tools/tvxgen/cpp_names"},
                             &made->tree);
    // One set per file: a test schema that tvxgen refuses on purpose leaves
    // the others usable.
    for (const std::string& path : paths) {
      tvxgen::Diagnostics diagnostics;
      tvxgen::SchemaSet schemas(&made->tree, &diagnostics);
      tvxgen::PoolJudge judge;
      if (schemas.Load(path) == nullptr || !schemas.Resolve(&judge)) continue;
      for (const tvxgen::File* file : schemas.files()) {
        FileDescriptorTvx description;
        if (description.ParseFromString(tvxgen::EncodeDescription(*file))) {
          made->descriptions.emplace(description.name(), std::move(description));
        }
      }
    }
    return made;
  }();
  return *repository;
}

// The printed file over the repository's schemas.
class InputTree : public tvxgen::SourceTree {
 public:
  InputTree(std::string name, std::string text) : name_(std::move(name)), text_(std::move(text)) {}
  std::optional<tvxgen::SourceText> Open(const std::string& registered_path) const override {
    if (registered_path == name_) return tvxgen::SourceText{text_, name_};
    return RepositorySchemas().tree.Open(registered_path);
  }

 private:
  std::string name_;
  std::string text_;
};

class QuietCollector : public DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string&, const std::string&, const veltra::tarvex::Message*,
                ErrorLocation, const std::string& message) override {
    if (first_error.empty()) first_error = message;
  }
  void AddWarning(const std::string&, const std::string&, const veltra::tarvex::Message*,
                  ErrorLocation, const std::string&) override {}
  std::string first_error;
};

// Builds the repository file `name` and its imports into `pool`; a name the
// repository does not hold is left out, and the pool refuses the importer.
void BuildImport(const std::string& name, DescriptorPool* pool, std::set<std::string>* seen) {
  if (!seen->insert(name).second) return;
  const auto& descriptions = RepositorySchemas().descriptions;
  const auto it = descriptions.find(name);
  if (it == descriptions.end()) return;
  for (const std::string& dependency : it->second.dependency()) {
    BuildImport(dependency, pool, seen);
  }
  QuietCollector quiet;
  (void)pool->BuildFileWithCollector(it->second, &quiet);
}

// `proto` built into `pool` after its imports; null when the pool refuses.
const FileDescriptor* BuildWithImports(const FileDescriptorTvx& proto, DescriptorPool* pool,
                                       std::string* error) {
  std::set<std::string> seen = {proto.name()};
  for (const std::string& dependency : proto.dependency()) BuildImport(dependency, pool, &seen);
  QuietCollector collector;
  const FileDescriptor* file = pool->BuildFileWithCollector(proto, &collector);
  if (error != nullptr) *error = collector.first_error;
  return file;
}

// --------------------------------------------------------------- refusals

void CollectExtensions(const Descriptor* type, std::vector<const FieldDescriptor*>* out) {
  for (int i = 0; i < type->extension_count(); ++i) out->push_back(type->extension(i));
  for (int i = 0; i < type->nested_type_count(); ++i) CollectExtensions(type->nested_type(i), out);
}

std::vector<const FieldDescriptor*> ExtensionsOf(const FileDescriptor* file) {
  std::vector<const FieldDescriptor*> out;
  for (int i = 0; i < file->extension_count(); ++i) out.push_back(file->extension(i));
  for (int i = 0; i < file->message_type_count(); ++i) CollectExtensions(file->message_type(i), &out);
  return out;
}

void CollectImports(const FileDescriptor* file, std::set<const FileDescriptor*>* out) {
  for (int i = 0; i < file->dependency_count(); ++i) {
    const FileDescriptor* dependency = file->dependency(i);
    if (dependency != nullptr && out->insert(dependency).second) CollectImports(dependency, out);
  }
}

// Whether `file` imports, weakly, a file the pool did not have: the pool
// builds it against a placeholder of that name.
bool ImportsAPlaceholder(const FileDescriptor* file) {
  for (int i = 0; i < file->dependency_count(); ++i) {
    const FileDescriptor* dependency = file->dependency(i);
    if (dependency != nullptr && dependency->is_placeholder()) return true;
  }
  return false;
}

// Whether an extension of `file` takes a number that a file it imports,
// directly or not, already uses for the same extended type.
bool ClashesWithImportedExtension(const FileDescriptor* file) {
  std::set<std::pair<std::string, int>> taken;
  std::set<const FileDescriptor*> imports;
  CollectImports(file, &imports);
  for (const FileDescriptor* imported : imports) {
    for (const FieldDescriptor* extension : ExtensionsOf(imported)) {
      taken.emplace(extension->containing_type()->full_name(), extension->number());
    }
  }
  for (const FieldDescriptor* extension : ExtensionsOf(file)) {
    if (taken.count({extension->containing_type()->full_name(), extension->number()}) != 0) {
      return true;
    }
  }
  return false;
}

// Whether `field` is a map field whose entry type holds what its
// map<key, value> line cannot say. An extension is never a map field.
bool MapTextLoses(const FieldDescriptor* field) {
  if (!field->is_map()) return false;
  const Descriptor* entry = field->message_type();
  veltra::tarvex::MessageOptions entry_options = entry->options();
  entry_options.clear_map_entry();
  std::string bytes;
  (void)entry_options.SerializePartialToString(&bytes);
  if (!bytes.empty() || entry->oneof_decl_count() != 0 || entry->reserved_range_count() != 0 ||
      entry->reserved_name_count() != 0) {
    return true;
  }
  for (int i = 0; i < entry->field_count(); ++i) {
    const FieldDescriptor* member = entry->field(i);
    (void)member->options().SerializePartialToString(&bytes);
    if (!bytes.empty() || member->has_default_value() || member->has_json_name()) return true;
  }
  return false;
}

// Whether `type` or a type nested in it has a map field the text cannot say.
bool HasMapTheTextLoses(const Descriptor* type) {
  for (int i = 0; i < type->field_count(); ++i) {
    if (MapTextLoses(type->field(i))) return true;
  }
  for (int i = 0; i < type->extension_count(); ++i) {
    if (MapTextLoses(type->extension(i))) return true;
  }
  for (int i = 0; i < type->nested_type_count(); ++i) {
    if (HasMapTheTextLoses(type->nested_type(i))) return true;
  }
  return false;
}

// Whether `options` sets a float or double option, itself and not a field
// of a message value, to positive infinity or NaN. The options are read as the
// printer reads them: through the pool's own options type when the pool has
// one, so that custom options are known fields.
bool HasInfOrNanNumber(const veltra::tarvex::Message& options, const DescriptorPool* pool) {
  const Descriptor* type = pool->FindMessageTypeByName(options.GetDescriptor()->full_name());
  std::unique_ptr<veltra::tarvex::DynamicMessageFactory> factory;
  std::unique_ptr<veltra::tarvex::Message> reread;
  const veltra::tarvex::Message* read = &options;
  if (type != nullptr && type != options.GetDescriptor()) {
    factory = std::make_unique<veltra::tarvex::DynamicMessageFactory>(pool);
    reread.reset(factory->GetPrototype(type)->NewInstance());
    std::string bytes;
    if (options.SerializePartialToString(&bytes) && reread->ParsePartialFromString(bytes)) {
      read = reread.get();
    }
  }
  const veltra::tarvex::Reflection* reflection = read->GetReflection();
  std::vector<const FieldDescriptor*> fields;
  reflection->ListSetFields(*read, &fields);
  for (const FieldDescriptor* field : fields) {
    const bool is_float = field->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT;
    if (!is_float && field->cpp_type() != FieldDescriptor::CPPTYPE_DOUBLE) continue;
    const int count = field->is_repeated() ? reflection->FieldSize(*read, field) : 1;
    for (int i = 0; i < count; ++i) {
      double value;
      if (field->is_repeated()) {
        value = is_float ? reflection->GetRepeatedFloat(*read, field, i)
                         : reflection->GetRepeatedDouble(*read, field, i);
      } else {
        value = is_float ? reflection->GetFloat(*read, field) : reflection->GetDouble(*read, field);
      }
      if (std::isnan(value) || (std::isinf(value) && value > 0)) return true;
    }
  }
  return false;
}

bool EnumHasInfOrNanOption(const veltra::tarvex::EnumDescriptor* type,
                            const DescriptorPool* pool) {
  if (HasInfOrNanNumber(type->options(), pool)) return true;
  for (int i = 0; i < type->value_count(); ++i) {
    if (HasInfOrNanNumber(type->value(i)->options(), pool)) return true;
  }
  return false;
}

bool TypeHasInfOrNanOption(const Descriptor* type, const DescriptorPool* pool) {
  if (HasInfOrNanNumber(type->options(), pool)) return true;
  for (int i = 0; i < type->field_count(); ++i) {
    if (HasInfOrNanNumber(type->field(i)->options(), pool)) return true;
  }
  for (int i = 0; i < type->extension_count(); ++i) {
    if (HasInfOrNanNumber(type->extension(i)->options(), pool)) return true;
  }
  for (int i = 0; i < type->enum_type_count(); ++i) {
    if (EnumHasInfOrNanOption(type->enum_type(i), pool)) return true;
  }
  for (int i = 0; i < type->nested_type_count(); ++i) {
    if (TypeHasInfOrNanOption(type->nested_type(i), pool)) return true;
  }
  return false;
}

bool FileHasInfOrNanOption(const FileDescriptor* file) {
  const DescriptorPool* pool = file->pool();
  if (HasInfOrNanNumber(file->options(), pool)) return true;
  for (int i = 0; i < file->extension_count(); ++i) {
    if (HasInfOrNanNumber(file->extension(i)->options(), pool)) return true;
  }
  for (int i = 0; i < file->enum_type_count(); ++i) {
    if (EnumHasInfOrNanOption(file->enum_type(i), pool)) return true;
  }
  for (int i = 0; i < file->message_type_count(); ++i) {
    if (TypeHasInfOrNanOption(file->message_type(i), pool)) return true;
  }
  return false;
}

// Walks every field and extension of `type` and the types nested in it,
// with the nesting depth of `type` (1 for a top-level type).
template <typename Visit>
void ForEachField(const Descriptor* type, int depth, const Visit& visit) {
  for (int i = 0; i < type->field_count(); ++i) visit(type->field(i), depth);
  for (int i = 0; i < type->extension_count(); ++i) visit(type->extension(i), depth);
  for (int i = 0; i < type->nested_type_count(); ++i) {
    ForEachField(type->nested_type(i), depth + 1, visit);
  }
}

// One past the largest field number: the stored end of "to max".
constexpr int kPastLargestFieldNumber = 536870912;

bool HasInexpressibleReservedRange(const Descriptor* type) {
  for (int i = 0; i < type->reserved_range_count(); ++i) {
    const Descriptor::ReservedRange* range = type->reserved_range(i);
    if (range->end > kPastLargestFieldNumber || range->end <= range->start) return true;
  }
  for (int i = 0; i < type->nested_type_count(); ++i) {
    if (HasInexpressibleReservedRange(type->nested_type(i))) return true;
  }
  return false;
}

bool StartsWithDigit(const std::string& name) {
  return !name.empty() && name[0] >= '0' && name[0] <= '9';
}

bool EnumHasDigitName(const veltra::tarvex::EnumDescriptor* type) {
  if (StartsWithDigit(type->name())) return true;
  for (int i = 0; i < type->value_count(); ++i) {
    if (StartsWithDigit(type->value(i)->name())) return true;
  }
  return false;
}

// Whether `type`, or anything declared in it, has a name that starts with a
// digit.
bool TypeHasDigitName(const Descriptor* type) {
  if (StartsWithDigit(type->name())) return true;
  for (int i = 0; i < type->field_count(); ++i) {
    if (StartsWithDigit(type->field(i)->name())) return true;
  }
  for (int i = 0; i < type->extension_count(); ++i) {
    if (StartsWithDigit(type->extension(i)->name())) return true;
  }
  for (int i = 0; i < type->oneof_decl_count(); ++i) {
    if (StartsWithDigit(type->oneof_decl(i)->name())) return true;
  }
  for (int i = 0; i < type->enum_type_count(); ++i) {
    if (EnumHasDigitName(type->enum_type(i))) return true;
  }
  for (int i = 0; i < type->nested_type_count(); ++i) {
    if (TypeHasDigitName(type->nested_type(i))) return true;
  }
  return false;
}

bool FileHasDigitName(const FileDescriptor* file) {
  const std::string& package = file->package();
  for (size_t start = 0; start < package.size();) {
    if (StartsWithDigit(package.substr(start, 1))) return true;
    const size_t dot = package.find('.', start);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  for (int i = 0; i < file->extension_count(); ++i) {
    if (StartsWithDigit(file->extension(i)->name())) return true;
  }
  for (int i = 0; i < file->enum_type_count(); ++i) {
    if (EnumHasDigitName(file->enum_type(i))) return true;
  }
  for (int i = 0; i < file->message_type_count(); ++i) {
    if (TypeHasDigitName(file->message_type(i))) return true;
  }
  return false;
}

// Whether a oneof of `type`, or of a type nested in it, is not the one the
// text brings back. The text writes a declared oneof where its first field
// stands, so declared oneofs come back in that order; the oneof of a tvx3
// optional field comes back named "_" and the field's name, after the
// declared oneofs, in field order.
bool HasOneofTheTextLoses(const Descriptor* type) {
  auto is_optionals = [](const veltra::tarvex::OneofDescriptor* oneof) {
    return oneof->field_count() == 1 && oneof->field(0)->tvx3_optional();
  };
  int next_declared = 0;
  int next_optionals = 0;
  for (int i = 0; i < type->oneof_decl_count(); ++i) {
    if (!is_optionals(type->oneof_decl(i))) ++next_optionals;
  }
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    const veltra::tarvex::OneofDescriptor* oneof = field->containing_oneof();
    if (oneof == nullptr) continue;
    if (is_optionals(oneof)) {
      if (oneof->index() != next_optionals++ || oneof->name() != "_" + field->name()) return true;
    } else if (oneof->field(0) == field && oneof->index() != next_declared++) {
      return true;
    }
  }
  for (int i = 0; i < type->nested_type_count(); ++i) {
    if (HasOneofTheTextLoses(type->nested_type(i))) return true;
  }
  return false;
}

int NestingDepth(const Descriptor* type) {
  int deepest = 0;
  for (int i = 0; i < type->nested_type_count(); ++i) {
    deepest = std::max(deepest, NestingDepth(type->nested_type(i)));
  }
  return deepest + 1;
}

// Whether a group of `file` cannot be written as schema text, which declares
// the group's type at its field and derives the field's name from it.
bool HasInexpressibleGroup(const FileDescriptor* file) {
  std::map<const Descriptor*, int> uses;
  bool inexpressible = false;
  const auto visit = [&](const FieldDescriptor* field, int) {
    if (field->type() != FieldDescriptor::TYPE_GROUP || field->message_type() == nullptr) return;
    const Descriptor* group = field->message_type();
    const Descriptor* scope = field->is_extension() ? field->extension_scope()
                                                    : field->containing_type();
    std::string lowered = group->name();
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (group->file() != file || group->containing_type() != scope || field->name() != lowered ||
        !(group->name()[0] >= 'A' && group->name()[0] <= 'Z') || ++uses[group] > 1) {
      inexpressible = true;
    }
  };
  for (int i = 0; i < file->extension_count(); ++i) visit(file->extension(i), 0);
  for (int i = 0; i < file->message_type_count(); ++i) {
    ForEachField(file->message_type(i), 1, visit);
  }
  return inexpressible;
}

// The text declares a scope's message types in two places: those no group
// or map uses come first, in their order, and a group's type or a map's
// entry type comes at its field (fields as printed, a oneof's at its first
// field, then extensions). A description whose types lie in another order,
// a group's type before a plain nested type say, comes back reordered.
bool TypesPrintInOrder(const std::vector<const Descriptor*>& declared,
                       const std::vector<const FieldDescriptor*>& printed_fields) {
  std::vector<const Descriptor*> group_types;
  for (const FieldDescriptor* field : printed_fields) {
    if (field->type() == FieldDescriptor::TYPE_GROUP || field->is_map()) {
      group_types.push_back(field->message_type());
    }
  }
  const std::set<const Descriptor*> used_by_groups(group_types.begin(), group_types.end());
  std::vector<const Descriptor*> expected;
  for (const Descriptor* type : declared) {
    if (used_by_groups.count(type) == 0) expected.push_back(type);
  }
  expected.insert(expected.end(), group_types.begin(), group_types.end());
  return expected == declared;
}

bool HasNestedTypeOrderTheTextLoses(const Descriptor* type);

// Whether one scope's types, or those nested in any of them, come back in
// another order.
bool ScopeOrderIsLost(const std::vector<const Descriptor*>& declared,
                      const std::vector<const FieldDescriptor*>& printed_fields) {
  if (!TypesPrintInOrder(declared, printed_fields)) return true;
  for (const Descriptor* type : declared) {
    if (HasNestedTypeOrderTheTextLoses(type)) return true;
  }
  return false;
}

bool HasNestedTypeOrderTheTextLoses(const Descriptor* type) {
  std::vector<const FieldDescriptor*> printed;
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    const veltra::tarvex::OneofDescriptor* oneof = field->containing_oneof();
    const bool own_line =
        oneof == nullptr || (oneof->field_count() == 1 && field->tvx3_optional());
    if (own_line) {
      printed.push_back(field);
    } else if (oneof->field(0) == field) {
      for (int j = 0; j < oneof->field_count(); ++j) printed.push_back(oneof->field(j));
    }
  }
  for (int i = 0; i < type->extension_count(); ++i) printed.push_back(type->extension(i));
  std::vector<const Descriptor*> nested;
  for (int i = 0; i < type->nested_type_count(); ++i) nested.push_back(type->nested_type(i));
  return ScopeOrderIsLost(nested, printed);
}

bool HasTypeOrderTheTextLoses(const FileDescriptor* file) {
  std::vector<const FieldDescriptor*> extensions;
  for (int i = 0; i < file->extension_count(); ++i) extensions.push_back(file->extension(i));
  std::vector<const Descriptor*> types;
  for (int i = 0; i < file->message_type_count(); ++i) types.push_back(file->message_type(i));
  return ScopeOrderIsLost(types, extensions);
}

// The reason tvxgen refuses `file` by design, or null when it has none.
const char* DocumentedRefusal(const FileDescriptor* file) {
  if (ClashesWithImportedExtension(file)) return "extension number clash across files";
  if (ImportsAPlaceholder(file)) return "a weak import of a file that is not there";
  for (int i = 0; i < file->extension_count(); ++i) {
    if (MapTextLoses(file->extension(i))) return "a map field";
  }
  for (int i = 0; i < file->message_type_count(); ++i) {
    if (HasMapTheTextLoses(file->message_type(i))) return "a map field";
  }
  if (FileHasInfOrNanOption(file)) return "an option value of inf or nan";
  if (FileHasDigitName(file)) return "a name that starts with a digit";
  if (HasInexpressibleGroup(file)) return "a group the schema text cannot declare";
  if (HasTypeOrderTheTextLoses(file)) return "message types in an order the text does not keep";
  for (int i = 0; i < file->message_type_count(); ++i) {
    // tvxgen's own limit is 64; the depth of a group body counts one more.
    if (NestingDepth(file->message_type(i)) >= 62) return "message types nested too deeply";
    if (HasInexpressibleReservedRange(file->message_type(i))) {
      return "a reserved range past max or empty";
    }
    if (HasOneofTheTextLoses(file->message_type(i))) {
      return "a oneof the text cannot name or place";
    }
  }
  return nullptr;
}

// Drops every options message from a description: options are compared as
// the printer shows them (the pool keeps custom options as unknown fields,
// and option bytes that no field reads print as nothing).
void DropOptions(veltra::tarvex::Message* message) {
  const veltra::tarvex::Reflection* reflection = message->GetReflection();
  std::vector<const FieldDescriptor*> fields;
  reflection->ListSetFields(*message, &fields);
  for (const FieldDescriptor* field : fields) {
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (field->name() == "options") {
      reflection->ClearField(message, field);
    } else if (field->is_repeated()) {
      for (int i = 0; i < reflection->FieldSize(*message, field); ++i) {
        DropOptions(reflection->MutableRepeatedMessage(message, field, i));
      }
    } else {
      DropOptions(reflection->MutableMessage(message, field));
    }
  }
}

// The description of a built file as the comparison sees it.
std::string Comparable(const FileDescriptor* file) {
  FileDescriptorTvx proto;
  file->CopyTo(&proto);
  DropOptions(&proto);
  return proto.ToDebugText();
}

[[noreturn]] void Report(const char* what, const std::string& text, const std::string& detail) {
  std::fprintf(stderr, "schema text:\n%s\n%s\n", text.c_str(), detail.c_str());
  Disagree(what);
}

}  // namespace
}  // namespace tarvex_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarvex_fuzz;
  static const bool ready = (SilenceLogs(), RepositorySchemas(), true);
  (void)ready;
  if (size > (1u << 18)) return 0;
  FileDescriptorTvx proto;
  if (!proto.ParseFromArray(data, static_cast<int>(size))) return 0;
  DescriptorPool pool;
  const FileDescriptor* file = BuildWithImports(proto, &pool, nullptr);
  if (file == nullptr) return 0;
  const std::string text = file->DebugString();

  InputTree tree(file->name(), text);
  tvxgen::Diagnostics diagnostics;
  tvxgen::SchemaSet schemas(&tree, &diagnostics);
  const tvxgen::File* generated = schemas.Load(file->name());
  tvxgen::PoolJudge judge;
  if (generated == nullptr || !diagnostics.empty() || !schemas.Resolve(&judge)) {
    if (DocumentedRefusal(file) != nullptr) return 0;
    Report("tvxgen refused the schema text of a file the pool builds", text,
           diagnostics.ToString());
  }

  const std::string description = tvxgen::EncodeDescription(*generated);
  FileDescriptorTvx again;
  if (!again.ParseFromString(description)) Disagree("generated description does not parse");
  DescriptorPool second_pool;
  std::string error;
  const FileDescriptor* rebuilt = BuildWithImports(again, &second_pool, &error);
  if (rebuilt == nullptr) {
    Report("tvxgen's description of the schema text does not build", text, error);
  }
  // What the text cannot say may come back otherwise without tvxgen
  // refusing it (message types in an order the text does not keep).
  if (DocumentedRefusal(file) != nullptr) return 0;
  const std::string text_again = rebuilt->DebugString();
  if (text_again != text) {
    Report("the schema text changed through tvxgen", text, "printed again:\n" + text_again);
  }
  const std::string original = Comparable(file);
  const std::string again_described = Comparable(rebuilt);
  if (original != again_described) {
    Report("the description changed through the schema text", text,
           "built from the input:\n" + original + "\nbuilt from tvxgen's description:\n" +
               again_described);
  }

  // The other back ends judge any schema cleanly.
  (void)tvxgen::ComputeFileLayouts(*generated);
  tvxgen::Diagnostics cpp_refusals;
  if (tvxgen::CheckCppSupport({generated}, &cpp_refusals)) {
    (void)tvxgen::GenerateCppHeader(*generated);
    (void)tvxgen::GenerateCppSource(*generated);
  }
  return 0;
}
