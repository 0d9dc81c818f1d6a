// The class declaration of a generated message type and its inline field
// accessors.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "tools/tvxgen/cpp_field.h"
#include "tools/tvxgen/cpp_map_field.h"
#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/cpp_names.h"
#include "tools/tvxgen/cpp_oneof.h"
#include "tools/tvxgen/cpp_printer.h"

namespace tvxgen {

// Works out once the per-type facts the emitters read. The address of type_facts is kept, so it
// must outlive this object; options is consulted only while constructing. by_number_ holds
// pointers into message->fields, and number_rank_ is indexed by position there, so that container
// must not grow or move afterwards.
CppMessage::CppMessage(const MessageLayout& l, const CppOptions& options,
                       const CppTypeFacts& type_facts)
    : message(l.message),
      file(l.message->file),
      layout(l),
      cls(ClassName(*l.message)),
      facts(&type_facts) {
  tvx3 = IsTvx3(*file);
  has_bits = !layout.has_bits.empty();
  // layout.has_bits has one entry per field, negative where the field has no has-bit. The word
  // count comes from how many bits there are, not from the highest one, so it relies on bits being
  // numbered from 0 without gaps. 32 bits give 63 / 32 = 1 word, 33 give 64 / 32 = 2.
  int bits = 0;
  for (const int bit : layout.has_bits) bits += bit >= 0 ? 1 : 0;
  has_bit_words = (bits + 31) / 32;
  message_set = IsMessageSet(*message);
  zero_fields = IsZeroFieldsType(*message);
  compact_writers = facts->CompactWriters(*file);
  held_in_lists = facts->HeldInLists(*message);
  table_parsed = options.table_parsed.count(message) != 0;
  table_named = options.table_named.count(message) != 0;
  // Map fields have emitters of their own (cpp_map_field.h).
  for (const Field& field : message->fields) {
    if (!field.is_map) by_number_.push_back(&field);
  }
  // Fields declared with numbers 5, 2 and 3 give by_number_ = 2, 3, 5 and number_rank_ = {2, 0,
  // 1}: the first is declaration-independent, the second maps a declaration index to a place in
  // it. The slot of a map field just keeps the zero from resize and is no rank.
  std::stable_sort(by_number_.begin(), by_number_.end(),
                   [](const Field* a, const Field* b) { return a->number < b->number; });
  number_rank_.resize(message->fields.size());
  for (size_t rank = 0; rank < by_number_.size(); ++rank) {
    number_rank_[static_cast<size_t>(by_number_[rank] - message->fields.data())] = rank;
  }
}

// Returns the non-map field with the next higher number, or null after the last. With numbers 5,
// 2, 3 in declaration order, the field numbered 2 has rank 0 and yields by_number_[1], number 3;
// the field numbered 5 has rank 2, and 3 is past the end.
const Field* CppMessage::NextByNumber(const Field& field) const {
  const Field* const first = message->fields.data();
  const std::less<const Field*> before;
  // A field that is not an element of message->fields has no rank, so it gets null before any
  // pointer subtraction. std::less gives a total order even for pointers into unrelated arrays,
  // which the built-in < does not promise.
  if (before(&field, first) || !before(&field, first + message->fields.size())) return nullptr;
  const size_t next = number_rank_[static_cast<size_t>(&field - first)] + 1;
  return next < by_number_.size() ? by_number_[next] : nullptr;
}

// The field's bit number within the whole type, or a negative value when it has none. The index is
// the field's offset in message->fields, with no range check as in NextByNumber, so the reference
// must be to the element itself, not to a copy.
int CppMessage::HasBit(const Field& field) const {
  if (!has_bits) return -1;
  return layout.has_bits[static_cast<size_t>(&field - message->fields.data())];
}

// Bit 37 gives `_has_bits_[1]`. The text has no object in front, so callers put a prefix such as
// `from.` before it. Ask HasPresenceBit first: a field without a has-bit has no word to name.
std::string CppMessage::HasWord(const Field& field) const {
  return "_has_bits_[" + std::to_string(HasBit(field) / 32) + "]";
}

// The mask belongs to the word HasWord names: bit 37 gives 37 % 32 = 5, hence `0x00000020u`. The
// field must have a has-bit, since a negative bit number would make the shift count negative.
std::string CppMessage::HasMask(const Field& field) const {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "0x%08xu", 1u << (HasBit(field) % 32));
  return buffer;
}

// Follows layout.order, the order in which PrintDataMembers declares the members, rather than the
// order of the schema. Code generated from this list therefore walks the object in memory order.
std::vector<const Field*> CppMessage::SingularInLayoutOrder() const {
  std::vector<const Field*> out;
  for (const Field* field : layout.order) {
    if (!field->is_repeated()) out.push_back(field);
  }
  return out;
}

// Together with WithoutHasBitInLayoutOrder this splits the singular fields in two, each field
// landing in exactly one list. Clear and merge emit one pass per list, so a field missing from
// both would be neither cleared nor merged.
std::vector<const Field*> CppMessage::WithHasBitInLayoutOrder() const {
  std::vector<const Field*> out;
  for (const Field* field : SingularInLayoutOrder()) {
    if (HasPresenceBit(*field)) out.push_back(field);
  }
  return out;
}

