// Descriptors printed back as schema text, in one fixed layout: two blanks
// of indentation per level, the schema keywords, defaults and options in
// brackets after a field or enum value, option statements inside the other
// elements, and extensions in extend blocks.
//
// The text is the schema language that tvxgen reads: a file printed here
// and run through tvxgen gives back the description it was built from. So
// every value that the schema gave as text (string defaults, option values,
// reserved and JSON names) goes out as an escaped literal, and comments as
// one "//" line per comment line.
//
// Printing works on descriptors of any pool, during or after the build and
// in lazily building pools: a type or import that could not be resolved is
// shown by the name the schema gave for it (or "<unknown>"), never
// dereferenced.
#include <set>
#include <string>
#include <vector>

#include "veltra/tarvex/c_escaping.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_debug_string.h"
#include "veltra/tarvex/substitute.h"

namespace veltra::tarvex {

using internal::AppendBracketedOptions;
using internal::AppendOptionStatements;
using internal::CommentPrinter;
using internal::IndentPrefix;

namespace {

constexpr const char* kTypeWords[FieldDescriptor::MAX_TYPE + 1] = {
    "ERROR",    // no type 0
    "double",   "float",    "int64",  "uint64", "int32", "fixed64", "fixed32",
    "bool",     "string",   "group",  "message", "bytes", "uint32",  "enum",
    "sfixed32", "sfixed64", "sint32", "sint64",
};
constexpr const char* kLabelWords[] = {"ERROR", "optional", "required", "repeated"};

// Stands for a name that nothing recorded.
constexpr char kUnknownName[] = "<unknown>";

// One past the largest field number: a reserved message range ending here
// was written "to max".
constexpr int32_t kFieldNumberEnd = 536870912;
constexpr int32_t kEnumNumberMax = 2147483647;

const char* TypeWord(int type) {
  return type >= 0 && type <= FieldDescriptor::MAX_TYPE ? kTypeWords[type] : kTypeWords[0];
}

const char* LabelWord(int label) { return label >= 1 && label <= 3 ? kLabelWords[label] : "ERROR"; }

// "." and the full name; a placeholder for a name the schema gave without
// the leading dot keeps the name as given.
template <typename Type>
std::string QualifiedName(const Type* type) {
  if (type == nullptr) return kUnknownName;
  return (type->is_unqualified_placeholder() ? "" : ".") + type->full_name();
}

// A oneof that only carries the tvx3-optional mark of its single field;
// the schema never wrote it.
bool IsSyntheticOneof(const OneofDescriptor* oneof) {
  return oneof->field_count() == 1 && oneof->field(0)->tvx3_optional();
}

// Whether `field` is a group whose type is the one schema text declares at
// the field: a type of the field's own scope (the message it is declared
// in, or the file), in its file, named so that the field's name is the
// type's name in lower case. Only such a type prints as the group's body.
// A pool also takes a group of any other message type, its own containing
// type included; printing that type's body at the field would declare a
// type the file does not hold, and for a type that leads back to one being
// printed it would never end.
bool DeclaresItsGroupType(const FieldDescriptor* field) {
  if (field->type() != FieldDescriptor::TYPE_GROUP) return false;
  const Descriptor* group = field->message_type();
  if (group == nullptr || group->file() != field->file()) return false;
  const Descriptor* scope = field->is_extension() ? field->extension_scope()
                                                  : field->containing_type();
  if (group->containing_type() != scope) return false;
  const std::string& type_name = group->name();
  const std::string& field_name = field->name();
  if (type_name.size() != field_name.size()) return false;
  for (size_t i = 0; i < type_name.size(); ++i) {
    const char c = type_name[i];
    const char lowered = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lowered != field_name[i]) return false;
  }
  return true;
}

// The message types that group fields among `fields` declare; each prints
// inside its field, not among the nested types.
template <typename FieldAt>
void AddGroupTypes(int count, FieldAt field_at, std::set<const Descriptor*>* groups) {
  for (int i = 0; i < count; ++i) {
    const FieldDescriptor* field = field_at(i);
    if (DeclaresItsGroupType(field)) groups->insert(field->message_type());
  }
}

// Whether `field` prints as map<K, V>: a map field (an extension never is
// one, whatever its type) whose entry type has its key and value.
bool PrintsAsMap(const FieldDescriptor* field) {
  return field->is_map() && field->message_type()->field_count() >= 2;
}

// The entry types that map fields among `fields` show as map<K, V>; such a
// type prints nothing of its own, as the map field stands for it.
template <typename FieldAt>
void AddShownMapEntryTypes(int count, FieldAt field_at, std::set<const Descriptor*>* entries) {
  for (int i = 0; i < count; ++i) {
    const FieldDescriptor* field = field_at(i);
    if (PrintsAsMap(field)) entries->insert(field->message_type());
  }
}

// Whether a map field of the message that declares `type` shows it.
bool ShownByItsMapField(const Descriptor* type) {
  const Descriptor* scope = type->containing_type();
  if (scope == nullptr || type->options_pointer() == nullptr ||
      !type->options_pointer()->map_entry()) {
    return false;
  }
  std::set<const Descriptor*> shown;
  AddShownMapEntryTypes(scope->field_count(), [scope](int i) { return scope->field(i); }, &shown);
  return shown.count(type) > 0;
}

// Extensions in extend blocks: a new block whenever the extended type
// changes from one extension to the next. `prefix` indents the block's
// braces, `depth` the extensions, `block_end` closes a block.
template <typename FieldAt>
void AppendExtendBlocks(int count, FieldAt extension_at, const std::string& prefix, int depth,
                        const char* block_end, const DebugStringOptions& options,
                        std::string* contents) {
  const Descriptor* open_block = nullptr;
  for (int i = 0; i < count; ++i) {
    const FieldDescriptor* extension = extension_at(i);
    if (i == 0 || extension->containing_type() != open_block) {
      if (i > 0) contents->append(block_end);
      open_block = extension->containing_type();
      strings::SubstituteInto(contents, "$0extend $1 {\n", prefix, QualifiedName(open_block));
    }
    extension->AppendDebugString(depth, contents, options);
  }
  if (count > 0) contents->append(block_end);
}

// "reserved" with the ranges as "N", "N to M" or "N to max"; `range_at`
// gives a range's first and last number, and a last number of `max` or more
// is written "max".
template <typename RangeAt>
void AppendReservedRanges(int count, RangeAt range_at, int64_t max, const std::string& prefix,
                          std::string* contents) {
  if (count == 0) return;
  strings::SubstituteInto(contents, "$0  reserved ", prefix);
  for (int i = 0; i < count; ++i) {
    const auto [start, last] = range_at(i);
    if (last == start) {
      strings::SubstituteInto(contents, "$0, ", start);
    } else if (last >= max) {
      strings::SubstituteInto(contents, "$0 to max, ", start);
    } else {
      strings::SubstituteInto(contents, "$0 to $1, ", start, last);
    }
  }
  contents->replace(contents->size() - 2, 2, ";\n");
}

template <typename NameAt>
void AppendReservedNames(int count, NameAt name_at, const std::string& prefix,
                         std::string* contents) {
  if (count == 0) return;
  strings::SubstituteInto(contents, "$0  reserved ", prefix);
  for (int i = 0; i < count; ++i) {
    strings::SubstituteInto(contents, "\"$0\", ", EscapeBytesCStyle(name_at(i)));
  }
  contents->replace(contents->size() - 2, 2, ";\n");
}

}  // namespace

