// Layout order, has-bit indices and table indices of message types.
#include <gtest/gtest.h>


#include "tests/tools/tvxgen/test_util.h"
#include "tools/tvxgen/layout.h"

namespace tvxgen {
namespace {

// Turns a computed layout into one line of text: the field names in layout order with a single
// blank between them. Most tests below load an inline schema through LayoutsOf and compare this
// text and that of HasBits with literals, so a moved field shows up in a failure message that
// prints both orders in full.
std::string Names(const MessageLayout& layout) {
  std::string out;
  for (const Field* field : layout.order) out += (out.empty() ? "" : " ") + field->name;
  return out;
}

// Lists name=bit pairs in declaration order, because has_bits is indexed like message->fields and
// not like the layout order. The bits in the text can therefore jump: "before=1 after=0" means
// that `after` comes first in the layout. An empty has_bits gives an empty string.
std::string HasBits(const MessageLayout& layout) {
  std::string out;
  for (size_t i = 0; i < layout.has_bits.size(); ++i) {
    // A negative entry marks a field without a has-bit, such as a repeated one.
    if (layout.has_bits[i] < 0) continue;
    out += (out.empty() ? "" : " ") + layout.message->fields[i].name + "=" +
           std::to_string(layout.has_bits[i]);
  }
  return out;
}

// The layouts of `root` (with the other files available as imports), keyed
// by full type name.
std::map<std::string, MessageLayout> LayoutsOf(
    const std::vector<std::pair<std::string, std::string>>& files, const std::string& root,
    InlineSchemas* schemas) {
  std::map<std::string, MessageLayout> out;
  const File* file = schemas->Load(files, root);
  // ASSERT_NE returns without a value and so cannot be used in a function that returns a map. The
  // check is an EXPECT_NE, and the explicit return below keeps a null file from being
  // dereferenced.
  EXPECT_NE(file, nullptr) << schemas->diagnostics.ToString();
  if (file == nullptr) return out;
  for (MessageLayout& layout : ComputeFileLayouts(*file)) {
    // std::move is only a cast here; the move assignment runs after full_name has been read for
    // the key.
    out[layout.message->full_name] = std::move(layout);
  }
  return out;
}

// The tvx2 VeltraMessage1 of dataset 1, in declaration order.
constexpr char kVeltraMessage1Fields[] = R"(
  required string field1 = 1;
  optional string field9 = 9;
  optional string field18 = 18;
  optional bool field80 = 80 [default = false];
  optional bool field81 = 81 [default = true];
  required int32 field2 = 2;
  required int32 field3 = 3;
  optional int32 field280 = 280;
  optional int32 field6 = 6 [default = 0];
  optional int64 field22 = 22;
  optional string field4 = 4;
  repeated fixed64 field5 = 5;
  optional bool field59 = 59 [default = false];
  optional string field7 = 7;
  optional int32 field16 = 16;
  optional int32 field130 = 130 [default = 0];
  optional bool field12 = 12 [default = true];
  optional bool field17 = 17 [default = true];
  optional bool field13 = 13 [default = true];
  optional bool field14 = 14 [default = true];
  optional int32 field104 = 104 [default = 0];
  optional int32 field100 = 100 [default = 0];
  optional int32 field101 = 101 [default = 0];
  optional string field102 = 102;
  optional string field103 = 103;
  optional int32 field29 = 29 [default = 0];
  optional bool field30 = 30 [default = false];
  optional int32 field60 = 60 [default = -1];
  optional int32 field271 = 271 [default = -1];
  optional int32 field272 = 272 [default = -1];
  optional int32 field150 = 150;
  optional int32 field23 = 23 [default = 0];
  optional bool field24 = 24 [default = false];
  optional int32 field25 = 25 [default = 0];
  optional .p.Sub field15 = 15;
  optional bool field78 = 78;
  optional int32 field67 = 67 [default = 0];
  optional int32 field68 = 68;
  optional int32 field128 = 128 [default = 0];
  optional string field129 = 129 [default = "xxxxxxxxxxxxxxxxxxxxx"];
  optional int32 field131 = 131 [default = 0];
)";

// Covers the order of the kinds in one big message: the repeated field, strings by number, the
// message field, then scalars whose default is zero, and last those with another default.
TEST(LayoutTest, Tvx2TypeWithNonZeroDefaultsAndOddUnit) {
  InlineSchemas schemas;
  auto layouts = LayoutsOf(
      {{"m.tvx", std::string("syntax = \"tvx2\"; package p; message Sub { }\n"
                             "message VeltraMessage1 {") +
                     kVeltraMessage1Fields + "}"}},
      "m.tvx", &schemas);
  const MessageLayout& layout = layouts["p.VeltraMessage1"];
  // field280 is the odd 4-byte unit of the zero family: it moves to location
  // 42 (41 fields + 1), between field25 and field29.
  EXPECT_EQ(Names(layout),
            "field5 field1 field4 field7 field9 field18 field102 field103 field129 field15 "
            "field2 field3 field6 field16 field22 field23 field25 field280 field29 field80 "
            "field59 field30 field24 field67 field68 field78 field100 field101 field104 "
            "field128 field130 field131 field150 field272 field14 field81 field12 field17 "
            "field13 field60 field271");
  // Bits are dense and follow the layout order: field150, the last of the zero family, has 31 and
  // field272, the first of the other, has 32. The repeated field5 takes none, so 41 fields use
  // bits 0 to 39.
  EXPECT_EQ(HasBits(layout),
            "field1=0 field9=3 field18=4 field80=18 field81=34 field2=9 field3=10 field280=16 "
            "field6=11 field22=13 field4=1 field59=19 field7=2 field16=12 field130=29 "
            "field12=35 field17=36 field13=37 field14=33 field104=27 field100=25 field101=26 "
            "field102=5 field103=6 field29=17 field30=20 field60=38 field271=39 field272=32 "
            "field150=31 field23=14 field24=21 field25=15 field15=8 field78=24 field67=22 "
            "field68=23 field128=28 field129=7 field131=30");
}

TEST(LayoutTest, Tvx3TypeHasOneZeroFamilyAndNoHasBits) {
  // The same declarations without labels or defaults.
  std::string fields = kVeltraMessage1Fields;
  for (size_t at; (at = fields.find(" [default = ")) != std::string::npos;) {
    // Erases from the blank before the bracket through the closing one: for " [default = false]"
    // that is 18 characters, which leaves the semicolon. No default in the list may contain a ']',
    // or the erased range would end too early.
    fields.erase(at, fields.find(']', at) + 1 - at);
  }
  // `optional` has to go as well, since in tvx3 it would give the field a has-bit. `repeated`
  // stays, so field5 still leads the layout.
  for (const std::string label : {"required ", "optional "}) {
    for (size_t at; (at = fields.find(label)) != std::string::npos;) fields.erase(at, label.size());
  }
  InlineSchemas schemas;
  auto layouts = LayoutsOf(
      {{"m.tvx", "syntax = \"tvx3\"; package p; message Sub { }\nmessage VeltraMessage1 {" +
                     fields + "}"}},
      "m.tvx", &schemas);
  const MessageLayout& layout = layouts["p.VeltraMessage1"];
  // Without defaults all ten bools are in one family and form groups in declaration order: {80,
  // 81, 59, 12}, {17, 13, 14, 30} and {24, 78}. Their mean numbers are 58, 18.5 and 51, so the
  // second group comes first and the first one last.
  EXPECT_EQ(Names(layout),
            "field5 field1 field4 field7 field9 field18 field102 field103 field129 field15 "
            "field2 field3 field6 field16 field17 field13 field14 field30 field23 field22 "
            "field25 field29 field280 field24 field78 field80 field81 field59 field12 field60 "
            "field67 field68 field100 field101 field104 field128 field130 field131 field150 "
            "field271 field272");
  EXPECT_TRUE(layout.has_bits.empty());
}

// A tvx3 `optional` field has presence of its own: it takes a has-bit, in
// layout order among the fields that have one; the other fields take none.
TEST(LayoutTest, Tvx3OptionalFieldsTakeHasBits) {
  InlineSchemas schemas;
  auto layouts = LayoutsOf({{"m.tvx", R"(syntax = "tvx3"; package p;
message M {
  int32 plain = 1;
  optional string text = 2;
  optional int32 count = 3;
  repeated int32 list = 4;
  optional double ratio = 5;
  float f = 6;
}
message N { int32 plain = 1; repeated int32 list = 2; })"}},
                           "m.tvx", &schemas);
  EXPECT_EQ(Names(layouts["p.M"]), "list text plain count ratio f");
  // The layout order is list, text, plain, count, ratio, f. Skipping the three fields without
  // presence leaves text, count and ratio with bits 0, 1 and 2.
  EXPECT_EQ(HasBits(layouts["p.M"]), "text=0 count=1 ratio=2");
  // With no `optional` field at all the vector itself is empty, rather than filled with negative
  // entries.
  EXPECT_TRUE(layouts["p.N"].has_bits.empty());
}

// The members of a declared oneof share their oneof's storage: they stay
// out of the layout order and take no has-bit, in either syntax, while a
// tvx3 `optional` field beside them keeps its bit.
TEST(LayoutTest, OneofMembersStayOutOfTheLayout) {
  const std::string tvx2 = R"(syntax = "tvx2"; package p;
message M {
  optional int32 before = 1;
  oneof pick { int32 a = 2; string b = 3; M c = 4; }
  optional string after = 5;
})";
  const std::string tvx3 = R"(syntax = "tvx3"; package q;
message N {
  optional int32 maybe = 1;
  oneof pick { double d = 2; N n = 3; }
  int32 plain = 4;
})";
  InlineSchemas schemas2;
  auto layouts2 = LayoutsOf({{"m.tvx", tvx2}}, "m.tvx", &schemas2);
  // The string precedes the int32 although it is declared later, so `after` gets bit 0 and
  // `before` bit 1.
  EXPECT_EQ(Names(layouts2["p.M"]), "after before");
  EXPECT_EQ(HasBits(layouts2["p.M"]), "before=1 after=0");
  InlineSchemas schemas3;
  auto layouts3 = LayoutsOf({{"n.tvx", tvx3}}, "n.tvx", &schemas3);
  EXPECT_EQ(Names(layouts3["q.N"]), "maybe plain");
  EXPECT_EQ(HasBits(layouts3["q.N"]), "maybe=0");
}

