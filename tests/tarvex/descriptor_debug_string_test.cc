// Schema text printed from descriptors: a table of small schema files with
// the exact text of each element (labels, defaults of every type, groups
// and oneofs with and without their bodies, map fields, ranges, reserved
// lists, extend blocks, imports, options, services); comments from hand-made
// source information; custom options read through a pool's own copy of the
// descriptor schema; descriptors of lazily building pools and placeholders;
// source-location lookups; and map-entry types, which only a map field
// shows as map<K, V>, read back through tvxgen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/tarvex/descriptor_database_test_util.h"
#include "tests/tarvex/descriptor_fixture.h"
#include "tools/tvxgen/description_backend.h"
#include "tools/tvxgen/diagnostics.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/source_tree.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"
#include "veltra/tarvex/descriptor_pool.h"
#include "veltra/tarvex/generated_file_table.h"
#include "veltra/tarvex/simple_descriptor_database.h"
#include "veltra/tarvex/text_format.h"

namespace veltra::tarvex {
namespace {

// Builds a schema description given in text form; null when it does not
// build.
const FileDescriptor* BuildText(DescriptorPool* pool, const std::string& text) {
  // A text that does not parse is reported here together with its content, because the null that
  // follows looks to the caller just like a file the pool refused. A refusal by the pool adds no
  // failure of its own, so callers have to check the result with an assertion before they use it.
  FileDescriptorTvx proto;
  if (!TextFormat::ParseText(text, &proto)) {
    ADD_FAILURE() << "not a schema description:\n" << text;
    return nullptr;
  }
  // The parsed description dies when this returns, so from here on the tests work only with the
  // descriptor. Callers declare the pool in the same scope as their use of the result, or in an
  // outer one, and should go on doing so.
  return pool->BuildFile(proto);
}

// The two flags are told apart only by position: Elided(false, true) shortens oneofs to "oneof
// choice { ... }" and leaves groups whole, while Elided(true, false) shortens groups to "optional
// group B = 1 { ... };" and leaves oneofs whole. The remaining options keep their defaults.
DebugStringOptions Elided(bool groups, bool oneofs) {
  DebugStringOptions options;
  options.elide_group_body = groups;
  options.elide_oneof_body = oneofs;
  return options;
}

// ------------------------------------------------------------ layout table

constexpr char kScalarsFile[] = R"(
  name: "t/scalars.tvx" package: "t"
  message_type {
    name: "D"
    field { name: "i32" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 default_value: "-5" }
    field { name: "u64" number: 2 label: LABEL_REQUIRED type: TYPE_UINT64
            default_value: "18446744073709551615" }
    field { name: "d_nan" number: 3 label: LABEL_OPTIONAL type: TYPE_DOUBLE default_value: "nan" }
    field { name: "d_inf" number: 4 label: LABEL_OPTIONAL type: TYPE_DOUBLE default_value: "-inf" }
    field { name: "f_inf" number: 5 label: LABEL_OPTIONAL type: TYPE_FLOAT default_value: "inf" }
    field { name: "f_neg_zero" number: 6 label: LABEL_OPTIONAL type: TYPE_FLOAT
            default_value: "-0" }
    field { name: "d_big" number: 7 label: LABEL_OPTIONAL type: TYPE_DOUBLE default_value: "1e30" }
    field { name: "flag" number: 8 label: LABEL_OPTIONAL type: TYPE_BOOL default_value: "true" }
    field { name: "text" number: 9 label: LABEL_OPTIONAL type: TYPE_STRING
            default_value: "say \"hi\"\\\n" }
    field { name: "raw" number: 10 label: LABEL_OPTIONAL type: TYPE_BYTES
            default_value: "\\377\\000a" }
    field { name: "not_utf8" number: 11 label: LABEL_OPTIONAL type: TYPE_STRING
            default_value: "\377\376" }
    field { name: "kind" number: 12 label: LABEL_OPTIONAL type: TYPE_ENUM type_name: ".t.D.Kind"
            default_value: "TWO" }
    field { name: "many" number: 13 label: LABEL_REPEATED type: TYPE_SINT32
            options { packed: true } }
    field { name: "named" number: 14 label: LABEL_OPTIONAL type: TYPE_STRING default_value: "x"
            json_name: "customName" options { deprecated: true ctype: CORD } }
    field { name: "plain_json" number: 15 label: LABEL_OPTIONAL type: TYPE_SFIXED64 }
    enum_type {
      name: "Kind"
      value { name: "ONE" number: 1 }
      value { name: "TWO" number: 2 options { deprecated: true } }
    }
  }
)";

// The text differs from the description in ways that matter. The nested enum comes before the
// fields although it is declared after them. The default "1e30" comes out as 1e+30, so the number
// is formatted anew and not copied. The options of "named" stand as ctype then deprecated, the
// reverse of the input. A json_name shows only where the description sets one, so "plain_json" has
// none. As this is a raw literal, the backslashes in the string and bytes defaults are characters
// of the expected output.
constexpr char kScalarsMessage[] = R"(message D {
  enum Kind {
    ONE = 1;
    TWO = 2 [deprecated = true];
  }
  optional int32 i32 = 1 [default = -5];
  required uint64 u64 = 2 [default = 18446744073709551615];
  optional double d_nan = 3 [default = nan];
  optional double d_inf = 4 [default = -inf];
  optional float f_inf = 5 [default = inf];
  optional float f_neg_zero = 6 [default = -0];
  optional double d_big = 7 [default = 1e+30];
  optional bool flag = 8 [default = true];
  optional string text = 9 [default = "say \"hi\"\\\n"];
  optional bytes raw = 10 [default = "\377\000a"];
  optional string not_utf8 = 11 [default = "\377\376"];
  optional .t.D.Kind kind = 12 [default = TWO];
  repeated sint32 many = 13 [packed = true];
  optional string named = 14 [default = "x", json_name = "customName", ctype = CORD, deprecated = true];
  optional sfixed64 plain_json = 15;
}
)";

// The table cases reach into this file by index, so the order of declarations is part of the test.
// "Value" comes first, which makes "M" message_type(1), and "ValuesEntry" is its nested_type(0).
// "choice" is oneof 0 and holds "a" and "b". "_maybe" is oneof 1 and exists only for the
// tvx3_optional field "maybe", which therefore prints as "optional int32 maybe = 2;" with no oneof
// block around it.
constexpr char kTvx3File[] = R"(
  name: "t3/m.tvx" package: "t3" syntax: "tvx3"
  message_type { name: "Value" }
  message_type {
    name: "M"
    field { name: "plain" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "maybe" number: 2 label: LABEL_OPTIONAL type: TYPE_INT32 oneof_index: 1
            tvx3_optional: true }
    field { name: "many" number: 3 label: LABEL_REPEATED type: TYPE_INT64 }
    field { name: "a" number: 4 label: LABEL_OPTIONAL type: TYPE_INT32 oneof_index: 0 }
    field { name: "b" number: 5 label: LABEL_OPTIONAL type: TYPE_STRING oneof_index: 0 }
    field { name: "values" number: 6 label: LABEL_REPEATED type: TYPE_MESSAGE
            type_name: ".t3.M.ValuesEntry" }
    nested_type {
      name: "ValuesEntry"
      field { name: "key" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
      field { name: "value" number: 2 label: LABEL_OPTIONAL type: TYPE_MESSAGE
              type_name: ".t3.Value" }
      options { map_entry: true }
    }
    oneof_decl { name: "choice" }
    oneof_decl { name: "_maybe" }
  }
)";

