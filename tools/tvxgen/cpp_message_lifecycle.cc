// Construction, destruction, Clear, merge, copy, swap, IsInitialized and the
// small virtual operations of a generated message class.
#include <algorithm>
#include <cstdio>
#include <map>

#include "tools/tvxgen/cpp_field.h"
#include "tools/tvxgen/cpp_map_field.h"
#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/cpp_names.h"
#include "tools/tvxgen/cpp_oneof.h"
#include "tools/tvxgen/cpp_printer.h"

namespace tvxgen {

namespace {

constexpr char kUfs[] = "::veltra::tarvex::UnknownFieldSet";

std::string UnknownOf(const std::string& object) {
  return object + "internal_metadata_.unknown_fields<" + kUfs + ">(&" + kUfs + "::EmptyInstance)";
}

std::string Bit(const CppMessage& m, const Field& field, const std::string& object) {
  return "(" + object + m.HasWord(field) + " & " + m.HasMask(field) + ") != 0";
}

std::string StringSet(const Field& field, const std::string& value) {
  const std::string member = FieldMember(field);
  if (HasLazyDefault(field)) return member + ".SetLazyDefault(" + value + ", GetArena());";
  return member + ".Set(::veltra::tarvex::internal::ArenaStringPtr::EmptyDefault{}, " + value +
         ", GetArena());";
}

std::string StringValue(const Field& field, const std::string& object) {
  const std::string member = object + FieldMember(field);
  return HasLazyDefault(field) ? member + ".Get(" + LazyDefaultName(field) + ")" : member + ".Get()";
}

// Singular fields grouped into chunks: runs in layout order whose has-bits
// share one has-bit word and that are all zero-default scalars or all other
// fields. A word is the widest group one test can cover, so a sparse type
// pays one well-predicted test for a word none of whose fields is present.
std::vector<std::vector<const Field*>> ClearChunks(const CppMessage& m) {
  std::vector<std::vector<const Field*>> chunks;
  int last_word = -1;
  bool last_zero = false;
  for (const Field* field : m.WithHasBitInLayoutOrder()) {
    const int word = m.HasBit(*field) / 32;
    const bool zero = KindOf(*field) == FieldKind::kScalar && field->default_is_zero;
    if (chunks.empty() || word != last_word || zero != last_zero) chunks.emplace_back();
    chunks.back().push_back(field);
    last_word = word;
    last_zero = zero;
  }
  return chunks;
}

std::string ChunkMask(const CppMessage& m, const std::vector<const Field*>& chunk) {
  uint32_t mask = 0;
  for (const Field* field : chunk) mask |= 1u << (m.HasBit(*field) % 32);
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "0x%08xu", mask);
  return buffer;
}

int ScalarBytes(const Field& field) {
  if (field.type == FieldType::kBool) return 1;
  const std::string type = ScalarCppType(field);
  return type.find("64") != std::string::npos || type == "double" ? 8 : 4;
}

// The constructor for the heap or an arena.
void PrintArenaConstructor(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "$cls$::$cls$(::veltra::tarvex::Arena* arena, bool message_owns_arena)\n"
      "    $initializers$ {}\n"
      "\n",
      {{"cls", m.cls},
       {"initializers", MemberInitializers(m, "arena, message_owns_arena", "arena")}});
}

void PrintInitFields(CppPrinter* p, const CppMessage& m) {
  p->Print("void $cls$::InitFields() {\n", {{"cls", m.cls}});
  for (const Field* field : m.SingularInLayoutOrder()) {
    const std::string member = FieldMember(*field);
    switch (KindOf(*field)) {
      case FieldKind::kString:
        p->Print(HasLazyDefault(*field) ? "  $member$.UnsafeSetDefault(nullptr);\n"
                                        : "  $member$.InitDefault();\n",
                 {{"member", member}});
        break;
      case FieldKind::kMessage:
      case FieldKind::kGroup:
        p->Print("  $member$ = nullptr;\n", {{"member", member}});
        break;
      default:
        p->Print("  $member$ = $default$;\n",
                 {{"member", member}, {"default", ScalarDefaultExpr(*field)}});
    }
  }
  {
    auto indent = p->WithIndent();
    PrintResetOneofCases(p, m);
  }
  p->Print("}\n\n");
}

