// UTF-8 acceptance and rejection, valid prefixes, coercion and encoding.
#include "veltra/tarvex/utf8_validity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace veltra::tarvex {
namespace {

bool WellFormed(const std::string& s) {
  return Utf8WellFormed(s.data(), static_cast<int32_t>(s.size()));
}

// A straightforward decoder, to check the table-driven scanner against.
bool ReferenceWellFormed(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int length;
    uint32_t cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, cp = b & 0x07;
    } else {
      return false;
    }
    if (i + length > s.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    const uint32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

TEST(Utf8Test, AcceptsAndRejects) {
  struct Case {
    std::string bytes;
    bool well_formed;
    int32_t valid_prefix;
  };
  const Case cases[] = {
      {"", true, 0},
      {std::string("a\0c", 3), true, 3},
      {"\x7f\xc2\x80\xdf\xbf", true, 5},                 // Edges of one and two bytes.
      {"\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80", true, 9},  // Around the surrogates.
      {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", true, 8},      // U+10000 and U+10FFFF.
      {"\xc0\x80", false, 0},                             // Overlong NUL.
      {"\xc1\xbf", false, 0},                             // Overlong two-byte.
      {"\xe0\x9f\xbf", false, 0},                         // Overlong three-byte.
      {"\xf0\x8f\xbf\xbf", false, 0},                     // Overlong four-byte.
      {"\xed\xa0\x80", false, 0},                         // U+D800.
      {"\xed\xbf\xbf", false, 0},                         // U+DFFF.
      {"\xf4\x90\x80\x80", false, 0},                     // Above U+10FFFF.
      {"\xf5\x80\x80\x80", false, 0},
      {"ab\xe2\x82", false, 2},                           // Truncated at the end.
      {"\x80", false, 0},                                 // Stray continuation.
      {"\xe2\x28\xa1", false, 0},                         // Broken continuation.
      {"\xff", false, 0},
      // ASCII runs longer than a word, then a fault after them.
      {"0123456789abcdefghij\xc3\xa9klmnopqrstuvwxyz", true, 38},
      {"0123456789abcdefghij\xc3\xa9klmnopqrst\x01\x02\xe9", false, 34},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WellFormed(c.bytes), c.well_formed) << testing::PrintToString(c.bytes);
    EXPECT_EQ(Utf8ValidPrefixLength(c.bytes.data(), static_cast<int32_t>(c.bytes.size())),
              c.valid_prefix)
        << testing::PrintToString(c.bytes);
    ASSERT_EQ(ReferenceWellFormed(c.bytes), c.well_formed) << "reference disagrees";
  }
}

TEST(Utf8Test, ScannerAgreesWithReferenceOnEveryShortSequence) {
  // Every one- and two-byte sequence, and every three-byte sequence after
  // each lead byte class, placed after ASCII of varying lengths.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int padding : {0, 9}) {
        const std::string s = std::string(padding, 'p') + static_cast<char>(a) + static_cast<char>(b);
        ASSERT_EQ(WellFormed(s), ReferenceWellFormed(s)) << testing::PrintToString(s);
      }
    }
  }
  for (int a : {0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4}) {
    for (int b = 0x70; b < 0xD0; ++b) {
      for (int c = 0x70; c < 0xD0; ++c) {
        const std::string s = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                               '\x80'};
        ASSERT_EQ(WellFormed(s), ReferenceWellFormed(s)) << testing::PrintToString(s);
      }
    }
  }
  // The last byte of four-byte forms, and every form cut short.
  for (int a : {0xF0, 0xF1, 0xF3, 0xF4}) {
    for (int b : {0x80, 0x8F, 0x90, 0xBF}) {
      for (int d = 0; d < 256; ++d) {
        for (const std::string& s :
             {std::string{static_cast<char>(a), static_cast<char>(b), '\x80', static_cast<char>(d)},
              std::string{static_cast<char>(a), static_cast<char>(b), '\x80'},
              std::string{static_cast<char>(a), static_cast<char>(b)}}) {
          ASSERT_EQ(WellFormed(s), ReferenceWellFormed(s)) << testing::PrintToString(s);
        }
      }
    }
  }
  std::mt19937 random(20240601);
  for (int round = 0; round < 20000; ++round) {
    std::string s(random() % 24, '\0');
    for (char& c : s) c = static_cast<char>(random() % 4 == 0 ? 0x80 + random() % 0x80 : random() % 0x80);
    ASSERT_EQ(WellFormed(s), ReferenceWellFormed(s)) << testing::PrintToString(s);
  }
}