// ---------------------------------------------------------------------- file

std::string FileDescriptor::DebugString() const { return DebugStringWithOptions({}); }

std::string FileDescriptor::DebugStringWithOptions(const DebugStringOptions& options) const {
  std::string contents;
  {
    CommentPrinter syntax_comment(this, {12}, "", options);  // FileDescriptorTvx.syntax
    syntax_comment.AddPreComment(&contents);
    strings::SubstituteInto(&contents, "syntax = \"$0\";\n\n", SyntaxName(syntax()));
    syntax_comment.AddPostComment(&contents);
  }

  CommentPrinter file_comment(this, "", options);
  file_comment.AddPreComment(&contents);

  std::set<int> public_imports(public_dependencies_, public_dependencies_ + public_dependency_count_);
  std::set<int> weak_imports(weak_dependencies_, weak_dependencies_ + weak_dependency_count_);
  for (int i = 0; i < dependency_count(); ++i) {
    std::string imported = kUnknownName;
    if (const FileDescriptor* file = dependency(i)) {
      imported = file->name();
    } else if (dependencies_once_ != nullptr && dependencies_once_->names[i] != nullptr) {
      imported = *dependencies_once_->names[i];
    }
    const char* format = "import \"$0\";\n";
    if (public_imports.count(i) > 0) {
      format = "import public \"$0\";\n";
    } else if (weak_imports.count(i) > 0) {
      format = "import weak \"$0\";\n";
    }
    strings::SubstituteInto(&contents, format, EscapeBytesCStyle(imported));
  }

  if (!package().empty()) {
    CommentPrinter package_comment(this, {2}, "", options);  // FileDescriptorTvx.package
    package_comment.AddPreComment(&contents);
    strings::SubstituteInto(&contents, "package $0;\n\n", package());
    package_comment.AddPostComment(&contents);
  }

  if (options_ != nullptr && AppendOptionStatements(0, *options_, pool(), &contents)) {
    contents.append("\n");
  }

  for (int i = 0; i < enum_type_count(); ++i) {
    enum_type(i)->AppendDebugString(0, &contents, options);
    contents.append("\n");
  }

  std::set<const Descriptor*> groups;
  AddGroupTypes(extension_count(), [this](int i) { return extension(i); }, &groups);
  for (int i = 0; i < message_type_count(); ++i) {
    if (groups.count(message_type(i)) > 0) continue;
    message_type(i)->AppendDebugString(0, &contents, options, /*include_opening_clause=*/true);
    contents.append("\n");
  }

  for (int i = 0; i < service_count(); ++i) {
    service(i)->AppendDebugString(&contents, options);
    contents.append("\n");
  }

  AppendExtendBlocks(extension_count(), [this](int i) { return extension(i); }, "", 1, "}\n\n",
                     options, &contents);

  file_comment.AddPostComment(&contents);
  return contents;
}