std::vector<const Field*> CppMessage::WithoutHasBitInLayoutOrder() const {
  std::vector<const Field*> out;
  for (const Field* field : SingularInLayoutOrder()) {
    if (!HasPresenceBit(*field)) out.push_back(field);
  }
  return out;
}

// Goes by the label alone. RequiredMasks shifts by the has-bit of each field returned here, so a
// required field must have one.
std::vector<const Field*> CppMessage::Required() const {
  std::vector<const Field*> out;
  for (const Field* field : layout.order) {
    if (field->label == Label::kRequired) out.push_back(field);
  }
  return out;
}

// Combines the required bits per has-bit word, so that IsInitialized needs one comparison per word
// instead of one per field. Required bits 1, 3 and 34 give {0: 0x0000000a, 1: 0x00000004}. Words
// without a required field have no entry.
std::map<int, uint32_t> CppMessage::RequiredMasks() const {
  std::map<int, uint32_t> masks;
  for (const Field* field : Required()) masks[HasBit(*field) / 32] |= 1u << (HasBit(*field) % 32);
  return masks;
}

// The counterpart of DropSubMessageStatement: a field without a has-bit gives its sub-message up
// when cleared, so a new one is sought among the spares first. A field with a has-bit keeps its
// cleared object in the member and needs a new one only while the member is null.
std::string NewSubMessageExpr(const CppMessage& m, const Field& field, const std::string& arena) {
  const std::string sub = QualifiedClassName(SubMessageType(field));
  if (!m.HasPresenceBit(field)) {
    return "::veltra::tarvex::internal::SpareMessage<" + sub + ">::TakeOrCreate(" + arena + ")";
  }
  return "::veltra::tarvex::Arena::CreateMaybeMessage<" + sub + ">(" + arena + ")";
}

// Yields two statements, and the `if` governs only the first: on an arena nothing is retired, but
// the member is set to null either way. The null matters because PresenceExpr reads presence from
// the pointer for such fields. The text names the member without an object, so it fits only inside
// the class's own methods, and it ends with its own newline.
std::string DropSubMessageStatement(const Field& field) {
  const std::string member = FieldMember(field);
  return "if (GetArena() == nullptr) ::veltra::tarvex::internal::SpareMessage<" +
         QualifiedClassName(SubMessageType(field)) + ">::Retire(" + member + ");\n" + member +
         " = nullptr;\n";
}

// Builds a C++ condition for use in generated code. `object` is a textual prefix, empty for the
// message itself or `from.` for a merge source: bit 37 with `from.` gives `(from._has_bits_[1] &
// 0x00000020u) != 0`. Oneof membership is asked first, then the has-bit, and only then the value.
std::string PresenceExpr(const CppMessage& m, const Field& field, const std::string& object) {
  if (InDeclaredOneof(field)) return OneofMemberPresence(field, object);
  const std::string member = object + FieldMember(field);
  if (m.HasPresenceBit(field)) {
    return "(" + object + m.HasWord(field) + " & " + m.HasMask(field) + ") != 0";
  }
  // Without a has-bit, presence is read off the value, so a scalar that was explicitly set to 0 or
  // a string set to empty counts as absent. A merge then skips it and leaves the target's value in
  // place.
  switch (KindOf(field)) {
    case FieldKind::kString:
      return "!" + member + ".Get().empty()";
    case FieldKind::kMessage:
    case FieldKind::kGroup:
      return member + " != nullptr";
    default:
      if (field.type == FieldType::kBool) return member;
      // For a float or double this compares as floating point: -0.0 is
      // absent, as reflection and dynamic messages have it.
      return member + " != 0";
  }
}

