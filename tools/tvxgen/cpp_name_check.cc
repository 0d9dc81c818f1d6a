#include "tools/tvxgen/cpp_name_check.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "tools/tvxgen/cpp_field.h"
#include "tools/tvxgen/cpp_map_field.h"
#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/cpp_names.h"
#include "tools/tvxgen/cpp_oneof.h"
#include "tools/tvxgen/reserved_macros.h"

namespace tvxgen {

namespace {

// A schema element that asks for C++ names. `key` tells elements apart (one
// element may ask for a name more than once, as overloads); `file` is null
// for what the generator itself declares in every class.
struct Element {
  std::string key;
  std::string what;  // as the diagnostic names it: field "foo" of "p.M"
  const File* file = nullptr;
  SourcePos pos;
  bool placed = true;  // whether the diagnostic adds where it was written
  // For a package, `what` stays empty and this views the package's name in
  // the file (see What): spelling out each prefix of a long package would
  // take memory in the square of its length, for a name only a diagnostic
  // reads.
  std::string_view package = {};
  // What to do about a clash with this element, when not to rename one of
  // the two (for what the generator or the platform declares), and what a
  // package that clashes with it is to do, when that differs.
  const char* remedy = nullptr;
  const char* package_remedy = nullptr;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string What(const Element& e) {
  return e.what.empty() ? "package " + Quoted(std::string(e.package)) : e.what;
}

// Where the element was written, as the diagnostics spell places.
std::string Place(const Element& e) {
  Diagnostic d{e.file->display_path, e.pos, ""};
  std::string text = d.ToString();
  return text.substr(0, text.size() - 2);  // without ": "
}

bool Before(const Element& a, const Element& b) {
  return std::make_pair(a.pos.line, a.pos.column) < std::make_pair(b.pos.line, b.pos.column);
}

// The names one C++ scope holds, with the element that first asked for
// each. A second element asking for a taken name is reported once per pair,
// at the later of the two when they share a file.
class Scope {
 public:
  Scope(std::string description, Diagnostics* diagnostics, std::set<std::string>* reported)
      : Scope([description = std::move(description)] { return description; }, diagnostics,
              reported) {}
  // `describe` spells the scope for a diagnostic, when one needs it.
  Scope(std::function<std::string()> describe, Diagnostics* diagnostics,
        std::set<std::string>* reported)
      : describe_(std::move(describe)), diagnostics_(diagnostics), reported_(reported) {}

  void Claim(const std::string& name, const Element& element) {
    auto [it, inserted] = owners_.emplace(name, element);
    if (inserted || it->second.key == element.key) return;
    const Element* first = &it->second;
    const Element* second = &element;
    if (first->file != nullptr && second->file == first->file && Before(*second, *first)) {
      std::swap(first, second);
    }
    if (second->file == nullptr) std::swap(first, second);
    const auto pair = std::minmax(first->key, second->key);
    if (!reported_->insert(pair.first + "\n" + pair.second).second) return;
    std::string message = What(*second) + " and " + What(*first);
    if (first->file != nullptr && first->placed) message += " (" + Place(*first) + ")";
    const bool package = second->what.empty();
    const char* remedy = package && first->package_remedy != nullptr ? first->package_remedy
                         : first->remedy != nullptr                  ? first->remedy
                                                                     : "rename one of them";
    message += " would both use the C++ name \"" + name + "\" " + describe_() + ": " + remedy +
               " (C++ output only, --cpp_out)";
    diagnostics_->Add(second->file->display_path, second->pos, std::move(message));
  }

