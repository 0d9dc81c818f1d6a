#include "tools/tvxgen/cpp_macro_guard.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "tools/tvxgen/reserved_macros.h"

namespace tvxgen {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || IsDigit(c); }

// The offset just past the literal quoted by code[start] ('"' or '\'').
size_t SkipQuoted(std::string_view code, size_t start) {
  const char quote = code[start];
  size_t i = start + 1;
  while (i < code.size() && code[i] != quote && code[i] != '\n') {
    i += code[i] == '\\' ? 2 : 1;
  }
  return std::min(i + 1, code.size());
}

// The offset just past the preprocessing number starting at `start`
// ("0x7fULL", "1e+5", "1.5f"): its letters are no identifiers.
size_t SkipNumber(std::string_view code, size_t start) {
  size_t i = start + 1;
  while (i < code.size()) {
    const char c = code[i];
    const bool sign = (c == '+' || c == '-') && (code[i - 1] == 'e' || code[i - 1] == 'E' ||
                                                 code[i - 1] == 'p' || code[i - 1] == 'P');
    if (!IsIdentifierChar(c) && c != '.' && !sign) break;
    ++i;
  }
  return i;
}

// The guarded names for lookup by hash, behind a filter of the first
// characters and lengths they have: most identifiers of generated code
// (`const`, `veltra`, accessor names) pass none, and are not hashed.
class GuardedNameSet {
 public:
  GuardedNameSet() : names_(GuardedMacroNames().begin(), GuardedMacroNames().end()) {
    for (std::string_view name : names_) possible_[Key(name)] = true;
  }

  // The table's copy of `word`, or empty.
  std::string_view Find(std::string_view word) const {
    if (!possible_[Key(word)]) return {};
    const auto at = names_.find(word);
    return at == names_.end() ? std::string_view() : *at;
  }

 private:
  static constexpr size_t kLengths = 64;
  static size_t Key(std::string_view word) {
    return static_cast<unsigned char>(word[0]) * kLengths + std::min(word.size(), kLengths - 1);
  }

  std::unordered_set<std::string_view> names_;
  std::array<bool, 256 * kLengths> possible_{};
};

}  // namespace

std::vector<std::string_view> GuardedMacrosIn(std::string_view code) {
  static const GuardedNameSet guarded;
  std::vector<std::string_view> found;
  size_t i = 0;
  while (i < code.size()) {
    const char c = code[i];
    const char next = i + 1 < code.size() ? code[i + 1] : '\0';
    if (c == '/' && next == '/') {
      const size_t end = code.find('\n', i);
      i = end == std::string_view::npos ? code.size() : end;
    } else if (c == '/' && next == '*') {
      const size_t end = code.find("*/", i + 2);
      i = end == std::string_view::npos ? code.size() : end + 2;
    } else if (c == '"' || c == '\'') {
      i = SkipQuoted(code, i);
    } else if (IsDigit(c) || (c == '.' && IsDigit(next))) {
      i = SkipNumber(code, i);
    } else if (IsIdentifierStart(c)) {
      size_t end = i + 1;
      while (end < code.size() && IsIdentifierChar(code[end])) ++end;
      const std::string_view word = code.substr(i, end - i);
      // The table's own copy outlives the text.
      const std::string_view name = guarded.Find(word);
      if (!name.empty()) found.push_back(name);
      i = end;
    } else {
      ++i;
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

void PrintMacroGuardsBegin(CppPrinter* p, const std::vector<std::string_view>& names) {
  for (std::string_view name : names) {
    p->Print(
        "#pragma push_macro(\"$name$\")\n"
        "#undef $name$\n",
        {{"name", name}});
  }
  if (!names.empty()) p->Print("\n");
}

void PrintMacroGuardsEnd(CppPrinter* p, const std::vector<std::string_view>& names) {
  for (std::string_view name : names) p->Print("#pragma pop_macro(\"$name$\")\n", {{"name", name}});
}

}  // namespace tvxgen
