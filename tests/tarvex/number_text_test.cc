// Number writers at their extremes, shortest floating-point text, the
// locale-free reader and the strict parsers.
#include "veltra/tarvex/number_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "veltra/tarvex/logging.h"

namespace veltra::tarvex {
namespace {

// FormatInt64Right fills the buffer from its far end, so the text starts at the returned pointer
// rather than at the buffer's start, and the last byte must hold the terminator. Returning a
// std::string copies the text before the local buffer goes away.
std::string RightInt64(int64_t value) {
  char buffer[kInt64RightBufferSize];
  char* first = FormatInt64Right(value, buffer);
  EXPECT_EQ(buffer[kInt64RightBufferSize - 1], '\0');
  return first;
}

std::string RightInt32(int32_t value) {
  char buffer[kInt32RightBufferSize];
  char* first = FormatInt32Right(value, buffer);
  EXPECT_EQ(buffer[kInt32RightBufferSize - 1], '\0');
  return first;
}

// WriteUInt64Digits writes from the front and returns a pointer to the terminator. Building the
// string from the range up to `end`, not from the terminated text, makes a wrong end pointer show
// as a wrong length.
std::string LeftUInt64(uint64_t value) {
  char buffer[kInt64RightBufferSize];
  char* end = WriteUInt64Digits(value, buffer);
  EXPECT_EQ(*end, '\0');
  return std::string(buffer, end);
}

TEST(DecimalWritersTest, SixtyFourBitValuesAgreeWithStdToString) {
  // INT64_MIN is here because its magnitude does not fit int64_t: a writer that simply negated the
  // value would overflow.
  const int64_t signed_cases[] = {0,          -1,        9,          -9,        10,
                                  -10,        99,        -100,       123456789, -2147483648LL,
                                  4294967296, INT64_MAX, INT64_MIN,  INT64_MIN + 1};
  for (int64_t v : signed_cases) {
    EXPECT_EQ(RightInt64(v), std::to_string(v));
    EXPECT_EQ(Int64ToString(v), std::to_string(v));
    EXPECT_EQ(LongLongToString(v), std::to_string(v));
  }
  // Values whose part above 10^9 does not fit 32 bits, and the boundaries of
  // the 32-bit and nine-digit split.
  const uint64_t unsigned_cases[] = {0,
                                     UINT32_MAX,
                                     uint64_t{UINT32_MAX} + 1,
                                     10000000000ULL,
                                     1000000000ULL * 4294967296ULL,
                                     1000000000ULL * 4294967296ULL - 1,
                                     10000000000000000000ULL,
                                     UINT64_MAX - 1,
                                     UINT64_MAX};
  // 10^9 * 2^32 is the first value whose quotient by 10^9 needs 33 bits. One less gives quotient
  // UINT32_MAX and remainder 999999999, the largest pair that still fits.
  for (uint64_t v : unsigned_cases) {
    EXPECT_EQ(LeftUInt64(v), std::to_string(v));
    EXPECT_EQ(UInt64ToString(v), std::to_string(v));
    EXPECT_EQ(ULongLongToString(v), std::to_string(v));
  }
  // Split at nine digits this is 10 and 0, and the low part must still come out as nine zeros.
  // Dropping its leading zeros would give "100".
  EXPECT_EQ(LeftUInt64(10000000000ULL), "10000000000");
}

TEST(DecimalWritersTest, ThirtyTwoBitValuesAgreeWithStdToString) {
  const int32_t cases[] = {0, 7, -7, 10, -10, 99999, 100000, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  for (int32_t v : cases) {
    EXPECT_EQ(RightInt32(v), std::to_string(v));
    EXPECT_EQ(Int32ToString(v), std::to_string(v));
    char buffer[kInt32RightBufferSize];
    // The writer's result serves as the end of the range. Both arguments are evaluated before the
    // string constructor reads the buffer, so the digits are in place by then.
    EXPECT_EQ(std::string(buffer, WriteInt32Digits(v, buffer)), std::to_string(v));
  }
  EXPECT_EQ(UInt32ToString(UINT32_MAX), "4294967295");
}

TEST(HexWritersTest, FixedMinimumAndRightAligned) {
  struct Case {
    uint64_t value;
    int min_digits;
    const char* text;
  };
  // The digit count is a minimum, not a width: 255 with 8 is padded with six zeros, while
  // 0x123456789 with 8 keeps all nine digits.
  const Case cases[] = {
      {0, 1, "0"}, {255, 8, "000000ff"}, {UINT64_MAX, 1, "ffffffffffffffff"},
      {0x1a2b, 1, "1a2b"}, {0x123456789, 8, "123456789"}, {0, 16, "0000000000000000"},
  };
  for (const Case& c : cases) {
    NumberText hex;
    FormatHexPiece(hex, c.value, c.min_digits);
    EXPECT_EQ(hex.piece(), TextPiece(c.text));
  }

  char buffer[kFastHexBufferSize];
  EXPECT_STREQ(FormatHex64(0xabcdefULL, buffer), "0000000000abcdef");
  EXPECT_STREQ(FormatHex32(0xdeadbeef, buffer), "deadbeef");
  // Here the count is exact: only the low three digits of 0x12345 are written and the higher ones
  // are dropped, unlike the minimum that FormatHexPiece takes.
  EXPECT_STREQ(FormatHexDigits(0x12345, buffer, 3), "345");
  EXPECT_STREQ(FastHexToBuffer(0, buffer), "0");
  EXPECT_STREQ(FastHexToBuffer(INT32_MAX, buffer), "7fffffff");

  // The failure below is expected, so the log handler is replaced with null for its duration and
  // put back afterwards.
  LogHandler previous = SetLogHandler(nullptr);
  try {
    FastHexToBuffer(-2, buffer);
    FAIL();
  } catch (const FatalException& e) {
    EXPECT_STREQ(e.what(),
                 "CHECK failed: i >= 0: FastHexToBuffer() wants non-negative integers, not -2");
  }
  SetLogHandler(previous);
}

TEST(ShortestTextTest, DoublesAndFloatsReadBackExactly) {
  struct DoubleCase {
    double value;
    const char* text;
  };
  const DoubleCase doubles[] = {
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e100, "1e+100"},
      {-0.0, "-0"},
      {-INFINITY, "-inf"},
      {INFINITY, "inf"},
      {NAN, "nan"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {5e-324, "4.94065645841247e-324"},
  };
  // The comparison is on text, which lets the NaN row work (NaN equals nothing, itself included)
  // and tells -0 from 0. The denormal row shows that the result need not be the fewest digits
  // possible: "5e-324" would read back too, yet 15 digits are expected.
  for (const DoubleCase& c : doubles) EXPECT_EQ(FormatDoubleShortest(c.value), c.text);

  struct FloatCase {
    float value;
    const char* text;
  };
  const FloatCase floats[] = {
      {0.1f, "0.1"},
      {16777216.0f, "16777216"},  // "1.67772e+07" does not read back.
      {FLT_MAX, "3.40282347e+38"},
      {-INFINITY, "-inf"},
      {NAN, "nan"},
  };
  for (const FloatCase& c : floats) EXPECT_EQ(FormatFloatShortest(c.value), c.text);

  // Every value of a spread reads back to itself.
  double sign = 1;
  // Multiplying by 7.3 visits roughly 700 magnitudes with varied mantissas, and the sign
  // alternates so that both halves of the range are covered.
  for (double magnitude = 1e-300; magnitude < 1e300; magnitude *= 7.3, sign = -sign) {
    const double v = sign * magnitude;
    EXPECT_EQ(std::strtod(FormatDoubleShortest(v).c_str(), nullptr), v);
    // These bounds lie well inside the normal float range, so the narrowing below neither
    // overflows to infinity nor underflows.
    if (magnitude > 1e-30 && magnitude < 1e30) {
      const float f = static_cast<float>(v);
      EXPECT_EQ(std::strtof(FormatFloatShortest(f).c_str(), nullptr), f);
    }
  }
}

// Runs the body in a locale whose radix is ",". Under CTest the build makes
// one (LOCPATH leads to it) and names it in TARVEX_COMMA_LOCALE: then it
// must be usable, and the test fails, never skips, when it is not. Run by
// hand, the test takes an installed one or skips.
class CommaLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null locale name only queries the current setting. The answer is copied into `saved_`
    // because a later setlocale call may overwrite the string it points to.
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = saved != nullptr ? saved : "C";
    if (const char* required = std::getenv("TARVEX_COMMA_LOCALE")) {
      ASSERT_NE(std::setlocale(LC_NUMERIC, required), nullptr)
          << "cannot set the locale " << required << " (LOCPATH "
          << (std::getenv("LOCPATH") != nullptr ? std::getenv("LOCPATH") : "unset") << ")";
      // A locale that can be set but has another radix would let the test pass without testing
      // anything.
      ASSERT_STREQ(std::localeconv()->decimal_point, ",");
      return;
    }
    // Systems spell the same locale differently. A failed setlocale changes nothing, so the names
    // can be tried in turn.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"}) {
      if (std::setlocale(LC_NUMERIC, name) != nullptr) return;
    }
    GTEST_SKIP() << "no locale with a comma radix installed";
  }
  // The locale belongs to the whole process, so it has to be restored for the tests that run
  // later. This also runs when SetUp skips or fails.
  void TearDown() override { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  std::string saved_;
};

TEST_F(CommaLocaleTest, DotStaysTheRadix) {
  EXPECT_EQ(FormatDoubleShortest(1.5), "1.5");
  EXPECT_EQ(FormatFloatShortest(0.25f), "0.25");
  const char text[] = "1.5x";
  char* end = nullptr;
  EXPECT_EQ(LocaleFreeStrtod(text, &end), 1.5);
  // The end pointer shows that ".5" was consumed. A reader that followed the locale would stop at
  // the dot, returning 1 with the end at text + 1.
  EXPECT_EQ(end, text + 3);
}

TEST(DelocalizeRadixTest, ReplacesAnyRadix) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The literal with the two-byte radix is split because a hex escape takes every hex digit after
  // it, and would swallow the "5e" too. That row also makes the text one byte shorter in place.
  const Case cases[] = {
      {"1,5", "1.5"}, {"1.5", "1.5"}, {"15", "15"}, {"-1e+10", "-1e+10"},
      {"1\xd9\xab" "5e-3", "1.5e-3"},  // A radix of several bytes.
  };
  for (const Case& c : cases) {
    char buffer[32];
    std::strcpy(buffer, c.in);
    DelocalizeRadix(buffer);
    EXPECT_STREQ(buffer, c.out);
  }
}

