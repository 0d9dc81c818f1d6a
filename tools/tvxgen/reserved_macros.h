// The macro names generated code must keep clear of, as this build's
// compiler preprocesses the headers that define them, and the C library's
// global names. The build derives the tables from the compiler
// (reserved_macros.cmake), so they follow what the platform's headers
// define.
#ifndef TOOLS_TVXGEN_RESERVED_MACROS_H_
#define TOOLS_TVXGEN_RESERVED_MACROS_H_

#include <span>
#include <string_view>

namespace tvxgen {

// The names generated code cannot use as names: every macro that the C and
// C++ standard library headers, the common POSIX headers and the runtime's
// public headers define. The names, sorted (for std::binary_search) and unique.
std::span<const std::string_view> ReservedMacroNames();

// Every other macro name that a public header of the C library (POSIX's
// and the library's own: <sys/socket.h>, <syslog.h>, <elf.h>, ...) defines,
// in either dialect, with or without optimisation: names a schema keeps,
// which generated code guards itself against (cpp_macro_guard.h). Sorted
// and unique.
std::span<const std::string_view> GuardedMacroNames();

// The names that the C and POSIX headers of ReservedMacroNames() declare in
// the global namespace, as this build's compiler sees them: functions,
// variables, types, tags and enumerators (`stat`, `time`, `tm`), where a
// file without a package puts its classes. Sorted and unique.
std::span<const std::string_view> CLibraryGlobalNames();

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_RESERVED_MACROS_H_
