// The guards of generated code against the C library's macros whose names
// schemas keep: which identifiers count, and where a generated file saves,
// undefines and restores them. That the guarded files compile after every
// C library header is tools_tvxgen_c_header_names_test's part.
#include "tools/tvxgen/cpp_macro_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tvxgen/test_util.h"
#include "tools/tvxgen/cpp_file.h"
#include "tools/tvxgen/reserved_macros.h"

namespace tvxgen {
namespace {

// Two guarded names of this build's table (the table follows the
// platform's headers, so the test takes its names from it), in order.
struct TwoNames {
  std::string first;
  std::string second;
};
TwoNames PickTwo() {
  const auto names = GuardedMacroNames();
  if (names.size() < 2) return {};
  return {std::string(names[0]), std::string(names[names.size() / 2])};
}

TEST(CppMacroGuardTest, FindsIdentifiersButNotCommentsLiteralsNumbersOrLongerWords) {
  const TwoNames n = PickTwo();
  if (n.first.empty()) GTEST_SKIP() << "no guarded macros on this platform";
  const std::string a = n.first;
  const std::string b = n.second;
  const std::vector<std::pair<std::string, std::vector<std::string_view>>> cases = {
      {"int x = " + b + " + " + a + "; " + a + "(1);\n", {a, b}},
      {"// " + a + "\n/* " + b + " */ int x;\n", {}},
      {"const char* s = \"" + a + " \\\" " + b + "\"; char c = '\\'';\n", {}},
      {"int n = 1" + a + "; int m = 1e+" + b + ";\n", {}},
      {"int x_" + a + " = " + b + "_y; ::ns::" + a + "::" + a + " v;\n", {a}},
      // Unterminated at the end of the text: nothing is read past it.
      {"int x = " + a + "; \"" + b, {a}},
      {"/* " + b, {}},
  };
  for (const auto& [code, expected] : cases) {
    EXPECT_EQ(GuardedMacrosIn(code), expected) << code;
  }
}

TEST(CppMacroGuardTest, GeneratedFilesUndefineAfterTheirIncludesAndRestoreAtTheirEnd) {
  const TwoNames n = PickTwo();
  if (n.first.empty()) GTEST_SKIP() << "no guarded macros on this platform";
  const std::string name = n.second;
  InlineSchemas schemas;
  const File* file = schemas.Load(
      {{"imported.tvx", "syntax = \"tvx2\";\npackage p;\nmessage Base {}\n"},
       {"guarded.tvx", "syntax = \"tvx2\";\npackage p;\nimport \"imported.tvx\";\n"
                       "enum Kind { ZERO = 0; " + name + " = 1; }\n"
                       "message Holder {\n  optional int32 " + name + " = 1;\n"
                       "  optional Base base = 2;\n"
                       "  optional Kind kind = 3 [default = " + name + "];\n}\n"}},
      "guarded.tvx");
  ASSERT_NE(file, nullptr) << schemas.diagnostics.ToString();
  const std::string save = "#pragma push_macro(\"" + name + "\")\n#undef " + name + "\n\n";
  const std::string restore = "\n#pragma pop_macro(\"" + name + "\")\n";

  const std::string header = GenerateCppHeader(*file);
  const size_t saved = header.find(save);
  ASSERT_NE(saved, std::string::npos) << header;
  EXPECT_LT(header.rfind("#include \"imported.tvx.h\"\n\n", saved), saved);
  EXPECT_EQ(header.find("namespace p {"), saved + save.size());
  EXPECT_NE(header.find("}  // namespace p\n" + restore + "\n#endif  // TVXGEN_GUARDED_TVX_H_\n"),
            std::string::npos)
      << header.substr(header.size() - 200);

  const std::string source = GenerateCppSource(*file);
  const size_t source_saved = source.find(save);
  ASSERT_NE(source_saved, std::string::npos);
  EXPECT_LT(source.rfind("#include ", source_saved), source_saved);
  EXPECT_GT(source.find("namespace p {"), source_saved);
  EXPECT_TRUE(source.ends_with("}  // namespace p\n" + restore)) << source.substr(source.size() - 200);

  // The imported file uses no guarded name: nothing changes in it.
  const std::string imported = GenerateCppHeader(*file->imports[0].file);
  EXPECT_EQ(imported.find("push_macro"), std::string::npos);
}

}  // namespace
}  // namespace tvxgen
