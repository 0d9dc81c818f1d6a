#include "tools/tvxgen/cpp_names.h"

#include <cctype>
#include <cstdio>
#include <set>

namespace tvxgen {

namespace {

// Names generated code cannot use as they are: C++ keywords and
// alternative tokens; macros of the C and C++ standard libraries, which the
// generated files and the runtime headers include (<cstddef>, <cstdio>,
// <cstdlib>, <cstdint>, <climits>, <cfloat>, <cerrno>, <cassert>), with the
// error numbers the C++ library names, and the GNU dialect's `linux` and
// `unix`; glibc's `major` and `minor`; and the names generated code uses
// unqualified (`std`, the fixed-width integer types, `size_t`). README's
// "Schema files and generated C++" lists the same words.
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
      // <cstddef>, <cstdio>, <cstdlib>, <cassert>.
      "NULL", "offsetof", "EOF", "BUFSIZ", "FILENAME_MAX", "FOPEN_MAX", "L_tmpnam", "TMP_MAX",
      "SEEK_SET", "SEEK_CUR", "SEEK_END", "_IOFBF", "_IOLBF", "_IONBF", "stdin", "stdout",
      "stderr", "EXIT_SUCCESS", "EXIT_FAILURE", "RAND_MAX", "MB_CUR_MAX", "assert",
      // <climits>.
      "CHAR_BIT", "MB_LEN_MAX", "CHAR_MIN", "CHAR_MAX", "SCHAR_MIN", "SCHAR_MAX", "UCHAR_MAX",
      "SHRT_MIN", "SHRT_MAX", "USHRT_MAX", "INT_MIN", "INT_MAX", "UINT_MAX", "LONG_MIN",
      "LONG_MAX", "ULONG_MAX", "LLONG_MIN", "LLONG_MAX", "ULLONG_MAX",
      // <cstdint>: its types, limits and constant macros.
      "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t",
      "intptr_t", "uintptr_t", "intmax_t", "uintmax_t", "size_t", "ptrdiff_t", "INT8_MIN",
      "INT16_MIN", "INT32_MIN", "INT64_MIN", "INT8_MAX", "INT16_MAX", "INT32_MAX", "INT64_MAX",
      "UINT8_MAX", "UINT16_MAX", "UINT32_MAX", "UINT64_MAX", "INT_LEAST8_MIN",
      "INT_LEAST16_MIN", "INT_LEAST32_MIN", "INT_LEAST64_MIN", "INT_LEAST8_MAX",
      "INT_LEAST16_MAX", "INT_LEAST32_MAX", "INT_LEAST64_MAX", "UINT_LEAST8_MAX",
      "UINT_LEAST16_MAX", "UINT_LEAST32_MAX", "UINT_LEAST64_MAX", "INT_FAST8_MIN",
      "INT_FAST16_MIN", "INT_FAST32_MIN", "INT_FAST64_MIN", "INT_FAST8_MAX", "INT_FAST16_MAX",
      "INT_FAST32_MAX", "INT_FAST64_MAX", "UINT_FAST8_MAX", "UINT_FAST16_MAX",
      "UINT_FAST32_MAX", "UINT_FAST64_MAX", "INTPTR_MIN", "INTPTR_MAX", "UINTPTR_MAX",
      "INTMAX_MIN", "INTMAX_MAX", "UINTMAX_MAX", "PTRDIFF_MIN", "PTRDIFF_MAX", "SIZE_MAX",
      "SIG_ATOMIC_MIN", "SIG_ATOMIC_MAX", "WCHAR_MIN", "WCHAR_MAX", "WINT_MIN", "WINT_MAX",
      "INT8_C", "INT16_C", "INT32_C", "INT64_C", "UINT8_C", "UINT16_C", "UINT32_C", "UINT64_C",
      "INTMAX_C", "UINTMAX_C",
      // <cfloat>.
      "FLT_RADIX", "FLT_ROUNDS", "FLT_EVAL_METHOD", "DECIMAL_DIG", "FLT_DIG", "DBL_DIG",
      "LDBL_DIG", "FLT_EPSILON", "DBL_EPSILON", "LDBL_EPSILON", "FLT_MANT_DIG", "DBL_MANT_DIG",
      "LDBL_MANT_DIG", "FLT_MAX", "DBL_MAX", "LDBL_MAX", "FLT_MIN", "DBL_MIN", "LDBL_MIN",
      "FLT_MAX_EXP", "DBL_MAX_EXP", "LDBL_MAX_EXP", "FLT_MIN_EXP", "DBL_MIN_EXP", "LDBL_MIN_EXP",
      "FLT_MAX_10_EXP", "DBL_MAX_10_EXP", "LDBL_MAX_10_EXP", "FLT_MIN_10_EXP", "DBL_MIN_10_EXP",
      "LDBL_MIN_10_EXP",
      // <cerrno>.
      "errno", "E2BIG", "EACCES", "EADDRINUSE", "EADDRNOTAVAIL", "EAFNOSUPPORT", "EAGAIN",
      "EALREADY", "EBADF", "EBADMSG", "EBUSY", "ECANCELED", "ECHILD", "ECONNABORTED",
      "ECONNREFUSED", "ECONNRESET", "EDEADLK", "EDESTADDRREQ", "EDOM", "EEXIST", "EFAULT",
      "EFBIG", "EHOSTUNREACH", "EIDRM", "EILSEQ", "EINPROGRESS", "EINTR", "EINVAL", "EIO",
      "EISCONN", "EISDIR", "ELOOP", "EMFILE", "EMLINK", "EMSGSIZE", "ENAMETOOLONG", "ENETDOWN",
      "ENETRESET", "ENETUNREACH", "ENFILE", "ENOBUFS", "ENODATA", "ENODEV", "ENOENT", "ENOEXEC",
      "ENOLCK", "ENOLINK", "ENOMEM", "ENOMSG", "ENOPROTOOPT", "ENOSPC", "ENOSR", "ENOSTR",
      "ENOSYS", "ENOTCONN", "ENOTDIR", "ENOTEMPTY", "ENOTRECOVERABLE", "ENOTSOCK", "ENOTSUP",
      "ENOTTY", "ENXIO", "EOPNOTSUPP", "EOVERFLOW", "EOWNERDEAD", "EPERM", "EPIPE", "EPROTO",
      "EPROTONOSUPPORT", "EPROTOTYPE", "ERANGE", "EROFS", "ESPIPE", "ESRCH", "ETIME",
      "ETIMEDOUT", "ETXTBSY", "EWOULDBLOCK", "EXDEV",
      // Predefined by the GNU dialect, defined by glibc's headers, and used
      // unqualified by generated code.
      "linux", "unix", "major", "minor", "std"};
  return kReserved;
}

