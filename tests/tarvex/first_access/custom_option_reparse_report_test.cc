// A build of the generated pool whose options fail to parse back (an option
// type known to the compiled options class, with a required field left
// unset) reports both texts of the failure. Printing them looks extensions
// up in the generated pool, whose lock the build holds: the report is
// delivered once the lock is released, and the lookup does not hang. A
// program of its own under a CTest timeout.
#include <gtest/gtest.h>

#include <string>

#include "tests/tarvex/first_access/described_file.h"
#include "tests/tarvex/first_access/reparse_report.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"

namespace tvxtest::fa5 {
namespace {

TEST(CustomOptionReparseReportTest, ReportOfTheGeneratedPoolWaitsForItsLock) {
  // Registers and builds the option's file; the compiled MessageOptions
  // knows (req) from here on.
  ASSERT_NE(Plain::default_instance().GetDescriptor(), nullptr);
  CaptureLog();
  ASSERT_TRUE(RegisterDescribedFile(
      "tvxtest/unset_required.tvx",
      "syntax = \"tvx2\";\npackage tvxtest.bad;\n"
      "import \"tests/tarvex/first_access/reparse_report.tvx\";\n"
      "message Bad { option (tvxtest.fa5.req).have = 3; }\n",
      {"veltra/tarvex/descriptor.tvx", "tests/tarvex/first_access/reparse_report.tvx"}));
  EXPECT_EQ(
      veltra::tarvex::DescriptorPool::GeneratedPool()->FindFileByName("tvxtest/unset_required.tvx"),
      nullptr);
  ASSERT_FALSE(CapturedLog().empty());
  EXPECT_NE(CapturedLog().back().find(
                "tvxtest.bad.Bad: Some options could not be correctly parsed using the tvx "
                "descriptors compiled into this binary.\nUnparsed options: 50205 { 2: 3 }\n"
                "Parsing attempt:  "),
            std::string::npos)
      << CapturedLog().back();
}

}  // namespace
}  // namespace tvxtest::fa5
