// Formatting into strings, binary scaling, substring replacement and coloured
// output.
#include "benchmark/string_format.h"

#include <gtest/gtest.h>

#include <sstream>

#include "benchmark/colored_output.h"
#include "benchmark/environment.h"

namespace benchmark {
namespace {

// Checks the helpers that turn values into output text: printf-style formatting into a string,
// scaling by 1024 with a suffix, substring replacement and colour escape codes. Inputs are fixed
// and the expected text is exact, so a changed digit, suffix or escape fails. The terminal check
// at the end depends on the process environment, which a fake supplies between two
// SetEnvironmentForTesting calls.
TEST(FormatTextTest, ResultsAroundTheLocalBufferSizeComeBackWhole) {
  EXPECT_EQ(FormatText("%s", ""), "");
  // With the terminating NUL, 255 characters need 256 bytes and 256 characters need 257, so these
  // two lines sit on either side of a 256-byte limit.
  EXPECT_EQ(FormatText("%s", std::string(255, 'a').c_str()), std::string(255, 'a'));
  EXPECT_EQ(FormatText("%s", std::string(256, 'b').c_str()), std::string(256, 'b'));
  EXPECT_EQ(FormatText("%s-%d", std::string(5000, 'c').c_str(), 7),
            std::string(5000, 'c') + "-7");
  // A NUL produced by the format ends the text.
  EXPECT_EQ(FormatText("ab%cd", 0), "ab");
}

TEST(FormatHumanNumberTest, ScalesByPowersOf1024WithDecimalLetters) {
  struct Case {
    double value;
    const char* expected;
  };
  // Scaling up starts above 1.1 x 1024 = 1126.4, so 1126 stays and 1127 becomes 1127 / 1024. Going
  // down, 0.005 x 1024 = 5.12 is enough for "m", but 0.001 x 1024 = 1.024 is not, so it is
  // multiplied once more to 1048.58 with "u". 2e27 divided by 1024 eight times is still about
  // 1654, too large for the last letter.
  const Case kCases[] = {
      {1000, "1000"},        {1126, "1126"},   // not above 1.1 x 1024
      {1127, "1.10059k"},    {2048, "2k"},      {123456789, "117.738M"},
      {0.5, "0.5"},          {0.005, "5.12m"},  {0.001, "1048.58u"},
      {-2048, "-2k"},        {0, "0"},
      {2e27, "2e+27"},  // eight divisions are not enough: unscaled
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(FormatHumanNumber(c.value), c.expected) << c.value;
  }
  std::string appended = "x=";
  // Appends after the text already there instead of replacing it.
  AppendScaledInteger(3 * 1024 * 1024, &appended);
  EXPECT_EQ(appended, "x=3M");
}

TEST(FormatHumanNumberTest, NonFiniteValuesAreWrittenUnscaled) {
  // Dividing infinity never makes it smaller, so no number of steps would bring it into range.
  EXPECT_EQ(FormatHumanNumber(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(FormatHumanNumber(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(FormatHumanNumber(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(UnitPrefixTest, PicksLetterByStyleAndDirection) {
  EXPECT_EQ(UnitPrefixForExponent(0, false), "");
  EXPECT_EQ(UnitPrefixForExponent(1, false), "k");
  // The second argument adds the "i" and also turns "k" into a capital. Exponents beyond 8 in
  // either direction have no letter and give an empty string.
  EXPECT_EQ(UnitPrefixForExponent(1, true), "Ki");
  EXPECT_EQ(UnitPrefixForExponent(2, true), "Mi");
  EXPECT_EQ(UnitPrefixForExponent(-1, true), "mi");
  EXPECT_EQ(UnitPrefixForExponent(-1, false), "m");
  EXPECT_EQ(UnitPrefixForExponent(8, false), "Y");
  EXPECT_EQ(UnitPrefixForExponent(9, false), "");
  EXPECT_EQ(UnitPrefixForExponent(-9, false), "");
}

TEST(ReplaceEveryTest, NeverSearchesInsertedTextAndIgnoresEmptyPattern) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
  };
  // In "xaby" the inserted "abab" contains the pattern again; searching it would go on for ever,
  // so the search resumes after the inserted text.
  const Case kCases[] = {
      {"xaby", "ab", "abab", "xababy"},
      {"a\"b\"", "\"", "\"\"", "a\"\"b\"\""},
      {"aaa", "a", "", ""},
      {"abc", "", "", "abc"},   // would never advance
      {"abc", "", "-", "abc"},
      {"", "a", "b", ""},
  };
  for (const Case& c : kCases) {
    std::string text = c.text;
    ReplaceEvery(&text, c.from, c.to);
    EXPECT_EQ(text, c.expected) << c.text << " / " << c.from;
  }
}

TEST(PrintColoredTest, WritesPrefixOnlyForKnownColoursAndAlwaysResets) {
  struct Case {
    TermColor color;
    const char* expected;
  };
  // The value 8 names no known colour and is treated like Default: no prefix, but the reset is
  // still written.
  const Case kCases[] = {
      {TermColor::Green, "\033[0;32mabc\033[m"},
      {TermColor::White, "\033[0;37mabc\033[m"},
      {TermColor::Default, "abc\033[m"},
      {static_cast<TermColor>(8), "abc\033[m"},
  };
  for (const Case& c : kCases) {
    std::ostringstream out;
    PrintColored(out, c.color, "%s", "abc");
    EXPECT_EQ(out.str(), c.expected);
  }
}

class FakeEnvironment : public internal::EnvironmentSource {
 public:
  // Ignores the name asked for and answers with `term`; null stands for an unset variable.
  const char* GetVariable(const char*) override { return term; }
  bool StdoutIsTerminal() override { return terminal; }
  const char* term = nullptr;
  bool terminal = true;
};

TEST(TerminalSupportsColorTest, NeedsAListedTermAndATerminal) {
  FakeEnvironment environment;
  internal::SetEnvironmentForTesting(&environment);
  struct Case {
    const char* term;
    bool terminal;
    bool expected;
  };
  // Terminal names must match whole and in case: "xterm" passes, "XTERM" and "xterm-16color" do
  // not. The last row has a listed name but no terminal, and both are required.
  const Case kCases[] = {
      {nullptr, true, false},         {"xterm-16color", true, false},
      {"XTERM", true, false},         {"xterm", true, true},
      {"tmux-256color", true, true},  {"cygwin", true, true},
      {"tmux-256color", false, false},
  };
  for (const Case& c : kCases) {
    environment.term = c.term;
    environment.terminal = c.terminal;
    EXPECT_EQ(TerminalSupportsColor(), c.expected) << (c.term ? c.term : "(unset)");
  }
  // The fake is a local object, so it has to be taken out before the scope ends or later callers
  // would use a dangling pointer.
  internal::SetEnvironmentForTesting(nullptr);
}

}  // namespace
}  // namespace benchmark
