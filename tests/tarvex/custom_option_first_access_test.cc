// Reads custom options back as this program's very first descriptor access.
// Building the schema file interprets its custom options while the
// generated pool is locked; that must not need the pool's lock again (for
// the descriptor schema's own metadata), or the first access never returns.
// The test has an executable of its own, so nothing warms the pool first,
// and CTest gives it a timeout.
#include <gtest/gtest.h>

#include "tests/tarvex/custom_option_first_access.tvx.h"
#include "veltra/tarvex/descriptor.h"

namespace tvxtest::first_access {
namespace {

TEST(CustomOptionFirstAccessTest, FirstDescriptorAccessReadsEveryCustomOption) {
  const veltra::tarvex::Descriptor* tagged = Tagged::default_instance().GetDescriptor();
  ASSERT_NE(tagged, nullptr);
  EXPECT_EQ(tagged->options().GetExtension(message_tag), 7);
  EXPECT_EQ(tagged->file()->options().GetExtension(file_tag), "first");
  const veltra::tarvex::FieldDescriptor* count = tagged->FindFieldByName("count");
  ASSERT_NE(count, nullptr);
  EXPECT_TRUE(count->options().GetExtension(field_tag));
  const veltra::tarvex::EnumDescriptor* shade = tagged->file()->FindEnumTypeByName("Shade");
  ASSERT_NE(shade, nullptr);
  EXPECT_EQ(shade->value(0)->options().GetExtension(value_tag), -3);
}

}  // namespace
}  // namespace tvxtest::first_access
