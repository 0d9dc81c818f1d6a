// C escaping of bytes and unescaping back, including malformed escapes.
#include "veltra/tarvex/c_escaping.h"

#include <gtest/gtest.h>

#include <string>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(EscapeTest, ThreeEscapersAndTheirRoundTrips) {
  struct Case {
    std::string bytes;
    const char* octal;
    const char* utf8_safe;
    const char* hex;
  };
  const Case cases[] = {
      {Bytes({0, 'A', 255}), R"(\000A\377)", R"(\000A)" "\xff", R"(\x00\x41\xff)"},
      // A hexadecimal digit right after a hexadecimal escape is escaped too.
      {Bytes({1, 'a'}), R"(\001a)", R"(\001a)", R"(\x01\x61)"},
      {Bytes({1, 'g'}), R"(\001g)", R"(\001g)", R"(\x01g)"},
      {"\n\r\t\"'\\", R"(\n\r\t\"\'\\)", R"(\n\r\t\"\'\\)", R"(\n\r\t\"\'\\)"},
      {"\xc3\xa9", R"(\303\251)", "\xc3\xa9", R"(\xc3\xa9)"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeBytesCStyle(c.bytes), c.octal);
    EXPECT_EQ(EscapeBytesCStyleUtf8Safe(c.bytes), c.utf8_safe);
    EXPECT_EQ(EscapeBytesCHex(c.bytes), c.hex);
    EXPECT_EQ(UnescapeBytesCStyle(c.octal), c.bytes);
    EXPECT_EQ(UnescapeBytesCStyle(c.hex), c.bytes);
  }
  // Unescaping stops at a NUL, so the UTF-8-safe form round-trips for the
  // cases without raw NUL bytes.
  EXPECT_EQ(UnescapeBytesCStyle(EscapeBytesCStyleUtf8Safe("\xc3\xa9\x01")), "\xc3\xa9\x01");

  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte.push_back(static_cast<char>(i));
  EXPECT_EQ(UnescapeBytesCStyle(EscapeBytesCStyle(every_byte)), every_byte);
  EXPECT_EQ(UnescapeBytesCStyle(EscapeBytesCHex(every_byte)), every_byte);
  std::string appended = "x";
  AppendEscapedBytesCStyle(every_byte, &appended);
  EXPECT_EQ(appended, "x" + EscapeBytesCStyle(every_byte));
}

TEST(EscapeTest, BoundedEscaperNeedsRoomForTheNul) {
  const std::string bytes = Bytes({'a', 0, '\n'});  // Escapes to a\000\n: 7 bytes.
  char dest[16];
  EXPECT_EQ(EscapeBytesCStyleInto(bytes.data(), 3, dest, 8, false, false), 7);
  EXPECT_STREQ(dest, R"(a\000\n)");
  EXPECT_EQ(EscapeBytesCStyleInto(bytes.data(), 3, dest, 7, false, false), -1);
  EXPECT_EQ(EscapeBytesCStyleInto(bytes.data(), 3, dest, 4, false, false), -1);
  EXPECT_EQ(EscapeBytesCStyleInto(bytes.data(), 0, dest, 1, false, false), 0);
}

TEST(UnescapeTest, MalformedAndLongEscapes) {
  struct Case {
    const char* escaped;
    std::string bytes;
  };
  const Case cases[] = {
      {R"(\x41)", "A"},
      {R"(\x4142)", "B"},          // Every hexadecimal digit is read; low 8 bits kept.
      {R"(\777)", "\xff"},         // Octal value cut to 8 bits.
      {R"(\1234)", "S4"},          // At most three octal digits.
      {R"(a\qb)", "ab"},           // Unknown escape: both bytes dropped.
      {R"(a\xg)", "ag"},           // "\x" without digits writes nothing.
      {"ab\\", "ab"},              // Trailing backslash dropped.
      {R"(\a\b\f\v\?)", "\a\b\f\v?"},
      {R"(\X7e)", "~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnescapeBytesCStyle(c.escaped), c.bytes) << c.escaped;
    // In place gives the same result.
    std::string buffer = c.escaped;
    const int32_t length = UnescapeCStyleInto(buffer.data(), buffer.data());
    EXPECT_EQ(std::string(buffer.data(), length), c.bytes) << c.escaped;
  }

  std::string dest = "stale";
  EXPECT_EQ(UnescapeCStyleToString(R"(x\n)", &dest), 2);
  EXPECT_EQ(dest, "x\n");
  LogHandler previous = SetLogHandler(nullptr);
  try {
    UnescapeCStyleToString("x", nullptr);
    FAIL();
  } catch (const FatalException& e) {
    EXPECT_STREQ(e.what(), "CHECK failed: dest: ");
  }
  SetLogHandler(previous);
}

}  // namespace
}  // namespace veltra::tarvex