// The two nested types differ in how they are used. "Item" is the type of the group field "item",
// so its body prints at the field, under the type's name and not the field's: "repeated group Item
// = 1 {". "Other" is the type of an ordinary message field, so it prints as a nested message and
// the field refers to it as .t.G.Other.
constexpr char kGroupsFile[] = R"(
  name: "t/groups.tvx" package: "t"
  message_type {
    name: "G"
    field { name: "item" number: 1 label: LABEL_REPEATED type: TYPE_GROUP type_name: ".t.G.Item" }
    field { name: "pick" number: 3 label: LABEL_OPTIONAL type: TYPE_INT32 oneof_index: 0 }
    field { name: "other" number: 4 label: LABEL_OPTIONAL type: TYPE_MESSAGE
            type_name: ".t.G.Other" }
    nested_type {
      name: "Item"
      field { name: "id" number: 2 label: LABEL_OPTIONAL type: TYPE_INT32 }
    }
    nested_type { name: "Other" }
    oneof_decl { name: "choice" }
  }
)";

// Groups whose type is not the one their field declares: the type is the
// group's own containing type, a type that leads back to it, or a nested
// type of another name.
constexpr char kForeignGroupsFile[] = R"(
  name: "t/foreign_groups.tvx" package: "t"
  message_type {
    name: "Self"
    field { name: "self" number: 1 label: LABEL_OPTIONAL type: TYPE_GROUP type_name: ".t.Self" }
  }
  message_type {
    name: "A"
    field { name: "b" number: 1 label: LABEL_OPTIONAL type: TYPE_GROUP type_name: ".t.A.B" }
    field { name: "renamed" number: 2 label: LABEL_REPEATED type: TYPE_GROUP
            type_name: ".t.A.C" }
    nested_type {
      name: "B"
      field { name: "a" number: 1 label: LABEL_OPTIONAL type: TYPE_GROUP type_name: ".t.A" }
    }
    nested_type { name: "C" }
  }
)";

// Ends of ranges are exclusive in messages and inclusive in enums: "start: 9 end: 12" in R and
// "start: 9 end: 11" in En both print as "9 to 11". The ends of the open ranges follow the same
// rule: 536870912 is one past the largest field number, 536870911, while 2147483647 is itself the
// largest enum number. The extensions inside X extend .t.X twice and then .t.Y, and those at file
// level go Y, X, Y, which shows that only neighbours with the same extended type share a block.
constexpr char kRangesFile[] = R"(
  name: "t/ranges.tvx" package: "t"
  message_type {
    name: "R"
    reserved_range { start: 2 end: 3 }
    reserved_range { start: 9 end: 12 }
    reserved_range { start: 40 end: 536870912 }
    reserved_name: "old"
    reserved_name: "older"
  }
  message_type {
    name: "X"
    extension_range { start: 10 end: 20 }
    extension_range { start: 1000 end: 536870912 }
    extension { name: "in_x" number: 1000 label: LABEL_OPTIONAL type: TYPE_INT32 extendee: ".t.X" }
    extension { name: "in_x2" number: 1001 label: LABEL_OPTIONAL type: TYPE_INT32 extendee: ".t.X" }
    extension { name: "in_y" number: 5 label: LABEL_OPTIONAL type: TYPE_INT32 extendee: ".t.Y" }
  }
  message_type { name: "Y" extension_range { start: 1 end: 10 } }
  enum_type {
    name: "En"
    value { name: "Z" number: 0 }
    reserved_range { start: 2 end: 2 }
    reserved_range { start: 9 end: 11 }
    reserved_range { start: 40 end: 2147483647 }
    reserved_name: "GONE"
  }
  extension { name: "top" number: 6 label: LABEL_OPTIONAL type: TYPE_INT32 extendee: ".t.Y" }
  extension { name: "top2" number: 1002 label: LABEL_OPTIONAL type: TYPE_INT32 extendee: ".t.X" }
  extension { name: "top3" number: 7 label: LABEL_OPTIONAL type: TYPE_INT32 extendee: ".t.Y" }
)";

// Dependency 0 is listed as both public and weak, and the expected text has "import public", so
// public takes precedence. Dependency 1 is only weak and dependency 2 is plain. Of the two
// methods, "Call" has no options and ends in a semicolon, while "Watch" has one and gets a body in
// braces. The java_package value is x"y\z once the text is parsed, and both special characters
// must be escaped again when printed.
constexpr char kServiceFile[] = R"(
  name: "t/svc.tvx" package: "t"
  dependency: "d/a.tvx" dependency: "d/b.tvx" dependency: "d/c.tvx"
  public_dependency: 0
  weak_dependency: 0 weak_dependency: 1
  options { java_package: "x\"y\\z" optimize_for: CODE_SIZE }
  message_type { name: "Req" }
  service {
    name: "Svc"
    options { deprecated: true }
    method { name: "Call" input_type: ".t.Req" output_type: ".t.Req" }
    method { name: "Watch" input_type: ".t.Req" output_type: ".t.Req"
             client_streaming: true server_streaming: true options { deprecated: true } }
  }
)";

// One row of the table: a file to build, a function that picks an element of it and prints it, and
// the exact text that must come out. The comparison is on the whole string, so indentation, blank
// lines and the final line break count too.
struct LayoutCase {
  const char* what;
  const char* file_text;
  // Receives the built file and finds its element by index, so a change to the order of
  // declarations in the file text silently points a row at another element. It is never called
  // with null, because the loop below asserts on the file first.
  std::function<std::string(const FileDescriptor*)> print;
  const char* expected;
};

