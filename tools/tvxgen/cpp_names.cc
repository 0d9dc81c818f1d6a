/*
 * Derives the C++ spellings of schema elements (namespaces, classes, enumerators, members,
 * per-file symbols and output paths) from the parsed schema. Most names pass through
 * CppIdentifier, which steps around reserved words; nested types first get their parents' names as
 * a prefix, and the Qualified forms put the namespace in front of the same unqualified name. The
 * functions keep no state beyond a constant word set, so a given element gets the same spelling
 * wherever it is asked for. Distinct elements can still end up with one spelling, which
 * CheckCppNames detects by calling these same functions.
 */
#include "tools/tvxgen/cpp_names.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <span>
#include <string_view>

#include "tools/tvxgen/reserved_macros.h"
#include "veltra/tarvex/name_forms.h"

namespace tvxgen {

namespace {

// Words generated code cannot use as they are, beside the macros of
// ReservedMacroNames(): C++ keywords and alternative tokens, and the names
// generated code uses unqualified (`std`, the fixed-width integer types,
// `size_t`). docs/tvxgen.md#reserved-words-and-macros describes both.
const std::set<std::string>& ReservedWords() {
  static const std::set<std::string> kReserved = {
      // C++20 keywords and alternative tokens.
      "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
      "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
      "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
      "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
      "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
      "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
      "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
      "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
      "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
      "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
      "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
      // Used unqualified by generated code: the standard namespace and the
      // types of <cstdint> and <cstddef>.
      "std", "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t",
      "uint64_t", "intptr_t", "uintptr_t", "intmax_t", "uintmax_t", "size_t", "ptrdiff_t"};
  return kReserved;
}

// The C++ scope prefix of a type nested in `parent` ("" at top level).
std::string NestedPrefix(const Message* parent) {
  // Recurses through ClassName up the chain of parents, so Inner in Mid in Outer gets the prefix
  // "Outer_Mid_".
  return parent == nullptr ? std::string() : ClassName(*parent) + "_";
}

}  // namespace

// The binary search needs ReservedMacroNames() sorted in ascending string_view order; an entry out
// of order could be missed and its macro let through as a name.
bool IsReservedCppWord(const std::string& name) {
  const std::span<const std::string_view> macros = ReservedMacroNames();
  return ReservedWords().count(name) != 0 ||
         std::binary_search(macros.begin(), macros.end(), std::string_view(name));
}

// Not one-to-one: "int" becomes "int_", and a schema name "int_" stays "int_".
std::string CppIdentifier(const std::string& name) {
  // Macros come in families (`_SIZE_T` and `_SIZE_T_`, `__unix` and
  // `__unix__`): one '_' may give another reserved word.
  std::string out = name;
  while (IsReservedCppWord(out)) out += '_';
  return out;
}

// Escapes each package part on its own, so "a.int.b" gives "a::int_::b". An empty package skips
// the loop and gives "", which callers test for.
std::string CppNamespace(const File& file) {
  std::string out;
  for (size_t start = 0; !file.package.empty();) {
    const size_t dot = file.package.find('.', start);
    const bool last = dot == std::string::npos;
    out += CppIdentifier(file.package.substr(start, last ? std::string::npos : dot - start));
    if (last) break;
    out += "::";
    start = dot + 1;
  }
  return out;
}

// The reserved-word test sees the joined name: a nested message "class" in Outer is plain
// "Outer_class", while at top level it becomes "class_".
std::string ClassName(const Message& message) {
  return CppIdentifier(NestedPrefix(message.parent) + message.name);
}

// The leading "::" starts lookup at the global namespace, so a nearer namespace or member with the
// same name cannot capture the reference.
std::string QualifiedClassName(const Message& message) {
  const std::string ns = CppNamespace(*message.file);
  return (ns.empty() ? "::" : "::" + ns + "::") + ClassName(message);
}

std::string EnumName(const Enum& e) {
  return CppIdentifier(NestedPrefix(e.parent) + e.name);
}

std::string QualifiedEnumName(const Enum& e) {
  const std::string ns = CppNamespace(*e.file);
  return (ns.empty() ? "::" : "::" + ns + "::") + EnumName(e);
}

// Value A of enum E nested in message M becomes "M_E_A"; a top-level enum's value keeps its bare
// name and shares the namespace with the values of other top-level enums.
std::string EnumValueName(const Enum& e, const EnumValue& value) {
  return CppIdentifier(e.parent == nullptr ? value.name : EnumName(e) + "_" + value.name);
}

std::string QualifiedEnumValueName(const Enum& e, const EnumValue& value) {
  const std::string ns = CppNamespace(*e.file);
  return (ns.empty() ? "::" : "::" + ns + "::") + EnumValueName(e, value);
}

std::string DefaultInstanceName(const Message& message) {
  return "_" + ClassName(message) + "_default_instance_";
}

// Yields an expression rather than a type name: it selects the `instance` member of the
// namespace-scope object.
std::string QualifiedDefaultInstance(const Message& message) {
  const std::string ns = CppNamespace(*message.file);
  return (ns.empty() ? "::" : "::" + ns + "::") + DefaultInstanceName(message) + ".instance";
}

std::string FieldName(const Field& field) { return CppIdentifier(field.name); }

// A negative oneof_index means the field is in no oneof. Otherwise the result is a member access
// such as "choice_.foo_", with each side escaped separately because the whole is not an
// identifier.
std::string FieldMember(const Field& field) {
  const std::string own = CppIdentifier(FieldName(field) + "_");
  if (field.oneof_index < 0) return own;
  return CppIdentifier(CppIdentifier(field.oneof_name) + "_") + "." + own;
}

std::string UpperCaseName(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The enclosing message is not part of the name, so extensions with the same name in two messages
// of a package ask for the same constant.
std::string ExtensionNumberConstant(const Field& extension) {
  return "k" + veltra::tarvex::ToCamelCase(extension.name, /*lower_first=*/false) + "FieldNumber";
}

std::string ExtensionDefaultStringName(const Field& extension, const Message* scope) {
  return (scope != nullptr ? ClassName(*scope) + "_" : std::string()) + FieldName(extension) +
         "_default_";
}

// Directories are dropped: "dir/my-file2.tvx" gives "MyFile2", and so does "other/my_file2.tvx". A
// base name without ASCII letters or digits gives an empty stem.
std::string FileStem(const File& file) {
  std::string base = file.registered_path;
  size_t slash = base.rfind('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".tvx") == 0) {
    base.resize(base.size() - 4);
  }
  // Only ASCII letters and digits are kept, so that the stem is a C++
  // identifier: everything else separates words.
  std::string out;
  bool upper = true;
  for (char c : base) {
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) {
      upper = true;
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  // An identifier cannot start with a digit: "3d_model.tvx" reaches this point as "3dModel" and
  // leaves as "Tvx3dModel".
  if (!out.empty() && out[0] >= '0' && out[0] <= '9') out = "Tvx" + out;
  return out;
}

std::string HeaderPath(const File& file) { return file.registered_path + ".h"; }
std::string SourcePath(const File& file) { return file.registered_path + ".cc"; }

std::string CppStringLiteral(const std::string& bytes) {
  std::string out = "\"";
  bool last_was_octal = false;
  // Iterating as unsigned char keeps bytes from 0x80 up positive, so 0xff prints as \377 and not
  // as a sign-extended value.
  for (unsigned char c : bytes) {
    bool octal = false;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      // '?' is left out of the printable range and written as \077, so the literal cannot contain
      // a trigraph.
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      // A digit right after an octal escape would extend it: split the
      // literal there.
      if (last_was_octal && c >= '0' && c <= '9') out += "\" \"";
      out += static_cast<char>(c);
    } else {
      // Three octal digits hold any byte, so the escape takes four characters and a terminator.
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\%03o", c);
      out += escape;
      octal = true;
    }
    last_was_octal = octal;
  }
  return out + "\"";
}

}  // namespace tvxgen
