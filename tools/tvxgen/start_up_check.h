// The start-up of a program that links the C++ classes of a set of files.
// Each file's generated code hands its description to the runtime's
// database of generated files (GeneratedDatabase), which refuses a file
// that clashes with one added before it, and the program aborts before
// main. tvxgen hands the descriptions its C++ output embeds, imports first,
// to a database of the same class, so that a set the runtime would refuse
// there is refused when its classes are generated. The pool accepts such a
// set, with a warning: two files may extend one type with one number, as
// long as no program loads both.
#ifndef TOOLS_TVXGEN_START_UP_CHECK_H_
#define TOOLS_TVXGEN_START_UP_CHECK_H_

#include <set>
#include <string>
#include <vector>

#include "tools/tvxgen/diagnostics.h"
#include "tools/tvxgen/schema.h"

namespace veltra::tarvex {
class DescriptorPool;
}  // namespace veltra::tarvex

namespace tvxgen {

// `pool` has built every one of `files` (each listed after its imports),
// whose model holds what the pool resolved. Reports each file the database
// refuses, at the extension it refuses, and returns false on any; the full
// names of those extensions go to `refused_extensions`.
[[nodiscard]] bool CheckStartUpRegistration(const std::vector<File*>& files,
                                            const veltra::tarvex::DescriptorPool& pool,
                                            Diagnostics* diagnostics,
                                            std::set<std::string>* refused_extensions);

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_START_UP_CHECK_H_
