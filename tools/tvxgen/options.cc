#include "tools/tvxgen/options.h"

namespace tvxgen {

namespace {

const std::vector<OptionSpec>& OptionsOf(OptionScope scope) {
  static const std::vector<OptionSpec> kFile = {
      {"java_package", 1, OptionKind::kString, {}},
      {"java_outer_classname", 8, OptionKind::kString, {}},
      {"java_multiple_files", 10, OptionKind::kBool, {}},
      {"java_generate_equals_and_hash", 20, OptionKind::kBool, {}},
      {"java_string_check_utf8", 27, OptionKind::kBool, {}},
      {"optimize_for", 9, OptionKind::kEnum, {{"SPEED", 1}, {"CODE_SIZE", 2}, {"LITE_RUNTIME", 3}}},
      {"kel_package", 11, OptionKind::kString, {}},
      {"cc_generic_services", 16, OptionKind::kBool, {}},
      {"java_generic_services", 17, OptionKind::kBool, {}},
      {"py_generic_services", 18, OptionKind::kBool, {}},
      {"php_generic_services", 42, OptionKind::kBool, {}},
      {"deprecated", 23, OptionKind::kBool, {}},
      {"cc_enable_arenas", 31, OptionKind::kBool, {}},
      {"objc_class_prefix", 36, OptionKind::kString, {}},
      {"csharp_namespace", 37, OptionKind::kString, {}},
      {"swift_prefix", 39, OptionKind::kString, {}},
      {"php_class_prefix", 40, OptionKind::kString, {}},
      {"php_namespace", 41, OptionKind::kString, {}},
      {"php_metadata_namespace", 44, OptionKind::kString, {}},
      {"ruby_package", 45, OptionKind::kString, {}},
  };
  static const std::vector<OptionSpec> kMessage = {
      {"message_set_wire_format", 1, OptionKind::kBool, {}},
      {"no_standard_descriptor_accessor", 2, OptionKind::kBool, {}},
      {"deprecated", 3, OptionKind::kBool, {}},
      {"map_entry", 7, OptionKind::kBool, {}},
  };
  static const std::vector<OptionSpec> kField = {
      {"ctype", 1, OptionKind::kEnum, {{"STRING", 0}, {"CORD", 1}, {"STRING_PIECE", 2}}},
      {"packed", 2, OptionKind::kBool, {}},
      {"jstype", 6, OptionKind::kEnum, {{"JS_NORMAL", 0}, {"JS_STRING", 1}, {"JS_NUMBER", 2}}},
      {"lazy", 5, OptionKind::kBool, {}},
      {"deprecated", 3, OptionKind::kBool, {}},
      {"weak", 10, OptionKind::kBool, {}},
  };
  static const std::vector<OptionSpec> kEnum = {
      {"allow_alias", 2, OptionKind::kBool, {}},
      {"deprecated", 3, OptionKind::kBool, {}},
  };
  static const std::vector<OptionSpec> kEnumValue = {
      {"deprecated", 1, OptionKind::kBool, {}},
  };
  switch (scope) {
    case OptionScope::kFile: return kFile;
    case OptionScope::kMessage: return kMessage;
    case OptionScope::kField: return kField;
    case OptionScope::kEnum: return kEnum;
    case OptionScope::kEnumValue: return kEnumValue;
  }
  return kFile;
}

}  // namespace

const OptionSpec* FindOption(OptionScope scope, const std::string& name) {
  for (const OptionSpec& spec : OptionsOf(scope)) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

bool EvaluateOption(const OptionSpec& spec, const Constant& value, OptionValue* out,
                    std::string* error) {
  switch (spec.kind) {
    case OptionKind::kBool:
      if (value.kind == Constant::Kind::kIdentifier && !value.negative &&
          (value.text == "true" || value.text == "false")) {
        out->varint = value.text == "true" ? 1 : 0;
        return true;
      }
      *error = std::string("option \"") + spec.name + "\" takes true or false";
      return false;
    case OptionKind::kString:
      if (value.kind == Constant::Kind::kString) {
        out->bytes = value.text;
        return true;
      }
      *error = std::string("option \"") + spec.name + "\" takes a quoted string";
      return false;
    case OptionKind::kEnum:
      if (value.kind == Constant::Kind::kIdentifier && !value.negative) {
        for (const OptionEnumValue& v : spec.enum_values) {
          if (value.text == v.name) {
            out->varint = static_cast<uint64_t>(v.number);
            return true;
          }
        }
      }
      *error = std::string("option \"") + spec.name + "\" has no value \"" +
               (value.negative ? "-" : "") + value.text + "\"";
      return false;
  }
  return false;
}

bool IsDeclaredPacked(const Field& field) {
  for (const OptionSetting& option : field.options) {
    if (option.name == "packed") {
      return option.value.kind == Constant::Kind::kIdentifier && option.value.text == "true";
    }
  }
  return false;
}

}  // namespace tvxgen