TEST(ReadersTest, StrtodDoubleFloatAndClamping) {
  char* end = nullptr;
  const char text[] = "2.5e3 rest";
  EXPECT_EQ(io::StrtodNoLocale(text, &end), 2500.0);
  EXPECT_EQ(end, text + 5);

  double d = 0;
  EXPECT_TRUE(TextToDouble("1.25 \t\n", &d));
  EXPECT_EQ(d, 1.25);
  // Overflow is accepted as infinity for a double, whereas TextToFloat refuses the same text
  // below.
  EXPECT_TRUE(TextToDouble("1e999", &d));
  EXPECT_TRUE(std::isinf(d));
  EXPECT_FALSE(TextToDouble("", &d));
  EXPECT_FALSE(TextToDouble("1.5x", &d));

  float f = 0;
  EXPECT_TRUE(TextToFloat("0.5", &f));
  EXPECT_EQ(f, 0.5f);
  EXPECT_FALSE(TextToFloat("1e999", &f));
  EXPECT_FALSE(TextToFloat("0.5 ", &f));  // Trailing whitespace is not skipped.
  EXPECT_FALSE(TextToFloat("", &f));

  constexpr float kInf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(DoubleToFloatClamped(3.4028235e38), FLT_MAX);
  // This is the midpoint between FLT_MAX and 2^128. A plain round-to-even conversion would give
  // infinity, so the clamp has to catch it.
  EXPECT_EQ(DoubleToFloatClamped(3.4028235677973366e38), FLT_MAX);
  EXPECT_EQ(DoubleToFloatClamped(3.5e38), kInf);
  EXPECT_EQ(DoubleToFloatClamped(-3.4028235e38), -FLT_MAX);
  EXPECT_EQ(DoubleToFloatClamped(-1e39), -kInf);
  EXPECT_EQ(DoubleToFloatClamped(0.1), 0.1f);
  EXPECT_TRUE(std::isnan(DoubleToFloatClamped(NAN)));
}

