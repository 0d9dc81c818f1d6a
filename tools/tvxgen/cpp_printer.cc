// Template expansion and line-start indentation of CppPrinter.
#include "tools/tvxgen/cpp_printer.h"

#include <cstdlib>
#include <iostream>

namespace tvxgen {

namespace {

// A template that does not match its variables is a bug in the generator,
// never a property of the schema: stop before writing broken code.
[[noreturn]] void Fail(std::string_view what, std::string_view text) {
  std::cerr << "tvxgen: CppPrinter: " << what << " in template:\n" << text << "\n";
  std::abort();
}

// Returns the first match, so a name given twice takes its first value. The pointer refers into
// the caller's initializer list and must not outlive the Print call.
const CppPrinter::Var* Find(CppPrinter::Vars vars, std::string_view name, std::string_view text) {
  for (const CppPrinter::Var& var : vars) {
    if (var.name == name) return &var;
  }
  Fail("unknown variable $" + std::string(name) + "$", text);
}

// The name of the variable when `line` (without its newline) is one
// variable and nothing else but spaces; else empty.
std::string_view LoneVariable(std::string_view line) {
  const size_t first = line.find_first_not_of(' ');
  const size_t last = line.find_last_not_of(' ');
  // The length test turns away "$" and "$$", so a line holding just an escaped dollar is still
  // printed.
  if (first == std::string_view::npos || last - first < 2 || line[first] != '$' ||
      line[last] != '$') {
    return {};
  }
  const std::string_view name = line.substr(first + 1, last - first - 1);
  // An inner '$' means more than one variable: "$a$ + $b$" leaves "a$ + $b" and is no lone
  // variable.
  return name.find('$') == std::string_view::npos ? name : std::string_view();
}

}  // namespace

void CppPrinter::Print(std::string_view text, Vars vars) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(pos, next - pos);
    // A last line without a newline is not treated as lone, since later calls may continue it.
    const std::string_view lone = end == std::string_view::npos
                                      ? std::string_view()
                                      : LoneVariable(text.substr(pos, end - pos));
    if (lone.empty() || !Find(vars, lone, text)->value.empty()) PrintLine(line, text, vars);
    pos = next;
  }
}

void CppPrinter::PrintLine(std::string_view line, std::string_view text, Vars vars) {
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t open = line.find('$', pos);
    if (open == std::string_view::npos) {
      Put(line.substr(pos));
      return;
    }
    Put(line.substr(pos, open - pos));
    const size_t close = line.find('$', open + 1);
    // The search stays within one line, so a variable name cannot span a line break.
    if (close == std::string_view::npos) Fail("unterminated '$'", text);
    const std::string_view name = line.substr(open + 1, close - open - 1);
    if (name.empty()) {
      Put("$");
    } else {
      PutValue(Find(vars, name, text)->value);
    }
    pos = close + 1;
  }
}

void CppPrinter::Outdent() {
  if (indent_ < 2) Fail("Outdent without Indent", "");
  indent_ -= 2;
}

void CppPrinter::Put(std::string_view text) {
  for (const char c : text) {
    if (c == '\n') {
      out_ += '\n';
      at_line_start_ = true;
      line_start_ = out_.size();
      continue;
    }
    // Indentation waits for the first character of a line, so empty lines get no trailing spaces.
    if (at_line_start_) {
      out_.append(indent_, ' ');
      at_line_start_ = false;
    }
    out_ += c;
  }
}

void CppPrinter::PutValue(std::string_view value) {
  size_t depth = indent_;
  // In mid-line the depth is counted from the spaces already written, the template's own included:
  // at indent 2, "  $x$" gives 4. The saved indent is restored so that following template lines
  // are not shifted.
  if (!at_line_start_) {
    depth = 0;
    while (line_start_ + depth < out_.size() && out_[line_start_ + depth] == ' ') ++depth;
  }
  const size_t saved = indent_;
  indent_ = depth;
  Put(value);
  indent_ = saved;
}

}  // namespace tvxgen