// Appends copies of `from`'s unknown fields.
void PrintMergeUnknownFields(CppPrinter* p) {
  p->Print(
      "if (from.internal_metadata_.have_unknown_fields()) {\n"
      "  internal_metadata_.mutable_unknown_fields<$ufs$>()->AppendCopiesFrom(\n"
      "      $from_unknown$);\n"
      "}\n",
      {{"ufs", kUfs}, {"from_unknown", UnknownOf("from.")}});
}

// The copy constructor: always a heap object.
void PrintCopyConstructor(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "$cls$::$cls$(const $cls$& from)\n"
      "    $initializers$ {\n",
      {{"cls", m.cls}, {"initializers", MemberInitializers(m, "", "")}});
  {
    auto indent = p->WithIndent();
    for (int w = 0; w < m.has_bit_words; ++w) {
      p->Print("_has_bits_[$w$] = from._has_bits_[$w$];\n", {{"w", w}});
    }
    PrintMapMerge(p, m, "from");
    for (const Field* field : m.layout.order) {
      if (field->is_repeated()) {
        p->Print("$member$.MergeFrom(from.$member$);\n", {{"member", FieldMember(*field)}});
      }
    }
    PrintMergeUnknownFields(p);
    if (HasExtensionRanges(*m.message)) p->Print("_extensions_.MergeFrom(from._extensions_);\n");
    for (const Field* field : m.SingularInLayoutOrder()) {
      const FieldKind kind = KindOf(*field);
      const std::string member = FieldMember(*field);
      const std::string present = PresenceExpr(m, *field, "from.");
      if (kind == FieldKind::kString) {
        p->Print("if ($present$) $set$\n",
                 {{"present", present}, {"set", StringSet(*field, StringValue(*field, "from."))}});
      } else if (kind == FieldKind::kMessage || kind == FieldKind::kGroup) {
        p->Print(
            "if ($present$ && from.$member$ != nullptr) $member$ = new $sub$(*from.$member$);\n",
            {{"present", present},
             {"member", member},
             {"sub", QualifiedClassName(SubMessageType(*field))}});
      } else {
        p->Print("$member$ = from.$member$;\n", {{"member", member}});
      }
    }
    PrintMergeOneofs(p, m);
  }
  p->Print("}\n\n");
}

void PrintDestructor(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "$cls$::~$cls$() {\n"
      "  if (internal_metadata_.arena() == nullptr) {\n"
      "    DestroyFields();\n"
      "    internal_metadata_.Delete<$ufs$>();\n"
      "  }\n"
      "}\n"
      "\n",
      {{"cls", m.cls}, {"ufs", kUfs}});
}

// Frees the heap strings and, except in the default instance, the
// sub-messages.
void PrintDestroyFields(CppPrinter* p, const CppMessage& m) {
  p->Print("void $cls$::DestroyFields() {\n", {{"cls", m.cls}});
  bool any_sub = false;
  for (const Field* field : m.SingularInLayoutOrder()) {
    if (KindOf(*field) == FieldKind::kString) {
      p->Print("  if (!$member$.IsDefault($default$)) $member$.FreeHeapString();\n",
               {{"member", FieldMember(*field)},
                {"default", HasLazyDefault(*field)
                                ? "nullptr"
                                : "::veltra::tarvex::internal::EmptyStringAddress()"}});
    } else if (KindOf(*field) != FieldKind::kScalar) {
      any_sub = true;
    }
  }
  if (any_sub) {
    p->Print("  if (this != &$default_instance$.instance) {\n",
             {{"default_instance", DefaultInstanceName(*m.message)}});
    for (const Field* field : m.SingularInLayoutOrder()) {
      if (KindOf(*field) == FieldKind::kMessage || KindOf(*field) == FieldKind::kGroup) {
        p->Print("    delete $member$;\n", {{"member", FieldMember(*field)}});
      }
    }
    p->Print("  }\n");
  }
  {
    auto indent = p->WithIndent();
    PrintClearOneofs(p, m);
  }
  p->Print("}\n\n");
}