namespace {

constexpr char kNs[] = "::veltra::tarvex::";
constexpr char kInternal[] = "::veltra::tarvex::internal::";

std::string BaseClass(const CppMessage& m) {
  return std::string(kNs) + (m.zero_fields ? "ZeroFieldsBase" : "Message");
}

// The C++ type of a scalar field's values: the enum for enum fields.
std::string ScalarAccessType(const Field& field) {
  return field.type == FieldType::kEnum ? QualifiedEnumName(*field.enum_type)
                                        : ScalarCppType(field);
}

// Repeated fields of message types from other files: their classes are
// incomplete where the accessors are declared.
bool IsRepeatedForeignMessage(const CppMessage& m, const Field& field) {
  // The kind tests come first because SubMessageType is meant for message and group fields; the &&
  // chain keeps scalars and strings away from it. The declaration and the definition of
  // ResetSubMessage_ for repeated fields both hang on this one predicate, which keeps them in
  // step.
  return field.is_repeated() && KindOf(field) != FieldKind::kScalar &&
         KindOf(field) != FieldKind::kString && SubMessageType(field).file != m.file;
}

// Public type and enum aliases for the types nested in the message.
void PrintNestedAliases(CppPrinter* p, const CppMessage& m) {
  // An alias needs its target declared already, so the nested classes must be at least
  // forward-declared before this class, and the nested enums defined, since their values
  // initialise constexpr members here.
  for (const auto& nested : m.message->nested) {
    p->Print("using $name$ = $cls$;\n",
             {{"name", CppIdentifier(nested->name)}, {"cls", ClassName(*nested)}});
  }
  for (const auto& e : m.message->enums) {
    const std::string name = EnumName(*e);
    p->Print("using $alias$ = $enum$;\n", {{"alias", CppIdentifier(e->name)}, {"enum", name}});
    for (const EnumValue& value : e->values) {
      p->Print("static constexpr $enum$ $alias$ = $value$;\n",
               {{"enum", name},
                {"alias", CppIdentifier(value.name)},
                {"value", EnumValueName(*e, value)}});
    }
    p->Print("static bool $alias$_IsKnownValue(int value) { return $enum$_IsKnownValue(value); }\n",
             {{"alias", e->name}, {"enum", name}});
  }
}

// Declares the container accessors for each kind, then the element accessors that differ by kind.
// PrintRepeatedAccessors defines the same set, so a signature changed here must change there too,
// or the generated header no longer compiles.
void PrintRepeatedAccessorDeclarations(CppPrinter* p, const Field& field) {
  const std::string name = FieldName(field);
  p->Print(
      "int $name$_size() const;\n"
      "void clear_$name$();\n"
      "const $type$& $name$() const;\n"
      "$type$* mutable_$name$();\n",
      {{"name", name}, {"type", MemberType(field)}});
  switch (KindOf(field)) {
    case FieldKind::kScalar:
      p->Print(
          "$type$ $name$(int index) const;\n"
          "void set_$name$(int index, $type$ value);\n"
          "void add_$name$($type$ value);\n",
          {{"name", name}, {"type", ScalarAccessType(field)}});
      return;
    case FieldKind::kString:
      p->Print(
          "const std::string& $name$(int index) const;\n"
          "std::string* mutable_$name$(int index);\n"
          "void set_$name$(int index, const std::string& value);\n"
          "std::string* add_$name$();\n"
          "void add_$name$(const std::string& value);\n",
          {{"name", name}});
      return;
    case FieldKind::kMessage:
    case FieldKind::kGroup:
      p->Print(
          "const $sub$& $name$(int index) const;\n"
          "$sub$* mutable_$name$(int index);\n"
          "$sub$* add_$name$();\n",
          {{"name", name}, {"sub", QualifiedClassName(SubMessageType(field))}});
      return;
  }
}

// Also serves members of declared oneofs, although EmitInlineAccessors takes their definitions
// from PrintOneofMemberAccessors and those of other fields from PrintSingularAccessors. A new
// accessor here needs a definition on both paths.
void PrintSingularAccessorDeclarations(CppPrinter* p, const CppMessage& m, const Field& field) {
  const std::string name = FieldName(field);
  p->Print(
      "bool has_$name$() const;\n"
      "void clear_$name$();\n",
      {{"name", name}});
  switch (KindOf(field)) {
    case FieldKind::kScalar:
      p->Print(
          "$type$ $name$() const;\n"
          "void set_$name$($type$ value);\n",
          {{"name", name}, {"type", ScalarAccessType(field)}});
      return;
    case FieldKind::kString:
      p->Print(
          "const std::string& $name$() const;\n"
          "void set_$name$(const std::string& value);\n"
          "void set_$name$(const char* value);\n"
          "std::string* mutable_$name$();\n",
          {{"name", name}});
      return;
    case FieldKind::kMessage:
    case FieldKind::kGroup:
      // SubMessageAccess_ returns the stored pointer, which may be null. For a oneof member it
      // checks has_ first and returns null when another member, or none, is set, so the slot is
      // not read as the wrong type.
      p->Print(
          "const $sub$& $name$() const;\n"
          "$sub$* mutable_$name$();\n"
          "static $sub$* SubMessageAccess_$field$(const $cls$& message) { return $access$; "
          "}\n",
          {{"name", name},
           {"sub", QualifiedClassName(SubMessageType(field))},
           {"field", field.name},
           {"cls", m.cls},
           {"access", InDeclaredOneof(field) ? "message.has_" + name + "() ? message." +
                                                   FieldMember(field) + " : nullptr"
                                             : "message." + FieldMember(field)}});
      // PrintMessageAccessors defines ResetSubMessage_ under the same file comparison. If the two
      // conditions drift apart, the generated class has a definition without a declaration or the
      // reverse.
      if (SubMessageType(field).file != m.file) {
        p->Print("void ResetSubMessage_$field$();\n", {{"field", field.name}});
      }
      return;
  }
}

void PrintAccessorDeclarations(CppPrinter* p, const CppMessage& m) {
  for (const Field& field : m.message->fields) {
    if (field.is_map) {
      p->Print("\n// $field$ = $number$ (a map)\n", {{"field", field.name}, {"number", field.number}});
      PrintMapAccessorDeclarations(p, field);
      continue;
    }
    p->Print("\n// $repeated$$field$ = $number$\n",
             {{"repeated", field.is_repeated() ? "repeated " : ""},
              {"field", field.name},
              {"number", field.number}});
    if (field.is_repeated()) {
      PrintRepeatedAccessorDeclarations(p, field);
    } else {
      PrintSingularAccessorDeclarations(p, m, field);
    }
  }
  for (const Field& field : m.message->fields) {
    if (IsRepeatedForeignMessage(m, field)) {
      p->Print("void ResetSubMessage_$field$();\n", {{"field", field.name}});
    }
  }
  PrintOneofDeclarations(p, m);
}

}  // namespace

