// The serialized description of a schema file: record members in
// field-number order, repeated entries in declaration order, names fully
// qualified, defaults as the descriptor schema expects them.
#include <gtest/gtest.h>

#include "tests/tools/tvxgen/test_util.h"
#include "tools/tvxgen/description_backend.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"

namespace tvxgen {
namespace {

std::string DescribeOne(const std::string& text) {
  InlineSchemas schemas;
  const File* file = schemas.Load({{"a.tvx", text}}, "a.tvx");
  EXPECT_NE(file, nullptr) << schemas.diagnostics.ToString();
  return file == nullptr ? std::string() : DumpDescription(EncodeDescription(*file));
}

TEST(DescriptionTest, Tvx2FileWritesEveryRecordInNumberOrder) {
  InlineSchemas schemas;
  const File* file = schemas.Load(
      {{"dep.tvx", "syntax = \"tvx2\"; package p; enum Far { FAR = 2; }"},
       {"a.tvx", R"(// sample
syntax = "tvx2";
package p;
import "dep.tvx";
option cc_enable_arenas = true;
option java_package = "j";
message M {
  option deprecated = true;
  optional .p.Far far = 4;
  repeated int32 r = 2 [packed = true];
  optional group G = 3 { required bool x = 1; }
  optional M.N n = 1;
  message N { }
  enum Local { A = 0; B = 1; }
  extensions 100 to max;
  extensions 10;
  reserved 50, 60 to 70;
  extend M { optional int32 ext = 100; }
}
extend .p.M { repeated string top = 10; }
)"}},
      "a.tvx");
  ASSERT_NE(file, nullptr) << schemas.diagnostics.ToString();
  EXPECT_EQ(DumpDescription(EncodeDescription(*file)),
            "1:\"a.tvx\" 2:\"p\" 3:\"dep.tvx\" "
            "4:{1:\"M\" "
            "2:{1:\"far\" 3:4 4:1 5:14 6:\".p.Far\"} "
            "2:{1:\"r\" 3:2 4:3 5:5 8:{2:1}} "
            "2:{1:\"g\" 3:3 4:1 5:10 6:\".p.M.G\"} "
            "2:{1:\"n\" 3:1 4:1 5:11 6:\".p.M.N\"} "
            "3:{1:\"G\" 2:{1:\"x\" 3:1 4:2 5:8}} 3:{1:\"N\"} "
            "4:{1:\"Local\" 2:{1:\"A\" 2:0} 2:{1:\"B\" 2:1}} "
            "5:{1:100 2:536870912} 5:{1:10 2:11} "
            "6:{1:\"ext\" 2:\".p.M\" 3:100 4:1 5:5} "
            "7:{3:1} "
            "9:{1:50 2:51} 9:{1:60 2:71}} "
            "7:{1:\"top\" 2:\".p.M\" 3:10 4:3 5:9} "
            "8:{1:\"j\" 31:1}");
}

TEST(DescriptionTest, Tvx3FileCarriesSyntaxLastAndUnlabelledFieldsAsOptional) {
  EXPECT_EQ(DescribeOne("syntax = \"tvx3\"; package p;"
                        "message M { int32 a = 1; repeated fixed64 b = 2; optional string c = 3; }"),
            "1:\"a.tvx\" 2:\"p\" 4:{1:\"M\" 2:{1:\"a\" 3:1 4:1 5:5} 2:{1:\"b\" 3:2 4:3 5:6} "
            "2:{1:\"c\" 3:3 4:1 5:9 9:0 17:1} 8:{1:\"_c\"}} 12:\"tvx3\"");
}

TEST(DescriptionTest, Tvx3OptionalOneofTakesANameNoSiblingHas) {
  EXPECT_EQ(DescribeOne("syntax = \"tvx3\"; package s;"
                        "message M { optional int32 x = 1; enum _x { Z = 0; }"
                        " optional int32 y = 2; message _y {} message X_y {} }"),
            "1:\"a.tvx\" 2:\"s\" 4:{1:\"M\" 2:{1:\"x\" 3:1 4:1 5:5 9:0 17:1} "
            "2:{1:\"y\" 3:2 4:1 5:5 9:1 17:1} 3:{1:\"_y\"} 3:{1:\"X_y\"} "
            "4:{1:\"_x\" 2:{1:\"Z\" 2:0}} 8:{1:\"X_x\"} 8:{1:\"XX_y\"}} 12:\"tvx3\"");
}

TEST(DescriptionTest, AcceptsWrittenVariantsOfTheLanguage) {
  // Relative type names resolve from the innermost scope outwards; block
  // comments, single quotes and a byte-order mark are accepted.
  EXPECT_EQ(DescribeOne("\xEF\xBB\xBFsyntax = 'tvx2'; /* block\n comment */ package p.q;\n"
                        "message T { }\n"
                        "message O { message T { } optional T inner = 1; optional q.T outer = 2;"
                        " optional .p.q.O.T full = 3; }"),
            "1:\"a.tvx\" 2:\"p.q\" 4:{1:\"T\"} 4:{1:\"O\" "
            "2:{1:\"inner\" 3:1 4:1 5:11 6:\".p.q.O.T\"} "
            "2:{1:\"outer\" 3:2 4:1 5:11 6:\".p.q.T\"} "
            "2:{1:\"full\" 3:3 4:1 5:11 6:\".p.q.O.T\"} 3:{1:\"T\"}}");
}

TEST(DescriptionTest, MessageSetRangesReachTheInt32Limit) {
  // In a message-set type "max" is 2147483646, and extensions may use
  // numbers beyond the largest field number.
  EXPECT_EQ(DescribeOne("syntax = \"tvx2\"; message S { option message_set_wire_format = true;"
                        " extensions 4 to max; }"
                        " message V { extend S { optional V big = 2000000000; } }"),
            "1:\"a.tvx\" 4:{1:\"S\" 5:{1:4 2:2147483647} 7:{1:1}} "
            "4:{1:\"V\" 6:{1:\"big\" 2:\".S\" 3:2000000000 4:1 5:11 6:\".V\"}}");
}

TEST(DescriptionTest, ImportKindsListIndicesAfterOptions) {
  InlineSchemas schemas;
  const File* file = schemas.Load({{"x.tvx", "syntax = \"tvx2\";"},
                                   {"y.tvx", "syntax = \"tvx2\";"},
                                   {"z.tvx", "syntax = \"tvx2\";"},
                                   {"a.tvx", "syntax = \"tvx2\"; import \"x.tvx\"; "
                                             "import public \"y.tvx\"; import weak \"z.tvx\"; "
                                             "option optimize_for = CODE_SIZE;"}},
                                  "a.tvx");
  ASSERT_NE(file, nullptr) << schemas.diagnostics.ToString();
  EXPECT_EQ(DumpDescription(EncodeDescription(*file)),
            "1:\"a.tvx\" 3:\"x.tvx\" 3:\"y.tvx\" 3:\"z.tvx\" 8:{9:2} 10:1 11:2");
}

TEST(DescriptionTest, EnumsKeepNegativeNumbersReservedRangesAndOptions) {
  EXPECT_EQ(DescribeOne("syntax = \"tvx2\"; enum E { option allow_alias = true; "
                        "NEG = -1; A = 0; B = 0 [deprecated = true]; reserved 5, 9 to max; }"),
            "1:\"a.tvx\" 5:{1:\"E\" 2:{1:\"NEG\" 2:-1} 2:{1:\"A\" 2:0} "
            "2:{1:\"B\" 2:0 3:{1:1}} 3:{2:1} 4:{1:5 2:5} 4:{1:9 2:2147483647}}");
}

TEST(DescriptionTest, JsonNameIsWrittenOnlyWhenDeclared) {
  EXPECT_EQ(DescribeOne("syntax = \"tvx2\"; message M { optional int32 a_b = 1 "
                        "[json_name = \"x\", deprecated = true]; optional int32 c_d = 2; }"),
            "1:\"a.tvx\" 4:{1:\"M\" 2:{1:\"a_b\" 3:1 4:1 5:5 8:{3:1} 10:\"x\"} "
            "2:{1:\"c_d\" 3:2 4:1 5:5}}");
}

// The default_value text of one field declared as "<type> f = 1 [default = <literal>]".
struct DefaultCase {
  const char* type;
  const char* literal;
  const char* text;
};

TEST(DescriptionTest, DefaultValueTexts) {
  const DefaultCase cases[] = {
      {"int32", "-2147483648", "-2147483648"},
      {"int32", "0x7fffffff", "2147483647"},
      {"int32", "010", "8"},
      {"uint64", "18446744073709551615", "18446744073709551615"},
      {"int64", "-9223372036854775808", "-9223372036854775808"},
      {"double", "0.1", "0.1"},
      {"double", "1e100", "1e+100"},
      {"double", "-inf", "-inf"},
      {"double", "nan", "nan"},
      {"double", "5", "5"},
      {"float", "1e+30", "1e+30"},
      {"float", "16777216", "16777216"},
      {"float", "0.1", "0.1"},
      {"bool", "true", "true"},
      {"string", "\"a\\\"b\\n\"", "a\"b\n"},
      {"bytes", "\"\\000A\\377\"", "\\000A\\377"},
      // Literals the pool reads that tvxgen leaves to it, and escapes read
      // as the runtime's text tokenizer reads them.
      {"double", "infinity", "inf"},
      {"double", "-infinity", "-inf"},
      {"double", "18446744073709551616", "1.8446744073709552e+19"},
      {"float", "-infinity", "-inf"},
      {"string", "\"\\u00e9\\U0001F600\"", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"bytes", "\"\\u00e9\"", "\\303\\251"},
      {".p.E", "SECOND", "SECOND"},
  };
  for (const DefaultCase& c : cases) {
    std::string schema = std::string("syntax = \"tvx2\"; package p; enum E { FIRST = 1; SECOND = 2; }"
                                     " message M { optional ") +
                         c.type + " f = 1 [default = " + c.literal + "]; }";
    InlineSchemas schemas;
    const File* file = schemas.Load({{"a.tvx", schema}}, "a.tvx");
    ASSERT_NE(file, nullptr) << c.type << " " << c.literal << ": "
                             << schemas.diagnostics.ToString();
    EXPECT_EQ(file->messages[0]->fields[0].default_text, c.text) << c.type << " " << c.literal;
  }
}

// The judge hands the pool every option uninterpreted, so that its
// interpreter judges each setting; the options it sets are those the
// description written to disk carries as fields.
// A map field is the repeated field of a nested entry type that stands
// where the map is written among the nested types; services and methods
// follow the enums, with their types fully qualified.
TEST(DescriptionTest, MapFieldsAndServices) {
  EXPECT_EQ(DescribeOne("syntax = \"tvx3\"; package p;"
                        "message M { message A {} map<string, M> sub_items = 2 [deprecated = true];"
                        " message B {} int32 x = 1; }"
                        "enum E { Z = 0; }"
                        "service S { option deprecated = true;"
                        " rpc Get (M) returns (stream .p.M) { option idempotency_level = IDEMPOTENT; }"
                        " rpc Put (stream M.A) returns (M); }"),
            "1:\"a.tvx\" 2:\"p\" 4:{1:\"M\" "
            "2:{1:\"sub_items\" 3:2 4:3 5:11 6:\".p.M.SubItemsEntry\" 8:{3:1}} "
            "2:{1:\"x\" 3:1 4:1 5:5} "
            "3:{1:\"A\"} "
            "3:{1:\"SubItemsEntry\" 2:{1:\"key\" 3:1 4:1 5:9} 2:{1:\"value\" 3:2 4:1 5:11 "
            "6:\".p.M\"} 7:{7:1}} "
            "3:{1:\"B\"}} "
            "5:{1:\"E\" 2:{1:\"Z\" 2:0}} "
            "6:{1:\"S\" 2:{1:\"Get\" 2:\".p.M\" 3:\".p.M\" 4:{34:2} 6:1} "
            "2:{1:\"Put\" 2:\".p.M.A\" 3:\".p.M\" 5:1} 3:{33:1}} "
            "12:\"tvx3\"");
}

// A oneof's options go in its record, an extension range's in each range of
// its statement; having no options of their own, every setting of them is
// passed on uninterpreted, plain names too.
TEST(DescriptionTest, OneofAndExtensionRangeOptions) {
  // Described without the pool's judgement, which would refuse the options
  // no file declares.
  MemorySourceTree tree;
  tree.Add("a.tvx", "syntax = \"tvx2\"; package p;"
                    "message M { oneof o { option (w) = 3; option deprecated = true;"
                    " int32 x = 1; }"
                    " extensions 10, 20 to 29 [(r).s = \"a\"]; extensions 40; }");
  Diagnostics diagnostics;
  SchemaSet set(&tree, &diagnostics);
  const File* file = set.Load("a.tvx");
  ASSERT_NE(file, nullptr) << diagnostics.ToString();
  ASSERT_TRUE(set.Resolve()) << diagnostics.ToString();
  EXPECT_EQ(DumpDescription(EncodeDescription(*file)),
            "1:\"a.tvx\" 2:\"p\" 4:{1:\"M\" 2:{1:\"x\" 3:1 4:1 5:5 9:0} "
            "5:{1:10 2:11 3:{999:{2:{1:\"r\" 2:1} 2:{1:\"s\" 2:0} 7:\"a\"}}} "
            "5:{1:20 2:30 3:{999:{2:{1:\"r\" 2:1} 2:{1:\"s\" 2:0} 7:\"a\"}}} "
            "5:{1:40 2:41} "
            "8:{1:\"o\" 2:{999:{2:{1:\"w\" 2:1} 4:3} 999:{2:{1:\"deprecated\" 2:0} "
            "3:\"true\"}}}}");
}

TEST(DescriptionTest, InterpretedBuiltInOptionsEqualTheWrittenFields) {
  InlineSchemas schemas;
  const File* file = schemas.Load({{"a.tvx", R"(syntax = "tvx2";
package p;
option java_package = "j\u00e9";
option optimize_for = CODE_SIZE;
option cc_enable_arenas = true;
option deprecated = false;
message M {
  option deprecated = true;
  option no_standard_descriptor_accessor = true;
  repeated int32 r = 1 [packed = true, deprecated = true];
  optional string s = 2 [ctype = CORD];
  optional int64 i = 3 [jstype = JS_STRING];
  optional M m = 4 [lazy = true];
}
message S { option message_set_wire_format = true; extensions 4 to max; }
enum E { option allow_alias = true; option deprecated = true; A = 0; B = 0 [deprecated = true]; }
)"}},
                                  "a.tvx");
  ASSERT_NE(file, nullptr) << schemas.diagnostics.ToString();
  // "\u00e9" is read as the runtime's text tokenizer reads it.
  EXPECT_EQ(file->options[0].value.text, "j\xC3\xA9");
  auto built = [&](BuiltInOptions form) {
    veltra::tarvex::FileDescriptorTvx proto;
    EXPECT_TRUE(proto.ParseFromString(EncodeDescription(*file, false, form)));
    veltra::tarvex::DescriptorPool pool;
    const veltra::tarvex::FileDescriptor* result = pool.BuildFile(proto);
    EXPECT_NE(result, nullptr);
    if (result == nullptr) return std::string();
    veltra::tarvex::FileDescriptorTvx copy;
    result->CopyTo(&copy);
    // Read back, interpreted options (kept as unknown fields) become the
    // fields they stand for.
    std::string bytes;
    EXPECT_TRUE(copy.SerializeToString(&bytes));
    veltra::tarvex::FileDescriptorTvx canonical;
    EXPECT_TRUE(canonical.ParseFromString(bytes));
    EXPECT_TRUE(canonical.SerializeToString(&bytes));
    return bytes;
  };
  const std::string as_fields = built(BuiltInOptions::kAsFields);
  EXPECT_EQ(built(BuiltInOptions::kUninterpreted), as_fields);
  EXPECT_EQ(DumpDescription(EncodeDescription(*file)).find("999:"), std::string::npos);
}

}  // namespace
}  // namespace tvxgen
