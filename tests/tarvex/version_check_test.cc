// The runtime version check and its FATAL texts.
#include <gtest/gtest.h>

#include <string>

#include "veltra/tarvex/logging.h"
#include "veltra/tarvex/version_check.h"

namespace veltra::tarvex {
namespace {

// Silences the default handler for FATAL records expected by a test.
class SilentLogTest : public ::testing::Test {
 protected:
  // SetLogHandler hands back the handler it replaces. The fixture keeps that in previous_ so that
  // TearDown can put it back and later tests in the same process log as before.
  void SetUp() override { previous_ = SetLogHandler(nullptr); }
  void TearDown() override { SetLogHandler(previous_); }
  LogHandler previous_ = nullptr;
};

TEST_F(SilentLogTest, VersionCheck) {
  // The number packs major * 1000000 + minor * 1000 + patch, so 3017003 reads as 3, 017 and 003,
  // printed without leading zeros.
  EXPECT_EQ(VersionString(3017003), "3.17.3");
  // The second argument is the oldest runtime accepted. Here it equals the installed 3.17.3, so
  // the boundary itself must pass.
  EXPECT_NO_THROW(VerifyRuntimeVersion(3017000, 3017003, "quiet.tvx"));
  try {
    VerifyRuntimeVersion(3017003, 3018000, "new.tvx");
    // FAIL() also returns from the test body, so if this call does not throw, the case below is
    // not run.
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
    // The first argument, the version compiled against, is now the one too old: 3.16.0 is below
    // the 3.17.0 minimum.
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
