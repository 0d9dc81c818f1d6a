// Base64 encoding in both alphabets, and the decoder's leniency and
// strictness.
#include "veltra/tarvex/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace veltra::tarvex {
namespace {

// The encoders take unsigned bytes, while the cases hold char strings. The pointer borrows from
// `s`, so a temporary as in `Bytes("fo")` is good only until the end of the full expression that
// makes the call.
const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
int32_t Size(const std::string& s) { return static_cast<int32_t>(s.size()); }

TEST(Base64EncodeTest, StandardAndWebSafeForms) {
  struct Case {
    std::string bytes;
    const char* standard;
    const char* web_safe;         // Unpadded.
    const char* web_safe_padded;
  };
  // The last row is chosen to hit both characters on which the alphabets differ: 0xfb 0xff splits
  // into the six-bit values 62, 63 and 60, giving `+/8` in one and `-_8` in the other.
  const Case cases[] = {
      {"", "", "", ""},
      {"f", "Zg==", "Zg", "Zg=="},
      {"fo", "Zm8=", "Zm8", "Zm8="},
      {"foo", "Zm9v", "Zm9v", "Zm9v"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff", "+/8=", "-_8", "-_8="},
  };
  for (const Case& c : cases) {
    // One string goes through all five calls without being cleared, so each encoder must replace
    // the old contents; appending would show up as a leftover "stale" or an earlier result.
    std::string out = "stale";
    Base64EncodeToString(Bytes(c.bytes), Size(c.bytes), &out);
    EXPECT_EQ(out, c.standard);
    WebSafeBase64EncodeToString(Bytes(c.bytes), Size(c.bytes), &out);
    EXPECT_EQ(out, c.web_safe);
    WebSafeBase64EncodeToStringPadded(Bytes(c.bytes), Size(c.bytes), &out);
    EXPECT_EQ(out, c.web_safe_padded);
    WebSafeBase64EncodeToStringWithPadding(Bytes(c.bytes), Size(c.bytes), &out, false);
    EXPECT_EQ(out, c.web_safe);
    Base64EncodeToStringWithPadding(Bytes(c.bytes), Size(c.bytes), &out, true);
    EXPECT_EQ(out, c.standard);
  }
}

TEST(Base64EncodeTest, LengthsAndOutputRoom) {
  // Four bytes are one full group (4 characters) plus one byte (2 characters), hence 6, and
  // padding rounds that up to 8.
  EXPECT_EQ(Base64EscapedLength(4, false), 6);
  EXPECT_EQ(Base64EscapedLength(4, true), 8);
  EXPECT_EQ(Base64EscapedLength(5, false), 7);
  EXPECT_EQ(Base64EscapedLengthPadded(0), 0);
  EXPECT_EQ(Base64EscapedLengthPadded(7), 12);
  // The input length is 1610612733, so multiplying it by 4 in 32 bits would overflow, although the
  // result, 2147483644, still fits.
  EXPECT_EQ(Base64EscapedLength(INT32_MAX / 4 * 3, true), INT32_MAX / 4 * 4);

  char buffer[16];
  for (const std::string input : {"f", "fo", "foo", "foobar", "foobarx"}) {
    for (bool padding : {false, true}) {
      const int32_t exact = Base64EscapedLength(Size(input), padding);
      EXPECT_EQ(Base64EncodeWithAlphabet(Bytes(input), Size(input), buffer, exact,
                                         kBase64Alphabet, padding),
                exact)
          << input;
      // One character too few yields 0, not a truncated encoding.
      EXPECT_EQ(Base64EncodeWithAlphabet(Bytes(input), Size(input), buffer, exact - 1,
                                         kBase64Alphabet, padding),
                0)
          << input;
    }
  }
  EXPECT_EQ(Base64EncodeToBuffer(Bytes("fo"), 2, buffer, sizeof(buffer)), 4);
  EXPECT_EQ(std::string(buffer, 4), "Zm8=");
  EXPECT_EQ(WebSafeBase64EncodeToBuffer(Bytes("fo"), 2, buffer, sizeof(buffer), false), 3);
  // Empty input also returns 0, so that value alone does not tell a caller that the buffer was too
  // small.
  EXPECT_EQ(Base64EncodeToBuffer(Bytes(""), 0, buffer, sizeof(buffer)), 0);
}

TEST(Base64DecodeTest, AcceptsAndRejects) {
  using namespace std::string_literals;
  struct Case {
    // A std::string, because some rows contain NUL bytes; their `s` suffix keeps what a plain
    // literal would lose at the first NUL.
    std::string text;
    bool ok;
    std::string bytes;
  };
  const Case cases[] = {
      {"Zm9v", true, "foo"},
      {"Zm8", true, "fo"},
      {"Zm8=", true, "fo"},
      {"Zm8.", true, "fo"},
      {" Z m 8 = ", true, "fo"},
      {"Zg==", true, "f"},
      {"Zg", true, "f"},
      {"Zm9v\n\tYmFy\r\n", true, "foobar"},
      {"", true, ""},
      {"Zm8==", false, ""},     // Wrong padding count.
      {"Zg=", false, ""},       // One padding character where two are due.
      {"Z", false, ""},         // A lone character.
      {"Zm9v=", false, ""},     // Padding where none is due.
      {"Zm8=x", false, ""},     // Data after the padding.
      {"Zm9v!", false, ""},     // A byte outside the alphabet.
      {"-_8", false, ""},       // Web-safe characters in the standard alphabet.
      {"Zm\0" "9v"s, true, "foo"},        // A NUL in the first stage is skipped.
      {"\0\0" "Zm9v"s, false, ""},        // A second NUL ends the data.
      {"Zm8\0=="s, false, ""},            // The NUL is skipped; then two pads for one.
      {"Zm8=\0x"s, true, "fo"},           // A NUL ends the padding check.
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(Base64DecodeToString(c.text.data(), Size(c.text), &out), c.ok)
        << testing::PrintToString(c.text);
    // Rejected input must leave the output empty, even where a valid prefix came first, as the
    // "foo" in `Zm9v!`.
    EXPECT_EQ(out, c.bytes) << testing::PrintToString(c.text);
  }
  std::string out;
  EXPECT_TRUE(WebSafeBase64DecodeToString("-_8", 3, &out));
  EXPECT_EQ(out, "\xfb\xff");
  EXPECT_FALSE(WebSafeBase64DecodeToString("+/8=", 4, &out));
}

TEST(Base64DecodeTest, OutputRoomAndCounting) {
  char buffer[8];
  EXPECT_EQ(Base64DecodeWithTable("Zm9vYmFy", 8, buffer, 5, kBase64DecodeTable), -1);
  EXPECT_EQ(Base64DecodeWithTable("Zm9vYmFy", 8, buffer, 6, kBase64DecodeTable), 6);
  EXPECT_EQ(std::string(buffer, 6), "foobar");
  // Seven characters decode to five bytes: the full group fits into the four available, and the
  // partial last group then needs two bytes where one is left.
  EXPECT_EQ(Base64DecodeWithTable("Zm9vYmE", 7, buffer, 4, kBase64DecodeTable), -1);
  // With a null destination the decoder only counts, so the room of 0 does not make it fail.
  EXPECT_EQ(Base64DecodeWithTable("Zm9vYmFy", 8, nullptr, 0, kBase64DecodeTable), 6);
  EXPECT_EQ(WebSafeBase64DecodeToBuffer("-_8", 3, buffer, 2), 2);
}

TEST(Base64RoundTripTest, RandomBytesBothAlphabets) {
  // The fixed seed gives the same inputs on every run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 39, which includes empty input and every remainder modulo 3.
    std::string bytes(random() % 40, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::string text;
    std::string back;
    Base64EncodeToString(Bytes(bytes), Size(bytes), &text);
    ASSERT_TRUE(Base64DecodeToString(text.data(), Size(text), &back));
    ASSERT_EQ(back, bytes);
    // This form carries no padding, unlike the standard one above, so the two halves also cover
    // decoding with and without it.
    WebSafeBase64EncodeToString(Bytes(bytes), Size(bytes), &text);
    ASSERT_TRUE(WebSafeBase64DecodeToString(text.data(), Size(text), &back));
    ASSERT_EQ(back, bytes);
  }
}

}  // namespace
}  // namespace veltra::tarvex