// -------------------------------------------------------------- message type

std::string Descriptor::DebugString() const { return DebugStringWithOptions({}); }

std::string Descriptor::DebugStringWithOptions(const DebugStringOptions& options) const {
  std::string contents;
  // The map field that uses the entry type shows it as map<K, V>.
  if (ShownByItsMapField(this)) return contents;
  AppendDebugString(0, &contents, options, /*include_opening_clause=*/true);
  return contents;
}

void Descriptor::AppendDebugString(int depth, std::string* contents,
                                   const DebugStringOptions& options,
                                   bool include_opening_clause) const {
  const std::string prefix = IndentPrefix(depth);
  CommentPrinter comments(this, prefix, options);
  comments.AddPreComment(contents);
  if (include_opening_clause) strings::SubstituteInto(contents, "$0message $1", prefix, name());
  contents->append(" {\n");

  if (options_ != nullptr) AppendOptionStatements(depth + 1, *options_, file()->pool(), contents);

  std::set<const Descriptor*> groups;
  AddGroupTypes(field_count(), [this](int i) { return field(i); }, &groups);
  AddGroupTypes(extension_count(), [this](int i) { return extension(i); }, &groups);
  std::set<const Descriptor*> map_entries;
  AddShownMapEntryTypes(field_count(), [this](int i) { return field(i); }, &map_entries);
  for (int i = 0; i < nested_type_count(); ++i) {
    if (groups.count(nested_type(i)) > 0 || map_entries.count(nested_type(i)) > 0) continue;
    nested_type(i)->AppendDebugString(depth + 1, contents, options,
                                      /*include_opening_clause=*/true);
  }
  for (int i = 0; i < enum_type_count(); ++i) {
    enum_type(i)->AppendDebugString(depth + 1, contents, options);
  }

  for (int i = 0; i < field_count(); ++i) {
    const FieldDescriptor* member = field(i);
    const OneofDescriptor* oneof = member->containing_oneof();
    if (oneof == nullptr || IsSyntheticOneof(oneof)) {
      member->AppendDebugString(depth + 1, contents, options);
    } else if (oneof->field(0) == member) {
      // A oneof prints whole where its first field stands.
      oneof->AppendDebugString(depth + 1, contents, options);
    }
  }

  for (int i = 0; i < extension_range_count(); ++i) {
    strings::SubstituteInto(contents, "$0  extensions $1 to $2;\n", prefix,
                            extension_range(i)->start, extension_range(i)->end - 1);
  }

  AppendExtendBlocks(extension_count(), [this](int i) { return extension(i); }, prefix + "  ",
                     depth + 2, (prefix + "  }\n").c_str(), options, contents);

  // Message ranges are stored with an exclusive end.
  AppendReservedRanges(
      reserved_range_count(),
      [this](int i) {
        return std::pair<int64_t, int64_t>(reserved_range(i)->start,
                                           int64_t{reserved_range(i)->end} - 1);
      },
      kFieldNumberEnd - 1, prefix, contents);
  AppendReservedNames(reserved_name_count(), [this](int i) { return reserved_name(i); }, prefix,
                      contents);

  strings::SubstituteInto(contents, "$0}\n", prefix);
  comments.AddPostComment(contents);
}