TEST(DescriptorDebugStringTest, LayoutOfEachElementKind) {
  const LayoutCase kCases[] = {
      {"tvx2 labels, defaults of every type, json_name and field options", kScalarsFile,
       [](const FileDescriptor* f) { return f->message_type(0)->DebugString(); }, kScalarsMessage},
      {"an enum value with options", kScalarsFile,
       [](const FileDescriptor* f) {
         // Index 1 is TWO, the value that carries an option. Printed alone it has no indentation
         // but still ends with the semicolon and line break it would have inside the enum.
         return f->message_type(0)->enum_type(0)->value(1)->DebugString();
       },
       "TWO = 2 [deprecated = true];\n"},
      {"tvx3 labels, a synthetic oneof, a declared oneof and a map field", kTvx3File,
       [](const FileDescriptor* f) { return f->message_type(1)->DebugString(); },
       "message M {\n"
       "  string plain = 1;\n"
       "  optional int32 maybe = 2;\n"
       "  repeated int64 many = 3;\n"
       "  oneof choice {\n"
       "    int32 a = 4;\n"
       "    string b = 5;\n"
       "  }\n"
       "  map<string, .t3.Value> values = 6;\n"
       "}\n"},
      {"a oneof with its body elided", kTvx3File,
       [](const FileDescriptor* f) {
         // Only oneof bodies are dropped here. The field "maybe" also belongs to a oneof, the one
         // made up for tvx3_optional, yet it must keep its own "optional" line and not turn into a
         // "{ ... }" block.
         return f->message_type(1)->DebugStringWithOptions(Elided(false, true));
       },
       "message M {\n"
       "  string plain = 1;\n"
       "  optional int32 maybe = 2;\n"
       "  repeated int64 many = 3;\n"
       "  oneof choice { ... }\n"
       "  map<string, .t3.Value> values = 6;\n"
       "}\n"},
      {"a map-entry type prints nothing", kTvx3File,
       [](const FileDescriptor* f) { return f->message_type(1)->nested_type(0)->DebugString(); },
       ""},
      {"a oneof alone", kTvx3File,
       [](const FileDescriptor* f) { return f->message_type(1)->oneof_decl(0)->DebugString(); },
       "oneof choice {\n  int32 a = 4;\n  string b = 5;\n}\n"},
      {"a whole tvx3 file", kTvx3File, [](const FileDescriptor* f) { return f->DebugString(); },
       "syntax = \"tvx3\";\n\n"
       "package t3;\n\n"
       "message Value {\n}\n\n"
       "message M {\n"
       "  string plain = 1;\n"
       "  optional int32 maybe = 2;\n"
       "  repeated int64 many = 3;\n"
       "  oneof choice {\n"
       "    int32 a = 4;\n"
       "    string b = 5;\n"
       "  }\n"
       "  map<string, .t3.Value> values = 6;\n"
       "}\n\n"},
      {"a group inside its field, a tvx2 oneof without labels", kGroupsFile,
       [](const FileDescriptor* f) { return f->message_type(0)->DebugString(); },
       "message G {\n"
       "  message Other {\n"
       "  }\n"
       "  repeated group Item = 1 {\n"
       "    optional int32 id = 2;\n"
       "  }\n"
       "  oneof choice {\n"
       "    int32 pick = 3;\n"
       "  }\n"
       "  optional .t.G.Other other = 4;\n"
       "}\n"},
      {"group and oneof bodies elided", kGroupsFile,
       [](const FileDescriptor* f) {
         // An elided group ends with "};" and an elided oneof with "}" alone. "Item" must not
         // reappear as a nested message once its body is gone from the field, so in this form the
         // members of the group are shown nowhere, while "Other" still prints in full.
         return f->message_type(0)->DebugStringWithOptions(Elided(true, true));
       },
       "message G {\n"
       "  message Other {\n"
       "  }\n"
       "  repeated group Item = 1 { ... };\n"
       "  oneof choice { ... }\n"
       "  optional .t.G.Other other = 4;\n"
       "}\n"},
      {"a group field alone", kGroupsFile,
       [](const FileDescriptor* f) { return f->message_type(0)->field(0)->DebugString(); },
       "repeated group Item = 1 {\n  optional int32 id = 2;\n}\n"},
      {"a group of its own containing type prints as a field of that type", kForeignGroupsFile,
       [](const FileDescriptor* f) { return f->message_type(0)->DebugString(); },
       "message Self {\n"
       "  optional group .t.Self self = 1;\n"
       "}\n"},
      {"only a group that declares its type prints the body, also elided", kForeignGroupsFile,
       [](const FileDescriptor* f) {
         // Both printings are joined so that one row checks that the same decision is made with
         // and without bodies. Field "b" declares its type: B is nested in A and bears the field's
         // name. Inside B, field "a" has type A, which is already being printed, and a body there
         // would go round for ever, so it prints as "group .t.A a". C is nested in A too, but its
         // name does not match "renamed", so C prints as a message and the field names it in full.
         return f->message_type(1)->DebugString() +
                f->message_type(1)->DebugStringWithOptions(Elided(true, false));
       },
       "message A {\n"
       "  message C {\n"
       "  }\n"
       "  optional group B = 1 {\n"
       "    optional group .t.A a = 1;\n"
       "  }\n"
       "  repeated group .t.A.C renamed = 2;\n"
       "}\n"
       "message A {\n"
       "  message C {\n"
       "  }\n"
       "  optional group B = 1 { ... };\n"
       "  repeated group .t.A.C renamed = 2;\n"
       "}\n"},
      {"reserved ranges and names of a message", kRangesFile,
       [](const FileDescriptor* f) { return f->message_type(0)->DebugString(); },
       "message R {\n"
       "  reserved 2, 9 to 11, 40 to max;\n"
       "  reserved \"old\", \"older\";\n"
       "}\n"},
      {"extension ranges and extend blocks inside a message", kRangesFile,
       [](const FileDescriptor* f) { return f->message_type(1)->DebugString(); },
       "message X {\n"
       "  extensions 10 to 19;\n"
       "  extensions 1000 to 536870911;\n"
       "  extend .t.X {\n"
       "    optional int32 in_x = 1000;\n"
       "    optional int32 in_x2 = 1001;\n"
       "  }\n"
       "  extend .t.Y {\n"
       "    optional int32 in_y = 5;\n"
       "  }\n"
       "}\n"},
      {"reserved ranges and names of an enum", kRangesFile,
       [](const FileDescriptor* f) { return f->enum_type(0)->DebugString(); },
       "enum En {\n"
       "  Z = 0;\n"
       "  reserved 2, 9 to 11, 40 to max;\n"
       "  reserved \"GONE\";\n"
       "}\n"},
      {"an extension alone comes in its own extend block", kRangesFile,
       [](const FileDescriptor* f) { return f->extension(0)->DebugString(); },
       "extend .t.Y {\n  optional int32 top = 6;\n}\n"},
      {"file-level extend blocks grouped by consecutive extended type", kRangesFile,
       [](const FileDescriptor* f) { return f->DebugString(); },
       "syntax = \"tvx2\";\n\n"
       "package t;\n\n"
       "enum En {\n"
       "  Z = 0;\n"
       "  reserved 2, 9 to 11, 40 to max;\n"
       "  reserved \"GONE\";\n"
       "}\n\n"
       "message R {\n"
       "  reserved 2, 9 to 11, 40 to max;\n"
       "  reserved \"old\", \"older\";\n"
       "}\n\n"
       "message X {\n"
       "  extensions 10 to 19;\n"
       "  extensions 1000 to 536870911;\n"
       "  extend .t.X {\n"
       "    optional int32 in_x = 1000;\n"
       "    optional int32 in_x2 = 1001;\n"
       "  }\n"
       "  extend .t.Y {\n"
       "    optional int32 in_y = 5;\n"
       "  }\n"
       "}\n\n"
       "message Y {\n"
       "  extensions 1 to 9;\n"
       "}\n\n"
       "extend .t.Y {\n  optional int32 top = 6;\n}\n\n"
       "extend .t.X {\n  optional int32 top2 = 1002;\n}\n\n"
       "extend .t.Y {\n  optional int32 top3 = 7;\n}\n\n"},
      {"imports, file options with an escaped string, a service", kServiceFile,
       [](const FileDescriptor* f) { return f->DebugString(); },
       "syntax = \"tvx2\";\n\n"
       "import public \"d/a.tvx\";\n"
       "import weak \"d/b.tvx\";\n"
       "import \"d/c.tvx\";\n"
       "package t;\n\n"
       "option java_package = \"x\\\"y\\\\z\";\n"
       "option optimize_for = CODE_SIZE;\n\n"
       "message Req {\n}\n\n"
       "service Svc {\n"
       "  option deprecated = true;\n"
       "  rpc Call(.t.Req) returns (.t.Req);\n"
       "  rpc Watch(stream .t.Req) returns (stream .t.Req) {\n"
       "    option deprecated = true;\n"
       "  }\n"
       "}\n\n"},
      {"a method alone", kServiceFile,
       [](const FileDescriptor* f) { return f->service(0)->method(1)->DebugString(); },
       "rpc Watch(stream .t.Req) returns (stream .t.Req) {\n  option deprecated = true;\n}\n"},
      {"a file without a package", R"(name: "np.tvx" message_type { name: "A" })",
       [](const FileDescriptor* f) { return f->DebugString(); },
       "syntax = \"tvx2\";\n\nmessage A {\n}\n\n"},
  };
  for (const LayoutCase& c : kCases) {
    // Several rows build the same file text, and many files share package "t". A pool for each row
    // keeps one row's files and type names from meeting another's, so rows can be added, removed
    // or reordered freely.
    DescriptorPool pool;
    // Only kServiceFile imports these three. They are built before the file of the row so that its
    // dependencies can be found by name. For the other rows they are empty files without a package
    // and leave no trace in the printed text.
    for (const char* dependency : {"d/a.tvx", "d/b.tvx", "d/c.tvx"}) {
      FileDescriptorTvx empty;
      empty.set_name(dependency);
      ASSERT_NE(pool.BuildFile(empty), nullptr);
    }
    const FileDescriptor* file = BuildText(&pool, c.file_text);
    // A file that does not build ends the whole test, since the print function would dereference
    // null. A wrong text is only an expectation, so the remaining rows still run and one pass
    // shows all the layouts that changed.
    ASSERT_NE(file, nullptr) << c.what;
    EXPECT_EQ(c.print(file), c.expected) << c.what;
  }
}

