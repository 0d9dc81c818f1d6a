// Validation of the rules that depend on options and on the file's syntax:
// the lite-runtime rules, packed and lazy fields, message sets, map entry
// types, jstype, JSON names of extensions, duplicate enum numbers, extension
// number bounds and the tvx3 restrictions. It runs last, only in pools that
// build eagerly and only when nothing failed before; every check runs to the
// end so one build reports all it finds.
#include "veltra/tarvex/descriptor_builder.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>

#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/map_key.h"
#include "veltra/tarvex/shutdown_registry.h"
#include "veltra/tarvex/substitute.h"

namespace veltra::tarvex {

namespace {

// Walks the finished descriptors and the description they were built from side by side, index by
// index: the descriptor supplies the resolved facts, and the description element goes to
// ReportError to mark where the problem lies. CheckFileOptions is the entry and descends through
// messages to their fields, enums and extensions; for a tvx3 file it then starts a second walk
// over the same tree with the stricter rules. The checks hand no result back except through
// reported errors. Linking must be done first, because extendees and the message and enum types of
// fields are read here.
bool IsLite(const FileDescriptor* file) {
  // A file still pointing at the shared default options counts as not lite without its options
  // being read, and so does a null file.
  return file != nullptr && file->options_pointer() != &FileOptions::default_instance() &&
         file->options().optimize_for() == FileOptions_OptimizeMode_LITE_RUNTIME;
}

// The option messages a tvx3 file may extend, under both package names.
const std::unordered_set<std::string>& Tvx3AllowedExtendees() {
  // The set is filled once, on the first call; C++ makes the initialization of a function-local
  // static thread-safe. Holding it by pointer means no static destructor destroys it at exit.
  static const std::unordered_set<std::string>* const allowed = [] {
    auto* names = new std::unordered_set<std::string>;
    for (const char* name : {"FileOptions", "MessageOptions", "FieldOptions", "EnumOptions",
                             "EnumValueOptions", "ServiceOptions", "MethodOptions",
                             "OneofOptions"}) {
      // Each short name goes in twice, for example as veltra.tarvex.FileOptions and
      // tvx2.FileOptions, so the eight names give sixteen entries.
      names->insert(std::string("veltra.tarvex.") + name);
      names->insert(std::string("tvx2.") + name);
    }
    // The callback owns the deletion of the set, so the returned reference must not be used once
    // shutdown callbacks have run.
    RegisterShutdownCallback(
        [](void* object) { delete static_cast<std::unordered_set<std::string>*>(object); },
        names);
    return names;
  }();
  return *allowed;
}

}  // namespace

// The file must have been built from this same description: every loop pairs element i of one with
// element i of the other, so a differing count or order would misplace errors or read past a list.
void DescriptorBuilder::CheckFileOptions(const FileDescriptor* file,
                                         const FileDescriptorTvx& proto) {
  for (int i = 0; i < file->message_type_count(); ++i) {
    CheckMessageOptions(file->message_type(i), proto.message_type(i));
  }
  for (int i = 0; i < file->enum_type_count(); ++i) {
    CheckEnumOptions(file->enum_type(i), proto.enum_type(i));
  }
  const bool lite = IsLite(file);
  for (int i = 0; i < file->service_count(); ++i) {
    // One of the two options being true is enough for an error, and each service in the file gets
    // its own report.
    if (lite && (file->options().cc_generic_services() ||
                 file->options().java_generic_services())) {
      ReportError(file->service(i)->full_name(), proto.service(i), ErrorLocation::NAME,
                  "Files with optimize_for = LITE_RUNTIME cannot define services unless you set "
                  "both options cc_generic_services and java_generic_services to false.");
    }
  }
  for (int i = 0; i < file->extension_count(); ++i) {
    CheckFieldOptions(file->extension(i), proto.extension(i));
  }
  // Only direct imports are looked at. The rule works one way: a lite file may import a full one,
  // so a lite file skips the loop.
  if (!lite) {
    for (int i = 0; i < file->dependency_count(); ++i) {
      const FileDescriptor* dependency = file->dependencies_[i];
      if (IsLite(dependency)) {
        ReportError(dependency->name(), proto, ErrorLocation::IMPORT,
                    "Files that do not use optimize_for = LITE_RUNTIME cannot import files which "
                    "do use this option.  This file is not lite, but it imports \"" +
                        dependency->name() + "\" which is.");
        // The first lite import ends the search, so a file with three of them still gets one
        // error.
        break;
      }
    }
  }
  // The tvx3 rules come on top of the general ones, so an element that breaks both kinds is
  // reported by both walks.
  if (file->syntax() == FileDescriptor::SYNTAX_TVX3) CheckTvx3File(file, proto);
}

// Nested messages are handled by recursion, so each level checks its own fields, enums, extensions
// and ranges with the description of that same level.
void DescriptorBuilder::CheckMessageOptions(const Descriptor* message,
                                            const DescriptorTvx& proto) {
  for (int i = 0; i < message->field_count(); ++i) {
    CheckFieldOptions(message->field(i), proto.field(i));
  }
  for (int i = 0; i < message->nested_type_count(); ++i) {
    CheckMessageOptions(message->nested_type(i), proto.nested_type(i));
  }
  for (int i = 0; i < message->enum_type_count(); ++i) {
    CheckEnumOptions(message->enum_type(i), proto.enum_type(i));
  }
  for (int i = 0; i < message->extension_count(); ++i) {
    CheckFieldOptions(message->extension(i), proto.extension(i));
  }
  // The limit is held in 64 bits because the comparison below adds one to it: 2147483647 + 1 would
  // overflow a 32-bit integer.
  const int64_t max_extension_number =
      message->options().message_set_wire_format() ? 2147483647 : 536870911;
  for (int i = 0; i < message->extension_range_count(); ++i) {
    // The end of a range is exclusive, hence the extra one. In an ordinary message an end of
    // 536870912 passes, since the last number covered is 536870911, while 536870913 is reported.
    if (int64_t{message->extension_range(i)->end} > max_extension_number + 1) {
      ReportError(message->full_name(), proto.extension_range(i), ErrorLocation::NUMBER,
                  strings::Substitute("Extension numbers cannot be greater than $0.",
                                      max_extension_number));
    }
  }
}

void DescriptorBuilder::CheckEnumOptions(const EnumDescriptor* enum_type,
                                         const EnumDescriptorTvx& proto) {
  // With aliases allowed, repeated numbers are legal and the enum needs no further check here.
  if (enum_type->options().has_allow_alias() && enum_type->options().allow_alias()) return;
  std::map<int32_t, const std::string*> first_by_number;
  for (int i = 0; i < enum_type->value_count(); ++i) {
    const EnumValueDescriptor* value = enum_type->value(i);
    // A failed emplace leaves the earlier entry alone, so duplicates are compared with the first
    // holder of the number. With A = 1, B = 1 and C = 1, both B and C are reported against A. The
    // stored pointers refer to names owned by the descriptors, which outlive the map.
    auto inserted = first_by_number.emplace(value->number(), &value->full_name());
    if (inserted.second) continue;
    ReportError(enum_type->full_name(), proto.value(i), ErrorLocation::NUMBER,
                "\"" + value->full_name() + "\" uses the same enum value as \"" +
                    *inserted.first->second +
                    "\". If this is intended, set 'option allow_alias = true;' to the enum "
                    "definition.");
  }
}

// Serves ordinary fields and extensions alike. The rules are independent of each other, so one
// field can collect several errors.
void DescriptorBuilder::CheckFieldOptions(const FieldDescriptor* field,
                                          const FieldDescriptorTvx& proto) {
  const FieldOptions& options = field->options();
  const FieldDescriptor::Type type = field->type();
  // Groups have a type of their own, so a lazy group is rejected as well.
  if (options.lazy() && type != FieldDescriptor::TYPE_MESSAGE) {
    ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                "[lazy = true] can only be specified for submessage fields.");
  }
  // What remains allowed is a repeated number, bool or enum. An explicit packed = false is
  // accepted on any field.
  if (options.packed() &&
      (!field->is_repeated() || type == FieldDescriptor::TYPE_STRING ||
       type == FieldDescriptor::TYPE_GROUP || type == FieldDescriptor::TYPE_MESSAGE ||
       type == FieldDescriptor::TYPE_BYTES)) {
    ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                "[packed = true] can only be specified for repeated primitive fields.");
  }

  // For an extension this is the message being extended, not the message it is declared in. The
  // message-set and lite checks below depend on that.
  const Descriptor* containing = field->containing_type();
  if (containing != nullptr &&
      containing->options_pointer() != &MessageOptions::default_instance() &&
      containing->options().message_set_wire_format()) {
    // In a message set an extension must be a singular optional message, and a plain field is
    // wrong whatever its type.
    if (field->is_extension()) {
      if (!field->is_optional() || type != FieldDescriptor::TYPE_MESSAGE) {
        ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                    "Extensions of MessageSets must be optional messages.");
      }
    } else {
      ReportError(field->full_name(), proto, ErrorLocation::NAME,
                  "MessageSets cannot have fields, only extensions.");
    }
  }

  // An ordinary field lives in the same file as its message, so the two lite answers can differ
  // only for an extension declared in another file.
  if (IsLite(field->file()) && containing != nullptr && !IsLite(containing->file())) {
    ReportError(field->full_name(), proto, ErrorLocation::EXTENDEE,
                "Extensions to non-lite types can only be declared in non-lite files.  Note that "
                "you cannot extend a non-lite type to contain a lite type, but the reverse is "
                "allowed.");
  }

  // The order of the conditions matters: CheckMapEntryType runs last, only for a resolved type
  // marked as a map entry, and may report errors of its own while it runs.
  if (type == FieldDescriptor::TYPE_MESSAGE && field->message_type() != nullptr &&
      field->message_type()->options().map_entry() && !CheckMapEntryType(field, proto)) {
    ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                "map_entry should not be set explicitly. Use map<KeyType, ValueType> instead.");
  }

  CheckJsType(field, proto);

  // A json_name equal to the one derived from the field name is let through, so a description that
  // merely spells out the default is not rejected.
  if (field->is_extension() && field->has_json_name() &&
      field->json_name() != ToJsonName(field->name())) {
    ReportError(field->full_name(), proto, ErrorLocation::OPTION_NAME,
                "option json_name is not allowed on extension fields.");
  }
}