// --------------------------------------------------------------------- field

const std::string* FieldDescriptor::UnresolvedTypeName() const {
  if (type_once_ == nullptr) return nullptr;
  ResolveTypeOnce();
  if (message_type_ != nullptr || enum_type_ != nullptr) return nullptr;
  return type_once_->type_name;
}

std::string FieldDescriptor::SchemaTypeName() const {
  const Type field_type = type();
  if (field_type == TYPE_GROUP) return TypeWord(field_type);
  if (const std::string* unresolved = UnresolvedTypeName()) return *unresolved;
  if (field_type == TYPE_ENUM && enum_type_ != nullptr) return QualifiedName(enum_type_);
  if (field_type == TYPE_MESSAGE && message_type_ != nullptr) return QualifiedName(message_type_);
  return TypeWord(field_type);
}

std::string FieldDescriptor::DebugString() const { return DebugStringWithOptions({}); }

std::string FieldDescriptor::DebugStringWithOptions(const DebugStringOptions& options) const {
  std::string contents;
  if (is_extension()) {
    strings::SubstituteInto(&contents, "extend $0 {\n", QualifiedName(containing_type()));
    AppendDebugString(1, &contents, options);
    contents.append("}\n");
  } else {
    AppendDebugString(0, &contents, options);
  }
  return contents;
}

