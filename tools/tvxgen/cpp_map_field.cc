/*
 * Turns the map fields of a message type into C++ text: members, typed accessors, and the
 * statements for merge, clear, swap, parse, size and write. The functions that print a class's
 * pieces walk m.layout.maps, so those pieces come out in one common order. ReadsMapDirectly picks
 * between two routes for parse, size and write: typed entry code driven by a printed `kinds`
 * constant, or reflection driven by a descriptor expression. All three must pick the same route
 * for a field, since the size computed has to match the bytes written. An entry type's own class
 * instead forwards to its base class.
 */
#include "tools/tvxgen/cpp_map_field.h"

#include <cstdint>

#include "tools/tvxgen/cpp_field.h"
#include "tools/tvxgen/cpp_names.h"

namespace tvxgen {

namespace {

// Both prefixes end in "::" so that templates can append a name directly, and begin with "::" so
// that the generated code's own namespaces cannot capture the lookup.
constexpr char kTarvex[] = "::veltra::tarvex::";
constexpr char kInternal[] = "::veltra::tarvex::internal::";

// Valid for map fields alone: message_type is dereferenced unchecked, and key and value are found
// by position (0 and 1), not by field number.
const Message& EntryType(const Field& field) { return *field.message_type; }
const Field& KeyField(const Field& field) { return EntryType(field).fields[0]; }
const Field& ValueField(const Field& field) { return EntryType(field).fields[1]; }

// The C++ type a key or value is stored as (see generated_map_field.h).
std::string StoredType(const Field& member) {
  // An enum value is stored as its number, so find_ and mutable_ for such a map hand out int32_t
  // pointers, not pointers to the enum type.
  switch (member.type) {
    case FieldType::kString:
    case FieldType::kBytes:
      return "std::string";
    case FieldType::kMessage:
    case FieldType::kGroup:
      return QualifiedClassName(*member.message_type);
    case FieldType::kEnum:
      return "int32_t";
    default:
      return ScalarCppType(member);
  }
}

// A string key is taken by const reference to spare a copy; other keys are taken by value in their
// stored type.
std::string KeyParameter(const Field& field) {
  const Field& key = KeyField(field);
  return key.type == FieldType::kString ? "const std::string&" : StoredType(key);
}

// The field's descriptor, by its index in declaration order.
std::string DescriptorExpr(const CppMessage& m, const Field& field) {
  // Pointer subtraction yields the index, so `field` must be the element inside m.message->fields
  // and not a copy of it. The third declared field gives "GetDescriptor()->field(2)".
  return "GetDescriptor()->field(" +
         std::to_string(&field - m.message->fields.data()) + ")";
}

// Groups count as messages here although ReadsMapDirectly turns them away, so once that test has
// passed, true means kMessage.
bool ValuesAreMessages(const Field& field) {
  const FieldType type = ValueField(field).type;
  return type == FieldType::kMessage || type == FieldType::kGroup;
}

// Whether the map is parsed, sized and written by the runtime's typed entry
// code (map_entry_wire.h); a group value (only from a hand-built
// descriptor) goes through reflection's entries view instead.
bool ReadsMapDirectly(const Field& field) { return ValueField(field).type != FieldType::kGroup; }

// The field's MapEntryKinds as a constant: the two field types, the names
// of tvx3 strings (whose UTF-8 is checked) and a closed enum's test.
std::string KindsConstant(const CppMessage& m, const Field& field) {
  // The types are printed as FieldType's numeric values, so renumbering that enum changes what
  // generated code passes to the runtime.
  const Field& key = KeyField(field);
  const Field& value = ValueField(field);
  auto utf8_name = [&m](const Field& member) {
    return m.tvx3 && member.type == FieldType::kString ? "\"" + member.full_name + "\""
                                                       : std::string("nullptr");
  };
  // The printed lambda captures nothing, so it converts to a plain function pointer and can
  // initialize a constexpr object.
  std::string is_valid = "nullptr";
  if (value.type == FieldType::kEnum && !m.tvx3) {
    is_valid = "[](const void*, int32_t number) { return " + QualifiedEnumName(*value.enum_type) +
               "_IsKnownValue(number); }";
  }
  // The constant has the fixed name `kinds`, so callers print it inside braces of its own; two
  // maps in one generated function would otherwise declare it twice.
  return std::string("static constexpr ") + kInternal + "MapEntryKinds kinds{" +
         std::to_string(static_cast<int>(key.type)) + ", " +
         std::to_string(static_cast<int>(value.type)) + ", " + utf8_name(key) + ", " +
         utf8_name(value) + ", " + is_valid + ", nullptr};";
}

}  // namespace

bool FileHasMapFields(const File& file) {
  for (const Message* message : PostOrderMessages(file)) {
    for (const Field& field : message->fields) {
      if (field.is_map) return true;
    }
  }
  return false;
}

// Fields are matched by the address of their message type, and just in the direct parent, so
// `message` must be the schema's own object. A top-level type is never an entry.
bool IsMapEntry(const Message& message) {
  if (message.parent == nullptr) return false;
  for (const Field& field : message.parent->fields) {
    if (field.is_map && field.message_type == &message) return true;
  }
  return false;
}

// Keep this in step with PrintMapAccessorDeclarations: an accessor added there needs its name
// here. For the name `labels` the list runs from labels and labels_size to erase_labels, then the
// data member.
std::vector<std::string> MapFieldMembers(const Field& field) {
  const std::string n = FieldName(field);
  return {n,           n + "_size", "clear_" + n,       n + "_contains", "find_" + n,
          "mutable_" + n, "erase_" + n, FieldMember(field)};
}

void PrintMapDataMembers(CppPrinter* p, const CppMessage& m) {
  for (const Field* field : m.layout.maps) {
    p->Print("$tarvex$DynamicMapField $member$;\n",
             {{"tarvex", kTarvex}, {"member", FieldMember(*field)}});
  }
}

// Each initializer begins with a comma, so the list must already hold at least one. An empty
// `arena_arg` is printed as nullptr.
void PrintMapMemberInitializers(CppPrinter* p, const CppMessage& m, const std::string& arena_arg) {
  for (const Field* field : m.layout.maps) {
    p->Print(",\n  $member$(&$entry$, $arena$)",
             {{"member", FieldMember(*field)},
              {"entry", QualifiedDefaultInstance(EntryType(*field))},
              {"arena", arena_arg.empty() ? "nullptr" : arena_arg}});
  }
}

// The view takes `key_type` rather than `key`, because the parameter type may be a reference
// ("const std::string&") and the view is declared over the stored type.
void PrintMapAccessorDeclarations(CppPrinter* p, const Field& field) {
  p->Print(
      "int $name$_size() const;\n"
      "void clear_$name$();\n"
      "bool $name$_contains($key$ key) const;\n"
      "// The value of `key`, or null when the map has none.\n"
      "const $value$* find_$name$($key$ key) const;\n"
      "// The value of `key`, inserted unset when the map has none.\n"
      "$value$* mutable_$name$($key$ key);\n"
      "// False when the map has no `key`.\n"
      "bool erase_$name$($key$ key);\n"
      "// Every entry, in the map's order; valid until the map is written.\n"
      "$tarvex$MapFieldView<$key_type$, $value$> $name$() const;\n",
      {{"name", FieldName(field)},
       {"key", KeyParameter(field)},
       {"key_type", StoredType(KeyField(field))},
       {"value", StoredType(ValueField(field))},
       {"tarvex", kTarvex}});
}

// Signatures must match the declarations, which is why both build them from KeyParameter and
// StoredType. These definitions stand outside the class, in a header, hence `inline` on each.
void PrintMapInlineAccessors(CppPrinter* p, const CppMessage& m, const Field& field) {
  p->Print(
      "inline int $cls$::$name$_size() const { return $member$.MapSize(); }\n"
      "inline void $cls$::clear_$name$() { $member$.Clear(); }\n"
      "inline bool $cls$::$name$_contains($key$ key) const {\n"
      "  return $member$.ContainsMapKey($internal$MakeMapKey(key));\n"
      "}\n"
      "inline const $value$* $cls$::find_$name$($key$ key) const {\n"
      "  return $internal$FindMapValue<$value$>($member$, key);\n"
      "}\n"
      "inline $value$* $cls$::mutable_$name$($key$ key) {\n"
      "  return $internal$InsertOrLookupMapValue<$value$>(&$member$, key);\n"
      "}\n"
      "inline bool $cls$::erase_$name$($key$ key) {\n"
      "  return $member$.DeleteMapValue($internal$MakeMapKey(key));\n"
      "}\n"
      "inline $tarvex$MapFieldView<$key_type$, $value$> $cls$::$name$() const {\n"
      "  return $tarvex$MapFieldView<$key_type$, $value$>($member$);\n"
      "}\n",
      {{"cls", m.cls},
       {"name", FieldName(field)},
       {"member", FieldMember(field)},
       {"key", KeyParameter(field)},
       {"key_type", StoredType(KeyField(field))},
       {"value", StoredType(ValueField(field))},
       {"tarvex", kTarvex},
       {"internal", kInternal}});
}

// `from` is followed by a dot in the output, so it must name an object or reference, not a
// pointer.
void PrintMapMerge(CppPrinter* p, const CppMessage& m, const std::string& from) {
  for (const Field* field : m.layout.maps) {
    p->Print("$internal$MergeMapField($from$.$member$, this, $descriptor$, &$member$);\n",
             {{"internal", kInternal},
              {"from", from},
              {"member", FieldMember(*field)},
              {"descriptor", DescriptorExpr(m, *field)}});
  }
}

void PrintMapClear(CppPrinter* p, const CppMessage& m) {
  for (const Field* field : m.layout.maps) {
    p->Print("$member$.Clear();\n", {{"member", FieldMember(*field)}});
  }
}

// Called only between messages of one arena.
void PrintMapSwap(CppPrinter* p, const CppMessage& m) {
  // The text assumes a pointer named `other` in the enclosing function.
  for (const Field* field : m.layout.maps) {
    p->Print("$member$.Swap(&other->$member$);\n", {{"member", FieldMember(*field)}});
  }
}

// Message values are judged by the runtime's check of one field, which reads
// whichever side of the map is current and judges each value once; the
// class judges its other fields itself, so no sub-message is judged twice.
void PrintMapIsInitialized(CppPrinter* p, const CppMessage& m) {
  for (const Field* field : m.layout.maps) {
    // The order of the tests matters: message_type is read only once the value is known to be a
    // message. Maps whose values cannot be uninitialized cost no generated check.
    if (!ValuesAreMessages(*field) || !m.facts->CanBeUninitialized(*ValueField(*field).message_type)) {
      continue;
    }
    p->Print(
        "if (!$tarvex$ReflectiveOps::FieldValuesInitialized(*this, $descriptor$)) return false;\n",
        {{"tarvex", kTarvex}, {"descriptor", DescriptorExpr(m, *field)}});
  }
}

// Only a length-delimited tag is an entry; any other falls through to the
// unknown fields, as for other fields.
void PrintMapParseCases(CppPrinter* p, const CppMessage& m) {
  // The case label is the field number, while the test reads the tag's low three bits: 42 & 7 is 2
  // and is parsed as an entry, 40 & 7 is 0 and is not. In the output, `continue` goes on to the
  // next tag of the enclosing loop, and `break` leaves the switch for the code after it.
  for (const Field* field : m.layout.maps) {
    if (ReadsMapDirectly(*field)) {
      p->Print(
          "case $number$: {  // $name$\n"
          "  if (TVX_PREDICT_TRUE((tag & 7) == 2)) {\n"
          "    $kinds$\n"
          "    ptr = $internal$$parse$(&$member$, $number$, kinds, &internal_metadata_, ptr, "
          "input);\n"
          "    if (TVX_PREDICT_FALSE(ptr == nullptr)) return nullptr;\n"
          "    continue;\n"
          "  }\n"
          "  break;\n"
          "}\n",
          {{"number", field->number},
           {"name", field->name},
           {"internal", kInternal},
           {"member", FieldMember(*field)},
           {"kinds", KindsConstant(m, *field)},
           // A message value's entry out of line: chains of messages
           // through map values pass through it at every level.
           {"parse", ValuesAreMessages(*field) ? "ParseMapEntryOutOfLine" : "ParseMapEntry"}});
      continue;
    }
    // The entry is length-delimited even when its value is a group, so the tag test stays the
    // same.
    p->Print(
        "case $number$: {  // $name$\n"
        "  if (TVX_PREDICT_TRUE((tag & 7) == 2)) {\n"
        "    ptr = $tarvex$ReflectiveWireFormat::ParseField(this, ptr, input, tag, "
        "GetReflection(), $descriptor$);\n"
        "    if (TVX_PREDICT_FALSE(ptr == nullptr)) return nullptr;\n"
        "    continue;\n"
        "  }\n"
        "  break;\n"
        "}\n",
        {{"number", field->number},
         {"name", field->name},
         {"tarvex", kTarvex},
         {"descriptor", DescriptorExpr(m, *field)}});
  }
}

void PrintMapSize(CppPrinter* p, const CppMessage& m) {
  for (const Field* field : m.layout.maps) {
    // The braces in the output keep each map's `kinds` in a scope of its own.
    if (ReadsMapDirectly(*field)) {
      p->Print(
          "{\n"
          "  $kinds$\n"
          "  total += $internal$MapFieldByteSize($member$, $number$, kinds);\n"
          "}\n",
          {{"number", field->number},
           {"internal", kInternal},
           {"member", FieldMember(*field)},
           {"kinds", KindsConstant(m, *field)}});
      continue;
    }
    p->Print("total += $tarvex$ReflectiveWireFormat::FieldSizeWithTags($descriptor$, *this);\n",
             {{"tarvex", kTarvex}, {"descriptor", DescriptorExpr(m, *field)}});
  }
}

// The result is 64 bits wide so that the end marker compares above any field number, letting a
// caller weigh it against the next ordinary field without a special case.
int64_t MapNumberAt(const CppMessage& m, size_t next) {
  return next < m.layout.maps.size() ? m.layout.maps[next]->number : INT64_MAX;
}

void PrintMapWritesBelow(CppPrinter* p, const CppMessage& m, int64_t below, size_t* next) {
  // Stops at the first map not below the bound, so m.layout.maps must ascend by number. With maps
  // 3, 7 and 12 and `*next` at 0, a bound of 8 prints 3 and 7 and leaves `*next` at 2; a later
  // bound of INT64_MAX prints 12.
  for (; *next < m.layout.maps.size() && m.layout.maps[*next]->number < below; ++*next) {
    const Field* field = m.layout.maps[*next];
    if (ReadsMapDirectly(*field)) {
      p->Print(
          "{\n"
          "  $kinds$\n"
          "  target = $internal$WriteMapField($member$, $number$, kinds, target, output);\n"
          "}\n",
          {{"number", field->number},
           {"internal", kInternal},
           {"member", FieldMember(*field)},
           {"kinds", KindsConstant(m, *field)}});
      // The loop header still advances `*next` after this, so the map is not written twice.
      continue;
    }
    p->Print(
        "target = $tarvex$ReflectiveWireFormat::WriteField($descriptor$, *this, target, "
        "output);\n",
        {{"tarvex", kTarvex}, {"descriptor", DescriptorExpr(m, *m.layout.maps[*next])}});
  }
}

// The base class is named in each printed call to bypass virtual dispatch; an unqualified call
// would reach the same override again and recurse without end.
void PrintMapEntrySerialize(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "uint64_t $cls$::ByteSize() const { return $tarvex$Message::ByteSize(); }\n"
      "\n"
      "uint8_t* $cls$::WriteFields(uint8_t* target, $internal$ChunkedSerializeOutput* output) "
      "const {\n"
      "  return $tarvex$Message::WriteFields(target, output);\n"
      "}\n"
      "\n",
      {{"cls", m.cls}, {"tarvex", kTarvex}, {"internal", kInternal}});
}

void PrintMapEntryIsInitialized(CppPrinter* p, const CppMessage& m) {
  p->Print(
      "bool $cls$::IsInitialized() const { return $tarvex$Message::IsInitialized(); }\n"
      "\n",
      {{"cls", m.cls}, {"tarvex", kTarvex}});
}

// Takes the entry type itself, not the map field, so the value is read as fields[1]; the
// IsMapEntry test must come first, as other types may have fewer fields. The statement is returned
// without a newline.
std::string MapEntryParseNote(const CppMessage& m) {
  if (!IsMapEntry(*m.message)) return "";
  const Field& value = m.message->fields[1];
  const bool message_value = value.type == FieldType::kMessage || value.type == FieldType::kGroup;
  if (!message_value || !m.facts->CanBeUninitialized(*value.message_type)) return "";
  return "input->NoteRequiredFieldsUnverified();";
}

}  // namespace tvxgen