// ----------------------------------------------------------------- comments

constexpr char kCommentedFile[] = R"(
  name: "c/commented.tvx" package: "c"
  message_type {
    name: "Note"
    field { name: "body" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "a" number: 2 label: LABEL_OPTIONAL type: TYPE_INT32 oneof_index: 0 }
    oneof_decl { name: "pick" }
    extension_range { start: 100 end: 200 }
  }
  extension { name: "extra" number: 100 label: LABEL_OPTIONAL type: TYPE_INT32 extendee: ".c.Note" }
  enum_type { name: "Mood" value { name: "CALM" number: 0 } }
  service {
    name: "Notes"
    method { name: "Get" input_type: ".c.Note" output_type: ".c.Note" }
  }
  source_code_info {
    location { path: [] span: [0, 0, 30, 0] leading_comments: " File.\n"
               trailing_comments: " End of file.\n" }
    location { path: [12] span: [0, 0, 18] leading_comments: " The syntax.\n" }
    location { path: [2] span: [2, 0, 10]
               leading_detached_comments: " Detached one.\n\n   Still detached.\n"
               leading_detached_comments: " Detached two.\n"
               leading_comments: " The package.\n" trailing_comments: " after package\n" }
    location { path: [4, 0] span: [4, 0, 8, 1] leading_comments: " A note.\n\n Two lines.\n"
               trailing_comments: " end of note\n" }
    location { path: [4, 0, 2, 0] span: [5, 2, 20] trailing_comments: " the body\n" }
    location { path: [4, 0, 8, 0] span: [6, 2, 7, 3] leading_comments: " pick one\n" }
    location { path: [4, 0, 2, 1] span: [6, 4, 15] leading_comments: " a\n" }
    location { path: [5, 0] span: [9, 0, 11, 1] leading_comments: " moods\n" }
    location { path: [5, 0, 2, 0] span: [10, 2, 11] trailing_comments: " default mood\n" }
    location { path: [6, 0] span: [12, 0, 14, 1] leading_comments: " the service\n" }
    location { path: [6, 0, 2, 0] span: [13, 2, 40] leading_comments: " get one\n"
               trailing_comments: " rpc done\n" }
    location { path: [7, 0] span: [16, 2, 30] leading_comments: " extra doc\n" }
    location { path: [7] span: [1, 2] }
    location { path: [7] span: [20, 3, 9] }
    location { path: [8] span: [1, 2] }
  }
)";

// A map-entry type that only an extension uses:
//   message Holder {
//     message BarsEntry { option map_entry = true; int32 key = 1; string value = 2; }
//     extensions 100 to 199;
//   }
//   extend Holder { repeated Holder.BarsEntry bars = 100; }
// With `with_map_field`, Holder also has the map field
//   map<int32, string> counts = 1;   // entry Holder.CountsEntry
std::string EntryExtensionFile(bool with_map_field) {
  // A complete field and nested type, meant to be inserted between the braces of Holder. It goes
  // in ahead of BarsEntry, so with the map field present CountsEntry is nested_type(0) and
  // BarsEntry moves to index 1. Code that looks at nested types by index is therefore right for
  // only one setting of the flag.
  const std::string map_field = R"(
    field { name: "counts" number: 1 label: LABEL_REPEATED type: TYPE_MESSAGE
            type_name: ".t.Holder.CountsEntry" }
    nested_type {
      name: "CountsEntry"
      field { name: "key" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
      field { name: "value" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING }
      options { map_entry: true }
    })";
  // The first piece stops inside message_type, just after the name, and the closing brace comes in
  // the last piece, so whatever is put between them must have balanced braces. The extension range
  // excludes its end: 100 to 200 admits the number 100 that "bars" uses and prints as "100 to
  // 199".
  return std::string(R"(
  name: "t/map_entry_extension.tvx" package: "t"
  message_type {
    name: "Holder")") +
         (with_map_field ? map_field : "") + R"(
    nested_type {
      name: "BarsEntry"
      field { name: "key" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
      field { name: "value" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING }
      options { map_entry: true }
    }
    extension_range { start: 100 end: 200 }
  }
  extension { name: "bars" number: 100 label: LABEL_REPEATED type: TYPE_MESSAGE
              type_name: ".t.Holder.BarsEntry" extendee: ".t.Holder" }
)";
}