// The has-bit word `w` as read once at the start of the singular fields;
// the calls between the tests cannot change it.
std::string WordCopy(int w) { return "has_bits_" + std::to_string(w); }

std::string CopyBit(const CppMessage& m, const Field& field) {
  return "(" + WordCopy(m.HasBit(field) / 32) + " & " + m.HasMask(field) + ") != 0";
}

// Fields of a chunk cleared by one loop over their set has-bits instead of
// a test each: strings with an empty default, and sub-messages of one type
// (each called directly, all at one call site). The loop costs a handful of
// instructions per present field and about one mispredicted exit, where
// each field's own code costs its instructions and bytes whether the field
// is present or not, and its presence test mispredicts where presence
// varies. Chosen by measurement (tools/bench_callgrind.py --cache-sim and
// tools/bench_compare.py --statistic best, parse_reuse): from two fields on
// against three, datasets 3 and 4 ran 7% fewer instructions in Clear and
// missed the instruction cache a little less, at a few more mispredicts;
// dataset 4 ran as fast or faster (1.00x against 0.96x the walk).
// The loop finds a field's member by its has-bit alone (see IsMemberRun),
// so it reads no table of members: against a table of member pointers per
// loop, parse_reuse of datasets 3 and 4 ran 4-5% fewer instructions in
// Clear and 15-20% fewer data-cache read misses there
// (tools/bench_callgrind.py --cache-sim); dataset 4 ran 2-5% faster in four
// runs of tools/bench_compare.py, dataset 3 as fast (within 1%).
struct BitLoop {
  std::vector<const Field*> fields;
  std::string sub_class;  // the sub-messages' class; empty for strings
};

constexpr size_t kMinBitLoopFields = 2;

// Whether the members from `fields`' lowest has-bit to their highest lie
// side by side in has-bit order, each a member of the same C++ type as
// theirs (a string, or a pointer to a sub-message of any class): then the
// member of has-bit `low + i` is the i-th slot from the lowest's, and the
// slots between that are not the loop's are never read (their bits are not
// in its mask).
bool IsMemberRun(const CppMessage& m, const std::vector<const Field*>& fields) {
  const auto by_bit = [&m](const Field* a, const Field* b) { return m.HasBit(*a) < m.HasBit(*b); };
  const Field* first = *std::min_element(fields.begin(), fields.end(), by_bit);
  const Field* last = *std::max_element(fields.begin(), fields.end(), by_bit);
  const auto& order = m.layout.order;
  const auto from = std::find(order.begin(), order.end(), first);
  const auto to = std::find(order.begin(), order.end(), last);
  if (to < from) return false;
  const bool strings = KindOf(*first) == FieldKind::kString;
  for (auto at = from; at <= to; ++at) {
    const FieldKind kind = KindOf(**at);
    const bool same_type = strings ? kind == FieldKind::kString
                                   : kind == FieldKind::kMessage || kind == FieldKind::kGroup;
    if ((*at)->is_repeated() || !same_type ||
        m.HasBit(**at) != m.HasBit(*first) + static_cast<int>(at - from)) {
      return false;
    }
  }
  return true;
}

std::vector<BitLoop> BitLoops(const CppMessage& m, const std::vector<const Field*>& chunk) {
  // Only in the types of a large schema, whose payloads run the Clear code
  // of many types, so that its bytes miss the instruction cache. Elsewhere
  // the fields' own tests stay in the cache and most are predicted: where
  // presence follows one pattern (dataset 1's tvx2 types) a loop costs
  // instructions, and in types held in lists (dataset 2) its exits
  // mispredicted more than the tests did (parse_reuse 3% slower).
  if (!m.compact_writers) return {};
  BitLoop strings;
  std::map<std::string, BitLoop> by_type;
  for (const Field* field : chunk) {
    const FieldKind kind = KindOf(*field);
    if (kind == FieldKind::kString && !HasLazyDefault(*field)) {
      strings.fields.push_back(field);
    } else if (kind == FieldKind::kMessage || kind == FieldKind::kGroup) {
      const std::string sub = QualifiedClassName(SubMessageType(*field));
      BitLoop& loop = by_type[sub];
      loop.sub_class = sub;
      loop.fields.push_back(field);
    }
  }
  std::vector<BitLoop> loops;
  const auto take = [&](BitLoop& loop) {
    if (loop.fields.size() >= kMinBitLoopFields && IsMemberRun(m, loop.fields)) {
      loops.push_back(std::move(loop));
    }
  };
  take(strings);
  for (auto& [sub, loop] : by_type) take(loop);
  return loops;
}

