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

}  // namespace

void CppPrinter::Print(std::string_view text, Vars vars) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find('$', pos);
    if (open == std::string_view::npos) {
      Put(text.substr(pos));
      return;
    }
    Put(text.substr(pos, open - pos));
    const size_t close = text.find('$', open + 1);
    if (close == std::string_view::npos) Fail("unterminated '$'", text);
    const std::string_view name = text.substr(open + 1, close - open - 1);
    if (name.empty()) {
      Put("$");
    } else {
      const Var* found = nullptr;
      for (const Var& var : vars) {
        if (var.name == name) found = &var;
      }
      if (found == nullptr) Fail("unknown variable $" + std::string(name) + "$", text);
      PutValue(found->value);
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
    if (at_line_start_) {
      out_.append(indent_, ' ');
      at_line_start_ = false;
    }
    out_ += c;
  }
}

void CppPrinter::PutValue(std::string_view value) {
  size_t depth = indent_;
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
