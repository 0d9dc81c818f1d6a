// What the C++ back end finds once per file about a type's relations to the
// other types: which types can fail IsInitialized through what they reach,
// which reach themselves or a oneof member a merge may replace, and which
// types the file's lists hold.
#include "tools/tvxgen/cpp_type_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tvxgen/test_util.h"

namespace tvxgen {
namespace {

const Message* Find(const File& file, const std::string& full_name) {
  for (const Message* message : PostOrderMessages(file)) {
    if (message->full_name == full_name) return message;
  }
  for (const Import& import : file.imports) {
    if (const Message* message = Find(*import.file, full_name)) return message;
  }
  return nullptr;
}

// Types reach one another in cycles and across an import; a type can be
// uninitialized exactly when it reaches one with required fields or
// extension ranges. Each order of asking gives the same answers: a type
// judged first must not leave a wrong answer for a type of its cycle.
TEST(CppTypeFactsTest, FactsOfReachedTypesHoldInEveryOrder) {
  const std::string imported =
      "syntax = \"tvx2\";\npackage q;\n"
      "message Extendable { extensions 100 to 199; }\n"
      "message Plain { optional int32 x = 1; }\n";
  const std::string main =
      "syntax = \"tvx2\";\npackage p;\nimport \"q.tvx\";\n"
      // A cycle A -> B -> A, with B leading on to a required field.
      "message A { optional B b = 1; }\n"
      "message B { optional A a = 1; repeated Req r = 2; }\n"
      "message Req { required int32 x = 1; }\n"
      // A cycle C <-> D that reaches nothing uninitialized.
      "message C { optional D d = 1; optional q.Plain plain = 2; }\n"
      "message D { repeated C c = 1; }\n"
      // A self-reference, and a type reaching an imported extendable one
      // through a group.
      "message Self { optional Self self = 1; }\n"
      "message Ext { optional group G = 1 { optional q.Extendable e = 2; } }\n"
      // A type whose own required field decides, whatever it reaches.
      "message Both { required int32 x = 1; optional C c = 2; }\n"
      // A oneof with a message member, and a type reaching it.
      "message O { oneof k { q.Plain p = 1; int32 i = 2; } }\n"
      "message ToO { optional O o = 1; }\n";
  InlineSchemas schemas;
  const File* file = schemas.Load({{"q.tvx", imported}, {"p.tvx", main}}, "p.tvx");
  ASSERT_NE(file, nullptr) << schemas.diagnostics.ToString();

  // Also whether the type reaches itself (is in a cycle), and whether a
  // merge into it can replace a oneof's message member (it reaches a type
  // with such a oneof or with extension ranges).
  struct Expect {
    const char* type;
    bool can_be_uninitialized;
    bool reaches_itself;
    bool merge_can_replace;
  };
  const std::vector<Expect> expected = {
      {"p.A", true, true, false},       {"p.B", true, true, false},
      {"p.Req", true, false, false},    {"p.C", false, true, false},
      {"p.D", false, true, false},      {"p.Self", false, true, false},
      {"p.Ext", true, false, true},     {"p.Ext.G", true, false, true},
      {"p.Both", true, false, false},   {"q.Extendable", true, false, true},
      {"q.Plain", false, false, false}, {"p.O", false, false, true},
      {"p.ToO", false, false, true},
  };
  // Asked in order, in reverse, and each type first on its own.
  std::vector<std::vector<Expect>> orders = {expected, {expected.rbegin(), expected.rend()}};
  for (const Expect& first : expected) orders.push_back({first});
  for (const std::vector<Expect>& order : orders) {
    SCOPED_TRACE(order.front().type);
    const CppTypeFacts facts;
    for (const Expect& e : order) {
      const Message* type = Find(*file, e.type);
      ASSERT_NE(type, nullptr) << e.type;
      EXPECT_EQ(facts.CanBeUninitialized(*type), e.can_be_uninitialized) << e.type;
      EXPECT_EQ(facts.ReachesItself(*type), e.reaches_itself) << e.type;
      EXPECT_EQ(facts.MergeCanReplaceMembers(*type), e.merge_can_replace) << e.type;
    }
    // And every answer still holds once the rest have been asked.
    for (const Expect& e : expected) {
      EXPECT_EQ(facts.CanBeUninitialized(*Find(*file, e.type)), e.can_be_uninitialized)
          << e.type;
      EXPECT_EQ(facts.ReachesItself(*Find(*file, e.type)), e.reaches_itself) << e.type;
      EXPECT_EQ(facts.MergeCanReplaceMembers(*Find(*file, e.type)), e.merge_can_replace)
          << e.type;
    }
  }
}

// A type held by a repeated field of its file is held in lists, and so is
// what such a type holds through singular fields, within the file only.
TEST(CppTypeFactsTest, HeldInListsFollowsSingularFieldsOfHeldTypes) {
  const std::string imported =
      "syntax = \"tvx2\";\npackage q;\n"
      "message Far { optional Farther f = 1; }\n"
      "message Farther { optional int32 x = 1; }\n";
  const std::string main =
      "syntax = \"tvx2\";\npackage p;\nimport \"q.tvx\";\n"
      "message Root { repeated Item items = 1; optional Single single = 2;\n"
      "               repeated q.Far far = 3; }\n"
      "message Item { optional Part part = 1; repeated Row rows = 2; }\n"
      "message Part { optional Leaf leaf = 1; }\n"
      "message Leaf { optional int32 x = 1; }\n"
      "message Row { optional int32 x = 1; }\n"
      "message Single { optional Other other = 1; }\n"
      "message Other { optional int32 x = 1; }\n";
  InlineSchemas schemas;
  const File* file = schemas.Load({{"q.tvx", imported}, {"p.tvx", main}}, "p.tvx");
  ASSERT_NE(file, nullptr) << schemas.diagnostics.ToString();
  const CppTypeFacts facts;
  const struct {
    const char* type;
    bool held;
  } cases[] = {{"p.Root", false}, {"p.Item", true},  {"p.Part", true},   {"p.Leaf", true},
               {"p.Row", true},   {"p.Single", false}, {"p.Other", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(facts.HeldInLists(*Find(*file, c.type)), c.held) << c.type;
  }
  // q.Far's own file holds nothing in lists; p's list of it does not count
  // there, nor does it reach on into q.
  EXPECT_FALSE(facts.HeldInLists(*Find(*file, "q.Far")));
  EXPECT_FALSE(facts.HeldInLists(*Find(*file, "q.Farther")));
}

}  // namespace
}  // namespace tvxgen