TEST(ReadersTest, TextToBoolWords) {
  struct Case {
    const char* text;
    bool accepted;
    bool value;
  };
  // Case is ignored, but the whole text must be a known word: a prefix such as "tru" or a trailing
  // blank is refused.
  const Case cases[] = {
      {"YES", true, true},  {"t", true, true},    {"1", true, true},  {"True", true, true},
      {"n", true, false},   {"FALSE", true, false}, {"0", true, false}, {"Off", false, false},
      {"", false, false},   {"tru", false, false}, {"yes ", false, false},
  };
  for (const Case& c : cases) {
    bool value = !c.value;  // Untouched on failure.
    EXPECT_EQ(TextToBool(c.text, &value), c.accepted) << c.text;
    EXPECT_EQ(value, c.accepted ? c.value : !c.value) << c.text;
  }
  LogHandler previous = SetLogHandler(nullptr);
  try {
    TextToBool("true", nullptr);
    FAIL();
  } catch (const FatalException& e) {
    EXPECT_STREQ(e.what(), "CHECK failed: value != nullptr: nullptr output boolean given.");
  }
  SetLogHandler(previous);
}

TEST(ReadersTest, StrictIntegerParsers) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  };
  // Failed reads still store a value: the nearest limit on overflow, the digits read so far for
  // "12a", and 0 when there are none.
  const Case int32_cases[] = {
      {" -2147483648 ", true, INT32_MIN},
      {"2147483647", true, INT32_MAX},
      {"2147483648", false, INT32_MAX},
      {"-2147483649", false, INT32_MIN},
      {"12a", false, 12},
      {"\t1", false, 0},  // Only blanks are trimmed.
      {"+7", true, 7},
      {"-", false, 0},
      {"", false, 0},
      {"   ", false, 0},
  };
  for (const Case& c : int32_cases) {
    // No row expects 99, so a parser that left the output unwritten would fail.
    int32_t value = 99;
    EXPECT_EQ(TextToInt32(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }

  uint32_t u32 = 99;
  // The minus sign alone makes the unsigned read fail, although the value 0 would fit.
  EXPECT_FALSE(TextToUInt32("-0", &u32));
  EXPECT_EQ(u32, 0u);
  EXPECT_TRUE(TextToUInt32("+7", &u32));
  EXPECT_EQ(u32, 7u);
  EXPECT_FALSE(TextToUInt32("4294967296", &u32));
  EXPECT_EQ(u32, UINT32_MAX);

  int64_t i64 = 0;
  EXPECT_TRUE(TextToInt64("-9223372036854775808", &i64));
  EXPECT_EQ(i64, INT64_MIN);
  EXPECT_FALSE(TextToInt64("9223372036854775808", &i64));
  EXPECT_EQ(i64, INT64_MAX);
  uint64_t u64 = 0;
  EXPECT_TRUE(TextToUInt64("18446744073709551615", &u64));
  EXPECT_EQ(u64, UINT64_MAX);
  EXPECT_FALSE(TextToUInt64("18446744073709551616", &u64));
  EXPECT_EQ(u64, UINT64_MAX);

  // The caller's text is untouched; the Parse forms trim in place.
  const std::string padded = " 42 ";
  int32_t i32 = 0;
  EXPECT_TRUE(TextToInt32(padded, &i32));
  EXPECT_EQ(i32, 42);
  EXPECT_EQ(padded, " 42 ");
  // Blanks and sign are both removed from the string itself, and the sign is reported only through
  // the flag.
  std::string in_place = " -42 ";
  bool negative = false;
  EXPECT_TRUE(TrimSignPrefix(&in_place, &negative));
  EXPECT_TRUE(negative);
  EXPECT_EQ(in_place, "42");
}

TEST(ReadersTest, StrtolFamilyClampsToThirtyTwoBits) {
  // EDOM is an error number these readers have no cause to set, so finding it again shows that it
  // was preserved rather than reset to 0.
  errno = EDOM;
  EXPECT_EQ(StrtolInt32("123", nullptr, 10), 123);
  EXPECT_EQ(errno, EDOM);  // The caller's error number survives a clean read.
  // 2^32 fits a 64-bit long, where strtol itself reports no error, so the narrowing must both
  // clamp and set ERANGE. Plain truncation would give 0.
  EXPECT_EQ(StrtolInt32("4294967296", nullptr, 10), INT32_MAX);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(StrtolInt32("-99999999999999999999", nullptr, 10), INT32_MIN);
  EXPECT_EQ(errno, ERANGE);
  // Clears the ERANGE left by the previous call, so that the check after the clean read means
  // something.
  errno = 0;
  EXPECT_EQ(StrtoulUInt32("ffffffff", nullptr, 16), UINT32_MAX);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(StrtoulUInt32("100000000", nullptr, 16), UINT32_MAX);
  EXPECT_EQ(errno, ERANGE);
}

}  // namespace
}  // namespace veltra::tarvex