// False means the type does not have the shape of a generated map entry, and the caller reports
// that. True means the shape is right, even when a bad key or value type was reported here, so the
// caller adds no second error.
bool DescriptorBuilder::CheckMapEntryType(const FieldDescriptor* field,
                                          const FieldDescriptorTvx& proto) {
  const Descriptor* entry = field->message_type();
  // The count of exactly two fields is settled here, which makes the reads of field 0 and field 1
  // further down valid.
  if (entry->extension_count() != 0 || !field->is_repeated() ||
      entry->extension_range_count() != 0 || entry->nested_type_count() != 0 ||
      entry->enum_type_count() != 0 || entry->field_count() != 2) {
    return false;
  }
  // The entry must carry the name derived from the map field and sit in the same message as it. A
  // hand-written entry type shared by several fields therefore fails for at least some of them.
  if (entry->name() != MapEntryTypeName(field->name())) return false;
  if (field->containing_type() != entry->containing_type()) return false;

  const FieldDescriptor* key = entry->field(0);
  const FieldDescriptor* value = entry->field(1);
  if (!key->is_optional() || key->number() != 1 || key->name() != "key") return false;
  if (!value->is_optional() || value->number() != 2 || value->name() != "value") return false;

  // The helper returns the error text for an unsuitable key type, or null when the key is
  // acceptable.
  if (const char* problem = internal::MapKeyTypeProblem(key->type())) {
    ReportError(field->full_name(), proto, ErrorLocation::TYPE, problem);
  }
  // The first value of an enum is what a missing map value reads as. An unresolved or empty enum
  // is skipped, since there is no first value to read.
  if (value->type() == FieldDescriptor::TYPE_ENUM) {
    const EnumDescriptor* enum_type = value->enum_type();
    if (enum_type != nullptr && enum_type->value_count() > 0 &&
        enum_type->value(0)->number() != 0) {
      ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                  "Enum value in map must define 0 as the first value.");
    }
  }
  return true;
}