// Builds the initializer list shared by the arena constructor, the copy constructor and the
// constexpr constructor of the default instance. The entries follow the same sequence as
// PrintDataMembers, because C++ initialises members in declaration order whatever the list says.
// With an empty arena_arg the entries read `member()`, which value-initialises them.
std::string MemberInitializers(const CppMessage& m, const std::string& base_init,
                               const std::string& arena_arg) {
  CppPrinter p;
  p.Print(": $base$($init$)", {{"base", BaseClass(m)}, {"init", base_init}});
  // A type without fields declares no data members of its own, so the base initializer is the
  // whole list.
  if (m.zero_fields) return p.Release();
  // One initializer: `member`(`value`), after the one before.
  const auto init = [&p](const std::string& member, const std::string& value) {
    p.Print(",\n  $member$($value$)", {{"member", member}, {"value", value}});
  };
  if (HasExtensionRanges(*m.message)) init("_extensions_", arena_arg);
  if (m.has_bits) p.Print(",\n  _has_bits_{}");
  // _cached_size_ sits directly behind the has-bit words when there are any, and after the
  // layout's fields otherwise. The two opposite tests of m.has_bits ensure it is initialised
  // exactly once, matching where PrintDataMembers declares it.
  if (m.has_bits) init("_cached_size_", "0");
  PrintMapMemberInitializers(&p, m, arena_arg);
  for (const Field* field : m.layout.order) {
    const std::string member = FieldMember(*field);
    if (field->is_repeated()) {
      init(member, arena_arg);
      if (HasPackedCachedSize(*field, *m.file)) init(member + "cached_byte_size_", "0");
      continue;
    }
    switch (KindOf(*field)) {
      case FieldKind::kString:
        // The starting state must match what DestroyFields later takes for the default: it
        // compares a lazy-default string with nullptr and the others with EmptyStringAddress(). A
        // mismatch would make the destructor free a string that was never allocated.
        init(member, HasLazyDefault(*field) ? "" : std::string(kInternal) + "EmptyStringAddress()");
        break;
      case FieldKind::kMessage:
      case FieldKind::kGroup:
        init(member, "nullptr");
        break;
      default:
        init(member, ScalarDefaultExpr(*field));
        break;
    }
  }
  if (!m.has_bits) init("_cached_size_", "0");
  PrintOneofMemberInitializers(&p, m);
  return p.Release();
}

