// Payloads built from small schemas, read back by an independent checker:
// valid encodings of their types, required fields at every level, packing,
// presence rules, oneofs, message-set items and the depth bound.
#include "tools/datasetgen/payload_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "tests/tools/datasetgen/payload_checker.h"
#include "tools/tvxgen/schema_set.h"
#include "tools/tvxgen/source_tree.h"

namespace datasetgen {
namespace {

// Node gathers the features that need special encoding: nested and recursive messages, a packed
// and a plain repeated field, a group, a oneof, extensions and a message set. BLUE is negative and
// so takes ten bytes. Loop requires itself and can never be completed.
constexpr char kTvx2Schema[] = R"(
syntax = "tvx2";
package fx;
enum Color { RED = 0; GREEN = 1; BLUE = -3; }
message Leaf { required int32 id = 1; optional string label = 2; }
message Node {
  required Leaf leaf = 3;
  optional Node child = 4;
  repeated int32 packed_ints = 5 [packed = true];
  repeated sint64 plain_longs = 6;
  repeated group Item = 7 { required fixed32 code = 8; optional Color color = 9; }
  optional Container set = 10;
  oneof choice { string a = 11; bytes b = 12; }
  optional double d = 13;
  optional float f = 14;
  optional sfixed64 sf = 15;
  optional uint64 u = 16;
  optional bool flag = 17;
  optional sint32 s32 = 18;
  optional uint32 u32 = 19;
  optional Color color = 20;
  extensions 100 to 199;
}
message Container {
  option message_set_wire_format = true;
  extensions 4 to 2147483646;
}
message Item1 { required string text = 1; }
message Item2 { optional int64 value = 1; }
extend Container {
  optional Item1 item1 = 1000;
  optional Item2 item2 = 70000000;
}
extend Node {
  optional int32 ext_int = 100;
  repeated string ext_strings = 101;
}
message Loop { required Loop again = 1; }
)";

// Flat covers fields without presence, for which zero means absent. Zero has no value other than
// zero, so that field can never be written, while explicit_count is declared optional and does
// track presence.
constexpr char kTvx3Schema[] = R"(
syntax = "tvx3";
package fx3;
enum Zero { ZERO = 0; }
enum Mode { MODE_UNSET = 0; MODE_ON = 1; MODE_OFF = 2; }
message Flat {
  int32 count = 1;
  string name = 2;
  repeated int32 packed_by_default = 3;
  repeated int32 unpacked = 4 [packed = false];
  Mode mode = 5;
  Zero zero = 6;
  optional int32 explicit_count = 7;
  bool on = 8;
  double x = 9;
}
)";

// Loads both schemas from memory and keeps one checker for the whole test. BuildChecked builds
// payloads, has each one checked and returns them, and the checker's counters add up over every
// call, so a test can ask at the end which features were reached.
class PayloadBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Add("fx.tvx", kTvx2Schema);
    tree_.Add("fx3.tvx", kTvx3Schema);
    // The set is given the addresses of the tree and the diagnostics, so both are declared before
    // it and outlive it.
    set_ = std::make_unique<tvxgen::SchemaSet>(&tree_, &diagnostics_);
    set_->Load("fx.tvx");
    set_->Load("fx3.tvx");
    ASSERT_TRUE(set_->Resolve()) << diagnostics_.ToString();
    // Created only after Resolve has succeeded, because it works on the resolved files.
    checker_ = std::make_unique<PayloadChecker>(set_->files());
  }

  const tvxgen::Message& Type(const std::string& full_name) {
    for (const tvxgen::File* file : set_->files()) {
      for (const tvxgen::Message* message : tvxgen::PostOrderMessages(*file)) {
        if (message->full_name == full_name) return *message;
      }
    }
    // A reference has to be returned, so after recording the failure the function falls back to
    // the first message it can find.
    ADD_FAILURE() << "no type " << full_name;
    return *tvxgen::PostOrderMessages(*set_->files().front()).front();
  }

  // `count` payloads of `type` from `seed`, each checked.
  std::vector<std::string> BuildChecked(const std::string& type, const PayloadProfile& profile,
                                        int count, uint64_t seed = 1) {
    PayloadBuilder builder(set_->files(), profile);
    // One generator runs through all the payloads, so they differ from each other while the whole
    // series repeats for the same seed.
    Random random(seed);
    std::vector<std::string> payloads;
    for (int i = 0; i < count; ++i) {
      std::string payload;
      std::string error;
      EXPECT_TRUE(builder.Build(Type(type), &random, &payload, &error)) << error;
      EXPECT_EQ(checker_->Check(Type(type), payload), "") << "payload " << i;
      payloads.push_back(payload);
    }
    return payloads;
  }

  tvxgen::MemorySourceTree tree_;
  tvxgen::Diagnostics diagnostics_;
  std::unique_ptr<tvxgen::SchemaSet> set_;
  std::unique_ptr<PayloadChecker> checker_;
};

