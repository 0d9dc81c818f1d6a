// Names the C++ back end would define twice. Generated classes flatten
// nested types into their namespace ("Outer.Inner" becomes Outer_Inner),
// give every field a family of accessors (foo, foo_size, has_foo, set_foo,
// clear_foo, mutable_foo, add_foo...) beside the members every class has,
// and name per-file symbols after the file's stem; two schema elements can
// therefore ask for one C++ name. Such a run is refused for C++ output with
// one located line per clash, naming both elements.
#ifndef TOOLS_TVXGEN_CPP_NAME_CHECK_H_
#define TOOLS_TVXGEN_CPP_NAME_CHECK_H_

#include <vector>

#include "tools/tvxgen/diagnostics.h"
#include "tools/tvxgen/schema.h"

namespace tvxgen {

// Every file the generated code of `targets` is linked with: the targets
// and, transitively, their imports, each once.
std::vector<const File*> FilesOfTheRun(const std::vector<const File*>& targets);

// Reports each pair of elements of `targets` (and of the files they import,
// which share their namespaces) whose generated C++ names collide: within a
// class (accessors, data members, nested type and value aliases, the
// members every generated class and its base have) and within a namespace
// (classes, enums, enumerators, default instances, extension identifiers,
// per-file symbols, nested namespaces), the global namespace holding what
// the C library declares there too (CLibraryGlobalNames()). Returns whether
// there was none.
[[nodiscard]] bool CheckCppNames(const std::vector<const File*>& targets, Diagnostics* diagnostics);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_CPP_NAME_CHECK_H_
