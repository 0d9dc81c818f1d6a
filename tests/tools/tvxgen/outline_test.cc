// The outline build steps read instead of schema text (--outline_out): each
// import at its `import` word, whichever way the statement is spelled, by
// the registered path it names, each extension with its type, number and
// the number's place, and what the file's C++ classes define in its
// package: its stem and its top-level types.
#include <gtest/gtest.h>

#include "tests/tools/tvxgen/test_util.h"
#include "tools/tvxgen/outline_backend.h"

namespace tvxgen {
namespace {

const char kHead[] = "syntax = \"tvx2\";\npackage u;\n";  // two lines

TEST(OutlineTest, ImportsArePlacedAtTheirImportWordHoweverSpelled) {
  struct Case {
    const char* what;
    std::string statement;  // from line 3 on
    std::string place;      // "line":L,"column":C
  };
  const Case cases[] = {
      {"double quotes", "import \"o.tvx\";", "\"line\":3,\"column\":1"},
      {"single quotes", "  import 'o.tvx';", "\"line\":3,\"column\":3"},
      {"adjacent pieces", "import \"o\" '.tv' \"x\";", "\"line\":3,\"column\":1"},
      {"comments between the words", "/* import \"x.tvx\"; */ import /* a */ // b\n \"o.tvx\";",
       "\"line\":3,\"column\":23"},
      {"public, the name on a later line", "\n\timport public\n\n  \"o.tvx\"\n;",
       "\"line\":4,\"column\":2"},
      {"weak", "import weak \"o.\" \"tvx\";", "\"line\":3,\"column\":1"},
      {"a \"./\" before the name", "import \"./o.tvx\";", "\"line\":3,\"column\":1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InlineSchemas schemas;
    const File* file = schemas.Load(
        {{"o.tvx", "syntax = \"tvx2\";\npackage o;\n"}, {"u.tvx", kHead + c.statement + "\n"}},
        "u.tvx");
    ASSERT_NE(file, nullptr) << schemas.diagnostics.ToString();
    EXPECT_EQ(OutlineJson({file}),
              "{\"files\":[\n {\"name\":\"u.tvx\",\"imports\":[\n  {\"name\":\"o.tvx\"," + c.place +
                  "}],\"extensions\":[],\n  \"package\":\"u\",\"stem\":\"U\",\n  \"types\":[],\n  "
                  "\"type_places\":[]}\n]}\n");
  }
}

TEST(OutlineTest, ExtensionsAndTypesAreNamedAtTheirPlaces) {
  InlineSchemas schemas;
  const File* file = schemas.Load(
      {{"a.tvx", "syntax = \"tvx2\";\npackage a;\nmessage M { extensions 100 to 199; }\n"},
       {"u.tvx", std::string(kHead) +
                     "import \"a.tvx\";\n"
                     "message Outer { extend a.M { optional int32 inner = 101; } }\n"
                     "extend a.M {\n  optional string top =\n    100;\n}\n"
                     "enum E { E0 = 0; }\n  service S { }\n"}},
      "u.tvx");
  ASSERT_NE(file, nullptr) << schemas.diagnostics.ToString();
  EXPECT_EQ(OutlineJson({file}),
            "{\"files\":[\n {\"name\":\"u.tvx\",\"imports\":[\n"
            "  {\"name\":\"a.tvx\",\"line\":3,\"column\":1}],\"extensions\":[\n"
            "  {\"name\":\"u.top\",\"extendee\":\"a.M\",\"number\":100,\"line\":7,\"column\":5},\n"
            "  {\"name\":\"u.Outer.inner\",\"extendee\":\"a.M\",\"number\":101,\"line\":4,"
            "\"column\":53}],\n  \"package\":\"u\",\"stem\":\"U\",\n"
            "  \"types\":[\"u.Outer\",\"u.E\",\"u.S\"],\n  \"type_places\":[\"4:1\",\"9:1\",\"10:3\"]}\n"
            "]}\n");
}

}  // namespace
}  // namespace tvxgen
