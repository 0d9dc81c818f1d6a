// printf-style formatting around the stack buffer's size, and the vector
// form that never hands its format to printf.
#include "veltra/tarvex/string_printf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

TEST(FormatTest, ShortAndLongResults) {
  EXPECT_EQ(FormatToString("Interpreting non ascii codepoint %d.", 233),
            "Interpreting non ascii codepoint 233.");
  // 1023 characters fit the stack buffer with its NUL; 1024 and more take
  // the second, exactly sized pass.
  for (int length : {0, 1, 1023, 1024, 1025, 5000}) {
    const std::string text(length, 'x');
    EXPECT_EQ(FormatToString("%s", text.c_str()), text) << length;
    std::string appended = "ab";
    AppendFormat(&appended, "%s|", text.c_str());
    EXPECT_EQ(appended, "ab" + text + "|") << length;
  }
  std::string out = "stale";
  EXPECT_EQ(&AssignFormat(&out, "\\U%08x", 0x110000u), &out);
  EXPECT_EQ(out, "\\U00110000");
}

TEST(StringPrintfVectorTest, FillsStringDirectivesOnly) {
  EXPECT_EQ(StringPrintfVector("%s-%s-%s", {"a", "b"}), "a-b-");
  EXPECT_EQ(StringPrintfVector("[%3s|%-3s|%.1s] 100%%", {"a", "b", "xyz"}), "[  a|b  |x] 100%");
  // Directives that do not take a string are kept as text, never handed to
  // printf with string arguments.
  EXPECT_EQ(StringPrintfVector("%d %n %s", {"a"}), "%d %n a");
  EXPECT_EQ(StringPrintfVector("%", {}), "%");

  const std::vector<std::string> many(33, "x");
  LogHandler previous = SetLogHandler(nullptr);
  try {
    StringPrintfVector("%s", many);
    FAIL();
  } catch (const FatalException& e) {
    EXPECT_STREQ(e.what(),
                 "CHECK failed: (v.size()) <= (kStringPrintfVectorMaxArgs): StringPrintfVector "
                 "currently only supports up to 32 arguments. Feel free to add support for more "
                 "if you need it.");
  }
  SetLogHandler(previous);
  EXPECT_EQ(StringPrintfVector("%s", std::vector<std::string>(32, "y")), "y");
}

}  // namespace
}  // namespace veltra::tarvex
