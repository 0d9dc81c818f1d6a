// Status texts, 128-bit division and printing, and the version check.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "veltra/tarvex/int128.h"
#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/status.h"
#include "veltra/tarvex/version_check.h"

namespace veltra::tarvex {
namespace {

// Silences the default handler for FATAL records expected by a test.
class SilentLogTest : public ::testing::Test {
 protected:
  // SetLogHandler returns the handler it replaces, which TearDown puts back so that later tests in
  // the process log as before. With a null handler a FATAL record still throws FatalException,
  // which the tests below catch.
  void SetUp() override { previous_ = SetLogHandler(nullptr); }
  void TearDown() override { SetLogHandler(previous_); }
  LogHandler previous_ = nullptr;
};

TEST(StatusTest, ToStringAndEquality) {
  EXPECT_EQ(Status(StatusCode::NOT_FOUND, "x").ToString(), "NOT_FOUND:x");
  EXPECT_EQ(NotFoundError("").ToString(), "NOT_FOUND");
  // The message given with an OK code is dropped, so such a status has the same text as
  // OkStatus().
  EXPECT_EQ(Status(StatusCode::OK, "dropped").ToString(), "OK");
  EXPECT_TRUE(Status(StatusCode::OK, "dropped").message().empty());
  // A value outside the named codes prints as UNKNOWN but keeps its message.
  EXPECT_EQ(Status(static_cast<StatusCode>(42), "m").ToString(), "UNKNOWN:m");
  EXPECT_EQ(Status(StatusCode::INTERNAL, TextPiece(nullptr, 0)).ToString(), "INTERNAL");
  EXPECT_EQ(OkStatus(), Status());
  EXPECT_NE(InternalError("a"), InternalError("b"));
  EXPECT_NE(InternalError("a"), UnknownError("a"));

  std::ostringstream out;
  out << DataLossError("bytes");
  EXPECT_EQ(out.str(), "DATA_LOSS:bytes");

  // One row per error code: a status from its maker, the matching predicate and the expected text.
  struct Case {
    Status status;
    bool (*predicate)(const Status&);
    const char* name;
  };
  const Case cases[] = {
      {AbortedError("m"), IsAborted, "ABORTED:m"},
      {AlreadyExistsError("m"), IsAlreadyExists, "ALREADY_EXISTS:m"},
      {CancelledError("m"), IsCancelled, "CANCELLED:m"},
      {DataLossError("m"), IsDataLoss, "DATA_LOSS:m"},
      {DeadlineExceededError("m"), IsDeadlineExceeded, "DEADLINE_EXCEEDED:m"},
      {FailedPreconditionError("m"), IsFailedPrecondition, "FAILED_PRECONDITION:m"},
      {InternalError("m"), IsInternal, "INTERNAL:m"},
      {InvalidArgumentError("m"), IsInvalidArgument, "INVALID_ARGUMENT:m"},
      {NotFoundError("m"), IsNotFound, "NOT_FOUND:m"},
      {OutOfRangeError("m"), IsOutOfRange, "OUT_OF_RANGE:m"},
      {PermissionDeniedError("m"), IsPermissionDenied, "PERMISSION_DENIED:m"},
      {ResourceExhaustedError("m"), IsResourceExhausted, "RESOURCE_EXHAUSTED:m"},
      {UnauthenticatedError("m"), IsUnauthenticated, "UNAUTHENTICATED:m"},
      {UnavailableError("m"), IsUnavailable, "UNAVAILABLE:m"},
      {UnimplementedError("m"), IsUnimplemented, "UNIMPLEMENTED:m"},
      {UnknownError("m"), IsUnknown, "UNKNOWN:m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.ToString(), c.name);
    int matching = 0;
    // Tries every row's predicate on this status, which catches a predicate that also accepts a
    // neighbouring code.
    for (const Case& other : cases) matching += other.predicate(c.status) ? 1 : 0;
    EXPECT_EQ(matching, 1) << c.name;  // Exactly its own predicate holds.
    EXPECT_TRUE(c.predicate(c.status)) << c.name;
  }
}

// Replaces all format flags, so the default {} sets no base at all, and the value is then expected
// in decimal. The trailing bar shows where the output ends and would itself be padded if the width
// outlived the value.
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
  // 3 * 6148914691236517205 is 2^64 - 1, which leaves remainder 1. The dividend has an empty low
  // half, so the quotient is right only if the high half is carried down.
  UInt128::DivMod(two_to_64, 3, &quotient, &remainder);
  EXPECT_EQ(quotient, UInt128(6148914691236517205ULL));
  EXPECT_EQ(remainder, UInt128(1));
  const UInt128 max = UInt128::Make(UINT64_MAX, UINT64_MAX);
  EXPECT_EQ(max / max, UInt128(1));
  // A divisor above the dividend gives quotient 0.
  EXPECT_EQ(UInt128(5) / max, UInt128());
  // Modulo 2^64 leaves just the low half. In the next line, 2^128 - 1 = (2^64 - 1)(2^64 + 1), so
  // the quotient is 2^64 + 1, with both halves 1.
  EXPECT_EQ(max % UInt128::Make(1, 0), UInt128(UINT64_MAX));
  EXPECT_EQ(max / UInt128(UINT64_MAX), UInt128::Make(1, 1));

  EXPECT_EQ(Print(two_to_64), "18446744073709551616|");
  EXPECT_EQ(Print(two_to_64, std::ios::hex), "10000000000000000|");
  EXPECT_EQ(Print(two_to_64, std::ios::hex | std::ios::showbase), "0x10000000000000000|");
  // 2^64 is 2 * 8^21, hence a 2 followed by 21 zeros.
  EXPECT_EQ(Print(two_to_64, std::ios::oct), "2000000000000000000000|");
  EXPECT_EQ(Print(max), "340282366920938463463374607431768211455|");
  EXPECT_EQ(Print(max, std::ios::hex | std::ios::uppercase), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF|");
  EXPECT_EQ(Print(UInt128(0)), "0|");
  EXPECT_EQ(Print(UInt128(42), {}, 5), "   42|");  // Width applies once, then resets.
  EXPECT_EQ(Print(UInt128(42), std::ios::left, 5), "42   |");

  // The error text reports the dividend's two halves as they were before the division. FAIL() is
  // reached only if nothing was thrown.
  try {
    UInt128 value = UInt128::Make(1, 2);
    value /= UInt128();
    FAIL();
  } catch (const FatalException& e) {
    EXPECT_STREQ(e.what(), "Division or mod by zero: dividend.hi=1, lo=2");
  }
}

TEST_F(SilentLogTest, LogAppendsOfStatusAndUInt128) {
  try {
    // The exception text holds all three appended parts, so the throw comes after the last append,
    // not when the FATAL record is opened.
    TVX_LOG(FATAL).AppendStatus(NotFoundError("x")).AppendChar(' ').AppendUInt128(
        UInt128::Make(1, 0));
    FAIL();
  } catch (const FatalException& e) {
    EXPECT_STREQ(e.what(), "NOT_FOUND:x 18446744073709551616");
  }
}

TEST_F(SilentLogTest, VersionCheck) {
  // Versions are packed as major * 1000000 + minor * 1000 + patch: 3017003 splits into 3, 17 and
  // 3.
  EXPECT_EQ(VersionString(3017003), "3.17.3");
  // The arguments are the version compiled against, the lowest library version accepted, and the
  // file to name in errors. A minimum equal to the installed 3.17.3 passes, and so does the older
  // patch level 3.17.0.
  EXPECT_NO_THROW(VerifyRuntimeVersion(3017000, 3017003, "quiet.tvx"));
  try {
    // The required minimum 3.18.0 is above the installed 3.17.3, so the message asks for a newer
    // library.
    VerifyRuntimeVersion(3017003, 3018000, "new.tvx");
    FAIL();
  } catch (const FatalException& e) {
    EXPECT_EQ(e.message(),
              "This program requires version 3.18.0 of the Tarvex runtime library, but the "
              "installed version is 3.17.3.  Please update your library.  If you compiled the "
              "program yourself, make sure that your headers are from the same version of "
              "Tarvex as your link-time library.  (Version verification failed in "
              "\"new.tvx\".)");
    EXPECT_STREQ(e.file(), "");
  }
  try {
    // Here the installed library meets the minimum of 3.17.0, so the failure comes from the first
    // argument: 3.16.0 is too old for this library, and the advice is to update the program
    // instead.
    VerifyRuntimeVersion(3016000, 3017000, "old.tvx");
    FAIL();
  } catch (const FatalException& e) {
    EXPECT_EQ(e.message(),
              "This program was compiled against version 3.16.0 of the Tarvex runtime library, "
              "which is not compatible with the installed version (3.17.3).  Contact the "
              "program author for an update.  If you compiled the program yourself, make sure "
              "that your headers are from the same version of Tarvex as your link-time "
              "library.  (Version verification failed in \"old.tvx\".)");
  }
}

}  // namespace
}  // namespace veltra::tarvex