void DescriptorBuilder::CheckJsType(const FieldDescriptor* field,
                                    const FieldDescriptorTvx& proto) {
  const FieldOptions_JSType jstype = field->options().jstype();
  // The normal setting is valid for every type, so only an explicit choice of string or number
  // reaches the switch.
  if (jstype == FieldOptions_JSType_JS_NORMAL) return;
  switch (field->type()) {
    case FieldDescriptor::TYPE_INT64:
    case FieldDescriptor::TYPE_UINT64:
    case FieldDescriptor::TYPE_SINT64:
    case FieldDescriptor::TYPE_FIXED64:
    case FieldDescriptor::TYPE_SFIXED64:
      if (jstype == FieldOptions_JSType_JS_STRING || jstype == FieldOptions_JSType_JS_NUMBER) {
        return;
      }
      // Parsing never stores a value outside the enum; it is named by number.
      ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                  strings::Substitute("Illegal jstype for int64, uint64, sint64, fixed64 or "
                                      "sfixed64 field: $0",
                                      static_cast<int>(jstype)));
      return;
    // All other types end up here, 32-bit integers included: an int32 field with JS_STRING is
    // reported.
    default:
      ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                  "jstype is only allowed on int64, uint64, sint64, fixed64 or sfixed64 fields.");
      return;
  }
}

