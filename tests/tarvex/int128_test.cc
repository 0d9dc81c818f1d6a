// 128-bit division, stream output and the log appends of Status and UInt128.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "veltra/tarvex/int128.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/status.h"

namespace veltra::tarvex {
namespace {

// Silences the default handler for FATAL records expected by a test.
class SilentLogTest : public ::testing::Test {
 protected:
  // A null handler mutes the output only; a FATAL record still throws FatalException, which the
  // tests below catch. The old handler is kept so that TearDown can put it back for later tests.
  void SetUp() override { previous_ = SetLogHandler(nullptr); }
  void TearDown() override { SetLogHandler(previous_); }
  LogHandler previous_ = nullptr;
};

// The flags replace the stream's whole set, so the default of none prints in decimal without
// padding rules. The closing bar shows that the width was used up by the value: a width left over
// would pad the bar too.
std::string Print(const UInt128& value, std::ios_base::fmtflags flags = {}, int width = 0) {
  std::ostringstream out;
  out.flags(flags);
  out << std::setw(width) << value << "|";
  return out.str();
}

TEST_F(SilentLogTest, UInt128DivisionAndPrinting) {
  const UInt128 two_to_64 = UInt128::Make(1, 0);
  UInt128 quotient;
  UInt128 remainder;
  UInt128::DivMod(two_to_64, 3, &quotient, &remainder);
  // 3 times 6148914691236517205 is 18446744073709551615, one less than 2^64, hence the remainder
  // of 1.
  EXPECT_EQ(quotient, UInt128(6148914691236517205ULL));
  EXPECT_EQ(remainder, UInt128(1));
  const UInt128 max = UInt128::Make(UINT64_MAX, UINT64_MAX);
  EXPECT_EQ(max / max, UInt128(1));
  // A dividend smaller than the divisor gives a quotient of zero.
  EXPECT_EQ(UInt128(5) / max, UInt128());
  // The remainder modulo 2^64 is the low half, here all ones.
  EXPECT_EQ(max % UInt128::Make(1, 0), UInt128(UINT64_MAX));
  // 2^128 - 1 is (2^64 - 1) times (2^64 + 1), so the quotient has 1 in both halves.
  EXPECT_EQ(max / UInt128(UINT64_MAX), UInt128::Make(1, 1));

  EXPECT_EQ(Print(two_to_64), "18446744073709551616|");
  EXPECT_EQ(Print(two_to_64, std::ios::hex), "10000000000000000|");
  EXPECT_EQ(Print(two_to_64, std::ios::hex | std::ios::showbase), "0x10000000000000000|");
  // 2^64 is 2 times 8^21: a 2 followed by 21 zeros.
  EXPECT_EQ(Print(two_to_64, std::ios::oct), "2000000000000000000000|");
  EXPECT_EQ(Print(max), "340282366920938463463374607431768211455|");
  EXPECT_EQ(Print(max, std::ios::hex | std::ios::uppercase), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF|");
  EXPECT_EQ(Print(UInt128(0)), "0|");
  EXPECT_EQ(Print(UInt128(42), {}, 5), "   42|");  // Width applies once, then resets.
  EXPECT_EQ(Print(UInt128(42), std::ios::left, 5), "42   |");

  try {
    UInt128 value = UInt128::Make(1, 2);
    value /= UInt128();
    // Reached only if the division returns; the expected path leaves through the exception.
    FAIL();
  } catch (const FatalException& e) {
    // The message carries the two halves of the dividend, the 1 and 2 passed to Make above.
    EXPECT_STREQ(e.what(), "Division or mod by zero: dividend.hi=1, lo=2");
  }
}

TEST_F(SilentLogTest, LogAppendsOfStatusAndUInt128) {
  try {
    // The exception must come after the whole chain of appends, since its text holds the status,
    // the space and the number.
    TVX_LOG(FATAL).AppendStatus(NotFoundError("x")).AppendChar(' ').AppendUInt128(
        UInt128::Make(1, 0));
    FAIL();
  } catch (const FatalException& e) {
    EXPECT_STREQ(e.what(), "NOT_FOUND:x 18446744073709551616");
  }
}

}  // namespace
}  // namespace veltra::tarvex