// The loop of `loop`'s fields: the runtime's loop over their set bits,
// shifted down to the lowest, from that field's member on.
void PrintBitLoop(CppPrinter* p, const CppMessage& m, const BitLoop& loop) {
  const int word = m.HasBit(*loop.fields.front()) / 32;
  int low = 32, high = -1;
  uint32_t mask = 0;
  const Field* first = nullptr;
  const Field* last = nullptr;
  for (const Field* field : loop.fields) {
    const int bit = m.HasBit(*field) % 32;
    if (bit < low) first = field;
    if (bit > high) last = field;
    low = std::min(low, bit);
    high = std::max(high, bit);
    mask |= 1u << bit;
  }
  char mask_text[32];
  std::snprintf(mask_text, sizeof(mask_text), "0x%08xu", mask);
  const bool strings = loop.sub_class.empty();
  p->Print(
      "static_assert(offsetof($cls$, $last$) - offsetof($cls$, $first$) == $span$ * sizeof($slot$));\n"
      "::veltra::tarvex::internal::$clear$(this, ($word$ & $mask$) >> $low$, offsetof($cls$, $first$));\n",
      {{"cls", m.cls},
       {"first", FieldMember(*first)},
       {"last", FieldMember(*last)},
       {"span", high - low},
       {"slot", strings ? std::string("::veltra::tarvex::internal::ArenaStringPtr")
                        : loop.sub_class + "*"},
       {"clear", strings ? std::string("ClearPresentStrings")
                         : "ClearPresentMessages<" + loop.sub_class + ">"},
       {"word", WordCopy(word)},
       {"mask", std::string(mask_text)},
       {"low", low}});
}