// Everything optional is present at every level, so only max_depth stops a recursive type from
// growing.
PayloadProfile Full(int max_depth = 4) {
  PayloadProfile profile;
  profile.presence_percent = 100;
  profile.presence_drop_per_level = 0;
  profile.extension_percent = 100;
  profile.max_depth = max_depth;
  return profile;
}

// The top-level fields of a payload as (number, wire type, varint value or
// length); fields inside groups are passed over.
struct TopField {
  int64_t number;
  int wire_type;
  // The varint itself for wire type 0, the length for wire type 2, and 0 for the others, whose
  // contents are not read.
  uint64_t value;
};
std::vector<TopField> TopLevel(std::string_view payload) {
  std::vector<TopField> fields;
  size_t pos = 0;
  int group_depth = 0;
  while (pos < payload.size()) {
    uint64_t tag = 0;
    uint64_t value = 0;
    // A varint that cannot be read ends the walk quietly; whether the payload is well formed is
    // the checker's business.
    if (!ReadVarint(payload, &pos, &tag)) break;
    const int wire_type = static_cast<int>(tag & 7);
    if (wire_type == 0 || wire_type == 2) {
      if (!ReadVarint(payload, &pos, &value)) break;
      // Jumps over the body, so fields of nested messages are not listed.
      if (wire_type == 2) pos += value;
    } else if (wire_type == 1 || wire_type == 5) {
      pos += wire_type == 1 ? 8 : 4;
    }
    // The order matters: a start tag is recorded before the depth goes up, and the end tag is seen
    // while it is still 1. A group at the top level therefore appears exactly once, with wire type
    // 3.
    if (group_depth == 0) fields.push_back({static_cast<int64_t>(tag >> 3), wire_type, value});
    if (wire_type == 3) ++group_depth;
    if (wire_type == 4) --group_depth;
  }
  return fields;
}

TEST_F(PayloadBuilderTest, EveryFeatureOfTheSchemaEncodesValidly) {
  // Several seeds and presences, so optional parts come and go.
  for (int presence : {30, 70, 100}) {
    PayloadProfile profile = Full();
    profile.presence_percent = presence;
    // The presence also serves as the seed, so the three rounds draw different values as well as
    // different sets of fields.
    BuildChecked("fx.Node", profile, 60, static_cast<uint64_t>(presence));
    BuildChecked("fx3.Flat", profile, 60, static_cast<uint64_t>(presence));
  }
  // The checks above mean something only if the features were reached.
  const PayloadChecker::Seen& seen = checker_->seen();
  EXPECT_GT(seen.groups, 0);
  EXPECT_GT(seen.packed_runs, 0);
  EXPECT_GT(seen.message_set_items, 0);
  EXPECT_GT(seen.extensions, 0);
  EXPECT_GT(seen.multi_byte_strings, 0);
}

TEST_F(PayloadBuilderTest, RequiredFieldsAreSetWhenNothingOptionalIs) {
  PayloadProfile profile;
  // Nothing optional is chosen at 0 percent, so whatever is in the payload is there because the
  // schema requires it.
  profile.presence_percent = 0;
  for (const std::string& payload : BuildChecked("fx.Node", profile, 10)) {
    // Only the required leaf (field 3), holding only its required id.
    std::vector<TopField> fields = TopLevel(payload);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].number, 3);
    // Skips the leaf's tag, 3 << 3 | 2 = 26, and its length, one byte each. The leaf holds at most
    // a one-byte tag and a ten-byte varint, so its length stays below 128.
    std::vector<TopField> leaf = TopLevel(std::string_view(payload).substr(2));
    ASSERT_EQ(leaf.size(), 1u);
    EXPECT_EQ(leaf[0].number, 1);
  }
}

TEST_F(PayloadBuilderTest, NestingStopsAtTheDepthBoundButRequiredFieldsGoOn) {
  BuildChecked("fx.Node", Full(/*max_depth=*/3), 20);
  // Node.child recurses without end when everything is present; beyond the
  // bound only the required leaf is added, one level further down.
  EXPECT_EQ(checker_->seen().max_depth, 4);
}

