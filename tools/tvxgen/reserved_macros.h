// The macro names generated code cannot use as names: every macro that the
// C and C++ standard library headers, the common POSIX headers and the
// runtime's public headers define, as this build's compiler preprocesses
// them. The build derives the table from the compiler (reserved_macros.cmake),
// so it follows what the platform's headers define.
#ifndef TOOLS_TVXGEN_RESERVED_MACROS_H_
#define TOOLS_TVXGEN_RESERVED_MACROS_H_

#include <span>
#include <string_view>

namespace tvxgen {

// The names, sorted (for std::binary_search) and unique.
std::span<const std::string_view> ReservedMacroNames();

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_RESERVED_MACROS_H_
