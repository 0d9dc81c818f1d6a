// ByteSize and WriteFields of a generated message class. ByteSize caches
// the sizes (the message's, every sub-message's and the packed data sizes)
// that WriteFields then uses for length prefixes, and to skip the call into
// a sub-message or group whose cached size is 0 (it writes nothing).
#include <algorithm>
#include <cstdio>
#include <set>

#include "tools/tvxgen/cpp_field.h"
#include "tools/tvxgen/cpp_map_field.h"
#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/cpp_names.h"
#include "tools/tvxgen/cpp_oneof.h"
#include "tools/tvxgen/cpp_printer.h"

namespace tvxgen {

namespace {

constexpr char kUfs[] = "::veltra::tarvex::UnknownFieldSet";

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
      return "::veltra::tarvex::internal::WireFormatLite::VarintSize64(static_cast<uint64_t>(static_cast<int64_t>(" + expr + ")))";
    case FieldType::kUint32:
      return "::veltra::tarvex::internal::WireFormatLite::VarintSize32(" + expr + ")";
    case FieldType::kSint32:
      return "::veltra::tarvex::internal::WireFormatLite::VarintSize32(::veltra::tarvex::internal::WireFormatLite::ZigZagEncode32(" + expr + "))";
    case FieldType::kSint64:
      return "::veltra::tarvex::internal::WireFormatLite::VarintSize64(::veltra::tarvex::internal::WireFormatLite::ZigZagEncode64(" + expr + "))";
    case FieldType::kBool:
      return "1";
    default:
      return "::veltra::tarvex::internal::WireFormatLite::VarintSize64(static_cast<uint64_t>(" + expr + "))";
  }
}

// Code writing the varint value `expr` at target, one unindented line: with
// compact writers a one-byte value inline and longer ones out of line, else
// the whole byte loop inline.
std::string WriteVarintCode(const CppMessage& m, const Field& field, const std::string& expr) {
  std::string value;
  bool is32 = false;
  switch (field.type) {
    case FieldType::kBool:
      return "*target++ = " + expr + " ? 1 : 0;\n";
    case FieldType::kUint32:
      value = expr;
      is32 = true;
      break;
    case FieldType::kSint32:
      value = "::veltra::tarvex::internal::WireFormatLite::ZigZagEncode32(" + expr + ")";
      is32 = true;
      break;
    case FieldType::kSint64:
      value = "::veltra::tarvex::internal::WireFormatLite::ZigZagEncode64(" + expr + ")";
      break;
    case FieldType::kInt32:
    case FieldType::kEnum:
      value = "static_cast<uint64_t>(static_cast<int64_t>(" + expr + "))";
      break;
    default:
      value = "static_cast<uint64_t>(" + expr + ")";
      break;
  }
  if (!m.compact_writers) {
    return std::string("target = ::veltra::tarvex::internal::WriteVarint") + (is32 ? "32" : "64") +
           "ToArray(" + value + ", target);\n";
  }
  return "target = ::veltra::tarvex::internal::WriteVarintValue(" + value + ", target, output);\n";
}

// Code writing the value `expr` (varint or fixed-width) at target.
void PrintWriteValue(CppPrinter* p, const CppMessage& m, const Field& field,
                     const std::string& expr) {
  const int width = FixedWidth(field);
  if (width == 0) {
    p->Print("$write$", {{"write", WriteVarintCode(m, field, expr)}});
    return;
  }
  p->Print(
      "{\n"
      "  const $type$ fixed_value = $expr$;\n"
      "  std::memcpy(target, &fixed_value, $width$);\n"
      "  target += $width$;\n"
      "}\n",
      {{"type", ScalarCppType(field)}, {"expr", expr}, {"width", width}});
}

// The varint bytes of `tag` as one integer literal, first byte lowest, for
// the writers that take a tag and its size as a template argument.
std::string TagBytesLiteral(uint32_t tag) {
  uint64_t bytes = 0;
  int shift = 0;
  while (tag >= 0x80) {
    bytes |= static_cast<uint64_t>((tag & 0x7f) | 0x80) << shift;
    tag >>= 7;
    shift += 8;
  }
  bytes |= static_cast<uint64_t>(tag) << shift;
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "0x%llxu", static_cast<unsigned long long>(bytes));
  return buffer;
}