// The expected text for the file without the map field. BarsEntry has to appear with its map_entry
// option spelled out, because "bars" refers to it by name and nothing else in the text would
// declare it. The same constant describes both what is printed first and, through the comparison
// with the text read back, what the second pool prints.
constexpr char kEntryExtensionText[] =
    "syntax = \"tvx2\";\n\n"
    "package t;\n\n"
    "message Holder {\n"
    "  message BarsEntry {\n"
    "    option map_entry = true;\n"
    "    optional int32 key = 1;\n"
    "    optional string value = 2;\n"
    "  }\n"
    "  extensions 100 to 199;\n"
    "}\n\n"
    "extend .t.Holder {\n"
    "  repeated .t.Holder.BarsEntry bars = 100;\n"
    "}\n\n";

// The description tvxgen reads `text` as; false (with a test failure) when
// tvxgen refuses it.
bool ReadThroughTvxgen(const std::string& name, const std::string& text,
                       FileDescriptorTvx* description) {
  // The tvxgen reader runs inside the test on a source tree held in memory, so no process or
  // temporary directory is needed. The schema set is given pointers to the tree and the
  // diagnostics, and being declared last it is destroyed before them. The text must be in the tree
  // before Load asks for it by name.
  tvxgen::MemorySourceTree tree;
  tree.Add(name, text);
  tvxgen::Diagnostics diagnostics;
  tvxgen::SchemaSet schemas(&tree, &diagnostics);
  const tvxgen::File* read = schemas.Load(name);
  // The order of the three tests matters: Resolve runs only when Load gave a file and reported
  // nothing. A diagnostic counts as a refusal even if a file came back with it, so the text has to
  // be read without a single complaint.
  if (read == nullptr || !diagnostics.empty() || !schemas.Resolve()) {
    ADD_FAILURE() << "tvxgen refuses:\n" << text << "\n" << diagnostics.ToString();
    return false;
  }
  // The result passes through its encoded form, the same kind of bytes a pool's description is
  // parsed from elsewhere in these tests. If those bytes do not parse, the false returned here
  // comes without a recorded failure, and the caller's assertion is what reports it.
  return description->ParseFromString(tvxgen::EncodeDescription(*read));
}

// An extension is never a map field, whatever its type: it prints as the
// repeated message field it is, and the entry type it uses prints where it
// is declared; tvxgen reads that text back to the same description. The
// entry type of a map field of the same message stays behind map<K, V>.
TEST(DescriptorDebugStringTest, OnlyAMapFieldShowsItsEntryTypeAsAMap) {
  DescriptorPool pool;
  const FileDescriptor* file = BuildText(&pool, EntryExtensionFile(false));
  ASSERT_NE(file, nullptr);
  // Kept in a variable because it serves three times: it is compared with the expected text,
  // handed to tvxgen as source, and compared with what the second pool prints.
  const std::string text = file->DebugString();
  EXPECT_EQ(text, kEntryExtensionText);
  EXPECT_EQ(file->extension(0)->DebugString(),
            "extend .t.Holder {\n  repeated .t.Holder.BarsEntry bars = 100;\n}\n");
  // Index 0 is BarsEntry here because this file has no map field. The type has the same map_entry
  // option as types that print as nothing, so the option alone does not decide: what hides an
  // entry type is that a map field uses it.
  EXPECT_EQ(file->message_type(0)->nested_type(0)->DebugString(),
            "message BarsEntry {\n"
            "  option map_entry = true;\n"
            "  optional int32 key = 1;\n"
            "  optional string value = 2;\n"
            "}\n");

  FileDescriptorTvx read_back;
  ASSERT_TRUE(ReadThroughTvxgen(file->name(), text, &read_back));
  // The description read back has the same file name and type names as the first, so it goes into
  // a pool of its own and is built from nothing but what the text carried.
  DescriptorPool second_pool;
  const FileDescriptor* again = second_pool.BuildFile(read_back);
  ASSERT_NE(again, nullptr);
  // The field read back is repeated and has an entry type, which for a field of Holder would make
  // it a map. It must still not count as one, since it is an extension.
  EXPECT_FALSE(again->extension(0)->is_map());
  EXPECT_EQ(again->DebugString(), text);
  // Equal schema text does not prove equal descriptions, because the printer may leave a
  // difference out. Both files are therefore copied back into descriptions by the same call and
  // compared as a whole, so what CopyTo itself adds or omits is alike on both sides.
  FileDescriptorTvx original, rebuilt;
  file->CopyTo(&original);
  again->CopyTo(&rebuilt);
  EXPECT_EQ(rebuilt.ToDebugText(), original.ToDebugText());

  // The same file with a map field beside: only that field's entry type is
  // left out.
  DescriptorPool with_map_pool;
  const FileDescriptor* with_map = BuildText(&with_map_pool, EntryExtensionFile(true));
  ASSERT_NE(with_map, nullptr);
  const Descriptor* holder = with_map->message_type(0);
  // Asserted first because the rest depends on it: if "counts" were not taken for a map field, the
  // text below would fail for a reason that has nothing to do with how entry types are printed.
  ASSERT_TRUE(holder->FindFieldByName("counts")->is_map());
  // CountsEntry is declared ahead of BarsEntry and is absent here, its key and value types now
  // standing in "map<int32, string>". The nested message comes first, then the fields, then the
  // extension range.
  EXPECT_EQ(holder->DebugString(),
            "message Holder {\n"
            "  message BarsEntry {\n"
            "    option map_entry = true;\n"
            "    optional int32 key = 1;\n"
            "    optional string value = 2;\n"
            "  }\n"
            "  map<int32, string> counts = 1;\n"
            "  extensions 100 to 199;\n"
            "}\n");
  // Looked up by name because the map field shifts the indexes. Asked for alone, the entry type
  // gives an empty string and not an error, just as it gives nothing inside Holder.
  EXPECT_EQ(holder->FindNestedTypeByName("CountsEntry")->DebugString(), "");
}