void DescriptorBuilder::CheckTvx3File(const FileDescriptor* file,
                                      const FileDescriptorTvx& proto) {
  for (int i = 0; i < file->extension_count(); ++i) {
    CheckTvx3Field(file->extension(i), proto.extension(i));
  }
  for (int i = 0; i < file->message_type_count(); ++i) {
    CheckTvx3Message(file->message_type(i), proto.message_type(i));
  }
  for (int i = 0; i < file->enum_type_count(); ++i) {
    CheckTvx3Enum(file->enum_type(i), proto.enum_type(i));
  }
}

void DescriptorBuilder::CheckTvx3Enum(const EnumDescriptor* enum_type,
                                      const EnumDescriptorTvx& proto) {
  // Only the value declared first counts. An enum listing A = 1 and then B = 0 is reported
  // although it contains a zero.
  if (enum_type->value_count() > 0 && enum_type->value(0)->number() != 0) {
    ReportError(enum_type->full_name(), proto.value(0), ErrorLocation::NUMBER,
                "The first enum value must be zero in tvx3.");
  }
}

void DescriptorBuilder::CheckTvx3Message(const Descriptor* message,
                                         const DescriptorTvx& proto) {
  for (int i = 0; i < message->nested_type_count(); ++i) {
    CheckTvx3Message(message->nested_type(i), proto.nested_type(i));
  }
  for (int i = 0; i < message->enum_type_count(); ++i) {
    CheckTvx3Enum(message->enum_type(i), proto.enum_type(i));
  }
  for (int i = 0; i < message->field_count(); ++i) {
    CheckTvx3Field(message->field(i), proto.field(i));
  }
  for (int i = 0; i < message->extension_count(); ++i) {
    CheckTvx3Field(message->extension(i), proto.extension(i));
  }
  // One error, placed at the first range, covers the message however many ranges it has.
  if (message->extension_range_count() > 0) {
    ReportError(message->full_name(), proto.extension_range(0), ErrorLocation::NUMBER,
                "Extension ranges are not allowed in tvx3.");
  }
  if (message->options().message_set_wire_format()) {
    ReportError(message->full_name(), proto, ErrorLocation::NAME,
                "MessageSet is not supported in tvx3.");
  }

  // JSON names must stay distinct once underscores and case are ignored.
  std::map<std::string, const FieldDescriptor*> fields_by_key;
  for (int i = 0; i < message->field_count(); ++i) {
    const FieldDescriptor* field = message->field(i);
    // The key is built from the declared field name, not from json_name. Both foo_bar and fooBar
    // become foobar and collide. Only ASCII letters are folded.
    std::string key;
    for (char c : field->name()) {
      if (c == '_') continue;
      key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    auto inserted = fields_by_key.emplace(key, field);
    // The map keeps the earliest field for a key, so each later clash names that one as its
    // partner.
    if (inserted.second) continue;
    ReportError(message->full_name(), proto.field(i), ErrorLocation::NAME,
                "The JSON camel-case name of field \"" + field->name() +
                    "\" conflicts with field \"" + inserted.first->second->name() +
                    "\". This is not allowed in tvx3.");
  }
}

void DescriptorBuilder::CheckTvx3Field(const FieldDescriptor* field,
                                       const FieldDescriptorTvx& proto) {
  // The extendee is matched by full name, so one of the option messages under either package name
  // is accepted wherever it was loaded from.
  if (field->is_extension() &&
      Tvx3AllowedExtendees().count(field->containing_type()->full_name()) == 0) {
    ReportError(field->full_name(), proto, ErrorLocation::EXTENDEE,
                "Extensions in tvx3 are only allowed for defining options.");
  }
  if (field->is_required()) {
    ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                "Required fields are not allowed in tvx3.");
  }
  if (field->has_default_value()) {
    ReportError(field->full_name(), proto, ErrorLocation::DEFAULT_VALUE,
                "Explicit default values are not allowed in tvx3.");
  }
  if (field->type() == FieldDescriptor::TYPE_ENUM && field->enum_type() != nullptr) {
    // An enum from a file of unknown syntax is accepted; only one known to come from another
    // syntax is reported. The containing type named in the message is the extendee when the field
    // is an extension.
    const FileDescriptor::Syntax syntax = field->enum_type()->file()->syntax();
    if (syntax != FileDescriptor::SYNTAX_TVX3 && syntax != FileDescriptor::SYNTAX_UNKNOWN) {
      ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                  "Enum type \"" + field->enum_type()->full_name() +
                      "\" is not a tvx3 enum, but is used in \"" +
                      field->containing_type()->full_name() + "\" which is a tvx3 message type.");
    }
  }
  if (field->type() == FieldDescriptor::TYPE_GROUP) {
    ReportError(field->full_name(), proto, ErrorLocation::TYPE,
                "Groups are not supported in tvx3 syntax.");
  }
}

}  // namespace veltra::tarvex
