// Whole-file rules that the runtime's builder checks once a file is built:
// message sets, tvx3 restrictions, jstype and the lite-runtime import rules.
// A file that breaks one would build in no pool of the runtime, so the
// generator refuses it here, with the builder's reasons.
#include <map>
#include <string>

#include "tools/tvxgen/options.h"
#include "tools/tvxgen/resolver.h"

namespace tvxgen {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The value text of the plain option `name`, or empty.
std::string PlainOption(const std::vector<OptionSetting>& options, const char* name) {
  for (const OptionSetting& option : options) {
    if (option.IsPlain() && option.name == name) return option.value.text;
  }
  return std::string();
}

bool IsLite(const File& file) { return PlainOption(file.options, "optimize_for") == "LITE_RUNTIME"; }

bool IsTvx3OptionsMessage(const std::string& full_name) {
  for (const char* name : {"FileOptions", "MessageOptions", "FieldOptions", "EnumOptions",
                           "EnumValueOptions", "ServiceOptions", "MethodOptions",
                           "OneofOptions"}) {
    if (full_name == std::string("veltra.tarvex.") + name ||
        full_name == std::string("tvx2.") + name) {
      return true;
    }
  }
  return false;
}

bool Is64BitInteger(FieldType type) {
  return type == FieldType::kInt64 || type == FieldType::kUint64 ||
         type == FieldType::kSint64 || type == FieldType::kFixed64 ||
         type == FieldType::kSfixed64;
}

}  // namespace

void Resolver::CheckBuilderRules(const File& file) {
  if (!IsLite(file)) {
    for (const Import& import : file.imports) {
      if (import.file != nullptr && IsLite(*import.file)) {
        Error(file, import.pos,
              "files that do not use optimize_for = LITE_RUNTIME cannot import files which do "
              "(" + Quoted(import.path) + ")");
        break;
      }
    }
  }
  for (const auto& message : file.messages) CheckMessageRules(file, *message);
  for (const Field& extension : file.extensions) CheckFieldRules(file, extension, nullptr);
}

void Resolver::CheckMessageRules(const File& file, const Message& message) {
  const bool tvx3 = file.syntax == Syntax::kTvx3;
  if (tvx3 && !message.extension_ranges.empty()) {
    Error(file, message.extension_ranges.front().pos, "extension ranges are not allowed in tvx3");
  }
  if (tvx3 && IsMessageSet(message)) {
    Error(file, message.pos, "message sets are not supported in tvx3");
  }
  std::map<std::string, const Field*> json_keys;
  for (const Field& field : message.fields) {
    CheckFieldRules(file, field, &message);
    if (!tvx3) continue;
    std::string key;
    for (char c : field.name) {
      if (c == '_') continue;
      key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    auto [it, inserted] = json_keys.emplace(key, &field);
    if (!inserted) {
      Error(file, field.pos,
            "the JSON camel-case name of field " + Quoted(field.name) + " conflicts with field " +
                Quoted(it->second->name) + ", which tvx3 does not allow");
    }
  }
  for (const Field& extension : message.extensions) CheckFieldRules(file, extension, nullptr);
  for (const auto& nested : message.nested) CheckMessageRules(file, *nested);
}

void Resolver::CheckFieldRules(const File& file, const Field& field, const Message* containing) {
  const bool extension = containing == nullptr;
  // The message the field belongs to: its extendee for an extension.
  const Message* owner = extension ? field.extendee : containing;
  // Extensions of a message set that are not optional messages are left to
  // the pool: the generated pool, which builds lazily, takes them, and the
  // runtime's tests declare one on purpose.
  if (owner != nullptr && !extension && IsMessageSet(*owner)) {
    Error(file, field.pos, "message sets cannot have fields, only extensions");
  }
  if (extension && field.extendee != nullptr && IsLite(file)) {
    // The extendee's file: the one that declared its symbol.
    const Symbol* symbol = FindSymbol(field.extendee->full_name);
    if (symbol != nullptr && symbol->file != nullptr && !IsLite(*symbol->file)) {
      Error(file, field.pos,
            "extensions to non-lite types can only be declared in non-lite files");
    }
  }
  const std::string jstype = PlainOption(field.options, "jstype");
  if (!jstype.empty() && jstype != "JS_NORMAL" && !Is64BitInteger(field.type)) {
    Error(file, field.pos,
          "jstype is only allowed on int64, uint64, sint64, fixed64 or sfixed64 fields");
  }
  if (file.syntax != Syntax::kTvx3) return;
  if (extension && field.extendee != nullptr && !IsTvx3OptionsMessage(field.extendee->full_name)) {
    Error(file, field.pos, "extensions in tvx3 are only allowed for defining options");
  }
  if (field.type == FieldType::kEnum && field.enum_type != nullptr) {
    const Symbol* symbol = FindSymbol(field.enum_type->full_name);
    if (symbol != nullptr && symbol->file != nullptr && symbol->file->syntax != Syntax::kTvx3) {
      Error(file, field.type_pos,
            "enum type " + Quoted(field.enum_type->full_name) +
                " is not a tvx3 enum, but is used in a tvx3 message");
    }
  }
}

}  // namespace tvxgen
