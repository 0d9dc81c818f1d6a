// The parse tables of the types that parse through the runtime's shared
// table-driven field loop (--cpp_table_parse_from): one FieldParseEntry per
// field in number order. A sub-message type with a generated loop gets a
// table that names that loop, for the tables that reach it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/tvxgen/cpp_field.h"
#include "tools/tvxgen/cpp_map_field.h"
#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/cpp_names.h"
#include "tools/tvxgen/cpp_printer.h"
#include "tools/tvxgen/layout.h"

namespace tvxgen {

namespace {

constexpr char kInternal[] = "::veltra::tarvex::internal::";

std::string TableName(const Message& message) { return ClassName(message) + "_parse_table_"; }

std::string QualifiedTableName(const Message& message) {
  const std::string ns = CppNamespace(*message.file);
  return (ns.empty() ? "::" : "::" + ns + "::") + TableName(message);
}

std::string SingularScalarKind(const CppMessage& m, const Field& field) {
  switch (field.type) {
    case FieldType::kInt64:
    case FieldType::kUint64: return "kVarint64";
    case FieldType::kSint32: return "kZigZag32";
    case FieldType::kSint64: return "kZigZag64";
    case FieldType::kBool: return "kBool";
    case FieldType::kFixed32:
    case FieldType::kSfixed32:
    case FieldType::kFloat: return "kFixed32";
    case FieldType::kFixed64:
    case FieldType::kSfixed64:
    case FieldType::kDouble: return "kFixed64";
    case FieldType::kEnum: return m.tvx3 ? "kVarint32" : "kClosedEnum";
    default: return "kVarint32";  // int32, uint32
  }
}

bool ChecksUtf8(const CppMessage& m, const Field& field) {
  return m.tvx3 && field.type == FieldType::kString;
}

// {kind, aux initializer} of a field's entry.
std::pair<std::string, std::string> KindAndAux(const CppMessage& m, const Field& field) {
  const std::string name_aux = "{.field_name = \"" + field.full_name + "\"}";
  const std::string no_aux = "{.sub_table = nullptr}";
  const bool closed_enum = field.type == FieldType::kEnum && !m.tvx3;
  const std::string enum_aux =
      closed_enum ? "{.enum_is_valid = &" + QualifiedEnumName(*field.enum_type) + "_IsKnownValue}"
                  : no_aux;
  switch (KindOf(field)) {
    case FieldKind::kScalar:
      if (field.is_repeated()) return {"kRepeatedScalar", enum_aux};
      return {SingularScalarKind(m, field), enum_aux};
    case FieldKind::kString:
      if (ChecksUtf8(m, field)) {
        return {field.is_repeated() ? "kRepeatedUtf8String" : "kUtf8String", name_aux};
      }
      return {field.is_repeated() ? "kRepeatedString" : "kString", no_aux};
    case FieldKind::kMessage:
    case FieldKind::kGroup: {
      const bool group = KindOf(field) == FieldKind::kGroup;
      std::string kind = group ? "kGroup" : "kMessage";
      if (field.is_repeated()) kind = group ? "kRepeatedGroup" : "kRepeatedMessage";
      return {kind, "{.sub_table = &" + QualifiedTableName(SubMessageType(field)) + "}"};
    }
  }
  return {"kVarint32", no_aux};
}

void PrintEntries(CppPrinter* p, const CppMessage& m) {
  p->Print("static constexpr $internal$FieldParseEntry k$cls$Entries[] = {\n",
           {{"internal", kInternal}, {"cls", m.cls}});
  {
    auto indent = p->WithIndent();
    for (const Field* field : m.ByNumber()) {
      const auto [kind, aux] = KindAndAux(m, *field);
      const int has_bit = field->is_repeated() ? -1 : m.HasBit(*field);
      // The has-bit's byte of the little-endian words; without a has-bit,
      // the mask is 0 at the metadata word.
      const std::string has_offset =
          has_bit < 0 ? "offsetof(" + m.cls + ", internal_metadata_)"
                      : "offsetof(" + m.cls + ", _has_bits_) + " + std::to_string(has_bit / 8);
      char mask[16];
      std::snprintf(mask, sizeof(mask), "0x%02xu", has_bit < 0 ? 0u : 1u << (has_bit % 8));
      const uint32_t tag = ExpectedTag(*field, *m.file);
      char tag_text[16];
      std::snprintf(tag_text, sizeof(tag_text), "0x%xu", tag);
      p->Print(
          "{$tag$, static_cast<uint32_t>(offsetof($cls$, $member$)), "
          "static_cast<uint32_t>($has_offset$), $mask$, $internal$FieldParseKind::$kind$, $type$, "
          "$aux$},\n",
          {{"tag", tag_text},
           {"cls", m.cls},
           {"member", FieldMember(*field)},
           {"has_offset", has_offset},
           {"mask", mask},
           {"internal", kInternal},
           {"kind", kind},
           {"type", static_cast<int>(field->type)},
           {"aux", aux}});
    }
    p->Print("{0, 0, 0, 0, $internal$FieldParseKind::kEnd, 0, {.sub_table = nullptr}},\n",
             {{"internal", kInternal}});
  }
  p->Print("};\n");
}

// The extension ranges as sorted [start, end) pairs, touching ranges
// joined, for the parser's binary search.
std::vector<std::pair<int64_t, int64_t>> JoinedExtensionRanges(const Message& message) {
  std::vector<std::pair<int64_t, int64_t>> ranges;
  for (const NumberRange& range : message.extension_ranges) {
    ranges.emplace_back(range.start, range.end + 1);
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<int64_t, int64_t>> joined;
  for (const auto& range : ranges) {
    if (!joined.empty() && range.first <= joined.back().second) {
      joined.back().second = std::max(joined.back().second, range.second);
    } else {
      joined.push_back(range);
    }
  }
  return joined;
}

void PrintRanges(CppPrinter* p, const CppMessage& m,
                 const std::vector<std::pair<int64_t, int64_t>>& ranges) {
  p->Print("static constexpr uint32_t k$cls$ExtensionRanges[] = {", {{"cls", m.cls}});
  bool first = true;
  for (const auto& [start, end] : ranges) {
    p->Print("$sep$$start$u, $end$u", {{"sep", first ? "" : ", "}, {"start", start}, {"end", end}});
    first = false;
  }
  p->Print("};\n");
}

// What the runtime's table loop assumes of a table (table_driven_parser.h,
// whose values the generated tables assert): the size of an entry, which
// the dense index's byte offsets count in; the most entries a table holds
// (the kEnd entry included), since the offsets are 16-bit words; the
// numbers every dense index covers, those of one-byte tags.
constexpr uint32_t kFieldParseEntryBytes = 24;
constexpr uint32_t kMaxTableEntries = 0x10000 / kFieldParseEntryBytes;
constexpr uint32_t kAlwaysDenseCount = 16;

// Fields numbered below the dense count are found through the dense index,
// one 16-bit word per number: every number below kAllDenseBelow, and
// larger ones up to kMaxDenseCount while the index stays within
// kDenseWordsPerField words per field it covers. Above it, the loop looks
// a few entries ahead of the last match, then searches.
constexpr uint32_t kAllDenseBelow = 256;
constexpr uint32_t kMaxDenseCount = 2048;
constexpr uint32_t kDenseWordsPerField = 16;

uint32_t DenseCount(const CppMessage& m) {
  uint32_t count = kAlwaysDenseCount;
  uint32_t covered = 0;
  for (const Field* field : m.ByNumber()) {
    const uint32_t number = static_cast<uint32_t>(field->number);
    if (number >= kMaxDenseCount) break;
    ++covered;
    if (number < kAllDenseBelow || number < kDenseWordsPerField * covered) {
      count = std::max(count, number + 1);
    }
  }
  return count;
}

// The byte offset of each field number's entry, the kEnd entry's where no
// field has the number; the runtime makes the dense index's slots of them.
void PrintDenseIndex(CppPrinter* p, const CppMessage& m, uint32_t dense_count) {
  const std::vector<const Field*> fields = m.ByNumber();
  std::vector<size_t> index(dense_count, fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    if (static_cast<uint32_t>(fields[i]->number) < dense_count) {
      index[static_cast<size_t>(fields[i]->number)] = i;
    }
  }
  std::string values;
  for (size_t i = 0; i < index.size(); ++i) {
    values += (i == 0 ? "" : (i % 16 == 0 ? ",\n    " : ", ")) +
              std::to_string(index[i] * kFieldParseEntryBytes);
  }
  p->Print(
      "static constexpr uint16_t k$cls$DenseOffsets[] = {\n    $values$};\n"
      "static constexpr auto k$cls$DenseIndex =\n"
      "    $internal$MakeDenseIndex(k$cls$Entries, k$cls$DenseOffsets);\n",
      {{"cls", m.cls}, {"values", values}, {"internal", kInternal}});
}

// The masks of the required fields' has-bits, word by word up to the last
// word that holds one; empty for a type without required fields.
std::vector<uint32_t> RequiredMasks(const CppMessage& m) {
  std::vector<uint32_t> masks;
  for (const auto& [word, mask] : m.RequiredMasks()) {
    masks.resize(static_cast<size_t>(word) + 1, 0);
    masks.back() = mask;
  }
  return masks;
}

void PrintRequiredMasks(CppPrinter* p, const CppMessage& m, const std::vector<uint32_t>& masks) {
  std::string values;
  for (const uint32_t mask : masks) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08xu", mask);
    values += (values.empty() ? "" : ", ") + std::string(text);
  }
  p->Print("static constexpr uint32_t k$cls$RequiredMasks[] = {$values$};\n",
           {{"cls", m.cls}, {"values", values}});
}

// The table of a type the entries describe, as a member of the file's
// friend struct (the offsets name private members).
void PrintTableMember(CppPrinter* p, const CppMessage& m) {
  const bool has_extensions = HasExtensionRanges(*m.message);
  const uint32_t dense_count = DenseCount(m);
  const auto ranges = JoinedExtensionRanges(*m.message);
  const std::vector<uint32_t> required_masks = RequiredMasks(m);
  PrintEntries(p, m);
  PrintDenseIndex(p, m, dense_count);
  if (has_extensions) PrintRanges(p, m, ranges);
  if (!required_masks.empty()) PrintRequiredMasks(p, m, required_masks);
  auto offset = [&](const std::string& member) {
    return "static_cast<int32_t>(offsetof(" + m.cls + ", " + member + "))";
  };
  p->Print(
      "static constexpr $internal$MessageParseTable k$cls$Table = {\n"
      "    $entries$, $dense$, $dense_count$, $required_words$,\n"
      "    nullptr, &$internal$NewOnArena<$cls$>, &$internal$AddToRepeated<$cls$>,\n"
      "    $has_bits$, $metadata$, $extensions$, $count$, &$default$.instance,\n"
      "    $ranges$, $range_count$, $required$};\n",
      {{"internal", kInternal},
       {"cls", m.cls},
       {"entries", "k" + m.cls + "Entries"},
       {"count", m.message->fields.size()},
       {"dense", "k" + m.cls + "DenseIndex.data()"},
       {"dense_count", dense_count},
       {"has_bits", m.has_bits ? offset("_has_bits_") : std::string("-1")},
       {"metadata", offset("internal_metadata_")},
       {"extensions", has_extensions ? offset("_extensions_") : std::string("-1")},
       {"ranges", has_extensions ? "k" + m.cls + "ExtensionRanges" : std::string("nullptr")},
       {"range_count", ranges.size()},
       {"default", DefaultInstanceName(*m.message)},
       {"required", required_masks.empty() ? std::string("nullptr") : "k" + m.cls + "RequiredMasks"},
       {"required_words", required_masks.size()}});
}

// Whether the table can describe the type's fields: a string with a
// default of its own is read through a lazy default the table does not
// know, a message set parses items, and a singular sub-message without a
// has-bit (tvx3, not `optional`) comes from a per-type spare, a oneof
// member is stored behind its oneof's case word, and a map field is parsed
// by the runtime's map code (cpp_map_field.h).
bool TableDescribes(const Message& message) {
  if (IsZeroFieldsType(message) || IsMessageSet(message)) return false;
  // The table has no entry kind for a oneof member: such types keep their
  // generated loop.
  if (!message.oneofs.empty()) return false;
  // The dense index's offsets reach every entry and the kEnd entry.
  if (message.fields.size() + 1 > kMaxTableEntries) return false;
  for (const Field& field : message.fields) {
    if (HasLazyDefault(field) || field.is_map) return false;
    const FieldKind kind = KindOf(field);
    if (!field.is_repeated() && !TakesHasBit(*message.file, field) &&
        (kind == FieldKind::kMessage || kind == FieldKind::kGroup)) {
      return false;
    }
  }
  return true;
}

bool IsSubMessage(const Field& field) {
  return KindOf(field) == FieldKind::kMessage || KindOf(field) == FieldKind::kGroup;
}

}  // namespace

// A generated loop runs the fewest instructions, but its code grows with
// every field: a switch case, inline value reads and a sub-message's whole
// entry and exit. When the payloads of a schema touch many types, each a
// few times, with a different mix of optional fields each time, that code
// outgrows the core's caches and branch tables, and the one shared table
// loop is faster although it runs more instructions per field. Where the
// payloads repeat a few types, the generated loops stay faster. The
// generator cannot see which kind of payloads a schema gets, so the user
// chooses, by a type's field count (small types' loops are short anyway).
void PlanTableParse(const std::vector<const File*>& run_files, CppOptions* options) {
  options->table_parsed.clear();
  options->table_named.clear();
  if (options->table_parse_min_fields == 0) return;
  const std::set<const File*> generated(run_files.begin(), run_files.end());
  for (const File* file : run_files) {
    for (const Message* message : PostOrderMessages(*file)) {
      if (message->fields.size() < options->table_parse_min_fields || !TableDescribes(*message)) {
        continue;
      }
      // A map entry is parsed one entry a call by the map code of its
      // field's type, which keeps a generated loop: no table loop enters it
      // within its own call, and the loop's frame, sized for the messages
      // it may enter, would be taken at every entry of a chain through
      // map values.
      if (IsMapEntry(*message)) continue;
      // A table names the tables of its sub-message types, which only the
      // files of this run are sure to define.
      bool subs_generated = true;
      for (const Field& field : message->fields) {
        if (IsSubMessage(field) && generated.count(SubMessageType(field).file) == 0) {
          subs_generated = false;
        }
      }
      if (subs_generated) options->table_parsed.insert(message);
    }
  }
  for (const Message* message : options->table_parsed) {
    options->table_named.insert(message);
    for (const Field& field : message->fields) {
      if (IsSubMessage(field)) options->table_named.insert(&SubMessageType(field));
    }
  }
}

void EmitParseTableDeclarations(const File& file, const std::vector<MessageLayout>& layouts,
                                const CppOptions& options, CppPrinter* p) {
  bool any = false;
  for (const MessageLayout& layout : layouts) {
    if (options.table_named.count(layout.message) == 0) continue;
    if (!any) p->Print("struct $tables$;\n", {{"tables", ParseTablesFriend(file)}});
    any = true;
    p->Print("extern const $internal$MessageParseTable $name$;\n",
             {{"internal", kInternal}, {"name", TableName(*layout.message)}});
  }
}

void EmitParseTables(const File& file, const std::vector<MessageLayout>& layouts,
                     const CppOptions& options, const CppTypeFacts& facts, CppPrinter* p) {
  std::vector<CppMessage> named;
  for (const MessageLayout& layout : layouts) {
    CppMessage m(layout, options, facts);
    if (m.table_named) named.push_back(std::move(m));
  }
  if (named.empty()) return;
  p->Print("struct $name$ {\n", {{"name", ParseTablesFriend(file)}});
  {
    auto indent = p->WithIndent();
    p->Print(
        "static_assert($internal$kFieldParseEntryBytes == $entry_bytes$ &&\n"
        "              $internal$kMaxTableEntries == $max_entries$ &&\n"
        "              $internal$kMinDenseCount == $min_dense$);\n",
        {{"internal", kInternal},
         {"entry_bytes", kFieldParseEntryBytes},
         {"max_entries", kMaxTableEntries},
         {"min_dense", kAlwaysDenseCount}});
    for (const CppMessage& m : named) {
      if (m.table_parsed) PrintTableMember(p, m);
    }
  }
  p->Print("};\n\n");
  for (const CppMessage& m : named) {
    if (m.table_parsed) {
      p->Print("constinit const $internal$MessageParseTable $name$ = $tables$::k$cls$Table;\n",
               {{"internal", kInternal},
                {"name", TableName(*m.message)},
                {"tables", ParseTablesFriend(file)},
                {"cls", m.cls}});
    } else {
      // A sub-message type with a generated loop: its table names that loop,
      // and holds the masks of its required fields so that a parent's loop
      // knows to report an empty sub-message that lacks them.
      const std::vector<uint32_t> required_masks = RequiredMasks(m);
      if (!required_masks.empty()) PrintRequiredMasks(p, m, required_masks);
      p->Print(
          "constinit const $internal$MessageParseTable $name$ = {\n"
          "    nullptr, nullptr, 0, $required_words$,\n"
          "    &$internal$CallParseFields<$cls$>, &$internal$NewOnArena<$cls$>,\n"
          "    &$internal$AddToRepeated<$cls$>, -1, 0, -1, 0, &$default$.instance, nullptr, 0,\n"
          "    $required$};\n",
          {{"internal", kInternal},
           {"name", TableName(*m.message)},
           {"default", DefaultInstanceName(*m.message)},
           {"cls", m.cls},
           {"required", required_masks.empty() ? std::string("nullptr") : "k" + m.cls + "RequiredMasks"},
           {"required_words", required_masks.size()}});
    }
  }
  p->Print("\n");
}

void EmitTableParse(const CppMessage& m, CppPrinter* p) {
  p->Print(
      "const char* $cls$::ParseFields(const char* ptr, $internal$ChunkedParseInput* input) {\n"
      "  return $internal$TableParseFields(this, &$table$, ptr, input);\n"
      "}\n"
      "\n",
      {{"cls", m.cls}, {"internal", kInternal}, {"table", TableName(*m.message)}});
}

std::string ParseTablesFriend(const File& file) { return FileStem(file) + "ParseTables"; }

}  // namespace tvxgen
