/*
 * Turns one schema field into the pieces the C++ back end pastes into generated code: type names,
 * tag numbers and default expressions. KindOf sorts a field into one of four kinds, and most of
 * the type choices branch on that. ValueWireType and IsPacked settle the wire form, from which the
 * tags, widths and cached-size rule follow. The functions keep no state, so call order is free,
 * but enum, message and extendee pointers must already be resolved, because they are dereferenced
 * without a check.
 */
#include "tools/tvxgen/cpp_field.h"

#include <cstdio>
#include <limits>

#include "tools/tvxgen/cpp_names.h"

namespace tvxgen {

// Enums and bools fall to the default along with the numbers, so a repeated enum can be packed
// like a repeated integer.
FieldKind KindOf(const Field& field) {
  switch (field.type) {
    case FieldType::kString:
    case FieldType::kBytes:
      return FieldKind::kString;
    case FieldType::kMessage:
      return FieldKind::kMessage;
    case FieldType::kGroup:
      return FieldKind::kGroup;
    default:
      return FieldKind::kScalar;
  }
}

bool IsTvx3(const File& file) { return file.syntax == Syntax::kTvx3; }

// Packing is ignored here: a packed int32 field still gives kWireVarint, its element's type.
// ExpectedTag is where packing changes the answer.
int ValueWireType(const Field& field) {
  switch (field.type) {
    case FieldType::kDouble:
    case FieldType::kFixed64:
    case FieldType::kSfixed64:
      return kWireFixed64;
    case FieldType::kFloat:
    case FieldType::kFixed32:
    case FieldType::kSfixed32:
      return kWireFixed32;
    case FieldType::kString:
    case FieldType::kBytes:
    case FieldType::kMessage:
      return kWireLength;
    case FieldType::kGroup:
      return kWireStartGroup;
    default:
      return kWireVarint;
  }
}

// Strings, messages and groups give 0 too, so 0 alone does not prove a varint; HasPackedCachedSize
// therefore tests IsPacked first, which admits only scalars.
int FixedWidth(const Field& field) {
  switch (ValueWireType(field)) {
    case kWireFixed64: return 8;
    case kWireFixed32: return 4;
    default: return 0;
  }
}

// The low three bits hold the wire type, the rest the field number: field 5 with kWireLength gives
// (5 << 3) | 2 = 42. The cast comes before the shift so that large field numbers are shifted as
// unsigned.
uint32_t MakeTag(const Field& field, int wire_type) {
  return (static_cast<uint32_t>(field.number) << 3) | static_cast<uint32_t>(wire_type);
}

// Each byte carries seven bits: 127 takes one byte, 300 takes two, a full 64-bit value ten. Zero
// still takes one, hence the start at 1.
int VarintSize(uint64_t value) {
  int size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

// For a repeated int32 numbered 4 this is 0x22 when packed and 0x20 when not.
uint32_t ExpectedTag(const Field& field, const File& file) {
  if (IsPacked(field, file)) return MakeTag(field, kWireLength);
  return MakeTag(field, ValueWireType(field));
}

bool IsPacked(const Field& field, const File& file) {
  if (!field.is_repeated() || KindOf(field) != FieldKind::kScalar) return false;
  // An explicit option beats the syntax default, and the first one named "packed" decides. Any
  // value but the identifier true, such as a quoted "true", counts as not packed.
  for (const OptionSetting& option : field.options) {
    if (option.name == "packed") {
      return option.value.kind == Constant::Kind::kIdentifier && option.value.text == "true";
    }
  }
  return IsTvx3(file);
}

// With fixed-width elements the data size is just count times width, so there is nothing worth
// caching.
bool HasPackedCachedSize(const Field& field, const File& file) {
  return IsPacked(field, file) && FixedWidth(field) == 0;
}

std::string ScalarCppType(const Field& field) {
  switch (field.type) {
    case FieldType::kDouble: return "double";
    case FieldType::kFloat: return "float";
    case FieldType::kInt64:
    case FieldType::kSint64:
    case FieldType::kSfixed64: return "int64_t";
    case FieldType::kUint64:
    case FieldType::kFixed64: return "uint64_t";
    case FieldType::kInt32:
    case FieldType::kSint32:
    case FieldType::kSfixed32: return "int32_t";
    case FieldType::kUint32:
    case FieldType::kFixed32: return "uint32_t";
    case FieldType::kBool: return "bool";
    case FieldType::kEnum: return "int";
    default: return "void";
  }
}

std::string RepeatedElementType(const Field& field) {
  switch (field.type) {
    case FieldType::kDouble: return "double";
    case FieldType::kFloat: return "float";
    case FieldType::kInt64:
    case FieldType::kSint64:
    case FieldType::kSfixed64: return "long";
    case FieldType::kUint64:
    case FieldType::kFixed64: return "unsigned long";
    case FieldType::kUint32:
    case FieldType::kFixed32: return "unsigned int";
    case FieldType::kBool: return "bool";
    default: return "int";
  }
}

std::string MemberType(const Field& field) {
  const FieldKind kind = KindOf(field);
  if (field.is_repeated()) {
    if (kind == FieldKind::kScalar) {
      return "::veltra::tarvex::RepeatedField<" + RepeatedElementType(field) + ">";
    }
    // From here on groups are handled exactly like messages: both are stored through the class of
    // their sub-type.
    if (kind == FieldKind::kString) return "::veltra::tarvex::RepeatedPtrField<std::string>";
    return "::veltra::tarvex::RepeatedPtrField<" + QualifiedClassName(SubMessageType(field)) + ">";
  }
  switch (kind) {
    case FieldKind::kScalar: return ScalarCppType(field);
    case FieldKind::kString: return "::veltra::tarvex::internal::ArenaStringPtr";
    default: return QualifiedClassName(SubMessageType(field)) + "*";
  }
}

namespace {

// Takes decimal digits and skips everything else, so "-12" gives 12 and the caller must apply the
// sign. Nothing checks for overflow: the value wraps modulo 2^64.
uint64_t ParseMagnitude(const std::string& text) {
  uint64_t value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

std::string FloatExpr(const std::string& text, bool is_float) {
  const std::string type = is_float ? "float" : "double";
  if (text == "inf") return "std::numeric_limits<" + type + ">::infinity()";
  if (text == "-inf") return "-std::numeric_limits<" + type + ">::infinity()";
  if (text == "nan") return "std::numeric_limits<" + type + ">::quiet_NaN()";
  std::string literal = text;
  // "5" becomes "5.0", while "1e30" stays as it is. Without the suffix a long run of digits would
  // be an integer literal, which may fit no integer type.
  if (literal.find_first_of(".eE") == std::string::npos) literal += ".0";
  return "static_cast<" + type + ">(" + literal + ")";
}

}  // namespace

std::string ScalarDefaultExpr(const Field& field) {
  if (field.type == FieldType::kEnum) {
    const Enum& e = *field.enum_type;
    // The first declared value is the default unless a declared name matches; a name that matches
    // none also leaves the first. The enum must have at least one value.
    const EnumValue* chosen = &e.values.front();
    if (field.has_default) {
      for (const EnumValue& value : e.values) {
        if (value.name == field.default_text) {
          chosen = &value;
          break;
        }
      }
    }
    return QualifiedEnumValueName(e, *chosen);
  }
  if (!field.has_default) {
    if (field.type == FieldType::kBool) return "false";
    if (field.type == FieldType::kFloat || field.type == FieldType::kDouble) {
      return field.type == FieldType::kFloat ? "0.0f" : "0.0";
    }
    return "0";
  }
  const std::string& text = field.default_text;
  switch (field.type) {
    case FieldType::kBool:
      return text;
    case FieldType::kFloat:
      return FloatExpr(text, true);
    case FieldType::kDouble:
      return FloatExpr(text, false);
    default: {
      const bool negative = !text.empty() && text[0] == '-';
      uint64_t magnitude = ParseMagnitude(text);
      // Two's complement without signed arithmetic: "-1" has magnitude 1, so ~(1 - 1) is all ones,
      // and the cast to int32_t reads it as -1. "-0" wraps twice and ends at 0. Going through hex
      // bits also covers the lowest int64_t, which C++ cannot write as a plain negated decimal
      // literal.
      uint64_t bits = negative ? ~(magnitude - 1) : magnitude;
      char buffer[64];
      std::snprintf(buffer, sizeof(buffer), "static_cast<%s>(0x%llxULL)",
                    ScalarCppType(field).c_str(), static_cast<unsigned long long>(bits));
      return buffer;
    }
  }
}

// An empty declared default counts as none, since it reads the same as an unset string.
bool HasLazyDefault(const Field& field) {
  return !field.is_repeated() && KindOf(field) == FieldKind::kString && field.has_default &&
         !field.default_value.text.empty();
}

// Dots cannot stand in an identifier: "a.b.c" becomes "ka_b_c_default".
std::string LazyDefaultName(const Field& field) {
  std::string name = "k";
  for (char c : field.full_name) name += c == '.' ? '_' : c;
  return name + "_default";
}

// Valid only for message and group fields, whose message_type is set.
const Message& SubMessageType(const Field& field) { return *field.message_type; }

bool HasExtensionRanges(const Message& message) { return !message.extension_ranges.empty(); }

bool IsZeroFieldsType(const Message& message) {
  return message.fields.empty() && !HasExtensionRanges(message);
}

// Low seven bits go first, with 0x80 marking that more follow: 160 prints 0xa0, then 0x01. The
// loop tests at its end so that 0 still prints one byte, which keeps the line count equal to
// VarintSize.
void PrintConstantBytes(CppPrinter* p, uint64_t value) {
  do {
    uint8_t byte = static_cast<uint8_t>(value & 0x7f);
    value >>= 7;
    if (value != 0) byte |= 0x80;
    char hex[8];
    std::snprintf(hex, sizeof(hex), "0x%02x", byte);
    p->Print("*target++ = $byte$;\n", {{"byte", hex}});
  } while (value != 0);
}

std::string ExtensionIdentifierType(const Field& extension, const File& file) {
  const std::string ns = "::veltra::tarvex::internal::";
  // The enumerator's number goes into the generated template arguments, so renumbering FieldType
  // would change the generated code.
  const std::string type = std::to_string(static_cast<int>(extension.type));
  const std::string packed = IsPacked(extension, file) ? "true" : "false";
  const bool repeated = extension.is_repeated();
  std::string traits;
  switch (KindOf(extension)) {
    case FieldKind::kMessage:
    case FieldKind::kGroup:
      traits = std::string(repeated ? "RepeatedMessageTypeTraits<" : "MessageTypeTraits<") +
               QualifiedClassName(SubMessageType(extension)) + ", " + type + ">";
      break;
    case FieldKind::kString:
      traits = std::string(repeated ? "RepeatedStringTypeTraits<" : "StringTypeTraits<") + type + ">";
      break;
    case FieldKind::kScalar:
      if (extension.type == FieldType::kEnum) {
        traits = repeated ? "RepeatedEnumTypeTraits<" + QualifiedEnumName(*extension.enum_type) +
                                ", " + packed + ">"
                          : "EnumTypeTraits<" + QualifiedEnumName(*extension.enum_type) + ">";
      } else {
        traits = repeated ? "RepeatedPrimitiveTypeTraits<" + ScalarCppType(extension) + ", " +
                                type + ", " + packed + ">"
                          : "PrimitiveTypeTraits<" + ScalarCppType(extension) + ", " + type + ">";
      }
      break;
  }
  return ns + "ExtensionIdentifier<" + QualifiedClassName(*extension.extendee) + ", " + ns +
         traits + ">";
}

// `default_string` is used only for string and bytes extensions, singular or repeated, and must
// name an object with a get() method.
std::string ExtensionIdentifierDefault(const Field& extension, const std::string& default_string) {
  switch (KindOf(extension)) {
    case FieldKind::kMessage:
    case FieldKind::kGroup:
      return "&" + QualifiedDefaultInstance(SubMessageType(extension));
    case FieldKind::kString:
      return default_string + ".get()";
    case FieldKind::kScalar:
      break;
  }
  // A repeated extension has no default of its own: its elements read 0.
  if (extension.is_repeated()) return extension.type == FieldType::kBool ? "false" : "0";
  return ScalarDefaultExpr(extension);
}

}  // namespace tvxgen