 private:
  std::function<std::string()> describe_;
  Diagnostics* diagnostics_;
  std::set<std::string>* reported_;
  std::map<std::string, Element> owners_;
};

// What every generated class declares beside its fields' members: the
// generator's own members (cpp_message_class.cc) and the public and
// protected members of the base classes (veltra/tarvex/message_lite.h,
// message.h, zero_fields_base.h) that a field's accessor would hide.
const char* const kClassMembers[] = {
    // Generated.
    "default_instance", "NewInstance", "NewInstanceOnArena", "TypeMetadata", "CopyMergeTable",
    "ArenaDestructorHook", "Clear", "IsInitialized", "ByteSize", "CachedSize", "SetCachedSize",
    "ParseFields", "WriteFields", "CopyFrom", "MergeFromSame", "MergeThunk", "SwapContents",
    "InitFields", "DestroyFields", "PresentRequiredFieldsSize", "extension_set",
    "mutable_extension_set", "HasExtension", "ExtensionSize", "GetExtension", "SetExtension",
    "MutableExtension", "AddExtension", "ClearExtension", "_has_bits_", "_cached_size_",
    "_extensions_",
    // Inherited.
    "MessageLite", "Message", "ZeroFieldsBase", "internal_metadata_", "AddUnknownFieldsSizeAlways",
    "AddUnknownFieldsSizeAndCache", "AppendPartialToString", "AppendToString",
    "AssertInitialized", "ClearThenMerge", "ClearUnknownFields", "CollectMissingFieldPaths",
    "ContainerByteSize", "CopyFromSame", "CopyUnknownFields", "DebugText", "DropUnknownFields",
    "GetArena", "GetDescriptor", "GetOwningArena", "GetReflection", "MergeCheckedType",
    "MergeFromBoundedZeroCopyStream", "MergeFromCodedStream", "MergeFromMessage",
    "MergeFromString", "MergePartialFromBoundedZeroCopyStream", "MergePartialFromCodedStream",
    "MissingFieldsText", "NewSibling", "OwningArena", "ParseFromArray",
    "ParseFromBoundedZeroCopyStream", "ParseFromCodedStream", "ParseFromFileDescriptor",
    "ParseFromIstream", "ParseFromString", "ParseFromZeroCopyStream", "ParsePartialFromArray",
    "ParsePartialFromBoundedZeroCopyStream", "ParsePartialFromCodedStream",
    "ParsePartialFromFileDescriptor", "ParsePartialFromIstream", "ParsePartialFromString",
    "ParsePartialFromZeroCopyStream", "ParseTable", "PrintDebugText", "SerializePartialToArray",
    "SerializePartialToCodedStream", "SerializePartialToFileDescriptor",
    "SerializePartialToNewString", "SerializePartialToOstream", "SerializePartialToString",
    "SerializePartialToZeroCopyStream", "SerializeToArray", "SerializeToCodedStream",
    "SerializeToFileDescriptor", "SerializeToNewString", "SerializeToOstream",
    "SerializeToString", "SerializeToZeroCopyStream", "SerializeWithCachedSizesToArray",
    "SpaceUsedBytes", "SwapUnknown", "ToDebugText", "ToShortDebugText", "ToUtf8DebugText",
    "TypeName", "UnknownFieldsByteSize", "WriteContainer"};

// The per-file symbols named after the stem (cpp_file.cc), as suffixes.
const char* const kStemSymbols[] = {
    "DescriptorTable", "LayoutWords",   "RegisterAtStartup", "Startup",
    "StaticInit",      "StaticInitializer", "_dependencies_", "_encoded_",
    "_enum_descriptors_", "_file_table_", "_layouts_",       "_metadata_",
    "_once_flag_",     "_prototypes_",  "_startup_",         "_static_init_",
    "ParseTables"};

std::string Qualified(const std::string& ns, const std::string& name) {
  return ns.empty() ? name : ns + "::" + name;
}

Element FieldElement(const Field& field, const File& file, const Message* scope) {
  const bool extension = !field.extendee_name.empty();
  std::string what = extension ? "extension " + Quoted(field.full_name)
                               : std::string(field.is_map        ? "map field "
                                             : field.is_repeated() ? "repeated field "
                                                                   : "field ") +
                                     Quoted(field.name) + " of " + Quoted(scope->full_name);
  return {"field " + field.full_name, std::move(what), &file, field.pos};
}

Element MessageElement(const Message& message) {
  return {"message " + message.full_name, "message " + Quoted(message.full_name), message.file,
          message.pos};
}

// The symbols of a file named after its stem.
Element FileElement(const File& file) {
  return {"file " + file.registered_path,
          "the symbols of file " + Quoted(file.display_path) + " (stem " +
              Quoted(FileStem(file)) + ")",
          &file, SourcePos{}, false};
}

Element EnumElement(const Enum& e) {
  return {"enum " + e.full_name, "enum " + Quoted(e.full_name), e.file, e.pos};
}

Element ValueElement(const Enum& e, const EnumValue& value) {
  return {"value " + e.full_name + "." + value.name,
          "enum value " + Quoted(value.name) + " of " + Quoted(e.full_name), e.file, value.pos};
}

// The members a field's accessors and storage take (cpp_message_class.cc).
std::vector<std::string> FieldMembers(const Field& field) {
  if (field.is_map) return MapFieldMembers(field);
  const std::string n = FieldName(field);
  const FieldKind kind = KindOf(field);
  // A oneof member's storage is inside its oneof's union (see CheckOneofs).
  std::vector<std::string> names = {n, "clear_" + n};
  if (field.oneof_index < 0) names.push_back(FieldMember(field));
  if (field.is_repeated()) {
    names.insert(names.end(), {n + "_size", "mutable_" + n, "add_" + n});
    if (kind != FieldKind::kMessage && kind != FieldKind::kGroup) names.push_back("set_" + n);
    // Packed varint fields carry a cached size beside their storage.
    if (kind == FieldKind::kScalar) names.push_back(FieldMember(field) + "cached_byte_size_");
  } else {
    names.push_back("has_" + n);
    if (kind != FieldKind::kMessage && kind != FieldKind::kGroup) names.push_back("set_" + n);
    if (kind != FieldKind::kScalar) names.push_back("mutable_" + n);
  }
  if (kind == FieldKind::kMessage || kind == FieldKind::kGroup) {
    names.push_back("SubMessageAccess_" + field.name);
    names.push_back("ResetSubMessage_" + field.name);
  }
  return names;
}

// The names a type's declared oneofs take (cpp_oneof.h): in the class, the
// union, the case enum and accessors of each oneof, the members' case
// constants and the case words; inside each union, its members' storage.
void CheckOneofs(const Message& message, const std::string& cls, Scope* scope,
                 Diagnostics* diagnostics, std::set<std::string>* reported) {
  if (message.oneofs.empty()) return;
  scope->Claim("_oneof_case_", {"generated", "a member every generated class has", nullptr, {}});
  for (size_t i = 0; i < message.oneofs.size(); ++i) {
    const Oneof& oneof = message.oneofs[i];
    const Element element{"oneof " + message.full_name + "." + oneof.name,
                          "oneof " + Quoted(oneof.name) + " of " + Quoted(message.full_name),
                          message.file, oneof.pos};
    for (const std::string& name : {OneofUnionMember(oneof), OneofUnionType(oneof),
                                    OneofCaseEnum(oneof),
                                    OneofNotSet(oneof), OneofCaseAccessor(oneof),
                                    OneofClear(oneof)}) {
      scope->Claim(name, element);
    }
    Scope in_union("in the union of oneof " + Quoted(oneof.name) + " of class " + Quoted(cls),
                   diagnostics, reported);
    for (const Field* member : OneofMembers(message, static_cast<int>(i))) {
      const Element field = FieldElement(*member, *message.file, &message);
      scope->Claim(OneofMemberConstant(*member), field);
      in_union.Claim(UnionMemberName(*member), field);
    }
  }
}

void CheckClass(const Message& message, Diagnostics* diagnostics, std::set<std::string>* reported) {
  const std::string ns = CppNamespace(*message.file);
  const std::string cls = ClassName(message);
  Scope scope("in class " + Quoted(Qualified(ns, cls)), diagnostics, reported);
  // A member named like its class would be taken for a constructor.
  scope.Claim(cls, MessageElement(message));
  const Element generated{"generated", "a member every generated class has", nullptr, {}};
  for (const char* name : kClassMembers) scope.Claim(name, generated);
  for (const Field& field : message.fields) {
    const Element element = FieldElement(field, *message.file, &message);
    for (const std::string& name : FieldMembers(field)) scope.Claim(name, element);
  }
  CheckOneofs(message, Qualified(ns, cls), &scope, diagnostics, reported);
  for (const auto& nested : message.nested) {
    scope.Claim(CppIdentifier(nested->name), MessageElement(*nested));
  }
  for (const auto& e : message.enums) {
    const Element element = EnumElement(*e);
    scope.Claim(CppIdentifier(e->name), element);
    scope.Claim(e->name + "_IsKnownValue", element);
    for (const EnumValue& value : e->values) {
      scope.Claim(CppIdentifier(value.name), ValueElement(*e, value));
    }
  }
  for (const Field& extension : message.extensions) {
    scope.Claim(FieldName(extension), FieldElement(extension, *message.file, &message));
  }
  // Names of the namespace that the class's members use unqualified: inside
  // the class, a member of the same name would be found instead. The nested
  // aliases name the nested classes, enums and enumerators; the accessors
  // and the virtual members use the default instance, the string defaults,
  // the parse table and the file's symbols.
  for (const auto& nested : message.nested) {
    scope.Claim(ClassName(*nested), MessageElement(*nested));
  }
  for (const auto& e : message.enums) {
    const Element element = EnumElement(*e);
    scope.Claim(EnumName(*e), element);
    scope.Claim(EnumName(*e) + "_IsKnownValue", element);
    for (const EnumValue& value : e->values) {
      scope.Claim(EnumValueName(*e, value), ValueElement(*e, value));
    }
  }
  scope.Claim(DefaultInstanceName(message), MessageElement(message));
  scope.Claim(cls + "_parse_table_", MessageElement(message));
  for (const Field& field : message.fields) {
    if (HasLazyDefault(field)) {
      scope.Claim(LazyDefaultName(field), FieldElement(field, *message.file, &message));
    }
  }
  const Element file = FileElement(*message.file);
  for (const char* suffix : kStemSymbols) scope.Claim(FileStem(*message.file) + suffix, file);
}

// The C++ namespaces of a run's packages, each with the names it holds, and
// the packages themselves. Both are trees of their parts: spelling out each
// prefix of a long package would take memory in the square of its length.
// Packages and namespaces differ where two package parts take one C++ name
// ("int" and "int_" both become namespace int_).
class Namespaces {
 public:
  static constexpr size_t kGlobal = 0;