// Room for the next value, then its tag as constant bytes.
void PrintTag(CppPrinter* p, uint32_t tag) {
  p->Print("target = output->MakeRoom(target);\n");
  PrintConstantBytes(p, tag);
}

std::string StringValue(const Field& field) {
  const std::string member = FieldMember(field);
  return HasLazyDefault(field) ? member + ".Get(" + LazyDefaultName(field) + ")" : member + ".Get()";
}

// The has-bit words are read once per ByteSize / WriteFields into locals:
// the writers store through a byte pointer, which the compiler must assume
// may alias the message, so a test of `_has_bits_[w]` reloads the word for
// every field.
std::string HasWordLocal(int word) { return "has_bits" + std::to_string(word); }

// Declares the locals of every word that holds a singular field's bit (all
// of them are tested by both ByteSize and WriteFields).
void PrintHasWordLocals(CppPrinter* p, const CppMessage& m) {
  std::set<int> words;
  for (const Field* field : m.WithHasBitInLayoutOrder()) words.insert(m.HasBit(*field) / 32);
  for (int word : words) {
    p->Print("const uint32_t $local$ = _has_bits_[$word$];\n",
             {{"local", HasWordLocal(word)}, {"word", word}});
  }
}

// The presence test of a singular field, through the has-bit locals.
std::string Present(const CppMessage& m, const Field& field) {
  if (!m.HasPresenceBit(field)) return PresenceExpr(m, field, "");
  return "(" + HasWordLocal(m.HasBit(field) / 32) + " & " + m.HasMask(field) + ") != 0";
}

// Whether ByteSize and WriteFields handle the field masked by its has-bit
// instead of testing the bit (see CppMessage::PresenceVaries). That needs a
// value that is always readable: a string field without a lazy default
// always points at a string, the empty default when unset.
bool SizedWithoutBranch(const CppMessage& m, const Field& field) {
  if (!m.PresenceVaries() || !m.HasPresenceBit(field)) return false;
  switch (KindOf(field)) {
    case FieldKind::kScalar:
      return true;
    case FieldKind::kString:
      return !HasLazyDefault(field);
    default:
      return false;
  }
}

