#include "tools/tvxgen/options.h"

#include <cstdlib>
#include <limits>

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
  static const std::vector<OptionSpec> kService = {
      {"deprecated", 33, OptionKind::kBool, {}},
  };
  static const std::vector<OptionSpec> kMethod = {
      {"deprecated", 33, OptionKind::kBool, {}},
      {"idempotency_level",
       34,
       OptionKind::kEnum,
       {{"IDEMPOTENCY_UNKNOWN", 0}, {"NO_SIDE_EFFECTS", 1}, {"IDEMPOTENT", 2}}},
  };
  // Oneof and extension range options declare no option of their own: every
  // setting of them is a custom one.
  static const std::vector<OptionSpec> kNone;
  switch (scope) {
    case OptionScope::kFile: return kFile;
    case OptionScope::kOneof: return kNone;
    case OptionScope::kExtensionRange: return kNone;
    case OptionScope::kService: return kService;
    case OptionScope::kMethod: return kMethod;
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

bool ParseMagnitude(const std::string& text, uint64_t* out) {
  uint64_t value = 0;
  int base = 10;
  size_t i = 0;
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
    i = 1;
  }
  if (i >= text.size() && base == 16) return false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    if (digit >= base) return false;
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / base) return false;
    value = value * base + digit;
  }
  *out = value;
  return true;
}

bool EvaluateUninterpreted(const Constant& value, UninterpretedValue* out, std::string* error) {
  using Kind = UninterpretedValue::Kind;
  switch (value.kind) {
    case Constant::Kind::kIdentifier:
      if (!value.negative) {
        out->kind = Kind::kIdentifier;
        out->text = value.text;
        return true;
      }
      if (value.text == "inf" || value.text == "nan") {
        out->kind = Kind::kDouble;
        out->number = value.text == "inf" ? -std::numeric_limits<double>::infinity()
                                          : std::numeric_limits<double>::quiet_NaN();
        return true;
      }
      *error = "only inf and nan may follow \"-\" as an identifier";
      return false;
    case Constant::Kind::kInteger: {
      uint64_t magnitude;
      const uint64_t kMaxNegative = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
      if (!ParseMagnitude(value.text, &magnitude) || (value.negative && magnitude > kMaxNegative)) {
        *error = "value " + std::string(value.negative ? "-" : "") + value.text +
                 " does not fit in 64 bits (" +
                 (value.negative ? "at least -9223372036854775808"
                                 : "at most 18446744073709551615") +
                 ")";
        return false;
      }
      if (value.negative) {
        out->kind = Kind::kNegativeInt;
        out->negative_int = static_cast<int64_t>(0 - magnitude);
      } else {
        out->kind = Kind::kPositiveInt;
        out->positive_int = magnitude;
      }
      return true;
    }
    case Constant::Kind::kFloat:
      out->kind = Kind::kDouble;
      out->number = std::strtod(value.text.c_str(), nullptr);
      if (value.negative) out->number = -out->number;
      return true;
    case Constant::Kind::kString:
      out->kind = Kind::kString;
      out->text = value.text;
      return true;
    case Constant::Kind::kAggregate:
      out->kind = Kind::kAggregate;
      out->text = value.text;
      return true;
  }
  return false;
}

}  // namespace tvxgen