// The C++ scope prefix of a type nested in `parent` ("" at top level).
std::string NestedPrefix(const Message* parent) {
  return parent == nullptr ? std::string() : ClassName(*parent) + "_";
}

}  // namespace

bool IsReservedCppWord(const std::string& name) { return ReservedWords().count(name) != 0; }

std::string CppIdentifier(const std::string& name) {
  return IsReservedCppWord(name) ? name + "_" : name;
}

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

std::string ClassName(const Message& message) {
  return CppIdentifier(NestedPrefix(message.parent) + message.name);
}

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

std::string QualifiedDefaultInstance(const Message& message) {
  const std::string ns = CppNamespace(*message.file);
  return (ns.empty() ? "::" : "::" + ns + "::") + DefaultInstanceName(message) + ".instance";
}

std::string FieldName(const Field& field) { return CppIdentifier(field.name); }

std::string FieldMember(const Field& field) { return FieldName(field) + "_"; }

std::string ExtensionNumberConstant(const Field& extension) {
  std::string name = "k";
  bool upper = true;
  for (char c : extension.name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name + "FieldNumber";
}

std::string ExtensionDefaultStringName(const Field& extension, const Message* scope) {
  return (scope != nullptr ? ClassName(*scope) + "_" : std::string()) + FieldName(extension) +
         "_default_";
}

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
  if (!out.empty() && out[0] >= '0' && out[0] <= '9') out = "Tvx" + out;
  return out;
}

std::string HeaderPath(const File& file) { return file.registered_path + ".h"; }
std::string SourcePath(const File& file) { return file.registered_path + ".cc"; }

std::string CppStringLiteral(const std::string& bytes) {
  std::string out = "\"";
  bool last_was_octal = false;
  for (unsigned char c : bytes) {
    bool octal = false;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      // A digit right after an octal escape would extend it: split the
      // literal there.
      if (last_was_octal && c >= '0' && c <= '9') out += "\" \"";
      out += static_cast<char>(c);
    } else {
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
