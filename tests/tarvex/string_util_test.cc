// Trimming, replacing, splitting, joining, concatenation and line endings.
#include "veltra/tarvex/string_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

using Parts = std::vector<std::string>;

// The delimiters argument is a set of bytes, not one separator string: ";,a,;" with ",;" splits at
// all four bytes. The dense form drops empty parts, so empty text yields no part. The other form
// keeps them, so n delimiter bytes give n + 1 parts: the four commas of ",a,,b," give five, and
// empty text gives one empty part.
TEST(SplitTest, DropsOrKeepsEmptyParts) {
  struct Case {
    const char* text;
    const char* delimiters;
    Parts dense;
    Parts with_empty;
  };
  const Case cases[] = {
      {",a,,b,", ",", {"a", "b"}, {"", "a", "", "b", ""}},
      {"a;b,c", ",;", {"a", "b", "c"}, {"a", "b", "c"}},
      {";,a,;", ",;", {"a"}, {"", "", "a", "", ""}},
      {"", ",", {}, {""}},
      {"abc", "", {"abc"}, {"abc"}},
  };
  for (const Case& c : cases) {
    Parts dense;
    SplitByAnyChar(c.text, c.delimiters, &dense);
    EXPECT_EQ(dense, c.dense) << c.text;
    Parts with_empty;
    SplitByAnyCharAllowEmpty(c.text, c.delimiters, &with_empty);
    EXPECT_EQ(with_empty, c.with_empty) << c.text;
  }
  // A null delimiter pointer acts like an empty set, so the whole text comes back as one part.
  Parts no_delimiters;
  SplitByAnyCharAllowEmpty("a,b", nullptr, &no_delimiters);
  EXPECT_EQ(no_delimiters, Parts{"a,b"});
}

TEST(ReplaceTest, NonOverlappingLeftToRight) {
  std::string s = "aaa";
  // After the match at 0 the scan resumes at 2, where a lone "a" is too short to match: one
  // replacement, not two.
  EXPECT_EQ(ReplaceAllSubstrings("aa", "b", &s), 1);
  EXPECT_EQ(s, "ba");
  // An empty pattern counts as no match; taken as matching everywhere it would never let the scan
  // advance.
  std::string untouched = "abc";
  EXPECT_EQ(ReplaceAllSubstrings("", "x", &untouched), 0);
  EXPECT_EQ(untouched, "abc");

  EXPECT_EQ(ReplaceSubstring("a.b.c", ".", "::", false), "a::b.c");
  EXPECT_EQ(ReplaceSubstring("a.b.c", ".", "::", true), "a::b::c");
  EXPECT_EQ(ReplaceSubstring("abc", "", "x", true), "abc");
  // The result goes behind what the string already holds. Inserted text is not scanned again, or
  // the "x" in "yx" would be replaced without end.
  std::string output = "pre:";
  ReplaceSubstringInto("xx", "x", "yx", true, &output);
  EXPECT_EQ(output, "pre:yxyx");

  // The explicit length of 7 keeps the NUL and the dash after it; a constructor given only the
  // literal would stop at "a-b_c".
  std::string chars("a-b_c\0-", 7);
  ReplaceCharacters(&chars, "-_", '.');
  EXPECT_EQ(chars, std::string("a.b.c\0-", 7));  // Stops at the NUL.

  LogHandler previous = SetLogHandler(nullptr);
  EXPECT_THROW(ReplaceAllSubstrings("a", "b", nullptr), FatalException);
  SetLogHandler(previous);
}

// Only the two ends are trimmed, so the blank inside "a b" stays, and text made up of blanks alone
// becomes empty.
TEST(StripWhitespaceTest, TrimsBytesNineToThirteenAndBlank) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"\t x\n", "x"}, {"   ", ""}, {"", ""}, {"\v\fa b\r", "a b"}, {"x", "x"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    StripWhitespace(&s);
    EXPECT_EQ(s, c.out);
  }
}

TEST(JoinTest, ListAndRange) {
  // JoinStringList overwrites its result, even for an empty list, while JoinStrings below appends
  // to it.
  std::string result = "stale";
  JoinStringList({}, ", ", &result);
  EXPECT_EQ(result, "");
  JoinStringList({"a", "b", "c"}, ", ", &result);
  EXPECT_EQ(result, "a, b, c");

  const Parts parts = {"x", "y"};
  std::string appended = ">";
  JoinStrings(parts.begin(), parts.end(), ", ", &appended);
  // An empty range adds nothing, not even a separator.
  JoinStrings(parts.end(), parts.end(), ", ", &appended);
  EXPECT_EQ(appended, ">x, y");

  LogHandler previous = SetLogHandler(nullptr);
  try {
    JoinStringList(parts, ",", nullptr);
    FAIL();
  } catch (const FatalException& e) {
    // The check streams no text of its own, so the message ends right after the colon and blank.
    EXPECT_STREQ(e.what(), "CHECK failed: result != nullptr: ");
  }
  SetLogHandler(previous);
}

TEST(ConcatTest, MixesTextAndNumbers) {
  EXPECT_EQ(ConcatPieces3("scope", ".", std::string("name")), "scope.name");
  // The double is written in a short form that reads "0.1", not with all the digits of its binary
  // value.
  EXPECT_EQ(ConcatPieces6("a", -5, "b", UINT64_MAX, "/", 0.1), "a-5b18446744073709551615/0.1");
  // INT64_MIN has no positive counterpart in 64 signed bits, so a conversion that merely negates
  // would fail here.
  EXPECT_EQ(ConcatPieces9(1, 2, 3, 4, 5, 6, 7, 8, INT64_MIN), "12345678-9223372036854775808");
  std::string s = "x=";
  AppendPiecesToString4(&s, 1, ",", 2u, TextPiece("!"));
  AppendPieceToString(&s, "");
  EXPECT_EQ(s, "x=1,2!");
}

// "\r\n" becomes one line feed and a lone "\r" becomes one too, so "\r\n\rx" gives two. With
// end_last_line, a line feed is added only when the text is not empty and does not already end in
// one: "a\r\r" gets no third.
TEST(CleanLineEndingsTest, CarriageReturnsBecomeLineFeeds) {
  struct Case {
    std::string in;
    bool end_last_line;
    std::string out;
  };
  const Case cases[] = {
      {"\r\n\rx", false, "\n\nx"},
      {"ab", true, "ab\n"},
      {"ab", false, "ab"},
      {"", true, ""},
      {"a\r", false, "a\n"},
      {"a\r\r", true, "a\n\n"},
      {"\n", true, "\n"},
      // Long runs go through the eight-byte block copy after a removal.
      {"x\r\nabcdefghijklmnop\r\nqrstuvwxyz0123456\r", false,
       "x\nabcdefghijklmnop\nqrstuvwxyz0123456\n"},
      {"abcdefgh\r\nabcdefgh", true, "abcdefgh\nabcdefgh\n"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    CleanLineEndingsInPlace(&s, c.end_last_line);
    EXPECT_EQ(s, c.out);
    // The prefix shows that this form appends. For empty input it stays "p" even with
    // end_last_line, so the last-line rule looks at the input and not at the text already in the
    // output.
    std::string appended = "p";
    CleanLineEndings(c.in, &appended, c.end_last_line);
    EXPECT_EQ(appended, "p" + c.out);
  }
}

}  // namespace
}  // namespace veltra::tarvex
