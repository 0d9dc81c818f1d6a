// How deep messages (and groups) may nest where nothing else is set: the
// wire parsers' default budget, the text parser's, and the limit that
// option values must keep to so that they parse back. Kept free of
// includes but port.h (macros only) so that the schema compiler
// (tools/tvxgen), which links nothing of the runtime, takes its option
// limits from here too.
#ifndef VELTRA_TARVEX_RECURSION_LIMIT_H_
#define VELTRA_TARVEX_RECURSION_LIMIT_H_

#include "veltra/tarvex/port.h"

namespace veltra::tarvex {

inline constexpr int kDefaultRecursionLimit = 100;

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_RECURSION_LIMIT_H_
