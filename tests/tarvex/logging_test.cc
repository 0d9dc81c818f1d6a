// Log line format, quiet scopes, handler switching and FATAL throwing.
#include "veltra/tarvex/logging.h"

#include <gtest/gtest.h>

#include <string>

namespace veltra::tarvex {
namespace {

// The tests send log lines through a handler that overwrites one global record and counts
// deliveries, so a test sees the last line's level, number and text and how many arrived. The
// fixture clears that record and installs the handler before each of its tests, then puts the
// earlier handler back. The tests of the default handler skip the fixture and compare captured
// stderr instead.
struct Captured {
  LogLevel level = -1;
  int32_t line = 0;
  std::string text;
  int calls = 0;
};
Captured captured;

void CapturingHandler(LogLevel level, const char*, int32_t line, const std::string& text) {
  captured.level = level;
  captured.line = line;
  captured.text = text;
  ++captured.calls;
}

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    captured = Captured();
    previous_ = SetLogHandler(&CapturingHandler);
  }
  void TearDown() override { SetLogHandler(previous_); }
  LogHandler previous_ = nullptr;
};

TEST(DefaultLogHandlerTest, WritesExactLineWithoutNewline) {
  testing::internal::CaptureStderr();
  DefaultLogHandler(LOGLEVEL_WARNING, "", 12, "x");
  // A level of -1 writes nothing, so the expected output runs straight from the first line to the
  // third.
  DefaultLogHandler(-1, "", 12, "ignored");
  // The text is three bytes with a NUL in the middle; the default handler's output stops before
  // the NUL, leaving just "a".
  DefaultLogHandler(LOGLEVEL_ERROR, "", 7, std::string("a\0b", 3));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[libtarvex WARNING :12] x[libtarvex ERROR :7] a");
}

TEST(DefaultLogHandlerTest, FatalCheckWritesItsLineThenThrows) {
  const char temp[] = "2,5";
  testing::internal::CaptureStderr();
  try {
    // The line number is passed in, so the expected text doesn't shift when this file is edited.
    // temp[0] is '2', so the check fails, and its message quotes the operands as spelled, not
    // their values.
    TVX_CHECK_OP_AT(temp[0], ==, '1', 2427);
    FAIL() << "CHECK did not throw";
  } catch (const FatalException& e) {
    EXPECT_EQ(e.line(), 2427);
    EXPECT_EQ(e.message(), "CHECK failed: (temp[0]) == ('1'): ");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[libtarvex FATAL :2427] CHECK failed: (temp[0]) == ('1'): ");
}

TEST_F(LoggingTest, QuietScopesMuteBelowFatalAndNest) {
  {
    QuietLogScope outer;
    QuietLogScope inner;
    TVX_LOG(ERROR).AppendText("muted");
    EXPECT_EQ(captured.calls, 0);
    // FATAL gets through both quiet scopes: it reaches the handler, taking the count from 0 to 1,
    // and still throws.
    EXPECT_THROW(TVX_LOG(FATAL).AppendText("still"), FatalException);
    EXPECT_EQ(captured.calls, 1);
  }
  TVX_LOG_AT(INFO, 77).AppendText("heard");
  EXPECT_EQ(captured.calls, 2);
  EXPECT_EQ(captured.line, 77);
  EXPECT_EQ(captured.text, "heard");
}

TEST_F(LoggingTest, CheckFailureTextAndException) {
  int size = 7;
  try {
    TVX_CHECK_LE(size, 6).AppendText("detail");
    FAIL() << "CHECK did not throw";
  } catch (const FatalException& e) {
    EXPECT_STREQ(e.what(), "CHECK failed: (size) <= (6): detail");
    EXPECT_STREQ(e.file(), "");
  }
  const void* result = nullptr;
  EXPECT_THROW(TVX_CHECK(result != nullptr), FatalException);
  EXPECT_EQ(captured.text, "CHECK failed: result != nullptr: ");
  EXPECT_EQ(captured.level, LOGLEVEL_FATAL);
  TVX_CHECK(size == 7);  // A passing check delivers nothing.
  // The two deliveries are the failed size comparison and the failed null test.
  EXPECT_EQ(captured.calls, 2);
}

TEST_F(LoggingTest, SetLogHandlerRoundTripsThroughNull) {
  // Each call returns the handler it replaces, null included; the third leaves null installed for
  // the throw below.
  EXPECT_EQ(SetLogHandler(nullptr), &CapturingHandler);
  EXPECT_EQ(SetLogHandler(&CapturingHandler), nullptr);
  EXPECT_EQ(SetLogHandler(nullptr), &CapturingHandler);
  // FATAL still throws with the null handler installed.
  EXPECT_THROW(TVX_LOG(FATAL).AppendText("x"), FatalException);
  EXPECT_EQ(captured.calls, 0);
  SetLogHandler(&CapturingHandler);
}

TEST_F(LoggingTest, AppendFamilyFormatsNumbersAndPointers) {
  TVX_LOG(INFO)
      .AppendPointer(reinterpret_cast<const void*>(0x1a2b))
      .AppendChar(' ')
      .AppendPointer(nullptr)
      .AppendChar(' ')
      .AppendInt64(INT64_MIN)
      .AppendChar(' ')
      .AppendUInt64(UINT64_MAX)
      .AppendChar(' ')
      .AppendDouble(0.1)
      .AppendChar(' ')
      .AppendDouble(1e100)
      .AppendPiece(TextPiece())
      .AppendPiece(TextPiece(" ab\0c", 5))
      .AppendChar(' ')
      .AppendInt32(INT32_MIN)
      .AppendUInt32(UINT32_MAX)
      .AppendLongLong(-1)
      .AppendULongLong(10000000000000000000ULL);
  using namespace std::string_literals;
  // The s suffix keeps the NUL inside the expected text, where a plain literal would end at it.
  // The last four numbers run together: -2147483648, 4294967295, -1 and 10000000000000000000.
  EXPECT_EQ(captured.text,
            "1a2b 0 -9223372036854775808 18446744073709551615 0.1 1e+100 ab\0c "
            "-21474836484294967295-110000000000000000000"s);
}

int closure_runs = 0;
void CountRun() { ++closure_runs; }

TEST(ClosureTest, SelfDeletingRunsOnceReusableRunsAgain) {
  closure_runs = 0;
  (new FunctionClosure0(&CountRun, true))->Run();  // Freed by its run.
  // This closure lives on the stack, so it must be built with false: deleting itself would be
  // undefined behavior.
  FunctionClosure0 reusable(&CountRun, false);
  reusable.Run();
  reusable.Run();
  EXPECT_EQ(closure_runs, 3);
}

}  // namespace
}  // namespace veltra::tarvex
