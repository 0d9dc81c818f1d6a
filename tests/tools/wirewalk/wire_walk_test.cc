// The reference walk: what it accepts, what it rejects, and that no input
// makes it read out of bounds or recurse without bound.
#include "tools/wirewalk/wire_walk.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tools/wirewalk/dataset_file.h"

namespace wirewalk {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A length-delimited field 1 wrapping `inner`; `inner` must be shorter than
// 128 bytes.
std::string Wrap(const std::string& inner) { return Bytes({0x0A, int(inner.size())}) + inner; }

TEST(WireWalkTest, AcceptsAndRejects) {
  struct Case {
    const char* what;
    std::string payload;
    bool ok;
    uint64_t fields;
    uint64_t nested;
  };
  const Case kCases[] = {
      {"empty payload", "", true, 0, 0},
      {"varint, fixed64, fixed32",
       Bytes({0x08, 0x96, 0x01, 0x11, 1, 2, 3, 4, 5, 6, 7, 8, 0x1D, 1, 2, 3, 4}), true, 3, 0},
      {"nested message is walked", Wrap(Bytes({0x08, 0x01})), true, 2, 1},
      {"value that is not a message is bytes", Wrap(Bytes({0x00, 'a', 'b'})), true, 1, 0},
      {"text that breaks off inside a field is bytes", Wrap("abc"), true, 2, 0},
      {"empty length-delimited value", Bytes({0x0A, 0x00}), true, 1, 0},
      {"group closed by its own end tag", Bytes({0x0B, 0x08, 0x01, 0x0C}), true, 3, 0},
      {"group closed by another number", Bytes({0x0B, 0x08, 0x01, 0x14}), false, 0, 0},
      {"group never closed", Bytes({0x0B, 0x08, 0x01}), false, 0, 0},
      {"stray end tag", Bytes({0x0C}), false, 0, 0},
      {"field number 0", Bytes({0x00, 0x01}), false, 0, 0},
      {"wire type 6", Bytes({0x0E}), false, 0, 0},
      {"truncated varint", Bytes({0x08, 0x80}), false, 0, 0},
      {"varint of 11 bytes",
       Bytes({0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), false, 0,
       0},
      {"tag above 32 bits", Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), false, 0, 0},
      {"truncated fixed64", Bytes({0x09, 1, 2, 3}), false, 0, 0},
      {"truncated fixed32", Bytes({0x0D, 1, 2, 3}), false, 0, 0},
      {"length past the end", Bytes({0x0A, 0x05, 0x08}), false, 0, 0},
      {"huge length", Bytes({0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
       false, 0, 0},
      // A length takes at most 5 bytes, as the runtime reads it.
      {"length 0 in 5 bytes", Bytes({0x0A, 0x80, 0x80, 0x80, 0x80, 0x00}), true, 1, 0},
      {"length 0 in 6 bytes", Bytes({0x0A, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), false, 0, 0},
      {"inner length in 6 bytes makes the value bytes",
       Wrap(Bytes({0x0A, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00})), true, 2, 0},
  };
  for (const Case& c : kCases) {
    WalkTotals totals;
    EXPECT_EQ(WalkMessage(c.payload, &totals), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(totals.fields, c.fields) << c.what;
      EXPECT_EQ(totals.nested_messages, c.nested) << c.what;
    }
  }
}

TEST(WireWalkTest, NestingIsBounded) {
  // kMaxDepth + 5 levels of length-delimited values: the walk descends as
  // far as its budget and treats deeper values as bytes.
  std::string deep;
  for (int i = 0; i < kMaxDepth + 5; ++i) {
    std::string length;
    for (uint64_t n = deep.size(); ; n >>= 7) {
      length.push_back(static_cast<char>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0)));
      if (n < 0x80) break;
    }
    deep = "\x0A" + length + deep;
  }
  WalkTotals totals;
  EXPECT_TRUE(WalkMessage(deep, &totals));
  EXPECT_EQ(totals.nested_messages, static_cast<uint64_t>(kMaxDepth));

  // Groups past the budget fail instead of recursing further.
  std::string groups(100000, '\x0B');
  EXPECT_FALSE(WalkMessage(groups, &totals));
}

TEST(WireWalkTest, MutatedPayloadsNeverReadOutOfBounds) {
  // A payload with every wire type and two levels of nesting, mutated at
  // random; the sanitizer build checks every read. Each mutant is copied
  // into a buffer of its exact size so that any overread is caught.
  const std::string base = Bytes({0x08, 0x96, 0x01, 0x11, 1, 2, 3, 4, 5, 6, 7, 8, 0x1D, 1, 2, 3,
                                  4, 0x0B, 0x08, 0x01, 0x0C}) +
                           Wrap(Wrap(Bytes({0x08, 0x01, 0x12, 0x02, 'h', 'i'})));
  std::mt19937 random(20261216);
  WalkTotals totals;
  for (int round = 0; round < 20000; ++round) {
    std::string mutant = base;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % mutant.size();
      switch (random() % 3) {
        case 0: mutant[at] = static_cast<char>(random()); break;
        case 1: mutant.erase(at, 1 + random() % 3); break;
        default: mutant.resize(at); break;
      }
      if (mutant.empty()) mutant = "\x80";
    }
    const std::unique_ptr<char[]> exact(new char[mutant.size()]);
    std::copy(mutant.begin(), mutant.end(), exact.get());
    WalkMessage(std::string_view(exact.get(), mutant.size()), &totals);
  }
  SUCCEED();
}

TEST(DatasetFileTest, DecodesTheContainer) {
  // name "d", message_name "m", two payloads, an unknown varint field 4 and
  // an unknown group 5.
  const std::string file = Bytes({0x0A, 1, 'd', 0x12, 1, 'm', 0x1A, 2, 0x08, 0x01, 0x20, 0x07,
                                  0x2B, 0x08, 0x01, 0x2C, 0x1A, 0});
  std::optional<DatasetFile> dataset = DecodeDatasetFile(file);
  ASSERT_TRUE(dataset.has_value());
  EXPECT_EQ(dataset->name, "d");
  EXPECT_EQ(dataset->message_name, "m");
  ASSERT_EQ(dataset->payloads.size(), 2u);
  EXPECT_EQ(dataset->payloads[0], Bytes({0x08, 0x01}));
  EXPECT_EQ(dataset->payloads[1], "");

  EXPECT_TRUE(DecodeDatasetFile("").has_value());
  EXPECT_FALSE(DecodeDatasetFile(Bytes({0x1A, 5, 1})).has_value());
  EXPECT_TRUE(DecodeDatasetFile(Bytes({0x1A, 0x80, 0x80, 0x80, 0x80, 0x00})).has_value());
  EXPECT_FALSE(DecodeDatasetFile(Bytes({0x1A, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00})).has_value());
  EXPECT_FALSE(DecodeDatasetFile(Bytes({0x2B, 0x0A, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x2C}))
                   .has_value());
  EXPECT_FALSE(DecodeDatasetFile(Bytes({0x2B, 0x08, 0x01})).has_value());
  EXPECT_FALSE(DecodeDatasetFile(std::string(1000, '\x2B')).has_value());
}

}  // namespace
}  // namespace wirewalk
