// CppPrinter: the text writer of the C++ back end. Code is printed from
// templates with named substitutions ("$name$", "$$" for a dollar sign), and
// the printer, not the template, puts the indentation at the start of every
// line, so that each emitting function shows the shape of what it emits and
// nested blocks come out indented however deep they are printed.
#ifndef TOOLS_TVXGEN_CPP_PRINTER_H_
#define TOOLS_TVXGEN_CPP_PRINTER_H_

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tvxgen {

class CppPrinter {
 public:
  // One named substitution. Numbers are printed in decimal.
  struct Var {
    Var(std::string_view var_name, std::string_view var_value) : name(var_name), value(var_value) {}
    template <typename T>
      requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
    Var(std::string_view var_name, T number) : name(var_name), value(std::to_string(number)) {}

    std::string_view name;
    std::string value;
  };
  using Vars = std::initializer_list<Var>;

  // Keeps the printer one level deeper for its lifetime.
  class IndentGuard {
   public:
    explicit IndentGuard(CppPrinter* printer) : printer_(printer) { printer_->Indent(); }
    ~IndentGuard() { printer_->Outdent(); }
    IndentGuard(const IndentGuard&) = delete;
    IndentGuard& operator=(const IndentGuard&) = delete;

   private:
    CppPrinter* printer_;
  };

  // Appends `text` with each "$name$" replaced by the value of `name` in
  // `vars`. A value is inserted as it is, never scanned for '$'; the lines
  // it holds after its first are indented to the depth of the line the
  // variable stands on. A template line holding nothing but one variable
  // whose value is empty is left out, so optional statements need no
  // branch in the emitting code. An unknown name or an unterminated '$' is
  // a fault of the generator: it is reported on stderr and the process
  // aborts.
  void Print(std::string_view text, Vars vars = {});

  // Appends `text` as it is, no '$' read (text generated already), each
  // line it starts indented as a printed one is.
  void PrintVerbatim(std::string_view text) { Put(text); }

  // One level is two spaces; it applies to every line started afterwards.
  // Empty lines stay empty.
  void Indent() { indent_ += 2; }
  void Outdent();
  [[nodiscard]] IndentGuard WithIndent() { return IndentGuard(this); }

  const std::string& text() const { return out_; }
  std::string Release() { return std::move(out_); }

 private:
  void PrintLine(std::string_view line, std::string_view text, Vars vars);
  void Put(std::string_view text);
  // Inserts a substituted value, its continuation lines as deep as the
  // current line.
  void PutValue(std::string_view value);

  std::string out_;
  size_t indent_ = 0;
  bool at_line_start_ = true;
  size_t line_start_ = 0;  // offset in out_ of the current line
};

}  // namespace tvxgen

#endif  // TOOLS_TVXGEN_CPP_PRINTER_H_