// Size of a present singular field, as an expression.
std::string SingularSize(const Field& field) {
  const int tag_size = VarintSize(MakeTag(field, 0));
  const std::string member = FieldMember(field);
  const std::string ts = std::to_string(tag_size);
  switch (KindOf(field)) {
    case FieldKind::kString:
      return ts + " + ::veltra::tarvex::internal::WireFormatLite::VarintSize32(static_cast<uint32_t>(" + StringValue(field) + ".size())) + " +
             StringValue(field) + ".size()";
    case FieldKind::kMessage: {
      const std::string sub = QualifiedClassName(SubMessageType(field));
      return "::veltra::tarvex::internal::MessageSize(" + ts + ", " + member + "->" + sub + "::ByteSize())";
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

// The size of a repeated field's elements, added to `total`.
void PrintRepeatedSizeBody(CppPrinter* p, const CppMessage& m, const Field& field) {
  const int tag_size = VarintSize(MakeTag(field, 0));
  const int width = FixedWidth(field);
  const std::string member = FieldMember(field);
  const std::string ts = std::to_string(tag_size);
  switch (KindOf(field)) {
    case FieldKind::kScalar: {
      const bool packed = IsPacked(field, *m.file);
      if (packed && width != 0) {
        p->Print(
            "const uint64_t count = static_cast<uint64_t>($member$.Size());\n"
            "if (count != 0) {\n"
            "  const uint64_t data = count * $width$;\n",
            {{"member", member}, {"width", width}});
        p->Print("  total += $ts$ + ::veltra::tarvex::internal::WireFormatLite::VarintSize32(static_cast<uint32_t>(data)) + data;\n",
                 {{"ts", ts}});
        p->Print("}\n");
      } else if (packed) {
        // A bool takes one byte whatever its value.
        p->Print(
            field.type == FieldType::kBool
                ? "const uint64_t data = static_cast<uint64_t>($member$.Size());\n"
                : "uint64_t data = 0;\n"
                  "for (const auto value : $member$) data += $size$;\n",
            {{"member", member}, {"size", VarintSizeExpr(field, "value")}});
        p->Print("$member$cached_byte_size_.Set(static_cast<int32_t>(data));\n", {{"member", member}});
        p->Print(
            "if (data != 0) total += $ts$ + ::veltra::tarvex::internal::WireFormatLite::VarintSize32(static_cast<uint32_t>(data)) + data;\n",
            {{"ts", ts}});
      } else if (width != 0 || field.type == FieldType::kBool) {
        p->Print("total += static_cast<uint64_t>($member$.Size()) * $each$;\n",
                 {{"member", member}, {"each", tag_size + (width != 0 ? width : 1)}});
      } else {
        p->Print(
            "total += static_cast<uint64_t>($member$.Size()) * $ts$;\n"
            "for (const auto value : $member$) total += $size$;\n",
            {{"member", member}, {"ts", ts}, {"size", VarintSizeExpr(field, "value")}});
      }
      return;
    }
    case FieldKind::kString:
      if (!m.compact_writers) {
        p->Print(
            "total += static_cast<uint64_t>($member$.Size()) * $ts$;\n"
            "for (const std::string& value : $member$) total += "
            "::veltra::tarvex::internal::WireFormatLite::VarintSize32(static_cast<uint32_t>(value.size())) + "
            "value.size();\n",
            {{"member", member}, {"ts", ts}});
        return;
      }
      p->Print(
          "if ($member$.Size() != 0) total += ::veltra::tarvex::internal::RepeatedStringsSize($ts$, $member$);\n",
          {{"member", member}, {"ts", ts}});
      return;
    case FieldKind::kMessage:
      if (!m.compact_writers) {
        p->Print(
            "total += static_cast<uint64_t>($member$.Size()) * $ts$;\n"
            "for (const $sub$& value : $member$) {\n"
            "  const uint64_t n = value.$sub$::ByteSize();\n"
            "  total += n + ::veltra::tarvex::internal::WireFormatLite::VarintSize32(static_cast<uint32_t>(n));\n"
            "}\n",
            {{"member", member}, {"ts", ts}, {"sub", QualifiedClassName(SubMessageType(field))}});
        return;
      }
      p->Print(
          "if ($member$.Size() != 0) total += ::veltra::tarvex::internal::RepeatedSubMessagesSize($ts$, $member$);\n",
          {{"member", member}, {"ts", ts}});
      return;
    case FieldKind::kGroup:
      p->Print(
          "total += static_cast<uint64_t>($member$.Size()) * $each$;\n"
          "for (const $sub$& value : $member$) total += value.$sub$::ByteSize();\n",
          {{"member", member},
           {"each", 2 * tag_size},
           {"sub", QualifiedClassName(SubMessageType(field))}});
      return;
  }
}

void PrintRepeatedSize(CppPrinter* p, const CppMessage& m, const Field& field) {
  p->Print("{  // $name$\n", {{"name", field.name}});
  {
    auto indent = p->WithIndent();
    PrintRepeatedSizeBody(p, m, field);
  }
  p->Print("}\n");
}

// Checks the tvx3 string `value` before it is written: invalid UTF-8 is
// logged with the field's name and written all the same.
void PrintSerializeUtf8Check(CppPrinter* p, const Field& field) {
  p->Print(
      "::veltra::tarvex::internal::WireFormatLite::CheckUtf8OrLog(value.data(), "
      "static_cast<int>(value.size()), "
      "::veltra::tarvex::internal::WireFormatLite::UTF8_SERIALIZE, "
      "\"$full_name$\");\n",
      {{"full_name", field.full_name}});
}

// Writes a present singular field.
void PrintWriteSingularBody(CppPrinter* p, const CppMessage& m, const Field& field) {
  const std::string member = FieldMember(field);
  const uint32_t tag = MakeTag(field, ValueWireType(field));
  switch (KindOf(field)) {
    case FieldKind::kScalar:
      PrintTag(p, tag);
      PrintWriteValue(p, m, field, member);
      return;
    case FieldKind::kString:
      p->Print("const std::string& value = $value$;\n", {{"value", StringValue(field)}});
      if (m.tvx3 && field.type == FieldType::kString) PrintSerializeUtf8Check(p, field);
      p->Print(
          m.compact_writers
              ? "target = ::veltra::tarvex::internal::WriteString<$tag_size$>($tag$, $number$, value, target, output);\n"
              : "target = ::veltra::tarvex::internal::WriteStringBody<$tag_size$, true>($tag$, $number$, value, target, "
                "output);\n",
          {{"number", field.number}, {"tag", TagBytesLiteral(tag)}, {"tag_size", VarintSize(tag)}});
      return;
    case FieldKind::kMessage:
      p->Print(m.compact_writers
                   ? "target = ::veltra::tarvex::internal::WriteSubMessage<$tag_size$>($tag$, *$member$, target, output);\n"
                   : "target = output->MakeRoom(target);\n"
                     "target = ::veltra::tarvex::internal::WriteSubMessageBody<$tag_size$>($tag$, *$member$, target, "
                     "output);\n",
               {{"tag_size", VarintSize(tag)}, {"tag", TagBytesLiteral(tag)}, {"member", member}});
      return;
    case FieldKind::kGroup:
      p->Print(m.compact_writers
                   ? "target = ::veltra::tarvex::internal::WriteGroup<$tag_size$>($tag$, *$member$, target, output);\n"
                   : "target = ::veltra::tarvex::internal::WriteGroupBody<$tag_size$>($tag$, *$member$, target, output);\n",
               {{"tag_size", VarintSize(tag)}, {"tag", TagBytesLiteral(tag)}, {"member", member}});
      return;
  }
}

// Whether a singular scalar field is written whether or not it is present
// and kept only when it is (see PrintScalarRun).
bool ScalarWrittenWithoutBranch(const CppMessage& m, const Field& field) {
  return !field.is_repeated() && KindOf(field) == FieldKind::kScalar && SizedWithoutBranch(m, field) &&
         field.label != Label::kRequired;
}

// The most bytes a scalar field's tag and value take.
int MaxScalarFieldBytes(const Field& field) {
  const int tag_size = VarintSize(MakeTag(field, ValueWireType(field)));
  if (FixedWidth(field) != 0) return tag_size + FixedWidth(field);
  return tag_size + (field.type == FieldType::kBool ? 1 : 10);
}

// A scalar field's tag and value written at `target` whether or not the
// field is present, the position then kept only when it is. The caller has
// checked the room for them.
void PrintWriteKeptIfPresent(CppPrinter* p, const CppMessage& m, const Field& field) {
  p->Print("uint8_t* const start = target;\n");
  PrintConstantBytes(p, MakeTag(field, ValueWireType(field)));
  PrintWriteValue(p, m, field, FieldMember(field));
  p->Print("target = ::veltra::tarvex::internal::PositionIfPresent($present$, start, target);\n",
           {{"present", Present(m, field)}});
}

void PrintWriteSingular(CppPrinter* p, const CppMessage& m, const Field& field) {
  // A string field is written without a presence branch (see
  // WriteStringIfPresent), unless it is checked as UTF-8 first; a large
  // schema's through the out-of-line form, one call per field.
  const bool utf8_checked = m.tvx3 && field.type == FieldType::kString;
  if (KindOf(field) == FieldKind::kString && SizedWithoutBranch(m, field) && !utf8_checked) {
    const uint32_t tag = MakeTag(field, ValueWireType(field));
    p->Print(
        "target = ::veltra::tarvex::internal::$writer$<$tag_size$>($present$, $tag$, $number$, "
        "$value$, target, output);  // $name$\n",
        {{"writer", m.compact_writers ? "WriteStringIfPresentOutOfLine" : "WriteStringIfPresent"},
         {"tag_size", VarintSize(tag)},
         {"present", Present(m, field)},
         {"tag", TagBytesLiteral(tag)},
         {"number", field.number},
         {"value", StringValue(field)},
         {"name", field.name}});
    return;
  }
  if (!m.compact_writers && ScalarWrittenWithoutBranch(m, field)) {
    // With room for the longest tag and value (15 bytes) the value is written
    // either way and kept only when present, as for strings; the presence
    // test is left for the rare position near the end. (Large schemas write
    // such fields in runs, see PrintScalarRun.)
    p->Print("if (TVX_PREDICT_TRUE(output->end() - target >= 16)) {  // $name$\n", {{"name", field.name}});
    {
      auto indent = p->WithIndent();
      PrintWriteKeptIfPresent(p, m, field);
    }
    p->Print("} else if ($present$) {\n", {{"present", Present(m, field)}});
  } else {
    p->Print("if ($present$) {  // $name$\n",
             {{"present", Present(m, field)}, {"name", field.name}});
  }
  {
    auto indent = p->WithIndent();
    PrintWriteSingularBody(p, m, field);
  }
  p->Print("}\n");
}

// Consecutive scalar fields of a large schema's type written without
// presence branches (these types are visited about once per message, too
// rarely for their many presence branches to stay predicted): with room
// for all of their longest tags and values, each tag and value is written
// either way and the position advances only when the field is present, so
// one room test serves the run. Near the end of the output each field is
// tested as usual.
void PrintScalarRun(CppPrinter* p, const CppMessage& m, const std::vector<const Field*>& run) {
  int room = 0;
  for (const Field* field : run) room += MaxScalarFieldBytes(*field);
  p->Print("if (TVX_PREDICT_TRUE(output->end() - target >= $room$)) {\n", {{"room", room}});
  for (const Field* field : run) {
    auto indent = p->WithIndent();
    p->Print("{  // $name$\n", {{"name", field->name}});
    {
      auto inner = p->WithIndent();
      PrintWriteKeptIfPresent(p, m, *field);
    }
    p->Print("}\n");
  }
  p->Print("} else {\n");
  for (const Field* field : run) {
    auto indent = p->WithIndent();
    PrintWriteSingular(p, m, *field);
  }
  p->Print("}\n");
}

// Writes a repeated field's elements, packed or one by one.
void PrintWriteRepeatedBody(CppPrinter* p, const CppMessage& m, const Field& field) {
  const std::string member = FieldMember(field);
  const uint32_t tag = MakeTag(field, ValueWireType(field));
  switch (KindOf(field)) {
    case FieldKind::kScalar: {
      const int width = FixedWidth(field);
      const uint32_t packed_tag = MakeTag(field, kWireLength);
      if (IsPacked(field, *m.file) && width != 0) {
        p->Print(
            "const int count = $member$.Size();\n"
            "if (count != 0) {\n",
            {{"member", member}});
        auto indent = p->WithIndent();
        PrintTag(p, packed_tag);
        p->Print(
            "const int bytes = count * $width$;\n"
            "target = "
            "::veltra::tarvex::internal::WriteVarint32ToArray(static_cast<uint32_t>(bytes), "
            "target);\n"
            "target = output->WriteRaw($member$.Data(), bytes, target);\n",
            {{"member", member}, {"width", width}});
      } else if (IsPacked(field, *m.file)) {
        p->Print(
            "const int32_t bytes = $member$cached_byte_size_.Get();\n"
            "if (bytes > 0) {\n",
            {{"member", member}});
        auto indent = p->WithIndent();
        PrintTag(p, packed_tag);
        p->Print(
            "target = "
            "::veltra::tarvex::internal::WriteVarint32ToArray(static_cast<uint32_t>(bytes), "
            "target);\n"
            "for (const auto value : $member$) {\n"
            "  target = output->MakeRoom(target);\n"
            "  $write$"
            "}\n",
            {{"member", member}, {"write", WriteVarintCode(m, field, "value")}});
      } else {
        p->Print("for (const auto value : $member$) {\n", {{"member", member}});
        auto indent = p->WithIndent();
        PrintTag(p, tag);
        PrintWriteValue(p, m, field, "value");
      }
      p->Print("}\n");
      return;
    }
    case FieldKind::kString:
      if (m.tvx3 && field.type == FieldType::kString) {
        // Every element is checked like a singular tvx3 string: invalid
        // UTF-8 is logged and written all the same.
        p->Print("for (const std::string& value : $member$) {\n", {{"member", member}});
        {
          auto indent = p->WithIndent();
          PrintSerializeUtf8Check(p, field);
          p->Print(
              "target = ::veltra::tarvex::internal::WriteStringBody<$tag_size$, false>($tag$, $number$, value, "
              "target, output);\n",
              {{"number", field.number}, {"tag", TagBytesLiteral(tag)}, {"tag_size", VarintSize(tag)}});
        }
        p->Print("}\n");
        return;
      }
      p->Print(
          m.compact_writers
              ? "if ($member$.Size() != 0) {\n"
                "  target = ::veltra::tarvex::internal::WriteRepeatedStrings<$tag_size$>($tag$, $number$, $member$, "
                "target, output);\n"
                "}\n"
              : "for (const std::string& value : $member$) {\n"
                "  target = ::veltra::tarvex::internal::WriteStringBody<$tag_size$, false>($tag$, $number$, value, "
                "target, output);\n"
                "}\n",
          {{"member", member}, {"number", field.number}, {"tag", TagBytesLiteral(tag)}, {"tag_size", VarintSize(tag)}});
      return;
    case FieldKind::kMessage:
    case FieldKind::kGroup:
      if (!m.compact_writers) {
        const bool group = KindOf(field) == FieldKind::kGroup;
        p->Print(
            "for (const $sub$& value : $member$) {\n"
            "$room$"
            "  target = ::veltra::tarvex::internal::$body$<$tag_size$>($tag$, value, target, output);\n"
            "}\n",
            {{"sub", QualifiedClassName(SubMessageType(field))},
             {"member", member},
             {"room", group ? "" : "  target = output->MakeRoom(target);\n"},
             {"body", group ? "WriteGroupBody" : "WriteSubMessageBody"},
             {"tag_size", VarintSize(tag)},
             {"tag", TagBytesLiteral(tag)}});
        return;
      }
      // The empty test stays inline: most repeated sub-message fields are
      // empty, and the call would cost more than the test.
      p->Print(
          "if ($member$.Size() != 0) {\n"
          "  target = ::veltra::tarvex::internal::$writer$<$tag_size$>($tag$, $member$, target, output);\n"
          "}\n",
          {{"member", member},
           {"tag_size", VarintSize(tag)},
           {"writer", KindOf(field) == FieldKind::kMessage ? "WriteRepeatedSubMessages" : "WriteRepeatedGroups"},
           {"tag", TagBytesLiteral(tag)}});
      return;
  }
}

void PrintWriteRepeated(CppPrinter* p, const CppMessage& m, const Field& field) {
  p->Print("{  // $name$\n", {{"name", field.name}});
  {
    auto indent = p->WithIndent();
    PrintWriteRepeatedBody(p, m, field);
  }
  p->Print("}\n");
}

// The ranges are written in ascending order, each continuing at the entry
// where the previous one stopped.
void PrintWriteExtensions(CppPrinter* p, const CppMessage& m, int64_t start, int64_t end) {
  p->Print(
      "if (_extensions_.flat_size() != 0) {\n"
      "  target = _extensions_.WriteRangeAt(&$default_instance$.instance, $start$, $end$, "
      "&extension_cursor, target, output);\n"
      "}\n",
      {{"default_instance", DefaultInstanceName(*m.message)}, {"start", start}, {"end", end}});
}

// Singular fields that are not required, in runs that share a has-bit byte
// (each field without a has-bit a run of its own).
std::vector<std::vector<const Field*>> OptionalSizeChunks(const CppMessage& m) {
  std::vector<std::vector<const Field*>> chunks;
  int last_byte = -1;
  for (const Field* field : m.SingularInLayoutOrder()) {
    if (field->label == Label::kRequired) {
      last_byte = -1;
      continue;
    }
    const bool bit = m.HasPresenceBit(*field);
    const int byte = bit ? m.HasBit(*field) / 8 : -1;
    if (chunks.empty() || byte != last_byte || !bit) chunks.emplace_back();
    chunks.back().push_back(field);
    last_byte = byte;
  }
  return chunks;
}

void PrintMessageSetByteSize(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "$group$uint64_t $cls$::ByteSize() const {\n"
      "  uint64_t total = _extensions_.MessageSetByteSize();\n"
      "  if (internal_metadata_.have_unknown_fields()) total += $unknown$.MessageSetByteSize();\n"
      "  _cached_size_.Set(static_cast<int32_t>(total));\n"
      "  return total;\n"
      "}\n"
      "\n",
      {{"cls", m.cls}, {"group", m.CodeGroup("size")}, {"unknown", UnknownFields()}});
}

// Required fields are summed without a test per field when all are
// present, which is the common case of a valid message.
void PrintRequiredSize(CppPrinter* p, const CppMessage& m) {
  const std::vector<const Field*> required = m.Required();
  if (required.size() == 1) {
    p->Print("if ($present$) total += $size$;\n", {{"present", Present(m, *required[0])},
                                                   {"size", SingularSize(*required[0])}});
    return;
  }
  if (required.size() < 2) return;
  std::string all;
  for (const auto& [word, mask] : m.RequiredMasks()) {
    if (!all.empty()) all += " && ";
    all += "(" + HasWordLocal(word) + " & " + Hex(mask) + ") == " + Hex(mask);
  }
  p->Print("if ($all$) {\n", {{"all", all}});
  for (const Field* field : required) {
    p->Print("  total += $size$;\n", {{"size", SingularSize(*field)}});
  }
  p->Print(
      "} else {\n"
      "  total += PresentRequiredFieldsSize();\n"
      "}\n");
}

// The size of each oneof's set member.
void PrintOneofSizes(CppPrinter* p, const CppMessage& m) {
  for (size_t i = 0; i < m.message->oneofs.size(); ++i) {
    const std::vector<const Field*> members = OneofMembers(*m.message, static_cast<int>(i));
    p->Print("switch ($case$()) {\n", {{"case", OneofCaseAccessor(m.message->oneofs[i])}});
    for (const Field* member : members) {
      p->Print(
          "  case $constant$:\n"
          "    total += $size$;\n"
          "    break;\n",
          {{"constant", OneofMemberConstant(*member)}, {"size", SingularSize(*member)}});
    }
    p->Print(
        "  default:\n"
        "    break;\n"
        "}\n");
  }
}

void PrintByteSize(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "$group$uint64_t $cls$::ByteSize() const {\n"
      "  uint64_t total = 0;\n",
      {{"cls", m.cls}, {"group", m.CodeGroup("size")}});
  {
    auto indent = p->WithIndent();
    PrintHasWordLocals(p, m);
    if (HasExtensionRanges(*m.message)) p->Print("total += _extensions_.ByteSize();\n");
    PrintRequiredSize(p, m);
    PrintMapSize(p, m);
    for (const Field* field : m.layout.order) {
      if (field->is_repeated()) PrintRepeatedSize(p, m, *field);
    }
    for (const auto& chunk : OptionalSizeChunks(m)) {
      // A large schema's chunk of masked sizes alone is summed without the
      // chunk's test, as its fields are written (see PrintScalarRun).
      const bool all_masked =
          m.compact_writers &&
          std::all_of(chunk.begin(), chunk.end(), [&m](const Field* field) { return SizedWithoutBranch(m, *field); });
      const bool test = chunk.size() > 1 && !all_masked;
      if (test) {
        uint32_t mask = 0;
        for (const Field* field : chunk) mask |= 1u << (m.HasBit(*field) % 32);
        p->Print("if (($word$ & $mask$) != 0) {\n",
                 {{"word", HasWordLocal(m.HasBit(*chunk.front()) / 32)}, {"mask", Hex(mask)}});
        p->Indent();
      }
      for (const Field* field : chunk) {
        if (SizedWithoutBranch(m, *field)) {
          p->Print("total += ::veltra::tarvex::internal::SizeIfPresent($word$, $mask$, $size$);\n",
                   {{"word", HasWordLocal(m.HasBit(*field) / 32)},
                    {"mask", m.HasMask(*field)},
                    {"size", SingularSize(*field)}});
        } else {
          p->Print("if ($present$) total += $size$;\n",
                   {{"present", Present(m, *field)}, {"size", SingularSize(*field)}});
        }
      }
      if (test) {
        p->Outdent();
        p->Print("}\n");
      }
    }
    PrintOneofSizes(p, m);
    p->Print(
        "return ::veltra::tarvex::Message::AddUnknownFieldsSizeAndCache(*this, total, "
        "&_cached_size_);\n");
  }
  p->Print("}\n\n");
}

void PrintPresentRequiredFieldsSize(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "uint64_t $cls$::PresentRequiredFieldsSize() const {\n"
      "  uint64_t total = 0;\n",
      {{"cls", m.cls}});
  for (const Field* field : m.Required()) {
    p->Print("  if ($present$) total += $size$;\n",
             {{"present", PresenceExpr(m, *field, "")}, {"size", SingularSize(*field)}});
  }
  p->Print(
      "  return total;\n"
      "}\n"
      "\n");
}