void FieldDescriptor::AppendDebugString(int depth, std::string* contents,
                                        const DebugStringOptions& options) const {
  const std::string prefix = IndentPrefix(depth);
  const Type field_type = type();
  const Descriptor* group_or_message = message_type();

  const bool is_map = PrintsAsMap(this);
  const std::string type_text =
      is_map ? strings::Substitute("map<$0, $1>", group_or_message->field(0)->SchemaTypeName(),
                                   group_or_message->field(1)->SchemaTypeName())
             : SchemaTypeName();

  const OneofDescriptor* oneof = is_extension() ? nullptr : containing_oneof();
  const bool in_declared_oneof = oneof != nullptr && !IsSyntheticOneof(oneof);
  const bool optional_written =
      tvx3_optional() || (file()->syntax() == FileDescriptor::SYNTAX_TVX2 && oneof == nullptr);
  std::string label_text;
  if (!is_map && !in_declared_oneof && !(is_optional() && !optional_written)) {
    label_text = std::string(LabelWord(label())) + " ";
  }

  CommentPrinter comments(this, prefix, options);
  comments.AddPreComment(contents);

  // A group that declares its type shows the type's name and body; any
  // other group shows the word group, the type it uses and its own name.
  // No schema text says that second shape, and the text says so rather than
  // pass for a message field or declare a type the file does not hold.
  const bool is_group = field_type == TYPE_GROUP;
  const bool declares_group_type = is_group && DeclaresItsGroupType(this);
  if (is_group && !declares_group_type && group_or_message != nullptr) {
    strings::SubstituteInto(contents, "$0$1$2 $3 $4 = $5", prefix, label_text, type_text,
                            QualifiedName(group_or_message), name(), number());
  } else {
    const std::string& shown_name = declares_group_type ? group_or_message->name() : name();
    strings::SubstituteInto(contents, "$0$1$2 $3 = $4", prefix, label_text, type_text, shown_name,
                            number());
  }

  bool bracket_open = false;
  auto open_bracket = [&] {
    contents->append(bracket_open ? ", " : " [");
    bracket_open = true;
  };
  if (has_default_value()) {
    const std::string* unresolved = UnresolvedTypeName();
    std::string default_text;
    if (unresolved != nullptr) {
      // Parsed against a type that never resolved: show what the schema said.
      if (type_once_->default_value_name != nullptr) default_text = *type_once_->default_value_name;
    } else if (cpp_type() != CPPTYPE_MESSAGE) {
      default_text = DefaultValueAsString(/*quote_string_value=*/true);
    }
    if (!default_text.empty()) {
      open_bracket();
      contents->append("default = ").append(default_text);
    }
  }
  if (has_json_name()) {
    open_bracket();
    strings::SubstituteInto(contents, "json_name = \"$0\"", EscapeBytesCStyle(json_name()));
  }
  std::string formatted_options;
  if (options_ != nullptr &&
      AppendBracketedOptions(depth, *options_, file()->pool(), &formatted_options)) {
    open_bracket();
    contents->append(formatted_options);
  }
  if (bracket_open) contents->append("]");

  if (declares_group_type) {
    if (options.elide_group_body) {
      contents->append(" { ... };\n");
    } else {
      group_or_message->AppendDebugString(depth, contents, options,
                                          /*include_opening_clause=*/false);
    }
  } else if (is_group && group_or_message == nullptr) {
    contents->append(" { ... };\n");
  } else {
    contents->append(";\n");
  }
  comments.AddPostComment(contents);
}

// --------------------------------------------------------------------- oneof

std::string OneofDescriptor::DebugString() const { return DebugStringWithOptions({}); }

std::string OneofDescriptor::DebugStringWithOptions(const DebugStringOptions& options) const {
  std::string contents;
  AppendDebugString(0, &contents, options);
  return contents;
}

void OneofDescriptor::AppendDebugString(int depth, std::string* contents,
                                        const DebugStringOptions& options) const {
  const std::string prefix = IndentPrefix(depth);
  CommentPrinter comments(this, prefix, options);
  comments.AddPreComment(contents);
  strings::SubstituteInto(contents, "$0oneof $1 {", prefix, name());
  if (options_ != nullptr) {
    AppendOptionStatements(depth + 1, *options_, containing_type()->file()->pool(), contents);
  }
  if (options.elide_oneof_body) {
    contents->append(" ... }\n");
  } else {
    contents->append("\n");
    for (int i = 0; i < field_count(); ++i) field(i)->AppendDebugString(depth + 1, contents, options);
    strings::SubstituteInto(contents, "$0}\n", prefix);
  }
  comments.AddPostComment(contents);
}

// ---------------------------------------------------------------------- enum

std::string EnumDescriptor::DebugString() const { return DebugStringWithOptions({}); }

std::string EnumDescriptor::DebugStringWithOptions(const DebugStringOptions& options) const {
  std::string contents;
  AppendDebugString(0, &contents, options);
  return contents;
}

