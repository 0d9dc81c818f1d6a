// The outline build steps read instead of schema text (--outline_out): each
// import at its `import` word, whichever way the statement is spelled, by
// the registered path it names, each extension with its type, number and
// the number's place, and what the file's C++ classes define in its
// package: its stem and its top-level types; names of any bytes as valid
// UTF-8 JSON; and the version the import check reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/tools/tvxgen/test_util.h"
#include "tools/tvxgen/json_writer.h"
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
              "{\"version\":1,\"files\":[\n {\"name\":\"u.tvx\",\"imports\":[\n  {\"name\":\"o.tvx\"," +
                  c.place +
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
            "{\"version\":1,\"files\":[\n {\"name\":\"u.tvx\",\"imports\":[\n"
            "  {\"name\":\"a.tvx\",\"line\":3,\"column\":1}],\"extensions\":[\n"
            "  {\"name\":\"u.top\",\"extendee\":\"a.M\",\"number\":100,\"line\":7,\"column\":5},\n"
            "  {\"name\":\"u.Outer.inner\",\"extendee\":\"a.M\",\"number\":101,\"line\":4,"
            "\"column\":53}],\n  \"package\":\"u\",\"stem\":\"U\",\n"
            "  \"types\":[\"u.Outer\",\"u.E\",\"u.S\"],\n  \"type_places\":[\"4:1\",\"9:1\",\"10:3\"]}\n"
            "]}\n");
}

// Every string is valid UTF-8 JSON whatever bytes a name holds, and a byte
// that is no UTF-8 comes as a lone low surrogate no text gives.
TEST(OutlineTest, NamesOfAnyBytesAreValidUtf8Json) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string json;
  };
  const Case cases[] = {
      {"plain", "a/b.tvx", "\"a/b.tvx\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"control bytes", std::string("n\n\x1b[31m\x7f\0", 9), "\"n\\u000a\\u001b[31m\\u007f\\u0000\""},
      {"C1 control", "a\xc2\x9b" "b", "\"a\\u009bb\""},
      {"valid UTF-8 kept", "j\xc3\xbcrgen \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"j\xc3\xbcrgen \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"stray byte", "a\xff" "b", "\"a\\udcffb\""},
      {"overlong and surrogate", "\xc0\xaf\xed\xa0\x80", "\"\\udcc0\\udcaf\\udced\\udca0\\udc80\""},
      {"cut short", "x\xe2\x82", "\"x\\udce2\\udc82\""},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JsonString(c.bytes), c.json);
  }
}

// The import check of tvxgen_cpp_sources() reads the outline tvxgen writes,
// and refuses one of another version.
TEST(OutlineTest, TheImportCheckReadsThisVersionAndRefusesAnother) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("outline_test_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  InlineSchemas schemas;
  const File* file = schemas.Load({{"u.tvx", std::string(kHead)}}, "u.tvx");
  ASSERT_NE(file, nullptr);
  const std::string written = OutlineJson({file});
  std::ofstream(dir / "call.cmake")
      << "set(_schemas [==[" << (dir / "u.tvx").string() << "]==])\nset(_registered u.tvx)\n"
      << "set(_outputs [==[" << (dir / "out.h").string() << "]==])\n"
      << "set(_outline [==[" << (dir / "outline.json").string() << "]==])\n"
      << "set(_call [==[tvxgen_cpp_sources(x u.tvx)]==])\nset(_installed_dir [==["
      << dir.string() << "]==])\nset(_list [==[" << (dir / "schemas.txt").string()
      << "]==])\nset(_calls [==[" << (dir / "calls.txt").string() << "]==])\n";
  std::ofstream(dir / "schemas.txt") << "u.tvx\n";
  const std::string command = std::string(TVXGEN_TEST_CMAKE) + " -DCALL=" +
                              (dir / "call.cmake").string() + " -P " + TARVEX_SOURCE_DIR +
                              "/cmake/TvxgenImportCheckStep.cmake > " + (dir / "log").string() +
                              " 2>&1";
  const auto run = [&](const std::string& outline) {
    std::ofstream(dir / "outline.json") << outline;
    const int status = std::system(command.c_str());
    // CMake wraps its messages: the words, one blank between each.
    std::ifstream log(dir / "log");
    std::string words, word;
    while (log >> word) words += (words.empty() ? "" : " ") + word;
    return std::make_pair(status, words);
  };
  const auto [fine, fine_log] = run(written);
  EXPECT_EQ(fine, 0) << fine_log;
  std::string other = written;
  other.replace(other.find("\"version\":1"), 11, "\"version\":2");
  const auto [refused, refused_log] = run(other);
  EXPECT_NE(refused, 0);
  EXPECT_NE(refused_log.find("is an outline of format version 2, but this check reads version 1"),
            std::string::npos)
      << refused_log;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tvxgen
