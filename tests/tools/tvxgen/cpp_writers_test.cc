// Which field writers the C++ back end emits: inline code for a schema file
// with few fields, the shared out-of-line writers for one with many, whose
// serialize code would otherwise outgrow the instruction cache.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/tvxgen/test_util.h"
#include "tools/tvxgen/cpp_file.h"

namespace tvxgen {
namespace {

// A file whose message Item has a sub-message, a group, a string and a
// repeated sub-message, plus a Padding type of `padding` int32 fields.
std::string SchemaWithPadding(int padding) {
  std::string text =
      "syntax = \"tvx2\";\n"
      "package writers;\n"
      "message Item {\n"
      "  optional Item child = 1;\n"
      "  optional group G = 2 { optional int32 a = 3; }\n"
      "  optional string name = 4;\n"
      "  repeated Item items = 5;\n"
      "  optional int64 big = 6;\n"
      "}\n"
      "message Padding {\n";
  for (int i = 1; i <= padding; ++i) {
    text += "  optional int32 p" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  }
  return text + "}\n";
}

std::string SourceOf(const std::string& schema) {
  InlineSchemas schemas;
  const File* file = schemas.Load({{"writers.tvx", schema}}, "writers.tvx");
  EXPECT_NE(file, nullptr) << schemas.diagnostics.ToString();
  return file == nullptr ? "" : GenerateCppSource(*file);
}

// Large files also keep each kind of member in its own text section.
TEST(CppWritersTest, SmallFilesInlineTheirWritersLargeFilesShareThem) {
  struct Case {
    int padding;
    bool compact;
  };
  // Item declares 6 fields (the group's own field included).
  for (const Case& c : {Case{0, false}, Case{143, false}, Case{144, true}, Case{400, true}}) {
    SCOPED_TRACE(c.padding);
    const std::string source = SourceOf(SchemaWithPadding(c.padding));
    for (const char* shared : {"WriteSubMessage<", "WriteGroup<", "WriteStringIfPresentOutOfLine<",
                               "WriteRepeatedSubMessages<", "WriteVarintValue(",
                               "RepeatedSubMessagesSize("}) {
      EXPECT_EQ(source.find(shared) != std::string::npos, c.compact) << shared;
    }
    for (const char* inlined : {"WriteSubMessageBody<", "WriteGroupBody<", "WriteStringIfPresent<",
                                "WriteVarint64ToArray("}) {
      EXPECT_EQ(source.find(inlined) != std::string::npos, !c.compact) << inlined;
    }
    for (const char* grouped :
         {"TVX_CODE_GROUP(\"parse\") const char* Item::ParseFields(",
          "TVX_CODE_GROUP(\"clear\") void Item::Clear()",
          "TVX_CODE_GROUP(\"size\") uint64_t Item::ByteSize()",
          "TVX_CODE_GROUP(\"write\") uint8_t* Item::WriteFields("}) {
      EXPECT_EQ(source.find(grouped) != std::string::npos, c.compact) << grouped;
    }
  }
}

}  // namespace
}  // namespace tvxgen
