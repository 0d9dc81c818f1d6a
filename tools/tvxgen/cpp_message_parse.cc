// ParseFields of a generated message class: a loop over tags with a switch
// on the field number, one- and two-byte tags and varints and fixed-width
// values read inline, runs of a repeated field read without leaving its
// case, and direct calls into the sub-types' parsers.
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tools/tvxgen/cpp_field.h"
#include "tools/tvxgen/cpp_map_field.h"
#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/cpp_names.h"
#include "tools/tvxgen/cpp_oneof.h"
#include "tools/tvxgen/cpp_printer.h"
#include "tools/tvxgen/layout.h"

namespace tvxgen {

namespace {

constexpr char kInternal[] = "::veltra::tarvex::internal::";

// In types of fewer fields than this, a generated loop's entry tests the
// tags of its first two fields before the switch, and each field the tags of
// the next two. Measured (tools/bench_compare.py --cpu auto --statistic best
// --repetitions 3, two runs each, against the loops that test only the next
// field after a singular one): dataset 4, whose generated loops are all
// types of under 10 fields, parse_reuse 0.97-0.99x the walk with the first
// field tested at the entry, 1.00-1.02x with two at the entry and after
// each field, against 0.92-0.96x (32,832 instructions and 1,204 mispredicts
// a payload against 33,248 and 1,254). In every type, dataset 1 tvx3
// parse_reuse lost 2-3%: its 41-field type's loop grew past the point where
// the compiler inlines its UTF-8 checks, and types that long gain nothing.
constexpr size_t kPredictTwoFieldsBelow = 10;

std::string Hex(uint32_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "0x%xu", value);
  return buffer;
}

// The input's parse of a length-delimited sub-message field. An empty
// sub-message is stepped over without its field loop, so for a type with
// required fields (none of which it holds) the input must report them.
std::string ParseMessageCall(const CppMessage& m, const Field& field) {
  return m.facts->HasRequiredFields(SubMessageType(field)) ? "ParseMessageWithRequiredFields"
                                                           : "ParseMessage";
}

// Returns null when the step before failed.
void PrintFail(CppPrinter* p) {
  p->Print("if (TVX_PREDICT_FALSE(ptr == nullptr)) return nullptr;\n");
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

// Reads one scalar value at ptr and stores it with
// "<store_prefix><value><store_suffix>;", then the statement `on_store` (if
// any). A closed enum's unknown value goes to the unknown fields instead.
void PrintReadScalar(CppPrinter* p, const CppMessage& m, const Field& field,
                     const std::string& store_prefix, const std::string& store_suffix,
                     const std::string& on_store) {
  const int width = FixedWidth(field);
  if (width != 0) {
    p->Print(
        "$type$ value;\n"
        "std::memcpy(&value, ptr, $width$);\n"
        "ptr += $width$;\n"
        "$prefix$value$suffix$;\n"
        "$on_store$\n",
        {{"type", ScalarCppType(field)},
         {"width", width},
         {"prefix", store_prefix},
         {"suffix", store_suffix},
         {"on_store", on_store}});
    return;
  }
  p->Print(
      "uint64_t value;\n"
      "ptr = $internal$ReadVarint64(ptr, &value);\n",
      {{"internal", kInternal}});
  PrintFail(p);
  if (field.type == FieldType::kEnum && !m.tvx3) {
    p->Print(
        "if (TVX_PREDICT_TRUE($enum$_IsKnownValue(static_cast<int>(value)))) {\n"
        "  $prefix$static_cast<int>(value)$suffix$;\n"
        "  $on_store$\n"
        "} else {\n"
        "  $unknown$->AppendVarint($number$, value);\n"
        "}\n",
        {{"enum", QualifiedEnumName(*field.enum_type)},
         {"prefix", store_prefix},
         {"suffix", store_suffix},
         {"on_store", on_store},
         {"unknown", UnknownSet()},
         {"number", field.number}});
    return;
  }
  p->Print(
      "$prefix$$value$$suffix$;\n"
      "$on_store$\n",
      {{"prefix", store_prefix},
       {"value", FromVarint(field)},
       {"suffix", store_suffix},
       {"on_store", on_store}});
}

// Tests whether the bytes at ptr are the field's tag again.
std::string NextTagIs(uint32_t tag) {
  if (tag < 0x80) return "static_cast<uint8_t>(*ptr) == " + Hex(tag);
  const uint32_t low = (tag & 0x7f) | 0x80;
  const uint32_t high = tag >> 7;
  return "::veltra::tarvex::internal::LoadTwoBytes(ptr) == " + Hex(low | (high << 8));
}

// The fields whose tags are tested, in order, after `field` (null: at the
// loop's entry) before the switch: those of one- and two-byte tags among the
// next in number order, two of them in a type of few fields (where optional
// fields are as often absent as present), else one, and none at the entry.
std::vector<const Field*> Predicted(const CppMessage& m, const Field* field) {
  const bool small = m.ByNumber().size() < kPredictTwoFieldsBelow;
  std::vector<const Field*> predicted;
  if (field == nullptr && !small) return predicted;
  const Field* next = field == nullptr ? m.ByNumber().front() : m.NextByNumber(*field);
  for (int i = small ? 2 : 1; i > 0 && next != nullptr; --i, next = m.NextByNumber(*next)) {
    if (VarintSize(ExpectedTag(*next, *m.file)) <= 2) predicted.push_back(next);
  }
  return predicted;
}

std::string CaseLabel(const Field& field) { return "field_" + std::to_string(field.number); }

// Writers emit fields in number order, so after a singular field or the
// last element of a repeated one the next declared field is the likeliest:
// when its tag follows, jump straight to its case instead of through the
// end test, the tag read and the switch.
// Below limit_end() the end test could only have said "go on".
void PrintJumpIfNext(CppPrinter* p, const CppMessage& m, const Field& next) {
  const uint32_t tag = ExpectedTag(next, *m.file);
  p->Print(
      "if (TVX_PREDICT_TRUE(ptr < input->limit_end()) && $next_tag_is$) {\n"
      "  ptr += $size$;\n"
      "  tag = $tag$;\n"
      "  goto $label$;\n"
      "}\n",
      {{"next_tag_is", NextTagIs(tag)},
       {"size", VarintSize(tag)},
       {"tag", Hex(tag)},
       {"label", CaseLabel(next)}});
}

void PrintContinueWithNext(CppPrinter* p, const CppMessage& m, const Field& field) {
  for (const Field* next : Predicted(m, &field)) PrintJumpIfNext(p, m, *next);
  p->Print("continue;\n");
}

// Reads elements as long as the next tag is the field's again (for tags of
// one or two bytes), then continues with the next field, predicted as after
// a singular field.
void PrintRepeatLoop(CppPrinter* p, const CppMessage& m, const Field& field, uint32_t tag,
                     const std::function<void()>& print_element) {
  const int size = VarintSize(tag);
  if (size > 2) {
    print_element();
    PrintContinueWithNext(p, m, field);
    return;
  }
  p->Print("while (true) {\n");
  {
    auto indent = p->WithIndent();
    print_element();
    p->Print("if (TVX_PREDICT_FALSE(ptr >= input->limit_end()) || !($next_tag_is$)) break;\n",
             {{"next_tag_is", NextTagIs(tag)}});
    p->Print("ptr += $size$;\n", {{"size", size}});
  }
  p->Print("}\n");
  PrintContinueWithNext(p, m, field);
}

void PrintUtf8Check(CppPrinter* p, const CppMessage& m, const Field& field,
                    const std::string& string) {
  if (!m.tvx3 || field.type != FieldType::kString) return;
  p->Print(
      "const bool utf8_ok = $internal$CheckParsedUtf8($string$->data(), "
      "static_cast<int>($string$->size()), "
      "\"$full_name$\");\n"
      "if (TVX_PREDICT_FALSE(!utf8_ok)) return nullptr;\n",
      {{"internal", kInternal}, {"string", string}, {"full_name", field.full_name}});
}

// The value of a oneof member whose tag matched. A scalar is read before
// the oneof switches to it: a closed enum's unknown number leaves the oneof
// as it was.
void PrintOneofMemberValue(CppPrinter* p, const CppMessage& m, const Field& field) {
  const std::string member = FieldMember(field);
  const std::string switch_to = OneofSwitchTo(m, field, "arena");
  switch (KindOf(field)) {
    case FieldKind::kScalar:
      PrintReadScalar(p, m, field, "const " + ScalarCppType(field) + " parsed = ", "",
                      switch_to + member + " = parsed;");
      return;
    case FieldKind::kString:
      p->Print(
          "$switch_to$"
          "ptr = $internal$ParseSingularStringField(&$member$, arena, ptr, input);\n",
          {{"switch_to", switch_to}, {"internal", kInternal}, {"member", member}});
      if (m.tvx3 && field.type == FieldType::kString) {
        p->Print("const std::string* value = &$member$.Get();\n", {{"member", member}});
        PrintUtf8Check(p, m, field, "value");
      }
      PrintFail(p);
      return;
    case FieldKind::kMessage:
      p->Print(
          "$switch_to$"
          "ptr = input->$parse$($member$, ptr);\n",
          {{"switch_to", switch_to}, {"parse", ParseMessageCall(m, field)}, {"member", member}});
      PrintFail(p);
      return;
    case FieldKind::kGroup:
      p->Print(
          "$switch_to$"
          "ptr = input->ParseGroupMessage($member$, tag, ptr);\n",
          {{"switch_to", switch_to}, {"member", member}});
      PrintFail(p);
      return;
  }
}

// The value of a singular field whose tag matched.
void PrintSingularValue(CppPrinter* p, const CppMessage& m, const Field& field) {
  if (InDeclaredOneof(field)) {
    PrintOneofMemberValue(p, m, field);
    return;
  }
  const std::string member = FieldMember(field);
  const std::string set_bit =
      m.HasPresenceBit(field) ? m.HasWord(field) + " |= " + m.HasMask(field) + ";" : "";
  switch (KindOf(field)) {
    case FieldKind::kScalar:
      PrintReadScalar(p, m, field, member + " = ", "", set_bit);
      return;
    case FieldKind::kString:
      p->Print("$set_bit$\n", {{"set_bit", set_bit}});
      if (HasLazyDefault(field)) {
        p->Print(
            "std::string* value = $member$.MutableLazyDefault($default$, arena);\n"
            "ptr = $internal$ParseStringField(value, ptr, input);\n",
            {{"member", member}, {"default", LazyDefaultName(field)}, {"internal", kInternal}});
        PrintUtf8Check(p, m, field, "value");
      } else {
        // The runtime's one copy of the read keeps large schemas' code small.
        p->Print("ptr = $internal$ParseSingularStringField(&$member$, arena, ptr, input);\n",
                 {{"internal", kInternal}, {"member", member}});
        if (m.tvx3 && field.type == FieldType::kString) {
          p->Print("const std::string* value = &$member$.Get();\n", {{"member", member}});
          PrintUtf8Check(p, m, field, "value");
        }
      }
      PrintFail(p);
      return;
    case FieldKind::kMessage:
    case FieldKind::kGroup:
      p->Print(
          "$set_bit$\n"
          "if ($member$ == nullptr) $member$ = $new_sub$;\n",
          {{"set_bit", set_bit}, {"member", member}, {"new_sub", NewSubMessageExpr(m, field, "arena")}});
      if (KindOf(field) == FieldKind::kMessage) {
        p->Print("ptr = input->$parse$($member$, ptr);\n",
                 {{"parse", ParseMessageCall(m, field)}, {"member", member}});
      } else {
        p->Print("ptr = input->ParseGroupMessage($member$, tag, ptr);\n", {{"member", member}});
      }
      PrintFail(p);
      return;
  }
}

void PrintSingularCase(CppPrinter* p, const CppMessage& m, const Field& field) {
  p->Print("if (TVX_PREDICT_TRUE(tag == $tag$)) {\n",
           {{"tag", Hex(MakeTag(field, ValueWireType(field)))}});
  {
    auto indent = p->WithIndent();
    PrintSingularValue(p, m, field);
    PrintContinueWithNext(p, m, field);
  }
  p->Print(
      "}\n"
      "break;\n");
}

// A repeated scalar accepts both its packed and its element-by-element
// form; the one it is written in is tested first.
void PrintRepeatedScalarCase(CppPrinter* p, const CppMessage& m, const Field& field) {
  const std::string member = FieldMember(field);
  auto print_packed = [&] {
    if (field.type == FieldType::kEnum && !m.tvx3) {
      p->Print(
          "ptr = $internal$ParsePackedEnumValidated(input, ptr, "
          "$internal$PackedEnumTarget{&$member$, "
          "&$enum$_IsKnownValue, &internal_metadata_, $number$});\n",
          {{"internal", kInternal},
           {"member", member},
           {"enum", QualifiedEnumName(*field.enum_type)},
           {"number", field.number}});
    } else {
      p->Print("ptr = $internal$$reader$(&$member$, ptr, input);\n",
               {{"internal", kInternal}, {"reader", PackedReader(field)}, {"member", member}});
    }
    PrintFail(p);
  };
  auto print_element = [&] {
    p->Print("{\n");
    {
      auto indent = p->WithIndent();
      PrintReadScalar(p, m, field, member + ".Add(", ")", "");
    }
    p->Print("}\n");
  };
  const uint32_t element_tag = MakeTag(field, ValueWireType(field));
  const uint32_t packed_tag = MakeTag(field, kWireLength);
  const bool packed = IsPacked(field, *m.file);
  const std::function<void()> first_body =
      packed ? std::function<void()>(print_packed) : print_element;
  const std::function<void()> second_body =
      packed ? std::function<void()>(print_element) : print_packed;
  p->Print("if (TVX_PREDICT_TRUE(tag == $tag$)) {\n",
           {{"tag", Hex(packed ? packed_tag : element_tag)}});
  {
    auto indent = p->WithIndent();
    PrintRepeatLoop(p, m, field, packed ? packed_tag : element_tag, first_body);
  }
  p->Print("}\n");
  p->Print("if (tag == $tag$) {\n", {{"tag", Hex(packed ? element_tag : packed_tag)}});
  {
    auto indent = p->WithIndent();
    second_body();
    p->Print("continue;\n");
  }
  p->Print(
      "}\n"
      "break;\n");
}

void PrintRepeatedCase(CppPrinter* p, const CppMessage& m, const Field& field) {
  const FieldKind kind = KindOf(field);
  if (kind == FieldKind::kScalar) {
    PrintRepeatedScalarCase(p, m, field);
    return;
  }
  const std::string member = FieldMember(field);
  const uint32_t tag = MakeTag(field, ValueWireType(field));
  if (kind == FieldKind::kString) {
    // The runtime reads the whole run of elements.
    const bool check_utf8 = m.tvx3 && field.type == FieldType::kString;
    p->Print("if (TVX_PREDICT_TRUE(tag == $tag$)) {\n", {{"tag", Hex(tag)}});
    {
      auto indent = p->WithIndent();
      p->Print("ptr = $internal$ParseRepeatedStringField(&$member$, $tag$, ptr, input, $name$);\n",
               {{"internal", kInternal},
                {"member", member},
                {"tag", Hex(tag)},
                {"name", check_utf8 ? "\"" + field.full_name + "\"" : "nullptr"}});
      PrintFail(p);
      PrintContinueWithNext(p, m, field);
    }
    p->Print(
        "}\n"
        "break;\n");
    return;
  }
  auto print_element = [&] {
    if (kind == FieldKind::kMessage) {
      p->Print("ptr = input->$parse$($member$.Add(), ptr);\n",
               {{"parse", ParseMessageCall(m, field)}, {"member", member}});
    } else {
      p->Print("ptr = input->ParseGroupMessage($member$.Add(), tag, ptr);\n", {{"member", member}});
    }
    PrintFail(p);
  };
  p->Print("if (TVX_PREDICT_TRUE(tag == $tag$)) {\n", {{"tag", Hex(tag)}});
  {
    auto indent = p->WithIndent();
    PrintRepeatLoop(p, m, field, tag, print_element);
  }
  p->Print(
      "}\n"
      "break;\n");
}

// The test of a type's required fields as its field loop ends, which
// reports a missing one to the input (so that the parse entry points walk
// the result for IsInitialized); empty for a type without them.
std::string RequiredFieldsCheck(const CppMessage& m) {
  std::string missing;
  for (const auto& [word, mask] : m.RequiredMasks()) {
    if (!missing.empty()) missing += " ||\n    ";
    missing += "(_has_bits_[" + std::to_string(word) + "] & " + Hex(mask) + ") != " + Hex(mask);
  }
  if (missing.empty()) return "";
  return "if (TVX_PREDICT_FALSE(" + missing + ")) {\n  input->NoteRequiredFieldsUnverified();\n}\n";
}

// The loop's end on a tag that ends it.
void PrintEndTag(CppPrinter* p, const CppMessage& m) {
  const std::string check = RequiredFieldsCheck(m);
  if (check.empty()) {
    p->Print("if (input->EndsFieldLoop(tag)) return ptr;\n");
    return;
  }
  p->Print("if (input->EndsFieldLoop(tag)) {\n");
  {
    auto indent = p->WithIndent();
    p->Print("$check$return ptr;\n", {{"check", check}});
  }
  p->Print("}\n");
}

// Tags outside the fields: an end of group or of input stops the loop,
// extension numbers go to the extension set, anything else to the unknown
// fields.
void PrintOtherTags(CppPrinter* p, const CppMessage& m, const std::string& self_default) {
  PrintEndTag(p, m);
  if (HasExtensionRanges(*m.message)) {
    std::string test;
    for (const NumberRange& range : m.message->extension_ranges) {
      if (!test.empty()) test += " ||\n    ";
      test += "(number >= " + std::to_string(range.start) + "u && number < " +
              std::to_string(range.end + 1) + "u)";
    }
    p->Print(
        "const uint32_t number = tag >> 3;\n"
        "if ($test$) {\n"
        "  ptr = _extensions_.ParseExtensionOrUnknown(tag, ptr, $self_default$, "
        "&internal_metadata_, input);\n",
        {{"test", test}, {"self_default", self_default}});
    {
      auto indent = p->WithIndent();
      PrintFail(p);
      p->Print("continue;\n");
    }
    p->Print("}\n");
  }
  p->Print("ptr = $internal$ParseIntoUnknownFields(tag, $unknown$, ptr, input);\n",
           {{"internal", kInternal}, {"unknown", UnknownSet()}});
  PrintFail(p);
}

}  // namespace

void EmitParse(const CppMessage& m, CppPrinter* p) {
  if (m.zero_fields) return;
  if (m.table_parsed) {
    EmitTableParse(m, p);
    return;
  }
  const std::string self_default = "&" + DefaultInstanceName(*m.message) + ".instance";
  p->Print(
      "$group$const char* $cls$::ParseFields(const char* ptr, $internal$ChunkedParseInput* input) {\n",
      {{"cls", m.cls}, {"internal", kInternal}, {"group", m.CodeGroup("parse")}});
  if (m.message_set) {
    p->Print(
        "  return _extensions_.ParseMessageSetBody(ptr, $self_default$, &internal_metadata_, "
        "input);\n"
        "}\n"
        "\n",
        {{"self_default", self_default}});
    return;
  }
  const std::vector<const Field*>& fields = m.ByNumber();
  // A type of few fields is mostly a short sub-message, whose loop runs for
  // a field or two, and writers start it with its first present field: when
  // a predicted one's tag comes first, go straight to its case.
  const std::vector<const Field*> at_entry =
      fields.empty() ? std::vector<const Field*>() : Predicted(m, nullptr);
  p->Print(
      "  [[maybe_unused]] ::veltra::tarvex::Arena* const arena = GetArena();\n"
      "  uint32_t tag;\n"
      "  $entry_note$\n",
      {{"entry_note", MapEntryParseNote(m)}});
  {
    auto indent = p->WithIndent();
    for (const Field* field : at_entry) PrintJumpIfNext(p, m, *field);
  }
  // The cases some prediction jumps to.
  std::set<const Field*> targets(at_entry.begin(), at_entry.end());
  for (const Field* field : fields) {
    for (const Field* next : Predicted(m, field)) targets.insert(next);
  }
  p->Print("  while (!input->AtEnd(&ptr)) {\n");
  {
    auto loop = p->WithIndent();
    auto body = p->WithIndent();
    p->Print("ptr = $internal$ReadTag(ptr, &tag);\n", {{"internal", kInternal}});
    PrintFail(p);
    p->Print("switch (tag >> 3) {\n");
    for (size_t i = 0; i < fields.size(); ++i) {
      const Field* field = fields[i];
      p->Print("case $number$: {  // $name$\n", {{"number", field->number}, {"name", field->name}});
      {
        auto indent = p->WithIndent();
        if (targets.count(field) != 0) {
          p->Print("$label$:\n", {{"label", CaseLabel(*field)}});
        }
        if (field->is_repeated()) {
          PrintRepeatedCase(p, m, *field);
        } else {
          PrintSingularCase(p, m, *field);
        }
      }
      p->Print("}\n");
    }
    PrintMapParseCases(p, m);
    p->Print(
        "default:\n"
        "  break;\n"
        "}\n");
    PrintOtherTags(p, m, self_default);
  }
  p->Print("  }\n");
  {
    auto indent = p->WithIndent();
    p->Print("$check$return ptr;\n", {{"check", RequiredFieldsCheck(m)}});
  }
  p->Print(
      "}\n"
      "\n");
}

}  // namespace tvxgen