// Locations are tied to elements by path. In the source information above, {4, 0} is the first
// message, {4, 0, 2, 1} its second field, {4, 0, 8, 0} its first oneof, {5, 0} the first enum, {6,
// 0, 2, 0} the first method of the first service and {7, 0} the first file-level extension. The
// empty path is the file itself, {12} its syntax line and {2} its package.
TEST(DescriptorDebugStringTest, CommentsOfEveryKindAroundTheirElements) {
  DescriptorPool pool;
  const FileDescriptor* file = BuildText(&pool, kCommentedFile);
  ASSERT_NE(file, nullptr);
  DebugStringOptions with_comments;
  with_comments.include_comments = true;
  // A comment is trimmed as a whole, its empty lines are dropped and each line left is put after
  // "// ". So " A note.\n\n Two lines.\n" becomes "// A note." and "//  Two lines.", where the
  // second line keeps its own leading space. Each detached comment is followed by a blank line,
  // which keeps it apart from the comment of the element. The file's own leading comment stands
  // below the syntax line, and its trailing comment closes the text.
  EXPECT_EQ(file->DebugStringWithOptions(with_comments),
            "// The syntax.\n"
            "syntax = \"tvx2\";\n\n"
            "// File.\n"
            "// Detached one.\n"
            "//    Still detached.\n"
            "\n"
            "// Detached two.\n"
            "\n"
            "// The package.\n"
            "package c;\n\n"
            "// after package\n"
            "// moods\n"
            "enum Mood {\n"
            "  CALM = 0;\n"
            "  // default mood\n"
            "}\n\n"
            "// A note.\n"
            "//  Two lines.\n"
            "message Note {\n"
            "  optional string body = 1;\n"
            "  // the body\n"
            "  // pick one\n"
            "  oneof pick {\n"
            "    // a\n"
            "    int32 a = 2;\n"
            "  }\n"
            "  extensions 100 to 199;\n"
            "}\n"
            "// end of note\n"
            "\n"
            "// the service\n"
            "service Notes {\n"
            "  // get one\n"
            "  rpc Get(.c.Note) returns (.c.Note);\n"
            "  // rpc done\n"
            "}\n\n"
            "extend .c.Note {\n"
            "  // extra doc\n"
            "  optional int32 extra = 100;\n"
            "}\n\n"
            "// End of file.\n");

  // An element printed alone keeps its own comments at its own depth.
  EXPECT_EQ(file->message_type(0)->field(1)->DebugStringWithOptions(with_comments),
            "// a\nint32 a = 2;\n");
  // Without the flag no comment is looked up.
  EXPECT_EQ(file->DebugString().find("//"), std::string::npos);
}

// ------------------------------------------------------------ custom options