TEST_F(PayloadBuilderTest, RepeatedScalarsArePackedAsDeclared) {
  struct Case {
    const char* type;
    int64_t number;
    bool packed;
    const char* why;
  };
  const Case kCases[] = {
      {"fx3.Flat", 3, true, "tvx3 repeated scalars are packed by default"},
      {"fx3.Flat", 4, false, "packed = false"},
      {"fx.Node", 5, true, "packed = true"},
      {"fx.Node", 6, false, "tvx2 repeated scalars are not packed by default"},
  };
  for (const Case& c : kCases) {
    for (const std::string& payload : BuildChecked(c.type, Full(), 10)) {
      int occurrences = 0;
      for (const TopField& field : TopLevel(payload)) {
        if (field.number != c.number) continue;
        ++occurrences;
        // Both plain fields, an int32 and a sint64, use varints, so each of their elements has
        // wire type 0, while a packed run has wire type 2.
        EXPECT_EQ(field.wire_type, c.packed ? 2 : 0) << c.why;
      }
      // One run holds every element; unpacked elements come one tag each.
      if (c.packed) {
        EXPECT_EQ(occurrences, 1) << c.why;
      } else {
        EXPECT_GE(occurrences, 1) << c.why;
      }
    }
  }
}

TEST_F(PayloadBuilderTest, FieldsWithoutPresenceNeverCarryTheirZeroValue) {
  // A serializer leaves zero values of such fields out, so writing one would
  // make payloads that do not re-encode to themselves.
  std::set<int64_t> seen_numbers;
  for (const std::string& payload : BuildChecked("fx3.Flat", Full(), 50)) {
    for (const TopField& field : TopLevel(payload)) {
      seen_numbers.insert(field.number);
      EXPECT_NE(field.number, 6) << "an enum with only a zero value is never written";
      // For field 2 the value is the string's length, so this also rules out an empty string.
      // Field 9 is left out because TopLevel does not read fixed-width contents, and the repeated
      // fields and the explicitly optional one may hold zero.
      if (field.number == 1 || field.number == 2 || field.number == 5 || field.number == 8) {
        EXPECT_NE(field.value, 0u) << "field " << field.number;
      }
    }
  }
  // Every field except 6 has to turn up at some point, or the checks in the loop could pass on
  // fields that were never written.
  EXPECT_EQ(seen_numbers, (std::set<int64_t>{1, 2, 3, 4, 5, 7, 8, 9}));
}

TEST_F(PayloadBuilderTest, AtMostOneMemberOfAOneofIsSet) {
  PayloadProfile profile = Full(1);
  // Presence below 100 lets payloads come out with and without a choice; the depth of 1 keeps them
  // small, as only top-level fields are examined.
  profile.presence_percent = 60;
  std::set<int64_t> members_seen;
  for (const std::string& payload : BuildChecked("fx.Node", profile, 40)) {
    int members = 0;
    for (const TopField& field : TopLevel(payload)) {
      if (field.number == 11 || field.number == 12) {
        ++members;
        members_seen.insert(field.number);
      }
    }
    EXPECT_LE(members, 1);
  }
  // Both members have to appear over the 40 payloads, so a builder that always picked the same one
  // would fail.
  EXPECT_EQ(members_seen, (std::set<int64_t>{11, 12}));
}

TEST_F(PayloadBuilderTest, RequiredFieldsNestingWithoutEndAreAnError) {
  PayloadBuilder builder(set_->files(), PayloadProfile{});
  Random random(1);
  std::string payload;
  std::string error;
  // The build must give up with an error, because leaving out the innermost required field would
  // be invalid and adding it would never end.
  EXPECT_FALSE(builder.Build(Type("fx.Loop"), &random, &payload, &error));
  EXPECT_NE(error.find("\"fx.Loop\""), std::string::npos) << error;
}

TEST(RandomTest, StreamsAreFixedAndDistinct) {
  Random a = Random::ForStream(5, "one");
  Random b = Random::ForStream(5, "one");
  Random c = Random::ForStream(5, "two");
  bool differs = false;
  for (int i = 0; i < 16; ++i) {
    const uint64_t value = a.Next();
    EXPECT_EQ(value, b.Next());
    // A single differing draw is enough: two separate streams may agree on some values by chance.
    differs |= value != c.Next();
  }
  EXPECT_TRUE(differs);
  // The first draws of seed 0 are pinned: a change of generator would
  // silently change every dataset file.
  Random zero(0);
  // Both draws come from one generator in sequence, so the second also pins how the state moves on
  // after the first.
  EXPECT_EQ(zero.Next(), 0x99ec5f36cb75f2b4u);
  EXPECT_EQ(zero.Next(), 0xbf6e1f784956452au);
}

}  // namespace
}  // namespace datasetgen
