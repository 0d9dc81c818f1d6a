// Generated code's guard against the C library's macros whose names keep
// their schema spelling (GuardedMacroNames(), reserved_macros.h: `ERROR`,
// `MIN`, `htons`, ...). A generated file that uses such a name as an
// identifier undefines the macro after its own includes, so that nothing
// it includes changes, and restores it at its end, so that the code that
// includes it sees the macros it had:
//   #pragma push_macro("ERROR")
//   #undef ERROR
//   ... the file's own text ...
//   #pragma pop_macro("ERROR")
// Generated headers it includes do the same for their own text; a name
// that was not defined stays undefined.
#ifndef TOOLS_TVXGEN_CPP_MACRO_GUARD_H_
#define TOOLS_TVXGEN_CPP_MACRO_GUARD_H_

#include <string>
#include <string_view>
#include <vector>

#include "tools/tvxgen/cpp_printer.h"

namespace tvxgen {

// The guarded names that `code`, generated C++ text, uses as identifiers,
// sorted and each once. Comments, string and character literals and
// numbers are passed over: the preprocessor expands none of them.
std::vector<std::string_view> GuardedMacrosIn(std::string_view code);

// Prints the lines that save and undefine each of `names`, followed by an
// empty line; nothing for no names.
void PrintMacroGuardsBegin(CppPrinter* p, const std::vector<std::string_view>& names);
// Prints the lines that restore each of `names`.
void PrintMacroGuardsEnd(CppPrinter* p, const std::vector<std::string_view>& names);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_CPP_MACRO_GUARD_H_