namespace {

// Fixes the memory layout of the generated class; MemberInitializers has to be changed along with
// it. Clear may walk neighbouring string or sub-message members as an array, starting from one
// member's offset, so a member inserted between two fields of the layout would break the
// static_assert that PrintBitLoop emits.
void PrintDataMembers(CppPrinter* p, const CppMessage& m) {
  if (HasExtensionRanges(*m.message)) {
    p->Print("$internal$ExtensionSet _extensions_;\n", {{"internal", kInternal}});
  }
  if (m.has_bits) {
    p->Print(
        "uint32_t _has_bits_[$words$];\n"
        "$internal$CachedSize _cached_size_;\n",
        {{"words", m.has_bit_words}, {"internal", kInternal}});
  }
  PrintMapDataMembers(p, m);
  for (const Field* field : m.layout.order) {
    const std::string member = FieldMember(*field);
    p->Print("$type$ $member$;\n", {{"type", MemberType(*field)}, {"member", member}});
    // The size cache stands right behind its field. It is declared for the fields for which
    // HasPackedCachedSize holds, the same test that MemberInitializers applies to repeated fields.
    if (HasPackedCachedSize(*field, *m.file)) {
      p->Print("$internal$CachedSize $member$cached_byte_size_;\n",
               {{"internal", kInternal}, {"member", member}});
    }
  }
  if (!m.has_bits) p->Print("$internal$CachedSize _cached_size_;\n", {{"internal", kInternal}});
  PrintOneofDataMembers(p, m);
}

// The identifier objects of the extensions declared inside the type.
void PrintExtensionIdentifierMembers(CppPrinter* p, const CppMessage& m) {
  // These are extensions declared in this type's scope, which may extend another type; hence the
  // extendee is named in the generated comment. They are static and take no room in the object, so
  // even a type without fields can have them. Being plain static declarations, each also needs a
  // definition outside the class.
  for (const Field& extension : m.message->extensions) {
    p->Print(
        "// Extension $full_name$ of $extendee$, number $number$.\n"
        "static $type$ $name$;\n",
        {{"full_name", extension.full_name},
         {"extendee", extension.extendee->full_name},
         {"number", extension.number},
         {"type", ExtensionIdentifierType(extension, *m.file)},
         {"name", FieldName(extension)}});
  }
}

// Typed access to the type's extensions through their identifiers. Only
// identifiers whose extendee is this class fit the parameter; the
// identifier's traits fix the value type and whether it is repeated.
void PrintExtensionAccessMembers(CppPrinter* p, const CppMessage& m) {
  // `$id$` expands to a whole parameter, name included, so each signature shows only what follows
  // it. Traits is deduced from the identifier. The getters return decltype(auto) so that a
  // reference handed back by ExtensionAccess stays a reference; plain auto would return a copy.
  p->Print(
      "\n"
      "// Extensions, through their identifiers.\n"
      "template <typename Traits>\n"
      "bool HasExtension($id$) const {\n"
      "  return $access$Has(_extensions_, id);\n"
      "}\n"
      "template <typename Traits>\n"
      "int ExtensionSize($id$) const {\n"
      "  return $access$Size(_extensions_, id);\n"
      "}\n"
      "template <typename Traits>\n"
      "decltype(auto) GetExtension($id$) const {\n"
      "  return $access$Get(_extensions_, id);\n"
      "}\n"
      "template <typename Traits>\n"
      "decltype(auto) GetExtension($id$, int index) const {\n"
      "  return $access$Get(_extensions_, id, index);\n"
      "}\n"
      "template <typename Traits>\n"
      "void SetExtension($id$, typename Traits::ConstType value) {\n"
      "  $access$Set(&_extensions_, id, value);\n"
      "}\n"
      "template <typename Traits>\n"
      "void SetExtension($id$, int index, typename Traits::ConstType value) {\n"
      "  $access$Set(&_extensions_, id, index, value);\n"
      "}\n"
      "template <typename Traits>\n"
      "decltype(auto) MutableExtension($id$) {\n"
      "  return $access$Mutable(&_extensions_, id);\n"
      "}\n"
      "template <typename Traits>\n"
      "decltype(auto) MutableExtension($id$, int index) {\n"
      "  return $access$Mutable(&_extensions_, id, index);\n"
      "}\n"
      "template <typename Traits>\n"
      "decltype(auto) AddExtension($id$) {\n"
      "  return $access$Add(&_extensions_, id);\n"
      "}\n"
      "template <typename Traits>\n"
      "void AddExtension($id$, typename Traits::ConstType value) {\n"
      "  $access$Add(&_extensions_, id, value);\n"
      "}\n"
      "template <typename Traits>\n"
      "void ClearExtension($id$) {\n"
      "  $access$Clear(&_extensions_, id);\n"
      "}\n",
      {{"id", "const " + std::string(kInternal) + "ExtensionIdentifier<" + m.cls + ", Traits>& id"},
       {"access", std::string(kInternal) + "ExtensionAccess::"}});
}

// Constructors, default instance and the virtual operations every class
// has, with or without fields.
void PrintCommonMembers(CppPrinter* p, const CppMessage& m) {
  // The default constructor delegates to the arena constructor with a null arena, so heap and
  // arena objects start out the same way.
  p->Print(
      "$cls$() : $cls$(nullptr, false) {}\n"
      "explicit $cls$($ns$Arena* arena, bool message_owns_arena = false);\n"
      "// Builds the constant-initialised default instance.\n",
      {{"cls", m.cls}, {"ns", kNs}});
  // The constexpr constructor is defined in the class body, with the initializer list following on
  // the next line. Each entry of that list must therefore be a constant expression for the default
  // instance to be built without running code at startup.
  p->Print("explicit constexpr $cls$($internal$ConstantInitTag)\n",
           {{"cls", m.cls}, {"internal", kInternal}});
  // Assignment goes through CopyFrom, which both PrintZeroFieldsMembers and PrintMessageMembers
  // declare, so this text works for either sort of class.
  p->Print(
      "    $initializers$ {}\n"
      "$cls$(const $cls$& from);\n"
      "$cls$& operator=(const $cls$& from) {\n"
      "  CopyFrom(from);\n"
      "  return *this;\n"
      "}\n"
      "static const $cls$& default_instance();\n"
      "\n",
      {{"cls", m.cls}, {"initializers", MemberInitializers(m, "", "")}});
  PrintNestedAliases(p, m);
  p->Print(
      "\n"
      "$cls$* NewInstance() const override;\n"
      "$cls$* NewInstanceOnArena($ns$Arena* arena) const override;\n"
      "$ns$TypeMetadataPair TypeMetadata() const override;\n"
      "const $ns$CopyMergeRecord* CopyMergeTable() const override;\n"
      "static void ArenaDestructorHook(void*) {}\n"
      "friend struct $stem$LayoutWords;\n",
      {{"cls", m.cls}, {"ns", kNs}, {"stem", FileStem(*m.file)}});
  // The parse tables need access to private members, so the friendship is granted only to types
  // that are parsed through tables.
  if (m.table_parsed) p->Print("friend struct $tables$;\n", {{"tables", ParseTablesFriend(*m.file)}});
  PrintExtensionIdentifierMembers(p, m);
}

void PrintZeroFieldsMembers(CppPrinter* p, const CppMessage& m) {
  // Declaring CopyFrom in the class hides the base's overloads of that name. The using-declaration
  // brings them back, so a copy from a plain Message& still compiles beside the one from the same
  // type.
  p->Print(
      "using $ns$Message::CopyFrom;\n"
      "void CopyFrom(const $cls$& from) { $ns$ZeroFieldsBase::CopyFromSame(*this, from); }\n"
      "void MergeFromSame(const $cls$& from) { $ns$ZeroFieldsBase::MergeFromSame(*this, from); }\n",
      {{"cls", m.cls}, {"ns", kNs}});
}

void PrintMessageMembers(CppPrinter* p, const CppMessage& m) {
  // Declares what EmitLifecycle defines for a type with fields, among other things, so the
  // signatures here and there must agree. CachedSize and SetCachedSize are defined in place
  // because they merely forward to the _cached_size_ member.
  p->Print(
      "~$cls$() override;\n"
      "void Clear() override;\n"
      "bool IsInitialized() const override;\n"
      "uint64_t ByteSize() const override;\n"
      "int32_t CachedSize() const override { return _cached_size_.Get(); }\n"
      "void SetCachedSize(int32_t size) const override { _cached_size_.Set(size); }\n"
      "const char* ParseFields(const char* ptr, $internal$ChunkedParseInput* input) override;\n"
      "uint8_t* WriteFields(uint8_t* target, $internal$ChunkedSerializeOutput* output) const "
      "override;\n"
      "using $ns$Message::CopyFrom;\n"
      "void CopyFrom(const $cls$& from);\n"
      "void MergeFromSame(const $cls$& from);\n"
      "static void MergeThunk($ns$Message& to, const $ns$Message& from);\n"
      "void SwapContents($cls$* other);\n"
      "// Sets every field to its unset value (the constructor does the same).\n"
      "void InitFields();\n",
      {{"cls", m.cls}, {"ns", kNs}, {"internal", kInternal}});
  // The same test decides whether PrintDataMembers declares _extensions_; without it these members
  // would name something that does not exist.
  if (HasExtensionRanges(*m.message)) {
    p->Print(
        "const $internal$ExtensionSet& extension_set() const { return _extensions_; }\n"
        "$internal$ExtensionSet* mutable_extension_set() { return &_extensions_; }\n",
        {{"internal", kInternal}});
    PrintExtensionAccessMembers(p, m);
  }
  PrintAccessorDeclarations(p, m);
}

void PrintPrivateMembers(CppPrinter* p, const CppMessage& m) {
  p->Print("void DestroyFields();\n");
  // Declared from two required fields on. The definition and its calls must use the same
  // threshold, or a generated class would use an undeclared function.
  if (m.Required().size() >= 2) p->Print("uint64_t PresentRequiredFieldsSize() const;\n");
  p->Print("\n");
  PrintDataMembers(p, m);
}

}  // namespace