void PrintMessageSetWriteFields(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "$group$uint8_t* $cls$::WriteFields(uint8_t* target, "
      "::veltra::tarvex::internal::ChunkedSerializeOutput* output) "
      "const {\n"
      "  target = _extensions_.WriteMessageSetItems(&$default_instance$.instance, target, "
      "output);\n"
      "  target = $unknown$.WriteMessageSetItems(target, output);\n"
      "  return target;\n"
      "}\n"
      "\n",
      {{"cls", m.cls}, {"group", m.CodeGroup("write")},
       {"default_instance", DefaultInstanceName(*m.message)},
       {"unknown", UnknownFields()}});
}

// The most scalar fields behind one room test in WriteFields. Every field
// of a run is written, present or not, so long runs spend their work on the
// absent fields of sparse types; four keeps the room tests few without that.
constexpr size_t kScalarRunLimit = 4;

// Fields in number order, each extension range written before the first
// field above it, then the unknown fields.
void PrintWriteFields(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "$group$uint8_t* $cls$::WriteFields(uint8_t* target, "
      "::veltra::tarvex::internal::ChunkedSerializeOutput* output) "
      "const {\n",
      {{"cls", m.cls}, {"group", m.CodeGroup("write")}});
  {
    auto indent = p->WithIndent();
    PrintHasWordLocals(p, m);
    std::vector<NumberRange> ranges = m.message->extension_ranges;
    std::sort(ranges.begin(), ranges.end(),
              [](const NumberRange& a, const NumberRange& b) { return a.start < b.start; });
    if (!ranges.empty()) p->Print("uint32_t extension_cursor = 0;\n");
    size_t next_range = 0;
    // Map fields (cpp_map_field.h) go out in number order with the rest.
    size_t next_map = 0;
    auto flush_ranges = [&](int64_t below) {
      for (;;) {
        const int64_t map_number = MapNumberAt(m, next_map);
        const int64_t range_start =
            next_range < ranges.size() ? ranges[next_range].start : INT64_MAX;
        if (std::min(map_number, range_start) >= below) return;
        if (map_number < range_start) {
          PrintMapWritesBelow(p, m, std::min(range_start, below), &next_map);
          continue;
        }
        const int64_t limit = std::min(map_number, below);
        int64_t start = ranges[next_range].start;
        int64_t end = 0;
        while (next_range < ranges.size() && ranges[next_range].start < limit) {
          end = std::max(end, ranges[next_range].end + 1);
          ++next_range;
        }
        PrintWriteExtensions(p, m, start, end);
      }
    };
    const std::vector<const Field*> fields = m.ByNumber();
    for (size_t i = 0; i < fields.size(); ++i) {
      const Field* field = fields[i];
      flush_ranges(field->number);
      if (field->is_repeated()) {
        PrintWriteRepeated(p, m, *field);
        continue;
      }
      if (!m.compact_writers || !ScalarWrittenWithoutBranch(m, *field)) {
        PrintWriteSingular(p, m, *field);
        continue;
      }
      // The run ends at a field of another form or before an extension
      // range.
      std::vector<const Field*> run = {field};
      while (i + 1 < fields.size() && run.size() < kScalarRunLimit &&
             ScalarWrittenWithoutBranch(m, *fields[i + 1]) &&
             (next_range >= ranges.size() || ranges[next_range].start >= fields[i + 1]->number)) {
        run.push_back(fields[++i]);
      }
      PrintScalarRun(p, m, run);
    }
    flush_ranges(INT64_MAX);
    p->Print(
        "if (TVX_PREDICT_FALSE(internal_metadata_.have_unknown_fields())) {\n"
        "  target = $unknown$.WriteToBuffer(target, output);\n"
        "}\n"
        "return target;\n",
        {{"unknown", UnknownFields()}});
  }
  p->Print("}\n\n");
}

}  // namespace

void EmitSerialize(const CppMessage& m, CppPrinter* p) {
  if (m.zero_fields) return;
  if (IsMapEntry(*m.message)) {
    PrintMapEntrySerialize(p, m);
    return;
  }
  if (m.message_set) {
    PrintMessageSetByteSize(p, m);
    PrintMessageSetWriteFields(p, m);
    return;
  }
  PrintByteSize(p, m);
  if (m.Required().size() >= 2) PrintPresentRequiredFieldsSize(p, m);
  PrintWriteFields(p, m);
}

}  // namespace tvxgen
