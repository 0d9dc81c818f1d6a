// Small helpers shared by the descriptor builder's source files.
#ifndef VELTRA_TARVEX_DESCRIPTOR_BUILDER_INTERNAL_H_
#define VELTRA_TARVEX_DESCRIPTOR_BUILDER_INTERNAL_H_

#include <string>

#include "veltra/tarvex/text_piece.h"

namespace veltra::tarvex::internal {

// scope + "." + name, or the name alone at the top level.
inline std::string JoinScope(const std::string& scope, const std::string& name) {
  if (scope.empty()) return name;
  std::string result;
  result.reserve(scope.size() + 1 + name.size());
  result.append(scope).append(1, '.').append(name);
  return result;
}

inline bool ContainsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace veltra::tarvex::internal

#endif  // VELTRA_TARVEX_DESCRIPTOR_BUILDER_INTERNAL_H_
