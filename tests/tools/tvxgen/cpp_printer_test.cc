// The C++ back end's printer: substitutions, indentation at line starts
// (including the lines of multi-line values) and faults in templates.
#include "tools/tvxgen/cpp_printer.h"

#include <gtest/gtest.h>

namespace tvxgen {
namespace {

TEST(CppPrinterTest, SubstitutesNamedValuesAndDollars) {
  CppPrinter p;
  // Each $$ gives one dollar and is consumed first, so $$$name$ reads as a literal dollar followed
  // by the variable, giving $x.
  p.Print("int $name$ = $value$;  // $$1 $$$name$\n", {{"name", "x"}, {"value", 42}});
  // A value is inserted as it is: a '$' inside it is not a variable.
  p.Print("$text$\n", {{"text", "\"$a$\""}});
  EXPECT_EQ(p.text(), "int x = 42;  // $1 $x\n\"$a$\"\n");
}

TEST(CppPrinterTest, LineOfOnlyAnEmptyValueIsLeftOut) {
  CppPrinter p;
  const char* kTemplate = "{\n  $set_bit$\n  x = $value$;\n}\n";
  // The set_bit line goes with its indentation and newline, since nothing else is on it. The line
  // of the empty value stays as "x = ;" because it has other text.
  p.Print(kTemplate, {{"set_bit", ""}, {"value", ""}});
  p.Print(kTemplate, {{"set_bit", "bits |= 1;"}, {"value", "1"}});
  EXPECT_EQ(p.text(), "{\n  x = ;\n}\n{\n  bits |= 1;\n  x = 1;\n}\n");
}

TEST(CppPrinterTest, IndentsEveryLineStartButNotEmptyLines) {
  CppPrinter p;
  p.Print("void F() {\n");
  {
    // The guard takes its level back at the end of the block, so the last brace is printed at
    // depth zero.
    auto guard = p.WithIndent();
    p.Print("if (a) {\n");
    p.Indent();
    p.Print("return;\n\n");
    p.Outdent();
    p.Print("}\n");
  }
  p.Print("}\n");
  EXPECT_EQ(p.text(), "void F() {\n  if (a) {\n    return;\n\n  }\n}\n");
}

TEST(CppPrinterTest, MultiLineValueIsIndentedAsAWhole) {
  const std::string body = "a();\nif (b) {\n  c();\n}\n";
  struct Case {
    const char* name;
    const char* text;
    int levels;
    const char* expected;
  };
  const Case kCases[] = {
      {"value at a line start takes the printer's depth", "$body$", 1,
       "  a();\n  if (b) {\n    c();\n  }\n"},
      {"value after template spaces takes the line's depth", "  $body$", 1,
       "    a();\n    if (b) {\n      c();\n    }\n"},
      {"value inside a block of the template", "{\n  $body$}\n", 2,
       "    {\n      a();\n      if (b) {\n        c();\n      }\n    }\n"},
  };
  for (const Case& c : kCases) {
    CppPrinter p;
    // In the third case two levels give 4 spaces and the template 2 more, so a() stands at 6 and
    // c(), with 2 of its own, at 8. The body ends in a newline, which puts the template's closing
    // brace on a fresh line at 4.
    for (int i = 0; i < c.levels; ++i) p.Indent();
    p.Print(c.text, {{"body", body}});
    EXPECT_EQ(p.text(), c.expected) << c.name;
  }
}

TEST(CppPrinterDeathTest, TemplateFaultsStopTheGenerator) {
  // EXPECT_DEATH runs each statement in a child process and matches its stderr against a regular
  // expression, hence the escaped dollars.
  EXPECT_DEATH(CppPrinter().Print("int $nmae$;\n", {{"name", "x"}}), "unknown variable \\$nmae\\$");
  EXPECT_DEATH(CppPrinter().Print("int $name;\n", {{"name", "x"}}), "unterminated");
  EXPECT_DEATH(CppPrinter().Outdent(), "Outdent without Indent");
}

}  // namespace
}  // namespace tvxgen
