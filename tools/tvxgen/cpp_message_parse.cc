// ParseFields of a generated message class: a loop over tags with a switch
// on the field number, one- and two-byte tags and varints and fixed-width
// values read inline, runs of a repeated field read without leaving its
// case, and direct calls into the sub-types' parsers.
#include <algorithm>
#include <cstdio>

#include "tools/tvxgen/cpp_field.h"
#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/cpp_names.h"

namespace tvxgen {

namespace {

constexpr char kInternal[] = "::veltra::tarvex::internal::";

std::string Hex(uint32_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "0x%xu", value);
  return buffer;
}

std::string Fail(const std::string& indent) {
  return indent + "if (TVX_PREDICT_FALSE(ptr == nullptr)) return nullptr;\n";
}

std::string UnknownSet() {
  return "internal_metadata_.mutable_unknown_fields<::veltra::tarvex::UnknownFieldSet>()";
}

std::string PackedReader(const Field& field) {
  switch (field.type) {
    case FieldType::kInt32: return "ParsePackedInt32";
    case FieldType::kUint32: return "ParsePackedUInt32";
    case FieldType::kInt64: return "ParsePackedInt64";
    case FieldType::kUint64: return "ParsePackedUInt64";
    case FieldType::kSint32: return "ParsePackedSInt32";
    case FieldType::kSint64: return "ParsePackedSInt64";
    case FieldType::kBool: return "ParsePackedBool";
    case FieldType::kFixed32: return "ParsePackedFixed32";
    case FieldType::kSfixed32: return "ParsePackedSFixed32";
    case FieldType::kFixed64: return "ParsePackedFixed64";
    case FieldType::kSfixed64: return "ParsePackedSFixed64";
    case FieldType::kFloat: return "ParsePackedFloat";
    case FieldType::kDouble: return "ParsePackedDouble";
    default: return "ParsePackedEnum";
  }
}

// Converts the 64-bit varint `value` to the field's member type.
std::string FromVarint(const Field& field) {
  switch (field.type) {
    case FieldType::kBool: return "value != 0";
    case FieldType::kSint32:
      return "::veltra::tarvex::internal::WireFormatLite::ZigZagDecode32(static_cast<uint32_t>(value))";
    case FieldType::kSint64:
      return "::veltra::tarvex::internal::WireFormatLite::ZigZagDecode64(value)";
    default: return "static_cast<" + ScalarCppType(field) + ">(value)";
  }
}

// Reads one scalar value at ptr into `store(expr)`.
std::string ReadScalar(const CppMessage& m, const Field& field, const std::string& indent,
                       const std::string& store_prefix, const std::string& store_suffix,
                       const std::string& on_store) {
  std::string out;
  const int width = FixedWidth(field);
  if (width != 0) {
    const std::string type = ScalarCppType(field);
    out += indent + type + " value;\n";
    out += indent + "std::memcpy(&value, ptr, " + std::to_string(width) + ");\n";
    out += indent + "ptr += " + std::to_string(width) + ";\n";
    out += indent + store_prefix + "value" + store_suffix + ";\n" + on_store;
    return out;
  }
  out += indent + "uint64_t value;\n";
  out += indent + "ptr = " + kInternal + "ReadVarint64(ptr, &value);\n" + Fail(indent);
  if (field.type == FieldType::kEnum && !m.tvx3) {
    out += indent + "if (TVX_PREDICT_TRUE(" + QualifiedEnumName(*field.enum_type) +
           "_IsKnownValue(static_cast<int>(value)))) {\n";
    out += indent + "  " + store_prefix + "static_cast<int>(value)" + store_suffix + ";\n";
    if (!on_store.empty()) out += "  " + on_store;
    out += indent + "} else {\n" + indent + "  " + UnknownSet() + "->AppendVarint(" +
           std::to_string(field.number) + ", value);\n" + indent + "}\n";
    return out;
  }
  out += indent + store_prefix + FromVarint(field) + store_suffix + ";\n" + on_store;
  return out;
}

// Tests whether the bytes at ptr are the field's tag again.
std::string NextTagIs(uint32_t tag) {
  if (tag < 0x80) return "static_cast<uint8_t>(*ptr) == " + Hex(tag);
  const uint32_t low = (tag & 0x7f) | 0x80;
  const uint32_t high = tag >> 7;
  return std::string(kInternal) + "LoadTwoBytes(ptr) == " + Hex(low | (high << 8));
}

// Wraps the reading of one element in the repeat loop of its tag.
std::string RepeatLoop(uint32_t tag, const std::string& body) {
  const int size = VarintSize(tag);
  if (size > 2) return body + "      continue;\n";
  std::string out = "      while (true) {\n" + body;
  out += "        if (TVX_PREDICT_FALSE(ptr >= input->limit_end()) || !(" + NextTagIs(tag) + ")) break;\n";
  out += "        ptr += " + std::to_string(size) + ";\n      }\n      continue;\n";
  return out;
}

std::string Utf8Check(const CppMessage& m, const Field& field, const std::string& indent,
                      const std::string& string) {
  if (!m.tvx3 || field.type != FieldType::kString) return "";
  return indent + "const bool utf8_ok = " + kInternal + "CheckParsedUtf8(" + string + "->data(), static_cast<int>(" +
         string + "->size()), \"" + field.full_name + "\");\n" + indent +
         "if (TVX_PREDICT_FALSE(!utf8_ok)) return nullptr;\n";
}

std::string SingularCase(const CppMessage& m, const Field& field) {
  const std::string member = FieldMember(field);
  const std::string set_bit =
      m.has_bits ? "        " + m.HasWord(field) + " |= " + m.HasMask(field) + ";\n" : "";
  const uint32_t tag = MakeTag(field, ValueWireType(field));
  std::string out = "      if (TVX_PREDICT_TRUE(tag == " + Hex(tag) + ")) {\n";
  switch (KindOf(field)) {
    case FieldKind::kScalar: {
      const bool checked_enum = field.type == FieldType::kEnum && !m.tvx3;
      out += ReadScalar(m, field, "        ", member + " = ", "",
                        checked_enum ? set_bit.substr(2) : set_bit);
      break;
    }
    case FieldKind::kString: {
      out += set_bit;
      out += "        std::string* value = " + member +
             (HasLazyDefault(field)
                  ? ".MutableLazyDefault(" + LazyDefaultName(field) + ", arena);\n"
                  : ".Mutable(" + std::string(kInternal) + "ArenaStringPtr::EmptyDefault{}, arena);\n");
      out += "        ptr = " + std::string(kInternal) + "ParseStringField(value, ptr, input);\n";
      out += Utf8Check(m, field, "        ", "value") + Fail("        ");
      break;
    }
    case FieldKind::kMessage:
    case FieldKind::kGroup: {
      const std::string sub = QualifiedClassName(SubMessageType(field));
      out += set_bit;
      out += "        if (" + member + " == nullptr) " + member +
             " = ::veltra::tarvex::Arena::CreateMaybeMessage<" + sub + ">(arena);\n";
      out += KindOf(field) == FieldKind::kMessage
                 ? "        ptr = input->ParseMessage(" + member + ", ptr);\n"
                 : "        ptr = input->ParseGroupMessage(" + member + ", tag, ptr);\n";
      out += Fail("        ");
      break;
    }
  }
  out += "        continue;\n      }\n      break;\n";
  return out;
}

std::string RepeatedCase(const CppMessage& m, const Field& field) {
  const std::string member = FieldMember(field);
  std::string out;
  const FieldKind kind = KindOf(field);
  if (kind == FieldKind::kScalar) {
    const uint32_t element_tag = MakeTag(field, ValueWireType(field));
    const uint32_t packed_tag = MakeTag(field, kWireLength);
    std::string packed_body;
    if (field.type == FieldType::kEnum && !m.tvx3) {
      packed_body = "        ptr = " + std::string(kInternal) + "ParsePackedEnumValidated(input, ptr, " +
                    kInternal + "PackedEnumTarget{&" + member + ", &" +
                    QualifiedEnumName(*field.enum_type) + "_IsKnownValue, &internal_metadata_, " +
                    std::to_string(field.number) + "});\n" + Fail("        ");
    } else {
      packed_body = "        ptr = " + std::string(kInternal) + PackedReader(field) + "(&" + member +
                    ", ptr, input);\n" + Fail("        ");
    }
    std::string element_body = "        {\n" +
                               ReadScalar(m, field, "          ", member + ".Add(", ")", "") +
                               "        }\n";
    const bool packed = IsPacked(field, *m.file);
    const uint32_t first = packed ? packed_tag : element_tag;
    const uint32_t second = packed ? element_tag : packed_tag;
    const std::string& first_body = packed ? packed_body : element_body;
    const std::string& second_body = packed ? element_body : packed_body;
    out += "      if (TVX_PREDICT_TRUE(tag == " + Hex(first) + ")) {\n" + RepeatLoop(first, first_body) +
           "      }\n";
    out += "      if (tag == " + Hex(second) + ") {\n" + second_body + "        continue;\n      }\n";
    out += "      break;\n";
    return out;
  }
  const uint32_t tag = MakeTag(field, ValueWireType(field));
  std::string body;
  if (kind == FieldKind::kString) {
    body += "        {\n          std::string* value = " + member + ".Add();\n";
    body += "          ptr = " + std::string(kInternal) + "ParseStringField(value, ptr, input);\n";
    body += Utf8Check(m, field, "          ", "value") + Fail("          ") + "        }\n";
  } else {
    body += "        ptr = " + std::string(kind == FieldKind::kMessage ? "input->ParseMessage(" : "input->ParseGroupMessage(") +
            member + ".Add(), " + (kind == FieldKind::kGroup ? "tag, " : "") + "ptr);\n" +
            Fail("        ");
  }
  out += "      if (TVX_PREDICT_TRUE(tag == " + Hex(tag) + ")) {\n" + RepeatLoop(tag, body) + "      }\n";
  out += "      break;\n";
  return out;
}

}  // namespace