void EnumDescriptor::AppendDebugString(int depth, std::string* contents,
                                       const DebugStringOptions& options) const {
  const std::string prefix = IndentPrefix(depth);
  CommentPrinter comments(this, prefix, options);
  comments.AddPreComment(contents);
  strings::SubstituteInto(contents, "$0enum $1 {\n", prefix, name());
  if (options_ != nullptr) AppendOptionStatements(depth + 1, *options_, file()->pool(), contents);
  for (int i = 0; i < value_count(); ++i) value(i)->AppendDebugString(depth + 1, contents, options);

  // Enum ranges are stored with an inclusive end.
  AppendReservedRanges(
      reserved_range_count(),
      [this](int i) {
        return std::pair<int64_t, int64_t>(reserved_range(i)->start, reserved_range(i)->end);
      },
      kEnumNumberMax, prefix, contents);
  AppendReservedNames(reserved_name_count(), [this](int i) { return reserved_name(i); }, prefix,
                      contents);

  strings::SubstituteInto(contents, "$0}\n", prefix);
  comments.AddPostComment(contents);
}

// ---------------------------------------------------------------- enum value

std::string EnumValueDescriptor::DebugString() const { return DebugStringWithOptions({}); }

std::string EnumValueDescriptor::DebugStringWithOptions(const DebugStringOptions& options) const {
  std::string contents;
  AppendDebugString(0, &contents, options);
  return contents;
}

void EnumValueDescriptor::AppendDebugString(int depth, std::string* contents,
                                            const DebugStringOptions& options) const {
  const std::string prefix = IndentPrefix(depth);
  CommentPrinter comments(this, prefix, options);
  comments.AddPreComment(contents);
  strings::SubstituteInto(contents, "$0$1 = $2", prefix, name(), number());
  std::string formatted_options;
  if (options_ != nullptr &&
      AppendBracketedOptions(depth, *options_, type()->file()->pool(), &formatted_options)) {
    strings::SubstituteInto(contents, " [$0]", formatted_options);
  }
  contents->append(";\n");
  comments.AddPostComment(contents);
}

// ------------------------------------------------------------------- service

std::string ServiceDescriptor::DebugString() const { return DebugStringWithOptions({}); }

std::string ServiceDescriptor::DebugStringWithOptions(const DebugStringOptions& options) const {
  std::string contents;
  AppendDebugString(&contents, options);
  return contents;
}

void ServiceDescriptor::AppendDebugString(std::string* contents,
                                          const DebugStringOptions& options) const {
  CommentPrinter comments(this, "", options);
  comments.AddPreComment(contents);
  strings::SubstituteInto(contents, "service $0 {\n", name());
  if (options_ != nullptr) AppendOptionStatements(1, *options_, file()->pool(), contents);
  for (int i = 0; i < method_count(); ++i) method(i)->AppendDebugString(1, contents, options);
  contents->append("}\n");
  comments.AddPostComment(contents);
}

// -------------------------------------------------------------------- method

std::string MethodDescriptor::DebugString() const { return DebugStringWithOptions({}); }

std::string MethodDescriptor::DebugStringWithOptions(const DebugStringOptions& options) const {
  std::string contents;
  AppendDebugString(0, &contents, options);
  return contents;
}

namespace {

// "." and the full name, or the name the schema gave when a lazily building
// pool could not resolve it.
std::string MethodTypeText(const LazyTypeRef& ref) {
  if (const Descriptor* type = ref.Get()) return QualifiedName(type);
  if (const std::string* name = ref.lazy_name()) return *name;
  return kUnknownName;
}

}  // namespace

void MethodDescriptor::AppendDebugString(int depth, std::string* contents,
                                         const DebugStringOptions& options) const {
  const std::string prefix = IndentPrefix(depth);
  CommentPrinter comments(this, prefix, options);
  comments.AddPreComment(contents);
  strings::SubstituteInto(contents, "$0rpc $1($4$2) returns ($5$3)", prefix, name(),
                          MethodTypeText(input_type_), MethodTypeText(output_type_),
                          client_streaming() ? "stream " : "",
                          server_streaming() ? "stream " : "");
  std::string formatted_options;
  if (options_ != nullptr &&
      AppendOptionStatements(depth + 1, *options_, service()->file()->pool(),
                             &formatted_options)) {
    strings::SubstituteInto(contents, " {\n$0$1}\n", formatted_options, prefix);
  } else {
    contents->append(";\n");
  }
  comments.AddPostComment(contents);
}

}  // namespace veltra::tarvex
