// An aggregate option value nested 99 messages deep, as deep as it parses
// back below the option's own message and MessageOptions, builds and reads
// back on the program's first descriptor access. One level more is refused
// by tvxgen and by the runtime's build alike, with the parser's limit in
// the message, and without hanging (the failed parse-back used to print its
// report under the generated pool's lock). A program of its own under a
// CTest timeout.
#include <gtest/gtest.h>

#include <string>

#include "tests/tarvex/first_access/described_file.h"
#include "tests/tarvex/first_access/row4.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor_pool.h"

namespace tvxtest::fa4 {
namespace {

TEST(CustomOptionRow4Test, DeepestAggregateReadsBackOnFirstAccess) {
  const veltra::tarvex::Descriptor* t = T::default_instance().GetDescriptor();
  ASSERT_NE(t, nullptr);
  const Node* node = &t->options().GetExtension(tvxtest::fa4::node);
  int depth = 0;
  while (node->has_n()) {
    node = &node->n();
    ++depth;
  }
  EXPECT_EQ(depth, 99);
  EXPECT_EQ(node->leaf(), 7);
}

TEST(CustomOptionRow4Test, OneLevelDeeperIsRefusedByTheBuild) {
  std::string value;
  for (int i = 0; i < 100; ++i) value += "n { ";
  for (int i = 0; i < 100; ++i) value += "} ";
  CaptureLog();
  ASSERT_TRUE(RegisterDescribedFile(
      "tvxtest/too_deep.tvx",
      "syntax = \"tvx2\";\npackage tvxtest.bad;\n"
      "import \"tests/tarvex/first_access/row4.tvx\";\n"
      "message Bad { option (tvxtest.fa4.node) = { " + value + "}; }\n",
      {"veltra/tarvex/descriptor.tvx", "tests/tarvex/first_access/row4.tvx"}));
  EXPECT_EQ(veltra::tarvex::DescriptorPool::GeneratedPool()->FindFileByName("tvxtest/too_deep.tvx"),
            nullptr);
  ASSERT_FALSE(CapturedLog().empty());
  EXPECT_NE(CapturedLog().back().find(
                "Error while parsing option value for \"node\": Message is too deep, the parser "
                "exceeded the configured recursion limit of 99."),
            std::string::npos)
      << CapturedLog().back();
}

}  // namespace
}  // namespace tvxtest::fa4