// Writes the class in the order public, then private. A type without fields takes its behaviour
// from ZeroFieldsBase and gets neither field accessors nor a private section.
void EmitClassDeclaration(const CppMessage& m, CppPrinter* p) {
  p->Print(
      "// $full_name$\n"
      "class $cls$ final : public $base$ {\n"
      " public:\n",
      {{"full_name", m.message->full_name}, {"cls", m.cls}, {"base", BaseClass(m)}});
  {
    // The indent lasts as long as this object, so the enclosing braces matter: they end it before
    // ` private:` and the closing brace of the class are printed.
    auto indent = p->WithIndent();
    PrintCommonMembers(p, m);
    if (m.zero_fields) {
      PrintZeroFieldsMembers(p, m);
    } else {
      PrintMessageMembers(p, m);
    }
  }
  if (!m.zero_fields) {
    p->Print("\n private:\n");
    auto indent = p->WithIndent();
    PrintPrivateMembers(p, m);
  }
  p->Print("};\n\n");
}

// Wraps the default instance in a union, whose member is not destroyed automatically. With the
// empty destructor the instance's own destructor does not run at program exit, so references from
// default_instance() stay usable while other static objects are torn down. The constexpr
// constructor lets the object be constant-initialised.
void EmitDefaultInstanceDeclaration(const CppMessage& m, CppPrinter* p) {
  const std::string type = m.cls + "_default_instance_type_";
  p->Print("union $type$ {\n", {{"type", type}});
  p->Print("  constexpr $type$() : instance($internal$ConstantInitTag()) {}\n",
           {{"type", type}, {"internal", kInternal}});
  // The union needs the complete class, since it holds an instance by value, so this text must
  // come after EmitClassDeclaration's. default_instance() is defined here rather than in the class
  // because the variable it returns is declared just above it.
  p->Print(
      "  ~$type$() {}\n"
      "  $cls$ instance;\n"
      "};\n"
      "extern $type$ $name$;\n"
      "inline const $cls$& $cls$::default_instance() {\n"
      "  return $name$.instance;\n"
      "}\n"
      "\n",
      {{"type", type}, {"cls", m.cls}, {"name", DefaultInstanceName(*m.message)}});
}