  Namespaces(Diagnostics* diagnostics, std::set<std::string>* reported)
      : diagnostics_(diagnostics), reported_(reported) {
    Add(kGlobal, "");
    // What the C library declares in the global namespace, where a file
    // without a package puts its names (a class `stat` beside `struct
    // stat`, a class `time` beside the function): the compiler would refuse
    // them in the program that includes both.
    // A package meets them with its first component only: its file has a
    // package already.
    const Element c_library{"c library", "a name the C library's headers declare", nullptr, {},
                            true, {}, "rename it, or give its file a package",
                            "rename the first component of the package"};
    for (std::string_view name : CLibraryGlobalNames()) {
      ScopeOf(kGlobal).Claim(std::string(name), c_library);
    }
  }
  // Each scope's description refers to this object.
  Namespaces(const Namespaces&) = delete;
  Namespaces& operator=(const Namespaces&) = delete;

  // The namespace `name` inside namespace `outer`.
  size_t Inner(size_t outer, const std::string& name) {
    auto [it, inserted] = nodes_[outer].inner.emplace(name, nodes_.size());
    if (inserted) Add(outer, name);
    return it->second;
  }
  Scope& ScopeOf(size_t ns) { return nodes_[ns].scope; }

  // A number that stands for the package `part` inside the package
  // numbered `outer` (kGlobal for none).
  size_t Package(size_t outer, const std::string& part) {
    return packages_.emplace(std::make_pair(outer, part), packages_.size() + 1).first->second;
  }

