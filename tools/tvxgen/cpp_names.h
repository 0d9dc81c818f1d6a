// C++ names of what a schema declares, as the C++ back end spells them:
// namespaces from packages, classes and enums (nested ones joined with '_'),
// field members and accessors, the per-file symbols and the generated file
// paths.
#ifndef TOOLS_TVXGEN_CPP_NAMES_H_
#define TOOLS_TVXGEN_CPP_NAMES_H_

#include <string>

#include "tools/tvxgen/schema.h"

namespace tvxgen {

// Whether `name` is a word generated code cannot use as it is: a C++
// keyword, a name generated code uses unqualified (both listed in
// cpp_names.cc), or a macro of the standard, POSIX or runtime headers
// (reserved_macros.h, derived from the compiler at build time).
bool IsReservedCppWord(const std::string& name);
// `name`, or for a reserved word `name` with '_' appended until it is none
// ("class_"; the macro `_SIZE_T` gives "_SIZE_T__", `_SIZE_T_` being one).
// Every schema name that becomes a C++ name on its own passes through it:
// package parts, classes, enums, enum values, fields, and the aliases of
// nested types and values.
std::string CppIdentifier(const std::string& name);
// "benchmarks::tvx2" for package "benchmarks.tvx2"; empty for no package.
std::string CppNamespace(const File& file);
// The class of a message type: "VeltraMessage2_Group1".
std::string ClassName(const Message& message);
// "::benchmarks::tvx2::VeltraMessage2_Group1".
std::string QualifiedClassName(const Message& message);
// The enum type: "FieldDescriptorTvx_Type" for an enum nested in a message.
std::string EnumName(const Enum& e);
std::string QualifiedEnumName(const Enum& e);
// The enumerator of one value: top-level enums keep the value's name; enums
// nested in a message prefix it with the enum's C++ name.
std::string EnumValueName(const Enum& e, const EnumValue& value);
std::string QualifiedEnumValueName(const Enum& e, const EnumValue& value);
// "_VeltraMessage2_default_instance_" (qualified: with the namespace).
std::string DefaultInstanceName(const Message& message);
std::string QualifiedDefaultInstance(const Message& message);
// The field's accessor name (the field name, made safe from reserved
// words) and its data member ("<name>_", made safe again: field `__unix`
// has the accessor `__unix_` and the member `__unix___`). A member of a
// declared oneof is a member of its oneof's union ("value_.int_value_").
std::string FieldName(const Field& field);
std::string FieldMember(const Field& field);
// `name` with its ASCII letters upper-cased: "VALUE" for "value" (the
// not-set enumerator of oneof value is VALUE_NOT_SET).
std::string UpperCaseName(const std::string& name);
// The constant of an extension's number: kFooBarFieldNumber for foo_bar.
std::string ExtensionNumberConstant(const Field& extension);
// The storage of a string extension's default string, beside its
// identifier; `scope` is the type the extension is declared in, or null.
std::string ExtensionDefaultStringName(const Field& extension, const Message* scope);
// The file's symbol stem: "BenchmarkMessage2" for benchmark_message2.tvx.
// Letters and digits of the file name (without folder and ".tvx") are kept,
// each first of a word capitalised; any other character separates words.
// A stem that would start with a digit starts with "Tvx" ("Tvx2nd" for
// 2nd.tvx).
std::string FileStem(const File& file);
// The generated header and source, relative to the output directory, and
// how other generated files include the header.
std::string HeaderPath(const File& file);
std::string SourcePath(const File& file);
// A C++ string literal holding `bytes` exactly.
std::string CppStringLiteral(const std::string& bytes);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_CPP_NAMES_H_