namespace {

// The statements that set and clear the field's has-bit; empty for a field
// without one.
std::string SetBit(const CppMessage& m, const Field& field) {
  // For bit 37 this gives `_has_bits_[1] |= 0x00000020u;`, and ClearBit gives `_has_bits_[1] &=
  // ~0x00000020u;`. An empty result lets the accessor templates serve both sorts of field, leaving
  // just a blank line in the generated code.
  return m.HasPresenceBit(field) ? m.HasWord(field) + " |= " + m.HasMask(field) + ";" : "";
}
std::string ClearBit(const CppMessage& m, const Field& field) {
  return m.HasPresenceBit(field) ? m.HasWord(field) + " &= ~" + m.HasMask(field) + ";" : "";
}

// Repeated fields touch no has-bit; their size is all there is to ask about. The container
// accessors come first, then element accessors by kind, which hand the index straight to the
// container without a check of their own.
void PrintRepeatedAccessors(CppPrinter* p, const CppMessage& m, const Field& field) {
  const std::string name = FieldName(field);
  const std::string member = FieldMember(field);
  p->Print(
      "inline int $cls$::$name$_size() const { return $member$.Size(); }\n"
      "inline void $cls$::clear_$name$() { $member$.Clear(); }\n"
      "inline const $type$& $cls$::$name$() const { return $member$; }\n"
      "inline $type$* $cls$::mutable_$name$() { return &$member$; }\n",
      {{"cls", m.cls}, {"name", name}, {"member", member}, {"type", MemberType(field)}});
  switch (KindOf(field)) {
    case FieldKind::kScalar: {
      const std::string type = ScalarAccessType(field);
      // The element is cast for enum fields because C++ has no implicit conversion from an integer
      // to an enum. The setters need no cast from an unscoped enum to an integer.
      const std::string get = member + ".Get(index)";
      p->Print(
          "inline $type$ $cls$::$name$(int index) const { return $value$; }\n"
          "inline void $cls$::set_$name$(int index, $type$ value) { $member$.Set(index, value); }\n"
          "inline void $cls$::add_$name$($type$ value) { $member$.Add(value); }\n",
          {{"cls", m.cls},
           {"name", name},
           {"member", member},
           {"type", type},
           {"value",
            field.type == FieldType::kEnum ? "static_cast<" + type + ">(" + get + ")" : get}});
      return;
    }
    case FieldKind::kString:
      p->Print(
          "inline const std::string& $cls$::$name$(int index) const { return $member$.Get(index); "
          "}\n"
          "inline std::string* $cls$::mutable_$name$(int index) { return $member$.Mutable(index); "
          "}\n"
          "inline void $cls$::set_$name$(int index, const std::string& value) { "
          "$member$.Mutable(index)->assign(value); }\n"
          "inline std::string* $cls$::add_$name$() { return $member$.Add(); }\n"
          "inline void $cls$::add_$name$(const std::string& value) { "
          "$member$.Add()->assign(value); }\n",
          {{"cls", m.cls}, {"name", name}, {"member", member}});
      return;
    case FieldKind::kMessage:
    case FieldKind::kGroup:
      p->Print(
          "inline const $sub$& $cls$::$name$(int index) const { return $member$.Get(index); }\n"
          "inline $sub$* $cls$::mutable_$name$(int index) { return $member$.Mutable(index); }\n"
          "inline $sub$* $cls$::add_$name$() { return $member$.Add(); }\n",
          {{"cls", m.cls},
           {"name", name},
           {"member", member},
           {"sub", QualifiedClassName(SubMessageType(field))}});
      return;
  }
}

// The getter returns the member without looking at the has-bit. That is why clear_ must store the
// declared default as well as drop the bit: with a default of 7, an unset field has to hold 7 for
// the getter to return it.
void PrintScalarAccessors(CppPrinter* p, const CppMessage& m, const Field& field) {
  const std::string type = ScalarAccessType(field);
  const std::string member = FieldMember(field);
  p->Print(
      "inline $type$ $cls$::$name$() const { return $value$; }\n"
      "inline void $cls$::set_$name$($type$ value) {\n"
      "  $set_bit$\n"
      "  $member$ = value;\n"
      "}\n"
      "inline void $cls$::clear_$name$() {\n"
      "  $member$ = $default$;\n"
      "  $clear_bit$\n"
      "}\n",
      {{"cls", m.cls},
       {"name", FieldName(field)},
       {"member", member},
       {"type", type},
       {"value",
        field.type == FieldType::kEnum ? "static_cast<" + type + ">(" + member + ")" : member},
       {"set_bit", SetBit(m, field)},
       {"clear_bit", ClearBit(m, field)},
       {"default", ScalarDefaultExpr(field)}});
}

// A string with a non-empty declared default keeps it in a file-level lazy
// string; the others default to the shared empty string.
void PrintStringAccessors(CppPrinter* p, const CppMessage& m, const Field& field) {
  // The choice is made once and used for all four operations. Mixing them, say ClearToEmpty on a
  // lazy-default string, would make the getter return an empty string instead of the declared
  // default.
  const bool lazy = HasLazyDefault(field);
  const std::string def = lazy ? LazyDefaultName(field) : "";
  const std::string empty = "::veltra::tarvex::internal::ArenaStringPtr::EmptyDefault{}";
  // The const char* setter builds a std::string first, so its argument must be non-null and
  // zero-terminated. mutable_ sets the has-bit before handing out the pointer, so the field counts
  // as present even if the caller writes nothing through it.
  p->Print(
      "inline const std::string& $cls$::$name$() const { return $member$$get$; }\n"
      "inline void $cls$::set_$name$(const std::string& value) {\n"
      "  $set_bit$\n"
      "  $member$$set$;\n"
      "}\n"
      "inline void $cls$::set_$name$(const char* value) { set_$name$(std::string(value)); }\n"
      "inline std::string* $cls$::mutable_$name$() {\n"
      "  $set_bit$\n"
      "  return $member$$mutable$;\n"
      "}\n"
      "inline void $cls$::clear_$name$() {\n"
      "  $member$$clear$;\n"
      "  $clear_bit$\n"
      "}\n",
      {{"cls", m.cls},
       {"name", FieldName(field)},
       {"member", FieldMember(field)},
       {"get", lazy ? ".Get(" + def + ")" : ".Get()"},
       {"set",
        lazy ? ".SetLazyDefault(value, GetArena())" : ".Set(" + empty + ", value, GetArena())"},
       {"mutable", lazy ? ".MutableLazyDefault(" + def + ", GetArena())"
                        : ".Mutable(" + empty + ", GetArena())"},
       {"clear", lazy ? ".ClearToLazyDefault(" + def + ", GetArena())" : ".ClearToEmpty()"},
       {"set_bit", SetBit(m, field)},
       {"clear_bit", ClearBit(m, field)}});
}

// With a has-bit a cleared sub-message is kept for reuse; without, it is
// dropped (see DropSubMessageStatement).
void PrintMessageAccessors(CppPrinter* p, const CppMessage& m, const Field& field) {
  const Message& sub_type = SubMessageType(field);
  const std::string name = FieldName(field);
  const std::string member = FieldMember(field);
  const std::string sub = QualifiedClassName(sub_type);
  // The getter goes by the pointer, not by the has-bit. After a clear the kept object may still be
  // there, and returning it is right because it was emptied; a null pointer yields the sub-type's
  // default instance. mutable_ reuses the kept object and only has to set the bit again.
  p->Print(
      "inline const $sub$& $cls$::$name$() const {\n"
      "  return $member$ != nullptr ? *$member$ : $sub_default$;\n"
      "}\n"
      "inline $sub$* $cls$::mutable_$name$() {\n"
      "  $set_bit$\n"
      "  if ($member$ == nullptr) $member$ = $new_sub$;\n"
      "  return $member$;\n"
      "}\n",
      {{"cls", m.cls},
       {"name", name},
       {"member", member},
       {"sub", sub},
       {"new_sub", NewSubMessageExpr(m, field, "GetArena()")},
       {"sub_default", QualifiedDefaultInstance(sub_type)},
       {"set_bit", SetBit(m, field)}});
  // The qualified call `$sub$::Clear()` names the exact class and so skips virtual dispatch. has_
  // turns false through the bit alone, since the pointer stays as it was.
  if (m.HasPresenceBit(field)) {
    p->Print(
        "inline void $cls$::clear_$name$() {\n"
        "  if ($member$ != nullptr) $member$->$sub$::Clear();\n"
        "  $clear_bit$\n"
        "}\n",
        {{"cls", m.cls},
         {"name", name},
         {"member", member},
         {"sub", sub},
         {"clear_bit", ClearBit(m, field)}});
  } else {
    // There is no newline after `$drop$` because DropSubMessageStatement ends its text with one.
    // Setting the pointer to null is what makes has_ false here.
    p->Print(
        "inline void $cls$::clear_$name$() {\n"
        "  $drop$"
        "}\n",
        {{"cls", m.cls}, {"name", name}, {"drop", DropSubMessageStatement(field)}});
  }
  if (sub_type.file != m.file) {
    p->Print("inline void $cls$::ResetSubMessage_$field$() { clear_$name$(); }\n",
             {{"cls", m.cls}, {"field", field.name}, {"name", name}});
  }
}

void PrintSingularAccessors(CppPrinter* p, const CppMessage& m, const Field& field) {
  // The empty prefix makes the condition refer to the message's own members. EmitInlineAccessors
  // sends members of declared oneofs elsewhere, so the fields arriving here take their presence
  // from a has-bit or from the value.
  p->Print("inline bool $cls$::has_$name$() const { return $present$; }\n",
           {{"cls", m.cls}, {"name", FieldName(field)}, {"present", PresenceExpr(m, field, "")}});
  switch (KindOf(field)) {
    case FieldKind::kScalar:
      PrintScalarAccessors(p, m, field);
      return;
    case FieldKind::kString:
      PrintStringAccessors(p, m, field);
      return;
    case FieldKind::kMessage:
    case FieldKind::kGroup:
      PrintMessageAccessors(p, m, field);
      return;
  }
}

}  // namespace