// The validator reads eight bytes at a time once it meets a high byte: a
// character, whole or cut, must be judged the same wherever it lies against
// those words, with a high byte first and plain text around it.
TEST(Utf8Test, CharactersAgreeWithReferenceAcrossWordBoundaries) {
  const std::string pieces[] = {
      "\xC3\xA9",         "\xE2\x82\xAC",     "\xF0\x9F\x98\x80", "\xED\x9F\xBF",
      "\xED\xA0\x80",     "\xE0\x9F\xBF",     "\xF4\x90\x80\x80", "\xC0\x80",
      "\xE2\x82",         "\xF0\x9F\x98",     "\x80",             "\xFF"};
  for (const std::string& piece : pieces) {
    for (int before = 0; before <= 17; ++before) {
      for (int after : {0, 1, 7, 8, 9}) {
        // A leading two-byte character sends the check through the word loop
        // from its first byte.
        const std::string s = "\xC3\xA9" + std::string(before, 'a') + piece +
                              std::string(after, 'z');
        ASSERT_EQ(WellFormed(s), ReferenceWellFormed(s)) << testing::PrintToString(s);
        // The full check also takes whole spans that start with plain text
        // (the string checks pass it every string that is not all ASCII),
        // short ones included.
        const std::string plain_first = std::string(before, 'a') + piece + std::string(after, 'z');
        ASSERT_EQ(internal::Utf8WellFormedNonAscii(plain_first.data(),
                                                   static_cast<int32_t>(plain_first.size())),
                  ReferenceWellFormed(plain_first))
            << testing::PrintToString(plain_first);
      }
    }
  }
}

// The ASCII test reads short spans as overlapping words: a byte with bit 7
// set must be seen at every position of every length around the word sizes.
TEST(Utf8Test, AllAsciiSeesAHighByteAnywhere) {
  for (int length = 0; length <= 40; ++length) {
    const std::string ascii(static_cast<size_t>(length), 'a');
    EXPECT_TRUE(Utf8AllAscii(ascii.data(), length)) << length;
    for (int at = 0; at < length; ++at) {
      std::string s = ascii;
      s[static_cast<size_t>(at)] = static_cast<char>(0x80);
      EXPECT_FALSE(Utf8AllAscii(s.data(), length)) << length << " " << at;
      // Bytes outside the span do not count.
      EXPECT_TRUE(Utf8AllAscii(s.data(), at)) << length << " " << at;
    }
  }
}

TEST(Utf8Test, CoerceReplacesEachBadByte) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a\xff" "b", "a?b"},
      {"a\xe2\x82", "a??"},
      {"\xc0\x80z", "??z"},
      {"ok\xc3\xa9", "ok\xc3\xa9"},
  };
  for (const Case& c : cases) {
    std::string dest(c.in.size(), '\0');
    const char* result =
        CoerceToValidUtf8(c.in.data(), static_cast<int32_t>(c.in.size()), dest.data(), '?');
    EXPECT_EQ(std::string(result, c.in.size()), c.out);
    EXPECT_EQ(result == c.in.data(), c.in == c.out);  // Valid input is returned as is.
  }
}

TEST(Utf8Test, EncodeAndFirstCharLength) {
  struct Case {
    uint32_t code_point;
    std::string bytes;
  };
  const Case cases[] = {
      {0x41, "A"},
      {0xE9, "\xc3\xa9"},
      {0x20AC, "\xe2\x82\xac"},
      {0xD800, "\xed\xa0\x80"},  // Not validated.
      {0x1F600, "\xf0\x9f\x98\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const Case& c : cases) {
    char buffer[4];
    const int length = EncodeUtf8Char(c.code_point, buffer);
    EXPECT_EQ(std::string(buffer, length), c.bytes);
    EXPECT_EQ(Utf8FirstCharLength(buffer, length), length);
  }
  EXPECT_EQ(Utf8FirstCharLength("", 0), 0);
  EXPECT_EQ(Utf8FirstCharLength("\x80", 1), 1);
  EXPECT_EQ(Utf8FirstCharLength("\xf5", 1), 1);
  EXPECT_EQ(ByteSwap32(0x11223344u), 0x44332211u);
}

}  // namespace
}  // namespace veltra::tarvex