// Clear of the singular fields that have has-bits: the fields whose bit is
// set, a chunk of them behind one test of their bits where that saves work. Small runs of zero-default scalars are stored without a test:
// a few stores cost less than a branch that goes either way.
void PrintClearWithHasBits(CppPrinter* p, const CppMessage& m) {
  const auto chunks = ClearChunks(m);
  for (int w = 0; w < m.has_bit_words; ++w) {
    p->Print("[[maybe_unused]] const uint32_t $copy$ = _has_bits_[$w$];\n", {{"copy", WordCopy(w)}, {"w", w}});
  }
  const auto cleared_without_branch = [&m](const Field* field) {
    return m.PresenceVaries() && KindOf(*field) == FieldKind::kString && !HasLazyDefault(*field);
  };
  std::vector<const Field*> singular = m.WithHasBitInLayoutOrder();
  // Each chunk's loops; a chunk of zero-default scalars has none.
  std::vector<std::vector<BitLoop>> chunk_loops;
  for (const auto& chunk : chunks) {
    chunk_loops.push_back(BitLoops(m, chunk));
    for (const BitLoop& loop : chunk_loops.back()) {
      for (const Field* field : loop.fields) {
        singular.erase(std::find(singular.begin(), singular.end(), field));
      }
    }
  }
  if (std::any_of(singular.begin(), singular.end(), cleared_without_branch)) {
    // Where the absent strings of a branch-free clear store.
    p->Print("::veltra::tarvex::internal::ClearScratch clear_scratch;\n");
  }
  for (size_t c = 0; c < chunks.size(); ++c) {
    const std::vector<const Field*>& chunk = chunks[c];
    const bool zero =
        KindOf(*chunk.front()) == FieldKind::kScalar && chunk.front()->default_is_zero;
    int bytes = 0;
    for (const Field* field : chunk) bytes += ScalarBytes(*field);
    const bool test = chunk.size() > 1 && !(zero && bytes <= 16);
    if (test) {
      p->Print("if (($word$ & $mask$) != 0) {\n",
               {{"word", WordCopy(m.HasBit(*chunk.front()) / 32)}, {"mask", ChunkMask(m, chunk)}});
      p->Indent();
    }
    std::vector<const Field*> looped;
    for (const BitLoop& loop : chunk_loops[c]) {
      PrintBitLoop(p, m, loop);
      looped.insert(looped.end(), loop.fields.begin(), loop.fields.end());
    }
    for (const Field* field : chunk) {
      if (std::find(looped.begin(), looped.end(), field) != looped.end()) continue;
      const std::string member = FieldMember(*field);
      switch (KindOf(*field)) {
        case FieldKind::kString:
          if (cleared_without_branch(field)) {
            p->Print("$member$.ClearToEmptyIf($bit$, clear_scratch.get());\n",
                     {{"bit", CopyBit(m, *field)}, {"member", member}});
          } else {
            p->Print(
                "if ($bit$) $member$$clear$\n",
                {{"bit", CopyBit(m, *field)},
                 {"member", member},
                 {"clear", HasLazyDefault(*field)
                               ? ".ClearToLazyDefault(" + LazyDefaultName(*field) + ", GetArena());"
                               : std::string(".ClearToEmpty();")}});
          }
          break;
        case FieldKind::kMessage:
        case FieldKind::kGroup:
          p->Print("if ($bit$ && $member$ != nullptr) $member$->$sub$::Clear();\n",
                   {{"bit", CopyBit(m, *field)},
                    {"member", member},
                    {"sub", QualifiedClassName(SubMessageType(*field))}});
          break;
        default:
          p->Print("$member$ = $default$;\n",
                   {{"member", member}, {"default", ScalarDefaultExpr(*field)}});
      }
    }
    if (test) {
      p->Outdent();
      p->Print("}\n");
    }
  }
  for (int w = 0; w < m.has_bit_words; ++w) p->Print("_has_bits_[$w$] = 0;\n", {{"w", w}});
}

// Clear of the singular fields without has-bits (tvx3 fields without
// `optional`), each whatever its value.
void PrintClearWithoutHasBits(CppPrinter* p, const CppMessage& m) {
  for (const Field* field : m.WithoutHasBitInLayoutOrder()) {
    const std::string member = FieldMember(*field);
    switch (KindOf(*field)) {
      case FieldKind::kString:
        p->Print("$member$.ClearToEmpty();\n", {{"member", member}});
        break;
      case FieldKind::kMessage:
      case FieldKind::kGroup:
        p->Print("$drop$", {{"drop", DropSubMessageStatement(*field)}});
        break;
      default:
        p->Print("$member$ = $default$;\n",
                 {{"member", member}, {"default", ScalarDefaultExpr(*field)}});
    }
  }
}

void PrintClear(CppPrinter* p, const CppMessage& m) {
  p->Print("$group$void $cls$::Clear() {\n",
           {{"cls", m.cls}, {"group", m.CodeGroup("clear")}});
  {
    auto indent = p->WithIndent();
    if (HasExtensionRanges(*m.message)) p->Print("_extensions_.Clear();\n");
    PrintMapClear(p, m);
    for (const Field* field : m.layout.order) {
      if (field->is_repeated()) p->Print("$member$.Clear();\n", {{"member", FieldMember(*field)}});
    }
    if (m.has_bits) PrintClearWithHasBits(p, m);
    PrintClearWithoutHasBits(p, m);
    PrintClearOneofs(p, m);
    p->Print("internal_metadata_.ClearUnknown<$ufs$>();\n", {{"ufs", kUfs}});
  }
  p->Print("}\n\n");
}