 private:
  struct Node {
    size_t outer;
    std::string name;
    std::map<std::string, size_t> inner;
    Scope scope;
  };

  void Add(size_t outer, const std::string& name) {
    const size_t index = nodes_.size();
    const auto describe = [this, index] {
      if (index == kGlobal) return std::string("in the global namespace");
      std::vector<const std::string*> names;
      for (size_t ns = index; ns != kGlobal; ns = nodes_[ns].outer) names.push_back(&nodes_[ns].name);
      std::string qualified;
      for (auto it = names.rbegin(); it != names.rend(); ++it) {
        qualified += (qualified.empty() ? "" : "::") + **it;
      }
      return "in namespace " + Quoted(qualified);
    };
    nodes_.push_back({outer, name, {}, Scope(describe, diagnostics_, reported_)});
  }

  Diagnostics* diagnostics_;
  std::set<std::string>* reported_;
  std::deque<Node> nodes_;  // a deque: scopes stay in place as namespaces are added
  std::map<std::pair<size_t, std::string>, size_t> packages_;
};

// The namespace-scope names of one file, claimed in the scope of its
// package.
void CheckNamespace(const File& file, Namespaces* namespaces) {
  // Each package part is a namespace inside the one before it.
  size_t ns = Namespaces::kGlobal;
  size_t package = Namespaces::kGlobal;
  for (size_t start = 0; !file.package.empty() && start <= file.package.size();) {
    size_t dot = file.package.find('.', start);
    if (dot == std::string::npos) dot = file.package.size();
    const std::string part = file.package.substr(start, dot - start);
    package = namespaces->Package(package, part);
    const std::string name = CppIdentifier(part);
    Element element{"package " + std::to_string(package), "", &file, file.package_pos};
    element.package = std::string_view(file.package).substr(0, dot);
    namespaces->ScopeOf(ns).Claim(name, element);
    ns = namespaces->Inner(ns, name);
    start = dot + 1;
  }
  Scope& scope = namespaces->ScopeOf(ns);
  const std::string stem = FileStem(file);
  const Element file_element = FileElement(file);
  for (const char* suffix : kStemSymbols) scope.Claim(stem + suffix, file_element);
  for (const Message* message : PostOrderMessages(file)) {
    const Element element = MessageElement(*message);
    const std::string cls = ClassName(*message);
    scope.Claim(cls, element);
    scope.Claim(cls + "_default_instance_type_", element);
    scope.Claim(DefaultInstanceName(*message), element);
    // The type's parse table (cpp_message_parse_table.cc).
    scope.Claim(cls + "_parse_table_", element);
    for (const Field& field : message->fields) {
      if (HasLazyDefault(field)) {
        scope.Claim(LazyDefaultName(field), FieldElement(field, file, message));
      }
    }
    for (const Field& extension : message->extensions) {
      const Element ext = FieldElement(extension, file, message);
      scope.Claim(ExtensionNumberConstant(extension), ext);
      if (KindOf(extension) == FieldKind::kString) {
        scope.Claim(ExtensionDefaultStringName(extension, message), ext);
      }
    }
  }
  std::vector<const Enum*> enums;
  for (const Message* message : PostOrderMessages(file)) {
    for (const auto& e : message->enums) enums.push_back(e.get());
  }
  for (const auto& e : file.enums) enums.push_back(e.get());
  for (const Enum* e : enums) {
    const Element element = EnumElement(*e);
    const std::string name = EnumName(*e);
    scope.Claim(name, element);
    scope.Claim(name + "_IsKnownValue", element);
    scope.Claim(name + "_Descriptor", element);
    for (const EnumValue& value : e->values) {
      scope.Claim(EnumValueName(*e, value), ValueElement(*e, value));
    }
  }
  for (const Field& extension : file.extensions) {
    const Element element = FieldElement(extension, file, nullptr);
    scope.Claim(FieldName(extension), element);
    scope.Claim(ExtensionNumberConstant(extension), element);
    if (KindOf(extension) == FieldKind::kString) {
      scope.Claim(ExtensionDefaultStringName(extension, nullptr), element);
    }
  }
}

}  // namespace

std::vector<const File*> FilesOfTheRun(const std::vector<const File*>& targets) {
  std::vector<const File*> files;
  std::set<const File*> seen;
  std::vector<const File*> pending(targets.rbegin(), targets.rend());
  while (!pending.empty()) {
    const File* file = pending.back();
    pending.pop_back();
    if (file == nullptr || !seen.insert(file).second) continue;
    files.push_back(file);
    for (const Import& import : file->imports) pending.push_back(import.file);
  }
  return files;
}

bool CheckCppNames(const std::vector<const File*>& targets, Diagnostics* diagnostics) {
  const size_t before = diagnostics->size();
  std::set<std::string> reported;
  for (const File* file : targets) {
    for (const Message* message : PostOrderMessages(*file)) {
      CheckClass(*message, diagnostics, &reported);
    }
  }
  Namespaces namespaces(diagnostics, &reported);
  for (const File* file : FilesOfTheRun(targets)) CheckNamespace(*file, &namespaces);
  return diagnostics->size() == before;
}

}  // namespace tvxgen