// Emits the out-of-class definitions for what PrintAccessorDeclarations declared. They call into
// sub-messages, for example `$sub$::Clear()`, so the sub-message classes must be complete where
// this text is placed.
void EmitInlineAccessors(const CppMessage& m, CppPrinter* p) {
  if (m.zero_fields) return;
  p->Print("// $full_name$ accessors\n", {{"full_name", m.message->full_name}});
  for (const Field& field : m.message->fields) {
    // Maps are taken out before the other tests, just as in PrintAccessorDeclarations. The same
    // branch order in both places gives each field one matching set of declarations and
    // definitions.
    if (field.is_map) {
      PrintMapInlineAccessors(p, m, field);
      continue;
    }
    if (field.is_repeated()) {
      PrintRepeatedAccessors(p, m, field);
    } else if (InDeclaredOneof(field)) {
      PrintOneofMemberAccessors(p, m, field);
    } else {
      PrintSingularAccessors(p, m, field);
    }
  }
  PrintOneofCaseAccessors(p, m);
  // Singular fields get their ResetSubMessage_ from PrintMessageAccessors, where it calls clear_;
  // for repeated ones it empties the container. The predicate is the one used for the
  // declarations.
  for (const Field& field : m.message->fields) {
    if (IsRepeatedForeignMessage(m, field)) {
      p->Print("inline void $cls$::ResetSubMessage_$field$() { $member$.Clear(); }\n",
               {{"cls", m.cls}, {"field", field.name}, {"member", FieldMember(field)}});
    }
  }
  p->Print("\n");
}

}  // namespace tvxgen