// Merges one present singular field of `from`.
void PrintMergeOne(CppPrinter* p, const CppMessage& m, const Field& field) {
  const std::string member = FieldMember(field);
  switch (KindOf(field)) {
    case FieldKind::kString:
      p->Print("$set$\n", {{"set", StringSet(field, StringValue(field, "from."))}});
      return;
    case FieldKind::kMessage:
    case FieldKind::kGroup: {
      const Message& sub_type = SubMessageType(field);
      p->Print(
          "if ($member$ == nullptr) $member$ = $new_sub$;\n"
          "$member$->MergeFromSame(from.$member$ != nullptr ? *from.$member$ : $sub_default$);\n",
          {{"member", member},
           {"new_sub", NewSubMessageExpr(m, field, "GetArena()")},
           {"sub_default", QualifiedDefaultInstance(sub_type)}});
      return;
    }
    default:
      p->Print("$member$ = from.$member$;\n", {{"member", member}});
  }
}

// The fields of `from` that have has-bits and are present: a test of each
// has-bit byte before the tests of its fields.
void PrintMergeWithHasBits(CppPrinter* p, const CppMessage& m) {
  std::map<int, std::vector<const Field*>> groups;
  for (const Field* field : m.WithHasBitInLayoutOrder()) {
    groups[m.HasBit(*field) / 8].push_back(field);
  }
  for (const auto& [byte, fields] : groups) {
    char mask[32];
    std::snprintf(mask, sizeof(mask), "0x%08xu", 0xffu << ((byte % 4) * 8));
    p->Print("if ((from._has_bits_[$word$] & $mask$) != 0) {\n",
             {{"word", byte / 4}, {"mask", mask}});
    for (const Field* field : fields) {
      auto outer = p->WithIndent();
      p->Print("if ($bit$) {\n", {{"bit", Bit(m, *field, "from.")}});
      {
        auto inner = p->WithIndent();
        PrintMergeOne(p, m, *field);
      }
      p->Print("}\n");
    }
    p->Print("}\n");
  }
  for (int w = 0; w < m.has_bit_words; ++w) {
    p->Print("_has_bits_[$w$] |= from._has_bits_[$w$];\n", {{"w", w}});
  }
}

// The singular fields of `from` that are present: for fields with has-bits,
// a test of each has-bit byte before the tests of its fields; the others
// each when not zero.
void PrintMergeSingular(CppPrinter* p, const CppMessage& m) {
  PrintMergeWithHasBits(p, m);
  for (const Field* field : m.WithoutHasBitInLayoutOrder()) {
    p->Print("if ($present$) {\n", {{"present", PresenceExpr(m, *field, "from.")}});
    {
      auto indent = p->WithIndent();
      PrintMergeOne(p, m, *field);
    }
    p->Print("}\n");
  }
}

void PrintMergeFromSame(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "void $cls$::MergeFromSame(const $cls$& from) {\n"
      "  if (&from == this) {\n"
      "    // Merging a message into itself: merge a copy.\n"
      "    ::veltra::tarvex::internal::MergeCopyIntoSelf(this);\n"
      "    return;\n"
      "  }\n",
      {{"cls", m.cls}});
  {
    auto indent = p->WithIndent();
    if (m.facts->MergeCanReplaceMembers(*m.message)) {
      p->Print("const ::veltra::tarvex::internal::MergeScope merge_scope;\n");
    }
    PrintMapMerge(p, m, "from");
    for (const Field* field : m.layout.order) {
      if (field->is_repeated()) {
        p->Print("$member$.MergeFrom(from.$member$);\n", {{"member", FieldMember(*field)}});
      }
    }
    PrintMergeSingular(p, m);
    PrintTakeReplacedOneofMembers(p, m);
    PrintMergeOneofs(p, m);
    if (HasExtensionRanges(*m.message)) p->Print("_extensions_.MergeFrom(from._extensions_);\n");
    PrintMergeUnknownFields(p);
  }
  p->Print("}\n\n");
}

