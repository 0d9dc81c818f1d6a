// strings::Substitute placeholders, numeric arguments and format errors.
#include "veltra/tarvex/substitute.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex::strings {
namespace {

struct Captured {
  LogLevel level = -1;
  std::string text;
  int calls = 0;
};
// The handler is a plain function without a context argument, so its record has to live at
// namespace scope. Tests reset it before each call they check, or an earlier record could satisfy
// the expectations.
Captured captured;

void CapturingHandler(LogLevel level, const char*, int32_t, const std::string& text) {
  captured.level = level;
  captured.text = text;
  ++captured.calls;
}

// A placeholder is "$" and one digit, so ten arguments are the limit, and "$$" stands for one
// dollar sign: "$$$0" reads as "$$" then "$0". Placeholders may repeat or skip arguments.
TEST(SubstituteTest, PlaceholdersAndArguments) {
  EXPECT_EQ(Substitute("$0 + $1 = $2", "1", "2", "3"), "1 + 2 = 3");
  EXPECT_EQ(Substitute("cost: $$$0", 5), "cost: $5");
  EXPECT_EQ(Substitute(""), "");
  EXPECT_EQ(Substitute("$0$0", "ab"), "abab");
  EXPECT_EQ(Substitute("$1", "unused", std::string("used")), "used");
  EXPECT_EQ(Substitute("$0 $1 $2 $3", INT32_MIN, INT64_MIN, UINT64_MAX, 0u),
            "-2147483648 -9223372036854775808 18446744073709551615 0");
  EXPECT_EQ(Substitute("$9$8$7$6$5$4$3$2$1$0", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9), "9876543210");
  EXPECT_EQ(Substitute("[$0]", ""), "[]");

  // SubstituteInto appends, so the prefix must survive.
  std::string output = "keep:";
  SubstituteInto(&output, "$0.$1", "scope", TextPiece("name"));
  EXPECT_EQ(output, "keep:scope.name");
}

TEST(SubstituteTest, BadFormatsLogAnErrorAndWriteNothing) {
  struct Case {
    const char* format;
    const char* record;
  };
  // The three ways to fail are an index beyond the arguments, a "$" at the very end and a "$"
  // before a non-digit. The record shows the format escaped, so its newline appears as a backslash
  // and an "n".
  const Case cases[] = {
      {"a$1",
       "strings::Substitute format string invalid: asked for \"$1\", but only 1 args were "
       "given.  Full format string was: \"a$1\"."},
      {"x\n$",
       "Invalid strings::Substitute() format string: \"x\\n$\"."},
      {"$a", "Invalid strings::Substitute() format string: \"$a\"."},
  };
  LogHandler previous = SetLogHandler(&CapturingHandler);
  for (const Case& c : cases) {
    captured = Captured();
    std::string output = "unchanged";
    SubstituteInto(&output, c.format, "only");
    // "a$1" has good text before the bad placeholder, yet not even the "a" arrives: the format is
    // checked in full before the output is touched.
    EXPECT_EQ(output, "unchanged") << c.format;
    EXPECT_EQ(captured.level, LOGLEVEL_ERROR) << c.format;
    EXPECT_EQ(captured.text, c.record) << c.format;
  }
  // The returning form has no earlier output to keep, so a bad format yields an empty string. The
  // reset keeps the loop's last record from being mistaken for this one.
  captured = Captured();
  EXPECT_EQ(Substitute("$1"), "");
  EXPECT_EQ(captured.text,
            "strings::Substitute format string invalid: asked for \"$1\", but only 0 args were "
            "given.  Full format string was: \"$1\".");
  SetLogHandler(previous);
}

}  // namespace
}  // namespace veltra::tarvex::strings
