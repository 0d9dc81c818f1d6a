// Options on oneofs and extension ranges reach the generated pool: the
// custom ones read back with GetExtension, and the options of one
// extensions statement belong to each of its ranges.
#include <gtest/gtest.h>

#include "tests/tarvex/oneof_range_options_messages.tvx.h"
#include "veltra/tarvex/descriptor.h"
#include "veltra/tarvex/descriptor.tvx.h"

namespace tvxtest::range_options {
namespace {

using veltra::tarvex::Descriptor;
using veltra::tarvex::ExtensionRangeOptions;
using veltra::tarvex::OneofDescriptor;

TEST(OneofRangeOptionsTest, OneofOptionsReadBackFromTheGeneratedPool) {
  const Descriptor* holder = Holder::default_instance().GetDescriptor();
  // Fatal on mismatch, since the calls below index oneofs 0 and 1.
  ASSERT_EQ(holder->oneof_decl_count(), 2);
  const OneofDescriptor* choice = holder->oneof_decl(0);
  EXPECT_EQ(choice->options().GetExtension(pick_weight), 7);
  EXPECT_EQ(choice->options().GetExtension(pick_label), "first");
  EXPECT_EQ(choice->field_count(), 2);
  // A oneof without options has the default instance.
  const OneofDescriptor* plain = holder->oneof_decl(1);
  // Compares addresses, not contents: a oneof that declares no options shares the one default
  // instance instead of holding an empty copy of its own.
  EXPECT_EQ(&plain->options(), &veltra::tarvex::OneofOptions::default_instance());
  EXPECT_FALSE(plain->options().HasExtension(pick_weight));
  // The oneof still works as one.
  Holder message;
  // Setting the second member moves the case word off the first, so only kText can be reported.
  message.set_number(3);
  message.set_text("x");
  EXPECT_EQ(message.choice_case(), Holder::kText);
}

TEST(OneofRangeOptionsTest, ExtensionRangeOptionsReadBackPerRange) {
  const Descriptor* holder = Holder::default_instance().GetDescriptor();
  // Also guards the loop below, which runs to this count while indexing the four rows of
  // `expected`; a larger count would read past the array.
  ASSERT_EQ(holder->extension_range_count(), 4);
  struct Expected {
    // Half-open: `end` is one past the last number, so {200, 201} holds only 200, and 536870912
    // (2^29) ends a range whose last number is 536870911.
    int start, end;
    bool has_options;
    int owner;
    int tags;
  };
  // Rows follow the index order of the ranges, not their numbers: 250 comes after 300. The second
  // and third rows carry the same owner, 6, and no tags.
  const Expected expected[] = {
      {100, 200, true, 5, 2},
      {200, 201, true, 6, 0},
      {300, 536870912, true, 6, 0},
      {250, 251, false, 0, 0},
  };
  for (int i = 0; i < holder->extension_range_count(); ++i) {
    SCOPED_TRACE(i);
    const Descriptor::ExtensionRange* range = holder->extension_range(i);
    const Expected& e = expected[i];
    EXPECT_EQ(range->start, e.start);
    EXPECT_EQ(range->end, e.end);
    const ExtensionRangeOptions* options = range->options();
    // Holds for the range without options too: it points to the default instance, never to null.
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options != &ExtensionRangeOptions::default_instance(), e.has_options);
    // Presence is checked apart from the value, as an unset owner also reads 0.
    EXPECT_EQ(options->HasExtension(range_owner), e.has_options);
    EXPECT_EQ(options->GetExtension(range_owner), e.owner);
    EXPECT_EQ(options->ExtensionSize(range_tags), e.tags);
  }
  EXPECT_EQ(holder->extension_range(0)->options()->GetExtension(range_tags, 0), "a");
  EXPECT_EQ(holder->extension_range(0)->options()->GetExtension(range_tags, 1), "b");
  // The ranges still take their extensions.
  Holder message;
  message.SetExtension(in_first_range, 4);
  message.SetExtension(in_last_range, "end");
  std::string bytes;
  ASSERT_TRUE(message.SerializeToString(&bytes));
  Holder copy;
  ASSERT_TRUE(copy.ParseFromString(bytes));
  EXPECT_EQ(copy.GetExtension(in_first_range), 4);
  EXPECT_EQ(copy.GetExtension(in_last_range), "end");
}

}  // namespace
}  // namespace tvxtest::range_options
