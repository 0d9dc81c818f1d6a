// Which types the C++ back end parses through the runtime's table loop: the
// types of at least the chosen number of fields whose fields the table can
// describe and whose sub-message types the same run generates. Only the
// tables that some table names are emitted, so a run without table-driven
// types writes what it writes without the option.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/tvxgen/test_util.h"
#include "tools/tvxgen/cpp_file.h"

namespace tvxgen {
namespace {

constexpr char kImported[] =
    "syntax = \"tvx2\";\n"
    "package imported;\n"
    "message Outside { optional int32 a = 1; }\n";

constexpr char kSchema[] =
    "syntax = \"tvx2\";\n"
    "package tables;\n"
    "import \"imported.tvx\";\n"
    "message Wide {\n"
    "  optional int32 a = 1;\n"
    "  optional string b = 2;\n"
    "  optional Wide c = 3;\n"
    "  repeated Narrow d = 4;\n"
    "}\n"
    "message Narrow { optional int32 a = 1; }\n"
    "message LazyDefault {\n"
    "  optional string a = 1 [default = \"x\"];\n"
    "  optional int32 b = 2;\n"
    "  optional int32 c = 3;\n"
    "  optional int32 d = 4;\n"
    "}\n"
    "message UsesImport {\n"
    "  optional imported.Outside a = 1;\n"
    "  optional int32 b = 2;\n"
    "  optional int32 c = 3;\n"
    "  optional int32 d = 4;\n"
    "}\n";

bool ParsesByTable(const std::string& source, const std::string& cls) {
  const std::string head = "const char* " + cls + "::ParseFields(";
  const size_t at = source.find(head);
  EXPECT_NE(at, std::string::npos) << cls;
  const size_t body = source.find('\n', at) + 1;
  const std::string table_call = "  return ::veltra::tarvex::internal::TableParseFields(this";
  return source.compare(body, table_call.size(), table_call) == 0;
}

TEST(CppTableParseTest, TypesOfTheChosenSizeThatTheTableDescribes) {
  InlineSchemas schemas;
  const File* file =
      schemas.Load({{"imported.tvx", kImported}, {"tables.tvx", kSchema}}, "tables.tvx");
  ASSERT_NE(file, nullptr) << schemas.diagnostics.ToString();
  const std::string plain_header = GenerateCppHeader(*file);
  const std::string plain_source = GenerateCppSource(*file);
  struct Case {
    size_t from;  // 0: the option not given
    bool wide;
    bool narrow;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, true, true}, Case{4, true, false},
                        Case{5, false, false}}) {
    SCOPED_TRACE(c.from);
    CppOptions options;
    options.table_parse_min_fields = c.from;
    PlanTableParse({file}, &options);
    const std::string header = GenerateCppHeader(*file, options);
    const std::string source = GenerateCppSource(*file, options);
    EXPECT_EQ(ParsesByTable(source, "Wide"), c.wide);
    EXPECT_EQ(ParsesByTable(source, "Narrow"), c.narrow);
    // A string with a default of its own is never table-driven, nor is a
    // type whose sub-message type another run generates.
    EXPECT_FALSE(ParsesByTable(source, "LazyDefault"));
    EXPECT_FALSE(ParsesByTable(source, "UsesImport"));
    if (!c.wide && !c.narrow) {
      EXPECT_EQ(header, plain_header);
      EXPECT_EQ(source, plain_source);
      continue;
    }
    // Wide's table names Narrow's, which names Narrow's generated loop when
    // Narrow has one; no other type gets a table.
    EXPECT_NE(header.find("Narrow_parse_table_;"), std::string::npos);
    EXPECT_EQ(source.find("CallParseFields<Narrow>") != std::string::npos, !c.narrow);
    EXPECT_EQ(header.find("LazyDefault_parse_table_"), std::string::npos);
    EXPECT_EQ(header.find("UsesImport_parse_table_"), std::string::npos);
  }
}

// The dense index holds 16-bit byte offsets of 24-byte entries, so a table
// holds at most 2,730 entries, the end entry among them: a type of more
// fields keeps its generated loop, and so parses all the same.
TEST(CppTableParseTest, TypesBeyondTheTableSizeKeepTheirLoops) {
  auto schema = [](const std::string& name, int fields) {
    std::string text = "syntax = \"tvx2\";\npackage sized;\nmessage " + name + " {\n";
    for (int i = 1; i <= fields; ++i) {
      text += "  optional int32 f" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    }
    return text + "}\n";
  };
  for (const auto& [fields, by_table] : {std::pair{2729, true}, std::pair{2730, false}}) {
    SCOPED_TRACE(fields);
    InlineSchemas schemas;
    const File* file = schemas.Load({{"sized.tvx", schema("Sized", fields)}}, "sized.tvx");
    ASSERT_NE(file, nullptr) << schemas.diagnostics.ToString();
    CppOptions options;
    options.table_parse_min_fields = 1;
    PlanTableParse({file}, &options);
    const std::string source = GenerateCppSource(*file, options);
    EXPECT_EQ(ParsesByTable(source, "Sized"), by_table);
    if (by_table) {
      // Number 0 has the end entry, at the highest offset; 1, 2, 3 the first.
      EXPECT_NE(source.find("65496, 0, 24, 48, "), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tvxgen