// A type that can hold a message of its own type first asks whether `from`
// lies within this message, which Clear would empty or free, and then
// copies from a copy of it.
void PrintCopyFrom(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "void $cls$::CopyFrom(const $cls$& from) {\n"
      "  if (&from == this) return;\n",
      {{"cls", m.cls}});
  if (m.facts->ReachesItself(*m.message)) {
    p->Print(
        "  if (::veltra::tarvex::internal::MessageHolds(*this, from)) {\n"
        "    ::veltra::tarvex::internal::CopyFromHeld(this, from);\n"
        "    return;\n"
        "  }\n");
  }
  p->Print(
      "  Clear();\n"
      "  MergeFromSame(from);\n"
      "}\n"
      "\n");
}

void PrintMergeThunk(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "void $cls$::MergeThunk(::veltra::tarvex::Message& to, const ::veltra::tarvex::Message& "
      "from) {\n"
      "  static_cast<$cls$&>(to).MergeFromSame(static_cast<const $cls$&>(from));\n"
      "}\n"
      "\n",
      {{"cls", m.cls}});
}

// The record of the class's copy and merge functions, and its accessor.
// `functions` is the record's initializer list.
void PrintCopyMergeTable(CppPrinter* p, const CppMessage& m, const std::string& functions) {
  p->Print(
      "static constexpr ::veltra::tarvex::CopyMergeRecord $cls$_copy_merge_record_ = {\n"
      "    $functions$};\n"
      "\n"
      "const ::veltra::tarvex::CopyMergeRecord* $cls$::CopyMergeTable() const {\n"
      "  return &$cls$_copy_merge_record_;\n"
      "}\n"
      "\n",
      {{"cls", m.cls}, {"functions", functions}});
}

void PrintIsInitialized(CppPrinter* p, const CppMessage& m) {
  if (IsMapEntry(*m.message)) {
    PrintMapEntryIsInitialized(p, m);
    return;
  }
  p->Print("bool $cls$::IsInitialized() const {\n", {{"cls", m.cls}});
  {
    auto indent = p->WithIndent();
    if (HasExtensionRanges(*m.message)) {
      p->Print("if (!_extensions_.IsInitialized()) return false;\n");
    }
    for (const auto& [word, mask] : m.RequiredMasks()) {
      char hex[32];
      std::snprintf(hex, sizeof(hex), "0x%08xu", mask);
      p->Print("if ((_has_bits_[$word$] & $mask$) != $mask$) return false;\n",
               {{"word", word}, {"mask", hex}});
    }
    PrintMapIsInitialized(p, m);
    for (const Field* field : m.layout.order) {
      if (KindOf(*field) != FieldKind::kMessage && KindOf(*field) != FieldKind::kGroup) continue;
      const Message& sub_type = SubMessageType(*field);
      if (!m.facts->CanBeUninitialized(sub_type)) continue;
      const std::string sub = QualifiedClassName(sub_type);
      const std::string member = FieldMember(*field);
      if (field->is_repeated()) {
        p->Print(
            "for (int i = $member$.Size() - 1; i >= 0; --i) {\n"
            "  if (!$member$.Get(i).$sub$::IsInitialized()) return false;\n"
            "}\n",
            {{"member", member}, {"sub", sub}});
      } else {
        p->Print(
            "if ($present$ && $member$ != nullptr && !$member$->$sub$::IsInitialized()) return "
            "false;\n",
            {{"present", PresenceExpr(m, *field, "")}, {"member", member}, {"sub", sub}});
      }
    }
    PrintOneofsInitialized(p, m);
    p->Print("return true;\n");
  }
  p->Print("}\n\n");
}