// Appends a varint, for hand-made option bytes.
void AppendVarint(uint64_t value, std::string* out) {
  // Seven bits go out at a time, lowest first, with the top bit set on each byte that has a
  // successor. 400000 becomes the bytes 80 B5 18: its low seven bits are 0, then 3125 leaves 53
  // (0x35), then 24 (0x18) remains. The cast keeps only the low byte, so the higher bits of the
  // value do no harm. Zero skips the loop and is written as one zero byte.
  while (value >= 0x80) {
    out->push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}
// The field number sits above the three bits of the wire type, so the wire type must be between 0
// and 7. Field 3 with wire type 0 gives 24, a single byte 0x18; field 50000 gives 400000, which
// takes three bytes. The number is widened before the shift so that a large one cannot overflow an
// int.
void AppendTag(int number, int wire_type, std::string* out) {
  AppendVarint((static_cast<uint64_t>(number) << 3) | wire_type, out);
}
// Wire type 2 is a length followed by that many raw bytes, and strings and nested messages share
// it. Field 1 with "me" becomes 0A 02 6D 65. The length comes from the string's size, so zero
// bytes inside are kept.
void AppendBytesField(int number, const std::string& bytes, std::string* out) {
  AppendTag(number, 2, out);
  AppendVarint(bytes.size(), out);
  out->append(bytes);
}

TEST(DescriptorDebugStringTest, CustomOptionsPrintByNameThroughThePoolsOwnOptionTypes) {
  DescriptorPool pool;
  // The description of the option types is taken from the table compiled into the program and
  // built into this pool. The pool thus has its own FieldOptions and MessageOptions, which the
  // extensions below can extend. The encoded bytes may contain zeros, which is why the string is
  // made with an explicit size.
  const internal::GeneratedFileTable* schema_table = DescriptorDescriptorTable();
  FileDescriptorTvx schema;
  ASSERT_TRUE(schema.ParseFromString(
      std::string(schema_table->encoded_file, schema_table->encoded_size)));
  ASSERT_NE(pool.BuildFile(schema), nullptr);
  // The files have to go in by dependency: first the descriptor schema, then this one, which
  // imports it, and the user's file last. The numbers 50000 to 50002 given here must match those
  // written by hand into the option bytes below.
  ASSERT_NE(BuildText(&pool, R"(
    name: "custom/opts.tvx" package: "custom"
    dependency: "veltra/tarvex/descriptor.tvx"
    message_type {
      name: "Meta"
      field { name: "owner" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
      field { name: "ids" number: 2 label: LABEL_REPEATED type: TYPE_INT32 }
    }
    extension { name: "level" number: 50000 label: LABEL_OPTIONAL type: TYPE_INT32
                extendee: ".veltra.tarvex.FieldOptions" }
    extension { name: "tag" number: 50001 label: LABEL_OPTIONAL type: TYPE_STRING
                extendee: ".veltra.tarvex.MessageOptions" }
    extension { name: "meta" number: 50002 label: LABEL_OPTIONAL type: TYPE_MESSAGE
                type_name: ".custom.Meta" extendee: ".veltra.tarvex.MessageOptions" }
  )"),
            nullptr);

  FileDescriptorTvx user;
  ASSERT_TRUE(TextFormat::ParseText(R"(
    name: "custom/user.tvx" package: "custom" dependency: "custom/opts.tvx"
    message_type {
      name: "User"
      field { name: "x" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
    }
  )", &user));
  // The options carry the custom values as the option interpreter leaves
  // them: extension fields in wire form.
  std::string field_options;
  AppendTag(3, 0, &field_options);  // deprecated: true
  AppendVarint(1, &field_options);
  AppendTag(50000, 0, &field_options);  // (custom.level) = 7
  AppendVarint(7, &field_options);
  // The bytes are parsed into the compiled-in options type, which knows "deprecated" but has no
  // field 50000. The custom value therefore travels as an unknown field and gets its name only
  // when printing consults the pool's own type.
  ASSERT_TRUE(user.mutable_message_type(0)->mutable_field(0)->mutable_options()->ParseFromString(
      field_options));
  // The nested message is encoded first, since its length has to precede it in the outer options.
  // Each element of the repeated "ids" has a tag of its own, so the eight bytes are 0A 02 6D 65 10
  // 01 10 02.
  std::string meta;
  AppendBytesField(1, "me", &meta);
  AppendTag(2, 0, &meta);
  AppendVarint(1, &meta);
  AppendTag(2, 0, &meta);
  AppendVarint(2, &meta);
  std::string message_options;
  AppendTag(3, 0, &message_options);  // deprecated: true
  AppendVarint(1, &message_options);
  // The value is h, a quote, i and a line break. It is stored as raw bytes without any escaping,
  // so the escapes in the expected text come from the printer.
  AppendBytesField(50001, "h\"i\n", &message_options);
  AppendBytesField(50002, meta, &message_options);
  ASSERT_TRUE(user.mutable_message_type(0)->mutable_options()->ParseFromString(message_options));
  // A message-valued option whose bytes are no message of its type: the
  // compiled-in options type keeps them as an unknown field, the pool's own
  // type cannot read them.
  DescriptorTvx* broken = user.add_message_type();
  broken->set_name("Broken");
  std::string broken_options;
  AppendTag(3, 0, &broken_options);  // deprecated: true
  AppendVarint(1, &broken_options);
  // The outer field is well formed, with a length of one, so the compiled-in type accepts it. Read
  // as a custom.Meta, the byte ff announces that a tag goes on and then the data ends, so it
  // cannot be parsed.
  AppendBytesField(50002, "\xff", &broken_options);
  ASSERT_TRUE(broken->mutable_options()->ParseFromString(broken_options));
  const FileDescriptor* file = pool.BuildFile(user);
  ASSERT_NE(file, nullptr);

  // The known option comes first and the custom ones follow, each under its full name with a
  // leading dot, in parentheses. A message value is written as a block in braces closed by "};".
  // On a field the same kind of option goes into the square brackets.
  EXPECT_EQ(file->message_type(0)->DebugString(),
            "message User {\n"
            "  option deprecated = true;\n"
            "  option (.custom.tag) = \"h\\\"i\\n\";\n"
            "  option (.custom.meta) = {\n"
            "    owner: \"me\"\n"
            "    ids: 1\n"
            "    ids: 2\n"
            "  };\n"
            "  optional int32 x = 1 [deprecated = true, (.custom.level) = 7];\n"
            "}\n");
  {
    // The capture must exist before the text is printed, and the block ends it right after the
    // checks. When the pool's own type cannot read the options, printing falls back to the
    // compiled-in ones: "deprecated" survives, the unreadable option is left out and one message
    // is logged.
    testing::LogCapture log;
    EXPECT_EQ(file->message_type(1)->DebugString(),
              "message Broken {\n  option deprecated = true;\n}\n");
    // Asserted because the next check indexes the first record. The exact count also shows that
    // the bad options are reported once for a single printing.
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_NE(log.records()[0].find(": Found invalid tvx option data for: "
                                    "veltra.tarvex.MessageOptions"),
              std::string::npos);
  }

  // Printed from a pool without the custom options, the same options show
  // only what the compiled-in options types know.
  DescriptorPool plain;
  // The user file is reduced to what a pool without the option schema can build: the import of
  // custom/opts.tvx is cleared and the last message, Broken, is removed. User keeps exactly the
  // same option bytes, so the difference in output comes from the pool alone.
  FileDescriptorTvx alone = user;
  alone.clear_dependency();
  alone.mutable_message_type()->RemoveLast();
  const FileDescriptor* plain_file = plain.BuildFile(alone);
  ASSERT_NE(plain_file, nullptr);
  EXPECT_EQ(plain_file->message_type(0)->DebugString(),
            "message User {\n"
            "  option deprecated = true;\n"
            "  optional int32 x = 1 [deprecated = true];\n"
            "}\n");
}

// -------------------------------------------------- lazy pools, placeholders

TEST(DescriptorDebugStringTest, UnresolvedTypesOfALazyPoolShowTheirSchemaNames) {
  // Like the generated pool: files come from a database and are built
  // lazily, their imports and types looked up on first use.
  SimpleDescriptorDatabase database;
  FileDescriptorTvx proto;
  ASSERT_TRUE(TextFormat::ParseText(R"(
    name: "lazy.tvx" package: "q" dependency: "gone.tvx"
    message_type {
      name: "M"
      field { name: "b" number: 2 label: LABEL_OPTIONAL type: TYPE_MESSAGE type_name: ".q.Gone" }
      field { name: "c" number: 3 label: LABEL_OPTIONAL type: TYPE_ENUM type_name: ".q.Shade"
              default_value: "DARK" }
      field { name: "d" number: 4 label: LABEL_OPTIONAL type_name: "q.Mystery" }
    }
    service {
      name: "S"
      method { name: "Call" input_type: ".q.GoneIn" output_type: ".q.M" }
    }
  )", &proto));
  // The database holds just this one file. The import gone.tvx and the types .q.Gone, .q.Shade,
  // q.Mystery and .q.GoneIn are found nowhere, while .q.M is declared in the file itself.
  ASSERT_TRUE(database.Add(proto));
  DescriptorPool pool(&database, nullptr);
  // The pool is switched to lazy building before its first lookup, because the call after this one
  // builds the file and the mode has to be in force by then. Otherwise the unknown import and
  // types would be looked up during the build.
  internal::DescriptorTestPeer::MakeLazy(&pool);
  const FileDescriptor* file = pool.FindFileByName("lazy.tvx");
  ASSERT_NE(file, nullptr);
  // Names appear as the schema wrote them: .q.Gone with its leading dot, q.Mystery without one.
  // Field "d" states no type kind at all, so it is known by its name only. The default DARK is
  // printed although the enum that would define it is not found.
  EXPECT_EQ(file->DebugString(),
            "syntax = \"tvx2\";\n\n"
            "import \"gone.tvx\";\n"
            "package q;\n\n"
            "message M {\n"
            "  optional .q.Gone b = 2;\n"
            "  optional .q.Shade c = 3 [default = DARK];\n"
            "  optional q.Mystery d = 4;\n"
            "}\n\n"
            "service S {\n"
            "  rpc Call(.q.GoneIn) returns (.q.M);\n"
            "}\n\n");
}

TEST(DescriptorDebugStringTest, PlaceholdersPrintUnderTheNamesTheyStandFor) {
  DescriptorPool pool;
  // Must be set before the file is built, as it is the build that meets the unknown import, the
  // two field types and the extended type and has to put placeholders in their place.
  internal::DescriptorTestPeer::AllowPlaceholders(&pool);
  const FileDescriptor* file = BuildText(&pool, R"(
    name: "ph.tvx" package: "q" dependency: "missing.tvx"
    message_type {
      name: "M"
      field { name: "b" number: 2 label: LABEL_OPTIONAL type: TYPE_MESSAGE type_name: ".q.Gone" }
      field { name: "c" number: 3 label: LABEL_OPTIONAL type: TYPE_ENUM type_name: "Shade"
              default_value: "DARK" }
    }
    extension { name: "e" number: 7 label: LABEL_OPTIONAL type: TYPE_INT32 extendee: ".q.Base" }
  )");
  ASSERT_NE(file, nullptr);
  // The leading dot again follows the schema: .q.Gone has one and Shade does not. Unlike in the
  // lazy pool, the default DARK of field "c" is not shown, so the two cases must not be made to
  // expect the same text.
  EXPECT_EQ(file->DebugString(),
            "syntax = \"tvx2\";\n\n"
            "import \"missing.tvx\";\n"
            "package q;\n\n"
            "message M {\n"
            "  optional .q.Gone b = 2;\n"
            "  optional Shade c = 3;\n"
            "}\n\n"
            "extend .q.Base {\n  optional int32 e = 7;\n}\n\n");
  // The placeholder for an extended type accepts extension numbers from 1 up to the largest field
  // number, which makes room for number 7. Its own heading uses the last part of the name only,
  // Base.
  EXPECT_EQ(file->extension(0)->containing_type()->DebugString(),
            "message Base {\n  extensions 1 to 536870911;\n}\n");
  // A placeholder file has no syntax to report, so "unknown" stands in its place. Nothing in the
  // text gives the name missing.tvx; that appears only in the import line of the file that refers
  // to it.
  EXPECT_EQ(file->dependency(0)->DebugString(), "syntax = \"unknown\";\n\n");
}

TEST(DescriptorDebugStringTest, RecordsWithoutOptionsOrSourceInformation) {
  // Records as the builder leaves them before options are copied: every
  // options pointer null, no source information.
  DescriptorPool pool;
  // The test peer builds the records directly from a specification, without passing through a
  // schema description. That is how the null options pointers come about, which printing has to
  // take as "no options" at each level, from the file down to fields and enum values.
  const FileDescriptor* file = internal::DescriptorTestPeer::Build(&pool, OuterFileSpec());
  ASSERT_NE(file, nullptr);
  DebugStringOptions with_comments;
  // Comments are asked for on purpose although there are none: the printer then looks up locations
  // in a file without source information, and this has to yield nothing and must not fail.
  with_comments.include_comments = true;
  EXPECT_EQ(file->DebugStringWithOptions(with_comments),
            "syntax = \"tvx3\";\n\n"
            "package p;\n\n"
            "enum Color {\n"
            "  RED = 0;\n"
            "}\n\n"
            "message Outer {\n"
            "  message Inner {\n"
            "    int32 x = 1;\n"
            "  }\n"
            "  message Second {\n"
            "    int32 a = 1;\n"
            "    int32 b = 2;\n"
            "    int32 c = 3;\n"
            "  }\n"
            "  enum E {\n"
            "    E_ZERO = 0;\n"
            "    E_ONE = 1;\n"
            "    E_UNO = 1;\n"
            "    reserved 5 to 10;\n"
            "  }\n"
            "  int32 foo_bar = 1;\n"
            "  string Foo = 2;\n"
            "  int32 foo = 3;\n"
            "  repeated int32 values = 4;\n"
            "  repeated string names = 5;\n"
            "  .p.Outer.E kind = 6;\n"
            "  .p.Outer.Inner inner = 7;\n"
            "  oneof choice {\n"
            "    int32 pick = 8;\n"
            "  }\n"
            "  extensions 100 to 199;\n"
            "  extend .p.Outer {\n"
            "    int32 scoped_ext = 100;\n"
            "  }\n"
            "  reserved 5 to 9;\n"
            "}\n\n"
            "service Svc {\n"
            "  rpc Call(.p.Outer) returns (.p.Outer.Inner);\n"
            "}\n\n"
            "extend .p.Outer {\n"
            "  int32 file_ext = 101;\n"
            "}\n\n");
}

// ------------------------------------------------------------ source locations

TEST(DescriptorDebugStringTest, SourceLocationsByPath) {
  DescriptorPool pool;
  const FileDescriptor* file = BuildText(&pool, kCommentedFile);
  ASSERT_NE(file, nullptr);
  // A row is a lookup and the four numbers it must deliver. The lookups capture "file" and "note"
  // by reference, so both must stay alive as long as the table does.
  struct SpanCase {
    const char* what;
    std::function<bool(SourceLocation*)> lookup;
    int start_line, start_column, end_line, end_column;
  };
  const Descriptor* note = file->message_type(0);
  // A span of four numbers is start line, start column, end line, end column. One of three leaves
  // out the end line, which is then the start line: [5, 2, 20] for the field "body" becomes 5, 2,
  // 5, 20. Apart from the last row, each lookup relies on the descriptor to work out its own path,
  // so a wrong path shows up as another element's numbers.
  const SpanCase kCases[] = {
      {"file", [&](SourceLocation* l) { return file->GetSourceLocation(l); }, 0, 0, 30, 0},
      {"message (four numbers)", [&](SourceLocation* l) { return note->GetSourceLocation(l); },
       4, 0, 8, 1},
      {"field (three numbers: one line)",
       [&](SourceLocation* l) { return note->field(0)->GetSourceLocation(l); }, 5, 2, 5, 20},
      {"oneof", [&](SourceLocation* l) { return note->oneof_decl(0)->GetSourceLocation(l); }, 6,
       2, 7, 3},
      {"enum", [&](SourceLocation* l) { return file->enum_type(0)->GetSourceLocation(l); }, 9, 0,
       11, 1},
      {"enum value",
       [&](SourceLocation* l) { return file->enum_type(0)->value(0)->GetSourceLocation(l); }, 10,
       2, 10, 11},
      {"service", [&](SourceLocation* l) { return file->service(0)->GetSourceLocation(l); }, 12,
       0, 14, 1},
      {"method",
       [&](SourceLocation* l) { return file->service(0)->method(0)->GetSourceLocation(l); }, 13,
       2, 13, 40},
      {"the last of two locations with one path wins",
       [&](SourceLocation* l) { return file->GetSourceLocationByPath({7}, l); }, 20, 3, 20, 9},
  };
  for (const SpanCase& c : kCases) {
    // A new location for each row, so numbers left over from an earlier lookup cannot make a later
    // one pass.
    SourceLocation location;
    ASSERT_TRUE(c.lookup(&location)) << c.what;
    EXPECT_EQ(location.start_line, c.start_line) << c.what;
    EXPECT_EQ(location.start_column, c.start_column) << c.what;
    EXPECT_EQ(location.end_line, c.end_line) << c.what;
    EXPECT_EQ(location.end_column, c.end_column) << c.what;
  }

  SourceLocation package;
  ASSERT_TRUE(file->GetSourceLocationByPath({2}, &package));
  // A lookup gives comments exactly as stored, with the leading space and the final line break.
  // The trimming seen in printed text belongs to the printer, and the detached comments arrive as
  // separate strings in their order.
  EXPECT_EQ(package.leading_comments, " The package.\n");
  EXPECT_EQ(package.trailing_comments, " after package\n");
  EXPECT_EQ(package.leading_detached_comments,
            (std::vector<std::string>{" Detached one.\n\n   Still detached.\n",
                                      " Detached two.\n"}));

  // A missing path or a span of two numbers gives false and leaves the
  // output as it was.
  SourceLocation untouched;
  // 99 lies beyond the lines used in this source information, so any write to the start line by a
  // failed lookup would be noticed.
  untouched.start_line = 99;
  EXPECT_FALSE(file->GetSourceLocationByPath({4, 0, 2, 7}, &untouched));
  // Path {8} does have a location, but its span has only two numbers, so this covers a different
  // branch from the unknown path above it.
  EXPECT_FALSE(file->GetSourceLocationByPath({8}, &untouched));
  EXPECT_EQ(untouched.start_line, 99);

  DescriptorPool other;
  const FileDescriptor* without_info = BuildText(&other, R"(name: "bare.tvx")");
  ASSERT_NE(without_info, nullptr);
  EXPECT_FALSE(without_info->GetSourceLocation(&untouched));

  // The empty path has a location in this file, so the lookup itself would succeed and the fatal
  // error can only come from the null output. A null pointer is a mistake by the caller and stops
  // the program, in contrast to an unknown path, which just gives false.
  EXPECT_NE(testing::FatalOf([&] { file->GetSourceLocationByPath({}, nullptr); })
                .find("CHECK failed: out_location != nullptr: "),
            std::string::npos);
}

}  // namespace
}  // namespace veltra::tarvex
