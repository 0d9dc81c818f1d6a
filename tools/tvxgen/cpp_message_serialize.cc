// ByteSize and WriteFields of a generated message class. ByteSize caches
// the sizes (the message's, every sub-message's and the packed data sizes)
// that WriteFields then uses for length prefixes.
#include <algorithm>
#include <cstdio>
#include <map>

#include "tools/tvxgen/cpp_field.h"
#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/cpp_names.h"

namespace tvxgen {

namespace {

constexpr char kUfs[] = "::veltra::tarvex::UnknownFieldSet";
constexpr char kInternal[] = "::veltra::tarvex::internal::";
// The runtime's varint sizes, which generated code shares.
const std::string kVarintSize32 = "::veltra::tarvex::internal::WireFormatLite::VarintSize32";
const std::string kVarintSize64 = "::veltra::tarvex::internal::WireFormatLite::VarintSize64";

std::string UnknownFields() {
  return std::string("internal_metadata_.unknown_fields<") + kUfs + ">(&" + kUfs + "::EmptyInstance)";
}

std::string Hex(uint32_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "0x%08xu", value);
  return buffer;
}

// Size of one varint value held in `expr`.
std::string VarintSizeExpr(const Field& field, const std::string& expr) {
  switch (field.type) {
    case FieldType::kInt32:
    case FieldType::kEnum:
      return kVarintSize64 + "(static_cast<uint64_t>(static_cast<int64_t>(" + expr + ")))";
    case FieldType::kUint32:
      return kVarintSize32 + "(" + expr + ")";
    case FieldType::kSint32:
      return kVarintSize32 + "(::veltra::tarvex::internal::WireFormatLite::ZigZagEncode32(" + expr + "))";
    case FieldType::kSint64:
      return kVarintSize64 + "(::veltra::tarvex::internal::WireFormatLite::ZigZagEncode64(" + expr + "))";
    case FieldType::kBool:
      return "1";
    default:
      return kVarintSize64 + "(static_cast<uint64_t>(" + expr + "))";
  }
}

// Code writing the varint value `expr` at target.
std::string WriteVarintCode(const Field& field, const std::string& expr, const std::string& indent) {
  switch (field.type) {
    case FieldType::kBool:
      return indent + "*target++ = " + expr + " ? 1 : 0;\n";
    case FieldType::kUint32:
      return indent + "target = ::veltra::tarvex::internal::WriteVarint32ToArray(" + expr + ", target);\n";
    case FieldType::kSint32:
      return indent + "target = ::veltra::tarvex::internal::WriteVarint32ToArray(" +
             "::veltra::tarvex::internal::WireFormatLite::ZigZagEncode32(" + expr + "), target);\n";
    case FieldType::kSint64:
      return indent + "target = ::veltra::tarvex::internal::WriteVarint64ToArray(" +
             "::veltra::tarvex::internal::WireFormatLite::ZigZagEncode64(" + expr + "), target);\n";
    case FieldType::kInt32:
    case FieldType::kEnum:
      return indent + "target = ::veltra::tarvex::internal::WriteVarint64ToArray(" +
             "static_cast<uint64_t>(static_cast<int64_t>(" + expr + ")), target);\n";
    default:
      return indent + "target = ::veltra::tarvex::internal::WriteVarint64ToArray(static_cast<uint64_t>(" +
             expr + "), target);\n";
  }
}

std::string WriteValueCode(const Field& field, const std::string& expr, const std::string& indent) {
  const int width = FixedWidth(field);
  if (width == 0) return WriteVarintCode(field, expr, indent);
  return indent + "{\n" + indent + "  const " + ScalarCppType(field) + " fixed_value = " + expr + ";\n" + indent +
         "  std::memcpy(target, &fixed_value, " + std::to_string(width) + ");\n" + indent + "  target += " +
         std::to_string(width) + ";\n" + indent + "}\n";
}

std::string MakeRoom(const std::string& indent) { return indent + "target = output->MakeRoom(target);\n"; }

std::string StringValue(const Field& field) {
  const std::string member = FieldMember(field);
  return HasLazyDefault(field) ? member + ".Get(" + LazyDefaultName(field) + ")" : member + ".Get()";
}

// Size of a present singular field, as an expression.
std::string SingularSize(const Field& field) {
  const int tag_size = VarintSize(MakeTag(field, 0));
  const std::string member = FieldMember(field);
  const std::string ts = std::to_string(tag_size);
  switch (KindOf(field)) {
    case FieldKind::kString:
      return ts + " + " + kVarintSize32 + "(static_cast<uint32_t>(" + StringValue(field) + ".size())) + " +
             StringValue(field) + ".size()";
    case FieldKind::kMessage: {
      const std::string sub = QualifiedClassName(SubMessageType(field));
      return std::string(kInternal) + "MessageSize(" + ts + ", " + member + "->" + sub + "::ByteSize())";
    }
    case FieldKind::kGroup: {
      const std::string sub = QualifiedClassName(SubMessageType(field));
      return std::to_string(2 * tag_size) + " + " + member + "->" + sub + "::ByteSize()";
    }
    default:
      if (FixedWidth(field) != 0) return std::to_string(tag_size + FixedWidth(field));
      if (field.type == FieldType::kBool) return std::to_string(tag_size + 1);
      return ts + " + " + VarintSizeExpr(field, member);
  }
}

std::string RepeatedSize(const CppMessage& m, const Field& field) {
  const int tag_size = VarintSize(MakeTag(field, 0));
  const std::string ts = std::to_string(tag_size);
  const std::string member = FieldMember(field);
  std::string out = "  {  // " + field.name + "\n";
  switch (KindOf(field)) {
    case FieldKind::kScalar: {
      const int width = FixedWidth(field);
      const bool packed = IsPacked(field, *m.file);
      if (packed && width != 0) {
        out += "    const uint64_t count = static_cast<uint64_t>(" + member + ".Size());\n";
        out += "    if (count != 0) {\n      const uint64_t data = count * " + std::to_string(width) + ";\n";
        out += "      total += " + ts + " + " + kVarintSize32 + "(static_cast<uint32_t>(data)) + data;\n    }\n";
      } else if (packed) {
        out += "    uint64_t data = 0;\n    for (const auto value : " + member + ") data += " +
               VarintSizeExpr(field, "value") + ";\n";
        out += "    " + member + "cached_byte_size_ = static_cast<int32_t>(data);\n";
        out += "    if (data != 0) total += " + ts + " + " + kVarintSize32 + "(static_cast<uint32_t>(data)) + data;\n";
      } else if (width != 0 || field.type == FieldType::kBool) {
        out += "    total += static_cast<uint64_t>(" + member + ".Size()) * " +
               std::to_string(tag_size + (width != 0 ? width : 1)) + ";\n";
      } else {
        out += "    total += static_cast<uint64_t>(" + member + ".Size()) * " + ts + ";\n";
        out += "    for (const auto value : " + member + ") total += " + VarintSizeExpr(field, "value") + ";\n";
      }
      break;
    }
    case FieldKind::kString:
      out += "    total += static_cast<uint64_t>(" + member + ".Size()) * " + ts + ";\n";
      out += "    for (const std::string& value : " + member +
             ") total += " + kVarintSize32 + "(static_cast<uint32_t>(value.size())) + value.size();\n";
      break;
    case FieldKind::kMessage: {
      const std::string sub = QualifiedClassName(SubMessageType(field));
      out += "    total += static_cast<uint64_t>(" + member + ".Size()) * " + ts + ";\n";
      out += "    for (const " + sub + "& value : " + member + ") {\n      const uint64_t n = value." + sub +
             "::ByteSize();\n      total += n + " + kVarintSize32 + "(static_cast<uint32_t>(n));\n    }\n";
      break;
    }
    case FieldKind::kGroup: {
      const std::string sub = QualifiedClassName(SubMessageType(field));
      out += "    total += static_cast<uint64_t>(" + member + ".Size()) * " + std::to_string(2 * tag_size) + ";\n";
      out += "    for (const " + sub + "& value : " + member + ") total += value." + sub + "::ByteSize();\n";
      break;
    }
  }
  return out + "  }\n";
}

std::string WriteSingular(const CppMessage& m, const Field& field) {
  const std::string member = FieldMember(field);
  std::string out = "  if (" + PresenceExpr(m, field, "") + ") {  // " + field.name + "\n";
  const uint32_t tag = MakeTag(field, ValueWireType(field));
  switch (KindOf(field)) {
    case FieldKind::kScalar:
      out += MakeRoom("    ") + ConstantBytesCode(tag, "    ") + WriteValueCode(field, member, "    ");
      break;
    case FieldKind::kString: {
      out += "    const std::string& value = " + StringValue(field) + ";\n";
      if (m.tvx3 && field.type == FieldType::kString) {
        out += "    ::veltra::tarvex::internal::WireFormatLite::CheckUtf8OrLog(value.data(), "
               "static_cast<int>(value.size()), "
               "::veltra::tarvex::internal::WireFormatLite::UTF8_SERIALIZE, \"" + field.full_name + "\");\n";
      }
      out += "    target = " + std::string(kInternal) + "WriteStringInline(" + std::to_string(field.number) + ", " + Hex(tag) + ", " +
             std::to_string(VarintSize(tag)) + ", value, target, output, true);\n";
      break;
    }
    case FieldKind::kMessage: {
      const std::string sub = QualifiedClassName(SubMessageType(field));
      out += MakeRoom("    ") + ConstantBytesCode(tag, "    ");
      out += "    target = ::veltra::tarvex::internal::WriteVarint32ToArray(static_cast<uint32_t>(" + member +
             "->" + sub + "::CachedSize()), target);\n";
      out += "    target = " + member + "->" + sub + "::WriteFields(target, output);\n";
      break;
    }
    case FieldKind::kGroup: {
      const std::string sub = QualifiedClassName(SubMessageType(field));
      out += MakeRoom("    ") + ConstantBytesCode(tag, "    ");
      out += "    target = " + member + "->" + sub + "::WriteFields(target, output);\n";
      out += MakeRoom("    ") + ConstantBytesCode(MakeTag(field, kWireEndGroup), "    ");
      break;
    }
  }
  return out + "  }\n";
}

std::string WriteRepeated(const CppMessage& m, const Field& field) {
  const std::string member = FieldMember(field);
  std::string out = "  {  // " + field.name + "\n";
  const uint32_t tag = MakeTag(field, ValueWireType(field));
  switch (KindOf(field)) {
    case FieldKind::kScalar: {
      const int width = FixedWidth(field);
      const uint32_t packed_tag = MakeTag(field, kWireLength);
      if (IsPacked(field, *m.file) && width != 0) {
        out += "    const int count = " + member + ".Size();\n    if (count != 0) {\n";
        out += MakeRoom("      ") + ConstantBytesCode(packed_tag, "      ");
        out += "      const int bytes = count * " + std::to_string(width) + ";\n";
        out += "      target = ::veltra::tarvex::internal::WriteVarint32ToArray(static_cast<uint32_t>(bytes), target);\n";
        out += "      target = output->WriteRaw(" + member + ".Data(), bytes, target);\n    }\n";
      } else if (IsPacked(field, *m.file)) {
        out += "    const int32_t bytes = " + member + "cached_byte_size_;\n    if (bytes > 0) {\n";
        out += MakeRoom("      ") + ConstantBytesCode(packed_tag, "      ");
        out += "      target = ::veltra::tarvex::internal::WriteVarint32ToArray(static_cast<uint32_t>(bytes), target);\n";
        out += "      for (const auto value : " + member + ") {\n" + MakeRoom("        ") +
               WriteVarintCode(field, "value", "        ") + "      }\n    }\n";
      } else {
        out += "    for (const auto value : " + member + ") {\n" + MakeRoom("      ") +
               ConstantBytesCode(tag, "      ") + WriteValueCode(field, "value", "      ") + "    }\n";
      }
      break;
    }
    case FieldKind::kString:
      out += "    for (const std::string& value : " + member + ") {\n";
      out += "      target = " + std::string(kInternal) + "WriteStringInline(" + std::to_string(field.number) + ", " + Hex(tag) + ", " +
             std::to_string(VarintSize(tag)) + ", value, target, output, false);\n    }\n";
      break;
    case FieldKind::kMessage: {
      const std::string sub = QualifiedClassName(SubMessageType(field));
      out += "    for (const " + sub + "& value : " + member + ") {\n" + MakeRoom("      ") +
             ConstantBytesCode(tag, "      ");
      out += "      target = ::veltra::tarvex::internal::WriteVarint32ToArray(static_cast<uint32_t>(value." + sub +
             "::CachedSize()), target);\n";
      out += "      target = value." + sub + "::WriteFields(target, output);\n    }\n";
      break;
    }
    case FieldKind::kGroup: {
      const std::string sub = QualifiedClassName(SubMessageType(field));
      out += "    for (const " + sub + "& value : " + member + ") {\n" + MakeRoom("      ") +
             ConstantBytesCode(tag, "      ");
      out += "      target = value." + sub + "::WriteFields(target, output);\n";
      out += MakeRoom("      ") + ConstantBytesCode(MakeTag(field, kWireEndGroup), "      ") + "    }\n";
      break;
    }
  }
  return out + "  }\n";
}

std::string WriteExtensions(const CppMessage& m, int64_t start, int64_t end) {
  return "  if (_extensions_.flat_size() != 0) {\n    target = _extensions_.WriteRange(&" +
         DefaultInstanceName(*m.message) + ".instance, " + std::to_string(start) + ", " +
         std::to_string(end) + ", target, output);\n  }\n";
}

}  // namespace

