/*
 * Builds the C++ text of a message's declared oneofs: small functions return names and code
 * fragments, and the printing functions set these into templates written through CppPrinter. A
 * oneof's position in message.oneofs is also its index in the generated _oneof_case_ array, and a
 * field's oneof_index has to be that same position. Much of the generated code leans on the
 * printed clear function: the accessors that set a member reach it before they write the shared
 * union, and merging goes through those accessors. No state is kept between calls, so pieces
 * printed separately agree because they take their names from the same functions.
 */
#include "tools/tvxgen/cpp_oneof.h"

#include "tools/tvxgen/cpp_field.h"
#include "tools/tvxgen/cpp_message.h"
#include "tools/tvxgen/cpp_names.h"
#include "tools/tvxgen/cpp_printer.h"
#include "tools/tvxgen/layout.h"
#include "veltra/tarvex/name_forms.h"

namespace tvxgen {

namespace {

// Ends in "::" so that a runtime name can follow it directly, both in concatenations and as
// $internal$ in templates.
constexpr char kInternal[] = "::veltra::tarvex::internal::";

// "int_value" -> "IntValue", as the runtime forms a map's entry type.
std::string CamelCase(const std::string& name) {
  return veltra::tarvex::ToCamelCase(name, /*lower_first=*/false);
}

// `object` is pasted in front as it is, so it must bring its own "." or "->": "from." with index 0
// gives "from._oneof_case_[0]", and an empty string gives the bare member.
std::string CaseWord(int index, const std::string& object) {
  return object + "_oneof_case_[" + std::to_string(index) + "]";
}

// `member` must belong to a declared oneof of `m`: its index is used without a check, and a
// negative one would turn into a huge size_t.
const Oneof& OneofOf(const CppMessage& m, const Field& member) {
  return m.message->oneofs[static_cast<size_t>(member.oneof_index)];
}

// The C++ type a scalar member's accessors take and return.
std::string ScalarAccessType(const Field& field) {
  // Enum members are exposed under their enum type; the getter printed by
  // PrintOneofMemberAccessors casts the stored value to it.
  return field.type == FieldType::kEnum ? QualifiedEnumName(*field.enum_type)
                                        : ScalarCppType(field);
}

bool IsMessageKind(const Field& field) {
  return KindOf(field) == FieldKind::kMessage || KindOf(field) == FieldKind::kGroup;
}

}  // namespace

// Drops the union's name from the access path: for "value_.int_value_" the dot is at 5, so the
// text from 6 on, "int_value_", is returned. Without a dot, npos + 1 wraps to 0 and the whole
// string comes back.
std::string UnionMemberName(const Field& member) {
  const std::string full = FieldMember(member);
  return full.substr(full.find('.') + 1);
}

std::string OneofUnionType(const Oneof& oneof) {
  return CppIdentifier(CamelCase(oneof.name) + "Union");
}
// The name is made safe before and after the '_' is added, so a oneof named `class` gives "class_"
// and then "class__". PrintOneofDataMembers declares the union under this name while accessors
// reach it through FieldMember, so both must spell it alike.
std::string OneofUnionMember(const Oneof& oneof) {
  return CppIdentifier(CppIdentifier(oneof.name) + "_");
}
std::string OneofCaseEnum(const Oneof& oneof) {
  return CppIdentifier(CamelCase(oneof.name) + "Case");
}
std::string OneofNotSet(const Oneof& oneof) {
  return CppIdentifier(UpperCaseName(oneof.name) + "_NOT_SET");
}
std::string OneofCaseAccessor(const Oneof& oneof) {
  return CppIdentifier(CppIdentifier(oneof.name) + "_case");
}
std::string OneofClear(const Oneof& oneof) {
  return CppIdentifier("clear_" + CppIdentifier(oneof.name));
}
std::string OneofMemberConstant(const Field& member) {
  return CppIdentifier("k" + CamelCase(member.name));
}

// The pointers refer to elements of message.fields, so they hold only while that container is left
// unchanged. An index that no field carries gives an empty vector.
std::vector<const Field*> OneofMembers(const Message& message, int index) {
  std::vector<const Field*> members;
  for (const Field& field : message.fields) {
    if (field.oneof_index == index) members.push_back(&field);
  }
  return members;
}

// The result has no parentheses around it. It can stand before "&&" or "?" as the callers use it,
// but a "!" put in front would apply to the case word alone.
std::string OneofMemberPresence(const Field& member, const std::string& object) {
  return CaseWord(member.oneof_index, object) + " == " + OneofMemberConstant(member);
}

// For scalar int_value in oneof value the text is "if (_oneof_case_[0] != kIntValue) {
// clear_value(); _oneof_case_[0] = kIntValue; }", spread over lines. If the member is set already
// the block is skipped and its value survives. The order matters: clearing must come first because
// it reads the old pointer out of the shared storage, and the case word comes last because
// clearing resets it.
std::string OneofSwitchTo(const CppMessage& m, const Field& member, const std::string& arena) {
  std::string value;
  if (KindOf(member) == FieldKind::kString) {
    value = FieldMember(member) + ".UnsafeSetDefault(" + kInternal +
            "ArenaStringPtr::CreateEmptyString(" + arena + "));\n";
  } else if (IsMessageKind(member)) {
    value = FieldMember(member) + " = ::veltra::tarvex::Arena::CreateMaybeMessage<" +
            QualifiedClassName(SubMessageType(member)) + ">(" + arena + ");\n";
  }
  return "if (" + CaseWord(member.oneof_index, "") + " != " + OneofMemberConstant(member) +
         ") {\n  " + OneofClear(OneofOf(m, member)) + "();\n" +
         (value.empty() ? "" : "  " + value) + "  " + CaseWord(member.oneof_index, "") + " = " +
         OneofMemberConstant(member) + ";\n}\n";
}

void PrintOneofDeclarations(CppPrinter* p, const CppMessage& m) {
  for (size_t i = 0; i < m.message->oneofs.size(); ++i) {
    const Oneof& oneof = m.message->oneofs[i];
    // The enumerators are the field numbers and the underlying type matches the case word, so
    // <oneof>_case() needs no more than a cast.
    p->Print(
        "\n"
        "// oneof $name$\n"
        "enum $enum$ : uint32_t {\n",
        {{"name", oneof.name}, {"enum", OneofCaseEnum(oneof)}});
    for (const Field* member : OneofMembers(*m.message, static_cast<int>(i))) {
      p->Print("  $constant$ = $number$,\n",
               {{"constant", OneofMemberConstant(*member)}, {"number", member->number}});
    }
    p->Print(
        "  $not_set$ = 0,\n"
        "};\n"
        "$enum$ $case$() const;\n"
        "// Clears whichever member is set.\n"
        "void $clear$();\n",
        {{"not_set", OneofNotSet(oneof)},
         {"enum", OneofCaseEnum(oneof)},
         {"case", OneofCaseAccessor(oneof)},
         {"clear", OneofClear(oneof)}});
  }
}

void PrintOneofDataMembers(CppPrinter* p, const CppMessage& m) {
  // Without oneofs the array below would be declared with zero elements, which standard C++ does
  // not allow.
  if (m.message->oneofs.empty()) return;
  for (size_t i = 0; i < m.message->oneofs.size(); ++i) {
    const Oneof& oneof = m.message->oneofs[i];
    // The oneof must have at least one member, since front() is taken below to name the member the
    // constructor starts.
    const std::vector<const Field*> members = OneofMembers(*m.message, static_cast<int>(i));
    // A union of a string member needs a constructor of its own, which
    // starts it as its first member, unset.
    p->Print(
        "union $type$ {\n"
        "  constexpr $type$() : $first$() {}\n",
        {{"type", OneofUnionType(oneof)}, {"first", UnionMemberName(*members.front())}});
    for (const Field* member : members) {
      p->Print("  $type$ $name$;\n",
               {{"type", MemberType(*member)}, {"name", UnionMemberName(*member)}});
    }
    p->Print("} $union$;\n", {{"type", OneofUnionType(oneof)}, {"union", OneofUnionMember(oneof)}});
  }
  p->Print("uint32_t _oneof_case_[$count$];\n", {{"count", m.message->oneofs.size()}});
}

void PrintOneofMemberInitializers(CppPrinter* p, const CppMessage& m) {
  if (m.message->oneofs.empty()) return;
  // Unions first and case words after them, the order in which PrintOneofDataMembers declares
  // them. The empty braces zero the whole array, so a new message starts with its oneofs unset.
  for (const Oneof& oneof : m.message->oneofs) {
    p->Print(",\n  $union$()", {{"union", OneofUnionMember(oneof)}});
  }
  p->Print(",\n  _oneof_case_{}");
}

void PrintOneofMemberAccessors(CppPrinter* p, const CppMessage& m, const Field& member) {
  const Oneof& oneof = OneofOf(m, member);
  const std::string name = FieldName(member);
  const std::string value_member = FieldMember(member);
  // The has_ test keeps clear_x() from dropping a different member of the same oneof that happens
  // to be set.
  p->Print(
      "inline bool $cls$::has_$name$() const { return $present$; }\n"
      "inline void $cls$::clear_$name$() {\n"
      "  if (has_$name$()) $clear$();\n"
      "}\n",
      {{"cls", m.cls},
       {"name", name},
       {"present", OneofMemberPresence(member, "")},
       {"clear", OneofClear(oneof)}});
  // The text ends in a newline, which is why the templates below put "$switch_to$" and the next
  // statement on one template line: the statement still starts a line of its own in the output.
  const std::string switch_to = OneofSwitchTo(m, member, "GetArena()");
  switch (KindOf(member)) {
    case FieldKind::kScalar: {
      const std::string type = ScalarAccessType(member);
      // The getter tests the case word before it touches the union, so storage written for another
      // member is not read as this type. The setter takes its value by copy, so clearing the oneof
      // cannot disturb it.
      p->Print(
          "inline $type$ $cls$::$name$() const { return has_$name$() ? $value$ : $default$; }\n"
          "inline void $cls$::set_$name$($type$ value) {\n"
          "  $switch_to$"
          "  $member$ = value;\n"
          "}\n",
          {{"cls", m.cls},
           {"name", name},
           {"type", type},
           {"member", value_member},
           {"value", member.type == FieldType::kEnum
                         ? "static_cast<" + type + ">(" + value_member + ")"
                         : value_member},
           {"default", ScalarDefaultExpr(member)},
           {"switch_to", switch_to}});
      return;
    }
    case FieldKind::kString:
      // A member that is set already is assigned in place and keeps its string object. The const
      // char* overload builds a std::string first, so its argument must be a non-null,
      // zero-terminated string.
      p->Print(
          "inline const std::string& $cls$::$name$() const {\n"
          "  return has_$name$() ? $member$.Get() : $default$;\n"
          "}\n"
          // The new string is made before the oneof is cleared: `value` may
          // be the member that clearing frees.
          "inline void $cls$::set_$name$(const std::string& value) {\n"
          "  if (has_$name$()) {\n"
          "    $member$.UnsafeMutablePointer()->assign(value);\n"
          "    return;\n"
          "  }\n"
          "  std::string* const string = $internal$ArenaStringPtr::CreateString(GetArena(), value);\n"
          "  $clear$();\n"
          "  $member$.UnsafeSetDefault(string);\n"
          "  $word$ = $constant$;\n"
          "}\n"
          "inline void $cls$::set_$name$(const char* value) { set_$name$(std::string(value)); }\n"
          "inline std::string* $cls$::mutable_$name$() {\n"
          "  $switch_to$"
          "  return $member$.UnsafeMutablePointer();\n"
          "}\n",
          {{"cls", m.cls},
           {"name", name},
           {"member", value_member},
           {"default", HasLazyDefault(member)
                           ? LazyDefaultName(member) + ".Get()"
                           : std::string(kInternal) + "GetEmptyStringAlreadyInited()"},
           {"internal", kInternal},
           {"clear", OneofClear(oneof)},
           {"word", CaseWord(member.oneof_index, "")},
           {"constant", OneofMemberConstant(member)},
           {"switch_to", switch_to}});
      return;
    case FieldKind::kMessage:
    case FieldKind::kGroup: {
      const Message& sub_type = SubMessageType(member);
      // Reading an unset member yields the type's shared default instance and allocates nothing;
      // mutable_ creates the sub-message on first use and returns the existing one after that.
      p->Print(
          "inline const $sub$& $cls$::$name$() const {\n"
          "  return has_$name$() ? *$member$ : $sub_default$;\n"
          "}\n"
          "inline $sub$* $cls$::mutable_$name$() {\n"
          "  $switch_to$"
          "  return $member$;\n"
          "}\n",
          {{"cls", m.cls},
           {"name", name},
           {"member", value_member},
           {"sub", QualifiedClassName(sub_type)},
           {"sub_default", QualifiedDefaultInstance(sub_type)},
           {"switch_to", switch_to}});
      if (sub_type.file != m.file) {
        // The suffix is the plain schema name, not the one made safe: behind the
        // "ResetSubMessage_" prefix it cannot be a keyword. The clear_ call needs the accessor's
        // spelling.
        p->Print("inline void $cls$::ResetSubMessage_$field$() { clear_$name$(); }\n",
                 {{"cls", m.cls}, {"field", member.name}, {"name", name}});
      }
      return;
    }
  }
}

void PrintOneofCaseAccessors(CppPrinter* p, const CppMessage& m) {
  for (size_t i = 0; i < m.message->oneofs.size(); ++i) {
    const Oneof& oneof = m.message->oneofs[i];
    p->Print(
        "inline $cls$::$enum$ $cls$::$case$() const {\n"
        "  return static_cast<$enum$>($word$);\n"
        "}\n",
        {{"cls", m.cls},
         {"enum", OneofCaseEnum(oneof)},
         {"case", OneofCaseAccessor(oneof)},
         {"word", CaseWord(static_cast<int>(i), "")}});
  }
}

void PrintOneofClearFunctions(CppPrinter* p, const CppMessage& m) {
  for (size_t i = 0; i < m.message->oneofs.size(); ++i) {
    const Oneof& oneof = m.message->oneofs[i];
    // With the oneof unset, the printed function falls to the default case and writes 0 again, so
    // calling it twice frees nothing twice.
    p->Print("void $cls$::$clear$() {\n", {{"cls", m.cls}, {"clear", OneofClear(oneof)}});
    {
      // The guard's block ends before the closing brace is printed, which puts that brace back at
      // the outer level.
      auto indent = p->WithIndent();
      // Only strings and sub-messages own memory; on an arena the arena
      // keeps it.
      bool any_owner = false;
      for (const Field* member : OneofMembers(*m.message, static_cast<int>(i))) {
        any_owner |= KindOf(*member) != FieldKind::kScalar;
      }
      // A oneof of scalars alone gets just the reset of its case word, with no arena test and no
      // switch without cases.
      if (any_owner) {
        p->Print("if (GetArena() == nullptr) {\n");
        {
          auto inner = p->WithIndent();
          p->Print("switch ($word$) {\n", {{"word", CaseWord(static_cast<int>(i), "")}});
          for (const Field* member : OneofMembers(*m.message, static_cast<int>(i))) {
            if (KindOf(*member) == FieldKind::kScalar) continue;
            p->Print("  case $constant$:\n", {{"constant", OneofMemberConstant(*member)}});
            if (KindOf(*member) == FieldKind::kString) {
              // An unset string may point at the runtime's shared empty string, which the message
              // does not own; the address test keeps that one from being freed.
              p->Print("    if (!$member$.IsDefault($internal$EmptyStringAddress())) "
                       "$member$.FreeHeapString();\n",
                       {{"member", FieldMember(*member)}, {"internal", kInternal}});
            } else {
              p->Print("    delete $member$;\n", {{"member", FieldMember(*member)}});
            }
            p->Print("    break;\n");
          }
          p->Print(
              "  default:\n"
              "    break;\n"
              "}\n");
        }
        p->Print("}\n");
      }
      // The union keeps its old bytes, which may be a dangling pointer by now. Resetting the word
      // is what stops later code from reading or deleting it.
      p->Print("$word$ = $not_set$;\n",
               {{"word", CaseWord(static_cast<int>(i), "")}, {"not_set", OneofNotSet(oneof)}});
    }
    p->Print("}\n\n");
  }
}

void PrintClearOneofs(CppPrinter* p, const CppMessage& m) {
  for (const Oneof& oneof : m.message->oneofs) {
    p->Print("$clear$();\n", {{"clear", OneofClear(oneof)}});
  }
}

// Frees nothing, unlike the statements of PrintClearOneofs: run on a message that owns a string or
// sub-message off an arena, it would leak it.
void PrintResetOneofCases(CppPrinter* p, const CppMessage& m) {
  for (size_t i = 0; i < m.message->oneofs.size(); ++i) {
    p->Print("$word$ = $not_set$;\n", {{"word", CaseWord(static_cast<int>(i), "")},
                                       {"not_set", OneofNotSet(m.message->oneofs[i])}});
  }
}

void PrintMergeOneofs(CppPrinter* p, const CppMessage& m) {
  for (size_t i = 0; i < m.message->oneofs.size(); ++i) {
    p->Print("switch ($word$) {\n", {{"word", CaseWord(static_cast<int>(i), "from.")}});
    for (const Field* member : OneofMembers(*m.message, static_cast<int>(i))) {
      const std::string name = FieldName(*member);
      p->Print("  case $constant$:\n", {{"constant", OneofMemberConstant(*member)}});
      // A message member merges into the one the target holds, while strings and scalars
      // overwrite. If the target has another member set, mutable_ or set_ clears that first; if
      // `from` has none set, the default case leaves the target alone.
      p->Print(IsMessageKind(*member) ? "    mutable_$name$()->MergeFromSame(from.$name$());\n"
                                      : "    set_$name$(from.$name$());\n",
               {{"name", name}});
      p->Print("    break;\n");
    }
    p->Print(
        "  default:\n"
        "    break;\n"
        "}\n");
  }
}

namespace {

bool HasMessageMember(const CppMessage& m, int index) {
  for (const Field* member : OneofMembers(*m.message, index)) {
    if (IsMessageKind(*member)) return true;
  }
  return false;
}

}  // namespace

void PrintTakeReplacedOneofMembers(CppPrinter* p, const CppMessage& m) {
  for (size_t i = 0; i < m.message->oneofs.size(); ++i) {
    const int index = static_cast<int>(i);
    if (!HasMessageMember(m, index)) continue;
    const Oneof& oneof = m.message->oneofs[i];
    // Say the target holds message member 1 and `from` holds scalar 2: the message is deferred and
    // the word becomes 0, so the set_ call of the merge finds nothing to delete. With the same
    // member on both sides the merge goes into it in place, so it must stay. On an arena clearing
    // frees nothing, so no step is needed.
    p->Print(
        "if (GetArena() == nullptr && $from_word$ != $not_set$ && $from_word$ != $word$) {\n"
        "  switch ($word$) {\n",
        {{"from_word", CaseWord(index, "from.")},
         {"word", CaseWord(index, "")},
         {"not_set", OneofNotSet(oneof)}});
    for (const Field* member : OneofMembers(*m.message, index)) {
      // Strings and scalars fall to the default case and stay set until the merge's own accessor
      // clears them.
      if (!IsMessageKind(*member)) continue;
      p->Print(
          "    case $constant$:\n"
          "      ::veltra::tarvex::internal::MergeScope::Defer($member$);\n"
          "      $word$ = $not_set$;\n"
          "      break;\n",
          {{"constant", OneofMemberConstant(*member)},
           {"member", FieldMember(*member)},
           {"word", CaseWord(index, "")},
           {"not_set", OneofNotSet(oneof)}});
    }
    p->Print(
        "    default:\n"
        "      break;\n"
        "  }\n"
        "}\n");
  }
}

void PrintSwapOneofs(CppPrinter* p, const CppMessage& m) {
  for (size_t i = 0; i < m.message->oneofs.size(); ++i) {
    // Union and word must move together, as the word tells which member of the union is live. The
    // union is exchanged as plain storage, so pointers change owner without a copy of what they
    // point at.
    p->Print(
        "std::swap($union$, other->$union$);\n"
        "std::swap($word$, other->$word$);\n",
        {{"union", OneofUnionMember(m.message->oneofs[i])},
         {"word", CaseWord(static_cast<int>(i), "")}});
  }
}

void PrintOneofsInitialized(CppPrinter* p, const CppMessage& m) {
  for (const Field& field : m.message->fields) {
    if (!InDeclaredOneof(field) || !IsMessageKind(field)) continue;
    const Message& sub_type = SubMessageType(field);
    // Types that cannot be uninitialized get no check, which spares the generated code a call that
    // could not fail.
    if (!m.facts->CanBeUninitialized(sub_type)) continue;
    // The presence test must stand first: with another member set, the storage is no valid pointer
    // to this type. The qualified call names the class's own IsInitialized, so no virtual dispatch
    // takes place.
    p->Print("if ($present$ && !$member$->$sub$::IsInitialized()) return false;\n",
             {{"present", OneofMemberPresence(field, "")},
              {"member", FieldMember(field)},
              {"sub", QualifiedClassName(sub_type)}});
  }
}

}  // namespace tvxgen
