// Schemas whose names are C++ keywords, standard macros or names generated
// code uses unqualified: their generated C++ compiles (the build of this
// test is the main check), takes the mangled names ("class" becomes
// class_), and keeps the schema's own names in its descriptions.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/tvxgen/cpp_names/2nd+names.tvx.h"
#include "tests/tools/tvxgen/cpp_names/keywords.tvx.h"
#include "tests/tools/tvxgen/cpp_names/no_package.tvx.h"
#include "tests/tools/tvxgen/cpp_names/std.tvx.h"
#include "tests/tools/tvxgen/cpp_names/tvx3_optional_oneof.tvx.h"
#include "veltra/tarvex/descriptor.h"

namespace {

TEST(GeneratedNamesTest, MangledNamesRoundTripAndKeepTheSchemaNames) {
  t::class_::x::struct_ message;
  message.set_class_(7);
  message.add_std_("s");
  // None of these three fields has been set yet, so the getters give the schema's defaults. The
  // checks must stay above set_uint32_t_, which overwrites the first.
  EXPECT_EQ(message.uint32_t_(), t::class_::x::EOF_);
  EXPECT_EQ(message.operator_(), t::class_::x::struct_::stderr_);
  EXPECT_EQ(message.minor_(), "m");
  message.set_uint32_t_(t::class_::x::NULL_);
  message.mutable_this_()->set_int_(3);
  message.add_major_()->set_int_(4);
  message.add_size_t_(-5);
  message.SetExtension(t::class_::x::struct_::register_, 9);
  message.AddExtension(t::class_::x::goto_, t::class_::x::errno_);
  EXPECT_EQ(t::class_::x::kRegisterFieldNumber, 100);

  // GCC in its GNU modes on Linux predefines linux and unix as macros for 1, so namespaces spelled
  // that way would not compile.
  linux_::unix_::std_::errno_ outer;
  *outer.mutable_outer() = message;
  outer.add_errors(linux_::unix_::std_::ERANGE_);
  outer.set_offsetof_(11);
  std::string bytes;
  ASSERT_TRUE(outer.SerializeToString(&bytes));
  linux_::unix_::std_::errno_ back;
  ASSERT_TRUE(back.ParseFromString(bytes));
  EXPECT_EQ(back.outer().class_(), 7);
  EXPECT_EQ(back.outer().uint32_t_(), t::class_::x::NULL_);
  EXPECT_EQ(back.outer().this_().int_(), 3);
  EXPECT_EQ(back.outer().major_(0).int_(), 4);
  EXPECT_EQ(back.outer().size_t_(0), -5);
  EXPECT_EQ(back.outer().GetExtension(t::class_::x::struct_::register_), 9);
  EXPECT_EQ(back.outer().GetExtension(t::class_::x::goto_, 0), t::class_::x::errno_);
  EXPECT_EQ(back.errors(0), linux_::unix_::std_::ERANGE_);
  EXPECT_EQ(back.offsetof_(), 11);

  // Descriptions keep the names as the schema writes them.
  EXPECT_EQ(back.GetDescriptor()->full_name(), "linux.unix.std.errno");
  const veltra::tarvex::Descriptor* type = message.GetDescriptor();
  EXPECT_EQ(type->full_name(), "t.class.x.struct");
  EXPECT_EQ(type->field(0)->name(), "class");
  EXPECT_NE(t::class_::x::E_Descriptor()->FindValueByName("NULL"), nullptr);
  // Type MAX nested in LONG flattens to LONG_MAX, a macro of climits, though neither part is
  // reserved alone. It is the joined name that needs the underscore.
  EXPECT_EQ(t::class_::x::LONG_MAX_().GetDescriptor()->full_name(), "t.class.x.LONG.MAX");
}

TEST(GeneratedNamesTest, ReservedWordsInTheGlobalNamespace) {
  // This schema has no package, so its class and enum constants sit in the global namespace. The
  // keyword delete and the cstdio macros stdout and SEEK_SET must still not collide with them.
  delete_ message;
  message.set_stdout_(SEEK_SET_);
  message.set_new_(2);
  std::string bytes;
  ASSERT_TRUE(message.SerializeToString(&bytes));
  delete_ back;
  ASSERT_TRUE(back.ParseFromString(bytes));
  EXPECT_EQ(back.stdout_(), SEEK_SET_);
  EXPECT_EQ(back.new_(), 2);
  EXPECT_EQ(back.GetDescriptor()->full_name(), "delete");
}

TEST(GeneratedNamesTest, AFileNameThatIsNoIdentifier) {
  second::Second message;
  message.set_value(5);
  EXPECT_EQ(message.GetDescriptor()->file()->name(), "tests/tools/tvxgen/cpp_names/2nd+names.tvx");
  // An identifier can neither start with a digit nor hold a plus sign, so 2nd+names becomes
  // 2ndNames behind a leading Tvx.
  EXPECT_NE(second::Tvx2ndNamesDescriptorTable(), nullptr);
}

}  // namespace

namespace {

TEST(GeneratedNamesTest, Tvx3OptionalFieldsKeepPresenceBesideSiblingsNamedLikeTheirOneof) {
  optional_oneof::Holder holder;
  EXPECT_FALSE(holder.has_x());
  // An unset x would read as 0 too, so only has_x tells the two apart; the same goes for y and the
  // empty string.
  holder.set_x(0);
  EXPECT_TRUE(holder.has_x());
  holder.set_y("");
  std::string bytes;
  ASSERT_TRUE(holder.SerializeToString(&bytes));
  optional_oneof::Holder back;
  ASSERT_TRUE(back.ParseFromString(bytes));
  EXPECT_TRUE(back.has_x());
  EXPECT_TRUE(back.has_y());
  const veltra::tarvex::Descriptor* type = holder.GetDescriptor();
  // Each optional field has a oneof of its own, with X's put in front of its name to stay clear of
  // siblings: one for x, two for y.
  EXPECT_EQ(type->FindFieldByName("x")->containing_oneof()->name(), "X_x");
  EXPECT_EQ(type->FindFieldByName("y")->containing_oneof()->name(), "XX_y");
}

}  // namespace