std::string EmitParse(const CppMessage& m) {
  if (m.zero_fields) return "";
  const std::string& c = m.cls;
  const std::string self_default = "&" + DefaultInstanceName(*m.message) + ".instance";
  std::string out = "const char* " + c + "::ParseFields(const char* ptr, " + kInternal +
                    "ChunkedParseInput* input) {\n";
  if (m.message_set) {
    out += "  return _extensions_.ParseMessageSetBody(ptr, " + self_default +
           ", &internal_metadata_, input);\n}\n\n";
    return out;
  }
  out += "  [[maybe_unused]] ::veltra::tarvex::Arena* const arena = GetArena();\n";
  out += "  while (!input->AtEnd(&ptr)) {\n";
  out += "    uint32_t tag;\n    ptr = " + std::string(kInternal) + "ReadTag(ptr, &tag);\n" + Fail("    ");
  out += "    switch (tag >> 3) {\n";
  for (const Field* field : m.ByNumber()) {
    out += "    case " + std::to_string(field->number) + ": {  // " + field->name + "\n";
    out += field->is_repeated() ? RepeatedCase(m, *field) : SingularCase(m, *field);
    out += "    }\n";
  }
  out += "    default:\n      break;\n    }\n";
  out += "    if (input->EndsFieldLoop(tag)) return ptr;\n";
  if (HasExtensionRanges(*m.message)) {
    std::string test;
    for (const NumberRange& range : m.message->extension_ranges) {
      if (!test.empty()) test += " ||\n        ";
      test += "(number >= " + std::to_string(range.start) + "u && number < " +
              std::to_string(range.end + 1) + "u)";
    }
    out += "    const uint32_t number = tag >> 3;\n";
    out += "    if (" + test + ") {\n";
    out += "      ptr = _extensions_.ParseExtensionOrUnknown(tag, ptr, " + self_default +
           ", &internal_metadata_, input);\n" + Fail("      ") + "      continue;\n    }\n";
  }
  out += "    ptr = " + std::string(kInternal) + "ParseIntoUnknownFields(tag, " + UnknownSet() +
         ", ptr, input);\n" + Fail("    ");
  out += "  }\n  return ptr;\n}\n\n";
  return out;
}

}  // namespace tvxgen