TEST(LayoutTest, BoolGroupsPairWithFourByteFields) {
  InlineSchemas schemas;
  auto layouts = LayoutsOf({{"m.tvx", R"(syntax = "tvx2"; package p;
enum E { E0 = 0; }
message FieldOptions {
  optional E ctype = 1 [default = E0];
  optional bool packed = 2;
  optional E jstype = 6 [default = E0];
  optional bool lazy = 5 [default = false];
  optional bool deprecated = 3 [default = false];
  optional bool weak = 10 [default = false];
  repeated string uninterpreted_option = 999;
  extensions 1000 to max;
}
message Message7511 {
  optional bool field7523 = 1;
  optional E field7524 = 2;
  optional int32 field7525 = 3;
  optional int32 field7526 = 4;
  optional bool field7527 = 5;
  optional int32 field7528 = 6;
  optional int32 field7529 = 7;
})"}},
                           "m.tvx", &schemas);
  // The four bools have a mean number of (2 + 5 + 3 + 10) / 4 = 5 and fill one 4-byte unit, which
  // sorts between ctype (1) and jstype (6). Within the unit they keep their declaration order, so
  // lazy (5) precedes deprecated (3).
  EXPECT_EQ(Names(layouts["p.FieldOptions"]),
            "uninterpreted_option ctype packed lazy deprecated weak jstype");
  EXPECT_EQ(HasBits(layouts["p.FieldOptions"]),
            "ctype=0 packed=1 jstype=5 lazy=2 deprecated=3 weak=4");
  // The bool unit {1, 5} sits at location 3, after field7525 (also 3).
  EXPECT_EQ(Names(layouts["p.Message7511"]),
            "field7524 field7525 field7523 field7527 field7526 field7528 field7529");
}

// The first value of Starts1 is ONE, so a field without a declared default starts at 1 and belongs
// to the non-zero family; finding that out means following the import. An explicit ZERO puts the
// same type into the zero family. The double -0.0 compares equal to 0.0 but has its sign bit set,
// and it counts as non-zero.
TEST(LayoutTest, EnumDefaultsDecideTheFamily) {
  InlineSchemas schemas;
  auto layouts = LayoutsOf(
      {{"enums.tvx", "syntax = \"tvx2\"; package q; enum Starts1 { ONE = 1; ZERO = 0; }"},
       {"m.tvx", R"(syntax = "tvx2"; package p; import "enums.tvx";
message M {
  optional .q.Starts1 from_other_file = 1;
  optional .q.Starts1 declared_zero = 2 [default = ZERO];
  optional int32 plain = 3;
  optional double minus_zero = 4 [default = -0.0];
})"}},
      "m.tvx", &schemas);
  // Non-zero family: the lone 4-byte unit takes location -1 and leads.
  EXPECT_EQ(Names(layouts["p.M"]), "declared_zero plain from_other_file minus_zero");
}

TEST(LayoutTest, TableIndexIsPostOrderWithGroups) {
  InlineSchemas schemas;
  // Loads the file directly instead of through LayoutsOf, whose map would sort the layouts by name
  // and lose the order checked here.
  const File* file = schemas.Load({{"m.tvx", R"(syntax = "tvx2"; package p;
message A {
  message B { message C { } }
  optional group G = 1 { optional int32 x = 1; }
  message D { }
}
message E { repeated int32 r = 1; }
)"}},
                                  "m.tvx");
  ASSERT_NE(file, nullptr) << schemas.diagnostics.ToString();
  std::string order;
  for (const MessageLayout& layout : ComputeFileLayouts(*file)) {
    order += std::to_string(layout.table_index) + ":" + layout.message->full_name + " ";
    // A repeated field takes no has-bit, so even a tvx2 message has an empty vector when it holds
    // nothing else.
    if (layout.message->name == "E") {
      EXPECT_TRUE(layout.has_bits.empty());
    }
  }
  // Nested types come before the type that encloses them, and siblings in declaration order: C,
  // then B, then the group G, which counts as a nested type of A, then D, and only then A itself.
  EXPECT_EQ(order, "0:p.A.B.C 1:p.A.B 2:p.A.G 3:p.A.D 4:p.A 5:p.E ");
}

}  // namespace
}  // namespace tvxgen
