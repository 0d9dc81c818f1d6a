// Fields and extensions: names, number limits, label and declared type, the
// default value parsed for the declared type, and the containing message,
// extension scope and oneof. Type names and extendees are resolved later by
// cross-linking.
#include "veltra/tarvex/descriptor_builder.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <new>

#include "veltra/tarvex/arena_string_ptr.h"
#include "veltra/tarvex/c_escaping.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/number_text.h"
#include "veltra/tarvex/substitute.h"

namespace veltra::tarvex {

namespace {

// Turns one declared field or extension into its record and parses its default value. BuildField
// fills the record in declaration order, reports broken rules without returning early, and
// registers the symbol last. It calls ParseDefaultValue when the type is declared, and that method
// picks the parser from the record's type_, so type_ must be stored first. What stays null here
// (options, containing type of an extension, message and enum types) is filled in by the linking
// pass, which takes null as "not given".
constexpr int32_t kMaxFieldNumber = 536870911;
constexpr int32_t kFirstReservedNumber = 19000;
constexpr int32_t kLastReservedNumber = 19999;

// Whether an integer text is hexadecimal or octal to the base-0 conversion:
// after white space and a sign, "0x", "0X", or "0" and another digit.
bool IsBitPatternText(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (*text == '+' || *text == '-') ++text;
  // "0" alone counts as decimal, "010" as octal. "09" also passes this test, but the conversion
  // stops after the "0", so the end check in ParseDefaultValue refuses it.
  return text[0] == '0' &&
         (text[1] == 'x' || text[1] == 'X' || (text[1] >= '0' && text[1] <= '9'));
}

}  // namespace

// No error returns from this method, so one bad field can yield several reports and the record is
// still completed and registered for later lookups. For an extension, parent is the message it is
// declared in, or null at file level; for an ordinary field it must be non-null, since the oneof
// check dereferences it.
void DescriptorBuilder::BuildField(const FieldDescriptorTvx& proto, Descriptor* parent,
                                   FieldDescriptor* result, bool is_extension) {
  // The record is constructed in place in storage the caller provides, so nothing may be assigned
  // to it before this line.
  new (result) FieldDescriptor();
  const std::string& scope = parent != nullptr ? parent->full_name() : file_->package();
  // A null last argument says that no JSON name was declared, which differs from one declared as
  // empty.
  PoolTables::FieldNames names = tables_->AllocateFieldNames(
      proto.name(), scope, proto.has_json_name() ? &proto.json_name() : nullptr);
  result->all_names_ = names.names;
  // The masks bound the stored indexes: 0 to 3 for the lowercase and camelcase names, 0 to 7 for
  // the JSON name.
  result->lowercase_name_index_ = names.lowercase_index & 3;
  result->camelcase_name_index_ = names.camelcase_index & 3;
  result->json_name_index_ = names.json_index & 7;
  const std::string& full_name = result->full_name();
  CheckIdentifier(proto.name(), full_name, proto);

  result->file_ = file_;
  result->number_ = proto.number();
  result->is_extension_ = is_extension;
  result->tvx3_optional_ = proto.tvx3_optional();
  if (proto.tvx3_optional() && file_->syntax() != FileDescriptor::SYNTAX_TVX3) {
    ReportError(full_name, proto, ErrorLocation::TYPE,
                "The [tvx3_optional=true] option may only be set on tvx3fields, not " + full_name);
  }

  result->has_json_name_ = proto.has_json_name();
  // When no type is declared, this value is provisional: LinkFieldType replaces it once the type
  // name resolves to a message or an enum.
  result->type_ = static_cast<uint8_t>(proto.type());
  result->label_ = static_cast<uint8_t>(proto.label());
  if (is_extension && proto.label() == FieldDescriptorTvx::LABEL_REQUIRED) {
    ReportError(full_name, proto, ErrorLocation::TYPE,
                "The extension " + full_name + " cannot be required.");
  }

  result->containing_type_ = nullptr;
  result->type_once_ = nullptr;
  result->message_type_ = nullptr;
  result->enum_type_ = nullptr;
  result->extension_scope_ = nullptr;
  // This covers the field whose type is not declared, since ParseDefaultValue is then skipped and
  // writes no default.
  result->default_value_uint64_ = 0;
  result->has_default_value_ = proto.has_default_value();
  if (proto.has_default_value() && proto.label() == FieldDescriptorTvx::LABEL_REPEATED) {
    ReportError(full_name, proto, ErrorLocation::DEFAULT_VALUE,
                "Repeated fields can't have default values.");
  }
  // Without a declared type there is no way to choose a parser. A default given next to a bare
  // type name is read during linking, as the name of an enum value.
  if (proto.has_type()) ParseDefaultValue(proto, result);

  const int32_t number = proto.number();
  // The chain reports at most one number error per field. An extension skips the upper limit, so
  // 600000000 passes here and is judged in LinkField against the ranges its extendee declares;
  // 19500 is refused for fields and extensions alike.
  if (number <= 0) {
    ReportError(full_name, proto, ErrorLocation::NUMBER,
                "Field numbers must be positive integers.");
  } else if (!is_extension && number > kMaxFieldNumber) {
    ReportError(full_name, proto, ErrorLocation::NUMBER,
                strings::Substitute("Field numbers cannot be greater than $0.", kMaxFieldNumber));
  } else if (number >= kFirstReservedNumber && number <= kLastReservedNumber) {
    ReportError(full_name, proto, ErrorLocation::NUMBER,
                strings::Substitute(
                    "Field numbers $0 through $1 are reserved for the tarvex library "
                    "implementation.",
                    kFirstReservedNumber, kLastReservedNumber));
  }

  result->containing_oneof_ = nullptr;
  if (is_extension) {
    if (!proto.has_extendee()) {
      ReportError(full_name, proto, ErrorLocation::EXTENDEE,
                  "FieldDescriptorTvx.extendee not set for extension field.");
    }
    // The parent of an extension is where it is declared, not what it extends. containing_type_
    // therefore stays null until LinkField resolves the extendee.
    result->extension_scope_ = parent;
    if (proto.has_oneof_index()) {
      ReportError(full_name, proto, ErrorLocation::TYPE,
                  "FieldDescriptorTvx.oneof_index should not be set for extensions.");
    }
  } else {
    if (proto.has_extendee()) {
      ReportError(full_name, proto, ErrorLocation::EXTENDEE,
                  "FieldDescriptorTvx.extendee set for non-extension field.");
    }
    result->containing_type_ = parent;
    if (proto.has_oneof_index()) {
      const int32_t index = proto.oneof_index();
      // With two oneofs, indexes 0 and 1 are accepted, and -1 or 2 is reported. The field then
      // keeps a null containing_oneof_ and is linked as a plain member.
      if (index < 0 || index >= parent->oneof_decl_count()) {
        ReportError(full_name, proto, ErrorLocation::TYPE,
                    strings::Substitute(
                        "FieldDescriptorTvx.oneof_index $0 is out of range for type \"$1\".",
                        index, parent->name()));
      } else {
        result->containing_oneof_ = parent->oneof_decl(index);
      }
    }
  }

  // Null marks options that were not given; LinkField swaps it for the shared default instance.
  result->options_ = nullptr;
  if (proto.has_options()) CopyOptions(proto.options(), result);

  // The kind is stored before a Symbol is made from the record, and registration comes last, so a
  // lookup by name finds a filled record.
  result->kind_ = SymbolKind::FIELD;
  RegisterSymbol(full_name, parent, proto.name(), proto, Symbol(result));
}

// Writes the default member that matches the type in result->type_, which must be set along with
// the names used in reports. After an error a value is still stored, so the record stays readable
// while the build goes on to collect errors.
void DescriptorBuilder::ParseDefaultValue(const FieldDescriptorTvx& proto,
                                          FieldDescriptor* result) {
  const std::string& full_name = result->full_name();
  const FieldDescriptor::CppType cpp_type =
      FieldDescriptor::TypeToCppType(static_cast<FieldDescriptor::Type>(result->type_));

  if (!proto.has_default_value()) {
    switch (cpp_type) {
      case FieldDescriptor::CPPTYPE_STRING:
        result->default_value_string_ = &internal::GetEmptyString();
        break;
      case FieldDescriptor::CPPTYPE_ENUM:
      // An enum's implicit default is its first value, which is not known until LinkFieldType has
      // resolved the enum.
      case FieldDescriptor::CPPTYPE_MESSAGE:
        result->default_value_enum_ = nullptr;
        break;
      default:
        result->default_value_uint64_ = 0;  // zero, false and 0.0 alike
        break;
    }
    return;
  }

  const std::string& text = proto.default_value();
  const char* start = text.c_str();
  char* end = nullptr;
  bool check_end = false;
  bool out_of_range = false;
  // A hexadecimal or octal text of a 32-bit kind is a bit pattern, of
  // which the low 32 bits are kept ("0xFFFFFFFF" is -1 for int32); a
  // decimal text beyond its type would wrap into a different default and is
  // refused like any text that is not a number, and so is a text beyond
  // even the 64-bit conversion.
  const bool bit_pattern = IsBitPatternText(start);
  switch (cpp_type) {
    case FieldDescriptor::CPPTYPE_INT32: {
      // The conversion sets errno on overflow but does not clear it on success, so a leftover
      // ERANGE would refuse a good number.
      errno = 0;
      const long long value = std::strtoll(start, &end, 0);
      // The value is read in 64 bits so that the 32-bit limits can be tested before narrowing:
      // "2147483648" converts cleanly, exceeds the int32 maximum by one and is refused.
      out_of_range = errno == ERANGE ||
                     (!bit_pattern && (value < std::numeric_limits<int32_t>::min() ||
                                       value > std::numeric_limits<int32_t>::max()));
      result->default_value_int32_ = static_cast<int32_t>(value);
      check_end = true;
      break;
    }
    case FieldDescriptor::CPPTYPE_INT64:
      errno = 0;
      result->default_value_int64_ = std::strtoll(start, &end, 0);
      out_of_range = errno == ERANGE;
      check_end = true;
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_UINT64: {
      errno = 0;
      const unsigned long long value = std::strtoull(start, &end, 0);
      out_of_range = errno == ERANGE;
      if (cpp_type == FieldDescriptor::CPPTYPE_UINT32) {
        // strtoull takes a leading '-' and negates: "-1" would read as the
        // largest value.
        const bool negative = text.find('-') != std::string::npos && value != 0;
        out_of_range = out_of_range ||
                       (!bit_pattern && (negative || value > std::numeric_limits<uint32_t>::max()));
        result->default_value_uint32_ = static_cast<uint32_t>(value);
      } else {
        // There is no bit-pattern exception at full width: "-0x1" is refused here although uint32
        // takes it.
        out_of_range = out_of_range || (text.find('-') != std::string::npos && value != 0);
        result->default_value_uint64_ = value;
      }
      check_end = true;
      break;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE:
      // The three special spellings are matched exactly and leave check_end false, because end is
      // not set on these paths.
      if (text == "inf") {
        result->default_value_double_ = std::numeric_limits<double>::infinity();
      } else if (text == "-inf") {
        result->default_value_double_ = -std::numeric_limits<double>::infinity();
      } else if (text == "nan") {
        result->default_value_double_ = std::numeric_limits<double>::quiet_NaN();
      } else {
        result->default_value_double_ = io::StrtodNoLocale(start, &end);
        check_end = true;
      }
      break;
    case FieldDescriptor::CPPTYPE_FLOAT:
      if (text == "inf") {
        result->default_value_float_ = std::numeric_limits<float>::infinity();
      } else if (text == "-inf") {
        result->default_value_float_ = -std::numeric_limits<float>::infinity();
      } else if (text == "nan") {
        result->default_value_float_ = std::numeric_limits<float>::quiet_NaN();
      } else {
        result->default_value_float_ = DoubleToFloatClamped(io::StrtodNoLocale(start, &end));
        check_end = true;
      }
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      if (text == "true") {
        result->default_value_bool_ = true;
      } else if (text == "false") {
        result->default_value_bool_ = false;
      } else {
        result->default_value_bool_ = false;
        ReportError(full_name, proto, ErrorLocation::DEFAULT_VALUE,
                    "Boolean default must be true or false.");
      }
      break;
    case FieldDescriptor::CPPTYPE_ENUM:
      // Cross-linking resolves the value's name.
      result->default_value_enum_ = nullptr;
      break;
    case FieldDescriptor::CPPTYPE_STRING:
      if (result->type_ == FieldDescriptor::TYPE_BYTES) {
        // A bytes default is written with C escapes, so its length can differ from the text's. The
        // size is passed along because the bytes may include a zero.
        const std::string unescaped = UnescapeBytesCStyle(text);
        result->default_value_string_ =
            tables_->AllocateString(unescaped.data(), unescaped.size());
      } else {
        result->default_value_string_ = tables_->AllocateString(text.data(), text.size());
      }
      break;
    case FieldDescriptor::CPPTYPE_MESSAGE:
      ReportError(full_name, proto, ErrorLocation::DEFAULT_VALUE,
                  "Messages can't have default values.");
      // Clearing the flag keeps LinkFieldType from reporting the same default a second time.
      result->has_default_value_ = false;
      result->default_value_enum_ = nullptr;
      break;
  }

  // The whole text must be consumed: for "12abc" end stops after 2 of 5 characters. The empty test
  // is needed because a conversion of "" leaves end at start, which equals start plus a size of 0.
  if (check_end && (text.empty() || end != start + text.size() || out_of_range)) {
    ReportError(full_name, proto, ErrorLocation::DEFAULT_VALUE,
                "Couldn't parse default value \"" + text + "\".");
  }
}

}  // namespace veltra::tarvex