std::string EmitSerialize(const CppMessage& m) {
  if (m.zero_fields) return "";
  const std::string& c = m.cls;
  std::string out;

  // ByteSize.
  out += "uint64_t " + c + "::ByteSize() const {\n";
  if (m.message_set) {
    out += "  uint64_t total = _extensions_.MessageSetByteSize();\n";
    out += "  if (internal_metadata_.have_unknown_fields()) total += " + UnknownFields() +
           ".MessageSetByteSize();\n";
    out += "  _cached_size_ = static_cast<int32_t>(total);\n  return total;\n}\n\n";
  } else {
    out += "  uint64_t total = 0;\n";
    if (HasExtensionRanges(*m.message)) out += "  total += _extensions_.ByteSize();\n";
    const std::vector<const Field*> required = m.Required();
    if (required.size() >= 2) {
      std::map<int, uint32_t> masks;
      for (const Field* field : required) masks[m.HasBit(*field) / 32] |= 1u << (m.HasBit(*field) % 32);
      std::string all;
      for (const auto& [word, mask] : masks) {
        if (!all.empty()) all += " && ";
        all += "(_has_bits_[" + std::to_string(word) + "] & " + Hex(mask) + ") == " + Hex(mask);
      }
      out += "  if (" + all + ") {\n";
      for (const Field* field : required) out += "    total += " + SingularSize(*field) + ";\n";
      out += "  } else {\n    total += PresentRequiredFieldsSize();\n  }\n";
    } else if (required.size() == 1) {
      out += "  if (" + PresenceExpr(m, *required[0], "") + ") total += " + SingularSize(*required[0]) + ";\n";
    }
    for (const Field* field : m.layout.order) {
      if (field->is_repeated()) out += RepeatedSize(m, *field);
    }
    // Other singular fields, in runs that share a has-bit byte.
    std::vector<std::vector<const Field*>> chunks;
    int last_byte = -1;
    for (const Field* field : m.SingularInLayoutOrder()) {
      if (field->label == Label::kRequired) {
        last_byte = -1;
        continue;
      }
      const int byte = m.has_bits ? m.HasBit(*field) / 8 : 0;
      if (chunks.empty() || byte != last_byte || !m.has_bits) chunks.emplace_back();
      chunks.back().push_back(field);
      last_byte = byte;
    }
    for (const auto& chunk : chunks) {
      std::string indent = "  ";
      if (m.has_bits && chunk.size() > 1) {
        uint32_t mask = 0;
        for (const Field* field : chunk) mask |= 1u << (m.HasBit(*field) % 32);
        out += "  if ((" + m.HasWord(*chunk.front()) + " & " + Hex(mask) + ") != 0) {\n";
        indent = "    ";
      }
      for (const Field* field : chunk) {
        out += indent + "if (" + PresenceExpr(m, *field, "") + ") total += " + SingularSize(*field) + ";\n";
      }
      if (indent.size() > 2) out += "  }\n";
    }
    out += "  return ::veltra::tarvex::Message::AddUnknownFieldsSizeAndCache(*this, total, &_cached_size_);\n}\n\n";
    if (required.size() >= 2) {
      out += "uint64_t " + c + "::PresentRequiredFieldsSize() const {\n  uint64_t total = 0;\n";
      for (const Field* field : required) {
        out += "  if (" + PresenceExpr(m, *field, "") + ") total += " + SingularSize(*field) + ";\n";
      }
      out += "  return total;\n}\n\n";
    }
  }

  // WriteFields.
  out += "uint8_t* " + c + "::WriteFields(uint8_t* target, ::veltra::tarvex::internal::ChunkedSerializeOutput* output) const {\n";
  if (m.message_set) {
    out += "  target = _extensions_.WriteMessageSetItems(&" + DefaultInstanceName(*m.message) +
           ".instance, target, output);\n";
    out += "  target = " + UnknownFields() + ".WriteMessageSetItems(target, output);\n";
    out += "  return target;\n}\n\n";
    return out;
  }
  std::vector<NumberRange> ranges = m.message->extension_ranges;
  std::sort(ranges.begin(), ranges.end(),
            [](const NumberRange& a, const NumberRange& b) { return a.start < b.start; });
  size_t next_range = 0;
  auto flush_ranges = [&](int64_t below) {
    if (next_range >= ranges.size() || ranges[next_range].start >= below) return;
    int64_t start = ranges[next_range].start;
    int64_t end = 0;
    while (next_range < ranges.size() && ranges[next_range].start < below) {
      end = std::max(end, ranges[next_range].end + 1);
      ++next_range;
    }
    out += WriteExtensions(m, start, end);
  };
  for (const Field* field : m.ByNumber()) {
    flush_ranges(field->number);
    out += field->is_repeated() ? WriteRepeated(m, *field) : WriteSingular(m, *field);
  }
  flush_ranges(INT64_MAX);
  out += "  if (TVX_PREDICT_FALSE(internal_metadata_.have_unknown_fields())) {\n    target = " + UnknownFields() +
         ".WriteToBuffer(target, output);\n  }\n";
  out += "  return target;\n}\n\n";
  return out;
}

}  // namespace tvxgen