// The members are exchanged only between messages of the same arena (or
// both on the heap); otherwise each would end up owning memory of the
// other's arena, so the contents are copied across instead.
void PrintSwapContents(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "void $cls$::SwapContents($cls$* other) {\n"
      "  if (other == this) return;\n"
      "  if (GetArena() != other->GetArena()) {\n"
      "    $cls$ copy(*this);\n"
      "    CopyFrom(*other);\n"
      "    other->CopyFrom(copy);\n"
      "    return;\n"
      "  }\n"
      "  if (internal_metadata_.have_unknown_fields() || "
      "other->internal_metadata_.have_unknown_fields()) {\n"
      "    internal_metadata_.mutable_unknown_fields<$ufs$>()->Swap(\n"
      "        other->internal_metadata_.mutable_unknown_fields<$ufs$>());\n"
      "  }\n",
      {{"cls", m.cls}, {"ufs", kUfs}});
  {
    auto indent = p->WithIndent();
    if (HasExtensionRanges(*m.message)) {
      p->Print("_extensions_.SwapStorage(&other->_extensions_);\n");
    }
    for (int w = 0; w < m.has_bit_words; ++w) {
      p->Print("std::swap(_has_bits_[$w$], other->_has_bits_[$w$]);\n", {{"w", w}});
    }
    PrintMapSwap(p, m);
    for (const Field* field : m.layout.order) {
      p->Print(field->is_repeated() ? "$member$.UnsafeArenaSwap(&other->$member$);\n"
                                    : "std::swap($member$, other->$member$);\n",
               {{"member", FieldMember(*field)}});
    }
    PrintSwapOneofs(p, m);
  }
  p->Print("}\n\n");
}

void PrintNewInstance(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "$cls$* $cls$::NewInstance() const { return new $cls$(nullptr, false); }\n"
      "\n"
      "$cls$* $cls$::NewInstanceOnArena(::veltra::tarvex::Arena* arena) const {\n"
      "  return ::veltra::tarvex::Arena::CreateMaybeMessage<$cls$>(arena);\n"
      "}\n"
      "\n",
      {{"cls", m.cls}});
}

void PrintTypeMetadata(CppPrinter* p, const CppMessage& m, const std::string& metadata_slot) {
  p->Print(
      "::veltra::tarvex::TypeMetadataPair $cls$::TypeMetadata() const {\n"
      "  return $slot$;\n"
      "}\n"
      "\n",
      {{"cls", m.cls}, {"slot", metadata_slot}});
}

// A type without fields or extension ranges: its behaviour lives in
// ZeroFieldsBase.
void PrintZeroFieldsConstructors(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "$cls$::$cls$(::veltra::tarvex::Arena* arena, bool message_owns_arena)\n"
      "    : ::veltra::tarvex::ZeroFieldsBase(arena, message_owns_arena) {}\n"
      "\n"
      "$cls$::$cls$(const $cls$& from) : ::veltra::tarvex::ZeroFieldsBase() {\n"
      "  ::veltra::tarvex::ZeroFieldsBase::MergeFromSame(*this, from);\n"
      "}\n"
      "\n",
      {{"cls", m.cls}});
}

}  // namespace

void EmitLifecycle(const CppMessage& m, const std::string& metadata_slot, CppPrinter* p) {
  if (m.zero_fields) {
    PrintZeroFieldsConstructors(p, m);
    PrintNewInstance(p, m);
    PrintTypeMetadata(p, m, metadata_slot);
    PrintCopyMergeTable(p, m,
                        "&::veltra::tarvex::ZeroFieldsBase::CopyUnknownFields,\n"
                        "&::veltra::tarvex::ZeroFieldsBase::MergeFromSame");
    return;
  }
  PrintArenaConstructor(p, m);
  PrintInitFields(p, m);
  PrintCopyConstructor(p, m);
  PrintDestructor(p, m);
  PrintDestroyFields(p, m);
  PrintClear(p, m);
  PrintOneofClearFunctions(p, m);
  PrintMergeFromSame(p, m);
  PrintCopyFrom(p, m);
  PrintMergeThunk(p, m);
  // The copy through a Message& is the class's own where CopyFrom asks
  // whether it holds its source.
  const std::string copy = m.facts->ReachesItself(*m.message)
                               ? "&::veltra::tarvex::internal::CopyThunk<" + m.cls + ">"
                               : std::string("&::veltra::tarvex::Message::ClearThenMerge");
  PrintCopyMergeTable(p, m, copy + ", &" + m.cls + "::MergeThunk");
  PrintIsInitialized(p, m);
  PrintSwapContents(p, m);
  PrintNewInstance(p, m);
  PrintTypeMetadata(p, m, metadata_slot);
}

}  // namespace tvxgen
