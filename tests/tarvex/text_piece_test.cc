// TextPiece searches at their edges, where they differ from std::string.
#include "veltra/tarvex/text_piece.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

// Pins down what TextPiece returns for positions at or past the end, empty patterns, embedded NULs
// and oversized counts. Searches run as rows of one table, each holding a result and the expected
// position; the other tests cover construction, cutting, copying and the fatal size report. Each
// test builds its own pieces over literals or local strings, which must outlive them.
constexpr int64_t npos = TextPiece::npos;
constexpr uint64_t kEnd = TextPiece::kAllPositions;

TEST(TextPieceTest, ConstructionKeepsEmbeddedNulFromStrings) {
  // The explicit length 3 keeps the NUL inside the string; the c_str() form below stops at it and
  // yields size 1.
  const std::string with_nul("a\0b", 3);
  EXPECT_EQ(TextPiece(with_nul).size(), 3);
  EXPECT_EQ(TextPiece(with_nul.c_str()).size(), 1);
  EXPECT_EQ(TextPiece(static_cast<const char*>(nullptr)).size(), 0);
  std::ostringstream out;
  out << TextPiece(with_nul);
  EXPECT_EQ(out.str(), with_nul);
}

TEST(TextPieceTest, SearchesHonourTheirEdgeRules) {
  struct Case {
    const char* what;
    int64_t got;
    int64_t want;
  };
  const TextPiece abc("abc");
  const TextPiece abcb("abcb");
  const TextPiece empty;
  // Several rows depart from std::string: finding an empty pattern in "abc" at 3 gives npos
  // instead of 3, and FindFirstNotOf with an empty set gives 0 even when asked to start at 2. For
  // RFind, pos limits where a match may start: "abcb" has b at 1 and 3, so pos 2 leaves only 1.
  const Case cases[] = {
      {"Find empty at size", abc.Find("", 3), npos},
      {"Find empty inside", abc.Find("", 2), 2},
      {"Find empty in empty at 0", empty.Find("", 0), 0},
      {"Find empty in empty at 1", empty.Find("", 1), npos},
      {"Find past end", abc.Find("c", 4), npos},
      {"Find from pos", abcb.Find("b", 2), 3},
      {"Find absent", abc.Find("abcd"), npos},
      {"FindChar at size", abc.FindChar('c', 3), npos},
      {"RFind bounded by pos", abcb.RFind("b", 2), 1},
      {"RFind largest pos", abcb.RFind("b", kEnd), 3},
      {"RFind longer pattern", abc.RFind("abcd"), npos},
      {"RFind empty pattern", abc.RFind("", 7), 3},
      {"RFindChar clamps pos", abcb.RFindChar('b', 100), 3},
      {"RFindChar absent", abc.RFindChar('z'), npos},
      {"FindFirstOf set", abcb.FindFirstOf("cb", 2), 2},
      {"FindFirstOf empty set", abc.FindFirstOf(""), npos},
      {"FindFirstNotOf empty set ignores pos", abc.FindFirstNotOf("", 2), 0},
      {"FindFirstNotOf in empty piece", empty.FindFirstNotOf("", 0), npos},
      {"FindFirstNotOf set", abcb.FindFirstNotOf("ab"), 2},
      {"FindFirstNotOfChar", abc.FindFirstNotOfChar('a'), 1},
      {"FindLastOf set", abcb.FindLastOf("ac", 2), 2},
      {"FindLastOf empty piece", empty.FindLastOf("a"), npos},
      {"FindLastNotOf empty set", abc.FindLastNotOf("", 9), 2},
      {"FindLastNotOf set", abcb.FindLastNotOf("bc"), 0},
      {"FindLastNotOfChar", abcb.FindLastNotOfChar('b'), 2},
      // Bytes compare as unsigned values in the table lookup.
      {"FindFirstOf high byte", TextPiece("a\xff").FindFirstOf("\xff\x01"), 1},
  };
  // The label is printed on failure, as the line number is the same for every row.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_TRUE(empty.Contains(""));
  EXPECT_TRUE(abc.Contains("bc"));
  EXPECT_FALSE(abc.Contains("cb"));
}

TEST(TextPieceTest, SubstrClampsAndAffixesConsume) {
  const TextPiece abc("abc");
  // A start past the end gives an empty piece, where std::string::substr would throw.
  EXPECT_EQ(abc.Substr(10), TextPiece(""));
  EXPECT_EQ(abc.Substr(1, 100), TextPiece("bc"));
  EXPECT_EQ(abc.Substr(1, 1), TextPiece("b"));

  TextPiece name("foo.placeholder");
  // A failed consume must leave the piece unchanged, or the "foo" prefix would no longer match
  // next.
  EXPECT_FALSE(name.ConsumePrefix("bar"));
  EXPECT_TRUE(name.ConsumePrefix("foo"));
  EXPECT_TRUE(name.ConsumeSuffix(".placeholder"));
  EXPECT_EQ(name, TextPiece(""));

  char buffer[4] = {};
  // The count comes before the position: of the 10 characters asked for from position 1, only "bc"
  // exists, so 2 is returned and the four-byte buffer suffices.
  EXPECT_EQ(abc.Copy(buffer, 10, 1), 2);
  EXPECT_EQ(std::string(buffer, 2), "bc");
  std::string target = "old";
  abc.AppendToString(&target);
  EXPECT_EQ(target, "oldabc");
  // Replaces the old contents, unlike the append above.
  abc.CopyToString(&target);
  EXPECT_EQ(target, "abc");
}

TEST(TextPieceTest, ReportSizeTooBigIsFatal) {
  LogHandler previous = SetLogHandler(nullptr);
  try {
    // The size exceeds 32 bits; cut to 32 bits it would print as 705032704, so the expected text
    // also proves the full width is kept.
    TextPiece::ReportSizeTooBig(5000000000ULL, "in a test");
    FAIL() << "did not throw";
  } catch (const FatalException& e) {
    EXPECT_STREQ(e.what(), "size too big: 5000000000 details: in a test");
  }
  SetLogHandler(previous);
}

}  // namespace
}  // namespace veltra::tarvex
